/*
 * Runs a device simulator as a child process for a test and drives it over HTTPS. The constructor
 * makes a temporary directory, forks and executes the binary, then polls a ready file for the
 * port. The certificate, request log and captured output share that directory and vanish with it.
 * Calls that read or change the simulator's state go through control(), which uses a fresh curl
 * handle for each request and turns failures into exceptions. stop() ends the process and removes
 * the directory, both for the destructor and for a start that timed out.
 */
#include "support/simulator.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "client/Collection.h"
#include "support/paths.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as "", the same as an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// curl may call this several times for one reply, so it appends. Returning anything but size * n
// would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

}  // namespace

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options)) {
  // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/ferrox-sim-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("simulator: cannot make a temporary directory");
  dir_ = tmpl;
  const std::string ready = dir_ + "/ready", output = dir_ + "/output.txt";

  // The port is passed as 0, so the real number is known only once the child has written it to the
  // ready file.
  std::vector<std::string> args = {simulatorBinary(),
                                   "--host",
                                   options_.listenHost,
                                   "--port",
                                   "0",
                                   "--user",
                                   options_.username + ":" + options_.password,
                                   "--signature",
                                   options_.signature,
                                   "--ca-out",
                                   dir_ + "/ca.pem",
                                   "--log",
                                   dir_ + "/requests.jsonl",
                                   "--ready-file",
                                   ready,
                                   "--server-mode",
                                   options_.serverMode};
  if (!options_.certName.empty()) {
    args.push_back("--cert-name");
    args.push_back(options_.certName);
  }
  // The pointers lead into the strings of args, so args must not change from here to the exec.
  // execv needs the closing null.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("simulator: fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls until exec. The simulator dies with the test process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, the death signal would never arrive; a changed
    // parent pid reveals that case.
    if (getppid() != parent) _exit(127);
    // A file, unlike a pipe, needs nobody to drain it, and its text can still be quoted after the
    // process has ended.
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (chdir(dir_.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  pid_ = pid;

  // Ready when the port file appears; bounded, and given up as soon as the process ends.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // waitpid has reaped the child here, so pid_ is reset before anything could signal a reused
    // number. The destructor does not run when a constructor throws, hence the removal by hand,
    // after the output has been read.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::string out = readFile(output);
      fs::remove_all(dir_);
      throw std::runtime_error("simulator exited before it was ready: " + out);
    }
    if (fs::exists(ready)) {
      // The file can exist before its number is written. atoi gives 0 for empty text, and the loop
      // then tries again.
      port_ = std::atoi(readFile(ready).c_str());
      if (port_ > 0) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read first, because stop() deletes the directory that holds the output.
  std::string out = readFile(output);
  stop();
  throw std::runtime_error("simulator did not become ready within 20 s: " + out);
}

Simulator::~Simulator() { stop(); }

// Can be called again without effect: pid_ is then -1 and dir_ empty. The process gets 2 s to obey
// SIGTERM before SIGKILL, which it cannot catch, so the blocking waitpid that follows comes to an
// end.
void Simulator::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    // The error_code overload reports a failed removal without throwing, which matters because the
    // destructor comes through here.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    dir_.clear();
  }
}

std::string Simulator::address() const {
  const std::string& h = options_.listenHost;
  // A colon in the host marks an IPv6 address, which needs brackets to set it apart from the port:
  // "::1" with port 4433 gives "[::1]:4433".
  return (h.find(':') == std::string::npos ? h : "[" + h + "]") + ":" + std::to_string(port_);
}
std::string Simulator::caFile() const { return dir_ + "/ca.pem"; }
std::string Simulator::requestLogFile() const { return dir_ + "/requests.jsonl"; }

