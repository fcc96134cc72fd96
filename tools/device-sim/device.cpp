/*
 * Answers the requests of a simulated device from documents held in memory, and lets a test steer
 * it through paths below /_sim/. handle() sends those paths to control(); other requests are
 * recorded, matched against the queued faults and passed to device(), unless a fault answers in
 * its place. device() demands the signature that login() hands out, then finds collection and
 * object by path. Objects, requests, faults, the session generation and the fill_defaults switch
 * are guarded by mu_, which is not recursive, so helpers that lock it must be called with it free.
 */
#include "device.h"

#include <strings.h>

namespace sim {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kApi = "/devcfg/v3/";
constexpr const char* kAuthPath = "/devcfg/v3/auth";

// The modes control() accepts. Each needs a branch in handle(): a mode listed here without one
// would be answered as "status".
constexpr const char* kFaultModes[] = {"delay",    "html",   "empty",   "status",
                                       "drop",     "gzip",   "trickle", "oversized",
                                       "gzipbomb", "expire", "chunked", "truncated"};

// How an object gets its key: Named by its "name", Route by destination and mask, Interface by the
// number in the path. Interfaces cannot be created with POST.
enum class Kind { Named, Route, Interface };

struct Collection {
  const char* path;     // the collection's path
  const char* name;     // its name in the control API: the path below /devcfg/v3/
  const char* wrapper;  // the document's wrapper key
  Kind kind;
};

// name is the key into the stored objects and the link to kDefaults, so it must be spelled the
// same in both tables.
constexpr Collection kCollections[] = {
    {"/devcfg/v3/slb/virtual-server", "slb/virtual-server", "virtual-server", Kind::Named},
    {"/devcfg/v3/slb/service-group", "slb/service-group", "service-group", Kind::Named},
    {"/devcfg/v3/slb/server", "slb/server", "server", Kind::Named},
    {"/devcfg/v3/ip/route/rib", "ip/route/rib", "rib", Kind::Route},
    {"/devcfg/v3/interface/ethernet", "interface/ethernet", "ethernet", Kind::Interface},
};

// Invalid UTF-8 is replaced with U+FFFD instead of throwing, since recorded requests and stored
// documents can hold whatever bytes a client sent.
std::string dumpSafe(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Reply jsonReply(int status, const json& j) { return Reply{.status = status, .body = dumpSafe(j)}; }

Reply errorReply(int status, const std::string& msg) {
  return Reply{.status = status, .body = Device::errorDocument(status, msg)};
}

// Finds the first header of that name, ignoring case. The pointer leads into req and is valid as
// long as req is; null means the header is absent.
const std::string* header(const Request& req, const char* name) {
  for (const auto& [k, v] : req.headers) {
    if (strcasecmp(k.c_str(), name) == 0) return &v;
  }
  return nullptr;
}

// The query parameters of a target, decoded.
std::map<std::string, std::string> queryOf(const std::string& target) {
  // Splits at '&' and then at the first '='. "?a=1&&b" gives a = "1" and b = "": empty parts are
  // skipped, a part without '=' has an empty value, and a repeated key keeps its last value.
  std::map<std::string, std::string> out;
  size_t q = target.find('?');
  if (q == std::string::npos) return out;
  std::string rest = target.substr(q + 1);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t amp = rest.find('&', start);
    std::string part =
        rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = part.find('=');
    auto dec = [](std::string s) {
      for (char& c : s) {
        // '+' becomes a space before the percent-decoding, so an encoded "%2B" survives as a plus.
        // A route's key, which contains "+/", has to be sent that way.
        if (c == '+') c = ' ';
      }
      return percentDecode(s);
    };
    if (!part.empty()) {
      out[dec(part.substr(0, eq))] = eq == std::string::npos ? "" : dec(part.substr(eq + 1));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// The checks on the const object come before any [] access, which requires the key to exist.
bool nonEmptyString(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() && !it->get<std::string>().empty();
}

// The object's name by the rules of its collection, or "" when the document does not name it.
std::string identityOf(const Collection& c, const json& inner) {
  if (c.kind == Kind::Named) {
    return nonEmptyString(inner, "name") ? inner["name"].get<std::string>() : "";
  }
  if (c.kind == Kind::Route) {
    if (!nonEmptyString(inner, "ip-dest-addr") || !nonEmptyString(inner, "ip-mask")) return "";
    return inner["ip-dest-addr"].get<std::string>() + "+/" + inner["ip-mask"].get<std::string>();
  }
  return "";
}

// The document of a request body: one JSON object holding an object under the wrapper key.
bool parseDocument(const Collection& c, const std::string& body, json& doc, std::string& why) {
  // With exceptions turned off, a syntax error yields a discarded value, which is tested before
  // anything else.
  doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) {
    why = "Malformed JSON document";
    return false;
  }
  // The order matters: contains() comes before [], which on a non-const document would insert a
  // missing key as null.
  if (!doc.is_object() || !doc.contains(c.wrapper) || !doc[c.wrapper].is_object()) {
    why = std::string("Malformed document: expected an object under \"") + c.wrapper + "\"";
    return false;
  }
  return true;
}

// The settings a device holds by default, by collection: the object's own ("" path) and those
// of the entries of its lists of records (or of its one nested record).
struct Defaults {
  const char* collection;
  const char* path;  // "" for the object itself, else the key of a list or record within it
  const char* json;  // the defaults, as an object
};

// An object may have several rows, one for itself and one per nested list or record. answered()
// parses the texts with exceptions on, so each must be valid JSON.
constexpr Defaults kDefaults[] = {
    {"slb/virtual-server", "",
     R"({"enable-disable-action":"enable","arp-disable":0,"extended-stats":0,"stats-data-action":"stats-data-enable","redistribution-flagged":0})"},
    {"slb/virtual-server", "port-list",
     R"({"action":"enable","conn-limit":64000000,"range":0,"extended-stats":0,"stats-data-action":"stats-data-enable"})"},
    {"slb/service-group", "",
     R"({"lb-method":"round-robin","health-check-disable":0,"stateless-auto-switch":0,"stats-data-action":"stats-data-enable","min-active-member":0})"},
    {"slb/service-group", "member-list",
     R"({"member-state":"enable","member-priority":1,"member-stats-data-disable":0})"},
    {"slb/server", "",
     R"({"action":"enable","weight":1,"conn-limit":64000000,"conn-resume":0,"health-check-disable":0,"stats-data-action":"stats-data-enable"})"},
    {"slb/server", "port-list",
     R"({"action":"enable","weight":1,"conn-limit":64000000,"range":0,"stats-data-action":"stats-data-enable"})"},
    {"ip/route/rib", "ip-nexthop-ipv4", R"({"distance-nexthop-ip":1})"},
    {"interface/ethernet", "",
     R"({"mtu":1500,"action":"enable","speed":"auto","duplexity":"auto","load-interval":300,"flow-control":0})"},
    {"interface/ethernet", "ip", R"({"dhcp":0})"},
};

// A stable uuid for an object (and an entry of it), as a device keeps one per object.
std::string uuidOf(const std::string& seed) {
  static const char* hex = "0123456789abcdef";
  uint64_t h = 1469598103934665603ull;
  // Mixes each byte of the seed into a 64-bit hash, so the same seed gives the same uuid in every
  // run.
  for (unsigned char ch : seed) h = (h ^ ch) * 1099511628211ull;
  std::string out;
  for (int i = 0; i < 32; ++i) {
    // A dash goes before digits 8, 12, 16 and 20, which gives the usual 8-4-4-4-12 grouping.
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += hex[(h >> ((i % 16) * 4)) & 0xF];
    // The 64 bits supply 16 hex digits; they are mixed again here so that the second half does not
    // repeat the first.
    if (i == 15) h = h * 6364136223846793005ull + 1442695040888963407ull;
  }
  return out;
}

// Adds just what is missing: a key the client sent keeps its value, even null. Values that are not
// objects are left as they are.
void fillIn(json& target, const json& defaults, const std::string& seed) {
  if (!target.is_object()) return;
  for (const auto& [key, value] : defaults.items()) {
    if (!target.contains(key)) target[key] = value;
  }
  if (!target.contains("uuid")) target["uuid"] = uuidOf(seed);
}

}  // namespace

// Returns the document as the device would show it. Defaults go into a copy, so the stored
// document stays as the client sent it. It reads fillDefaults_ without locking, so the caller must
// hold mu_.
json Device::answered(const char* collection, const std::string& id, const json& doc) const {
  if (!fillDefaults_) return doc;
  json out = doc;
  for (auto& [wrapper, inner] : out.items()) {
    for (const Defaults& d : kDefaults) {
      if (std::string(d.collection) != collection) continue;
      const json defaults = json::parse(d.json);
      if (std::string(d.path).empty()) {
        fillIn(inner, defaults, std::string(collection) + "/" + id);
        continue;
      }
      // A list or record the document lacks is not created; defaults go into entries that exist.
      if (!inner.is_object() || !inner.contains(d.path)) continue;
      json& nested = inner[d.path];
      if (nested.is_array()) {
        for (size_t i = 0; i < nested.size(); ++i) {
          // The position is part of the seed, so entry 0 and entry 1 get different uuids, and an
          // entry that moves within the list gets another one.
          fillIn(nested[i], defaults,
                 std::string(collection) + "/" + id + "/" + d.path + "/" + std::to_string(i));
        }
      } else {
        fillIn(nested, defaults, std::string(collection) + "/" + id + "/" + d.path);
      }
    }
  }
  return out;
}

// Turns "%2F" into "/". An incomplete or malformed escape such as "%4" or "%zz" stays as written,
// and '+' is left alone, since it has no special meaning in a path.
std::string percentDecode(const std::string& s) {
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    // i + 2 must be a valid index, so an escape at the very end is still decoded and nothing
    // beyond the string is read.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Device::errorDocument(int status, const std::string& msg) {
  return dumpSafe({{"response", {{"status", "fail"}, {"err", {{"code", status}, {"msg", msg}}}}}});
}

// fillDefaults_ reads options_ and not the parameter, which has been moved from. Members are
// initialised in declaration order, so options_ must be declared first. The log is appended to, so
// an earlier run's lines are kept.
Device::Device(DeviceOptions options)
    : options_(std::move(options)), fillDefaults_(options_.fillDefaults) {
  if (!options_.logFile.empty()) log_.open(options_.logFile, std::ios::out | std::ios::app);
}

void Device::record(const Request& req) {
  json headers = json::object();
  for (const auto& [k, v] : req.headers) {
    // A header sent twice becomes one entry joined with ", ", so "a" and "b" are recorded as "a,
    // b" and neither is lost.
    if (headers.contains(k)) {
      headers[k] = headers[k].get<std::string>() + ", " + v;
    } else {
      headers[k] = v;
    }
  }
  json line = {
      {"method", req.method}, {"path", req.target}, {"headers", headers}, {"body", req.body}};
  // The JSON is built before the lock is taken. Storing and logging share one lock, so the file
  // has the requests in the same order as the list.
  std::lock_guard<std::mutex> lock(mu_);
  requests_.push_back(line);
  if (log_.is_open()) {
    log_ << dumpSafe(line) << '\n';
    // Flushed per request, so that a test can read the line while the simulator is still running.
    log_.flush();
  }
}

// Takes the oldest fault that fits the method and path prefix and uses up one of its counts. A
// fault with count 2 fires twice and is removed at the second.
bool Device::takeFault(const std::string& method, const std::string& path, Fault& out) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if ((it->method == "*" || it->method == method) && path.starts_with(it->pathPrefix)) {
      // Copied before the erase, which invalidates the iterator; the loop is left at once for the
      // same reason.
      out = *it;
      if (--it->count <= 0) faults_.erase(it);
      return true;
    }
  }
  return false;
}

