#include "crypto.h"

#include "cng.h"
#include "hex.h"
#include "host.h"
#include "key_material.h"

#include <cstring>
#include <new>
#include <string>

namespace qvseal {
namespace {

size_t TextLength(LPCWSTR text) { return std::char_traits<char16_t>::length(text); }

// Counts in 64 bits, so that no size wraps in the 32-bit build.
template <typename T>
T* HostAllocArray(uint64_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(HostAlloc(count * sizeof(T)));
}

// In a time that does not depend on where they differ: one of them is a key.
bool SameKeys(const BYTE* a, const BYTE* b) {
  static_assert(kKeyLength % sizeof(uint64_t) == 0);
  uint64_t difference = 0;
  for (size_t i = 0; i < kKeyLength; i += sizeof(uint64_t)) {
    uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    difference |= x ^ y;
    asm("" : "+r"(difference));  // no early exit
  }
  return difference == 0;
}

}  // namespace

// -- CQVSEALCrypto

HRESULT CQVSEALCrypto::Fail(const char16_t* message) {
  lastError_ = message;
  return E_FAIL;
}

HRESULT CQVSEALCrypto::BytesToHex(const BYTE* bytes, DWORD count, LPWSTR* text) {
  lastError_ = nullptr;
  *text = nullptr;
  if (!bytes || count == 0) return Fail(kEmptyInput);
  WCHAR* hex = HostAllocArray<WCHAR>(2 * uint64_t(count) + 1);
  if (!hex) return Fail(kAllocFailed);
  WriteHex(bytes, count, hex);
  hex[2 * size_t(count)] = 0;
  *text = hex;
  return S_OK;
}

// A text that ends after the first digit of a pair gives that digit as the high nibble of a last
// byte; callers that need whole pairs check the digit count first.
HRESULT CQVSEALCrypto::HexToBytes(LPCWSTR text, BYTE** bytes, DWORD* count) {
  lastError_ = nullptr;
  *bytes = nullptr;
  *count = 0;
  if (!text || !*text) return Fail(kEmptyInput);
  size_t length = TextLength(text);
  // The byte count is 32-bit.
  BYTE* out = uint64_t(length) / 2 < 0xFFFFFFFFu ? HostAllocArray<BYTE>(length) : nullptr;
  if (!out) return Fail(kAllocFailed);
  std::memset(out, 0, length);
  DWORD made = 0;
  for (size_t i = 0; i < length; i += 2) {
    int high = HexDigitValue(text[i]);
    int low = i + 1 < length ? HexDigitValue(text[i + 1]) : 0;
    if (high < 0 || low < 0) {
      HostFree(out);
      return Fail(kInvalidHex);
    }
    out[made++] = BYTE(high << 4 | low);
  }
  *bytes = out;
  *count = made;
  return S_OK;
}

void CQVSEALCrypto::GetLastErrorText(LPWSTR* text) {
  if (!text) return;
  *text = nullptr;
  if (!lastError_) return;
  size_t units = TextLength(lastError_) + 1;
  if (WCHAR* copy = HostAllocArray<WCHAR>(units)) {
    std::memcpy(copy, lastError_, units * sizeof(WCHAR));
    *text = copy;
  }
}

void CQVSEALCrypto::FreeBuffer(void* buffer) {
  if (buffer) HostFree(buffer);
}

// -- CQVSEALCrypto_MS

CQVSEALCrypto_MS* CQVSEALCrypto_MS::Create() {
  void* block = HostAlloc(sizeof(CQVSEALCrypto_MS));
  return block ? new (block) CQVSEALCrypto_MS : nullptr;
}

// The exports' object of one thread, with its buffers: thread storage, so that keeping it holds no
// host block. A provider whose key objects are larger than this fails to prepare here.
struct CQVSEALCrypto_MS::Kept {
  Kept() { object.kept_ = this; }
  ~Kept() { Release(); }
  void Release() {
    object.ReleaseCipher();
    explicit_bzero(key, sizeof key);
  }

