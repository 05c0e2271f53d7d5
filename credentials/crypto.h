// The crypto object chain behind QV_CreateCrypto: CQVSEALCrypto adds the last error text and
// the hexadecimal conversions, CQVSEALCrypto_MS the cipher over the CNG AES provider.
#pragma once

#include "bcrypt.h"
#include "qvseal.h"

namespace qvseal {

// Abstract: only CQVSEALCrypto_MS objects exist, and its Destroy releases the whole object.
class CQVSEALCrypto : public CQVCrypto {
 public:
  HRESULT BytesToHex(const BYTE* bytes, DWORD count, LPWSTR* text) override;
  HRESULT HexToBytes(LPCWSTR text, BYTE** bytes, DWORD* count) override;
  void GetLastErrorText(LPWSTR* text) override;
  void FreeBuffer(void* buffer) override;

 protected:
  ~CQVSEALCrypto() = default;
  HRESULT Fail(const char16_t* message);

  const char16_t* lastError_ = nullptr;
};

class CQVSEALCrypto_MS final : public CQVSEALCrypto {
 public:
  void Destroy(unsigned flags) override;
  HRESULT EncryptString(LPCWSTR text, BYTE** bytes, DWORD* count) override;
  HRESULT DecryptToString(const BYTE* bytes, DWORD count, LPWSTR* text) override;
  // DecryptToString that also gives the result's size in bytes, so that all of it can be wiped
  // (a zero character inside the plaintext ends the text early).
  HRESULT DecryptToSizedString(const BYTE* bytes, DWORD count, LPWSTR* text, size_t* textSize);

  // A new object in host memory with every handle and buffer null; null when memory is short.
  static CQVSEALCrypto_MS* Create();
  HRESULT InitAesProvider();
  // The object the one-call exports of this thread share, ready for the key read now. Its
  // provider and key object are kept while that key stays the same; they are destroyed and
  // wiped when the key changes or cannot be read, and at thread exit. Null on failure. It lives
  // in thread storage: never Destroy it.
  static CQVSEALCrypto_MS* ForThisThread();

 private:
  struct Kept;

  ~CQVSEALCrypto_MS() = default;
  HRESULT Prepare(const BYTE* key);
  BYTE* NewKeyObject();
  BYTE* NewIv();
  void ReleaseCipher();
  bool ResetIv();

  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_KEY_HANDLE key_ = nullptr;
  BYTE* iv_ = nullptr;
  DWORD blockLength_ = 0;
  BYTE* keyObject_ = nullptr;
  DWORD keyObjectLength_ = 0;
  Kept* kept_ = nullptr;  // the thread storage of the buffers, or null: they are host blocks
};

// The error texts, exactly as callers show them.
inline constexpr char16_t kEmptyInput[] = u"Empty input pointer or data.";
inline constexpr char16_t kInvalidHex[] = u"Invalid hexstring data.";
inline constexpr char16_t kEncryptFailed[] = u"Error encrypting the string text";
inline constexpr char16_t kDecryptFailed[] = u"Error decrypting the string text";
inline constexpr char16_t kAllocFailed[] = u"Error allocating buffer";

}  // namespace qvseal
