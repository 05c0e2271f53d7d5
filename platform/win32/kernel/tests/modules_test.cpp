/*
 * Checks how Windows-style module calls find, load, name and free ELF shared objects. The
 * SearchOrder tests put a marker file in chosen folders and ask the resolver which one it picks,
 * so nothing is loaded there; the Modules tests load real fixture modules from beside the
 * executable. The loaded modules, search folders, setting overrides and PATH are state of the
 * whole process, so a test has to balance its loads with FreeLibrary and put back what it changed.
 * Several tests begin by expecting a module not to be loaded and would fail after a leaked
 * reference.
 */
#include "module_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

using qv::testing::ExecutableFolder;
using qv::testing::FixturePath;
using qv::testing::Touch;
using qv::testing::Windows;

// Gives the search places short labels, so a case can say which folders hold the file and which
// should win. Four of them are scratch folders; "app" is the real folder of the test executable,
// because the resolver finds that one by itself.
class SearchOrder : public qv::testing::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    // The process id keeps two test runs at the same time from seeing or deleting each other's
    // file in the shared executable folder.
    name_ = "Order_" + std::to_string(getpid()) + ".dll";
    folders_ = {{"app", ExecutableFolder()},
                {"system", Folder("system")},
                {"dlldir", Folder("dlldir")},
                {"added", Folder("added")},
                {"path", Folder("path")}};
    qv::settings::Override("SystemFolder", folders_["system"]);
    ASSERT_TRUE(SetDllDirectoryW(Windows(folders_["dlldir"]).c_str()));
    // The cookie is the handle by which this folder is taken out of the search again, so it is
    // kept for TearDown.
    cookie_ = AddDllDirectory(Windows(folders_["added"]).c_str());
    ASSERT_NE(cookie_, nullptr);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    // As the launcher does: the name in another case, Windows folders separated by ';'.
    ASSERT_TRUE(SetEnvironmentVariableW(u"path", (u"C:\\no\\such\\folder;" + Windows(folders_["path"])).c_str()));
  }
  // The base class drops the setting overrides, but the DLL directory, the added folder and PATH
  // belong to the process and are undone here. The file in the executable folder is removed by
  // name because the scratch folder's clean-up does not reach it.
  void TearDown() override {
    std::filesystem::remove(folders_["app"] + "/" + name_);
    RemoveDllDirectory(cookie_);
    SetDllDirectoryW(nullptr);
    setenv("PATH", oldPath_.c_str(), 1);
    ScratchFolder::TearDown();
  }
  // Which of the folders the resolver picks for the upper-case request, when `present` hold it.
  std::string Winner(const std::vector<std::string>& present, DWORD flags) {
    for (const std::string& folder : present) Touch(folders_[folder] + "/" + name_);
    // The last four characters, ".dll", are cut off, so Order_123.dll is requested as ORDER_123.
    // The resolver has to add the extension and ignore case to find it.
    std::string request = name_.substr(0, name_.size() - 4);
    for (char& c : request) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string found = qv::modules::Resolve(qv::text::FromUtf8(request), flags);
    // Cleared before the answer is judged, so the next case starts with empty folders.
    for (const std::string& folder : present) std::filesystem::remove(folders_[folder] + "/" + name_);
    // The comparison is exact: the resolver must answer with the spelling on disk, not that of the
    // request. Any other non-empty answer comes back as "unexpected" with its path, which then
    // shows in the failure message.
    for (auto& [label, folder] : folders_)
      if (found == folder + "/" + name_) return label;
    return found.empty() ? "none" : "unexpected " + found;
  }
  std::string name_, oldPath_;
  std::map<std::string, std::string> folders_;
  DLL_DIRECTORY_COOKIE cookie_ = nullptr;
};

