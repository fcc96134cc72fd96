// Hot paths of one resource operation, in process: decoding and encoding a large virtual
// server's value in msgpack (what every plan and apply carries), planning its creation, and
// turning a large service group's data into its JSON document.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "client/ServiceGroup.h"
#include "client/wire.h"
#include "ferrox/provider.h"
#include "ferrox/resource_ferrox_service_group.h"
#include "ferrox/resource_ferrox_virtual_server.h"
#include "sdk/Codec.h"
#include "sdk/Server.h"

namespace {

// A configuration object of `type` decoded from JSON (missing attributes are null).
sdk::Value configFrom(const sdk::Type& type, const nlohmann::json& doc) {
  sdk::DecodeError err;
  // The document goes through its text form, since the decoder reads JSON text and lets the schema
  // type decide how each value is read.
  auto v = sdk::decodeJson(type, doc.dump(), &err);
  // A document that does not decode gives a null object of the type, and the reason in `err` is
  // dropped.
  return v ? *v : sdk::Value::Null(type);
}

// Builds ports with distinct numbers and service groups: 50 gives 1000 to 1049 and sg0 to sg49.
// With 0 the key port_list is absent, as the first push_back creates the array.
nlohmann::json virtualServerConfig(int ports) {
  nlohmann::json doc = {{"name", "vs1"}, {"ip_address", "192.0.2.10"}};
  for (int i = 0; i < ports; ++i) {
    // The extra braces around counters1 make sampling_enable a list holding one object, the shape
    // of a nested block.
    doc["port_list"].push_back({{"port_number", 1000 + i},
                                {"protocol", "tcp"},
                                {"service_group", "sg" + std::to_string(i)},
                                {"sampling_enable", {{{"counters1", "all"}}}}});
  }
  return doc;
}

void BM_MsgpackRoundTripVirtualServer50Ports(benchmark::State& state) {
  sdk::Resource r = ferrox::resourceVirtualServer();
  sdk::Type type = sdk::ResourceType(r.schema);
  // Encoded once, before the loop, so building the JSON document stays out of the timing.
  std::string bytes = sdk::encodeMsgpack(configFrom(type, virtualServerConfig(50)));
  for (auto _ : state) {
    sdk::DecodeError err;
    auto v = sdk::decodeMsgpack(type, bytes, &err);
    std::string again = sdk::encodeMsgpack(*v);
    benchmark::DoNotOptimize(again);
  }
  // Counts the input once per iteration, though each one both decodes and encodes it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MsgpackRoundTripVirtualServer50Ports);

void BM_PlanCreateVirtualServer50Ports(benchmark::State& state) {
  sdk::ProviderServer server(ferrox::Provider());
  const sdk::Resource& r = server.Definition().resources.at("ferrox_virtual_server");
  sdk::Type type = sdk::ResourceType(r.schema);
  sdk::DynamicValue config = sdk::encodeDynamic(configFrom(type, virtualServerConfig(50)));
  // A null prior state is what makes the plan a creation; the same config bytes then serve as
  // proposed state and configuration.
  sdk::DynamicValue prior = sdk::encodeDynamic(sdk::Value::Null(type));
  for (auto _ : state) {
    auto plan = server.PlanResourceChange("ferrox_virtual_server", prior, config, config, "");
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanCreateVirtualServer50Ports);

void BM_DataToSgAndEncode100Members(benchmark::State& state) {
  sdk::Resource r = ferrox::resourceServiceGroup();
  nlohmann::json doc = {{"name", "sg1"}, {"lb_method", "round-robin"}};
  for (int i = 0; i < 100; ++i) {
    doc["member_list"].push_back({{"name", "s" + std::to_string(i)},
                                  {"port", 80},
                                  {"sampling_enable", {{{"counters1", "all"}}}}});
  }
  // Built once from the decoded document, so the loop times only reading the 100 members out of
  // `d` and writing the JSON body.
  sdk::ResourceData d(r.schema, configFrom(sdk::ResourceType(r.schema), doc));
  for (auto _ : state) {
    std::string body = client::wire::encode(ferrox::dataToSg(d));
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_DataToSgAndEncode100Members);

}  // namespace
