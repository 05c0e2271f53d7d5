// A test PKI in a temporary folder, named by the TrustConfigFile setting for the test's length.
#pragma once

#include "test_ca.h"
#include "win32/settings.h"
#include "win32/strings.h"
#include "wintrust.h"

#include <gtest/gtest.h>

// WinVerifyTrust as the signature check calls it; the state is closed again unless kept.
inline LONG Verify(const std::filesystem::path& path, DWORD revocation = WTD_REVOKE_WHOLECHAIN,
                   HANDLE* keptState = nullptr) {
  std::u16string wide = qv::text::FromUtf8(path.string());
  WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), wide.c_str(), nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = revocation;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(nullptr, &action, &data);
  if (keptState) {
    *keptState = data.hWVTStateData;
    return result;
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(nullptr, &action, &data);
  return result;
}

class TrustTest : public ::testing::Test {
 protected:
  TrustTest() : pki(temp.Path()) { qv::settings::Override("TrustConfigFile", pki.config.string()); }
  ~TrustTest() override { qv::settings::Override("TrustConfigFile", std::nullopt); }

  std::filesystem::path File(const std::string& name) const { return temp.Path() / name; }

  qv::testca::TempFolder temp;
  qv::testca::TestPki pki;
};
