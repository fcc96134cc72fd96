/*
 * Supplies fixed wording for five kinds of device object: what to call the object, a noun for
 * nested blocks and a sentence for attributes. Each function builds its own table on its first
 * call and returns a reference to it, so callers share one read-only copy and may call the
 * functions in any order. Keys are dotted paths from the top of the resource, without list
 * indexes, which keeps equal names at different depths apart. Some attributes also carry a Form
 * that marks the kind of value, such as an IPv4 address, a mask or a port.
 */
#include "ferrox/resource_texts.h"

namespace ferrox {

using forms::Form;

// A nested key repeats its parents' path, so the counter inside a port's sampling_enable is
// port_list.sampling_enable.counters1. A block can have a noun and no sentence, as
// port_list.acl_id_list does, or both, as port_list does: the noun names a single entry, the
// sentence describes the whole list. Renaming a block therefore means changing its key in both
// lists and in every path below it.
const TypeTexts& virtualServerTexts() {
  // A function-local static is initialised on the first call, and the language makes concurrent
  // first calls wait for it, so no lock is needed. The designated initialisers must keep the order
  // in which TypeTexts declares its fields, or the table does not compile.
  static const TypeTexts texts = {
      .object = "virtual server",
      .blocks = {{"port_list", "virtual port"},
                 {"port_list.sampling_enable", "statistics counter selection"},
                 {"port_list.acl_id_list", "ACL given by ID"},
                 {"port_list.acl_name_list", "ACL given by name"},
                 {"port_list.qrule_scripts", "qrule script"},
                 {"port_list.auth_cfg", "authentication setting"},
                 {"migrate_vip", "migration of the virtual IP address"}},
      .attributes =
          {
              {"name", "Name of the virtual server on the device, also the last part of its URL"},
              {"ip_address", "Virtual IP address on which the device takes the traffic",
               Form::IPv4Address},
              {"netmask", "Network mask of the virtual IP address", Form::Mask},
              {"description", "Free text describing the virtual server"},
              {"uuid", "UUID of the virtual server"},
              {"user_tag", "Free text tag of the virtual server"},
              {"port_list", "Virtual ports of the virtual server, each taking traffic on one port"},
              {"port_list.port_number", "Port on which the virtual port takes traffic", Form::Port},
              {"port_list.protocol",
               "Protocol of the virtual port, such as `tcp`, `udp`, `http` or `https`"},
              {"port_list.service_group",
               "Name of the service group the virtual port balances its traffic over"},
              {"port_list.name", "Name of the virtual port"},
              {"port_list.conn_limit", "Most connections the virtual port takes at once"},
              {"port_list.sampling_enable", "Statistics counters collected for the virtual port"},
              {"port_list.sampling_enable.counters1",
               "Name of a statistics counter to collect, such as `all`"},
              {"migrate_vip.target_floating_ipv4", "Floating IPv4 address to migrate to",
               Form::IPv4Address},
          },
  };
  // The reference stays valid until static destruction at program exit, so a caller can hold on to
  // it without copying the table.
  return texts;
}

// Here sampling_enable occurs at two levels, on the group and inside a member, so the noun and the
// counters1 sentence are given under both paths, and changing one leaves the other as it was.
// Likewise name is the group's own name, while member_list.name refers to a real server.
const TypeTexts& serviceGroupTexts() {
  // Adjacent string literals join without a separator, so the space that ends the first part of
  // the lb_method text is what keeps "such as" and the example apart.
  static const TypeTexts texts = {
      .object = "service group",
      .blocks = {{"member_list", "member"},
                 {"member_list.sampling_enable", "statistics counter selection"},
                 {"sampling_enable", "statistics counter selection"},
                 {"priorities", "priority setting"}},
      .attributes =
          {
              {"name", "Name of the service group on the device, also the last part of its URL"},
              {"protocol", "Protocol of the service group's members, `tcp` or `udp`"},
              {"lb_method",
               "Load-balancing method by which the service group picks a member, such as "
               "`round-robin`"},
              {"health_check", "Name of the health monitor that checks every member"},
              {"member_list", "Members of the service group: real servers with a port"},
              {"member_list.name",
               "Name of the real server (a `ferrox_server`) that is the member"},
              {"member_list.port", "Port of the real server that the member sends traffic to",
               Form::Port},
              {"member_list.member_priority", "Priority of the member among the members"},
              {"member_list.member_state",
               "Administrative state of the member, such as `enable` or `disable`"},
              {"member_list.server_ipv6_addr", "IPv6 address of the member's real server",
               Form::IPv6Address},
              {"sampling_enable", "Statistics counters collected for the service group"},
              {"sampling_enable.counters1",
               "Name of a statistics counter to collect, such as `all`"},
              {"member_list.sampling_enable.counters1",
               "Name of a statistics counter to collect, such as `all`"},
              {"uuid", "UUID of the service group"},
              {"user_tag", "Free text tag of the service group"},
          },
  };
  return texts;
}

// Several settings exist for the server and again for its ports: health_check, conn_limit, weight
// and action describe the server, and the same names under port_list describe one port. Of the
// address attributes only server_ipv6_addr carries a Form; host and fqdn_name have none. The
// alternate_server and port_list.alternate_port blocks have a noun but no sentence.
const TypeTexts& serverTexts() {
  static const TypeTexts texts = {
      .object = "real server",
      .blocks = {{"port_list", "port"},
                 {"port_list.sampling_enable", "statistics counter selection"},
                 {"port_list.alternate_port", "alternate port"},
                 {"sampling_enable", "statistics counter selection"},
                 {"alternate_server", "alternate server"}},
      .attributes =
          {
              {"name", "Name of the real server on the device, also the last part of its URL"},
              {"host", "Address of the real server, such as `10.0.0.11`"},
              {"server_ipv6_addr", "IPv6 address of the real server", Form::IPv6Address},
              {"fqdn_name", "Fully qualified domain name of the real server"},
              {"health_check", "Name of the health monitor that checks the real server"},
              {"conn_limit", "Most connections the real server takes at once"},
              {"weight", "Weight of the real server when traffic is balanced by weight"},
              {"action", "Administrative state of the real server, such as `enable` or `disable`"},
              {"port_list", "Ports of the real server on which it takes traffic"},
              {"port_list.port_number", "Port of the real server", Form::Port},
              {"port_list.protocol", "Protocol of the port, `tcp` or `udp`"},
              {"port_list.action",
               "Administrative state of the port, such as `enable` or `disable`"},
              {"port_list.health_check", "Name of the health monitor that checks the port"},
              {"port_list.conn_limit", "Most connections the port takes at once"},
              {"port_list.weight", "Weight of the port when traffic is balanced by weight"},
              {"sampling_enable", "Statistics counters collected for the real server"},
              {"sampling_enable.counters1",
               "Name of a statistics counter to collect, such as `all`"},
              {"port_list.sampling_enable.counters1",
               "Name of a statistics counter to collect, such as `all`"},
              {"uuid", "UUID of the real server"},
              {"user_tag", "Free text tag of the real server"},
          },
  };
  return texts;
}

// A route has no name attribute in this table: ip_dest_addr and ip_mask identify it together,
// which is why the first text mentions the second. The kinds of next hop are separate blocks, each
// with its own noun and list sentence. Next-hop addresses carry the IPv4 form under both
// ip_nexthop_ipv4 and ip_nexthop_tunnel, while the lif and tunnel numbers carry none.
const TypeTexts& ribRouteTexts() {
  static const TypeTexts texts = {
      .object = "static route",
      .blocks = {{"ip_nexthop_ipv4", "IPv4 next hop"},
                 {"ip_nexthop_lif", "next hop through a logical interface"},
                 {"ip_nexthop_tunnel", "next hop through a tunnel"},
                 {"ip_nexthop_partition", "next hop in another partition"}},
      .attributes =
          {
              {"ip_dest_addr",
               "Destination network of the route; with `ip_mask` it names the route on the "
               "device",
               Form::IPv4Address},
              {"ip_mask", "Network mask of the destination network", Form::Mask},
              {"ip_nexthop_ipv4", "Next hops of the route given by their IPv4 address"},
              {"ip_nexthop_ipv4.ip_next_hop", "Address of the next hop", Form::IPv4Address},
              {"ip_nexthop_ipv4.distance_nexthop_ip",
               "Administrative distance of the next hop (the lower, the more preferred)"},
              {"ip_nexthop_ipv4.description_nexthop_ip", "Free text describing the next hop"},
              {"ip_nexthop_lif", "Next hops of the route through a logical interface"},
              {"ip_nexthop_lif.lif", "Number of the logical interface"},
              {"ip_nexthop_tunnel", "Next hops of the route through a tunnel"},
              {"ip_nexthop_tunnel.tunnel", "Number of the tunnel interface"},
              {"ip_nexthop_tunnel.ip_next_hop_tunnel", "Address of the next hop in the tunnel",
               Form::IPv4Address},
              {"ip_nexthop_partition", "Next hops of the route in another partition"},
              {"uuid", "UUID of the static route"},
          },
  };
  return texts;
}

// Every attribute key starts with ethernet_list, since one resource can cover several interfaces;
// even the uuid belongs to an interface and not to the resource. The paths run through up to three
// blocks: ethernet_list.ip.address_list.ipv4_netmask is the mask of one address in the IP settings
// of one interface.
const TypeTexts& ethernetTexts() {
  static const TypeTexts texts = {
      .object = "Ethernet interface",
      .blocks = {{"ethernet_list", "interface"},
                 {"ethernet_list.ip", "IP setting"},
                 {"ethernet_list.ip.address_list", "IPv4 address"}},
      .attributes =
          {
              {"ethernet_list",
               "Ethernet interfaces whose settings the resource sets, one per interface number"},
              {"ethernet_list.ifnum",
               "Number of the Ethernet interface, the last part of its URL; the resource is "
               "recorded under its interfaces' numbers"},
              {"ethernet_list.mtu", "Largest packet the interface sends, in bytes (MTU)"},
              {"ethernet_list.action",
               "Administrative state of the interface, such as `enable` or `disable`"},
              {"ethernet_list.ip", "IP settings of the interface"},
              {"ethernet_list.ip.address_list", "IPv4 addresses of the interface"},
              {"ethernet_list.ip.address_list.ipv4_address", "IPv4 address of the interface",
               Form::IPv4Address},
              {"ethernet_list.ip.address_list.ipv4_netmask", "Network mask of the address",
               Form::Mask},
              {"ethernet_list.ip.dhcp", "Whether the interface takes its address by DHCP"},
              {"ethernet_list.uuid", "UUID of the interface's settings"},
          },
  };
  return texts;
}

}  // namespace ferrox
