# The same objects on two devices: one module, called once per device with that device's
# provider configuration.
provider "ferrox" {
  address = "lb1.example.net"
}

provider "ferrox" {
  alias   = "lb2"
  address = "lb2.example.net"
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