TEST_F(SearchOrder, FollowsTheWindowsOrderForEachMode) {
  // Leaves out the application folder and PATH. That is why a file in "app" and "path" alone gives
  // "none" under these flags, though "app" wins with flags 0.
  const DWORD restricted = LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS;
  struct Case {
    std::vector<std::string> present;
    DWORD flags;
    std::string winner;
  } cases[] = {
      {{"app", "dlldir", "system", "path"}, 0, "app"},
      {{"dlldir", "system", "path"}, 0, "dlldir"},
      {{"system", "path"}, 0, "system"},
      {{"path"}, 0, "path"},
      {{"added"}, 0, "none"},  // added folders count only in the restricted search
      {{"app", "added", "system", "path"}, restricted, "added"},
      {{"app", "dlldir", "system"}, restricted, "dlldir"},
      {{"app", "system", "path"}, restricted, "system"},
      {{"app", "path"}, restricted, "none"},
      {{"app", "added", "system"}, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS, "app"},
      {{"app", "added"}, LOAD_LIBRARY_SEARCH_SYSTEM32, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.present) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(Winner(c.present, c.flags), c.winner);
  }
}

// The default set here stands in for flags 0 in later searches. It holds for the whole process, so
// it is set in the child process of EXPECT_EXIT, where it cannot reach other tests.
TEST_F(SearchOrder, SetDefaultDllDirectoriesRestrictsLaterLoads) {
  EXPECT_FALSE(SetDefaultDllDirectories(0));
  EXPECT_EXIT(
      {
        SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
        std::exit(Winner({"app", "path"}, 0) == "none" && Winner({"app", "system"}, 0) == "system" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SearchOrder, RemovedDirectoryIsNoLongerSearched) {
  EXPECT_EQ(Winner({"added"}, LOAD_LIBRARY_SEARCH_USER_DIRS), "added");
  EXPECT_TRUE(RemoveDllDirectory(cookie_));
  // A cookie works once. TearDown passes the same spent cookie again and ignores the failure.
  EXPECT_FALSE(RemoveDllDirectory(cookie_));
  EXPECT_EQ(Winner({"added"}, LOAD_LIBRARY_SEARCH_USER_DIRS), "none");
}

// A full path is looked up where it points, without a search, yet folder and file names may differ
// in case: .../APPS/runtime/QVRUN.dll answers .../Apps/Runtime/qvrun.dll. A missing file, a
// network share and an empty name all answer an empty string.
TEST_F(SearchOrder, PathsAreTakenAsGivenAndMatchedIgnoringCase) {
  std::string folder = Folder("Apps/Runtime");
  Touch(folder + "/qvrun.dll");
  std::string upper = root_ + "/APPS/runtime/QVRUN.dll";
  EXPECT_EQ(qv::modules::Resolve(Windows(upper)), folder + "/qvrun.dll");
  EXPECT_EQ(qv::modules::Resolve(Windows(root_ + "/Apps/Runtime/missing.dll")), "");
  EXPECT_EQ(qv::modules::Resolve(u"\\\\host\\share\\qvrun.dll"), "");
  EXPECT_EQ(qv::modules::Resolve(u""), "");
}

// With no override in force the system folder is "system" beside the executable. The handle lookup
// between Resolve and LoadLibraryW must still answer null, which also requires that no earlier
// test left the module loaded.
TEST(Modules, SystemFolderHoldsTheCompilerRuntimeStandIns) {
  for (const char16_t* name : {u"VCRUNTIME140.dll", u"VCRUNTIME140_1.dll", u"msvcp140.dll"}) {
    std::string expected = ExecutableFolder() + "/system/" + qv::text::ToUtf8(name);
    EXPECT_EQ(qv::modules::Resolve(name), expected);
    EXPECT_EQ(GetModuleHandleW(name), nullptr) << "resolving must not load";
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleHandleW(name), module);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

}  // namespace

// What a loaded module's import binds to when the program defines the same name (1) beside the
// module's own import (2).
extern "C" __attribute__((visibility("default"))) int QvBindingWinner() { return 1; }

namespace {

// A module of the system folder binds to its own imports before the program's, as a Windows DLL
// binds only to its imports; any other module finds the program's first, as ELF has it.
TEST(Modules, ASystemModuleBindsToItsOwnImportsFirst) {
  const std::string folder = ExecutableFolder() + "/fixtures/binding";
  // The same file is loaded in both rounds; just the SystemFolder setting decides whether it
  // counts as a system module. The false round comes first, so it still runs in sanitizer builds,
  // where the skip ends the test.
  for (bool system : {false, true}) {
    SCOPED_TRACE(system ? "in the system folder" : "elsewhere");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (system) GTEST_SKIP() << "the sanitizers' run-times refuse binding a module to its own imports first";
#endif
    qv::settings::Override("SystemFolder", system ? folder : ExecutableFolder() + "/system");
    HMODULE module = LoadLibraryW(Windows(folder + "/QvModBinding.dll").c_str());
    ASSERT_NE(module, nullptr);
    auto answer = qv::modules::Proc<int (*)()>(module, "QvBindingAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), system ? 2 : 1);
    // The module has to be really unloaded here, or the second round would get the copy already
    // bound under the first setting.
    EXPECT_TRUE(FreeLibrary(module));
    qv::settings::Override("SystemFolder", std::nullopt);
  }
}

TEST(Modules, LoadsByPathFindsExportsByNameAndOrdinal) {
  std::u16string path = Windows(FixturePath());
  for (char16_t& c : path) c = char16_t(std::toupper(c));  // C:\...\FIXTURES\QVMODFIXTURE.DLL
  EXPECT_EQ(GetModuleHandleW(u"QvModFixture.dll"), nullptr);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr);
  // The handle has to survive being stored in 32 bits, even in a 64-bit process.
  EXPECT_LE(reinterpret_cast<uintptr_t>(module), 0xFFFFFFFFu);
  using Answer = int (*)();
  struct Case {
    LPCSTR proc;
    int result;  // 0: not found
  } cases[] = {
      {"FixtureAnswer", 42},      {"FixtureSecond", 7},      {MAKEINTRESOURCEA(5), 42},
      {MAKEINTRESOURCEA(961), 7}, {MAKEINTRESOURCEA(12), 0},  // listed, but not exported
      {MAKEINTRESOURCEA(99), 0},  {"fixtureanswer", 0},       // export names keep their case
      {"LoadLibraryW", 0},  // the layer's, which the module imports: not the module's own
  };
  for (const Case& c : cases) {
    // An ordinal is a small number in the place of a pointer, so printing it as a string would
    // read from an address such as 5.
    SCOPED_TRACE(IS_INTRESOURCE(c.proc) ? std::to_string(LOWORD(c.proc)) : std::string(c.proc));
    auto proc = qv::modules::Proc<Answer>(module, c.proc);
    // 0 can stand for "not found" because the functions listed here return 42 or 7.
    EXPECT_EQ(proc ? proc() : 0, c.result);
  }
  EXPECT_TRUE(FreeLibrary(module));
}

// Three loads, two by path and one by bare name, take three references, while GetModuleHandleW
// takes none. Two FreeLibrary calls therefore leave the module in place, the third unloads it, and
// a fourth fails on the stale handle.
TEST(Modules, ReferenceCountedLoadAndCaseInsensitiveHandleLookup) {
  std::u16string path = Windows(FixturePath());
  HMODULE first = LoadLibraryW(path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadLibraryW(path.c_str()), first);
  for (const char16_t* name : {u"QvModFixture.dll", u"qvmodfixture.DLL", u"QVMODFIXTURE", path.c_str()})
    EXPECT_EQ(GetModuleHandleW(name), first) << qv::text::ToUtf8(name);
  EXPECT_EQ(LoadLibraryW(u"qvmodfixture"), first) << "a loaded module of that name wins the search";
  // The fixtures folder is not in the search order, so this name resolves just while the module is
  // loaded; after the last FreeLibrary the same request answers an empty string.
  EXPECT_EQ(qv::modules::Resolve(u"QVMODFIXTURE.dll"), FixturePath());
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"QvModFixture.dll"), first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"QvModFixture.dll"), nullptr);
  EXPECT_EQ(qv::modules::Resolve(u"QvModFixture.dll"), "");
  EXPECT_FALSE(FreeLibrary(first));
}

TEST(Modules, ModuleFileNameIsInWindowsForm) {
  HMODULE module = LoadLibraryW(Windows(FixturePath()).c_str());
  ASSERT_NE(module, nullptr);
  std::u16string expected = Windows(FixturePath());
  WCHAR buffer[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(module, buffer, MAX_PATH), expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);
  // Ties the test to the name of its executable: renaming the target breaks this expectation. A
  // null handle and the handle of the program itself must give the same path.
  std::u16string executable = Windows(ExecutableFolder() + "/win32_kernel_test");
  for (HMODULE self : {HMODULE(nullptr), GetModuleHandleW(nullptr)}) {
    EXPECT_EQ(GetModuleFileNameW(self, buffer, MAX_PATH), executable.size());
    EXPECT_EQ(std::u16string(buffer), executable);
  }
  char narrow[MAX_PATH];
  // The narrow path is UTF-8, so its length equals the UTF-16 length as long as the path is plain
  // ASCII.
  EXPECT_EQ(GetModuleFileNameA(module, narrow, MAX_PATH), expected.size());
  EXPECT_EQ(qv::text::FromUtf8(narrow), expected);
  // Takes a second reference, so the module is still loaded for the short-buffer checks after the
  // first FreeLibrary below.
  EXPECT_EQ(LoadLibraryA(narrow), module);
  EXPECT_EQ(GetModuleHandleA("qvmodfixture.dll"), module);
  FreeLibrary(module);
  // Too small: cut to size - 1 characters, terminated, and the size answered.
  EXPECT_EQ(GetModuleFileNameW(module, buffer, 5), 5u);
  // For a path such as C:\home\... the five places hold "C:\h" and the terminator.
  EXPECT_EQ(std::u16string(buffer), expected.substr(0, 4));
  EXPECT_EQ(GetModuleFileNameW(module, buffer, 0), 0u);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), buffer, MAX_PATH), 0u);
  FreeLibrary(module);
}

