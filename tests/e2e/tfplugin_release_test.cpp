// The release artifacts: the zip and checksum files in the registry's names, a binary that
// needs nothing but the C library and carries no gRPC library, and that binary completing the
// handshake and answering GetSchema over mutual TLS.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "support/paths.h"
#include "support/test_host.h"

namespace {

namespace fs = std::filesystem;

const std::string kVersion = "0.1.0";

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class TfPluginReleaseE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    release_ = testsupport::buildDir() + "/release";
    zip_ = release_ + "/terraform-provider-ferrox_" + kVersion + "_linux_amd64.zip";
    if (!fs::exists(zip_))
      GTEST_SKIP() << "no release zip in " << release_
                   << " (the release target makes it; scripts/setup builds that target)";
    char tmpl[] = "/tmp/ferrox-release-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    run("cd '" + dir_ + "' && unzip -q '" + zip_ + "'");
    binary_ = dir_ + "/terraform-provider-ferrox_v" + kVersion;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string release_, zip_, dir_, binary_;
};

TEST_F(TfPluginReleaseE2E, ZipAndChecksumsHaveTheRegistryLayout) {
  std::string listing = run("unzip -Z1 '" + zip_ + "'");
  EXPECT_EQ(listing, "terraform-provider-ferrox_v" + kVersion + "\n");
  EXPECT_TRUE(fs::exists(release_ + "/terraform-provider-ferrox_" + kVersion + "_manifest.json"));
  std::string sums = release_ + "/terraform-provider-ferrox_" + kVersion + "_SHA256SUMS";
  ASSERT_TRUE(fs::exists(sums));
  std::string check = run("cd '" + release_ + "' && sha256sum -c '" + sums + "' 2>&1");
  EXPECT_NE(check.find("_linux_amd64.zip: OK"), std::string::npos) << check;
  EXPECT_NE(check.find("_manifest.json: OK"), std::string::npos) << check;
}

TEST_F(TfPluginReleaseE2E, BinaryNeedsOnlyTheCLibrary) {
  const std::set<std::string> allowed = {"linux-vdso.so.1",     "libc.so.6",  "libm.so.6",
                                         "libpthread.so.0",     "libdl.so.2", "librt.so.1",
                                         "ld-linux-x86-64.so.2"};
  std::istringstream ldd(run("ldd '" + binary_ + "'"));
  std::string line;
  int libraries = 0;
  while (std::getline(ldd, line)) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name.empty()) continue;
    ++libraries;
    name = fs::path(name).filename().string();
    EXPECT_TRUE(allowed.count(name)) << "the release binary needs " << line;
  }
  EXPECT_GT(libraries, 0);
}

TEST_F(TfPluginReleaseE2E, ZippedBinaryCompletesTheHandshake) {
  testsupport::HostOptions options;
  options.binary = binary_;
  testsupport::TestHost host(options);
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  EXPECT_EQ(host.handshake().version, "5");
  EXPECT_FALSE(host.handshake().certPem.empty());
  tfplugin5::GetProviderSchema::Response resp;
  grpc::Status st = host.getSchema(&resp);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(resp.resource_schemas_size(), 5);
}

// The plugin serves gRPC with its own server on protobuf's lite runtime: the zipped binary
// carries neither the gRPC library (its channel settings) nor the full protobuf runtime (its
// descriptor of descriptors).
TEST_F(TfPluginReleaseE2E, BinaryCarriesNeitherGrpcNorTheFullProtobufRuntime) {
  std::ifstream in(binary_, std::ios::binary);
  const std::string release(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(release.empty());
  for (const char* mark : {"grpc.max_receive_message_length", "google/protobuf/descriptor.proto"})
    EXPECT_EQ(release.find(mark), std::string::npos) << mark;
}

// Test hooks live in the test plugin only: neither the zipped binary nor the plugin the tests
// install into Terraform knows their variables.
TEST_F(TfPluginReleaseE2E, BinariesCarryNoTestHook) {
  auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string release = contents(binary_);
  const std::string installed = contents(testsupport::providerBinary());
  const std::string testPlugin = contents(testsupport::testPluginBinary());
  for (const std::string hook :
       {"FERROX_PLUGIN_TEST_STDOUT_FLOOD", "FERROX_PLUGIN_TEST_EXCHANGE_SECONDS"}) {
    EXPECT_EQ(release.find(hook), std::string::npos) << hook;
    EXPECT_EQ(installed.find(hook), std::string::npos) << hook;
    EXPECT_NE(testPlugin.find(hook), std::string::npos) << hook;
  }
  // No variable of the environment shortens the release plugin's exchange limits.
  EXPECT_EQ(release.find("EXCHANGE_SECONDS"), std::string::npos);
  EXPECT_EQ(installed.find("EXCHANGE_SECONDS"), std::string::npos);
}

}  // namespace
