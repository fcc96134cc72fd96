// The conversion to the plugin protocol: a diagnostic reaches it with its texts repaired to
// valid UTF-8.
#include <gtest/gtest.h>

#include "tfplugin/Convert.h"

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(TfPluginConvert, DiagnosticTextsReachTheProtocolRepaired) {
  sdk::Diagnostic d;
  d.severity = sdk::Diagnostic::Severity::Error;
  d.summary = "Unable to create server s\xFF";
  d.detail = "The device answered 400 Bad Request: bad \xC3";
  tfplugin5::Diagnostic out;
  tfplugin::ToProto(d, &out);
  EXPECT_EQ(out.summary(), "Unable to create server s" + kFFFD);
  EXPECT_EQ(out.detail(), "The device answered 400 Bad Request: bad " + kFFFD);
}

}  // namespace
