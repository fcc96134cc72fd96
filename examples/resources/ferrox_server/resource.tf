resource "ferrox_server" "app1" {
  name         = "app1"
  host         = "10.20.0.11"
  health_check = "http-check"

  port_list {
    port_number = 8080
    protocol    = "tcp"
  }
}
