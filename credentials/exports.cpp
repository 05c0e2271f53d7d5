// The exports of QVSEAL.dll. The two one-call exports use a crypto object private to their
// thread, so they may run on any number of threads; it keeps its key object while the key each
// call reads stays the same.
#include "crypto.h"
#include "hex.h"
#include "host.h"
#include "key_material.h"
#include "win32/modules.h"

#include <cstring>
#include <string>

using qvseal::CQVSEALCrypto_MS;

namespace {

constexpr LONG kFailed = -1;
constexpr LONG kTooSmall = -2;

// The buffer protocol: a capacity of 0 or no buffer measures; the text goes in only with its
// terminator. Write puts the length units of the text into the buffer.
template <typename Writer>
LONG Deliver(size_t length, DWORD capacity, LPWSTR buffer, Writer write) {
  if (length > 0x7FFFFFFF) return kFailed;
  if (capacity == 0 || !buffer) return LONG(length);
  if (length >= capacity) return kTooSmall;
  write(buffer);
  buffer[length] = 0;
  return LONG(length);
}

LONG DeliverText(LPCWSTR text, DWORD capacity, LPWSTR buffer) {
  size_t length = std::char_traits<char16_t>::length(text);
  return Deliver(length, capacity, buffer, [&](LPWSTR to) { std::memcpy(to, text, length * sizeof(WCHAR)); });
}

// Owns both intermediate buffers of one export call; every path releases them, wiped, since one
// of them holds the password.
struct ExportCall {
  CQVSEALCrypto_MS* crypto = CQVSEALCrypto_MS::ForThisThread();
  BYTE* bytes = nullptr;
  DWORD byteCount = 0;
  LPWSTR text = nullptr;
  size_t textSize = 0;  // bytes of text when known, else up to its terminator

  ~ExportCall() {
    if (!crypto) return;
    if (bytes) explicit_bzero(bytes, byteCount);
    if (text) explicit_bzero(text, textSize ? textSize : std::char_traits<char16_t>::length(text) * sizeof(WCHAR));
    crypto->FreeBuffer(bytes);
    crypto->FreeBuffer(text);
  }
};

}  // namespace

extern "C" {

QV_EXPORT HRESULT WINAPI QV_CreateCrypto(CQVCrypto** crypto, DWORD, DWORD) {
  if (!crypto) return E_FAIL;
  *crypto = nullptr;
  CQVSEALCrypto_MS* object = CQVSEALCrypto_MS::Create();
  if (!object) return E_FAIL;
  if (FAILED(object->InitAesProvider())) {
    object->Destroy(1);
    return E_FAIL;
  }
  *crypto = object;
  return S_OK;
}

QV_EXPORT LONG WINAPI QV_SEAL_EncryptToHexStr(LPCWSTR plaintext, DWORD capacity, LPWSTR buffer) {
  qvseal::KeyMaterialScope material;
  ExportCall call;
  if (!call.crypto) return kFailed;
  if (FAILED(call.crypto->EncryptString(plaintext, &call.bytes, &call.byteCount)) || call.byteCount == 0)
    return kFailed;
  // The digits go straight into the caller's buffer, as BytesToHex would make them.
  return Deliver(2 * size_t(call.byteCount), capacity, buffer,
                 [&](LPWSTR to) { qvseal::WriteHex(call.bytes, call.byteCount, to); });
}

// An odd number of digits is no ciphertext, even when the bytes it would give decrypt.
QV_EXPORT LONG WINAPI QV_SEAL_DecryptFromHexStr(LPCWSTR hexText, DWORD capacity, LPWSTR buffer) {
  qvseal::KeyMaterialScope material;
  ExportCall call;
  if (!call.crypto) return kFailed;
  if (hexText && std::char_traits<char16_t>::length(hexText) % 2) return kFailed;
  if (FAILED(call.crypto->HexToBytes(hexText, &call.bytes, &call.byteCount)) || call.byteCount == 0 ||
      FAILED(call.crypto->DecryptToSizedString(call.bytes, call.byteCount, &call.text, &call.textSize)))
    return kFailed;
  return DeliverText(call.text, capacity, buffer);
}

}  // extern "C"

namespace {
const qv::modules::Ordinal kOrdinals[] = {
    {1, "QV_CreateCrypto"},
    {2, "QV_SEAL_EncryptToHexStr"},
    {3, "QV_SEAL_DecryptFromHexStr"},
};
}  // namespace
QV_MODULE_ORDINALS(kOrdinals)
