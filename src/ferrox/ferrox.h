// The device client value `Ferrox` and the login session that makes it.
//
// Configuration produces one Ferrox and the SDK hands it, unchanged, to every resource
// operation: the operation's `sdk::Meta` is a std::any holding a `ferrox::Ferrox` by value, so
// operations read it with
//     const ferrox::Ferrox& c = std::any_cast<const ferrox::Ferrox&>(meta);
// or, without the risk of std::bad_any_cast when the provider was never configured, with
// `ferrox::clientOf(meta)`, which yields an empty client value (empty Host) in that case.
// Immutable after configuration; safe to read from any number of threads.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "client/Connection.h"
#include "client/Session.h"
#include "ferrox/GetAuth.h"

namespace ferrox {

struct Ferrox {
  std::string Host;                 // the device's host: name or address, optionally ":port"
  std::string User;                 // never set
  std::string Password;             // never set
  std::string Token;                // the Authorization value: "Q42 " + signature
  std::shared_ptr<void> Transport;  // never set: every exchange makes its own client
  // The session every operation's exchanges use (Token is its first Authorization value): a
  // 401 renews it with one new login (client/Session.h). Absent in a client value made without
  // a login.
  std::shared_ptr<client::Session> Session;
  // The configuration's trust and connection settings (null: the defaults).
  std::shared_ptr<const client::Connection> Connection;

  // Where the endpoints send this configuration's requests, and how.
  client::Device device() const { return {Host, Connection}; }
  // The refresh_from_device setting: Read fills the recorded settings from the device's
  // document (ferrox/refresh.h); false keeps them and only checks that the object exists.
  bool RefreshFromDevice = true;
};

// The client value of a login and, when the login failed, why (Login's error).
struct TokenSession {
  Ferrox client;
  std::optional<client::Error> err;
};

// Logs in once: "[INFO] TOKEN" on the standard-error log, then getAuthHeader with the path
// "/devcfg/v3/auth". The client has Host = host, the connection settings and Token = the
// Authorization value.
TokenSession NewTokenSession(const std::string& host, const std::string& username,
                             const std::string& password,
                             std::shared_ptr<const client::Connection> connection = nullptr);

// The client value held by an operation's meta, or an empty one when it holds none.
const Ferrox& clientOf(const std::any& meta);

}  // namespace ferrox
