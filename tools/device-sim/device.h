// The simulated device: its login, its object collections, its request log, its fault modes and
// the control API under "/_sim/". Independent of the HTTP server that carries the requests.
// Thread-safe: handle() may run on many threads at once; state is guarded by one mutex.
#pragma once

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct Request {
  std::string method;
  std::string target;  // path and query exactly as sent (percent-encoding kept)
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;
};

struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  int delayMs = 0;         // wait this long before answering
  bool drop = false;       // close the connection without an answer
  bool gzip = false;       // compress the body with gzip whatever the client asked for
  int trickleMs = 0;       // send the body one byte at a time, waiting this long before each
  size_t padBytes = 0;     // send this many spaces after the body (Content-Length counts them)
  size_t bombBytes = 0;    // gzip: the body followed by this many spaces, compressed
  bool chunked = false;    // send the body with the chunked transfer coding, in small chunks
  bool truncated = false;  // Content-Length counts the whole body; half of it is sent, then the
                           // connection is closed
  std::string retryAfter;  // a Retry-After header, when not empty
};

struct DeviceOptions {
  std::vector<std::pair<std::string, std::string>> users;  // user name, password
  std::string signature;                                   // what a login returns
  std::string logFile;                                     // request log (JSON lines); "" none
  std::string serverMode = "fast";                         // how replies leave (see main.cpp)
  bool fillDefaults = false;  // every reply's object carries the device's defaults (see below)
};

class Device {
 public:
  explicit Device(DeviceOptions options);
  Reply handle(const Request& req);

  // The JSON error document {"response":{"status":"fail","err":{"code":N,"msg":"..."}}}.
  static std::string errorDocument(int status, const std::string& msg);

 private:
  struct Fault {
    std::string method;  // "*" for any
    std::string pathPrefix;
    std::string mode;  // see kFaultModes in device.cpp
    int arg = 0;
    int count = 1;
    bool act = false;  // the device handles the request first, then the fault answers
    std::string body;  // "status": the body to send instead of the error document
    bool hasBody = false;
    std::string contentType;  // of that body
    std::string retryAfter;   // "status": a Retry-After header to send with it
  };

  Reply control(const Request& req, const std::string& path);
  Reply device(const Request& req, const std::string& path);
  Reply login(const Request& req);
  void record(const Request& req);
  bool takeFault(const std::string& method, const std::string& path, Fault& out);

  // Answers 401 and gives later logins a new signature: the old one is refused from now on.
  Reply expireSession();
  std::string signature();

  DeviceOptions options_;
  std::mutex mu_;
  int generation_ = 0;  // sessions expired so far; the signature carries it once above 0
  std::map<std::string, std::map<std::string, nlohmann::ordered_json>>
      objects_;  // collection -> name
  std::vector<nlohmann::ordered_json> requests_;
  std::vector<Fault> faults_;
  // Replies fill in the settings a device holds by default and the object never set (uuid,
  // action, weight, lb-method, mtu, ...), at every level, as real devices answer.
  bool fillDefaults_ = false;
  nlohmann::ordered_json answered(const char* collection, const std::string& id,
                                  const nlohmann::ordered_json& doc) const;
  std::ofstream log_;
};

// Percent-decoding of one path part ("%2F" -> "/"; "+" stays "+").
std::string percentDecode(const std::string& s);

}  // namespace sim
