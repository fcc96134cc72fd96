resource "ferrox_rib_route" "backend" {
  ip_dest_addr = "10.30.0.0"
  ip_mask      = "16"

  ip_nexthop_ipv4 {
    ip_next_hop         = "10.20.0.1"
    distance_nexthop_ip = 1
  }
}
