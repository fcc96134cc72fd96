// SamplingEnable: one statistics-counter selection, the entry of every "sampling-enable" list
// (service group and its members, server and its ports, virtual port, ethernet interface).
// A plain value record; its field table is below. Thread-safe as any value.
#pragma once

#include <string>

#include "client/wire.h"

namespace client {

struct SamplingEnable {
  std::string Counters1;
};

template <>
inline constexpr auto wire::fields<SamplingEnable> =
    wire::table(wire::field("Counters1", "counters1", &SamplingEnable::Counters1));

}  // namespace client
