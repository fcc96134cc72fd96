// The device's Ethernet interface document ("/devcfg/v3/interface/ethernet/<ifnum>") and its
// one endpoint, PutEthernet, which sends one PUT per interface.
// Records are plain values; PutEthernet keeps no state and may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/Endpoint.h"
#include "client/SamplingEnable.h"
#include "client/wire.h"

namespace client {

// One IPv4 address of an interface, as the user gave it.
struct Address {
  // Both strings hold the text as given; the record neither parses nor checks them.
  std::string Ipv4Address;
  std::string Ipv4Netmask;
};

// Each row links a member to two strings: the first spells the C++ member, the second is its key
// in the JSON document, so Ipv4Netmask travels as "ipv4-netmask". A new member needs a row of its
// own, since the table holds just what is listed.
template <>
inline constexpr auto wire::fields<Address> =
    wire::table(wire::field("Ipv4Address", "ipv4-address", &Address::Ipv4Address),
                wire::field("Ipv4Netmask", "ipv4-netmask", &Address::Ipv4Netmask));

// The interface's IP configuration; always written, {} when empty.
struct IP {
  std::string UUID;
  // 0 is the default as well as a value a user may give; a plain integer cannot tell the two
  // apart, here or in the records below.
  int64_t Dhcp = 0;
  // Shares its name with the string inside Address but is a list of whole address records, under
  // the key "address-list".
  std::vector<Address> Ipv4Address;
};

template <>
inline constexpr auto wire::fields<IP> = wire::table(wire::field("UUID", "uuid", &IP::UUID),
                                                     wire::field("Dhcp", "dhcp", &IP::Dhcp),
                                                     wire::field("Ipv4Address", "address-list",
                                                                 &IP::Ipv4Address));

// One element of EthernetInstance's list of the same name. Unlike TrunkGroupList, the record has
// no uuid of its own.
struct MonitorList {
  int64_t MonitorVlan = 0;
  std::string Monitor;
  int64_t MirrorIndex = 0;
};

template <>
inline constexpr auto wire::fields<MonitorList> =
    wire::table(wire::field("MonitorVlan", "monitor-vlan", &MonitorList::MonitorVlan),
                wire::field("Monitor", "monitor", &MonitorList::Monitor),
                wire::field("MirrorIndex", "mirror-index", &MonitorList::MirrorIndex));

// Held by value in TrunkGroupList, so each trunk group has one even when nobody filled it in; both
// numbers are then 0.
struct UdldTimeoutCfg {
  int64_t Slow = 0;
  int64_t Fast = 0;
};

template <>
inline constexpr auto wire::fields<UdldTimeoutCfg> =
    wire::table(wire::field("Slow", "slow", &UdldTimeoutCfg::Slow),
                wire::field("Fast", "fast", &UdldTimeoutCfg::Fast));

struct TrunkGroupList {
  std::string UUID;
  int64_t TrunkNumber = 0;
  std::string UserTag;
  // The type needs its client:: prefix because the member has the same name: C++ rejects a class
  // where a bare name means the type at first and the member afterwards. The list members of
  // EthernetInstance follow the same rule.
  client::UdldTimeoutCfg UdldTimeoutCfg;
  std::string Mode;
  std::string Timeout;
  std::string Type;
  int64_t AdminKey = 0;
  int64_t PortPriority = 0;
};

// UdldTimeoutCfg is the one member here that is itself a record, so its numbers sit one level
// deeper, at "udld-timeout-cfg" and then "slow" or "fast".
template <>
inline constexpr auto wire::fields<TrunkGroupList> =
    wire::table(wire::field("UUID", "uuid", &TrunkGroupList::UUID),
                wire::field("TrunkNumber", "trunk-number", &TrunkGroupList::TrunkNumber),
                wire::field("UserTag", "user-tag", &TrunkGroupList::UserTag),
                wire::field("UdldTimeoutCfg", "udld-timeout-cfg", &TrunkGroupList::UdldTimeoutCfg),
                wire::field("Mode", "mode", &TrunkGroupList::Mode),
                wire::field("Timeout", "timeout", &TrunkGroupList::Timeout),
                wire::field("Type", "type", &TrunkGroupList::Type),
                wire::field("AdminKey", "admin-key", &TrunkGroupList::AdminKey),
                wire::field("PortPriority", "port-priority", &TrunkGroupList::PortPriority));

// One interface's configuration.
struct EthernetInstance {
  int64_t FecForcedOn = 0;
  int64_t TrapSource = 0;
  // Despite its name this is the whole IP record, under the key "ip". The number called dhcp is
  // one level down, at Dhcp.Dhcp.
  IP Dhcp;
  std::string UUID;
  std::string Speed;
  int64_t MediaTypeCopper = 0;
  // GetEthernet's argument and PutEthernet's map key carry the interface number separately;
  // nothing in this record ties Ifnum to them.
  int64_t Ifnum = 0;
  int64_t L3VlanFwdDisable = 0;
  int64_t RemoveVlanTag = 0;
  std::vector<client::MonitorList> MonitorList;
  int64_t CPUProcess = 0;
  int64_t AutoNegEnable = 0;
  std::string TrafficDistributionMode;
  std::vector<client::TrunkGroupList> TrunkGroupList;
  std::string CPUProcessDir;
  std::string Name;
  std::string Duplexity;
  std::string UserTag;
  int64_t Mtu = 0;
  std::vector<client::SamplingEnable> SamplingEnable;
  int64_t LoadInterval = 0;
  std::string Action;
  int64_t FecForcedOff = 0;
  int64_t FlowControl = 0;
};

// The rows follow the order of the members, which makes a forgotten one easy to spot. The compiler
// resolves each member pointer, but a key such as "mtu" is plain text with no declaration to
// compare it with.
template <>
inline constexpr auto wire::fields<EthernetInstance> = wire::table(
    wire::field("FecForcedOn", "fec-forced-on", &EthernetInstance::FecForcedOn),
    wire::field("TrapSource", "trap-source", &EthernetInstance::TrapSource),
    wire::field("Dhcp", "ip", &EthernetInstance::Dhcp),
    wire::field("UUID", "uuid", &EthernetInstance::UUID),
    wire::field("Speed", "speed", &EthernetInstance::Speed),
    wire::field("MediaTypeCopper", "media-type-copper", &EthernetInstance::MediaTypeCopper),
    wire::field("Ifnum", "ifnum", &EthernetInstance::Ifnum),
    wire::field("L3VlanFwdDisable", "l3-vlan-fwd-disable", &EthernetInstance::L3VlanFwdDisable),
    wire::field("RemoveVlanTag", "remove-vlan-tag", &EthernetInstance::RemoveVlanTag),
    wire::field("MonitorList", "monitor-list", &EthernetInstance::MonitorList),
    wire::field("CPUProcess", "cpu-process", &EthernetInstance::CPUProcess),
    wire::field("AutoNegEnable", "auto-neg-enable", &EthernetInstance::AutoNegEnable),
    wire::field("TrafficDistributionMode", "traffic-distribution-mode",
                &EthernetInstance::TrafficDistributionMode),
    wire::field("TrunkGroupList", "trunk-group-list", &EthernetInstance::TrunkGroupList),
    wire::field("CPUProcessDir", "cpu-process-dir", &EthernetInstance::CPUProcessDir),
    wire::field("Name", "name", &EthernetInstance::Name),
    wire::field("Duplexity", "duplexity", &EthernetInstance::Duplexity),
    wire::field("UserTag", "user-tag", &EthernetInstance::UserTag),
    wire::field("Mtu", "mtu", &EthernetInstance::Mtu),
    wire::field("SamplingEnable", "sampling-enable", &EthernetInstance::SamplingEnable),
    wire::field("LoadInterval", "load-interval", &EthernetInstance::LoadInterval),
    wire::field("Action", "action", &EthernetInstance::Action),
    wire::field("FecForcedOff", "fec-forced-off", &EthernetInstance::FecForcedOff),
    wire::field("FlowControl", "flow-control", &EthernetInstance::FlowControl));

// The wrapper document: {"ethernet":{...}}.
struct Ethernet {
  // Holds the entire interface record, not an identifier: the uuid proper is UUID.UUID and the MTU
  // is UUID.Mtu.
  EthernetInstance UUID;
};

// A specialization has to be declared before the first use that would instantiate the general
// template, so this table stays above the Codec line that follows.
template <>
inline constexpr auto wire::fields<Ethernet> = wire::table(wire::field("UUID", "ethernet",
                                                                       &Ethernet::UUID));

// The document's walks are compiled once, in Ethernet.cpp.
extern template struct wire::Codec<Ethernet>;

// The outcome of each interface's PUT, by interface number.
using EthernetOutcomes = std::map<int64_t, Outcome>;

// GET "/devcfg/v3/interface/ethernet/<ifnum>" through the fetch skeleton: one interface's
// document as the device holds it.
Fetched<Ethernet> GetEthernet(const std::string& token, int64_t ifnum, const Device& device);

// Sends one PUT of each entry's document to "/devcfg/v3/interface/ethernet/<ifnum>", every
// entry whatever happened to the others, and reports each exchange's outcome (2xx: Success;
// the reply body is logged, not decoded).
EthernetOutcomes PutEthernet(const std::string& token, const std::map<int64_t, Ethernet>& ethernets,
                             const Device& device);

}  // namespace client