  CQVSEALCrypto_MS object;
  alignas(16) BYTE keyObject[512];
  BYTE iv[kIvLength];
  BYTE key[kKeyLength];  // what the key object was made from
};

BYTE* CQVSEALCrypto_MS::NewKeyObject() {
  if (!kept_) return HostAllocArray<BYTE>(keyObjectLength_);
  return keyObjectLength_ <= sizeof kept_->keyObject ? kept_->keyObject : nullptr;
}

BYTE* CQVSEALCrypto_MS::NewIv() { return kept_ ? kept_->iv : HostAllocArray<BYTE>(blockLength_); }

// The key goes before its key-object buffer.
void CQVSEALCrypto_MS::ReleaseCipher() {
  const CngEntryPoints& cng = BoundCngEntryPoints();
  if (key_) cng.DestroyKey(key_);
  if (algorithm_) cng.CloseAlgorithmProvider(algorithm_, 0);
  key_ = nullptr;
  algorithm_ = nullptr;
  if (kept_) {
    if (keyObject_) explicit_bzero(keyObject_, keyObjectLength_);
  } else {
    HostFreeWiped(keyObject_, keyObjectLength_);
    HostFree(iv_);
  }
  keyObject_ = nullptr;
  iv_ = nullptr;
}

void CQVSEALCrypto_MS::Destroy(unsigned flags) {
  ReleaseCipher();
  this->~CQVSEALCrypto_MS();
  if (flags & 1) HostFree(this);
}

HRESULT CQVSEALCrypto_MS::InitAesProvider() {
  BYTE key[kKeyLength];
  HRESULT result = BoundCngEntryPoints().Complete() && ReadCredentialKey(key) ? Prepare(key) : E_FAIL;
  explicit_bzero(key, sizeof key);
  return result;
}

// Opens the provider and makes the key object; on failure releases what it made.
HRESULT CQVSEALCrypto_MS::Prepare(const BYTE* key) {
  const CngEntryPoints& cng = BoundCngEntryPoints();
  static const WCHAR kCbc[] = BCRYPT_CHAIN_MODE_CBC;
  static_assert(sizeof kCbc == 32);
  DWORD got = 0;
  bool ready =
      BCRYPT_SUCCESS(cng.OpenAlgorithmProvider(&algorithm_, BCRYPT_AES_ALGORITHM, nullptr, 0)) &&
      BCRYPT_SUCCESS(cng.SetProperty(algorithm_, BCRYPT_CHAINING_MODE,
                                     reinterpret_cast<PUCHAR>(const_cast<WCHAR*>(kCbc)), sizeof kCbc, 0)) &&
      BCRYPT_SUCCESS(cng.GetProperty(algorithm_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&keyObjectLength_),
                                     sizeof keyObjectLength_, &got, 0)) &&
      (keyObject_ = NewKeyObject()) != nullptr &&
      BCRYPT_SUCCESS(cng.GenerateSymmetricKey(algorithm_, &key_, keyObject_, keyObjectLength_, const_cast<PUCHAR>(key),
                                              kKeyLength, 0)) &&
      BCRYPT_SUCCESS(cng.GetProperty(algorithm_, BCRYPT_BLOCK_LENGTH, reinterpret_cast<PUCHAR>(&blockLength_),
                                     sizeof blockLength_, &got, 0)) &&
      blockLength_ - 1 < kIvLength /* 1 to 16 */ && (iv_ = NewIv()) != nullptr;
  if (ready) return S_OK;
  ReleaseCipher();
  return E_FAIL;
}

