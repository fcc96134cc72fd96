#include "ferrox/resource_ferrox_ethernet.h"

#include <set>
#include <vector>

#include "client/Ethernet.h"
#include "ferrox/ferrox.h"
#include "ferrox/mapping.h"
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

}  // namespace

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

sdk::Diagnostics resourceEthernetRead(sdk::ResourceData&, const sdk::Meta&) {
  // The interfaces are only ever written: the state stays as it was, without a request.
  return {};
}

sdk::Diagnostics resourceEthernetUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& f = clientOf(meta);
  if (f.Host.empty()) return {};
  log.Println("[INFO] Updating ethernet interfaces, every interface is sent again");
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
      },
      ethernetTexts(), kExceptions, "ethernet_list");
}

}  // namespace ferrox
