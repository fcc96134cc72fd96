// ferrox-device-sim: an HTTPS simulator of the device's management API, for tests, demos and
// trying configurations offline. See tools/device-sim/README.md for its options and control API.
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "certs.h"
#include "device.h"

namespace {

// Runs an HTTPS server whose replies come from sim::Device, which decides what to answer while the
// code here decides how the bytes leave. Startup goes in a fixed order: parse options, obtain a
// certificate, tune the sockets and TLS, register one handler for the routed methods, bind,
// announce the port, then serve. For each request the handler copies it into a sim::Request, calls
// Device::handle(), and turns the returned Reply's fields into delays, dropped connections or
// specially shaped bodies. Handlers may run on several threads at once and share the one Device
// and the cache inside gzipBomb(), each guarded by a mutex.
const char* kUsage =
    "usage: ferrox-device-sim [options]\n"
    "  --host ADDR          address to listen on (default 127.0.0.1)\n"
    "  --port N             port to listen on; 0 picks a free one (default 8443)\n"
    "  --user NAME:PASS     a user that may log in (repeatable; default admin:admin)\n"
    "  --signature TEXT     the signature a login returns (default: random)\n"
    "  --cert FILE --key FILE  serve this certificate and key instead of a generated one\n"
    "  --ca-out FILE        where the generated test CA is written (default ferrox-sim-ca.pem)\n"
    "  --cert-name NAME     a name the generated certificate is valid for (repeatable;\n"
    "                       default 127.0.0.1, localhost and ::1)\n"
    "  --log FILE           request log, one JSON line per request\n"
    "                       (default ferrox-sim-requests.jsonl; \"\" for none)\n"
    "  --ready-file FILE    written with the port once the simulator accepts connections\n"
    "  --fill-defaults      every reply's object carries the settings a device holds by\n"
    "                       default (uuid, action, weight, lb-method, mtu, ...)\n"
    "  --server-mode MODE   fast (default): each reply leaves at once (TCP_NODELAY);\n"
    "                       common: as common device web servers answer (Nagle's algorithm\n"
    "                       on, TLS 1.3 session tickets, status line and headers written\n"
    "                       before the body in a separate write)\n";

// Returns -1 for unusable text. strtol stops at the first character it cannot read, so requiring
// it to stop at the terminator rejects "80x"; "70000" parses but fails the range check, and a
// number too big for long is clamped to a value that fails it too.
int port(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  return (end && *end == '\0' && v >= 0 && v <= 65535) ? static_cast<int>(v) : -1;
}

// Writes a sibling ".tmp" file and renames it over the target, so a program polling for the path
// sees either the old file or the new one, not one still being written. The directory must
// therefore be writable, not just the file.
bool writeFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename, which pushes buffered text out to the
    // temporary file first.
    std::ofstream out(tmp, std::ios::out | std::ios::trunc);
    out << text;
    if (!out.good()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Turns 16 random bytes into 32 lowercase hex digits, high half of each byte first: 0xAF becomes
// "af".
std::string randomSignature() {
  unsigned char raw[16];
  RAND_bytes(raw, sizeof raw);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 0xF];
  }
  return out;
}

