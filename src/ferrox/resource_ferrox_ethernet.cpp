#include "ferrox/resource_ferrox_ethernet.h"

#include <set>
#include <vector>

#include "client/Ethernet.h"
#include "ferrox/ferrox.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

sdk::SchemaMap addressListSchema() {
  return {{"ipv4_address", sdk::String()}, {"ipv4_netmask", sdk::String()}};
}

sdk::SchemaMap ipSchema() {
  return {{"uuid", sdk::String()},
          {"dhcp", sdk::Int()},
          {"address_list", sdk::List(addressListSchema()).Required().MinItems(1)}};
}

sdk::SchemaMap ethernetListSchema() {
  return {
      {"load_interval", sdk::Int()},
      {"l3_vlan_fwd_disable", sdk::Int()},
      {"trap_source", sdk::Int()},
      {"flow_control", sdk::Int()},
      {"action", sdk::String()},
      {"uuid", sdk::String()},
      {"ifnum", sdk::Int()},
      {"speed", sdk::String()},
      {"mtu", sdk::Int()},
      // The document holds one "ip" record, so an element takes exactly one block.
      {"ip", sdk::List(ipSchema()).Required().MinItems(1).MaxItems(1)},
      {"duplexity", sdk::String()},
  };
}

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
  client::EthernetOutcomes outcomes = client::PutEthernet(f.Token, ethernets, f.Host);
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
  int64_t count = d.GetInt("ethernet_list.#");
  for (int64_t i = 0; i < count; ++i) {
    const std::string prefix = "ethernet_list." + std::to_string(i);
    client::EthernetInstance e;
    e.Dhcp.UUID = d.GetString(prefix + ".ip.0.uuid");
    e.Dhcp.Dhcp = d.GetInt(prefix + ".ip.0.dhcp");
    int64_t addresses = d.GetInt(prefix + ".ip.0.address_list.#");
    for (int64_t j = 0; j < addresses; ++j) {
      const std::string at = prefix + ".ip.0.address_list." + std::to_string(j);
      e.Dhcp.Ipv4Address.push_back(
          {d.GetString(at + ".ipv4_address"), d.GetString(at + ".ipv4_netmask")});
    }
    e.LoadInterval = d.GetInt(prefix + ".load_interval");
    e.L3VlanFwdDisable = d.GetInt(prefix + ".l3_vlan_fwd_disable");
    e.TrapSource = d.GetInt(prefix + ".trap_source");
    e.FlowControl = d.GetInt(prefix + ".flow_control");
    e.Action = d.GetString(prefix + ".action");
    e.UUID = d.GetString(prefix + ".uuid");
    e.Ifnum = d.GetInt(prefix + ".ifnum");
    e.Speed = d.GetString(prefix + ".speed");
    e.Mtu = d.GetInt(prefix + ".mtu");
    e.Duplexity = d.GetString(prefix + ".duplexity");
    out[e.Ifnum] = client::Ethernet{std::move(e)};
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
  return sdk::Resource{
      .schema = {{"ethernet_list", sdk::List(ethernetListSchema())}},
      .create = resourceEthernetCreate,
      .read = resourceEthernetRead,
      .update = resourceEthernetUpdate,
      .destroy = resourceEthernetDelete,
      // The identity may simply change with the interfaces: no attribute forces a replacement.
      .identity = ethernetIdentityOf,
  };
}

}  // namespace ferrox
