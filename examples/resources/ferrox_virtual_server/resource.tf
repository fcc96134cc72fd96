resource "ferrox_virtual_server" "app" {
  name       = "app-vip"
  ip_address = "192.0.2.20"

  port_list {
    port_number   = 443
    protocol      = "https"
    service_group = "app-pool"
  }
}
