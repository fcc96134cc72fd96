// How failure is told, layer by layer (each layer has one shape, and each is built from the one
// below it):
//  - Error: why something below an endpoint failed, as text: an exchange that brought no reply
//    (DoHttp), a body that did not decode (wire::decode), a login that did not yield a session.
//    A function that can fail answers its value beside an `std::optional<Error> err`
//    (HttpResult, ferrox::Login) or the optional Error alone.
//  - Outcome (client/Endpoint.h): what one endpoint call told its caller (accepted, not found,
//    refused by the device, undecodable, no reply), with the Error's text for no reply. It is
//    the one thing a resource operation decides on; a fetch adds the decoded record to it
//    (Fetched).
//  - sdk::Diagnostic: what the user reads; the ferrox layer makes it from an Outcome or an
//    Error (configuration included), nothing below it knows diagnostics.
// An Error's message is the text that the diagnostic lines print for %s and %v.
#pragma once

#include <string>

namespace client {

struct Error {
  // What a caller may advise on: a certificate no trusted authority signed, or one that does
  // not hold the device's name.
  enum class Cause { Other, UntrustedCertificate, CertificateName };
  std::string message;
  Cause cause = Cause::Other;
};

inline std::string toText(const Error& e) { return e.message; }

}  // namespace client