TEST(Modules, FromAddressFindsTheHoldingModule) {
  HMODULE module = LoadLibraryW(Windows(FixturePath()).c_str());
  ASSERT_NE(module, nullptr);
  // With the FROM_ADDRESS flag the name parameter carries an address inside the module, hence the
  // cast of a function pointer to a string pointer.
  auto* answer = reinterpret_cast<LPCWSTR>(GetProcAddress(module, "FixtureAnswer"));
  HMODULE found = nullptr;
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 answer, &found));
  EXPECT_EQ(found, module);
  // Static, so that it lies in the executable's own image; a stack variable would belong to no
  // module.
  static int local;
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&local), &found));
  EXPECT_EQ(found, GetModuleHandleW(nullptr));
  // Without UNCHANGED_REFCOUNT the lookup holds a reference, as LoadLibrary does.
  EXPECT_TRUE(GetModuleHandleExW(0, u"QvModFixture.dll", &found));
  // Two references exist now, one from LoadLibraryW and one from the lookup by name. The two
  // address lookups added none, or the second FreeLibrary would not unload the module.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"QvModFixture.dll"), module);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"QvModFixture.dll"), nullptr);
}

// A module that looks itself up from its static constructors is still unloaded by the
// FreeLibrary that matches its LoadLibrary.
TEST(Modules, SelfLookupDuringLoadKeepsTheModuleUnloadable) {
  std::u16string path = Windows(ExecutableFolder() + "/fixtures/QvModSelfLookup.dll");
  // The second round shows that the module can be loaded afresh after a full unload, with the same
  // answers.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    using Answer = HMODULE (*)();
    for (const char* proc : {"SelfByAddress", "SelfByName"}) {
      auto answer = qv::modules::Proc<Answer>(module, proc);
      ASSERT_NE(answer, nullptr) << proc;
      EXPECT_EQ(answer(), module) << proc;
    }
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"QvModSelfLookup.dll"), nullptr) << "still loaded";
  }
}

