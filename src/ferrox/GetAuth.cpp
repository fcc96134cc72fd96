/*
 * Logs in to a device and turns the reply into an Authorization value or a worded error.
 * getAuthHeader encodes the credentials, posts them, decodes the reply and judges the outcome; on
 * success it also puts the signature through signatureFault. Failure texts built from the
 * transport, the decoder or the outcome pass through withoutSecrets before they are printed or
 * returned.
 */
#include "ferrox/GetAuth.h"

#include "client/Endpoint.h"
#include "client/Retry.h"
#include "util/customlogger.h"

namespace ferrox {

// Secrets are replaced in list order, so one that contains another must come first, or only its
// inner part is found.
std::string withoutSecrets(std::string text, std::initializer_list<std::string_view> secrets) {
  for (std::string_view secret : secrets) {
    // An empty string matches at every position, so the loop below would insert markers without
    // end.
    if (secret.empty()) continue;
    // The 10 is the length of "<redacted>". Resuming after the marker keeps a secret such as "red"
    // from matching inside its own replacement forever.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 10)) {
      text.replace(at, secret.size(), "<redacted>");
    }
  }
  return text;
}

// An empty signature passes as faultless, so the caller tests for emptiness separately. The length
// is checked first, which bounds the scan.
std::optional<std::string> signatureFault(const std::string& signature) {
  if (signature.size() > kMaxSignatureBytes) {
    return "a signature of " + std::to_string(signature.size()) + " bytes (at most " +
           std::to_string(kMaxSignatureBytes) + " are taken)";
  }
  for (size_t i = 0; i < signature.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(signature[i]);
    if (ch >= 0x20 && ch <= 0x7e) continue;
    const char* what = ch == '\r' || ch == '\n'  ? "a line break (CR or LF)"
                       : ch < 0x20 || ch == 0x7f ? "a control character"
                                                 : "a byte that is not ASCII";
    // Positions are counted from 1: "ab\ncd" is reported as a line break at byte 3 of 5.
    return "a signature that holds " + std::string(what) + " at byte " + std::to_string(i + 1) +
           " of " + std::to_string(signature.size()) + " (only printable ASCII is taken)";
  }
  return std::nullopt;
}

Login getAuthHeader(const client::Device& device, const std::string& username,
                    const std::string& password, const std::string& uri) {
  const std::string& host = device.host;
  auto& log = util::GetLoggerInstance();

  Payload payload{Credentials{username, password}};
  std::string body = client::wire::encode(payload);
  client::Headers headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  log.Println("[INFO] host+uri - " + host + uri);

  client::HttpResult res =
      client::Send("POST", "https://" + host + uri, body, headers, device.settings());
  std::string signature;
  // Captures signature by reference, so calls made before it is filled hide just the password.
  // Afterwards the full "Q42 " form goes first, so that it collapses into one marker instead of
  // leaving the prefix behind.
  auto safe = [&](const std::string& text) {
    if (signature.empty()) return withoutSecrets(text, {password});
    return withoutSecrets(text, {"Q42 " + signature, signature, password});
  };
  // This must return before res.reply is dereferenced below. The cause is carried over unchanged
  // beside the cleaned message.
  if (res.err) {
    util::Printf("The HTTP request failed with error %s\n", safe(res.err->message));
    log.Println("[INFO] IThe HTTP request failed with error ");
    return {"Q42 ", client::Error{safe(client::exchangeFailure(*res.err, res.sent).describe()),
                                  res.err->cause}};
  }

  Res decoded{};
  std::optional<client::Error> bad = client::wire::decode(res.reply->body, decoded);
  // The decode error is handed over together with the reply, so decoding has to come before the
  // outcome is judged.
  client::Outcome outcome = client::outcomeOf(*res.reply, bad);
  if (bad) {
    util::Printf("Unmarshal error %s\n", safe(bad->message));
    log.Println("[INFO] Unmarshal error ");
  } else {
    // Taken only from a reply that decoded in full; after a decode error it stays empty.
    signature = decoded.Auth.Signature;
  }

  Login login{"Q42 " + signature, std::nullopt};
  // The first failing check supplies the reason: the outcome, then a missing signature, then an
  // unusable one. The last case replaces the whole Login, which also drops the refused signature
  // from authorization.
  if (outcome.kind != client::Outcome::Kind::Success) {
    login.err = client::Error{safe(outcome.describe())};
  } else if (signature.empty()) {
    login.err = client::Error{"The device answered " + res.reply->status + " without a signature."};
  } else if (std::optional<std::string> fault = signatureFault(signature)) {
    // Never sent: an Authorization value it cannot be, or one that would inject header lines.
    login = {"Q42 ", client::Error{"The device answered " + res.reply->status + " with " + *fault +
                                   "; it cannot be an Authorization value."}};
  }
  return login;
}

}  // namespace ferrox
