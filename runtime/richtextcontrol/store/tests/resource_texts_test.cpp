/*
 * Tests how the text library is found, checked and cached, and whether its texts agree with the
 * module's own string table. GetResourceInterfaceEntry yields a factory function, and the
 * interface made by it answers by key. Signature checking is switched by a setting, and the tests
 * place copies of the runtime in temporary folders to control what lies beside it. The loader
 * keeps its result across calls, so the fixture makes it forget before and after each test.
 */
#include "paper_keys.h"
#include "resource_texts.h"

#include "test_ca.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace richpane;
using namespace qv::resources;

namespace {

bool TextsLoaded() { return GetModuleHandleW(u"qvtexts.dll") != nullptr; }

// The file of the module holding an address (the loaded qvtexts, whoever else loaded one).
std::string ModuleFileOf(const void* address) {
  // Looks the module up by an address inside it, so the answer is right even when several copies
  // share a name. The reference count is left alone, so there is nothing to free.
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  return qv::paths::ToPosix(std::u16string_view(path, n));
}

// Every case starts and ends with a loader that holds nothing, so that a copy one case loads from
// its own folder never answers another case. Other modules of the process (richpane.dll loaded by
// the library's tests) may still hold the library.
class ResourceTexts : public ::testing::Test {
 protected:
  void SetUp() override { ForgetResourceTexts(); }
  void TearDown() override {
    ForgetResourceTexts();
    qv::settings::ClearOverrides();
  }
};

TEST_F(ResourceTexts, AFailedSignatureCheckCachesNothing) {
  // Another holder may already have the library loaded, so the test compares with the state before
  // the call instead of expecting it to be absent.
  bool loadedBefore = TextsLoaded();
  HMODULE runtime = LoadLibraryW(u"qvrun.dll");
  ASSERT_NE(runtime, nullptr);
  qv::settings::Override("QvrunSignatureVerification", "1");
  // A dummy non-null value: the failing call must overwrite it with null.
  CreateResourceInterfaceProc place = reinterpret_cast<CreateResourceInterfaceProc>(1);
  EXPECT_EQ(GetResourceInterfaceEntry(&place), nullptr);  // the unsigned copy beside the runtime
  EXPECT_EQ(place, nullptr);
  EXPECT_EQ(TextsLoaded(), loadedBefore);
  EXPECT_EQ(GetResourceInterfaceEntry(nullptr), nullptr);  // checked again
  // The loader is not told to forget in between, so the success below also proves that the earlier
  // failures were not kept.
  qv::settings::Override("QvrunSignatureVerification", "0");
  EXPECT_NE(GetResourceInterfaceEntry(&place), nullptr);  // verification off: loaded by name
  EXPECT_TRUE(TextsLoaded());
  FreeLibrary(runtime);
}

TEST_F(ResourceTexts, LoadedOnceAndAnsweringByKey) {
  CreateResourceInterfaceProc place = nullptr;
  CreateResourceInterfaceProc entry = GetResourceInterfaceEntry(&place);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(place, entry);
  // A null output pointer is allowed, and the repeated call returns the same entry.
  EXPECT_EQ(GetResourceInterfaceEntry(nullptr), entry);
  ResourceTextInterface* texts = entry(1);
  ASSERT_NE(texts, nullptr);
  // 1033 is the Windows language id of US English.
  EXPECT_EQ(texts->GetLanguageId(), 1033);
  EXPECT_EQ(std::u16string(texts->GetText(u"IDS_PRINTPAGE")), u"Page %u");
  // An unknown key gives null, so the loops below check for null before building a string from a
  // text.
  EXPECT_EQ(texts->GetText(u"IDS_NO_SUCH_KEY"), nullptr);
  BuildPaperKeyTable();
  EXPECT_EQ(std::u16string(texts->GetText(PaperKeyName(kPaperKeyFirst + 9))), u"A4 210 x 297 mm");
}

TEST_F(ResourceTexts, EveryPaperAndBinKeyHasTheOwnTableText) {
  ResourceTextInterface* texts = GetResourceTexts();
  ASSERT_NE(texts, nullptr);
  BuildPaperKeyTable();
  for (DWORD id = 3660; id <= 3715; ++id) {
    // 3701 and 3703 are range markers with no text of their own. 3702 has a text but no paper key,
    // so it is checked through its own resource key after the loop.
    if (id == 3701 || id == 3702 || id == 3703) continue;
    WCHAR own[100];
    int n = LoadStringW(nullptr, id, own, 100);
    const WCHAR* text = texts->GetText(PaperKeyName(id));
    ASSERT_NE(text, nullptr) << id;
    EXPECT_EQ(std::u16string(text), std::u16string(own, size_t(n))) << id;
  }
  WCHAR unknown[40];
  // The text is a format with one number in it; filling in 43 gives "Unknown - 43".
  wsprintfW(unknown, texts->GetText(u"IDS_RTC_PRINT_UNKNOWN"), 43);
  EXPECT_EQ(std::u16string(unknown), u"Unknown - 43");
}

// Both tables name every paper code 1 to 41 the same way, spacing included.
TEST_F(ResourceTexts, ThePaperNamesOfCodesOneToFortyOne) {
  const char16_t* const names[] = {
      u"Letter 8 1/2 x 11 in",
      u"Letter Small 8 1/2 x 11 in",
      u"Tabloid 11 x 17 in",
      u"Ledger 17 x 11 in",
      u"Legal 8 1/2 x 14 in",
      u"Statement 5 1/2 x 8 1/2 in",
      u"Executive 7 1/4 x 10 1/2 in",
      u"A3 297 x 420 mm",
      u"A4 210 x 297 mm",
      u"A4 Small 210 x 297 mm",
      u"A5 148 x 210 mm",
      u"B4 250 x 354",
      u"B5 182 x 257 mm",
      u"Folio 8 1/2 x 13 in",
      u"Quarto 215 x 275 mm",
      u"10x14 in",
      u"11x17 in",
      u"Note 8 1/2 x 11 in",
      u"Envelope #9 3 7/8 x 8 7/8",
      u"Envelope #10 4 1/8 x 9 1/2",
      u"Envelope #11 4 1/2 x 10 3/8",
      u"Envelope #12 4 x 11",
      u"Envelope #14 5 x 11 1/2",
      u"C size sheet",
      u"D size sheet",
      u"E size sheet",
      u"Envelope DL 110 x 220 mm",
      u"Envelope C5 162 x 229 mm",
      u"Envelope C3  324 x 458 mm",
      u"Envelope C4  229 x 324 mm",
      u"Envelope C6  114 x 162 mm",
      u"Envelope C65 114 x 229 mm",
      u"Envelope B4  250 x 353 mm",
      u"Envelope B5  176 x 250 mm",
      u"Envelope B6  176 x 125 mm",
      u"Envelope 110 x 230 mm",
      u"Envelope Monarch 3.875 x 7.5 in",
      u"6 3/4 Envelope 3 5/8 x 6 1/2 in",
      u"US Std Fanfold 14 7/8 x 11 in",
      u"German Std Fanfold 8 1/2 x 12 in",
      u"German Legal Fanfold 8 1/2 x 13 in",
  };
  // Keeps the list as long as the code range, since the loop reads names[code - 1]. Code 9, for
  // example, reads names[8], the A4 name, and string number kPaperKeyFirst + 9.
  static_assert(std::size(names) == 41);
  ResourceTextInterface* texts = GetResourceTexts();
  ASSERT_NE(texts, nullptr);
  BuildPaperKeyTable();
  for (DWORD code = 1; code <= 41; ++code) {
    const std::u16string expected = names[code - 1];
    WCHAR own[100];
    int n = LoadStringW(nullptr, kPaperKeyFirst + code, own, 100);
    EXPECT_EQ(std::u16string(own, size_t(n)), expected) << code;
    const WCHAR* text = texts->GetText(PaperKeyName(kPaperKeyFirst + code));
    // A missing text becomes "(none)", so the check fails with its code and the loop goes on,
    // where building a string from null would be undefined.
    EXPECT_EQ(text ? std::u16string(text) : u"(none)", expected) << code;
  }
}

TEST_F(ResourceTexts, WithVerificationOnACopyFoundByNameIsCheckedToo) {
  bool loadedBefore = TextsLoaded();
  qv::testca::TempFolder temp;
  std::filesystem::path copy = temp.Path() / "qvrun.dll";
  // Only the runtime is copied, so its folder holds no text library and the loader has to look for
  // one by name.
  std::filesystem::copy_file(qv::modules::Resolve(u"qvrun.dll"), copy);
  HMODULE runtime = LoadLibraryW(qv::paths::ToWindows(copy.string()).c_str());
  ASSERT_NE(runtime, nullptr);
  qv::settings::Override("QvrunSignatureVerification", "1");
  EXPECT_EQ(GetResourceInterfaceEntry(nullptr), nullptr);  // no copy beside the runtime; the one found is unsigned
  EXPECT_EQ(TextsLoaded(), loadedBefore);
  FreeLibrary(runtime);
}

// Binary mode keeps the bytes exactly as they are in the file, so the signed copy is made from an
// unaltered library image.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(ResourceTexts, WithVerificationOnTheSignedCopyBesideTheRuntimeIsLoaded) {
  qv::testca::TempFolder temp;
  qv::testca::TestPki pki(temp.Path() / "pki");
  // Makes the check trust the test's own certificates. It has to be set before the entry is
  // requested, because the signature is verified during that call.
  qv::settings::Override("TrustConfigFile", pki.config.string());
  std::filesystem::path runtimeFolder = temp.Path() / "runtime";
  std::filesystem::create_directories(runtimeFolder);
  std::filesystem::copy_file(qv::modules::Resolve(u"qvrun.dll"), runtimeFolder / "qvrun.dll");
  // Writes the library beside the copied runtime, signed by the test signer and with the
  // intermediate certificate passed along.
  pki.WriteSigned(runtimeFolder / "qvtexts.dll", FileBytes(qv::modules::Resolve(u"qvtexts.dll")), pki.signer,
                  &pki.intermediate);
  HMODULE runtime = LoadLibraryW(qv::paths::ToWindows((runtimeFolder / "qvrun.dll").string()).c_str());
  ASSERT_NE(runtime, nullptr);
  qv::settings::Override("QvrunSignatureVerification", "1");
  CreateResourceInterfaceProc entry = GetResourceInterfaceEntry(nullptr);
  ASSERT_NE(entry, nullptr);
  // Without this check a library found elsewhere by name could also satisfy the test; the path
  // shows that the signed copy was loaded.
  EXPECT_EQ(ModuleFileOf(reinterpret_cast<const void*>(entry)), (runtimeFolder / "qvtexts.dll").string());
  // Done here and not left to TearDown, because the temporary folder is removed when this function
  // ends and the library loaded from it should be released first.
  ForgetResourceTexts();
  FreeLibrary(runtime);
}

}  // namespace
