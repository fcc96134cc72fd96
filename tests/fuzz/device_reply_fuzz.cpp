// Fuzz target: a device's reply body decoded into each document the provider reads, and the
// message a failed exchange quotes from it. The first byte chooses the document ('g' service
// group, 'v' virtual server, 's' server, 'r' static route, 'e' Ethernet, 'l' login reply,
// 'm' the quoted message; any other byte chooses by its value); the rest is the body.
// Properties: decoding never crashes and either fails with an error or gives a record whose
// JSON decodes back to the same JSON; the quoted message and the outcome's sentence are built
// without fault.
#include <string>

#include "client/Endpoint.h"
#include "client/Ethernet.h"
#include "client/RibRoute.h"
#include "client/Server.h"
#include "client/ServiceGroup.h"
#include "client/VirtualServer.h"
#include "ferrox/GetAuth.h"
#include "fuzz_check.h"

namespace {

template <class Doc>
void decodeOne(std::string_view body) {
  Doc doc{};
  if (client::wire::decode(body, doc)) return;  // refused with an error: fine
  std::string json = client::wire::encode(doc);
  (void)client::wire::render(doc);
  Doc again{};
  FUZZ_CHECK(!client::wire::decode(json, again));
  FUZZ_CHECK(client::wire::encode(again) == json);
}

void quoteOne(std::string_view body, long code) {
  client::Response reply{code, std::to_string(code) + " X", std::string(body)};
  (void)client::outcomeOf(reply, std::nullopt).describe();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view body = fuzzcheck::bytes(data + 1, size - 1);
  constexpr std::string_view kChoices = "gvsrelm";
  size_t choice = kChoices.find(static_cast<char>(data[0]));
  if (choice == std::string_view::npos) choice = data[0] % kChoices.size();
  switch (kChoices[choice]) {
    case 'g':
      decodeOne<client::ServiceGroup>(body);
      break;
    case 'v':
      decodeOne<client::VirtalServerInstanceMain>(body);
      break;
    case 's':
      decodeOne<client::Server>(body);
      break;
    case 'r':
      decodeOne<client::Rib>(body);
      break;
    case 'e':
      decodeOne<client::Ethernet>(body);
      break;
    case 'l':
      decodeOne<ferrox::Res>(body);
      break;
    default:
      quoteOne(body, 400 + static_cast<long>(size % 200));
      break;
  }
  return 0;
}