TEST(Modules, Kernel32AndUser32AreTheLayer) {
  HMODULE kernel32 = GetModuleHandleW(u"KERNEL32.DLL");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(LoadLibraryW(u"kernel32"), kernel32);
  HMODULE user32 = LoadLibraryW(u"user32.dll");
  ASSERT_NE(user32, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"User32.dll"), user32);
  // Both names stand for one layer: either handle finds GetModuleHandleW, and at the very address
  // this test is linked to.
  for (HMODULE layer : {kernel32, user32}) {
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(layer, "GetModuleHandleW")),
              reinterpret_cast<void*>(&GetModuleHandleW));
    EXPECT_EQ(GetProcAddress(layer, "malloc"), nullptr) << "the C library's, not the layer's";
  }
  // A caller's fallback for a missing entry point: the function is hidden from lookups only.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetUserDefaultUILanguage")),
            reinterpret_cast<void*>(&GetUserDefaultUILanguage));
  qv::modules::HideLayerExport("GetUserDefaultUILanguage", true);
  EXPECT_EQ(GetProcAddress(kernel32, "GetUserDefaultUILanguage"), nullptr);
  EXPECT_NE(GetProcAddress(kernel32, "GetProcAddress"), nullptr);
  // Hiding lasts until it is undone, so the export is shown again for later tests.
  qv::modules::HideLayerExport("GetUserDefaultUILanguage", false);
  EXPECT_NE(GetProcAddress(kernel32, "GetUserDefaultUILanguage"), nullptr);
  EXPECT_TRUE(FreeLibrary(kernel32));
  EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), kernel32) << "the layer is never unloaded";
}

