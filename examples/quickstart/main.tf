# A small load-balancing setup: two web servers pooled in a service group, a virtual
# server on port 80 in front of them, a static route and one Ethernet interface address.
#
# The provider reads the device's address and credentials from FERROX_HOST, FERROX_USER and
# FERROX_PASSWORD; scripts/demo sets them for the device simulator.

terraform {
  required_providers {
    ferrox = {
      source  = "ferrox/ferrox"
      version = "0.1.0"
    }
  }
}

provider "ferrox" {}

resource "ferrox_server" "web1" {
  name = "web1"
  host = "10.10.1.11"

  port_list {
    port_number = 80
    protocol    = "tcp"
  }
}

resource "ferrox_server" "web2" {
  name = "web2"
  host = "10.10.1.12"

  port_list {
    port_number = 80
    protocol    = "tcp"
  }
}

resource "ferrox_service_group" "web" {
  name      = "web-pool"
  protocol  = "tcp"
  lb_method = "round-robin"

  member_list {
    name = ferrox_server.web1.name
    port = 80
  }

  member_list {
    name = ferrox_server.web2.name
    port = 80
  }
}

resource "ferrox_virtual_server" "web" {
  name       = "web-vip"
  ip_address = "192.0.2.10"

  port_list {
    port_number   = 80
    protocol      = "http"
    service_group = ferrox_service_group.web.name
  }
}

resource "ferrox_rib_route" "default" {
  ip_dest_addr = "0.0.0.0"
  ip_mask      = "0"

  ip_nexthop_ipv4 {
    ip_next_hop         = "10.10.1.1"
    distance_nexthop_ip = 1
  }
}

resource "ferrox_ethernet" "uplink" {
  ethernet_list {
    ifnum  = 1
    action = "enable"

    ip {
      address_list {
        ipv4_address = "10.10.1.2"
        ipv4_netmask = "255.255.255.0"
      }
    }
  }
}
