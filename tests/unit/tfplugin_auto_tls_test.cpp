// The self-signed certificate of automatic mutual TLS: fresh each time, and its PEM forms.
#include <gtest/gtest.h>

#include "tfplugin/AutoTls.h"

namespace {

using namespace tfplugin;

TEST(TfPluginAutoTls, FreshCertificateEachTime) {
  std::string error;
  auto a = MakeSelfSignedCertificate(&error);
  ASSERT_TRUE(a) << error;
  auto b = MakeSelfSignedCertificate(&error);
  ASSERT_TRUE(b) << error;
  EXPECT_NE(a->certDer, b->certDer);
  EXPECT_NE(a->keyPem, b->keyPem);
  EXPECT_EQ(DerToPem(a->certDer), a->certPem);
  EXPECT_TRUE(ParseCertificatePem(a->certPem, &error)) << error;
  EXPECT_FALSE(ParseCertificatePem("not a certificate", &error));
  EXPECT_EQ(DerToPem("garbage"), "");
}

}  // namespace
