# The device is reached by its IP address, which its certificate does not list; the
# certificate is issued to lb1.example.net, so that is the name to verify.
provider "ferrox" {
  address         = "10.0.0.1"
  tls_server_name = "lb1.example.net"
  ca_certificate  = file("${path.module}/lb1-ca.pem")
}
