resource "ferrox_ethernet" "data" {
  ethernet_list {
    ifnum = 2
    mtu   = 1500

    ip {
      address_list {
        ipv4_address = "10.20.0.2"
        ipv4_netmask = "255.255.0.0"
      }
    }
  }
}