nlohmann::json Simulator::control(const std::string& method, const std::string& path,
                                  const nlohmann::json& body) const {
  CURL* h = curl_easy_init();
  if (!h) throw std::runtime_error("simulator control: no curl handle");
  // Through a name the simulator's certificate is valid for.
  std::string name = options_.certName.empty() ? "localhost" : options_.certName;
  std::string url = "https://" + name + ":" + std::to_string(port_) + path, reply, payload;
  std::string ca = caFile();
  const std::string& listen = options_.listenHost;
  std::string pin = name + ":" + std::to_string(port_) + ":" +
                    (listen.find(':') == std::string::npos ? listen : "[" + listen + "]");
  curl_slist* resolve = curl_slist_append(nullptr, pin.c_str());
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // curl keeps only the pointers to both lists, so they are freed after the transfer.
  curl_easy_setopt(h, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  // An empty string switches proxies off, even one set in the environment.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
  // curl does not copy POSTFIELDS, so payload is declared outside this block to outlive the
  // transfer. The option alone would imply POST, but CUSTOMREQUEST keeps the caller's method.
  if (!body.is_null()) {
    payload = body.dump();
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  }
  CURLcode rc = curl_easy_perform(h);
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  curl_slist_free_all(resolve);
  if (rc != CURLE_OK) {
    throw std::runtime_error("simulator control " + method + " " + path + ": " +
                             curl_easy_strerror(rc));
  }
  // Parsing without exceptions yields a discarded value for bad JSON. A 404 is tested first, so
  // its body need not be JSON and the caller gets null.
  nlohmann::json out = nlohmann::json::parse(reply, nullptr, false);
  if (code == 404) return nullptr;
  if (code != 200 || out.is_discarded()) {
    throw std::runtime_error("simulator control " + method + " " + path + " answered " +
                             std::to_string(code) + ": " + reply);
  }
  return out;
}

nlohmann::json Simulator::health() const { return control("GET", "/_sim/health", nullptr); }

std::vector<SimRequest> Simulator::requests() const {
  std::vector<SimRequest> out;
  nlohmann::json list = control("GET", "/_sim/requests", nullptr);
  // A null list has no elements and gives an empty result; fields absent from an entry take the
  // defaults given here.
  for (const auto& r : list) {
    out.push_back(SimRequest{r.value("method", ""), r.value("path", ""),
                             r.value("headers", nlohmann::json::object()), r.value("body", "")});
  }
  return out;
}

void Simulator::clearRequests() { control("DELETE", "/_sim/requests", nullptr); }

// An object the simulator answers with 404 comes back as null, not as an exception.
nlohmann::json Simulator::object(const std::string& collection, const std::string& name) const {
  return control("GET",
                 "/_sim/object?collection=" + client::pathSegment(collection) +
                     "&name=" + client::pathSegment(name),
                 nullptr);
}

void Simulator::putObject(const std::string& collection, const std::string& name,
                          nlohmann::json doc) {
  // A null doc would be sent without any body, since control() takes null to mean no payload.
  control("PUT",
          "/_sim/object?collection=" + client::pathSegment(collection) +
              "&name=" + client::pathSegment(name),
          doc);
}

void Simulator::deleteObject(const std::string& collection, const std::string& name) {
  control("DELETE",
          "/_sim/object?collection=" + client::pathSegment(collection) +
              "&name=" + client::pathSegment(name),
          nullptr);
}

nlohmann::json Simulator::objects() const { return control("GET", "/_sim/objects", nullptr); }

void Simulator::fault(const std::string& method, const std::string& pathPrefix,
                      const std::string& mode, int arg, int count) {
  control(
      "POST", "/_sim/faults",
      {{"method", method}, {"path", pathPrefix}, {"mode", mode}, {"arg", arg}, {"count", count}});
}

void Simulator::faultWithBody(const std::string& method, const std::string& pathPrefix, int status,
                              const std::string& body, int count) {
  // The same document as fault() sends, with the mode fixed to "status" and the reply text added:
  // status 503 and body "busy" become arg 503 and body "busy".
  control("POST", "/_sim/faults",
          {{"method", method},
           {"path", pathPrefix},
           {"mode", "status"},
           {"arg", status},
           {"count", count},
           {"body", body}});
}

void Simulator::clearFaults() { control("DELETE", "/_sim/faults", nullptr); }

void Simulator::fillDefaults(bool on) {
  // The braces around one name and value make an object, so on = true sends {"fill_defaults":
  // true}.
  control("PUT", "/_sim/replies", nlohmann::json{{"fill_defaults", on}});
}

void Simulator::addFault(const nlohmann::json& doc) { control("POST", "/_sim/faults", doc); }

}  // namespace testsupport