// The signature valid now: the configured one at first, then with the generation attached, so
// "abc" becomes "abc-1" after one expiry. Locks mu_ itself.
std::string Device::signature() {
  std::lock_guard<std::mutex> lock(mu_);
  return generation_ == 0 ? options_.signature
                          : options_.signature + "-" + std::to_string(generation_);
}

// Raising the generation makes the signatures handed out so far stop matching in device(); the
// client has to log in again.
Reply Device::expireSession() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++generation_;
  }
  return errorReply(401, "Session expired");
}

Reply Device::handle(const Request& req) {
  std::string path = req.target.substr(0, req.target.find('?'));
  // Control requests branch off before recording and faults, so steering the simulator neither
  // shows up in the recorded requests nor uses up a fault.
  if (path.starts_with("/_sim/")) return control(req, path);

  record(req);
  Fault f;
  // A fault is used up here even if the request would have been refused, for instance for a
  // missing signature.
  if (!takeFault(req.method, path, f)) return device(req, path);

  // Faults that carry the device's own answer: the device acts, the reply is distorted.
  if (f.mode == "delay" || f.mode == "gzip" || f.mode == "trickle" || f.mode == "oversized" ||
      f.mode == "gzipbomb" || f.mode == "chunked" || f.mode == "truncated") {
    Reply r = device(req, path);
    r.chunked = f.mode == "chunked";
    r.truncated = f.mode == "truncated";
    if (f.mode == "delay") r.delayMs = f.arg;
    if (f.mode == "gzip") r.gzip = true;
    if (f.mode == "trickle") r.trickleMs = f.arg > 0 ? f.arg : 1000;
    // For the two size modes, arg is a number of bytes; without one it is 65 * 1,048,576 =
    // 68,157,440.
    size_t big = f.arg > 0 ? static_cast<size_t>(f.arg) : (size_t{65} << 20);
    if (f.mode == "oversized") r.padBytes = big;
    if (f.mode == "gzipbomb") {
      r.gzip = true;
      r.bombBytes = big;
    }
    return r;
  }
  // Faults that answer instead of the device: with "act" the device handles the request first
  // (its answer is lost), otherwise it never sees it.
  if (f.act) device(req, path);
  if (f.mode == "drop") return Reply{.drop = true};
  // The generation rises after any "act" above, so that request was still judged by the old
  // signature.
  if (f.mode == "expire") return expireSession();
  // arg is the HTTP status for the modes from here on, and 0 selects the default.
  if (f.mode == "html") {
    return Reply{.status = f.arg ? f.arg : 200,
                 .contentType = "text/html; charset=utf-8",
                 .body =
                     "<!DOCTYPE html>\n<html><head><title>Service Unavailable</title></head>"
                     "<body><h1>Service Unavailable</h1></body></html>\n"};
  }
  if (f.mode == "empty") return Reply{.status = f.arg ? f.arg : 200, .body = ""};
  // "status"
  int status = f.arg ? f.arg : 500;
  // hasBody tells a body given as "" from none at all: the first is sent empty, the second gets
  // the standard error document.
  Reply r = f.hasBody ? Reply{.status = status, .contentType = f.contentType, .body = f.body}
                      : errorReply(status, "Simulated failure");
  r.retryAfter = f.retryAfter;
  return r;
}