std::string gzipped(const std::string& body) {
  z_stream zs{};
  // For zlib, 15 is the largest window and the added 16 asks for a gzip header and trailer instead
  // of zlib's own, matching the Content-Encoding the handler sends.
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case output size for this input, so the single Z_FINISH call
  // below has room to complete; the string is then cut to the bytes really produced.
  std::string out(deflateBound(&zs, body.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// gzip of `body` followed by `spaces` spaces, made in pieces (the inflated text is never held).
// The bombs of each size are made once.
std::string gzipBomb(const std::string& body, size_t spaces) {
  static std::mutex mu;
  static std::map<std::pair<std::string, size_t>, std::string> made;
  // Held while compressing as well, so simultaneous requests for the same bomb wait and then share
  // the cached result instead of each doing the work. The key includes the body, so the same
  // padding after a different body is a separate entry.
  std::lock_guard<std::mutex> lock(mu);
  auto key = std::make_pair(body, spaces);
  if (auto it = made.find(key); it != made.end()) return it->second;
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  char buf[65536];
  // One 1 MiB block is fed repeatedly. For 3000000 spaces the loop below feeds 1048576, 1048576
  // and then 902848.
  const std::string blanks(1 << 20, ' ');
  auto feed = [&](const char* data, size_t n, int flush) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = static_cast<uInt>(n);
    // A full output buffer means deflate may hold more output, so it is called again until it
    // leaves space in the buffer. Leaving earlier would lose input once next_in is replaced by the
    // next feed.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
  };
  feed(body.data(), body.size(), Z_NO_FLUSH);
  for (size_t left = spaces; left > 0;) {
    size_t n = std::min(left, blanks.size());
    feed(blanks.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  // Ends the stream: no input is left, but the pending data and the gzip trailer still have to be
  // written out.
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&zs);
  made[key] = out;
  return out;
}

// Port of a socket address, or -1.
int portOf(const sockaddr_storage& ss) {
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(ss).sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(ss).sin6_port);
  return -1;
}

// Shuts down the connection of a request (found by its two ports) so that the client gets no
// answer at all; the server closes the descriptor itself afterwards.
bool dropConnection(const httplib::Request& req) {
  // Lists the process's own open descriptors through Linux's /proc; where that directory is absent
  // the function returns false and the caller sends a normal answer.
  DIR* d = opendir("/proc/self/fd");
  if (!d) return false;
  bool done = false;
  while (dirent* e = readdir(d)) {
    int fd = std::atoi(e->d_name);
    // Skips the standard streams, and also the "." and ".." entries, which atoi turns into 0.
    if (fd <= 2) continue;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    // A listening socket has no peer, so this call fails for it and the loop moves on without
    // touching it.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    // Both ports are needed: connections to this server share the local port, and the remote port
    // tells them apart. Addresses are not compared.
    if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
      ::shutdown(fd, SHUT_RDWR);
      done = true;
      break;
    }
  }
  closedir(d);
  return done;
}

}  // namespace

