// Where the built binaries and the source tree are, for tests that start real processes.
#pragma once

#include <string>

namespace testsupport {

std::string providerBinary();   // terraform-provider-ferrox
std::string simulatorBinary();  // ferrox-device-sim
std::string sourceDir();
std::string buildDir();

}  // namespace testsupport
