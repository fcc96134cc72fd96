# The same objects on two devices: one module, called once per device with that device's
# provider configuration.
variable "ferrox_password" {
  type = string
}

provider "ferrox" {
  address  = "lb1.example.net"
  username = "admin"
  password = var.ferrox_password
}

provider "ferrox" {
  alias    = "lb2"
  address  = "lb2.example.net"
  username = "admin"
  password = var.ferrox_password
}

module "web_lb1" {
  source = "./modules/web"
}

module "web_lb2" {
  source = "./modules/web"
  providers = {
    ferrox = ferrox.lb2
  }
}
