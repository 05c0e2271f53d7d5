// A file's bytes as the trust provider reads them: the trailer, the block and the SignedData.
#include "../verify_image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::trust::TrustStore store = qv::trust::TrustStore::Load("");
  qv::trust::VerifyImage({data, size}, store, true);
  return 0;
}
