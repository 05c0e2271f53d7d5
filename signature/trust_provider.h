// The trust provider, bound on first use from wintrust.dll of the system folder (never from the
// folders a launch adds to the search), so that a process that verifies nothing maps no OpenSSL.
#pragma once

#include "trust/config.h"
#include "wintrust.h"

struct TrustProvider {
  decltype(&WinVerifyTrust) verifyTrust = nullptr;
  decltype(&WTHelperProvDataFromStateData) provDataFromStateData = nullptr;
  decltype(&WTHelperGetProvSignerFromChain) provSignerFromChain = nullptr;
  decltype(&WTHelperGetProvCertFromChain) provCertFromChain = nullptr;
  decltype(&CertGetCertificateContextProperty) certificateProperty = nullptr;
  decltype(&QvLoadTrustConfig) loadTrustConfig = nullptr;
  // False when the module or one of its entry points is missing: then nothing is trusted.
  bool Complete() const;
};

// Loads and binds once per process; a failed load is not tried again.
const TrustProvider& BoundTrustProvider();
