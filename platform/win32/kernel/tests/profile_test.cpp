/*
 * Checks reading and writing of ini files through the private profile calls and through the
 * WIN.INI calls. The fixture puts deploy.ini on the scratch drive. Reading tests compare whole
 * buffers, including the NULs and the cells a call must not touch, and writing tests compare the
 * file byte for byte. Several tests run a sequence of writes in which each step starts from the
 * file the previous one left, so their order matters.
 */
#include "kernel_fixture.h"

#include "win32/profile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Each line covers one reading rule: blanks around names and values, both kinds of quotes, an
// empty value, a line without "=", blanks inside a section header, and numbers with or without
// leading digits.
const char kDeploy[] =
    "; leading comment\r\n"
    "[Apps]\r\n"
    "Alpha = one \r\n"
    "beta=\"quoted value\"\r\n"
    "gamma='single'\r\n"
    "empty=\r\n"
    "noequals\r\n"
    "[ Other ]\r\n"
    "key=v2\r\n"
    "n=42\r\n"
    "neg=-5\r\n"
    "junk=abc\r\n"
    "lead=12abc\r\n";

struct Profile : DriveRootTest {
  // Tests that work on another file assign its Windows path here, and Get then reads from that
  // file.
  const char16_t* file = u"C:\\deploy.ini";
  void SetUp() override {
    DriveRootTest::SetUp();
    Make("deploy.ini", kDeploy);
  }
  // Returns the whole buffer, not only the text. It is filled with '#' beforehand, so a cell the
  // call did not write can be told from a NUL.
  std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* def, DWORD size = 260,
                     DWORD* result = nullptr) {
    std::u16string buffer(size, u'#');
    DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), size, file);
    if (result) *result = n;
    return buffer;
  }
};

// A key that is present but empty gives an empty value, not the default. The default itself loses
// its trailing blanks, and a null default reads as empty.
TEST_F(Profile, ValuesIgnoreCaseLoseBlanksAndQuotes) {
  struct Case {
    const char16_t *section, *key, *def;
    std::u16string value;
  } cases[] = {
      {u"Apps", u"alpha", u"", u"one"},    {u"APPS", u"BETA", u"", u"quoted value"},
      {u"apps", u"gamma", u"", u"single"}, {u"apps", u"empty", u"def", u""},
      {u"apps", u"noequals", u"def", u""}, {u"apps", u"missing", u"def  ", u"def"},
      {u"missing", u"x", nullptr, u""},    {u"other", u"KEY", u"", u"v2"},
  };
  for (const auto& c : cases) {
    DWORD n;
    std::u16string buffer = Get(c.section, c.key, c.def, 260, &n);
    // One cell more than the length is compared, so the closing NUL is checked too.
    EXPECT_EQ(buffer.substr(0, n + 1), c.value + u'\0') << qv::text::ToUtf8(c.key);
    EXPECT_EQ(n, c.value.size());
  }
  // Reading stops at the first character that is no digit: "12abc" gives 12 and "abc" gives 0, not
  // the default. A negative number comes back wrapped to unsigned.
  struct IntCase {
    const char16_t* key;
    INT def;
    UINT value;
  } ints[] = {
      {u"n", 7, 42}, {u"neg", 7, UINT(-5)}, {u"junk", 7, 0}, {u"lead", 7, 12}, {u"none", 7, 7},
  };
  for (const auto& c : ints)
    EXPECT_EQ(GetPrivateProfileIntW(u"Other", c.key, c.def, file), c.value) << qv::text::ToUtf8(c.key);
  // An empty value counts as no number and gives the default, unlike "abc" above.
  EXPECT_EQ(GetPrivateProfileIntW(u"Apps", u"empty", 9, file), 9u);
}

