// No bcrypt.dll to be found: every call fails, and the failed load is not tried again once the
// module could be found.
#include "qvseal.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

namespace {

TEST(QvsealMissingModule, EveryCallFailsAndTheLoadIsNotRetried) {
  qv::settings::Override("SystemFolder", QV_EMPTY_FOLDER);
  CQVCrypto* crypto = nullptr;
  EXPECT_EQ(QV_CreateCrypto(&crypto, 0, 0), E_FAIL);
  EXPECT_EQ(crypto, nullptr);
  EXPECT_EQ(QV_SEAL_EncryptToHexStr(u"password", 0, nullptr), -1);
  qv::settings::Override("SystemFolder", std::nullopt);  // the real module is there again
  EXPECT_EQ(QV_CreateCrypto(&crypto, 0, 0), E_FAIL);
  EXPECT_EQ(QV_SEAL_DecryptFromHexStr(u"eb552c42ae980532d711e1c55545ac5f", 0, nullptr), -1);
}

}  // namespace
