# The device's certificate is signed by the company's own certificate authority, kept next to
# the configuration in lb1-ca.pem. It is trusted for this provider configuration only, in
# addition to the system's roots.
provider "ferrox" {
  address        = "lb1.example.net"
  ca_certificate = file("${path.module}/lb1-ca.pem")
}
