// gRPC's status message on the wire: grpc-message carries printable ASCII as it is and every
// other byte, and '%' itself, percent-encoded (clients decode it back).
#include <gtest/gtest.h>

#include <string>

#include "tfplugin/GrpcWire.h"

namespace {

TEST(TfPluginGrpcWire, StatusMessagesArePercentEncoded) {
  struct Case {
    std::string text, wire;
  };
  const Case cases[] = {
      {"unknown method /tfplugin5.Provider/Nope", "unknown method /tfplugin5.Provider/Nope"},
      {"100% done", "100%25 done"},
      {"line one\nline two\t", "line one%0Aline two%09"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {std::string("\x00\x7f", 2), "%00%7F"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tfplugin::PercentEncode(c.text), c.wire) << c.text;
}

}  // namespace
