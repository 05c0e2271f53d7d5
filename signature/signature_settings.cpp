// The built-in signers and the runtime's library names, in one place. A deployment pins its own
// four signers in the trust configuration file (PinnedSigners) instead.
#include "signature_settings.h"

const std::array<const WCHAR*, 8> RuntimeDllList = {
    u"qvrun.dll",    u"qvbase.dll",       u"qvgrid.dll",         u"qvtexts.dll",
    u"msvcp140.dll", u"VCRUNTIME140.dll", u"VCRUNTIME140_1.dll", u"msvcp140_1.dll",
};

// SHA-1 thumbprints of the certificates that sign the product's releases.
const std::array<const char*, 4> kBuiltInPinnedSigners = {
    "3c5e1f0d9a7b42e8c6d0f1a2b3c4d5e6f7081929",
    "8e41d7a0b2c9f3e5d6a7b8c9d0e1f2a3b4c5d6e7",
    "d02f6b8e4a1c3e5f7092b4d6f8a0c2e4f6081a3c",
    "5b9d3f7a1e0c2b4d6f8091a3c5e7f9b1d3f5a7c9",
};
