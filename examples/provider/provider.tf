terraform {
  required_providers {
    ferrox = {
      source  = "ferrox/ferrox"
      version = "~> 0.1"
    }
  }
}

variable "ferrox_password" {
  description = "Password of the device user the provider logs in as (or set FERROX_PASSWORD instead)."
  type        = string
}

provider "ferrox" {
  address  = "lb1.example.net"
  username = "admin"
  password = var.ferrox_password
}
