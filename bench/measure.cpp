/*
 * Supplies the benchmarks' figures from /proc and the kernel's CPU clocks, and makes bare HTTPS
 * exchanges to compare against. The process readers return 0 for a process that is gone, so a
 * caller may sample one that is exiting. ProviderWatch samples from a thread of its own and keeps
 * the highest values per pid under mu_, which its getters also take. BareClient holds one TLS
 * context for its lifetime but opens a new connection for each exchange.
 */
#include "measure.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "support/paths.h"

namespace bench {
namespace {

// Unset and empty variables look the same to callers, so an empty FERROX_BENCH_LARGE does not turn
// the large runs on.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A /proc file's text ("" once the process is gone: plain reads, which never throw).
std::string procText(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

long statusField(pid_t pid, const char* field) {
  std::istringstream status(procText("/proc/" + std::to_string(pid) + "/status"));
  std::string line, key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

// Command name and parent of a process from /proc/PID/stat; false when it is gone.
bool commAndParent(pid_t pid, std::string* comm, pid_t* parent, std::string* rest = nullptr) {
  std::string text = procText("/proc/" + std::to_string(pid) + "/stat");
  // The name may itself hold spaces or parentheses, so it runs from the first "(" to the last ")":
  // "42 (a) b) S 7" gives the name "a) b", then state S and parent 7.
  size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  *comm = text.substr(open + 1, close - open - 1);
  std::istringstream after(text.substr(close + 2));
  char state;
  after >> state >> *parent;
  if (rest) std::getline(after, *rest);
  return true;
}

}  // namespace

std::string providerUnderTest() {
  std::string chosen = env("FERROX_BENCH_PROVIDER");
  if (!chosen.empty()) return chosen;
  std::string release = testsupport::buildDir() + "/release/terraform-provider-ferrox_v0.1.0";
  if (std::filesystem::exists(release)) return release;
  return testsupport::providerBinary();
}

std::string baselineProvider() { return env("FERROX_BENCH_BASELINE"); }
std::string stubProvider() { return testsupport::buildDir() + "/bench/ferrox-stub-provider"; }
bool largeRuns() { return !env("FERROX_BENCH_LARGE").empty(); }

// SummaryReporter cuts the three-character suffix off and looks up the same name with " limit", so
// these endings must match the ones it tests.
void atMost(benchmark::State& state, const std::string& figure, double value, double limit) {
  state.counters[figure + " <="] = value;
  state.counters[figure + " limit"] = limit;
}

void atLeast(benchmark::State& state, const std::string& figure, double value, double limit) {
  state.counters[figure + " >="] = value;
  state.counters[figure + " limit"] = limit;
}

long residentKiB(pid_t pid) { return statusField(pid, "VmRSS"); }
long peakKiB(pid_t pid) { return statusField(pid, "VmHWM"); }

int threadCount(pid_t pid) {
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (!d) return 0;
  int n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// Uses the process's CPU clock, which counts in nanoseconds, where /proc/PID/stat counts in clock
// ticks.
double cpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Counts the calling thread only; work done meanwhile by other threads of this process is left
// out.
double ownThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// thread_ is the last member declared, so the mutex, map and stop flag exist before loop() first
// touches them.
ProviderWatch::ProviderWatch() : thread_([this] { loop(); }) {}

// The join waits for the current pass and its short sleep, after which nothing uses the members
// being destroyed.
ProviderWatch::~ProviderWatch() {
  stop_ = true;
  thread_.join();
}

namespace {

// The children of a process: those each of its threads started (/proc/PID/task/TID/children).
// Only this process's own descendants are read, so a watch costs little however many other
// processes the machine runs (scanning all of /proc every few milliseconds took a good part of a
// CPU from the run it measured).
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    // A thread that ended since readdir listed it yields an empty text and adds no children.
    std::istringstream list(procText(tasks + "/" + e->d_name + "/children"));
    pid_t child;
    while (list >> child) out.push_back(child);
  }
  closedir(d);
  return out;
}

}  // namespace

void ProviderWatch::loop() {
  const pid_t self = getpid();
  while (!stop_) {
    for (pid_t tf : childrenOf(self)) {
      for (pid_t pid : childrenOf(tf)) {
        std::string comm;
        pid_t parent = 0;
        // The kernel cuts a command name to 15 characters, so "terraform-provider-ferrox_v0.1.0"
        // reads as "terraform-provi"; a longer prefix would never match.
        if (!commAndParent(pid, &comm, &parent) || comm.rfind("terraform-provi", 0) != 0) continue;
        double cpu = bench::cpuSeconds(pid);
        long peak = bench::peakKiB(pid);
        // Taken only after the /proc reads, so that a getter does not wait for them.
        std::lock_guard<std::mutex> lock(mu_);
        Seen& s = seen_[pid];
        // A process that exits between the reads gives 0, which must not erase what was seen:
        // readings of 0.30, 0.42 and 0 leave 0.42.
        if (cpu > s.cpu) s.cpu = cpu;
        if (peak > s.peak) s.peak = peak;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

double ProviderWatch::cpuSeconds() const {
  std::lock_guard<std::mutex> lock(mu_);
  double sum = 0;
  // Entries stay after their process has exited, so two providers run in turn with 0.4 and 0.3
  // seconds sum to 0.7.
  for (const auto& [pid, s] : seen_) sum += s.cpu;
  return sum;
}

long ProviderWatch::peakKiB() const {
  std::lock_guard<std::mutex> lock(mu_);
  long peak = 0;
  for (const auto& [pid, s] : seen_) peak = std::max(peak, s.peak);
  return peak;
}

int ProviderWatch::processes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(seen_.size());
}

namespace {

// Re-arms quick acknowledgements before every read of the socket under TLS.
long promptAcks(BIO* bio, int oper, const char*, size_t, int, long, int ret, size_t*) {
  if (oper & BIO_CB_RETURN) return ret;  // after the call: its own result
  if (oper == BIO_CB_READ) {
    // Linux does not keep this option on for good, so setting it once at connect would let delayed
    // acknowledgements return.
    int one = 1;
    setsockopt(static_cast<int>(BIO_get_fd(bio, nullptr)), IPPROTO_TCP, TCP_QUICKACK, &one,
               sizeof one);
  }
  // A positive result lets the operation go ahead; zero or less would cancel it.
  return 1;
}

}  // namespace

BareClient::BareClient(std::string host, int port, const std::string& caFile)
    : host_(std::move(host)), port_(port) {
  // The CA file is loaded once here, so its parsing does not count in the timed exchanges.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);  // a full handshake every time
  ctx_ = ctx;
}

BareClient::~BareClient() { SSL_CTX_free(static_cast<SSL_CTX*>(ctx_)); }

int BareClient::exchange(const std::string& method, const std::string& path,
                         const std::string& body, const std::string& authorization) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  // The host must be a numeric IPv4 address; no name is looked up.
  inet_pton(AF_INET, host_.c_str(), &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return 0;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  // Checks the certificate against its IP address entries, since the host is an address and not a
  // DNS name.
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host_.c_str());
  // BIO_CLOSE hands the socket to the BIO, and SSL_set_bio hands the BIO to ssl, so from there
  // SSL_free releases all three.
  BIO* bio = BIO_new_socket(fd, BIO_CLOSE);
  BIO_set_callback_ex(bio, promptAcks);
  SSL_set_bio(ssl, bio, bio);
  int code = 0;
  if (SSL_connect(ssl) == 1) {
    std::string req =
        method + " " + path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
        "\r\nUser-Agent: bench\r\nAccept-Encoding: gzip, deflate"
        "\r\nContent-Type: application/json\r\nAuthorization: " +
        authorization + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (SSL_write(ssl, req.data(), static_cast<int>(req.size())) > 0) {
      std::string reply;
      char buf[16384];
      size_t headerEnd = std::string::npos, want = 0;
      while (true) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
          headerEnd = reply.find("\r\n\r\n");
          if (headerEnd == std::string::npos) continue;
          size_t cl = reply.find("Content-Length: ");
          // 16 is the length of "Content-Length: ". Without that header, want is 0 and reading
          // ends with the headers.
          want = cl == std::string::npos ? 0 : std::stoul(reply.substr(cl + 16));
        }
        // The 4 is the blank line's "\r\n\r\n": with headerEnd at 120 and a 30-byte body, the
        // reply is whole at 154 bytes. Stopping there avoids waiting for the server to close the
        // connection.
        if (reply.size() >= headerEnd + 4 + want) break;
      }
      // Skips the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200; any other start
      // leaves 0.
      if (reply.rfind("HTTP/1.1 ", 0) == 0) code = std::atoi(reply.c_str() + 9);
    }
  }
  SSL_free(ssl);  // closes the socket
  return code;
}

}  // namespace bench
