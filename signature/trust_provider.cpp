/*
 * Looks up six entry points in one module and keeps them in a table that the signature check calls
 * through. The table is filled once and then only read.
 */
#include "trust_provider.h"

#include "windows.h"

#include <mutex>

bool TrustProvider::Complete() const {
  return verifyTrust && provDataFromStateData && provSignerFromChain && provCertFromChain && certificateProperty &&
         loadTrustConfig;
}

const TrustProvider& BoundTrustProvider() {
  // Initialisation of a local static is thread-safe: callers arriving at the same time wait for
  // one binding. The module is not released here, since the table keeps pointers into it.
  static const TrustProvider provider = [] {
    TrustProvider bound;
    HMODULE module = LoadLibraryExW(u"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    using qv::modules::Proc;
    bound.verifyTrust = Proc<decltype(bound.verifyTrust)>(module, "WinVerifyTrust");
    bound.provDataFromStateData = Proc<decltype(bound.provDataFromStateData)>(module, "WTHelperProvDataFromStateData");
    bound.provSignerFromChain = Proc<decltype(bound.provSignerFromChain)>(module, "WTHelperGetProvSignerFromChain");
    bound.provCertFromChain = Proc<decltype(bound.provCertFromChain)>(module, "WTHelperGetProvCertFromChain");
    bound.certificateProperty = Proc<decltype(bound.certificateProperty)>(module, "CertGetCertificateContextProperty");
    bound.loadTrustConfig = Proc<decltype(bound.loadTrustConfig)>(module, "QvLoadTrustConfig");
    return bound;
  }();
  return provider;
}
