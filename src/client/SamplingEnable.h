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

}  // namespace client

template <>
inline constexpr auto client::wire::fields<client::SamplingEnable> = client::wire::table(
    client::wire::field("Counters1", "counters1", &client::SamplingEnable::Counters1));
