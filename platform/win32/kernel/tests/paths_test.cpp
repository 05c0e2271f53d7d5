/*
 * Checks the mapping between Windows paths and POSIX files, and the kernel calls that build on it.
 * Tests create files below a scratch root, which stands for the drive, then compare converted
 * names with the spelling on disk. Settings such as DriveRoot, UncRoot and TempFolder are
 * overridden in the middle of a test, so the expectations before and after an override describe
 * different mappings. The PathAppend test works on text alone and needs no fixture.
 */
#include "kernel_fixture.h"

#include <sys/stat.h>

namespace {

using Paths = DriveRootTest;

// Components that exist take their spelling from disk, while missing ones keep the caller's. C:
// and D: lead to the same root, and ".." stops there: from apps, three steps up still land on the
// root, so the path ends at apps/qvrun.dll.
TEST_F(Paths, WindowsPathsResolveThroughTheDriveAndCaseInsensitiveNames) {
  Make("apps/qvrun.dll");
  Make("Data/Sub/File.TXT");
  // These two names differ only in case, so an exact match has to win over one that ignores case.
  Make("same");
  Make("Same");
  struct Case {
    std::u16string windows;
    std::string posix;
  } cases[] = {
      {u"C:\\apps\\QVRUN.dll", "apps/qvrun.dll"},
      {u"c:/APPS/qvrun.DLL", "apps/qvrun.dll"},
      {u"D:\\data\\SUB\\file.txt", "Data/Sub/File.TXT"},
      {u"C:\\apps\\new.txt", "apps/new.txt"},
      {u"C:\\Missing\\Sub\\x", "Missing/Sub/x"},
      {u"C:\\apps\\..\\..\\..\\apps\\.\\qvrun.dll", "apps/qvrun.dll"},
      {u"\\\\?\\C:\\Apps\\qvrun.dll", "apps/qvrun.dll"},
      {u"C:\\Same", "Same"},
      {u"C:\\same", "same"},
      {u"C:", ""},
  };
  // An empty expected path stands for the root itself.
  for (const auto& c : cases)
    EXPECT_EQ(qv::paths::ToPosix(c.windows), c.posix.empty() ? root : At(c.posix)) << qv::text::ToUtf8(c.windows);
}

// One listing of the folder answers as ToPosix does name by name.
TEST_F(Paths, NamesInOneFolderResolveAsEachPathWould) {
  // SAME matches three files here but none exactly, so the choice needs a fixed rule. The other
  // queries have an exact match, a single match ignoring case, or none.
  Make("Apps/qvrun.dll");
  Make("Apps/QVBASE.DLL");
  Make("Apps/same");
  Make("Apps/Same");
  Make("Apps/sAME");
  const std::vector<std::u16string_view> names = {u"qvrun.dll", u"QVRUN.DLL", u"qvbase.dll",
                                                  u"SAME",      u"Same",      u"missing.dll"};
  for (std::u16string folder :
       {u"C:\\apps\\", u"C:\\Apps\\", u"c:/APPS/", u"C:\\Missing\\", u"C:\\", u"\\\\host\\share\\"}) {
    // Each folder in the list ends in a separator, because the expected value is built by joining
    // folder and name directly.
    std::vector<std::string> files = qv::paths::ToPosixInFolder(folder, names);
    ASSERT_EQ(files.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(files[i], qv::paths::ToPosix(folder + std::u16string(names[i])))
          << qv::text::ToUtf8(folder) << qv::text::ToUtf8(names[i]);
  }
  // Index 3 is SAME. In byte order "S" (0x53) comes before "s" (0x73), so Same precedes sAME and
  // same.
  EXPECT_EQ(qv::paths::ToPosixInFolder(u"C:\\apps\\", names)[3], At("Apps/Same")) << "the first in byte order";
}

// Until UncRoot is set, a network path converts to an empty string and file calls report
// ERROR_BAD_NETPATH. Once it is set, host and share are the first two folders below it, found
// ignoring case, and the way back yields their spelling on disk.
TEST_F(Paths, UncPathsNeedTheirSetting) {
  Make("unc/Host/Share/f.txt");
  EXPECT_EQ(qv::paths::ToPosix(u"\\\\host\\share\\F.TXT"), "");
  EXPECT_EQ(GetFileAttributesW(u"\\\\host\\share\\F.TXT"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
  qv::settings::Override("UncRoot", At("unc"));
  EXPECT_EQ(qv::paths::ToPosix(u"\\\\host\\share\\F.TXT"), At("unc/Host/Share/f.txt"));
  EXPECT_EQ(qv::paths::ToWindows(At("unc/Host/Share/f.txt")), u"\\\\Host\\Share\\f.txt");
}

TEST_F(Paths, PosixPathsReadInWindowsFormAndBack) {
  EXPECT_EQ(qv::paths::ToWindows(At("apps/qvrun.dll")), u"C:\\apps\\qvrun.dll");
  EXPECT_EQ(qv::paths::ToWindows(root), u"C:\\");
  // A path outside the drive root gets no drive letter, only backslashes, and that form converts
  // back to the same POSIX path.
  EXPECT_EQ(qv::paths::ToWindows("/usr/lib"), u"\\usr\\lib");
  EXPECT_EQ(qv::paths::ToPosix(u"\\usr\\lib"), "/usr/lib");
  // With the whole file system as the drive, the same folder now has a C: form. The trailing slash
  // is dropped.
  qv::settings::Override("DriveRoot", "/");
  EXPECT_EQ(qv::paths::ToWindows("/usr/lib/"), u"C:\\usr\\lib");
  EXPECT_EQ(qv::paths::ToPosix(u"C:\\usr\\lib"), "/usr/lib");
}

TEST_F(Paths, RelativePathsAndTheCurrentDirectory) {
  Make("apps/qvrun.dll");
  // The folder is entered as APPS but reported as apps, the name on disk. The length 7 counts
  // "C:\apps" without its NUL.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\APPS"));
  WCHAR buffer[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 7u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\apps");
  EXPECT_EQ(GetCurrentDirectoryW(7, buffer), 8u);  // too small: the size with the NUL
  EXPECT_EQ(qv::paths::ToPosix(u"QVRUN.DLL"), At("apps/qvrun.dll"));

  // The current directory C:\apps completes the relative cases. "D:a\..\b" names another drive, so
  // it starts at the root of D: and gives "D:\b". In a network path the ".." removes dir but
  // leaves host and share in place.
  struct Case {
    std::u16string in, full, filePart;
  } cases[] = {
      {u"..\\x\\y.txt", u"C:\\x\\y.txt", u"y.txt"},
      {u"sub/", u"C:\\apps\\sub\\", u""},
      {u"\\top.ini", u"C:\\top.ini", u"top.ini"},
      {u"D:a\\..\\b", u"D:\\b", u"b"},
      {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c", u"c"},
      {u"\\\\host\\share", u"\\\\host\\share", u"share"},
      {u"//host/share/dir/../f", u"\\\\host\\share\\f", u"f"},
  };
  for (const auto& c : cases) {
    WCHAR* filePart = nullptr;
    EXPECT_EQ(GetFullPathNameW(c.in.c_str(), MAX_PATH, buffer, &filePart), c.full.size());
    EXPECT_EQ(std::u16string(buffer), c.full);
    // After a trailing separator there is no file part. A null pointer and a pointer to an empty
    // string both pass here.
    EXPECT_EQ(filePart ? std::u16string(filePart) : u"", c.filePart);
  }
  // "C:\apps\y.txt" has 13 characters, so a buffer of 4 is answered with 14, the size including
  // the NUL.
  EXPECT_EQ(GetFullPathNameW(u"y.txt", 4, buffer, nullptr), 14u);
}

// The folder comes from the TempFolder setting, then from TMPDIR, then from /tmp. The result ends
// in one backslash whether or not the source had a slash.
TEST_F(Paths, TempPathInWindowsFormWithTrailingBackslash) {
  WCHAR buffer[MAX_PATH];
  qv::settings::Override("TempFolder", At("tmp"));
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 7u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\tmp\\");
  EXPECT_EQ(GetTempPathW(7, buffer), 8u);
  qv::settings::Override("TempFolder", "");
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned. TMPDIR
  // belongs to the whole process, so it is put back at the end.
  std::string savedValue = saved ? saved : "";
  setenv("TMPDIR", At("t2/").c_str(), 1);
  GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::u16string(buffer), u"C:\\t2\\");
  unsetenv("TMPDIR");
  // The fallback /tmp lies outside the scratch root and has a C: form only when the drive is the
  // whole file system.
  qv::settings::Override("DriveRoot", "/");
  GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::u16string(buffer), u"C:\\tmp\\");
  if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
}

TEST_F(Paths, TempFileNamesAreUniqueNewFilesOfMode0600) {
  std::filesystem::create_directory(At("tmp"));
  WCHAR first[MAX_PATH], second[MAX_PATH];
  // Number 0 asks the call to choose a number and create the file. The folder works with or
  // without its trailing backslash.
  UINT a = GetTempFileNameW(u"C:\\tmp", u"IWX", 0, first);
  UINT b = GetTempFileNameW(u"C:\\tmp\\", u"IW", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(std::u16string(first), std::u16string(second));
  // A search from position 0 that returns 0 is a test for the prefix.
  EXPECT_EQ(std::u16string(first).rfind(u"C:\\tmp\\IWX", 0), 0u);
  EXPECT_EQ(std::u16string(first).substr(std::u16string(first).size() - 4), u".TMP");
  for (const WCHAR* name : {first, second}) {
    struct stat st;
    ASSERT_EQ(stat(qv::paths::ToPosix(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
  // The number is written in hexadecimal, so 0x1A gives IW1A.TMP, and the same number is returned.
  EXPECT_EQ(GetTempFileNameW(u"C:\\tmp", u"IW", 0x1A, first), 0x1Au);
  EXPECT_EQ(std::u16string(first), u"C:\\tmp\\IW1A.TMP");
  EXPECT_FALSE(Exists(At("tmp/IW1A.TMP")));  // a given number only names the file
  EXPECT_EQ(GetTempFileNameW(u"C:\\nofolder", u"IW", 0, first), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// The join yields a single backslash however many the two sides bring, and none when the path is
// empty. A second part with its own drive replaces the first, and ".." at the drive root stays
// there.
TEST(PathAppend, JoinsWithOneBackslashAndResolvesDots) {
  struct Case {
    std::u16string path, more, result;
  } cases[] = {
      {u"C:\\a", u"b.json", u"C:\\a\\b.json"},
      {u"C:\\a\\", u"\\b.json", u"C:\\a\\b.json"},
      {u"", u"HLSolutionConfig.json", u"HLSolutionConfig.json"},
      {u"C:\\a\\b", u"..\\c", u"C:\\a\\c"},
      {u"C:\\a", u".\\b\\", u"C:\\a\\b\\"},
      {u"C:\\a", u"D:\\z", u"D:\\z"},
      {u"C:\\", u"..", u"C:\\"},
  };
  for (const auto& c : cases) {
    WCHAR buffer[MAX_PATH];
    std::copy(c.path.begin(), c.path.end() + 1, buffer);
    ASSERT_TRUE(PathAppendW(buffer, c.more.c_str())) << qv::text::ToUtf8(c.path);
    EXPECT_EQ(std::u16string(buffer), c.result);
  }
  WCHAR buffer[MAX_PATH] = u"C:\\folder";
  // "C:\folder\" takes 10 characters, and 250 more make 260, which leaves no cell for the NUL in
  // MAX_PATH. The call must fail and leave the buffer as it was, since the next append starts from
  // it.
  std::u16string longName(250, u'x');
  EXPECT_FALSE(PathAppendW(buffer, longName.c_str()));
  EXPECT_EQ(std::u16string(buffer), u"C:\\folder");
  longName.resize(MAX_PATH - 1 - 10);  // "C:\folder\" + name = 259 characters
  EXPECT_TRUE(PathAppendW(buffer, longName.c_str()));
}

}  // namespace
