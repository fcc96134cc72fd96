#include "ferrox/GetAuth.h"

#include "client/Endpoint.h"
#include "client/Http.h"
#include "util/customlogger.h"

namespace ferrox {

std::string withoutSecrets(std::string text, std::initializer_list<std::string_view> secrets) {
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 10)) {
      text.replace(at, secret.size(), "<redacted>");
    }
  }
  return text;
}

std::string getAuthHeader(const std::string& host, const std::string& username,
                          const std::string& password, const std::string& uri,
                          LoginReport* report) {
  auto& log = util::GetLoggerInstance();
  LoginReport local;
  LoginReport& out = report ? *report : local;
  out = {};

  Payload payload{Credentials{username, password}};
  std::string body = client::wire::encode(payload);
  client::Headers headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  log.Println("[INFO] host+uri - " + host + uri);

  client::HttpResult res = client::DoHttp("POST", "https://" + host + uri, body, headers);
  std::string signature;
  auto safe = [&](const std::string& text) {
    if (signature.empty()) return withoutSecrets(text, {password});
    return withoutSecrets(text, {"Q42 " + signature, signature, password});
  };
  if (res.err) {
    util::Printf("The HTTP request failed with error %s\n", safe(res.err->message));
    log.Println("[INFO] IThe HTTP request failed with error ");
    out.cause = safe(client::exchangeFailure(*res.err).describe());
    return "Q42 ";
  }

  Res decoded{};
  std::optional<client::Error> bad = client::wire::decode(res.reply->body, decoded);
  client::Outcome outcome = client::outcomeOf(*res.reply, bad);
  if (bad) {
    util::Printf("Unmarshal error %s\n", safe(bad->message));
    log.Println("[INFO] Unmarshal error ");
  } else {
    signature = decoded.Auth.Signature;
  }

  if (outcome.kind != client::Outcome::Kind::Success) {
    out.cause = safe(outcome.describe());
  } else if (signature.empty()) {
    out.cause = "The device answered " + res.reply->status + " without a signature.";
  } else {
    out.ok = true;
  }
  return "Q42 " + signature;
}

}  // namespace ferrox
