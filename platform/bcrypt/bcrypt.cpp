// bcrypt.dll: the CNG AES provider (CBC, optional PKCS #7 block padding) over OpenSSL EVP.
// The key object lives in the caller's buffer, as CNG keeps it, and the chaining value goes back
// into the caller's IV buffer after each call (or into the key object when no IV is given).
#include "bcrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

constexpr ULONG kBlockLength = 16;
constexpr uint32_t kProviderMagic = 0x41455350;  // "PSEA"
constexpr uint32_t kKeyMagic = 0x4145534B;       // "KSEA"

struct AlgorithmProvider {
  uint32_t magic = kProviderMagic;
};

// Lives in the caller's key-object buffer (ObjectLength bytes).
struct KeyObject {
  uint32_t magic;
  uint32_t keyLength;
  unsigned char key[32];
  unsigned char chainingValue[kBlockLength];  // the IV of calls that pass none
  // A padded context per direction, keyed at its first call and kept until the key is destroyed,
  // which frees it wiped: later calls give it only their IV. A call that finds them in use by
  // another thread makes a context of its own.
  EVP_CIPHER_CTX* contexts[2];
  std::atomic<bool> busy;
};

uint32_t MagicOf(const void* handle) {
  uint32_t magic = 0;
  std::memcpy(&magic, handle, sizeof magic);
  return magic;
}

AlgorithmProvider* ProviderFrom(BCRYPT_HANDLE handle) {
  if (!handle || MagicOf(handle) != kProviderMagic) return nullptr;
  return static_cast<AlgorithmProvider*>(handle);
}

KeyObject* KeyFrom(BCRYPT_HANDLE handle) {
  if (!handle || MagicOf(handle) != kKeyMagic) return nullptr;
  return static_cast<KeyObject*>(handle);
}

// Compares up to the name's terminator, without measuring it first.
bool NameIs(LPCWSTR name, std::u16string_view expected) {
  if (!name) return false;
  for (WCHAR c : expected)
    if (*name++ != c) return false;
  return *name == 0;
}

// Whether a wide-text property value (up to its terminator within the given bytes) is the text;
// read in place, as the caller's bytes need not be aligned.
bool WideValueIs(const PUCHAR bytes, ULONG count, std::u16string_view text) {
  const size_t units = count / sizeof(WCHAR);
  for (size_t i = 0; i < units; ++i) {
    WCHAR unit;
    std::memcpy(&unit, bytes + i * sizeof unit, sizeof unit);
    if (i == text.size()) return unit == 0;
    if (unit == 0 || unit != text[i]) return false;
  }
  return units == text.size();
}

NTSTATUS PutDword(DWORD value, PUCHAR output, ULONG capacity, ULONG* written) {
  *written = sizeof value;
  if (!output) return STATUS_SUCCESS;
  if (capacity < sizeof value) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(output, &value, sizeof value);
  return STATUS_SUCCESS;
}

// Fetched once per process: an implicit fetch (EVP_aes_256_cbc()) looks the algorithm up by name
// in the provider store at every initialisation.
const EVP_CIPHER* CipherFor(uint32_t keyLength) {
  static EVP_CIPHER* const kCiphers[3] = {EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr),
                                          EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr),
                                          EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)};
  switch (keyLength) {
    case 16: return kCiphers[0];
    case 24: return kCiphers[1];
    case 32: return kCiphers[2];
    default: return nullptr;
  }
}

// Plaintext passes through these, so they are wiped before the memory goes back. The short texts
// of the usual callers stay on the stack.
class WipedBytes {
 public:
  explicit WipedBytes(size_t count)
      : heap_(count > sizeof local_ ? new (std::nothrow) unsigned char[count] : nullptr),
        data_(heap_                   ? heap_.get()
              : count > sizeof local_ ? nullptr
                                      : local_),
        size_(data_ ? count : 0) {}
  ~WipedBytes() {
    if (size_) OPENSSL_cleanse(data_, size_);
  }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;

  // False when the memory could not be had.
  bool Held(size_t count) const { return size_ == count; }
  unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char local_[256];
  std::unique_ptr<unsigned char[]> heap_;
  unsigned char* data_;
  size_t size_;
};

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

enum class Direction { Encrypt, Decrypt };

// The output size the call produces (for decryption with padding: at most this).
NTSTATUS OutputSize(Direction direction, ULONG inputSize, bool padding, ULONG* size) {
  if (inputSize > ULONG(INT_MAX) - 2 * kBlockLength) return STATUS_INVALID_BUFFER_SIZE;
  if (direction == Direction::Encrypt) {
    if (!padding && inputSize % kBlockLength) return STATUS_INVALID_BUFFER_SIZE;
    *size = padding ? inputSize + kBlockLength - inputSize % kBlockLength : inputSize;
    return STATUS_SUCCESS;
  }
  if (inputSize % kBlockLength || (padding && inputSize == 0)) return STATUS_INVALID_BUFFER_SIZE;
  *size = inputSize;
  return STATUS_SUCCESS;
}