// Checks the shape before the values: a document without string credentials is a 400, a wrong pair
// a 401. The configured users are compared exactly, case included.
Reply Device::login(const Request& req) {
  if (req.method != "POST") return errorReply(405, "Method not allowed");
  json doc = json::parse(req.body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("credentials") ||
      !doc["credentials"].is_object()) {
    return errorReply(400, "Malformed login document");
  }
  const json& cred = doc["credentials"];
  if (!cred.contains("username") || !cred["username"].is_string() || !cred.contains("password") ||
      !cred["password"].is_string()) {
    return errorReply(400, "Malformed login document");
  }
  std::string user = cred["username"], password = cred["password"];
  for (const auto& [u, p] : options_.users) {
    if (u == user && p == password) {
      return jsonReply(
          200,
          {{"authresponse",
            {{"signature", signature()},
             {"description",
              "the signature should be set in Authorization header for following request."}}}});
    }
  }
  return errorReply(401, "Invalid username or password");
}

// Login comes first because it needs no signature. The signature is checked before the path, so an
// unknown path without one gets 401 and not 404.
Reply Device::device(const Request& req, const std::string& path) {
  if (path == kAuthPath) return login(req);

  const std::string* auth = header(req, "Authorization");
  if (!auth || *auth != "Q42 " + signature()) {
    return errorReply(401, auth ? "Invalid Authorization value" : "Authorization required");
  }
  if (!path.starts_with(kApi)) return errorReply(404, "No such resource");

  for (const Collection& c : kCollections) {
    std::string base = c.path;
    if (path == base) {
      if (req.method == "GET") {
        json list = json::array();
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& [name, doc] : objects_[c.name]) {
          // The wrapper is taken off each document: two servers are listed as {"server-list":
          // [{...}, {...}]}.
          list.push_back(answered(c.name, name, doc)[c.wrapper]);
        }
        return jsonReply(200, {{std::string(c.wrapper) + "-list", list}});
      }
      if (req.method != "POST" || c.kind == Kind::Interface) {
        return errorReply(405, "Method not allowed");
      }
      json doc;
      std::string why;
      if (!parseDocument(c, req.body, doc, why)) return errorReply(400, why);
      std::string id = identityOf(c, doc[c.wrapper]);
      if (id.empty()) {
        return errorReply(400, c.kind == Kind::Route
                                   ? "Malformed document: ip-dest-addr and ip-mask are required"
                                   : "Malformed document: name is required");
      }
      // Locked after the body has been checked and held from the duplicate test to the answer, so
      // of two simultaneous POSTs for one key, one succeeds and the other is told the object
      // exists.
      std::lock_guard<std::mutex> lock(mu_);
      auto& coll = objects_[c.name];
      if (coll.count(id)) return errorReply(400, "Object already exists");
      coll[id] = doc;
      return jsonReply(200, answered(c.name, id, doc));
    }
    // The added slash keeps a path that merely begins with the collection's name from being taken
    // for one of its members.
    if (!path.starts_with(base + "/")) continue;

    // One member: its key from the rest of the path, each part percent-decoded.
    std::string rest = path.substr(base.size() + 1);
    std::string id;
    if (c.kind == Kind::Route) {
      // The separator is sought in the raw text, before decoding, so an encoded "+/" inside a part
      // is not mistaken for it.
      size_t sep = rest.find("+/");
      if (sep == std::string::npos) return errorReply(404, "Object specified does not exist");
      id = percentDecode(rest.substr(0, sep)) + "+/" + percentDecode(rest.substr(sep + 2));
    } else {
      id = percentDecode(rest);
    }
    // An interface is addressed by digits alone, so "1" passes and "eth1" or an empty key is a
    // 404.
    if (c.kind == Kind::Interface &&
        (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)) {
      return errorReply(404, "No such interface");
    }

    if (req.method == "GET" || req.method == "DELETE") {
      std::lock_guard<std::mutex> lock(mu_);
      auto& coll = objects_[c.name];
      auto it = coll.find(id);
      if (it == coll.end()) return errorReply(404, "Object specified does not exist");
      if (req.method == "GET") return jsonReply(200, answered(c.name, id, it->second));
      // Nothing may use the iterator after this; the answer is a fixed document.
      coll.erase(it);
      return jsonReply(200, {{"response", {{"status", "OK"}}}});
    }
    // Stores the whole document under the path's key, creating the object or replacing it without
    // merging. Interfaces first come into being this way or through /_sim/object.
    if (req.method == "PUT") {
      json doc;
      std::string why;
      if (!parseDocument(c, req.body, doc, why)) return errorReply(400, why);
      std::string named = identityOf(c, doc[c.wrapper]);
      // A document that does not name itself is accepted and the path decides. One that does must
      // agree: PUT to server s1 with name "s2" is refused.
      if (!named.empty() && named != id) {
        return errorReply(400, "The document names another object than the path");
      }
      std::lock_guard<std::mutex> lock(mu_);
      objects_[c.name][id] = doc;
      return jsonReply(200, answered(c.name, id, doc));
    }
    return errorReply(405, "Method not allowed");
  }
  return errorReply(404, "No such resource");
}

