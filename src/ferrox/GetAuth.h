// The device login: one POST of the user name and password to the authentication path, whose
// reply's signature becomes the Authorization value "Q42 " + signature of every later request.
// The login documents are wire records (the JSON rules of client/wire.h).
// Stateless and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "client/Connection.h"
#include "client/Error.h"
#include "client/wire.h"

namespace ferrox {

// The login records print in their plain rendering, like every wire record.
using client::toText;

// Login request: {"credentials":{"username":...,"password":...}}; no field is ever omitted.
struct Credentials {
  std::string Username;
  std::string Password;
};
struct Payload {
  ferrox::Credentials Credentials;
};

// Login reply: {"authresponse":{"signature":...,"description":...}}.
struct Auth {
  std::string Signature;
  std::string Description;
};
struct Res {
  ferrox::Auth Auth;
};

// A login: the Authorization value, and why the login failed unless the reply was a 2xx that
// decoded and carried a usable signature. The error's message says why in words for a diagnostic
// ("The device answered 401 Unauthorized: ..."); it never holds the password, the signature or
// the Authorization value.
struct Login {
  std::string authorization;         // "Q42 " + signature; "Q42 " alone without a signature
  std::optional<client::Error> err;  // absent when the login succeeded
};

// The longest signature a login takes: far above any real device's, far below what a header
// line of a request may hold.
inline constexpr size_t kMaxSignatureBytes = 4096;

// Why a signature cannot be used (nullopt when it can): longer than kMaxSignatureBytes, or
// holding anything but printable ASCII (0x20 to 0x7E: no CR, LF or other control character, no
// byte beyond ASCII). The reason names the length or the kind and position of the first bad
// byte, never the signature's text.
std::optional<std::string> signatureFault(const std::string& signature);

// One login exchange. The Authorization value is "Q42 " followed by the signature exactly as
// the device sent it, or "Q42 " alone when the exchange fails, the reply does not decode, it
// has no signature or one that signatureFault refuses (the login then fails with that reason).
// Lines: file log "[INFO] host+uri - " + host + uri, DoHttp's lines, and on a failure the lines of
// its kind.
Login getAuthHeader(const client::Device& device, const std::string& username,
                    const std::string& password, const std::string& uri);

// `text` with every occurrence of each non-empty secret replaced by "<redacted>".
std::string withoutSecrets(std::string text, std::initializer_list<std::string_view> secrets);

}  // namespace ferrox

template <>
inline constexpr auto client::wire::fields<ferrox::Credentials> =
    client::wire::table(client::wire::field("Username", "username", &ferrox::Credentials::Username,
                                            client::wire::kAlways),
                        client::wire::field("Password", "password", &ferrox::Credentials::Password,
                                            client::wire::kAlways));
template <>
inline constexpr auto client::wire::fields<ferrox::Payload> =
    client::wire::table(client::wire::field("Credentials", "credentials",
                                            &ferrox::Payload::Credentials, client::wire::kAlways));
template <>
inline constexpr auto client::wire::fields<ferrox::Auth> = client::wire::table(
    client::wire::field("Signature", "signature", &ferrox::Auth::Signature),
    client::wire::field("Description", "description", &ferrox::Auth::Description));
template <>
inline constexpr auto client::wire::fields<ferrox::Res> =
    client::wire::table(client::wire::field("Auth", "authresponse", &ferrox::Res::Auth));
