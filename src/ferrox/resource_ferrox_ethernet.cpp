#include "ferrox/resource_ferrox_ethernet.h"

#include <set>
#include <vector>

#include "client/Ethernet.h"
#include "ferrox/adoption.h"
#include "ferrox/ferrox.h"
#include "ferrox/mapping.h"
#include "ferrox/refresh.h"
#include "ferrox/resource_texts.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

// An element of "ethernet_list" is one interface's document. The interface settings that the
// resource does not offer have no attribute; an interface's one "ip" record takes at least one
// address.
const mapping::ExceptionTable kExceptions = {
    {"",
     {.keysWithoutAttribute = {"fec-forced-on", "media-type-copper", "remove-vlan-tag",
                               "monitor-list", "cpu-process", "auto-neg-enable",
                               "traffic-distribution-mode", "trunk-group-list", "cpu-process-dir",
                               "name", "user-tag", "sampling-enable", "fec-forced-off"}}},
    {"ip", {.requiredBlocks = {"address_list"}}},
};

std::string joined(const std::vector<int64_t>& ifnums, const char* separator) {
  std::string out;
  for (size_t i = 0; i < ifnums.size(); ++i) {
    if (i) out += separator;
    out += std::to_string(ifnums[i]);
  }
  return out;
}

// Ascending, distinct interface numbers joined by ",".
std::string identityText(const std::vector<int64_t>& ifnums) {
  return ifnums.empty() ? std::string(kNoInterfaces) : joined(ifnums, ",");
}

std::vector<int64_t> ifnumsOf(const std::map<int64_t, client::Ethernet>& ethernets) {
  std::vector<int64_t> out;
  for (const auto& [ifnum, ethernet] : ethernets) out.push_back(ifnum);
  return out;
}

// The position of the element that each interface's document came from (the last one given).
std::map<int64_t, int64_t> positionsOf(const sdk::ResourceData& d) {
  std::map<int64_t, int64_t> out;
  int64_t count = d.GetInt("ethernet_list.#");
  for (int64_t i = 0; i < count; ++i) {
    out[d.GetInt("ethernet_list." + std::to_string(i) + ".ifnum")] = i;
  }
  return out;
}

// Sends every interface's document; an interface the device did not take (no reply or a
// non-2xx status) becomes one error on its element, after every interface was tried.
sdk::Diagnostics putAll(const sdk::ResourceData& d, const Ferrox& f,
                        const std::map<int64_t, client::Ethernet>& ethernets, const char* verb,
                        bool* anyAccepted) {
  client::EthernetOutcomes outcomes = client::PutEthernet(f.Token, ethernets, f.device());
  std::map<int64_t, int64_t> positions = positionsOf(d);
  sdk::Diagnostics diags;
  *anyAccepted = false;
  for (const auto& [ifnum, outcome] : outcomes) {
    if (outcome.accepted()) {
      *anyAccepted = true;
      continue;
    }
    diags.error(std::string("Unable to ") + verb + " ethernet interface " + std::to_string(ifnum),
                outcome.describe(),
                sdk::pathOf("ethernet_list." + std::to_string(positions[ifnum])));
  }
  return diags;
}

const sdk::SchemaMap& elementSchema(const sdk::ResourceData& d) {
  return *d.SchemaOf().at("ethernet_list").elem;
}

int64_t ifnumOf(const sdk::Value& entry) {
  const sdk::Value& v = entry.attr("ifnum");
  if (v.isNull() || !v.isKnown() || !v.asNumber().isInt64()) return 0;
  return v.asNumber().int64();
}

Lookup lookupInterface(const Ferrox& f, int64_t ifnum, const sdk::SchemaMap& element) {
  return lookupOf<client::EthernetInstance>(client::GetEthernet(f.Token, ifnum, f.device()),
                                            "ethernet", element);
}

// The device answered an interface's GET, but not with a document: it has no GET for
// interfaces (405 or 501) or answers it with something else than the interface's document.
bool noUsableGet(const client::Outcome& o) {
  return o.kind == client::Outcome::Kind::Undecodable ||
         (o.kind == client::Outcome::Kind::DeviceError && (o.status == 405 || o.status == 501));
}