// Exit codes: 2 for a bad command line, 1 when the certificate, an output file, binding or serving
// fails, 0 for --help or a normal stop.
int main(int argc, char** argv) {
  // Writing to a connection that the client closed, or that dropConnection() shut down, would
  // otherwise raise SIGPIPE and end the whole process; ignored, it becomes a failed write.
  std::signal(SIGPIPE, SIG_IGN);
  std::string host = "127.0.0.1", certFile, keyFile, caOut = "ferrox-sim-ca.pem";
  std::string logFile = "ferrox-sim-requests.jsonl", readyFile, signature, mode = "fast";
  bool fillDefaults = false;
  int listenPort = 8443;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> users;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and advances i, so the loop does not read it
    // as an option. Whatever follows is accepted, even text starting with "--".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "ferrox-device-sim: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--host") {
      host = value();
    } else if (a == "--port") {
      listenPort = port(value());
      if (listenPort < 0) {
        std::cerr << "ferrox-device-sim: --port needs a number from 0 to 65535\n";
        return 2;
      }
    } else if (a == "--user") {
      std::string u = value();
      // Splits at the first colon, so a password may contain colons: "bob:a:b" gives user "bob"
      // with password "a:b".
      size_t colon = u.find(':');
      if (colon == std::string::npos) {
        std::cerr << "ferrox-device-sim: --user takes NAME:PASSWORD\n";
        return 2;
      }
      users.emplace_back(u.substr(0, colon), u.substr(colon + 1));
    } else if (a == "--signature") {
      signature = value();
    } else if (a == "--cert") {
      certFile = value();
    } else if (a == "--key") {
      keyFile = value();
    } else if (a == "--ca-out") {
      caOut = value();
    } else if (a == "--cert-name") {
      names.push_back(value());
    } else if (a == "--log") {
      logFile = value();
    } else if (a == "--ready-file") {
      readyFile = value();
    } else if (a == "--fill-defaults") {
      fillDefaults = true;
    } else if (a == "--server-mode") {
      mode = value();
      if (mode != "fast" && mode != "common") {
        std::cerr << "ferrox-device-sim: --server-mode is fast or common\n";
        return 2;
      }
    } else {
      std::cerr << "ferrox-device-sim: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (certFile.empty() != keyFile.empty()) {
    std::cerr << "ferrox-device-sim: --cert and --key go together\n";
    return 2;
  }
  // Defaults are filled in after parsing, so a --user or --cert-name on the command line replaces
  // the default list rather than adding to it.
  if (users.empty()) users.emplace_back("admin", "admin");
  if (signature.empty()) signature = randomSignature();
  if (names.empty()) names = {"127.0.0.1", "localhost", "::1"};

  std::unique_ptr<httplib::SSLServer> server;
  if (!certFile.empty()) {
    server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  } else {
    sim::Issued issued;
    std::string error;
    if (!sim::issueTestCertificates(names, issued, error)) {
      std::cerr << "ferrox-device-sim: " << error << "\n";
      return 1;
    }
    // The CA is on disk before the port is bound, so a client that waits for the ready file can
    // already load it.
    if (!writeFile(caOut, sim::toPem(issued.caCert.get()))) {
      std::cerr << "ferrox-device-sim: cannot write the test CA to " << caOut << "\n";
      return 1;
    }
    // OpenSSL's context takes its own references to the certificate and key, so they stay valid
    // after `issued` goes out of scope.
    server = std::make_unique<httplib::SSLServer>(issued.cert.get(), issued.key.get());
  }
  if (!server->is_valid()) {
    std::cerr << "ferrox-device-sim: the certificate or key is not usable\n";
    return 1;
  }

  if (mode == "fast") {
    server->set_tcp_nodelay(true);  // replies go out at once, not after the peer's delayed ACK
  } else {
    // Nagle's algorithm stays on, and every TLS 1.3 handshake ends with two session tickets the
    // client must acknowledge: a reply written while they are unacknowledged waits for that
    // acknowledgement. The server library writes the status line and headers, then the body.
    server->set_tcp_nodelay(false);
    // These settings must be in place before the first handshake, since each TLS connection copies
    // them from the context when it is created.
    SSL_CTX* ctx = server->ssl_context();
    SSL_CTX_clear_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(ctx, 2);
  }
  // The values are matched to DeviceOptions by position, so reordering that struct's fields means
  // changing this line too.
  sim::Device device(sim::DeviceOptions{users, signature, logFile, mode, fillDefaults});
  // Captures the device by reference: it lives in main's frame, which stays alive while
  // listen_after_bind() is running.
  auto handler = [&device](const httplib::Request& req, httplib::Response& res) {
    sim::Request r{req.method, req.target, {}, req.body};
    for (const auto& [k, v] : req.headers) {
      // The server library adds the peer's and its own address as pseudo headers.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") {
        continue;
      }
      r.headers.emplace_back(k, v);
    }
    sim::Reply reply = device.handle(r);
    // The wait comes before the drop check, so a reply with both set holds the client first and
    // then cuts it off. It sleeps on the thread serving this request and outside handle(), so
    // other requests can still reach the device.
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    // The 500 is a placeholder that cannot reach the client once the socket is shut down. If the
    // connection was not found, the reply is sent as usual.
    if (reply.drop && dropConnection(req)) {
      res.status = 500;
      return;
    }
    res.status = reply.status;
    if (!reply.retryAfter.empty()) res.set_header("Retry-After", reply.retryAfter);
    // The first matching field decides the body's shape, in the order bomb, padding, trickle,
    // chunked, truncated, gzip, plain; fields further down are then ignored. Status and
    // Retry-After apply to each shape.
    if (reply.bombBytes > 0) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzipBomb(reply.body, reply.bombBytes), "application/octet-stream");
    } else if (reply.padBytes > 0) {
      // The device's answer followed by blanks, sent in pieces (never held whole).
      auto body = std::make_shared<std::string>(reply.body);
      // The provider runs after this handler has returned and `reply` is gone, so it shares
      // ownership of the body. With a 2-byte body and 100000 pad bytes, the length is 100002 and
      // the writes are 2, 65536 and 34464 bytes.
      res.set_content_provider(body->size() + reply.padBytes, reply.contentType,
                               [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 static const std::string blanks(1 << 16, ' ');
                                 if (offset < body->size()) {
                                   return sink.write(body->data() + offset,
                                                     std::min(length, body->size() - offset));
                                 }
                                 return sink.write(blanks.data(), std::min(length, blanks.size()));
                               });
    } else if (reply.trickleMs > 0) {
      // One byte at a time, each after a wait: a reply that never stalls long enough to look
      // idle, yet takes as long as the test likes.
      auto body = std::make_shared<std::string>(reply.body);
      int ms = reply.trickleMs;
      res.set_content_provider(body->size(), reply.contentType,
                               [body, ms](size_t offset, size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                 // Writing one byte makes the server call again with the next
                                 // offset, so a 20-byte body at 500 ms takes about 10 seconds.
                                 // Checking the sink first ends the loop once the client has gone.
                                 return sink.is_writable() && sink.write(body->data() + offset, 1);
                               });
    } else if (reply.chunked) {
      auto body = std::make_shared<std::string>(reply.body);
      res.set_chunked_content_provider(
          reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
            // done() sends the closing chunk. A 2500-byte body goes out as chunks of 1000, 1000
            // and 500, and the next call ends it.
            if (offset >= body->size()) {
              sink.done();
              return true;
            }
            return sink.write(body->data() + offset, std::min<size_t>(1000, body->size() - offset));
          });
    } else if (reply.truncated) {
      // The header promises the whole body; the connection ends halfway through it.
      auto body = std::make_shared<std::string>(reply.body);
      res.set_content_provider(body->size(), reply.contentType,
                               [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 size_t half = body->size() / 2;
                                 // Returning false makes the server give up on the response and
                                 // close the connection. For a 101-byte body the client is
                                 // promised 101 bytes and gets 50.
                                 if (offset >= half) return false;
                                 return sink.write(body->data() + offset,
                                                   std::min(length, half - offset));
                               });
    } else if (reply.gzip) {
      res.set_header("Content-Encoding", "gzip");
      // A type the server library does not compress again.
      res.set_content(gzipped(reply.body), "application/octet-stream");
    } else {
      res.set_content(reply.body, reply.contentType.c_str());
    }
  };
  // Matches any path, including one with a decoded line break, which "." would not match; deciding
  // what a path means is left to the device.
  const char* any = R"([\s\S]*)";
  server->Get(any, handler);
  server->Post(any, handler);
  server->Put(any, handler);
  server->Delete(any, handler);
  server->Patch(any, handler);
  server->Options(any, handler);

  // Port 0 lets the system choose, and the chosen number comes back in `bound`; a failure in
  // either branch ends up as a value the check below rejects.
  int bound = listenPort == 0 ? server->bind_to_any_port(host)
                              : (server->bind_to_port(host, listenPort) ? listenPort : -1);
  if (bound <= 0) {
    std::cerr << "ferrox-device-sim: cannot listen on " << host << ":" << listenPort << "\n";
    return 1;
  }
  // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" is shown
  // as [::1].
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::cout << "ferrox-device-sim listening on https://" << shown << ":" << bound << "/"
            << (certFile.empty() ? " (test CA in " + caOut + ")" : std::string()) << std::endl;
  // Written after binding, when the socket is already listening: a client that connects at once
  // waits in the queue until the accept loop below starts. The real port goes in, which is how a
  // caller using --port 0 learns it.
  if (!readyFile.empty() && !writeFile(readyFile, std::to_string(bound) + "\n")) {
    std::cerr << "ferrox-device-sim: cannot write " << readyFile << "\n";
    return 1;
  }
  // Blocks here serving requests until the server stops.
  return server->listen_after_bind() ? 0 : 1;
}
