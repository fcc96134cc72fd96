resource "ferrox_service_group" "app" {
  name      = "app-pool"
  protocol  = "tcp"
  lb_method = "least-connection"

  member_list {
    name = "app1"
    port = 8080
  }

  member_list {
    name            = "app2"
    port            = 8080
    member_priority = 2
  }
}