// The key's kept context for the direction, keyed on first use; null when OpenSSL fails.
EVP_CIPHER_CTX* KeptContext(KeyObject& key, int encrypt) {
  EVP_CIPHER_CTX*& context = key.contexts[encrypt];
  if (context) return context;
  context = EVP_CIPHER_CTX_new();
  if (context && EVP_CipherInit_ex(context, CipherFor(key.keyLength), nullptr, key.key, nullptr, encrypt) != 1) {
    EVP_CIPHER_CTX_free(context);
    context = nullptr;
  }
  return context;
}

// Holds the key's kept contexts for one padded call, when no other thread has them.
class KeptContexts {
 public:
  KeptContexts(KeyObject& key, bool padding)
      : key_(padding && !key.busy.exchange(true, std::memory_order_acquire) ? &key : nullptr) {}
  ~KeptContexts() {
    if (key_) key_->busy.store(false, std::memory_order_release);
  }
  KeptContexts(const KeptContexts&) = delete;
  KeptContexts& operator=(const KeptContexts&) = delete;

  EVP_CIPHER_CTX* For(int encrypt) const { return key_ ? KeptContext(*key_, encrypt) : nullptr; }

 private:
  KeyObject* key_;
};

// Runs the cipher over a copy of the input (CNG allows input and output to overlap).
NTSTATUS RunCipher(Direction direction, KeyObject& key, const unsigned char* iv, bool padding, const WipedBytes& input,
                   WipedBytes& output, ULONG* produced) {
  int encrypt = direction == Direction::Encrypt ? 1 : 0;
  KeptContexts kept(key, padding);
  EVP_CIPHER_CTX* context = kept.For(encrypt);
  CipherContext owned(context ? nullptr : EVP_CIPHER_CTX_new());
  if (!context) {
    context = owned.get();
    if (!context) return STATUS_NO_MEMORY;
    if (EVP_CipherInit_ex(context, CipherFor(key.keyLength), nullptr, key.key, iv, encrypt) != 1)
      return STATUS_INVALID_PARAMETER;
    if (!padding) EVP_CIPHER_CTX_set_padding(context, 0);  // on by default; setting it is a parameter search
  } else if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, iv, encrypt) != 1) {
    return STATUS_INVALID_PARAMETER;
  }
  int updated = 0, finished = 0;
  if (EVP_CipherUpdate(context, output.data(), &updated, input.data(), int(input.size())) != 1)
    return STATUS_INVALID_PARAMETER;
  if (EVP_CipherFinal_ex(context, output.data() + updated, &finished) != 1)
    return direction == Direction::Decrypt ? STATUS_DATA_ERROR : STATUS_INVALID_PARAMETER;
  *produced = ULONG(updated + finished);
  return STATUS_SUCCESS;
}

NTSTATUS Crypt(Direction direction, BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, VOID* pPaddingInfo,
               PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags) {
  KeyObject* key = KeyFrom(hKey);
  if (!key) return STATUS_INVALID_HANDLE;
  if (pPaddingInfo || (dwFlags & ~ULONG(BCRYPT_BLOCK_PADDING)) || !pcbResult || (!pbInput && cbInput) ||
      (pbIV && cbIV != kBlockLength))
    return STATUS_INVALID_PARAMETER;
  bool padding = dwFlags & BCRYPT_BLOCK_PADDING;
  ULONG size = 0;
  if (NTSTATUS status = OutputSize(direction, cbInput, padding, &size); !BCRYPT_SUCCESS(status)) return status;
  *pcbResult = size;
  if (!pbOutput) return STATUS_SUCCESS;
  if (direction == Direction::Encrypt && cbOutput < size) return STATUS_BUFFER_TOO_SMALL;

  WipedBytes input(cbInput), output(size);
  if (!input.Held(cbInput) || !output.Held(size)) return STATUS_NO_MEMORY;
  if (cbInput) std::memcpy(input.data(), pbInput, cbInput);
  unsigned char* chaining = pbIV ? pbIV : key->chainingValue;
  ULONG produced = 0;
  if (NTSTATUS status = RunCipher(direction, *key, chaining, padding, input, output, &produced);
      !BCRYPT_SUCCESS(status))
    return status;
  if (produced > cbOutput) return STATUS_BUFFER_TOO_SMALL;
  if (produced) std::memcpy(pbOutput, output.data(), produced);
  // The chaining value for the next call is the last ciphertext block.
  const WipedBytes& ciphertext = direction == Direction::Encrypt ? output : input;
  if (ciphertext.size()) std::memcpy(chaining, ciphertext.data() + ciphertext.size() - kBlockLength, kBlockLength);
  *pcbResult = produced;
  return STATUS_SUCCESS;
}

}  // namespace

