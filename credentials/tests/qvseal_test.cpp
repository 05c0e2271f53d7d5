/*
 * Checks the interface slots, the exports, the crypto object, host memory, key material and
 * threads, mostly by comparing ciphertext with what a reference CBC encryption makes from the same
 * key and IV. Inputs pass through small helpers that turn text into UTF-16 bytes and hexadecimal
 * and call an export into a marked buffer. The settings overrides are shared by the whole process,
 * so a test that sets one has to clear it, which the object fixture does at its end. The key file
 * fixture builds on that one and adds a temporary file that the settings name.
 */
#include "qvseal.h"

#include "qvbase.h"
#include "reference_cbc.h"
#include "test_folders.h"
#include "win32/settings.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::testing::Bytes;
using qv::testing::FromHex;
using qv::testing::ReferenceCbcEncrypt;

// The reference side falls back on this pair when a test names no key or IV, so tests without
// overrides expect the library's own defaults to be these values.
const char kDefaultKey[] = "5e0c9a71d4b8326fe1a07c5d93b4f2680d7e1c4a9b35f6082ec7d1b94a6f3e05";
const char kDefaultIv[] = "b71e04c9a25d8f36e0943a7c5b1d62f8";

// Low byte first and without a terminator, because that is the plaintext the reference must
// encrypt: "a" gives 61 00. A surrogate pair passes through as two separate units.
Bytes Utf16Le(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return bytes;
}

// Converts with its own digit table instead of WriteHex, so that a mistake in the library's
// conversion shows up as a difference and is not repeated on the expected side.
std::u16string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::u16string hex;
  for (unsigned char b : bytes) {
    hex += char16_t(digits[b >> 4]);
    hex += char16_t(digits[b & 15]);
  }
  return hex;
}

// The ciphertext text any AES-256-CBC implementation makes of the password.
std::u16string ReferenceHex(const std::u16string& password, const char* key = kDefaultKey,
                            const char* iv = kDefaultIv) {
  // The settings take the key and IV as the same hexadecimal text, so one constant can serve both
  // an override and the expected value.
  return Hex(ReferenceCbcEncrypt(FromHex(key), FromHex(iv), Utf16Le(password)));
}

using Export = LONG (*)(LPCWSTR, DWORD, LPWSTR);

// Calls an export into a buffer of the given capacity and gives back its result and buffer text.
struct Outcome {
  // A length in UTF-16 units, -1 for a failure, or -2 when the text and its terminator do not fit.
  LONG result;
  // The buffer up to its first zero unit; if the export wrote nothing, this is as many '#' as the
  // capacity.
  std::u16string text;
};
Outcome Call(Export function, const std::u16string& input, DWORD capacity) {
  // One unit more than the export is told about holds a closing zero, so even an untouched buffer
  // reads as a finite string. A failed call with capacity 100 therefore gives 100 '#' characters.
  std::u16string buffer(capacity + 1, u'#');
  buffer[capacity] = 0;
  LONG result = function(input.c_str(), capacity, buffer.data());
  return {result, std::u16string(buffer.c_str())};
}

// Drops the result, so a failure shows as 4096 '#' characters that match no ciphertext. The room
// is enough for 1015 characters: 2030 bytes are padded to 2032, which makes 4064 digits.
std::u16string Encrypt(const std::u16string& password) { return Call(QV_SEAL_EncryptToHexStr, password, 4096).text; }
Outcome Decrypt(const std::u16string& hex) { return Call(QV_SEAL_DecryptFromHexStr, hex, 4096); }

// Slot index of a virtual operation under the Itanium C++ ABI: the member pointer holds
// 1 + the byte offset of its vtable entry.
template <typename Member>
size_t SlotOf(Member member) {
  // Lays out a member pointer as that ABI does, a pointer word and a this adjustment; the size
  // assertion below stops the build where the layout differs in size.
  struct {
    uintptr_t pointer;
    ptrdiff_t adjust;
  } raw;
  static_assert(sizeof raw == sizeof member);
  std::memcpy(&raw, &member, sizeof raw);
  // With 8-byte pointers EncryptString holds 9, and (9 - 1) / 8 gives slot 1.
  return (raw.pointer - 1) / sizeof(void*);
}

// Callers built against the header reach an operation by its slot number, so reordering the
// virtual functions would make them call the wrong one without any compile error.
TEST(QvsealInterface, OperationsKeepTheirSlots) {
  EXPECT_EQ(SlotOf(&CQVCrypto::Destroy), 0u);
  EXPECT_EQ(SlotOf(&CQVCrypto::EncryptString), 1u);
  EXPECT_EQ(SlotOf(&CQVCrypto::DecryptToString), 2u);
  EXPECT_EQ(SlotOf(&CQVCrypto::BytesToHex), 3u);
  EXPECT_EQ(SlotOf(&CQVCrypto::HexToBytes), 4u);
  EXPECT_EQ(SlotOf(&CQVCrypto::GetLastErrorText), 5u);
  EXPECT_EQ(SlotOf(&CQVCrypto::FreeBuffer), 6u);
}

