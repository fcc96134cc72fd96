// A running ferrox-device-sim for one test: HTTPS on 127.0.0.1 with a freshly generated test
// CA, a request log the test can read, and control of its objects and fault modes.
// Not thread-safe; one test owns one simulator. The process is stopped by the destructor.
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

  std::string address() const;  // "127.0.0.1:PORT"
  std::string caFile() const;   // PEM of the test CA; trust it through SSL_CERT_FILE

  // Every request received so far (device API requests only), oldest first.
  std::vector<SimRequest> requests() const;
  void clearRequests();

  // The objects the device holds: the stored document of a collection member, or null.
  // `collection` is the path below /devcfg/v3/, e.g. "slb/service-group", `name` the last
  // path segment as the device keys it (decoded).
  nlohmann::json object(const std::string& collection, const std::string& name) const;
  void putObject(const std::string& collection, const std::string& name, nlohmann::json doc);
  void deleteObject(const std::string& collection, const std::string& name);

  // Misbehave for the next `count` requests whose method and path match (method "*" matches
  // any; `pathPrefix` matches by prefix). `mode`: "delay" (arg = milliseconds), "html",
  // "empty", "status" (arg = status code, JSON error body), "drop" (close the connection).
  void fault(const std::string& method, const std::string& pathPrefix, const std::string& mode,
             int arg = 0, int count = 1);

  int pid() const { return pid_; }

 private:
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body) const;
  SimulatorOptions options_;
  std::string dir_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
