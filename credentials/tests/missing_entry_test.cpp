// A bcrypt.dll without one of the eight entry points: every object and export call fails.
#include "qvseal.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

namespace {

TEST(QvsealMissingEntryPoint, EveryCallFails) {
  qv::settings::Override("SystemFolder", QV_PARTIAL_BCRYPT_FOLDER);
  for (int attempt = 0; attempt < 2; ++attempt) {
    CQVCrypto* crypto = reinterpret_cast<CQVCrypto*>(1);
    EXPECT_EQ(QV_CreateCrypto(&crypto, 0, 0), E_FAIL);
    EXPECT_EQ(crypto, nullptr);
    WCHAR buffer[80] = u"untouched";
    EXPECT_EQ(QV_SEAL_EncryptToHexStr(u"password", 80, buffer), -1);
    EXPECT_EQ(QV_SEAL_DecryptFromHexStr(u"eb552c42ae980532d711e1c55545ac5f", 80, buffer), -1);
    EXPECT_EQ(std::u16string(buffer), u"untouched");
  }
}

}  // namespace
