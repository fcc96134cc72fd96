// How the exchanges with one device are made, and the device requests go to: the settings of
// one provider configuration travel with its client value (two configurations in one process
// each keep their own). Plain values; a Device may be copied and read on any thread.
#pragma once

#include <memory>
#include <string>

namespace client {

struct Connection {
  std::string caCertificate;  // PEM: certificates trusted in addition to the system roots
  std::string serverName;     // the name the device's certificate must hold; "" for the host
  bool insecure = false;      // the device's certificate is not verified at all
  long timeoutSeconds = 0;    // bounds connecting and each wait for data; 0: ExchangeLimits
  int maxRetries = 0;         // further attempts of a failed exchange (client/Retry.h)
};

// The device: its host as URLs carry it ("name", "address:port", "[v6]:port") and the
// connection settings (the defaults when none are given).
struct Device {
  std::string host;
  std::shared_ptr<const Connection> connection;

  Device(std::string h) : host(std::move(h)) {}  // NOLINT: a host alone uses the defaults
  Device(const char* h) : host(h) {}             // NOLINT
  Device(std::string h, std::shared_ptr<const Connection> c)
      : host(std::move(h)), connection(std::move(c)) {}

  const Connection& settings() const {
    static const Connection defaults;
    return connection ? *connection : defaults;
  }
};

}  // namespace client