TEST(QvsealInterface, CarriesTheRestartTextForItsHost) {
  HMODULE module = GetModuleHandleW(u"QVSEAL.dll");
  ASSERT_NE(module, nullptr);
  WCHAR text[200] = {};
  // The number is written out instead of IDS_QVSEAL_RESTART_IDE, so that a changed identifier in
  // the header fails here. LoadStringW answers the count of characters, and 0 when there is no
  // such string.
  ASSERT_GT(LoadStringW(module, 8900, text, 200), 0);
  EXPECT_EQ(std::u16string(text),
            u"Please restart IDE: The cryptography module loaded incorrectly. The password for the "
            u"database and application server profiles will be lost.");
}

TEST(QvsealInterface, ExportsAnswerTheirOrdinals) {
  HMODULE module = GetModuleHandleW(u"QVSEAL.dll");
  ASSERT_NE(module, nullptr);
  // MAKEINTRESOURCEA passes the ordinal in place of a name pointer; both ways of asking must end
  // at the same function.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), GetProcAddress(module, "QV_CreateCrypto"));
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(2)), GetProcAddress(module, "QV_SEAL_EncryptToHexStr"));
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(3)), GetProcAddress(module, "QV_SEAL_DecryptFromHexStr"));
  // Two null answers would compare equal as well, so the last pair is also checked for being a
  // real address.
  EXPECT_NE(GetProcAddress(module, MAKEINTRESOURCEA(3)), nullptr);
}

// -- the exports

