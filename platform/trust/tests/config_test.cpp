/*
 * Writes small configuration files, points the TrustConfigFile setting at them and checks what
 * LoadTrustConfig makes of them. The loader keeps its last result for the whole process, so
 * rewriting one path also tests that changed content is noticed.
 */
#include "trust/config.h"

#include "test_ca.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

class TrustConfigTest : public ::testing::Test {
 protected:
  std::string WriteConfig(const std::string& text) {
    std::string path = (temp.Path() / "trust.ini").string();
    std::ofstream(path) << text;
    qv::settings::Override("TrustConfigFile", path);
    return path;
  }
  // The override would otherwise outlast the test and name a file in a deleted folder.
  ~TrustConfigTest() override { qv::settings::Override("TrustConfigFile", std::nullopt); }
  qv::test::TempFolder temp;
};

TEST_F(TrustConfigTest, StoreFolderIsTakenFromTheFilesFolderWhenRelative) {
  WriteConfig("TrustStore = roots\n");
  EXPECT_EQ(qv::trust::LoadTrustConfig().storeFolder, (temp.Path() / "roots").string());
  WriteConfig("TrustStore = /etc/qv-trust\n");
  EXPECT_EQ(qv::trust::LoadTrustConfig().storeFolder, "/etc/qv-trust");
  EXPECT_FALSE(qv::trust::LoadTrustConfig().pinnedSigners);
}

TEST_F(TrustConfigTest, PinnedSignersReplaceOnlyAsFour) {
  const std::string a(40, 'a'), b(40, 'b'), c(40, 'c'), D(40, 'D');
  // The uneven blanks around the commas must be trimmed, while the capital D entry must keep its
  // case.
  WriteConfig("PinnedSigners = " + a + ", " + b + "," + c + " ,  " + D + "\n");
  EXPECT_EQ(*qv::trust::LoadTrustConfig().pinnedSigners, (std::vector<std::string>{a, b, c, D}));
  // Two entries still give a value, an empty list, which differs from no PinnedSigners line.
  WriteConfig("PinnedSigners = " + a + ", " + b + "\n");
  EXPECT_TRUE(qv::trust::LoadTrustConfig().pinnedSigners->empty());
}

TEST_F(TrustConfigTest, FileIsNeverNamedByTheEnvironment) {
  std::string path = WriteConfig("TrustStore = roots\n");
  qv::settings::Override("TrustConfigFile", std::nullopt);
  // The variable names a file that would set a store folder, so an empty result shows it was
  // ignored.
  setenv("QV_TrustConfigFile", path.c_str(), 1);
  qv::trust::TrustConfig config = qv::trust::LoadTrustConfig();
  unsetenv("QV_TrustConfigFile");
  EXPECT_EQ(config.storeFolder, "");
}

}  // namespace
