// A test PKI in a temporary folder, named by the TrustConfigFile setting for the test's length.
#pragma once

#include "test_ca.h"
#include "win32/settings.h"
#include "wintrust.h"

#include <gtest/gtest.h>

using qv::testca::Verify;

class TrustTest : public ::testing::Test {
 protected:
  TrustTest() : pki(temp.Path()) { qv::settings::Override("TrustConfigFile", pki.config.string()); }
  ~TrustTest() override { qv::settings::Override("TrustConfigFile", std::nullopt); }

  std::filesystem::path File(const std::string& name) const { return temp.Path() / name; }

  qv::test::TempFolder temp;
  qv::testca::TestPki pki;
};
