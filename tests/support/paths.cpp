/*
 * Each function returns a string that a build macro fixes at compile time, without checking that
 * the path exists.
 */
#include "support/paths.h"

namespace testsupport {

std::string providerBinary() { return FERROX_PROVIDER_BIN; }
std::string testPluginBinary() { return FERROX_TEST_PLUGIN_BIN; }
std::string simulatorBinary() { return FERROX_SIM_BIN; }
std::string sourceDir() { return FERROX_SOURCE_DIR; }
std::string buildDir() { return FERROX_BUILD_DIR; }

}  // namespace testsupport
