// The signature block that ends a signed executable or library, the way Linux appends module
// signatures:
//
//   [signed content][CMS SignedData, DER][trailer, 32 bytes]
//
// The SignedData is detached and covers every byte of the signed content, which is every byte
// of the file before the block. The trailer is the length of the DER SignedData as a 32-bit
// big-endian number, then the 28 bytes of kSignatureMagic (no terminating NUL). The block's
// size (DER + trailer) is what Windows calls the size of the certificate table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace qv::trust {

inline constexpr char kSignatureMagic[] = "~Quivane signature appended~";
inline constexpr size_t kSignatureMagicSize = sizeof(kSignatureMagic) - 1;
inline constexpr size_t kSignatureTrailerSize = 4 + kSignatureMagicSize;
static_assert(kSignatureTrailerSize == 32);

struct SignatureBlock {
  size_t contentSize;  // the signed bytes: [0, contentSize)
  size_t derSize;      // the SignedData at [contentSize, contentSize + derSize)
  size_t BlockSize() const { return derSize + kSignatureTrailerSize; }
};

// The DER length a trailer announces, or nothing when the bytes are not a trailer. Inline, so
// that a reader of trailers needs no OpenSSL.
inline std::optional<uint32_t> ParseSignatureTrailer(std::span<const uint8_t, kSignatureTrailerSize> trailer) {
  if (std::memcmp(trailer.data() + 4, kSignatureMagic, kSignatureMagicSize) != 0) return std::nullopt;
  return uint32_t(trailer[0]) << 24 | uint32_t(trailer[1]) << 16 | uint32_t(trailer[2]) << 8 | uint32_t(trailer[3]);
}
// The block at the end of a whole file, or nothing when the file is not signed (no trailer, or
// a length that does not fit the file).
std::optional<SignatureBlock> FindSignatureBlock(std::span<const uint8_t> file);
std::vector<uint8_t> MakeSignatureTrailer(uint32_t derSize);

}  // namespace qv::trust
