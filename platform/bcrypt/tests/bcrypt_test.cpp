/*
 * Checks the AES-CBC entry points against an independent reference cipher and against the status
 * codes they must answer for bad arguments. The provider tests open their own handle and probe
 * lookup, properties and key creation. The rest share a fixture that opens a provider, sizes the
 * key object, makes one key and releases them in reverse order. Its two helpers ask for the output
 * size first and then do the real call, passing the caller's IV through so that a test can see how
 * it changed. Since a successful call overwrites the IV, tests reload it before starting an
 * unrelated message.
 */
#include "bcrypt.h"
#include "reference_cbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using qv::testing::Bytes;
using qv::testing::FromHex;
using qv::testing::ReferenceCbcEncrypt;

// 32 bytes, which selects AES-256.
const Bytes kKey = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes kIv = FromHex("f0e0d0c0b0a090807060504030201000");

// Repeatable test data: 3, 10, 17 and so on, wrapping at 256, so index 36 gives 255 and index 37
// gives 6. The step is odd, so a value returns only after 256 bytes and neighbouring blocks
// differ, which would expose a block encrypted out of place.
Bytes Counting(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return bytes;
}

// A provider in CBC mode and one key over a key-object buffer of ObjectLength bytes.
struct AesKey : ::testing::Test {
  // Both handles start null because TearDown also runs after a SetUp that failed half way, and it
  // releases just what was obtained.
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  // Backs the key, so it must not be resized or freed while the key exists. TearDown destroys the
  // key before this member goes away.
  Bytes keyObject;

  void SetUp() override {
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&provider, BCRYPT_AES_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
    ULONG length = 0, got = 0;
    ASSERT_EQ(
        BCryptGetProperty(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &got, 0),
        STATUS_SUCCESS);
    keyObject.resize(length);
    // The entry point takes a non-const pointer, so it gets a copy and the shared constant cannot
    // be altered for later tests.
    Bytes secret = kKey;
    ASSERT_EQ(
        BCryptGenerateSymmetricKey(provider, &key, keyObject.data(), length, secret.data(), ULONG(secret.size()), 0),
        STATUS_SUCCESS);
  }
  void TearDown() override {
    // The key goes first, while the provider it was made from is still open.
    if (key) {
      EXPECT_EQ(BCryptDestroyKey(key), STATUS_SUCCESS);
    }
    if (provider) {
      EXPECT_EQ(BCryptCloseAlgorithmProvider(provider, 0), STATUS_SUCCESS);
    }
  }

  // The input is taken by value because the API wants a mutable pointer. The first call has no
  // output buffer and just yields the size, 32 for 20 padded bytes; it must leave the IV alone, or
  // the second call would start from the wrong chaining value and miss the reference. If the query
  // fails, its status is returned and `out` keeps its old content.
  NTSTATUS Encrypt(Bytes input, Bytes& iv, Bytes& out, ULONG flags = BCRYPT_BLOCK_PADDING) {
    ULONG size = 0;
    NTSTATUS status = BCryptEncrypt(key, input.data(), ULONG(input.size()), nullptr, iv.data(), ULONG(iv.size()),
                                    nullptr, 0, &size, flags);
    if (!BCRYPT_SUCCESS(status)) return status;
    out.assign(size, 0);
    status = BCryptEncrypt(key, input.data(), ULONG(input.size()), nullptr, iv.data(), ULONG(iv.size()), out.data(),
                           size, &size, flags);
    out.resize(size);
    return status;
  }
  NTSTATUS Decrypt(Bytes input, Bytes& iv, Bytes& out, ULONG flags = BCRYPT_BLOCK_PADDING) {
    ULONG size = 0;
    NTSTATUS status = BCryptDecrypt(key, input.data(), ULONG(input.size()), nullptr, iv.data(), ULONG(iv.size()),
                                    nullptr, 0, &size, flags);
    if (!BCRYPT_SUCCESS(status)) return status;
    EXPECT_EQ(size, input.size());  // the size query answers the ciphertext size
    out.assign(size, 0);
    status = BCryptDecrypt(key, input.data(), ULONG(input.size()), nullptr, iv.data(), ULONG(iv.size()), out.data(),
                           size, &size, flags);
    // The second call reports the bytes really written. With padding that is less than the queried
    // size, so the vector shrinks, from 32 to 20 for a 20-byte message.
    out.resize(size);
    return status;
  }
};