TEST(QvsealExports, BufferProtocol) {
  // Its 16 bytes fill one block exactly, so the padding adds a whole second block: 32 bytes of
  // ciphertext, two digits each.
  const std::u16string password = u"password";  // 8 characters: 64 digits
  const std::u16string cipher = ReferenceHex(password);
  ASSERT_EQ(cipher.size(), 64u);
  struct Case {
    const char* name;
    Export function;
    std::u16string input, output;
    DWORD capacity;
    bool nullBuffer;
    LONG result;
    // True when the text must arrive in the buffer; otherwise not a single unit of the buffer may
    // change.
    bool filled;
  } cases[] = {
      {"encrypt: capacity 0 measures", QV_SEAL_EncryptToHexStr, password, cipher, 0, false, 64, false},
      {"encrypt: null buffer measures", QV_SEAL_EncryptToHexStr, password, cipher, 100, true, 64, false},
      {"encrypt: capacity of the length", QV_SEAL_EncryptToHexStr, password, cipher, 64, false, -2, false},
      {"encrypt: one short", QV_SEAL_EncryptToHexStr, password, cipher, 63, false, -2, false},
      {"encrypt: room for the terminator", QV_SEAL_EncryptToHexStr, password, cipher, 65, false, 64, true},
      {"decrypt: capacity 0 measures", QV_SEAL_DecryptFromHexStr, cipher, password, 0, false, 8, false},
      {"decrypt: null buffer measures", QV_SEAL_DecryptFromHexStr, cipher, password, 100, true, 8, false},
      {"decrypt: capacity of the length", QV_SEAL_DecryptFromHexStr, cipher, password, 8, false, -2, false},
      {"decrypt: room for the terminator", QV_SEAL_DecryptFromHexStr, cipher, password, 9, false, 8, true},
      {"decrypt: ample room", QV_SEAL_DecryptFromHexStr, cipher, password, 200, false, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two units beyond the capacity keep the buffer real at capacity 0 and reveal a write past the
    // end in the cases that must leave it alone.
    std::u16string buffer(c.capacity + 2, u'#');
    LONG result = c.function(c.input.c_str(), c.capacity, c.nullBuffer ? nullptr : buffer.data());
    EXPECT_EQ(result, c.result);
    if (c.filled) {
      EXPECT_EQ(std::u16string(buffer.c_str()), c.output);
    } else {
      // Compares the whole buffer and not just its text, so a partial write or a lone terminator
      // before answering -2 would fail.
      EXPECT_EQ(buffer, std::u16string(c.capacity + 2, u'#'));
    }
  }
}

TEST(QvsealExports, CiphertextEqualsReferenceAesAndRoundTrips) {
  // The sizes cover no data at all, less than a block, exactly one block ("12345678" is 16 bytes)
  // and many whole blocks (256 characters are 512 bytes).
  const std::u16string passwords[] = {
      u"",
      u"a",
      u"12345678",
      u"Tr0ub4dor&3 with spaces",
      u"Grüße, Ωμέγα, 密码, \U0001F511",  // non-Latin, with a surrogate pair
      std::u16string(256, u'x'),
  };
  for (const std::u16string& password : passwords) {
    SCOPED_TRACE(testing::PrintToString(password.size()));
    std::u16string hex = Encrypt(password);
    size_t bytes = 2 * password.size();
    // Padding adds 1 to 16 bytes. An empty password gives 0 + 16 bytes and 32 digits, one
    // character 2 + 14 bytes and again 32 digits, and 256 characters 512 + 16 bytes and 1056
    // digits.
    EXPECT_EQ(hex.size(), 2 * (bytes + 16 - bytes % 16));
    EXPECT_EQ(hex, ReferenceHex(password));
    EXPECT_EQ(Encrypt(password), hex);  // the IV is reset: equal passwords, equal text
    Outcome back = Decrypt(hex);
    // The length counts UTF-16 units and not characters, so the surrogate pair counts as two.
    EXPECT_EQ(back.result, LONG(password.size()));
    EXPECT_EQ(back.text, password);
  }
}

// Text stored by earlier installations, made with the default key and IV.
TEST(QvsealExports, StoredCiphertextDecrypts) {
  // The ciphertext is a literal and not made by ReferenceHex: if the default key or IV changed in
  // the library and in this test together, the comparisons with the reference would still pass but
  // this one would fail.
  EXPECT_EQ(Decrypt(u"86692035cdf96ef48d30e3357e05b407fe0fddfbcf0b96673cb4793b22b15ba9").text, u"password");
  // An empty password is stored as one block of padding. Its length 0 is a success, to be told
  // apart from -1.
  Outcome empty = Decrypt(u"eb552c42ae980532d711e1c55545ac5f");
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(empty.text, u"");
}

TEST(QvsealExports, UpperCaseDigitsDecryptLikeLowerCase) {
  // The digits are those of the stored "password" ciphertext above, with the letters in upper
  // case.
  std::u16string hex = u"866EEB2B7A0759BB30CACA58884C22142015B54719CF0CB7C4BE50C3346CD15F";
  EXPECT_EQ(Decrypt(hex).text, u"password");
  hex[3] = u'e';  // mixed case
  EXPECT_EQ(Decrypt(hex).text, u"password");
}

TEST(QvsealExports, MalformedCiphertextFailsAndLeavesTheBuffer) {
  // HexToBytes reads a lone last digit as a high nibble, so cutting off a final '0' leaves the
  // same bytes. The first odd-count case thus fails by the export's own length check and not by
  // decryption, which needs a text that ends this way.
  const std::u16string good = ReferenceHex(u"pw0");  // ends in '0'
  ASSERT_EQ(good.back(), u'0');
  // The rows with an even count get past the odd-count check. The one with a space has 4 + 1 + 27
  // = 32 characters and fails at the space itself; 30 and 34 digits give 15 and 17 bytes, neither
  // a multiple of the 16-byte block.
  struct Case {
    const char* name;
    std::u16string hex;
  } cases[] = {
      {"empty", u""},
      {"odd digit count, bytes that would decrypt", good.substr(0, good.size() - 1)},
      {"odd digit count", good + u"1"},
      {"not a digit, first of a pair", u"g" + good.substr(1)},
      {"not a digit, second of a pair", good.substr(0, 5) + u"x" + good.substr(6)},
      {"space between pairs", good.substr(0, 4) + u" " + good.substr(4, 27)},
      {"not whole blocks", good.substr(0, 30)},
      {"two blocks, one missing", good + good.substr(0, 2)},
      {"bad padding", ReferenceHex(u"pw0").substr(0, 30) + u"ff"},
      {"another key", ReferenceHex(u"password", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = Call(QV_SEAL_DecryptFromHexStr, c.hex, 100);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.text, std::u16string(100, u'#'));
  }
  // A null input is a failure, unlike an empty password, which encrypts to one block. The buffer
  // must keep its text here too.
  WCHAR buffer[4] = u"abc";
  EXPECT_EQ(QV_SEAL_DecryptFromHexStr(nullptr, 4, buffer), -1);
  EXPECT_EQ(QV_SEAL_EncryptToHexStr(nullptr, 4, buffer), -1);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(QvsealExports, PlaintextEndsAtAZeroCharacter) {
  // The explicit length keeps all five units; without it the constructor would stop at the zero.
  // The ciphertext holds the full text, but the export measures the decrypted text up to its first
  // zero and so answers 2.
  std::u16string withZero(u"ab\0cd", 5);
  EXPECT_EQ(Decrypt(ReferenceHex(withZero)).text, u"ab");
  EXPECT_EQ(Decrypt(ReferenceHex(withZero)).result, 2);
}

// -- the object

struct CryptoObject : ::testing::Test {
  // Owned by the fixture: a test frees the buffers it gets but leaves the object to TearDown.
  CQVCrypto* crypto = nullptr;
  // The two reserved arguments are not zero, to show that the export ignores them.
  void SetUp() override { ASSERT_EQ(QV_CreateCrypto(&crypto, 7, 9), S_OK); }
  // Runs even when SetUp has failed, and then the pointer is null because the export clears it
  // first. Overrides left in place would change the key of the tests that follow.
  void TearDown() override {
    if (crypto) crypto->Destroy(1);
    qv::settings::ClearOverrides();
  }
  // Copies the text before handing the buffer back to the object that made it. A null text,
  // meaning no error, becomes "(none)".
  std::u16string LastError() {
    LPWSTR text = nullptr;
    crypto->GetLastErrorText(&text);
    std::u16string copy = text ? std::u16string(text) : u"(none)";
    crypto->FreeBuffer(text);
    return copy;
  }
};

TEST_F(CryptoObject, EncryptsDecryptsAndConvertsThroughItsSlots) {
  BYTE* bytes = nullptr;
  DWORD count = 0;
  ASSERT_EQ(crypto->EncryptString(u"password", &bytes, &count), S_OK);
  EXPECT_EQ(Bytes(bytes, bytes + count),
            ReferenceCbcEncrypt(FromHex(kDefaultKey), FromHex(kDefaultIv), Utf16Le(u"password")));
  LPWSTR hex = nullptr;
  ASSERT_EQ(crypto->BytesToHex(bytes, count, &hex), S_OK);
  EXPECT_EQ(std::u16string(hex), ReferenceHex(u"password"));
  LPWSTR text = nullptr;
  ASSERT_EQ(crypto->DecryptToString(bytes, count, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"password");
  // The operations before it all succeeded, so no error text may be left.
  EXPECT_EQ(LastError(), u"(none)");
  crypto->FreeBuffer(bytes);
  crypto->FreeBuffer(hex);
  crypto->FreeBuffer(text);
  // Null must be accepted: the exports release both of their buffers without checking them, and
  // after a failure either may be null.
  crypto->FreeBuffer(nullptr);
}

TEST_F(CryptoObject, HexToBytesTakesALoneLastDigitAsHighNibble) {
  BYTE* bytes = nullptr;
  DWORD count = 0;
  // Five digits give three bytes: 0a, ff, and 7 followed by a missing nibble, 70. The decrypt
  // export refuses such a count before it gets here.
  ASSERT_EQ(crypto->HexToBytes(u"0aFf7", &bytes, &count), S_OK);
  EXPECT_EQ(Bytes(bytes, bytes + count), (Bytes{0x0a, 0xff, 0x70}));
  crypto->FreeBuffer(bytes);
}

// Each failure leaves its text, null outputs and zero counts; the next operation clears it.
TEST_F(CryptoObject, FailuresReportTheirTexts) {
  // The outputs start out as neither null nor zero, so the checks below prove that a failing call
  // clears them and does not merely leave them alone.
  BYTE* bytes = reinterpret_cast<BYTE*>(1);
  DWORD count = 5;
  LPWSTR text = reinterpret_cast<LPWSTR>(1);
  BYTE block[16] = {};
  EXPECT_EQ(crypto->HexToBytes(u"", &bytes, &count), E_FAIL);
  EXPECT_EQ(LastError(), u"Empty input pointer or data.");
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(crypto->HexToBytes(nullptr, &bytes, &count), E_FAIL);
  EXPECT_EQ(LastError(), u"Empty input pointer or data.");
  EXPECT_EQ(crypto->BytesToHex(block, 0, &text), E_FAIL);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(LastError(), u"Empty input pointer or data.");
  EXPECT_EQ(crypto->BytesToHex(nullptr, 4, &text), E_FAIL);
  EXPECT_EQ(LastError(), u"Empty input pointer or data.");
  // The bad digit stands in the second pair, so the conversion has already passed one good pair
  // when it fails; the call after it fails at the very first digit.
  EXPECT_EQ(crypto->HexToBytes(u"12z4", &bytes, &count), E_FAIL);
  EXPECT_EQ(LastError(), u"Invalid hexstring data.");
  EXPECT_EQ(crypto->HexToBytes(u"z2", &bytes, &count), E_FAIL);
  EXPECT_EQ(LastError(), u"Invalid hexstring data.");
  EXPECT_EQ(crypto->DecryptToString(block, 16, &text), E_FAIL);  // padding of noise
  EXPECT_EQ(LastError(), u"Error decrypting the string text");
  // 15 bytes are not a whole block, yet the error text is the same as for bad padding.
  EXPECT_EQ(crypto->DecryptToString(block, 15, &text), E_FAIL);
  EXPECT_EQ(LastError(), u"Error decrypting the string text");
  EXPECT_EQ(text, nullptr);
  // A null output pointer must be tolerated; reaching the next line is the check.
  crypto->GetLastErrorText(nullptr);
  ASSERT_EQ(crypto->HexToBytes(u"00", &bytes, &count), S_OK);
  EXPECT_EQ(LastError(), u"(none)");
  crypto->FreeBuffer(bytes);
}

// -- host memory

TEST(QvsealMemory, ExportsLeaveNoBlockBehindEvenWhenAllocationsFail) {
  // Taken after the ciphertext is built and before the first export call, so each later count must
  // come back to exactly this number.
  const std::u16string cipher = ReferenceHex(u"password");
  long before = qv::host::LiveAllocations();
  // The value is how many allocations succeed before one fails, so the failure moves through a
  // call one allocation at a time. Once it lies beyond the last allocation the call succeeds,
  // which is why both outcomes are accepted below.
  for (unsigned long after = 0; after < 12; ++after) {
    SCOPED_TRACE(after);
    qv::host::FailAllocations(after, 1);
    LONG encrypted = Call(QV_SEAL_EncryptToHexStr, u"password", 100).result;
    EXPECT_TRUE(encrypted == -1 || encrypted == 64);
    qv::host::FailAllocations(after, 1);
    Outcome decrypted = Call(QV_SEAL_DecryptFromHexStr, cipher, 100);
    EXPECT_TRUE(decrypted.result == -1 || decrypted.text == u"password");
    // Disarms a failure that the call did not reach, which would otherwise strike some later
    // allocation.
    qv::host::FailAllocations(0, 0);
    EXPECT_EQ(qv::host::LiveAllocations(), before);
  }
}

TEST(QvsealMemory, CreateFailsWholeWhenMemoryIsShort) {
  long before = qv::host::LiveAllocations();
  for (unsigned long after : {0ul, 1ul, 2ul}) {  // the object, its key object, its IV buffer
    SCOPED_TRACE(after);
    qv::host::FailAllocations(after, 1);
    CQVCrypto* crypto = reinterpret_cast<CQVCrypto*>(1);
    EXPECT_EQ(QV_CreateCrypto(&crypto, 0, 0), E_FAIL);
    EXPECT_EQ(crypto, nullptr);
    // With 2 the object and its key object already exist when the IV buffer fails, so the count
    // shows that a half-built object is released in full.
    EXPECT_EQ(qv::host::LiveAllocations(), before);
  }
  qv::host::FailAllocations(0, 0);
}

TEST_F(CryptoObject, ShortMemoryReportsTheAllocationText) {
  BYTE block[16] = {1};
  BYTE* bytes = nullptr;
  DWORD count = 0;
  LPWSTR text = nullptr;
  const std::u16string cipher = ReferenceHex(u"pw");
  BYTE* cipherBytes = nullptr;
  DWORD cipherCount = 0;
  // Made before the live blocks are counted, so this buffer is part of the expected number until
  // it is freed at the end.
  ASSERT_EQ(crypto->HexToBytes(cipher.c_str(), &cipherBytes, &cipherCount), S_OK);
  struct Case {
    const char* name;
    // How many allocations succeed first. Decryption makes two, the work buffer and then the
    // result, so 0 and 1 pick which of them fails.
    unsigned long after;
    std::function<HRESULT()> call;
  } cases[] = {
      {"encrypt output", 0, [&] { return crypto->EncryptString(u"pw", &bytes, &count); }},
      {"decrypt work buffer", 0, [&] { return crypto->DecryptToString(cipherBytes, cipherCount, &text); }},
      {"decrypt result", 1, [&] { return crypto->DecryptToString(cipherBytes, cipherCount, &text); }},
      {"hex text", 0, [&] { return crypto->BytesToHex(block, 16, &text); }},
      {"hex bytes", 0, [&] { return crypto->HexToBytes(u"00ff", &bytes, &count); }},
  };
  long before = qv::host::LiveAllocations();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::host::FailAllocations(c.after, 1);
    EXPECT_EQ(c.call(), E_FAIL);
    // Comes before LastError, which asks the object for a buffer of its own and must not meet a
    // failure still pending.
    qv::host::FailAllocations(0, 0);
    EXPECT_EQ(LastError(), u"Error allocating buffer");
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(qv::host::LiveAllocations(), before);
  }
  crypto->FreeBuffer(cipherBytes);
}

// -- key material

struct KeyFile : CryptoObject {
  // Must stay declared before path, whose initializer calls it.
  qv::test::TempFolder folder{"qvseal_test"};
  std::string path = folder.At("credential.key");
  // Removes the old file first, since one left at mode 0400 could refuse to be opened for writing.
  // The temporary stream is closed at the end of its statement, so the text is complete before the
  // mode is set and the setting names the file. Tests of a change in the file alone write to it
  // directly instead.
  void Write(const std::string& text, mode_t mode) {
    std::remove(path.c_str());
    std::ofstream(path) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    qv::settings::Override("CredentialKeyFile", path);
  }
  void TearDown() override {
    // Clears the overrides first, so that no setting names the file once it is gone.
    CryptoObject::TearDown();
    std::remove(path.c_str());
  }
};

// As long as the default key, so a file can be rewritten with the other key without changing its
// size.
const char kOtherKey[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const char kOtherIv[] = "0f0e0d0c0b0a09080706050403020100";

TEST_F(KeyFile, SettingsReplaceTheDefaults) {
  // Set after SetUp has made its object; the exports read the key at each call and do not depend
  // on that object.
  qv::settings::Override("CredentialKey", kOtherKey);
  qv::settings::Override("CredentialIv", kOtherIv);
  EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret", kOtherKey, kOtherIv));
  EXPECT_EQ(Decrypt(ReferenceHex(u"secret", kOtherKey, kOtherIv)).text, u"secret");
}

TEST_F(KeyFile, OwnerOnlyFileGivesTheKeyAndIv) {
  // Without an IV in the file the IV comes from the settings, here the default. The next file
  // names both, has no spaces around the equals sign and is read-only for its owner.
  Write(std::string("# installation key\nCredentialKey = ") + kOtherKey + "\n", 0600);
  EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret", kOtherKey));
  Write(std::string("CredentialKey=") + kOtherKey + "\nCredentialIv=" + kOtherIv + "\n", 0400);
  EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret", kOtherKey, kOtherIv));
}

TEST_F(KeyFile, RefusedOrMalformedMaterialFailsEveryCall) {
  struct Case {
    const char* name;
    std::string text;
    mode_t mode;
  } cases[] = {
      {"group readable", std::string("CredentialKey = ") + kOtherKey + "\n", 0640},
      {"world readable", std::string("CredentialKey = ") + kOtherKey + "\n", 0604},
      {"key too short", "CredentialKey = 0011\n", 0600},
      {"key not hex", std::string("CredentialKey = ") + std::string(64, 'q') + "\n", 0600},
      {"iv too long", std::string("CredentialIv = ") + kOtherKey + "\n", 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.text, c.mode);
    CQVCrypto* other = reinterpret_cast<CQVCrypto*>(1);
    EXPECT_EQ(QV_CreateCrypto(&other, 0, 0), E_FAIL);  // a file without its key gives none
    EXPECT_EQ(Call(QV_SEAL_EncryptToHexStr, u"secret", 100).result, -1);
    // This ciphertext is made with the default key, so a fall back to that key would decrypt it
    // and answer 6 instead of -1.
    EXPECT_EQ(Call(QV_SEAL_DecryptFromHexStr, ReferenceHex(u"secret"), 100).result, -1);
  }
  qv::settings::Override("CredentialKeyFile", path + ".missing");
  EXPECT_EQ(Call(QV_SEAL_EncryptToHexStr, u"secret", 100).result, -1);
}

// A key file that is named but empty or cut short never means the default key: both exports
// fail and say so, at every call.
TEST_F(KeyFile, ANamedButUnusableFileFailsAndIsLogged) {
  const std::string key = std::string("CredentialKey = ") + kOtherKey + "\n";
  // In order: an empty file, a comment alone, a cut inside the name (9 characters), a cut just
  // after "CredentialKey = " (16 characters), and a valid IV without a key. The mode is acceptable
  // in each case, so the content is what fails.
  const std::string cases[] = {"", "# installation key\n", key.substr(0, 9), key.substr(0, 16),
                               std::string("CredentialIv = ") + kOtherIv + "\n"};
  for (const std::string& text : cases) {
    SCOPED_TRACE("file: '" + text + "'");
    Write(text, 0600);
    // The second round shows that the failure is not remembered silently: each round has its own
    // captured log and must name the file again.
    for (int call = 0; call < 2; ++call) {
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(Call(QV_SEAL_EncryptToHexStr, u"secret", 100).result, -1);
      EXPECT_EQ(Call(QV_SEAL_DecryptFromHexStr, ReferenceHex(u"secret"), 100).result, -1);
      const std::string log = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(log.find("QVSEAL: key file " + path), std::string::npos) << log;
      // The message itself contains the word CredentialKey, so the search includes the equals
      // sign, which comes from the content of the file.
      EXPECT_EQ(log.find("CredentialKey = "), std::string::npos) << "no content in the log";
    }
  }
  qv::settings::Override("CredentialKeyFile", "");  // no key file: the settings, here the defaults
  EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret"));
}

// The exports keep their thread's key object between calls: every change of the key, from the
// settings or the key file, and every break of the file takes effect at the next call.
TEST_F(KeyFile, AKeyChangeBetweenCallsTakesEffect) {
  const std::u16string other = ReferenceHex(u"secret", kOtherKey);
  const std::u16string defaults = ReferenceHex(u"secret");
  struct Step {
    const char* name;
    std::function<void()> change;
    LONG decryptsOther;            // export 3 on text under the other key: its length or -1
    const std::u16string* cipher;  // what export 2 gives, null for a failure
  } steps[] = {
      {"defaults", [] { qv::settings::Override("CredentialKey", std::nullopt); }, -1, &defaults},
      {"setting", [] { qv::settings::Override("CredentialKey", kOtherKey); }, 6, &other},
      {"setting back", [] { qv::settings::Override("CredentialKey", std::nullopt); }, -1, &defaults},
      {"key file", [&] { Write(std::string("CredentialKey = ") + kOtherKey + "\n", 0600); }, 6, &other},
      {"key file broken", [&] { Write("CredentialKey = 00\n", 0600); }, -1, nullptr},
      {"key file mended", [&] { Write(std::string("CredentialKey = ") + kOtherKey + "\n", 0600); }, 6, &other},
      {"key file, default key", [&] { Write(std::string("CredentialKey = ") + kDefaultKey + "\n", 0600); }, -1,
       &defaults},
  };
  // The steps build on one another: each starts with the settings, the file and the kept key
  // object that the step before left, so their order matters.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    ::testing::internal::CaptureStderr();
    Outcome encrypted = Call(QV_SEAL_EncryptToHexStr, u"secret", 100);
    // Text under the other key must stop decrypting as soon as the default key is back; a key
    // object kept too long would still answer 6.
    EXPECT_EQ(Call(QV_SEAL_DecryptFromHexStr, other, 100).result, step.decryptsOther);
    ::testing::internal::GetCapturedStderr();
    if (step.cipher) {
      EXPECT_EQ(encrypted.text, *step.cipher);
      EXPECT_EQ(Decrypt(*step.cipher).text, u"secret");
    } else {
      EXPECT_EQ(encrypted.result, -1);
    }
  }
}

// The IV is read at every call, so a refused key file fails an object made before.
TEST_F(KeyFile, IvReadAtEveryCall) {
  // The mode makes the file refused as a whole. The object was made in SetUp, before the file was
  // named, so its key is good and the IV is what it cannot get.
  Write(std::string("CredentialIv = ") + kOtherIv + "\n", 0644);
  BYTE* bytes = reinterpret_cast<BYTE*>(1);
  DWORD count = 1;
  EXPECT_EQ(crypto->EncryptString(u"secret", &bytes, &count), E_FAIL);
  // A missing IV has no text of its own; the caller sees that of the operation that needed it.
  EXPECT_EQ(LastError(), u"Error encrypting the string text");
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(count, 0u);
  BYTE block[16] = {};
  LPWSTR text = nullptr;
  EXPECT_EQ(crypto->DecryptToString(block, 16, &text), E_FAIL);
  EXPECT_EQ(LastError(), u"Error decrypting the string text");
}

// The file is read once, and again when it changes; each reading checks it afresh.
TEST_F(KeyFile, AChangedFileIsReadAgainWithItsChecks) {
  const char kDefaultKey[] = "5e0c9a71d4b8326fe1a07c5d93b4f2680d7e1c4a9b35f6082ec7d1b94a6f3e05";
  Write(std::string("CredentialKey = ") + kOtherKey + "\n", 0600);
  EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret", kOtherKey));
  // The setting stays as it is, so the watch on the file is what must bring about the new reading.
  std::ofstream(path, std::ios::trunc) << "CredentialKey = " << kDefaultKey << "\n";  // same size, in place
  EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret"));
  // Changes the mode and not the content: that must count as a change too, and the new reading
  // must then refuse the file.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(Call(QV_SEAL_EncryptToHexStr, u"secret", 100).result, -1);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret"));
  std::string link = path + ".link";
  // Removes a link left by an interrupted run, which would make symlink fail.
  std::remove(link.c_str());
  // The target is the file accepted just above, so the refusal can come only from the link.
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  qv::settings::Override("CredentialKeyFile", link);
  EXPECT_EQ(Call(QV_SEAL_EncryptToHexStr, u"secret", 100).result, -1) << "a symbolic link is refused";
  std::remove(link.c_str());
}

// The watch on the key file belongs to the thread that read it last: a change is seen at the
// next call whichever thread makes it and calls, and whether the watching thread still waits or
// has ended.
TEST_F(KeyFile, AChangeIsSeenWhicheverThreadWatches) {
  const std::string other = std::string("CredentialKey = ") + kOtherKey + "\n";
  const std::string defaults = std::string("CredentialKey = ") + kDefaultKey + "\n";
  // Writes in place and sets neither mode nor override, so the library has to notice the change
  // through the file alone.
  auto rewrite = [&](const std::string& text) { std::ofstream(path, std::ios::trunc) << text; };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Each round ends with the file at mode 0644, so the next needs a new file with its mode set
    // again.
    Write(other, 0600);
    std::thread([] { EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret", kOtherKey)); }).join();
    rewrite(defaults);  // watched by a thread that has ended
    EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret"));
    std::thread(rewrite, other).join();  // watched by this thread, changed by another
    EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret", kOtherKey));
    rewrite(defaults);
    // The first latch tells that the watcher has read the file; the second keeps its thread alive
    // until this thread has made its checks.
    std::latch watching(1), checked(1);
    std::thread watcher([&] {
      EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret"));
      watching.count_down();
      checked.wait();
    });
    watching.wait();
    rewrite(other);  // watched by a thread that waits
    EXPECT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret", kOtherKey));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Call(QV_SEAL_EncryptToHexStr, u"secret", 100).result, -1);
    ::testing::internal::GetCapturedStderr();
    checked.count_down();
    // Must come before the round ends, because the watcher uses latches that live in this scope.
    watcher.join();
  }
}

// A child of fork shares the parent's watch; it sees its own change at its next call.
TEST_F(KeyFile, AChildOfForkSeesAChange) {
  Write(std::string("CredentialKey = ") + kOtherKey + "\n", 0600);
  // Read in the parent first, so that the child starts with a derived key and a watch it
  // inherited, and not with a first reading of its own.
  ASSERT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret", kOtherKey));
  // The child rewrites the file and reports by its exit code: 0 when its next encryption uses the
  // new key. _Exit leaves without running destructors or exit handlers, and the empty pattern
  // accepts whatever it logs.
  EXPECT_EXIT(
      {
        std::ofstream(path, std::ios::trunc) << "CredentialKey = " << kDefaultKey << "\n";
        std::_Exit(Encrypt(u"secret") == ReferenceHex(u"secret") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// -- threads

// Each thread keeps its own key object; none sees another's IV or output.
TEST(QvsealThreads, ManyThreadsEncryptAndDecryptAtOnce) {
  std::vector<std::thread> threads;
  // One element for each thread, so the counts need no lock; they are read after the threads have
  // joined.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 50; ++i) {
        // Lengths run from 1 to 40 and cross block borders at different moments in different
        // threads. Each thread has its own letter, so output mixed between threads would not
        // match.
        std::u16string password(size_t(1 + (t * 7 + i) % 40), char16_t(u'a' + t));
        std::u16string hex = Encrypt(password);
        if (hex != ReferenceHex(password) || Decrypt(hex).text != password) ++wrong[size_t(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// A key changed while threads keep their key objects reaches each of them at its next call,
// threads that began before the change, threads that begin after it and the calling thread.
TEST(QvsealThreads, AKeyChangeReachesEveryThread) {
  // Gives the calling thread a key object under the old key, so that it too has something to
  // replace.
  ASSERT_EQ(Encrypt(u"secret"), ReferenceHex(u"secret"));
  // The first latch waits until the four threads have encrypted under the old key; the second
  // holds them until the setting has changed. Without both, a thread might see just one of the two
  // keys.
  std::latch began(4), changed(1);
  std::vector<std::u16string> before(4), after(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      before[t] = Encrypt(u"secret");
      began.count_down();
      changed.wait();
      after[t] = Encrypt(u"secret");
    });
  }
  began.wait();
  qv::settings::Override("CredentialKey", kOtherKey);
  changed.count_down();
  for (std::thread& thread : threads) thread.join();
  const std::u16string other = ReferenceHex(u"secret", kOtherKey);
  EXPECT_EQ(before, std::vector<std::u16string>(4, ReferenceHex(u"secret")));
  EXPECT_EQ(after, std::vector<std::u16string>(4, other));
  std::u16string late;
  std::thread([&] { late = Encrypt(u"secret"); }).join();
  EXPECT_EQ(late, other);
  EXPECT_EQ(Encrypt(u"secret"), other);
  // This test has no fixture to clear its override, and the other key would otherwise stay in
  // force for later tests.
  qv::settings::ClearOverrides();
}

}  // namespace
