// Where the built binaries and the source tree are, for tests that start real processes.
#pragma once

#include <string>

namespace testsupport {

std::string providerBinary();    // terraform-provider-ferrox
std::string testPluginBinary();  // the same plugin with test hooks (support/plugin/main.cpp)
std::string simulatorBinary();   // ferrox-device-sim
std::string sourceDir();
std::string buildDir();

}  // namespace testsupport