TEST_F(Profile, ListsEndInTwoNulsAndAreCutToSizeMinusTwo) {
  // "Apps" and "Other" with a NUL each take 5 + 6 = 11 cells, and the second closing NUL makes 12.
  // The calls return 11, without that last NUL.
  std::u16string names(u"Apps\0Other\0\0", 12);
  std::u16string keys(u"Alpha\0beta\0gamma\0empty\0noequals\0\0", 33);
  DWORD n;
  EXPECT_EQ(Get(nullptr, nullptr, u"x", 260, &n).substr(0, 12), names);
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(Get(u"apps", nullptr, u"x", 260, &n).substr(0, 33), keys);
  EXPECT_EQ(n, 32u);
  // A cut list still ends in two NULs, so the result is the size minus 2. With 11 cells, 9 are
  // kept, "Apps", its NUL and "Othe", and the last two are NULs.
  struct Case {
    DWORD size, result;
    std::u16string buffer;
  } cases[] = {
      {12, 11, names},
      {11, 9, std::u16string(u"Apps\0Othe\0\0", 11)},
      {5, 3, std::u16string(u"App\0\0", 5)},
      {2, 0, std::u16string(u"\0\0", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(nullptr, nullptr, nullptr, c.size, &n), c.buffer) << c.size;
    EXPECT_EQ(n, c.result);
  }
  EXPECT_EQ(Get(u"Apps", u"beta", u"", 5, &n), std::u16string(u"quot\0", 5));
  EXPECT_EQ(n, 4u) << "a value is cut to size - 1";
  // A missing section gives an empty list, not the default "x". Only the two NULs are written and
  // the other two cells keep their '#'.
  EXPECT_EQ(Get(u"nosuch", nullptr, u"x", 4, &n), std::u16string(u"\0\0##", 4));
  EXPECT_EQ(n, 0u);

  WCHAR section[64];
  n = GetPrivateProfileSectionW(u"APPS", section, 64, file);
  // Whole lines lose the blanks around "=" and at the end but keep their quotes, unlike single
  // values. The five lines take 10 + 20 + 15 + 7 + 9 = 61 cells with their NULs.
  std::u16string lines(u"Alpha=one\0beta=\"quoted value\"\0gamma='single'\0empty=\0noequals\0\0", 62);
  EXPECT_EQ(std::u16string(section, 62), lines);
  EXPECT_EQ(n, 61u);
  // Twelve cells minus 2 leave 10, exactly "Alpha=one" and its NUL, so the second line is dropped
  // completely.
  EXPECT_EQ(GetPrivateProfileSectionW(u"APPS", section, 12, file), 10u);
  EXPECT_EQ(std::u16string(section, 12), std::u16string(u"Alpha=one\0\0\0", 12));
  EXPECT_EQ(GetPrivateProfileSectionW(u"none", section, 64, file), 0u);

  WCHAR buffer[4096];
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 4096, file), 11u);
  // An empty file and one whose only key stands outside a section both have no section names.
  for (const char* text : {"", "no sections\r\nk=v\r\n"}) {
    Make("other.ini", text);
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 4096, u"C:\\other.ini"), 0u);
  }
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 4096, u"C:\\absent.ini"), 0u);
}