// "1,2" (blanks around a number allowed) as ascending distinct numbers; nullopt otherwise.
std::optional<std::vector<int64_t>> ifnumsOfImportId(const std::string& id) {
  std::set<int64_t> out;
  size_t start = 0;
  while (start <= id.size()) {
    size_t comma = id.find(',', start);
    std::string part =
        id.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t first = part.find_first_not_of(' '), last = part.find_last_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    part = part.substr(first, last - first + 1);
    if (part.size() > 18 || part.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    out.insert(std::stoll(part));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return std::vector<int64_t>(out.begin(), out.end());
}

// "1st", "2nd", "3rd", "4th", ... for the position of a block.
std::string ordinal(size_t n) {
  const size_t tens = n % 100, ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : ones == 1              ? "st"
                       : ones == 2              ? "nd"
                       : ones == 3              ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

}  // namespace

sdk::Diagnostics duplicateInterfaces(const sdk::Value& config) {
  sdk::Diagnostics diags;
  if (config.isNull() || !config.isKnown()) return diags;
  const sdk::Value& list = config.attr("ethernet_list");
  if (list.isNull() || !list.isKnown()) return diags;
  std::map<int64_t, size_t> first;  // interface number -> position of its first element
  const sdk::Value::Elements& elements = list.elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].isNull() || !elements[i].isKnown()) continue;
    const sdk::Value& v = elements[i].attr("ifnum");
    if (!v.isKnown()) continue;  // known at apply time, and checked again there
    if (!v.isNull() && !v.asNumber().isInt64()) continue;  // not a number; validation says so
    const int64_t ifnum = v.isNull() ? 0 : v.asNumber().int64();  // unset reads as 0
    auto [at, isFirst] = first.emplace(ifnum, i);
    if (isFirst) continue;
    const std::string number = std::to_string(ifnum);
    diags.error("Duplicate ethernet interface " + number,
                "The " + ordinal(at->second + 1) + " and the " + ordinal(i + 1) +
                    " ethernet_list blocks both set interface " + number +
                    (v.isNull() ? " (an unset ifnum is interface 0)" : "") +
                    ". Each interface takes one block: merge their settings into one. Nothing "
                    "is sent to the device until then.",
                sdk::pathOf("ethernet_list." + std::to_string(i) + ".ifnum"));
  }
  return diags;
}

std::map<int64_t, client::Ethernet> dataToEthernet(const sdk::ResourceData& d) {
  std::map<int64_t, client::Ethernet> out;
  const sdk::SchemaMap& element = *d.SchemaOf().at("ethernet_list").elem;
  for (const sdk::Value& entry : mapping::entriesOf(d.Values().attr("ethernet_list"))) {
    client::Ethernet ethernet;
    mapping::readRecord(entry, element, ethernet.UUID);
    const int64_t ifnum = ethernet.UUID.Ifnum;
    out[ifnum] = std::move(ethernet);
  }
  return out;
}

std::string ethernetIdentity(const std::map<int64_t, client::Ethernet>& ethernets) {
  return identityText(ifnumsOf(ethernets));
}

std::optional<std::string> ethernetIdentityOf(const sdk::Value& config) {
  if (!config.isKnown()) return std::nullopt;
  const sdk::Value& list = config.attr("ethernet_list");
  if (!list.isKnown()) return std::nullopt;
  std::set<int64_t> ifnums;
  if (!list.isNull()) {
    for (const sdk::Value& element : list.elements()) {
      if (!element.isKnown()) return std::nullopt;
      if (element.isNull()) continue;
      const sdk::Value& ifnum = element.attr("ifnum");
      if (!ifnum.isKnown()) return std::nullopt;
      if (ifnum.isNull()) {
        ifnums.insert(0);  // an unset interface number reads as 0
      } else if (ifnum.asNumber().isInt64()) {
        ifnums.insert(ifnum.asNumber().int64());
      } else {
        return std::nullopt;  // not an interface number; validation reports it
      }
    }
  }
  return identityText({ifnums.begin(), ifnums.end()});
}

sdk::Diagnostics resourceEthernetCreate(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& f = clientOf(meta);
  if (f.Host.empty()) return {};
  log.Println("[INFO] Creating ip (Inside resourceIPCreate    ");
  if (sdk::Diagnostics repeated = duplicateInterfaces(d.Values()); repeated.hasError()) {
    return repeated;  // interface numbers that were unknown at plan time
  }
  std::map<int64_t, client::Ethernet> ethernets = dataToEthernet(d);
  log.Println("[INFO] received V from method data to ip --");
  d.SetId(ethernetIdentity(ethernets));
  bool anyAccepted = false;
  sdk::Diagnostics diags = putAll(d, f, ethernets, "create", &anyAccepted);
  // Nothing is recorded when the device took none of the interfaces; when it took some, the
  // resource is recorded with the errors (Terraform then replaces it, sending all again).
  if (diags.hasError() && !anyAccepted) d.SetId("");
  return diags;
}

