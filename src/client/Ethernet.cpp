/*
 * Reads one ethernet interface, or writes several with one PUT each. Both address an interface by
 * its number as the last path segment and send the same standard headers.
 */
#include "client/Ethernet.h"

#include "client/Retry.h"
#include "util/customlogger.h"

namespace client {

template struct wire::Codec<Ethernet>;
namespace {

constexpr Collection kInterfaces("/devcfg/v3/interface/ethernet");

}  // namespace

Fetched<Ethernet> GetEthernet(const std::string& token, int64_t ifnum, const Device& device) {
  return fetchDocument<Ethernet>("GET", kInterfaces.memberUrl(device.host, std::to_string(ifnum)),
                                 standardHeaders(token), device.settings());
}

EthernetOutcomes PutEthernet(const std::string& token, const std::map<int64_t, Ethernet>& ethernets,
                             const Device& device) {
  auto& log = util::GetLoggerInstance();
  const Headers headers = standardHeaders(token);
  EthernetOutcomes outcomes;
  // The map runs in ascending interface number, one exchange after another. An empty map sends
  // nothing and returns no outcomes.
  for (const auto& [ifnum, ethernet] : ethernets) {
    log.Println("[INFO] Iteration - " + std::to_string(ifnum));
    logHeaders(headers);
    const std::string payload = logPayload(ethernet);
    const std::string url = kInterfaces.memberUrl(device.host, std::to_string(ifnum));
    HttpResult res = SendInSession("PUT", url, payload, headers, device.settings());
    if (res.err) {
      outcomes[ifnum] = reportExchangeFailure(*res.err, res.sent);
      // A failed exchange does not stop the loop: if 1 fails, 2 is still sent, so the caller must
      // check the outcome of each interface.
      continue;
    }
    log.Println("HTTP Response -", res.reply->body);
    // The reply is not decoded: a 2xx status alone means the device took the settings.
    outcomes[ifnum] = outcomeOf(*res.reply, std::nullopt);
  }
  return outcomes;
}

}  // namespace client