TEST(BcryptProvider, OpensOnlyAesOfTheOneImplementation) {
  // Starts as a non-null value so that the check below proves a failed open resets the handle and
  // doesn't merely leave it untouched.
  BCRYPT_ALG_HANDLE provider = reinterpret_cast<BCRYPT_ALG_HANDLE>(1);
  EXPECT_EQ(BCryptOpenAlgorithmProvider(&provider, u"DES", nullptr, 0), STATUS_NOT_FOUND);
  EXPECT_EQ(provider, nullptr);
  EXPECT_EQ(BCryptOpenAlgorithmProvider(&provider, u"AES", u"Other Provider", 0), STATUS_NOT_FOUND);
  EXPECT_EQ(BCryptOpenAlgorithmProvider(nullptr, u"AES", nullptr, 0), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(BCryptCloseAlgorithmProvider(nullptr, 0), STATUS_INVALID_HANDLE);
}

TEST(BcryptProvider, ChainingModeAcceptsCbcOnly) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  ASSERT_EQ(BCryptOpenAlgorithmProvider(&provider, BCRYPT_AES_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
  // The byte count is passed apart from the string, so a test can claim a length that does not
  // match the text.
  auto set = [&](const std::u16string& mode, ULONG bytes) {
    return BCryptSetProperty(provider, BCRYPT_CHAINING_MODE,
                             reinterpret_cast<PUCHAR>(const_cast<char16_t*>(mode.c_str())), bytes, 0);
  };
  // 15 characters and the terminator make 16 units of two bytes, hence 32.
  EXPECT_EQ(set(u"ChainingModeCBC", 32), STATUS_SUCCESS);
  EXPECT_EQ(set(u"ChainingModeECB", 32), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(set(u"ChainingModeCBC", 30), STATUS_SUCCESS);        // the whole name, no terminator
  // 20 bytes cover ten characters, "ChainingMo", so a prefix of a valid name must not match.
  EXPECT_EQ(set(u"ChainingModeCBC", 20), STATUS_NOT_SUPPORTED);  // cut short of the name
  EXPECT_EQ(set(u"ChainingModeCBCX", 34), STATUS_NOT_SUPPORTED);
  ULONG value = 4;
  EXPECT_EQ(BCryptSetProperty(provider, u"KeyLength", reinterpret_cast<PUCHAR>(&value), 4, 0), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(BCryptCloseAlgorithmProvider(provider, 0), STATUS_SUCCESS);
}

TEST(BcryptProvider, PropertiesAnswerSizeQueriesAndRefuseShortBuffers) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  ASSERT_EQ(BCryptOpenAlgorithmProvider(&provider, BCRYPT_AES_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
  ULONG got = 0, value = 0;
  // The size query answers the size of the property value, a four-byte ULONG; the block length of
  // 16 comes with the next call.
  EXPECT_EQ(BCryptGetProperty(provider, BCRYPT_BLOCK_LENGTH, nullptr, 0, &got, 0), STATUS_SUCCESS);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(BCryptGetProperty(provider, BCRYPT_BLOCK_LENGTH, reinterpret_cast<PUCHAR>(&value), 4, &got, 0),
            STATUS_SUCCESS);
  EXPECT_EQ(value, 16u);
  // One byte short of a ULONG.
  EXPECT_EQ(BCryptGetProperty(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&value), 3, &got, 0),
            STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(BCryptGetProperty(provider, u"KeyLengths", reinterpret_cast<PUCHAR>(&value), 4, &got, 0),
            STATUS_NOT_SUPPORTED);
  EXPECT_EQ(BCryptGetProperty(nullptr, BCRYPT_BLOCK_LENGTH, reinterpret_cast<PUCHAR>(&value), 4, &got, 0),
            STATUS_INVALID_HANDLE);
  EXPECT_EQ(BCryptCloseAlgorithmProvider(provider, 0), STATUS_SUCCESS);
}

TEST(BcryptProvider, KeyNeedsAnAesSecretAndAWholeKeyObject) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  ASSERT_EQ(BCryptOpenAlgorithmProvider(&provider, BCRYPT_AES_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
  ULONG length = 0, got = 0;
  ASSERT_EQ(BCryptGetProperty(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length), 4, &got, 0),
            STATUS_SUCCESS);
  // Key storage supplied by the caller, here on the stack. The assertion below stops the test
  // before a larger ObjectLength could make the calls run past the array.
  alignas(8) unsigned char object[256];
  ASSERT_LE(length, sizeof object);
  Bytes secret(32, 1);
  BCRYPT_KEY_HANDLE key = nullptr;
  EXPECT_EQ(BCryptGenerateSymmetricKey(provider, &key, object, length - 1, secret.data(), 32, 0),
            STATUS_BUFFER_TOO_SMALL);
  // AES takes secrets of 16, 24 or 32 bytes, so 20 is refused although the buffer holds 32.
  EXPECT_EQ(BCryptGenerateSymmetricKey(provider, &key, object, length, secret.data(), 20, 0), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(BCryptGenerateSymmetricKey(provider, &key, object, length, secret.data(), 32, 0), STATUS_SUCCESS);
  // A key handle is not a provider handle, and a destroyed key is no handle at all.
  EXPECT_EQ(BCryptCloseAlgorithmProvider(key, 0), STATUS_INVALID_HANDLE);
  // Properties can be read through a key handle as well as through a provider handle.
  EXPECT_EQ(BCryptGetProperty(key, BCRYPT_BLOCK_LENGTH, nullptr, 0, &got, 0), STATUS_SUCCESS);
  EXPECT_EQ(BCryptDestroyKey(key), STATUS_SUCCESS);
  // The array behind the handle is still alive here, so the refusal has to come from the key
  // having been marked as gone.
  EXPECT_EQ(BCryptDestroyKey(key), STATUS_INVALID_HANDLE);
  EXPECT_EQ(BCryptCloseAlgorithmProvider(provider, 0), STATUS_SUCCESS);
}

// Padded encryption of every interesting length equals the reference, leaves the last ciphertext
// block in the IV buffer, and decrypts back.
TEST_F(AesKey, PaddedCipherMatchesReferenceAndRoundTrips) {
  // The lengths sit on and around the block edges, plus the empty message and a long one of 32
  // blocks.
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 32u, 33u, 512u}) {
    SCOPED_TRACE(length);
    Bytes plain = Counting(length), iv = kIv, cipher;
    ASSERT_EQ(Encrypt(plain, iv, cipher), STATUS_SUCCESS);
    Bytes expected = ReferenceCbcEncrypt(kKey, kIv, plain);
    EXPECT_EQ(cipher, expected);
    // Padding always adds 1 to 16 bytes: 15 becomes 16, 16 becomes 32, 17 becomes 32, and the
    // empty message still fills one block.
    EXPECT_EQ(cipher.size(), length + 16 - length % 16);
    EXPECT_EQ(iv, Bytes(expected.end() - 16, expected.end()));
    Bytes back, iv2 = kIv;
    ASSERT_EQ(Decrypt(cipher, iv2, back), STATUS_SUCCESS);
    EXPECT_EQ(back, plain);
    // Decryption chains on ciphertext too, so both directions must end with the same block in the
    // IV buffer.
    EXPECT_EQ(iv2, iv);
  }
}

TEST_F(AesKey, UnpaddedCipherNeedsWholeBlocks) {
  Bytes iv = kIv, out;
  // 17 bytes are one block and one byte over; without padding nothing can fill the rest, and the
  // IV must come back unchanged.
  EXPECT_EQ(Encrypt(Counting(17), iv, out, 0), STATUS_INVALID_BUFFER_SIZE);
  EXPECT_EQ(iv, kIv);
  ASSERT_EQ(Encrypt(Counting(32), iv, out, 0), STATUS_SUCCESS);
  EXPECT_EQ(out, ReferenceCbcEncrypt(kKey, kIv, Counting(32), false));
}

TEST_F(AesKey, DecryptRefusesPartialBlocksBadPaddingAndShortOutput) {
  Bytes iv = kIv, cipher, out;
  ASSERT_EQ(Encrypt(Counting(20), iv, cipher), STATUS_SUCCESS);
  iv = kIv;
  // 20 bytes encrypt to 32, so this passes 31. Empty input, tried next, is refused too, since
  // padded ciphertext has at least one block.
  EXPECT_EQ(Decrypt(Bytes(cipher.begin(), cipher.end() - 1), iv, out), STATUS_INVALID_BUFFER_SIZE);
  EXPECT_EQ(Decrypt(Bytes(), iv, out), STATUS_INVALID_BUFFER_SIZE);
  Bytes tampered = cipher;
  tampered.back() ^= 0x55;  // the last plaintext block, padding included, turns to noise
  iv = kIv;
  EXPECT_EQ(Decrypt(tampered, iv, out), STATUS_DATA_ERROR);
  EXPECT_EQ(iv, kIv);  // a failed call leaves the chaining value alone
  // The plaintext has 20 bytes, so 19 is one too few.
  out.assign(19, 0);
  ULONG got = 0;
  EXPECT_EQ(BCryptDecrypt(key, cipher.data(), ULONG(cipher.size()), nullptr, iv.data(), 16, out.data(), 19, &got,
                          BCRYPT_BLOCK_PADDING),
            STATUS_BUFFER_TOO_SMALL);
  // A full block of input gains a whole block of padding, so 16 bytes need 32 and the buffer of 16
  // is refused.
  EXPECT_EQ(BCryptEncrypt(key, cipher.data(), 16, nullptr, iv.data(), 16, out.data(), 16, &got, BCRYPT_BLOCK_PADDING),
            STATUS_BUFFER_TOO_SMALL);
}

TEST_F(AesKey, RefusesWrongIvLengthPaddingInfoAndUnknownFlags) {
  Bytes plain = Counting(16), out(32);
  ULONG got = 0;
  unsigned char iv[16] = {};
  int info = 0;
  // Each call spoils one argument of an otherwise valid request: the IV length, the padding info,
  // the flags, then the handle. The literal 1 is BCRYPT_BLOCK_PADDING.
  EXPECT_EQ(BCryptEncrypt(key, plain.data(), 16, nullptr, iv, 8, out.data(), 32, &got, 1), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(BCryptEncrypt(key, plain.data(), 16, &info, iv, 16, out.data(), 32, &got, 1), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(BCryptEncrypt(key, plain.data(), 16, nullptr, iv, 16, out.data(), 32, &got, 8), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(BCryptEncrypt(provider, plain.data(), 16, nullptr, iv, 16, out.data(), 32, &got, 1), STATUS_INVALID_HANDLE);
}

// Without an IV buffer the key object carries the chain from call to call, from zero.
TEST_F(AesKey, KeyCarriesTheChainWhenNoIvIsGiven) {
  // 48 bytes go in as 16 and then 32. The joined result equals one 48-byte encryption from a zero
  // IV only if the second call picks up the last block of the first.
  Bytes plain = Counting(48), first(16), rest(32);
  ULONG got = 0;
  ASSERT_EQ(BCryptEncrypt(key, plain.data(), 16, nullptr, nullptr, 0, first.data(), 16, &got, 0), STATUS_SUCCESS);
  ASSERT_EQ(BCryptEncrypt(key, plain.data() + 16, 32, nullptr, nullptr, 0, rest.data(), 32, &got, 0), STATUS_SUCCESS);
  first.insert(first.end(), rest.begin(), rest.end());
  EXPECT_EQ(first, ReferenceCbcEncrypt(kKey, Bytes(16, 0), plain, false));
}

TEST_F(AesKey, InputAndOutputMayBeTheSameBuffer) {
  Bytes buffer = Counting(10);
  // Room for the padded block. The six added bytes are not input, since the call below is told 10.
  buffer.resize(16);
  Bytes iv = kIv;
  ULONG got = 0;
  ASSERT_EQ(
      BCryptEncrypt(key, buffer.data(), 10, nullptr, iv.data(), 16, buffer.data(), 16, &got, BCRYPT_BLOCK_PADDING),
      STATUS_SUCCESS);
  EXPECT_EQ(buffer, ReferenceCbcEncrypt(kKey, kIv, Counting(10)));
}

// A key keeps a context per direction between calls: calls of either direction, padded or not,
// and failed ones in between, each start afresh from their own IV.
TEST_F(AesKey, CallsOfEitherKindFollowEachOtherOnOneKey) {
  const Bytes plain = Counting(40), blocks = Counting(32);
  const Bytes padded = ReferenceCbcEncrypt(kKey, kIv, plain);
  Bytes junk = padded;
  junk.back() ^= 1;  // bad padding
  // Repeated so that from the second round on each call meets contexts already used by both
  // directions and by a failed decrypt.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Bytes iv = kIv, out;
    ASSERT_EQ(Encrypt(plain, iv, out), STATUS_SUCCESS);
    EXPECT_EQ(out, padded);
    iv = kIv;
    EXPECT_EQ(Decrypt(junk, iv, out), STATUS_DATA_ERROR);
    iv = kIv;
    ASSERT_EQ(Decrypt(padded, iv, out), STATUS_SUCCESS);
    EXPECT_EQ(out, plain);
    iv = kIv;
    ASSERT_EQ(Encrypt(blocks, iv, out, 0), STATUS_SUCCESS);
    EXPECT_EQ(out, ReferenceCbcEncrypt(kKey, kIv, blocks, false));
  }
}

// Threads may share one key as long as each passes its own IV.
TEST_F(AesKey, ThreadsShareOneKey) {
  std::vector<std::thread> threads;
  // One counter per thread, so no lock is needed: each thread writes its own element and the
  // vector is never resized while they run.
  std::vector<int> wrong(6, 0);
  for (size_t t = 0; t < 6; ++t) {
    // `t` is captured by value because the loop changes it while the thread is running.
    threads.emplace_back([this, t, &wrong] {
      for (size_t i = 0; i < 100; ++i) {
        // Lengths run from t * 5 to t * 5 + 39, at most 64, so the threads mix different sizes on
        // the one key. Each has its own IV buffer, as the calls write to it.
        Bytes plain = Counting(t * 5 + i % 40), iv = kIv, cipher, back;
        if (Encrypt(plain, iv, cipher) != STATUS_SUCCESS || cipher != ReferenceCbcEncrypt(kKey, kIv, plain)) ++wrong[t];
        iv = kIv;
        if (Decrypt(cipher, iv, back) != STATUS_SUCCESS || back != plain) ++wrong[t];
      }
    });
  }
  // All threads must have finished before the counters are read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(6, 0));
}

}  // namespace