TEST_F(Profile, WritesKeepCommentsAndUnknownLines) {
  Make("w.ini", "; top\n[A]\nk1=v1\n; note\n\n[B]\nx=1\n?? not a key\n");
  file = u"C:\\W.INI";
  // The steps build on each other. A changed key keeps its spelling from the file, and a new key
  // goes before the blank line that ends its section. A new section goes to the end. A null value
  // removes the key, a null key removes the section with its comments, and removing a missing
  // section still succeeds.
  struct Step {
    const char16_t *section, *key, *value;
    std::string after;
  } steps[] = {
      {u"a", u"K1", u"new", "; top\n[A]\nk1=new\n; note\n\n[B]\nx=1\n?? not a key\n"},
      {u"A", u"k2", u"v2", "; top\n[A]\nk1=new\n; note\nk2=v2\n\n[B]\nx=1\n?? not a key\n"},
      {u"C", u"c", u"3", "; top\n[A]\nk1=new\n; note\nk2=v2\n\n[B]\nx=1\n?? not a key\n[C]\nc=3\n"},
      {u"b", u"X", nullptr, "; top\n[A]\nk1=new\n; note\nk2=v2\n\n[B]\n?? not a key\n[C]\nc=3\n"},
      {u"a", nullptr, nullptr, "[B]\n?? not a key\n[C]\nc=3\n"},
      {u"none", nullptr, nullptr, "[B]\n?? not a key\n[C]\nc=3\n"},
  };
  // The comment above the first section belongs to no section, so it outlives the removal of [A].
  // The last two expected texts get it here.
  steps[4].after = "; top\n" + steps[4].after;
  steps[5].after = steps[4].after;
  for (const auto& s : steps) {
    EXPECT_TRUE(WritePrivateProfileStringW(s.section, s.key, s.value, file));
    EXPECT_EQ(Slurp(At("w.ini")), s.after);
  }
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(root))
    entries.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"deploy.ini", "w.ini"})) << "no temporary left";

  // The last line has no line end. The write has to add one first, or the new key would run on
  // from "k=v".
  Make("tail.ini", "[T]\nk=v");
  EXPECT_TRUE(WritePrivateProfileStringW(u"T", u"n", u"1", u"C:\\tail.ini"));
  EXPECT_EQ(Slurp(At("tail.ini")), "[T]\nk=v\nn=1\n");

  // Replacing a file by rename needs rights on the folder only, so the file's own read-only mode
  // has to be respected separately.
  chmod(At("w.ini").c_str(), 0444);
  EXPECT_FALSE(WritePrivateProfileStringW(u"B", u"y", u"2", file));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, file)) << "flush only";
  // A write creates a missing file but not a missing folder.
  EXPECT_FALSE(WritePrivateProfileStringW(u"X", u"y", u"z", u"C:\\nofolder\\x.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// Eight threads write through the link, each with its own key. Every write reads the file and
// replaces it, so two that overlapped without a lock would lose a key.
TEST_F(Profile, RewritesKeepModeAndLinksAndSerialiseWriters) {
  Make("target.ini", "[S]\r\n");
  chmod(At("target.ini").c_str(), 0640);
  std::filesystem::create_symlink(At("target.ini"), At("link.ini"));
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value, because the loop changes it while the threads run.
    writers.emplace_back([i] {
      std::u16string key = u"k" + std::u16string(1, char16_t(u'0' + i));
      EXPECT_TRUE(WritePrivateProfileStringW(u"S", key.c_str(), u"v", u"C:\\link.ini"));
    });
  }
  for (auto& writer : writers) writer.join();
  WCHAR keys[64];
  // Eight names of two characters with a NUL each make 8 x 3 = 24.
  EXPECT_EQ(GetPrivateProfileStringW(u"S", nullptr, u"", keys, 64, u"C:\\target.ini"), 24u)
      << "no writer's key is lost";
  struct stat st;
  // lstat looks at the link itself, while stat below follows it to the target.
  ASSERT_EQ(lstat(At("link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays, its target is rewritten";
  ASSERT_EQ(stat(At("target.ini").c_str(), &st), 0);
  // A file put in place by rename brings its own mode, so the old mode must be carried over to it.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A write killed before its rename leaves its temporary; the next write of the file removes it.
TEST_F(Profile, AWriteSweepsTheTemporaryOfAKilledWrite) {
  // A child that exits at once and has been waited for leaves a process id that no longer runs.
  // _exit keeps the child from running the test program's exit handlers.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  char stale[32];
  // The temporary's name holds the ini file's name, the writer's process id in hexadecimal and a
  // number. The id is what ties the leftover to a dead process.
  std::snprintf(stale, sizeof stale, "deploy.ini.~%lx.7", (unsigned long)child);
  Make(stale, std::string(4096, 'x'));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Apps", u"new", u"1", file));
  EXPECT_FALSE(Exists(At(stale)));
  // Only deploy.ini is left, so the write also removed its own temporary.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1);
}

// Gives the UTF-16 bytes with the low byte first, so U+65E5 becomes E5 65. It adds no byte order
// mark; callers put FF FE in front themselves.
std::string Utf16(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

TEST_F(Profile, EncodingOfTheFileIsKept) {
  // The three files are UTF-16 with a mark, UTF-8 with a mark, and one byte per character without
  // a mark. The same new value is stored in the form of each file, and the bytes already there,
  // including 81 8D in the comment, must stay as they are.
  struct Case {
    std::string before, after;
  } cases[] = {
      {"\xFF\xFE" + Utf16(u"[S]\r\nk=\u65E5\r\n"), "\xFF\xFE" + Utf16(u"[S]\r\nk=\u65E5\r\nz=Zo\u00EB\r\n")},
      {"\xEF\xBB\xBF[S]\r\nk=\xE6\x97\xA5\r\n", "\xEF\xBB\xBF[S]\r\nk=\xE6\x97\xA5\r\nz=Zo\xC3\xAB\r\n"},
      {"; \x81\x8D\r\n[S]\r\nk=caf\xE9\r\n", "; \x81\x8D\r\n[S]\r\nk=caf\xE9\r\nz=Zo\xEB\r\n"},
  };
  // Runs parallel to the cases above: entry i is the value of k in file i.
  std::u16string firstValue[] = {u"\u65E5", u"\u65E5", u"caf\u00E9"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Make("e.ini", cases[i].before);
    file = u"C:\\e.ini";
    EXPECT_EQ(Get(u"s", u"k", u"").substr(0, firstValue[i].size() + 1), firstValue[i] + u'\0');
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"z", u"Zo\u00EB", file));
    EXPECT_EQ(Slurp(At("e.ini")), cases[i].after) << i;
    EXPECT_EQ(Get(u"s", u"z", u"").substr(0, 4), std::u16string(u"Zo\u00EB\0", 4));
  }
  // A new file starts with CRLF line ends, and plain text is stored in single bytes without a
  // mark.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"plain", u"C:\\new1.ini"));
  EXPECT_EQ(Slurp(At("new1.ini")), "[S]\r\nk=plain\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u65E5\u672C", u"C:\\new2.ini"));
  EXPECT_EQ(Slurp(At("new2.ini")), "\xFF\xFE" + Utf16(u"[S]\r\nk=\u65E5\u672C\r\n"))
      << "text the code page cannot hold makes a new file UTF-16";
}

// New and changed lines end as the file's lines do, in every encoding; lines not touched keep
// their own ends.
TEST_F(Profile, WritesKeepTheLineEndsOfTheFile) {
  // In the mixed files, the added lines match the end of the first line. In the second case a=1
  // had CRLF and gets LF when it changes, and b=2 gets the end it lacked. A file without any line
  // end takes CRLF.
  struct Case {
    std::string before, after;
  } cases[] = {
      {"[S]\r\na=1\r\nb=2\n", "[S]\r\na=2\r\nb=2\nc=3\r\n[T]\r\nd=4\r\n"},
      {"[S]\na=1\r\nb=2", "[S]\na=2\nb=2\nc=3\n[T]\nd=4\n"},
      {"[S]", "[S]\r\na=2\r\nc=3\r\n[T]\r\nd=4\r\n"},
      {"\xFF\xFE" + Utf16(u"[S]\na=1\n"), "\xFF\xFE" + Utf16(u"[S]\na=2\nc=3\n[T]\nd=4\n")},
      {"\xEF\xBB\xBF[S]\r\na=1\r\n", "\xEF\xBB\xBF[S]\r\na=2\r\nc=3\r\n[T]\r\nd=4\r\n"},
  };
  for (const Case& c : cases) {
    Make("ends.ini", c.before);
    // The three writes change a key, add a key and add a section, so each way of producing a line
    // is covered.
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"a", u"2", u"C:\\ends.ini"));
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"c", u"3", u"C:\\ends.ini"));
    EXPECT_TRUE(WritePrivateProfileStringW(u"T", u"d", u"4", u"C:\\ends.ini"));
    EXPECT_EQ(Slurp(At("ends.ini")), c.after);
  }
}