CQVSEALCrypto_MS* CQVSEALCrypto_MS::ForThisThread() {
  thread_local Kept kept;
  CQVSEALCrypto_MS& object = kept.object;
  BYTE key[kKeyLength];
  if (!BoundCngEntryPoints().Complete() || !ReadCredentialKey(key)) {
    kept.Release();
    return nullptr;
  }
  HRESULT result = S_OK;
  if (!object.key_ || !SameKeys(key, kept.key)) {
    kept.Release();
    std::memcpy(kept.key, key, kKeyLength);
    result = object.Prepare(key);
  }
  explicit_bzero(key, sizeof key);
  return SUCCEEDED(result) ? &object : nullptr;
}

// Before every call: CNG leaves the chaining value in the IV buffer.
bool CQVSEALCrypto_MS::ResetIv() {
  BYTE iv[kIvLength];
  if (!ReadCredentialIv(iv)) return false;
  std::memcpy(iv_, iv, blockLength_);
  return true;
}

HRESULT CQVSEALCrypto_MS::EncryptString(LPCWSTR text, BYTE** bytes, DWORD* count) {
  lastError_ = nullptr;
  *bytes = nullptr;
  *count = 0;
  if (!text) return Fail(kEmptyInput);
  size_t length = TextLength(text);
  if (length > 0x7FFFFFF0u || !ResetIv()) return Fail(kEncryptFailed);
  const CngEntryPoints& cng = BoundCngEntryPoints();
  PUCHAR input = reinterpret_cast<PUCHAR>(const_cast<WCHAR*>(text));
  // Block padding adds 1 to a whole block, so the size needs no measuring call.
  DWORD inputSize = DWORD(length * sizeof(WCHAR));
  DWORD size = inputSize + blockLength_ - inputSize % blockLength_;
  BYTE* out = HostAllocArray<BYTE>(size);
  if (!out) return Fail(kAllocFailed);
  if (!BCRYPT_SUCCESS(
          cng.Encrypt(key_, input, inputSize, nullptr, iv_, blockLength_, out, size, &size, BCRYPT_BLOCK_PADDING))) {
    HostFree(out);
    return Fail(kEncryptFailed);
  }
  *bytes = out;
  *count = size;
  return S_OK;
}

// The result is read as a wide text: it ends in a whole zero unit, and a zero character inside
// the plaintext ends it early.
HRESULT CQVSEALCrypto_MS::DecryptToString(const BYTE* bytes, DWORD count, LPWSTR* text) {
  size_t size = 0;
  return DecryptToSizedString(bytes, count, text, &size);
}

HRESULT CQVSEALCrypto_MS::DecryptToSizedString(const BYTE* bytes, DWORD count, LPWSTR* text, size_t* textSize) {
  lastError_ = nullptr;
  *text = nullptr;
  *textSize = 0;
  if (!ResetIv()) return Fail(kDecryptFailed);
  const CngEntryPoints& cng = BoundCngEntryPoints();
  PUCHAR input = const_cast<PUCHAR>(bytes);
  DWORD size = 0;
  if (!BCRYPT_SUCCESS(
          cng.Decrypt(key_, input, count, nullptr, iv_, blockLength_, nullptr, 0, &size, BCRYPT_BLOCK_PADDING)))
    return Fail(kDecryptFailed);
  BYTE* work = HostAllocArray<BYTE>(size);
  if (!work) return Fail(kAllocFailed);
  DWORD plain = 0;
  if (!BCRYPT_SUCCESS(
          cng.Decrypt(key_, input, count, nullptr, iv_, blockLength_, work, size, &plain, BCRYPT_BLOCK_PADDING))) {
    HostFreeWiped(work, size);
    return Fail(kDecryptFailed);
  }
  uint64_t resultSize = uint64_t(plain) + 2 + (plain & 1);
  BYTE* result = HostAllocArray<BYTE>(resultSize);
  if (!result) {
    HostFreeWiped(work, size);
    return Fail(kAllocFailed);
  }
  std::memcpy(result, work, plain);
  std::memset(result + plain, 0, resultSize - plain);
  HostFreeWiped(work, size);
  *text = reinterpret_cast<LPWSTR>(result);
  *textSize = size_t(resultSize);
  return S_OK;
}

}  // namespace qvseal
