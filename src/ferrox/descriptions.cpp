/*
 * Gives the attributes of a resource schema their descriptions and, where a form is known, their
 * value checks. A text from TypeTexts is preferred; otherwise a phrase is built from the words of
 * the device key. `described` first gathers the attributes without a device key, then
 * describeSchema starts a recursion through the nested blocks, in which each block's noun becomes
 * the owner that its attributes' phrases refer to. describedCount walks the same tree to tell how
 * many attributes have a text.
 */
#include "ferrox/descriptions.h"

#include <algorithm>
#include <map>
#include <memory>

namespace ferrox {
namespace {

// Abbreviations of the device's keys, spelled as a reader knows them. Words not listed stay as
// they are.
const std::map<std::string, std::string>& spelled() {
  // Built once, on first use. Look-ups are for whole lower-case words, so "ip" is replaced but
  // "ips" is not.
  static const std::map<std::string, std::string> words = {
      {"aaa", "AAA"},
      {"acl", "ACL"},
      {"addr", "address"},
      {"adv", "advertisement"},
      {"alt", "alternate"},
      {"arp", "ARP"},
      {"auth", "authentication"},
      {"cfg", "configuration"},
      {"cgnv6", "CGNv6"},
      {"conn", "connection"},
      {"cpu", "CPU"},
      {"da", "destination address"},
      {"dblb", "database load-balancing"},
      {"def", "default"},
      {"dest", "destination"},
      {"dhcp", "DHCP"},
      {"dns", "DNS"},
      {"eth", "Ethernet"},
      {"ext", "external"},
      {"fqdn", "FQDN"},
      {"ftp", "FTP"},
      {"fwd", "forward"},
      {"gslb", "GSLB"},
      {"ha", "HA"},
      {"http", "HTTP"},
      {"http2", "HTTP/2"},
      {"https", "HTTPS"},
      {"icap", "ICAP"},
      {"id", "ID"},
      {"if", "interface"},
      {"ifnum", "interface number"},
      {"imap", "IMAP"},
      {"ip", "IP"},
      {"ipinip", "IP-in-IP"},
      {"ipv4", "IPv4"},
      {"ipv6", "IPv6"},
      {"l3", "L3"},
      {"l4", "L4"},
      {"l7", "L7"},
      {"lb", "load-balancing"},
      {"lif", "logical interface"},
      {"mtu", "MTU"},
      {"nat", "NAT"},
      {"nexthop", "next hop"},
      {"num", "number"},
      {"pop3", "POP3"},
      {"pref", "preferred"},
      {"rcv", "receive"},
      {"repl", "replication"},
      {"req", "request"},
      {"resp", "response"},
      {"rev", "reverse"},
      {"rport", "real-server port"},
      {"rpt", "report"},
      {"rsp", "response"},
      {"rtp", "RTP"},
      {"sa", "source address"},
      {"secs", "seconds"},
      {"sel", "selection"},
      {"seq", "sequence"},
      {"serv", "server"},
      {"sid", "session ID"},
      {"sip", "SIP"},
      {"smpp", "SMPP"},
      {"smtp", "SMTP"},
      {"snat", "source NAT"},
      {"src", "source"},
      {"ssh", "SSH"},
      {"ssl", "SSL"},
      {"stats", "statistics"},
      {"svcgrp", "service group"},
      {"syn", "SYN"},
      {"tcp", "TCP"},
      {"udp", "UDP"},
      {"uuid", "UUID"},
      {"vip", "virtual IP"},
      {"vlan", "VLAN"},
      {"vrid", "VRID"},
      {"waf", "WAF"},
  };
  return words;
}

std::vector<std::string> split(const std::string& key) {
  std::vector<std::string> out;
  size_t at = 0;
  // Empty pieces are dropped, so "a--b" and "a-b-" both give "a" and "b", and an empty key gives
  // no words. At the last piece `dash` becomes the key's size, which puts `at` beyond it and ends
  // the loop.
  while (at <= key.size()) {
    size_t dash = key.find('-', at);
    if (dash == std::string::npos) dash = key.size();
    if (dash > at) out.push_back(key.substr(at, dash - at));
    at = dash + 1;
  }
  return out;
}

// Joins the words from `from` up to but not including `to`, which may lie past the end: "ip",
// "addr" gives "IP address".
std::string joined(const std::vector<std::string>& words, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < words.size(); ++i) {
    auto found = spelled().find(words[i]);
    if (!out.empty()) out += ' ';
    out += found == spelled().end() ? words[i] : found->second;
  }
  return out;
}

std::string capitalised(std::string s) {
  // Words that already start with a capital, such as "IP", are left alone.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string keyOf(const std::string& attribute) {
  std::string key = attribute;
  std::replace(key.begin(), key.end(), '_', '-');
  return key;
}

std::string pathJoin(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "." + name;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What the key says, as the start of a sentence about the thing `owner` names.
std::string derivedWords(const std::string& key, const std::string& owner) {
  // The key must hold at least one word. The patterns are tried from the most specific to the
  // general one, which turns "conn-limit" of a "server" into "Connection limit of the server".
  std::vector<std::string> w = split(key);
  size_t n = w.size();
  // A key that is just "shared" is an ordinary word; the ending has its special meaning only after
  // another word.
  bool shared = n > 1 && w[n - 1] == "shared";
  // For example, "template-http-shared" of a "server" gives "Name of the HTTP template in the
  // shared partition that the server uses".
  if (n > 1 && w[0] == "template") {
    return "Name of the " + joined(w, 1, shared ? n - 1 : n) + " template" +
           (shared ? " in the shared partition" : "") + " that the " + owner + " uses";
  }
  // Four words are the least that leave a template name in the middle:
  // "shared-partition-tcp-template" names the TCP template.
  if (n > 3 && w[0] == "shared" && w[1] == "partition" && w[n - 1] == "template") {
    return "Shared-partition setting of the " + joined(w, 2, n - 1) + " template of the " + owner;
  }
  if (w[0] == "description") return "Free text describing the " + owner;
  if (w[0] == "distance") return "Administrative distance of the " + owner;
  if (shared) return capitalised(joined(w, 0, n - 1)) + " of the " + owner + ", shared partition";
  return capitalised(joined(w, 0, n)) + " of the " + owner;
}

// A noun listed for the block's path wins. Otherwise the key's words are used without a final
// "list", so "port-list" gives "port", while a key that is only "list" keeps its word.
std::string nounOf(const TypeTexts& texts, const std::string& blockPath, const std::string& key) {
  for (const auto& [path, noun] : texts.blocks) {
    if (path == blockPath) return noun;
  }
  std::vector<std::string> w = split(key);
  if (w.size() > 1 && w.back() == "list") w.pop_back();
  return joined(w, 0, w.size());
}

// The pointer leads into `texts`, so it is good only as long as that object lives unchanged; null
// means no entry. With duplicate paths the first one counts.
const AttributeText* entryFor(const TypeTexts& texts, const std::string& path) {
  for (const auto& entry : texts.attributes) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

void describeBlock(sdk::SchemaMap& schema, const TypeTexts& texts, const std::string& path,
                   const std::string& owner, const std::vector<std::string>& replacing,
                   const std::vector<std::string>& keyless) {
  for (auto& [name, s] : schema) {
    const std::string at = pathJoin(path, name);
    const std::string key = keyOf(name);
    const AttributeText* entry = entryFor(texts, at);
    forms::Form form = entry ? entry->form : forms::Form::None;
    // An entry may supply a form and no text; the phrase is then still derived from the key while
    // the form applies below.
    std::string text = entry && !entry->text.empty() ? entry->text : derivedWords(key, owner);

    // Tested before the kind, so a block without a device key gets this notice and its nested
    // attributes are not visited.
    if (listed(keyless, at)) {
      text +=
          ". The device has no such setting: it is accepted but never sent, and a plan that "
          "sets it warns";
    } else if (s.kind == sdk::Schema::Kind::List) {
      std::string noun = nounOf(texts, at, key);
      text += " (device key `" + key + "`): " +
              (s.maxItems == 1 ? std::string("at most one block") : "one block per " + noun);
      if (s.elem) {
        // The nested map is held by shared pointer, so a copy is described and swapped in; other
        // holders of the same map keep their texts. `replacing` is not handed down because it
        // names top-level attributes.
        auto inner = std::make_shared<sdk::SchemaMap>(*s.elem);
        describeBlock(*inner, texts, at, noun, {}, keyless);
        s.elem = inner;
      }
    } else {
      text += " (device key `" + key + "`)";
      // A form's own wording takes the place of the general number hint. Without a form, an
      // integer reads "Connection limit of the server (device key `conn-limit`), a whole number."
      if (form != forms::Form::None) {
        text += ": " + forms::text(form);
      } else if (s.kind == sdk::Schema::Kind::Int) {
        text += ", a whole number";
      }
    }
    text += ".";
    if (path.empty() && listed(replacing, name)) text += " Changing it replaces the object.";
    s.description = text;
    // Without a form, a check that the schema already has stays in force.
    if (form != forms::Form::None) s.check = forms::check(form);
  }
}

// Adds to `out`, so the caller must start it at zero: first is the attributes with a text, second
// is all of them. A block counts itself as well as its contents.
void count(const sdk::SchemaMap& schema, std::pair<int, int>& out) {
  for (const auto& [name, s] : schema) {
    ++out.second;
    if (!s.description.empty()) ++out.first;
    if (s.elem) count(*s.elem, out);
  }
}

}  // namespace

std::string wordsOf(const std::string& key) {
  std::vector<std::string> w = split(key);
  return joined(w, 0, w.size());
}

// The empty path marks the top level, which is where `replacing` takes effect, and the object's
// own noun is the first owner.
void describeSchema(sdk::SchemaMap& schema, const TypeTexts& texts,
                    const std::vector<std::string>& replacing,
                    const std::vector<std::string>& keyless) {
  describeBlock(schema, texts, "", texts.object, replacing, keyless);
}

sdk::Resource described(sdk::Resource resource, const TypeTexts& texts,
                        const mapping::ExceptionTable& exceptions, const std::string& under) {
  std::vector<std::string> keyless;
  for (const auto& [path, exception] : exceptions) {
    for (const auto& [name, schema] : exception.attributesWithoutKey) {
      // These paths must be spelled just as describeBlock builds them, or the notice is missed:
      // "a", "b" and "c" give "a.b.c", and empty parts leave no stray dot.
      keyless.push_back(pathJoin(pathJoin(under, path), name));
    }
  }
  describeSchema(resource.schema, texts, resource.replaceOnChange, keyless);
  return resource;
}

std::pair<int, int> describedCount(const sdk::SchemaMap& schema) {
  std::pair<int, int> out{0, 0};
  count(schema, out);
  return out;
}

}  // namespace ferrox
