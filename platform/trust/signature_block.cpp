/*
 * Finds and writes the end of a signed file by lengths and magic alone; whether the DER bytes are
 * a signature is left to the caller.
 */
#include "trust/signature_block.h"

#include <algorithm>

namespace qv::trust {

std::optional<SignatureBlock> FindSignatureBlock(std::span<const uint8_t> file) {
  if (file.size() < kSignatureTrailerSize) return std::nullopt;
  auto trailer = file.last<kSignatureTrailerSize>();
  std::optional<uint32_t> derSize = ParseSignatureTrailer(trailer);
  // The size check above keeps this subtraction from wrapping: a 44-byte file leaves room for at
  // most 12 DER bytes.
  if (!derSize || *derSize == 0 || *derSize > file.size() - kSignatureTrailerSize) return std::nullopt;
  return SignatureBlock{file.size() - kSignatureTrailerSize - *derSize, *derSize};
}

std::vector<uint8_t> MakeSignatureTrailer(uint32_t derSize) {
  std::vector<uint8_t> trailer(kSignatureTrailerSize);
  for (int i = 0; i < 4; ++i) trailer[size_t(i)] = uint8_t(derSize >> (24 - 8 * i));
  std::copy_n(kSignatureMagic, kSignatureMagicSize, trailer.begin() + 4);
  return trailer;
}

}  // namespace qv::trust
