// ferrox-device-sim: an HTTPS simulator of the device's management API (placeholder).
int main() { return 0; }
