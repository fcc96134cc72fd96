// The start-up conversation with the host before any gRPC: the magic-cookie check, the choice
// of the protocol version from the host's offer, and the handshake line that tells the host
// where to connect and which certificate to trust. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tfplugin {

inline constexpr const char* kMagicCookieKey = "TF_PLUGIN_MAGIC_COOKIE";
inline constexpr const char* kMagicCookieValue =
    "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";

// What a plugin started by hand prints on standard error before it exits with status 1.
inline constexpr const char* kNotAPluginMessage =
    "This binary is a plugin. These are not meant to be executed directly.\n"
    "Please execute the program that consumes these plugins, which will\n"
    "load any plugins automatically\n";

// The protocol versions this plugin serves: only 5.
inline constexpr int kProtocolVersion = 5;

// True when the cookie variable holds exactly the expected value.
bool HasMagicCookie(const char* value);

// Picks the highest served version the host offers ("5,6", "6,5", "5"); without a match, the
// lowest served version, for the host to refuse. Entries that are not integers are collected
// in `invalid` (the host is told about them on standard error).
int NegotiateProtocolVersion(const char* offered, std::vector<std::string>* invalid);

// Standard base64 without '=' padding and without line breaks.
std::string RawBase64(std::string_view bytes);

// "1|5|unix|/path|grpc|<raw base64 of the certificate DER>\n"; the last field is empty when
// the plugin serves without TLS.
std::string HandshakeLine(int version, std::string_view network, std::string_view address,
                          std::string_view certificateDer);

}  // namespace tfplugin
