#include "paper_keys.h"
#include "resource_texts.h"

#include "test_ca.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each test process loads qvtexts at most once; a test that needs it not yet loaded skips.
bool TextsLoaded() { return GetModuleHandleW(u"qvtexts.dll") != nullptr; }

TEST(ResourceTexts, AFailedSignatureCheckCachesNothing) {
  if (TextsLoaded()) GTEST_SKIP() << "qvtexts is already loaded in this process";
  HMODULE runtime = LoadLibraryW(u"qvrun.dll");
  ASSERT_NE(runtime, nullptr);
  qv::settings::Override("QvrunSignatureVerification", "1");
  CreateResourceInterfaceProc place = reinterpret_cast<CreateResourceInterfaceProc>(1);
  EXPECT_EQ(GetResourceInterfaceEntry(&place), nullptr);  // the unsigned copy beside the runtime
  EXPECT_EQ(place, nullptr);
  EXPECT_FALSE(TextsLoaded());
  EXPECT_EQ(GetResourceInterfaceEntry(nullptr), nullptr);  // checked again
  qv::settings::Override("QvrunSignatureVerification", "0");
  EXPECT_NE(GetResourceInterfaceEntry(&place), nullptr);  // verification off: loaded by name
  EXPECT_TRUE(TextsLoaded());
  qv::settings::ClearOverrides();
  FreeLibrary(runtime);
}

TEST(ResourceTexts, LoadedOnceAndAnsweringByKey) {
  CreateResourceInterfaceProc place = nullptr;
  CreateResourceInterfaceProc entry = GetResourceInterfaceEntry(&place);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(place, entry);
  EXPECT_EQ(GetResourceInterfaceEntry(nullptr), entry);
  ResourceTextInterface* texts = entry(1);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts->GetLanguageId(), 1033);
  EXPECT_EQ(std::u16string(texts->GetText(u"IDS_PRINTPAGE")), u"Page %u");
  EXPECT_EQ(texts->GetText(u"IDS_NO_SUCH_KEY"), nullptr);
  BuildPaperKeyTable();
  EXPECT_EQ(std::u16string(texts->GetText(PaperKeyName(kPaperKeyFirst + 9))), u"A4 210 x 297 mm");
}

TEST(ResourceTexts, EveryPaperAndBinKeyHasTheOwnTableText) {
  ResourceTextInterface* texts = GetResourceTexts();
  ASSERT_NE(texts, nullptr);
  BuildPaperKeyTable();
  for (DWORD id = 3660; id <= 3715; ++id) {
    if (id == 3701 || id == 3702 || id == 3703) continue;
    WCHAR own[100];
    int n = LoadStringW(nullptr, id, own, 100);
    const WCHAR* text = texts->GetText(PaperKeyName(id));
    ASSERT_NE(text, nullptr) << id;
    EXPECT_EQ(std::u16string(text), std::u16string(own, size_t(n))) << id;
  }
  WCHAR unknown[40];
  wsprintfW(unknown, texts->GetText(u"IDS_RTC_PRINT_UNKNOWN"), 43);
  EXPECT_EQ(std::u16string(unknown), u"Unknown - 43");
}

}  // namespace

namespace {

TEST(ResourceTexts, WithVerificationOnACopyFoundByNameIsCheckedToo) {
  if (TextsLoaded()) GTEST_SKIP() << "qvtexts is already loaded in this process";
  char folder[] = "/tmp/richpane_runtime_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string copy = std::string(folder) + "/qvrun.dll";
  std::string source = qv::modules::Resolve(u"qvrun.dll");
  ASSERT_FALSE(source.empty());
  ASSERT_EQ(std::system(("cp '" + source + "' '" + copy + "'").c_str()), 0);
  HMODULE runtime = LoadLibraryW(qv::paths::ToWindows(copy).c_str());
  ASSERT_NE(runtime, nullptr);
  qv::settings::Override("QvrunSignatureVerification", "1");
  EXPECT_EQ(GetResourceInterfaceEntry(nullptr), nullptr);  // no copy beside the runtime; the one found is unsigned
  EXPECT_FALSE(TextsLoaded());
  qv::settings::ClearOverrides();
  FreeLibrary(runtime);
  std::remove(copy.c_str());
  rmdir(folder);
}

}  // namespace

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ResourceTexts, WithVerificationOnTheSignedCopyBesideTheRuntimeIsLoaded) {
  if (TextsLoaded()) GTEST_SKIP() << "qvtexts is already loaded in this process";
  qv::testca::TempFolder temp;
  qv::testca::TestPki pki(temp.Path() / "pki");
  qv::settings::Override("TrustConfigFile", pki.config.string());
  std::filesystem::path runtimeFolder = temp.Path() / "runtime";
  std::filesystem::create_directories(runtimeFolder);
  std::filesystem::copy_file(qv::modules::Resolve(u"qvrun.dll"), runtimeFolder / "qvrun.dll");
  pki.WriteSigned(runtimeFolder / "qvtexts.dll", FileBytes(qv::modules::Resolve(u"qvtexts.dll")), pki.signer,
                  &pki.intermediate);
  HMODULE runtime = LoadLibraryW(qv::paths::ToWindows((runtimeFolder / "qvrun.dll").string()).c_str());
  ASSERT_NE(runtime, nullptr);
  qv::settings::Override("QvrunSignatureVerification", "1");
  ASSERT_NE(GetResourceInterfaceEntry(nullptr), nullptr);
  WCHAR loaded[MAX_PATH];
  DWORD n = GetModuleFileNameW(GetModuleHandleW(u"qvtexts.dll"), loaded, MAX_PATH);
  EXPECT_EQ(qv::paths::ToPosix(std::u16string_view(loaded, n)), (runtimeFolder / "qvtexts.dll").string());
  qv::settings::ClearOverrides();
}

}  // namespace