Reply Device::control(const Request& req, const std::string& path) {
  auto q = queryOf(req.target);
  if (path == "/_sim/health") {
    return jsonReply(200, {{"status", "ok"}, {"server_mode", options_.serverMode}});
  }
  if (path == "/_sim/requests") {
    // Held for both branches; a method other than GET or DELETE falls through to the 404 at the
    // end.
    std::lock_guard<std::mutex> lock(mu_);
    if (req.method == "GET") return jsonReply(200, json(requests_));
    if (req.method == "DELETE") {
      requests_.clear();
      if (!options_.logFile.empty()) {
        // Reopening with trunc empties the file, so that the log and the list start again
        // together.
        log_.close();
        log_.open(options_.logFile, std::ios::out | std::ios::trunc);
      }
      return jsonReply(200, {{"status", "ok"}});
    }
  }
  // Shows the documents as stored, without filled-in defaults, grouped by collection and key.
  if (path == "/_sim/objects" && req.method == "GET") {
    json all = json::object();
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [coll, members] : objects_) {
      for (const auto& [name, doc] : members) all[coll][name] = doc;
    }
    return jsonReply(200, all);
  }
  if (path == "/_sim/object") {
    if (!q.count("collection") || !q.count("name")) {
      return errorReply(400, "collection and name are required");
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Collection is the short name, such as "slb/server", and name is the object's key as device()
    // builds it.
    auto& coll = objects_[q["collection"]];
    if (req.method == "GET") {
      auto it = coll.find(q["name"]);
      if (it == coll.end()) return errorReply(404, "Object specified does not exist");
      return jsonReply(200, it->second);
    }
    if (req.method == "PUT") {
      json doc = json::parse(req.body, nullptr, false);
      if (doc.is_discarded()) return errorReply(400, "Malformed JSON document");
      // Stored as given, with no check of wrapper or name, so the caller must include the wrapper
      // key under which device() looks for the object.
      coll[q["name"]] = doc;
      return jsonReply(200, doc);
    }
    if (req.method == "DELETE") {
      coll.erase(q["name"]);
      return jsonReply(200, {{"status", "ok"}});
    }
  }
  if (path == "/_sim/replies") {
    std::lock_guard<std::mutex> lock(mu_);
    if (req.method == "PUT") {
      json body = json::parse(req.body, nullptr, false);
      // A body that failed to parse is not an object either, so this test covers malformed JSON
      // too.
      if (!body.is_object() || !body.contains("fill_defaults") ||
          !body["fill_defaults"].is_boolean()) {
        return errorReply(400, "expected {\"fill_defaults\": true|false}");
      }
      fillDefaults_ = body["fill_defaults"].get<bool>();
    } else if (req.method != "GET") {
      return errorReply(405, "Method not allowed");
    }
    return jsonReply(200, {{"fill_defaults", fillDefaults_}});
  }
  if (path == "/_sim/faults") {
    if (req.method == "POST") {
      json doc = json::parse(req.body, nullptr, false);
      if (doc.is_discarded() || !doc.is_object()) return errorReply(400, "Malformed fault");
      Fault f;
      // Absent fields get defaults that make the shortest fault, a mode alone, hit the next
      // request of any method and path once.
      f.method = doc.value("method", std::string("*"));
      f.pathPrefix = doc.value("path", std::string("/"));
      f.mode = doc.value("mode", std::string());
      f.arg = doc.value("arg", 0);
      f.count = doc.value("count", 1);
      f.act = doc.value("act", false);
      f.contentType = doc.value("content_type", std::string("application/json"));
      f.retryAfter = doc.value("retry_after", std::string());
      if (doc.contains("body") && doc["body"].is_string()) {
        f.body = doc["body"].get<std::string>();
        f.hasBody = true;
      }
      bool known = false;
      for (const char* m : kFaultModes) known = known || f.mode == m;
      if (!known) return errorReply(400, "Unknown fault mode \"" + f.mode + "\"");
      std::lock_guard<std::mutex> lock(mu_);
      // A count of zero or less is acknowledged but not queued, so the queue holds positive
      // counts, as takeFault() expects.
      if (f.count > 0) faults_.push_back(f);
      return jsonReply(200, {{"status", "ok"}});
    }
    // Taken after the POST branch, which locks for itself; holding it across both would lock mu_
    // twice.
    std::lock_guard<std::mutex> lock(mu_);
    if (req.method == "DELETE") {
      faults_.clear();
      return jsonReply(200, {{"status", "ok"}});
    }
    if (req.method == "GET") {
      json list = json::array();
      // count is the number of uses left, so a test can see whether a fault has fired.
      for (const auto& f : faults_) {
        list.push_back({{"method", f.method},
                        {"path", f.pathPrefix},
                        {"mode", f.mode},
                        {"arg", f.arg},
                        {"count", f.count},
                        {"act", f.act}});
      }
      return jsonReply(200, list);
    }
  }
  return errorReply(404, "No such control resource");
}

}  // namespace sim
