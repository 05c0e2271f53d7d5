// Ciphertext text from outside: the hexadecimal reader and the decryption behind it.
#include "qvseal.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two input bytes make one UTF-16 unit and an odd last byte is dropped; a zero unit inside ends
  // the text early.
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  WCHAR buffer[64];
  QV_SEAL_DecryptFromHexStr(text.c_str(), 64, buffer);
  // Made once and reused for later inputs; its HexToBytes also takes odd digit counts, which the
  // export refuses.
  static CQVCrypto* crypto = [] {
    CQVCrypto* made = nullptr;
    QV_CreateCrypto(&made, 0, 0);
    return made;
  }();
  if (!crypto) return 0;
  BYTE* bytes = nullptr;
  DWORD count = 0;
  if (SUCCEEDED(crypto->HexToBytes(text.c_str(), &bytes, &count))) {
    LPWSTR plain = nullptr;
    if (SUCCEEDED(crypto->DecryptToString(bytes, count, &plain))) crypto->FreeBuffer(plain);
    crypto->FreeBuffer(bytes);
  }
  return 0;
}
