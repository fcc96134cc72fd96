# modules/web/main.tf: the objects of one device; its resources name no provider.
terraform {
  required_providers {
    ferrox = {
      source = "ferrox/ferrox"
    }
  }
}

resource "ferrox_service_group" "web" {
  name = "web-pool"

  member_list {
    name = "web1"
    port = 80
  }
}