TEST_F(Profile, SectionWritesReplaceTheKeys) {
  Make("s.ini", "[S]\r\na=1\r\n;c\r\nb=2\r\n[T]\r\nt=1\r\n");
  file = u"C:\\s.ini";
  // The literal's own NUL supplies the second one that ends the list. Both old keys go, the new
  // ones stand directly below the header, and the comment and the header's spelling stay.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"s", u"x=9\0y=8\0", file));
  EXPECT_EQ(Slurp(At("s.ini")), "[S]\r\nx=9\r\ny=8\r\n;c\r\n[T]\r\nt=1\r\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(u"New", u"k=v\0", file));
  WCHAR buffer[32];
  // "k=v" and its NUL make 4. The NUL that closes the list is not counted, and two such lines make
  // 8 below.
  EXPECT_EQ(GetPrivateProfileSectionW(u"new", buffer, 32, file), 4u);
  EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"k=v\0\0", 5));
  EXPECT_EQ(GetPrivateProfileSectionW(u"S", buffer, 32, file), 8u);
  EXPECT_EQ(std::u16string(buffer, 9), std::u16string(u"x=9\0y=8\0\0", 9));
}

TEST_F(Profile, WinIniComesFromTheSetting) {
  WCHAR buffer[16];
  // Without a profile file, reads give the caller's default and writes fail.
  qv::settings::Override("ProfileFile", "");
  EXPECT_EQ(GetProfileStringW(u"windows", u"device", u"none", buffer, 16), 4u);
  EXPECT_EQ(std::u16string(buffer), u"none");
  EXPECT_FALSE(WriteProfileStringW(u"intl", u"sDecimal", u"."));
  Make("win.ini", "[intl]\r\nsDecimal=.\r\niMeasure=1\r\n");
  qv::settings::Override("ProfileFile", At("win.ini"));
  EXPECT_EQ(GetProfileStringW(u"INTL", u"sdecimal", u",", buffer, 16), 1u);
  EXPECT_EQ(std::u16string(buffer), u".");
  EXPECT_EQ(GetProfileIntW(u"intl", u"iMeasure", 0), 1u);
  EXPECT_TRUE(WriteProfileStringW(u"intl", u"iMeasure", u"0"));
  EXPECT_EQ(Slurp(At("win.ini")), "[intl]\r\nsDecimal=.\r\niMeasure=0\r\n");
  EXPECT_EQ(GetPrivateProfileIntW(u"other", u"n", 0, u"deploy.ini"), 42u)
      << "a bare file name is looked for beside WIN.INI";
}