extern "C" {

NTSTATUS WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* phAlgorithm, LPCWSTR pszAlgId, LPCWSTR pszImplementation,
                                            ULONG dwFlags) {
  if (!phAlgorithm || !pszAlgId || dwFlags) return STATUS_INVALID_PARAMETER;
  *phAlgorithm = nullptr;
  if (!NameIs(pszAlgId, BCRYPT_AES_ALGORITHM) || pszImplementation) return STATUS_NOT_FOUND;
  AlgorithmProvider* provider = new (std::nothrow) AlgorithmProvider;
  if (!provider) return STATUS_NO_MEMORY;
  *phAlgorithm = provider;
  return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwFlags) {
  AlgorithmProvider* provider = ProviderFrom(hAlgorithm);
  if (!provider) return STATUS_INVALID_HANDLE;
  if (dwFlags) return STATUS_INVALID_PARAMETER;
  provider->magic = 0;
  delete provider;
  return STATUS_SUCCESS;
}

// ChainingMode is the one settable property, on the provider or a key; CBC is the one mode.
NTSTATUS WINAPI BCryptSetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbInput, ULONG cbInput,
                                  ULONG dwFlags) {
  if (!ProviderFrom(hObject) && !KeyFrom(hObject)) return STATUS_INVALID_HANDLE;
  if (!pszProperty || (!pbInput && cbInput) || dwFlags) return STATUS_INVALID_PARAMETER;
  if (!NameIs(pszProperty, BCRYPT_CHAINING_MODE)) return STATUS_NOT_SUPPORTED;
  if (!WideValueIs(pbInput, cbInput, BCRYPT_CHAIN_MODE_CBC)) return STATUS_NOT_SUPPORTED;
  return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptGetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput, ULONG cbOutput,
                                  ULONG* pcbResult, ULONG dwFlags) {
  bool provider = ProviderFrom(hObject) != nullptr;
  if (!provider && !KeyFrom(hObject)) return STATUS_INVALID_HANDLE;
  if (!pszProperty || !pcbResult || dwFlags) return STATUS_INVALID_PARAMETER;
  if (NameIs(pszProperty, BCRYPT_BLOCK_LENGTH)) return PutDword(kBlockLength, pbOutput, cbOutput, pcbResult);
  if (NameIs(pszProperty, BCRYPT_OBJECT_LENGTH) && provider)
    return PutDword(sizeof(KeyObject), pbOutput, cbOutput, pcbResult);
  return STATUS_NOT_SUPPORTED;
}

NTSTATUS WINAPI BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE* phKey, PUCHAR pbKeyObject,
                                           ULONG cbKeyObject, PUCHAR pbSecret, ULONG cbSecret, ULONG dwFlags) {
  if (!ProviderFrom(hAlgorithm)) return STATUS_INVALID_HANDLE;
  if (!phKey || !pbKeyObject || !pbSecret || !CipherFor(cbSecret) || dwFlags ||
      reinterpret_cast<uintptr_t>(pbKeyObject) % alignof(KeyObject))
    return STATUS_INVALID_PARAMETER;
  *phKey = nullptr;
  if (cbKeyObject < sizeof(KeyObject)) return STATUS_BUFFER_TOO_SMALL;
  KeyObject* key = new (pbKeyObject) KeyObject{kKeyMagic, cbSecret, {}, {}, {}, false};
  std::memcpy(key->key, pbSecret, cbSecret);
  *phKey = key;
  return STATUS_SUCCESS;
}

// The key object's memory belongs to the caller; it is wiped here, not freed. Freeing a context
// wipes its key schedule.
NTSTATUS WINAPI BCryptDestroyKey(BCRYPT_KEY_HANDLE hKey) {
  KeyObject* key = KeyFrom(hKey);
  if (!key) return STATUS_INVALID_HANDLE;
  for (EVP_CIPHER_CTX* context : key->contexts) EVP_CIPHER_CTX_free(context);
  key->~KeyObject();
  OPENSSL_cleanse(key, sizeof *key);
  return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptEncrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, VOID* pPaddingInfo, PUCHAR pbIV,
                              ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags) {
  return Crypt(Direction::Encrypt, hKey, pbInput, cbInput, pPaddingInfo, pbIV, cbIV, pbOutput, cbOutput, pcbResult,
               dwFlags);
}

NTSTATUS WINAPI BCryptDecrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, VOID* pPaddingInfo, PUCHAR pbIV,
                              ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags) {
  return Crypt(Direction::Decrypt, hKey, pbInput, cbInput, pPaddingInfo, pbIV, cbIV, pbOutput, cbOutput, pcbResult,
               dwFlags);
}

}  // extern "C"
