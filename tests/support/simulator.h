// A running ferrox-device-sim for one test: HTTPS on 127.0.0.1 (or ::1) with a freshly generated
// test CA, a request log the test can read, and control of its objects and fault modes. The
// constructor starts the process in a private temporary directory and waits (at most 20 s) until it
// accepts connections; it throws std::runtime_error, with the simulator's output, when that fails.
// The control calls throw std::runtime_error when the simulator does not answer. The simulator
// accepts the Authorization value "Q42 " + options.signature on every request, whether or not a
// login happened. Not thread-safe; one test owns one simulator. The process is stopped by the
// destructor (and killed should the test process die first).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

struct SimulatorOptions {
  std::string username = "admin";
  std::string password = "secret";
  std::string signature = "sig-0123456789";  // what a successful login returns
  std::string certName;                      // empty: a certificate valid for 127.0.0.1/localhost
  std::string listenHost = "127.0.0.1";      // or "::1"
  // "fast": every reply leaves at once; "common": as common device web servers answer (Nagle's
  // algorithm on, TLS 1.3 session tickets, headers and body as two writes).
  std::string serverMode = "fast";
};

// One request the device received, as logged by the simulator.
struct SimRequest {
  std::string method;
  std::string path;        // as sent, percent-encoding kept
  nlohmann::json headers;  // header name -> value
  std::string body;
};

class Simulator {
 public:
  explicit Simulator(SimulatorOptions options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  std::string address() const;         // "127.0.0.1:PORT" ("[::1]:PORT" on ::1)
  std::string caFile() const;          // PEM of the test CA; trust it through SSL_CERT_FILE
  std::string requestLogFile() const;  // the request log, one JSON line per request

  // The simulator's own report: {"status":"ok","server_mode":"fast"}.
  nlohmann::json health() const;

  // Every request received so far (device API requests only), oldest first.
  std::vector<SimRequest> requests() const;
  void clearRequests();

  // The objects the device holds: the stored document of a collection member, or null.
  // `collection` is the path below /devcfg/v3/, e.g. "slb/service-group", `name` the last
  // path segment as the device keys it (decoded).
  nlohmann::json object(const std::string& collection, const std::string& name) const;
  void putObject(const std::string& collection, const std::string& name, nlohmann::json doc);
  void deleteObject(const std::string& collection, const std::string& name);
  // Every object: {"slb/service-group": {"sg1": {...}}, ...}.
  nlohmann::json objects() const;

  // Misbehave for the next `count` requests whose method and path match (method "*" matches
  // any; `pathPrefix` matches by prefix). `mode`: "delay" (arg = milliseconds), "html",
  // "empty", "status" (arg = status code, JSON error body), "drop" (close the connection).
  // "html" and "empty" answer status `arg` (200 when 0); "status" defaults to 500; "gzip"
  // answers normally with a gzip-compressed body whatever the client asked for. Faults apply
  // to the login path too and are checked before the Authorization value; the first matching
  // fault is used. Faulted requests are logged like any other.
  void fault(const std::string& method, const std::string& pathPrefix, const std::string& mode,
             int arg = 0, int count = 1);
  // Answers `status` with exactly `body` for the next `count` matching requests.
  void faultWithBody(const std::string& method, const std::string& pathPrefix, int status,
                     const std::string& body, int count = 1);
  void clearFaults();
  // From now on every reply's object carries the settings a device holds by default (on) or
  // only what was stored (off, the default).
  void fillDefaults(bool on);
  // Adds one fault document as the control API takes it (tools/device-sim/README.md), for the
  // modes and fields the calls above do not cover ("trickle", "oversized", "act", ...).
  void addFault(const nlohmann::json& doc);
  int port() const { return port_; }

  int pid() const { return pid_; }

 private:
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body) const;
  void stop();
  SimulatorOptions options_;
  std::string dir_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