// WIN.INI's [intl] keys the file does not name follow the user interface language; a named key
// wins, and other files and sections keep the caller's default.
TEST_F(Profile, IntlKeysFollowTheUserInterfaceLanguage) {
  // A null winIni means that no profile file is set, and an empty string means a file that exists
  // but is empty. In the last two rows the file names one key, and the other still follows the
  // language: 0x409 with "sDecimal=," keeps measure 1.
  struct Case {
    const char* language;
    const char* winIni;
    const char16_t* decimal;
    UINT measure;
  } cases[] = {
      {"0x409", nullptr, u".", 1},
      {"0x809", nullptr, u".", 0},
      {"0x407", nullptr, u",", 0},
      {"0x40C", "", u",", 0},
      {"0x411", "[intl]\r\n", u".", 0},
      {"0x409", "[intl]\r\nsDecimal=,\r\n", u",", 1},
      {"0x407", "[Intl]\r\niMeasure=1\r\n", u",", 1},
  };
  for (const Case& c : cases) {
    qv::settings::Override("UiLanguage", c.language);
    if (c.winIni) Make("win.ini", c.winIni);
    qv::settings::Override("ProfileFile", c.winIni ? At("win.ini") : "");
    WCHAR buffer[8] = u"#";
    EXPECT_EQ(GetProfileStringW(u"intl", u"sDecimal", u"?", buffer, 8), 1u) << c.language;
    EXPECT_EQ(std::u16string(buffer), c.decimal) << c.language;
    EXPECT_EQ(GetProfileIntW(u"INTL", u"imeasure", 7), c.measure) << c.language;
    // iCountry gets no answer from the language, so the caller's 7 comes back.
    EXPECT_EQ(GetProfileIntW(u"intl", u"iCountry", 7), 7u) << c.language;
  }
  // Get reads deploy.ini, not WIN.INI, so the default "?" stays.
  EXPECT_EQ(Get(u"intl", u"sDecimal", u"?").substr(0, 2), std::u16string(u"?\0", 2));
}

TEST_F(Profile, AnsiEntryPoints) {
  char buffer[8];
  // Eight bytes hold seven characters and the NUL, which cuts "quoted value" just after its blank.
  EXPECT_EQ(GetPrivateProfileStringA("Apps", "beta", "", buffer, 8, "C:\\deploy.ini"), 7u);
  EXPECT_STREQ(buffer, "quoted ");
  ASSERT_TRUE(WritePrivateProfileStringA("Apps", "delta", "caf\xE9", "C:\\deploy.ini"));
  EXPECT_EQ(GetPrivateProfileStringA("apps", "DELTA", "", buffer, 8, "C:\\deploy.ini"), 4u);
  EXPECT_STREQ(buffer, "caf\xE9");
  // The byte E9 written through the ANSI call reads as U+00E9 through the wide one, so both agree
  // on the code page.
  EXPECT_EQ(Get(u"apps", u"delta", u"").substr(0, 5), std::u16string(u"caf\u00E9\0", 5));
}

}  // namespace