sdk::Diagnostics resourceEthernetRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& f = clientOf(meta);
  // Without refresh from the device the interfaces are only ever written: the state stays as it
  // was, without a request.
  if (f.Host.empty() || !f.RefreshFromDevice) return {};
  const sdk::SchemaMap& element = elementSchema(d);
  const sdk::Value::Elements& recorded = mapping::entriesOf(d.Values().attr("ethernet_list"));
  if (recorded.empty()) return {};
  sdk::Value::Elements refreshedList;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const int64_t ifnum = ifnumOf(recorded[i]);
    Lookup found = lookupInterface(f, ifnum, element);
    if (!found.attributes) {
      // A device that does not read its interfaces back keeps the state as recorded.
      if (found.outcome.notFound() || noUsableGet(found.outcome)) return {};
      return sdk::Error("Unable to read ethernet interface " + std::to_string(ifnum),
                        found.outcome.describe(),
                        sdk::pathOf("ethernet_list." + std::to_string(i)));
    }
    refreshedList.push_back(refreshed(recorded[i], *found.attributes, element));
  }
  d.Set("ethernet_list", sdk::Value::List(sdk::ImpliedType(element), std::move(refreshedList)));
  return {};
}

sdk::Diagnostics importEthernet(sdk::ResourceData& d, const sdk::Meta& meta) {
  const std::string id = d.Id();
  std::optional<std::vector<int64_t>> ifnums = ifnumsOfImportId(id);
  if (!ifnums) {
    return sdk::Error("Malformed import ID for ferrox_ethernet",
                      "The import ID \"" + id +
                          "\" is not of the form ferrox_ethernet expects: interface numbers "
                          "separated by commas, for example \"1,2\".");
  }
  const Ferrox& f = clientOf(meta);
  const sdk::SchemaMap& element = elementSchema(d);
  sdk::Value::Elements entries;
  std::vector<int64_t> unread;
  std::string unreadAnswer;
  for (int64_t ifnum : *ifnums) {
    Lookup found = lookupInterface(f, ifnum, element);
    sdk::Value entry;
    if (found.attributes) {
      entry = *found.attributes;
    } else if (noUsableGet(found.outcome)) {
      entry = sdk::Value::Null(sdk::ImpliedType(element));
      unread.push_back(ifnum);
      unreadAnswer = found.outcome.describe();
    } else if (found.outcome.notFound()) {
      return sdk::Error("Cannot import ferrox_ethernet: no such object",
                        "There is no ferrox_ethernet interface " + std::to_string(ifnum) +
                            " on the device; nothing was imported.");
    } else {
      return sdk::Error("Unable to import ferrox_ethernet interface " + std::to_string(ifnum),
                        found.outcome.describe());
    }
    entry = asState(entry, element);
    if (entry.attr("ifnum").isNull()) entry = entry.withAttr("ifnum", sdk::Value::Int(ifnum));
    entries.push_back(std::move(entry));
  }
  d.Set("ethernet_list", sdk::Value::List(sdk::ImpliedType(element), std::move(entries)));
  d.SetId(identityText(*ifnums));
  if (unread.empty()) return {};
  const bool one = unread.size() == 1;
  return sdk::Warning("Ethernet interfaces imported by their numbers only",
                      "The device has no usable GET for interface" + std::string(one ? " " : "s ") +
                          joined(unread, ", ") + " (" + unreadAnswer +
                          "), so the state holds only " + (one ? "its number" : "their numbers") +
                          ". The next apply sends the whole configuration of every interface.");
}

sdk::Diagnostics resourceEthernetUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& f = clientOf(meta);
  if (f.Host.empty()) return {};
  log.Println("[INFO] Updating ethernet interfaces, every interface is sent again");
  if (sdk::Diagnostics repeated = duplicateInterfaces(d.Values()); repeated.hasError()) {
    return repeated;  // interface numbers that were unknown at plan time
  }
  std::map<int64_t, client::Ethernet> ethernets = dataToEthernet(d);
  d.SetId(ethernetIdentity(ethernets));
  bool anyAccepted = false;
  return putAll(d, f, ethernets, "update", &anyAccepted);
}

sdk::Diagnostics resourceEthernetDelete(sdk::ResourceData& d, const sdk::Meta&) {
  std::vector<int64_t> ifnums = ifnumsOf(dataToEthernet(d));
  if (ifnums.empty()) return {};
  const bool one = ifnums.size() == 1;
  return sdk::Warning("Ethernet interfaces keep their settings",
                      std::string(one ? "Interface " : "Interfaces ") + joined(ifnums, ", ") +
                          (one ? " keeps the addresses and link settings it was given"
                               : " keep the addresses and link settings they were given") +
                          "; removing the resource only drops it from the Terraform state.");
}

sdk::Resource resourceEthernet() {
  return described(
      sdk::Resource{
          .schema = {{"ethernet_list",
                      sdk::List(mapping::schemaOf<client::EthernetInstance>(kExceptions))}},
          .create = resourceEthernetCreate,
          .read = resourceEthernetRead,
          .update = resourceEthernetUpdate,
          .destroy = resourceEthernetDelete,
          // The identity may simply change with the interfaces: no attribute forces a replacement.
          .identity = ethernetIdentityOf,
          .validate = duplicateInterfaces,
          .importState = importEthernet,
      },
      ethernetTexts(), kExceptions, "ethernet_list");
}

}  // namespace ferrox