// Each lambda answers true when its call failed in the expected way, and the error code is read
// after it has returned.
TEST(Modules, FailuresSetTheLastError) {
  HMODULE kernel32 = GetModuleHandleW(u"kernel32.dll");
  WCHAR buffer[4];
  struct Case {
    const char* call;
    std::function<bool()> fails;
    DWORD error;
  } cases[] = {
      {"LoadLibraryW missing", [] { return !LoadLibraryW(u"no-such-module.dll"); }, ERROR_MOD_NOT_FOUND},
      {"LoadLibraryW null", [] { return !LoadLibraryW(nullptr); }, ERROR_INVALID_PARAMETER},
      {"LoadLibraryW folder", [] { return !LoadLibraryW(Windows(ExecutableFolder()).c_str()); }, ERROR_MOD_NOT_FOUND},
      {"LoadLibraryW not ELF",
       [] {
         // The file exists, which sets this case apart from a missing module: it is found but
         // cannot be loaded. The folder is deleted as the lambda returns, before the error is
         // read, so the deletion must leave the last error alone.
         qv::test::TempFolder folder;
         std::string text = folder.At("not-elf.dll");
         Touch(text);
         return !LoadLibraryW(Windows(text).c_str());
       },
       ERROR_BAD_EXE_FORMAT},
      {"LoadLibraryW missing import",
       [] { return !LoadLibraryW(Windows(ExecutableFolder() + "/fixtures/QvModNeedsMissing.dll").c_str()); },
       ERROR_MOD_NOT_FOUND},
      {"GetModuleHandleW", [] { return !GetModuleHandleW(u"no-such-module"); }, ERROR_MOD_NOT_FOUND},
      {"GetProcAddress bad handle", [] { return !GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "x"); },
       ERROR_INVALID_HANDLE},
      {"GetProcAddress missing", [&] { return !GetProcAddress(kernel32, "NoSuchFunction"); }, ERROR_PROC_NOT_FOUND},
      {"GetModuleFileNameW short", [&] { return GetModuleFileNameW(kernel32, buffer, 4) == 4; },
       ERROR_INSUFFICIENT_BUFFER},
      {"AddDllDirectory relative", [] { return !AddDllDirectory(u"relative\\folder"); }, ERROR_INVALID_PARAMETER},
      {"FreeLibrary bad handle", [] { return !FreeLibrary(reinterpret_cast<HMODULE>(0x20000)); }, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    // Clears the code of the previous case, which could otherwise pass for this one when both
    // expect the same error.
    SetLastError(0);
    EXPECT_TRUE(c.fails()) << c.call;
    EXPECT_EQ(GetLastError(), c.error) << c.call;
  }
}

}  // namespace
