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
  std::string Ipv4Address;
  std::string Ipv4Netmask;
};

// The interface's IP configuration; always written, {} when empty.
struct IP {
  std::string UUID;
  int64_t Dhcp = 0;
  std::vector<Address> Ipv4Address;
};

struct MonitorList {
  int64_t MonitorVlan = 0;
  std::string Monitor;
  int64_t MirrorIndex = 0;
};

struct UdldTimeoutCfg {
  int64_t Slow = 0;
  int64_t Fast = 0;
};

struct TrunkGroupList {
  std::string UUID;
  int64_t TrunkNumber = 0;
  std::string UserTag;
  client::UdldTimeoutCfg UdldTimeoutCfg;
  std::string Mode;
  std::string Timeout;
  std::string Type;
  int64_t AdminKey = 0;
  int64_t PortPriority = 0;
};

// One interface's configuration.
struct EthernetInstance {
  int64_t FecForcedOn = 0;
  int64_t TrapSource = 0;
  IP Dhcp;
  std::string UUID;
  std::string Speed;
  int64_t MediaTypeCopper = 0;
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

// The wrapper document: {"ethernet":{...}}.
struct Ethernet {
  EthernetInstance UUID;
};

}  // namespace client

template <>
inline constexpr auto client::wire::fields<client::Address> =
    wire::table(wire::field("Ipv4Address", "ipv4-address", &client::Address::Ipv4Address),
                wire::field("Ipv4Netmask", "ipv4-netmask", &client::Address::Ipv4Netmask));

template <>
inline constexpr auto client::wire::fields<client::IP> = wire::table(
    wire::field("UUID", "uuid", &client::IP::UUID), wire::field("Dhcp", "dhcp", &client::IP::Dhcp),
    wire::field("Ipv4Address", "address-list", &client::IP::Ipv4Address));

template <>
inline constexpr auto client::wire::fields<client::MonitorList> =
    wire::table(wire::field("MonitorVlan", "monitor-vlan", &client::MonitorList::MonitorVlan),
                wire::field("Monitor", "monitor", &client::MonitorList::Monitor),
                wire::field("MirrorIndex", "mirror-index", &client::MonitorList::MirrorIndex));

template <>
inline constexpr auto client::wire::fields<client::UdldTimeoutCfg> =
    wire::table(wire::field("Slow", "slow", &client::UdldTimeoutCfg::Slow),
                wire::field("Fast", "fast", &client::UdldTimeoutCfg::Fast));

template <>
inline constexpr auto client::wire::fields<client::TrunkGroupList> = wire::table(
    wire::field("UUID", "uuid", &client::TrunkGroupList::UUID),
    wire::field("TrunkNumber", "trunk-number", &client::TrunkGroupList::TrunkNumber),
    wire::field("UserTag", "user-tag", &client::TrunkGroupList::UserTag),
    wire::field("UdldTimeoutCfg", "udld-timeout-cfg", &client::TrunkGroupList::UdldTimeoutCfg),
    wire::field("Mode", "mode", &client::TrunkGroupList::Mode),
    wire::field("Timeout", "timeout", &client::TrunkGroupList::Timeout),
    wire::field("Type", "type", &client::TrunkGroupList::Type),
    wire::field("AdminKey", "admin-key", &client::TrunkGroupList::AdminKey),
    wire::field("PortPriority", "port-priority", &client::TrunkGroupList::PortPriority));

template <>
inline constexpr auto client::wire::fields<client::EthernetInstance> = wire::table(
    wire::field("FecForcedOn", "fec-forced-on", &client::EthernetInstance::FecForcedOn),
    wire::field("TrapSource", "trap-source", &client::EthernetInstance::TrapSource),
    wire::field("Dhcp", "ip", &client::EthernetInstance::Dhcp),
    wire::field("UUID", "uuid", &client::EthernetInstance::UUID),
    wire::field("Speed", "speed", &client::EthernetInstance::Speed),
    wire::field("MediaTypeCopper", "media-type-copper", &client::EthernetInstance::MediaTypeCopper),
    wire::field("Ifnum", "ifnum", &client::EthernetInstance::Ifnum),
    wire::field("L3VlanFwdDisable", "l3-vlan-fwd-disable",
                &client::EthernetInstance::L3VlanFwdDisable),
    wire::field("RemoveVlanTag", "remove-vlan-tag", &client::EthernetInstance::RemoveVlanTag),
    wire::field("MonitorList", "monitor-list", &client::EthernetInstance::MonitorList),
    wire::field("CPUProcess", "cpu-process", &client::EthernetInstance::CPUProcess),
    wire::field("AutoNegEnable", "auto-neg-enable", &client::EthernetInstance::AutoNegEnable),
    wire::field("TrafficDistributionMode", "traffic-distribution-mode",
                &client::EthernetInstance::TrafficDistributionMode),
    wire::field("TrunkGroupList", "trunk-group-list", &client::EthernetInstance::TrunkGroupList),
    wire::field("CPUProcessDir", "cpu-process-dir", &client::EthernetInstance::CPUProcessDir),
    wire::field("Name", "name", &client::EthernetInstance::Name),
    wire::field("Duplexity", "duplexity", &client::EthernetInstance::Duplexity),
    wire::field("UserTag", "user-tag", &client::EthernetInstance::UserTag),
    wire::field("Mtu", "mtu", &client::EthernetInstance::Mtu),
    wire::field("SamplingEnable", "sampling-enable", &client::EthernetInstance::SamplingEnable),
    wire::field("LoadInterval", "load-interval", &client::EthernetInstance::LoadInterval),
    wire::field("Action", "action", &client::EthernetInstance::Action),
    wire::field("FecForcedOff", "fec-forced-off", &client::EthernetInstance::FecForcedOff),
    wire::field("FlowControl", "flow-control", &client::EthernetInstance::FlowControl));

template <>
inline constexpr auto client::wire::fields<client::Ethernet> =
    wire::table(wire::field("UUID", "ethernet", &client::Ethernet::UUID));

namespace client {

// The outcome of each interface's PUT, by interface number.
using EthernetOutcomes = std::map<int64_t, Outcome>;

// Sends one PUT of each entry's document to "/devcfg/v3/interface/ethernet/<ifnum>", every
// entry whatever happened to the others, and reports each exchange's outcome (2xx: Success;
// the reply body is logged, not decoded).
EthernetOutcomes PutEthernet(const std::string& token, const std::map<int64_t, Ethernet>& ethernets,
                             const std::string& host);

}  // namespace client
