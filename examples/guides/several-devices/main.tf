# Two devices, each with its own address and its own certificate authority; the same user
# name and password on both.
variable "lb1_address" {
  type    = string
  default = "lb1.example.net"
}

variable "lb2_address" {
  type    = string
  default = "lb2.example.net"
}

variable "ferrox_password" {
  type = string
}

# The default configuration: resources without a provider argument use it.
provider "ferrox" {
  address        = var.lb1_address
  username       = "admin"
  password       = var.ferrox_password
  ca_certificate = file("${path.module}/lb1-ca.pem")
}

provider "ferrox" {
  alias          = "lb2"
  address        = var.lb2_address
  username       = "admin"
  password       = var.ferrox_password
  ca_certificate = file("${path.module}/lb2-ca.pem")
}

resource "ferrox_service_group" "web_lb1" {
  name = "web-pool"

  member_list {
    name = "web1"
    port = 80
  }
}

resource "ferrox_service_group" "web_lb2" {
  provider = ferrox.lb2
  name     = "web-pool"

  member_list {
    name = "web1"
    port = 80
  }
}
