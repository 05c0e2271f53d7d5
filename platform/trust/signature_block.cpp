#include "trust/signature_block.h"

namespace qv::trust {

std::optional<SignatureBlock> FindSignatureBlock(std::span<const uint8_t> file) {
  if (file.size() < kSignatureTrailerSize) return std::nullopt;
  auto trailer = file.last<kSignatureTrailerSize>();
  std::optional<uint32_t> derSize = ParseSignatureTrailer(trailer);
  if (!derSize || *derSize == 0 || *derSize > file.size() - kSignatureTrailerSize) return std::nullopt;
  return SignatureBlock{file.size() - kSignatureTrailerSize - *derSize, *derSize};
}

std::vector<uint8_t> MakeSignatureTrailer(uint32_t derSize) {
  std::vector<uint8_t> trailer = {uint8_t(derSize >> 24), uint8_t(derSize >> 16),
                                  uint8_t(derSize >> 8), uint8_t(derSize)};
  trailer.insert(trailer.end(), kSignatureMagic, kSignatureMagic + kSignatureMagicSize);
  return trailer;
}

}  // namespace qv::trust
