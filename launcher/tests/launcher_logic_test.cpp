/*
 * Checks the launcher's helpers by their results, from cutting the command line and choosing a
 * runtime version to wording error messages, and ends with a run of LauncherMain itself. Tables of
 * cases print the failing input as UTF-8 text or a hexadecimal language id. The language tests
 * share the UiLanguage setting, so their fixture sets it before a message is built and lifts it
 * afterwards.
 */
#include "launcher.h"

#include "win32/settings.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Without a closing quote, everything after the opening one is the tail. An unquoted program name
// ends at the first blank and only that blank goes, so two blanks after app.exe leave one in front
// of the tail.
TEST(CommandLineTail, FollowsTheQuoteAndBlankRules) {
  struct Case {
    std::u16string line, tail;
  } cases[] = {
      {u"\"C:\\apps\\app.exe\"", u""},
      {u"\"C:\\apps\\app.exe\" one two", u"one two"},
      {u"\"C:\\apps\\app.exe\"x", u""},
      {u"\"C:\\apps\\app.exe\"xy z", u"y z"},  // the character after the quote is dropped
      {u"\"C:\\apps\\app.exe", u"C:\\apps\\app.exe"},
      {u"app.exe one two", u"one two"},
      {u"app.exe", u""},
      {u"app.exe  \"quoted arg\"", u" \"quoted arg\""},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineTail(c.line), c.tail) << qv::text::ToUtf8(c.line);
}

TEST(RuntimeVersions, NewestButNearestComparesNumbers) {
  // 25.0.0.1000 lies below 25.1.0.6430; of the two entries above it, 25.1.5.9000 is nearer than
  // 25.2.0.100.
  EXPECT_EQ(PickNewerRuntimeVersion(u"25.0.0.1000,25.2.0.100,25.1.5.9000", u"25.1.0.6430"), u"25.1.5.9000");
  EXPECT_EQ(PickNewerRuntimeVersion(u"25.2.0.100", u"25.1.0.6430"), u"25.2.0.100");
  // An entry equal to the given version does not count as newer, and the empty entry between the
  // commas yields no match.
  EXPECT_EQ(PickNewerRuntimeVersion(u"25.0.0.1000,,25.1.0.6430", u"25.1.0.6430"), u"");
  EXPECT_EQ(PickNewerRuntimeVersion(u"25.10.0.100,25.9.0.1000", u"25.8.0.1000"), u"25.9.0.1000");
  EXPECT_EQ(PickNewerRuntimeVersion(u"", u"25.1.0.6430"), u"");
  // As text, 25.10 would sort before 25.9, so the first row holds only for a numeric comparison.
  // Missing components count as 0.
  struct Case {
    std::u16string a, b;
    int order;
  } cases[] = {
      {u"25.10.0.100", u"25.9.0.1000", 1}, {u"25.1.0.6430", u"25.1.0.6430", 0},
      {u"25.x.0.1", u"25.0.0.1", 0},  // a non-numeric component counts as 0
      {u"25.1", u"25.1.0.0", 0},           {u"25.1.0.1", u"25.1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareRuntimeVersions(c.a, c.b), c.order) << qv::text::ToUtf8(c.a);
}

TEST(PackagedPaths, UnscrambleUndoesTheScramble) {
  std::u16string plain = u"rt;;D:\\other";
  std::u16string stored = ScramblePackagedPaths(plain);
  // Without this check, two functions that change nothing would pass the round trip.
  EXPECT_NE(stored, plain);
  EXPECT_EQ(UnscramblePackagedPaths(stored), plain);
  EXPECT_EQ(UnscramblePackagedPaths(std::u16string(8192, u'a')), u"");
}

struct Language : ::testing::Test {
  void Use(int langid) { qv::settings::Override("UiLanguage", std::to_string(langid)); }
  // Runs after a failed test too, so a language chosen by one test does not reach the next.
  void TearDown() override { qv::settings::Override("UiLanguage", std::nullopt); }
};

TEST_F(Language, MessagesAndCaptionsFollowThePrimaryLanguage) {
  // The low ten bits of a language id are the primary language: 0x407 gives 7, German, and 0x804
  // gives 4, Chinese. 0x411 and 0x44 expect the English wording.
  struct Case {
    int langid, kind;
    std::u16string text, caption;
  } cases[] = {
      {0x409, LMSG_RUNTIME_PATH_MISSING, u"Runtime path not exist, path: D:\\apps\\lib!", u"Error"},
      {0x407, LMSG_RUNTIME_PATH_MISSING, u"Laufzeitpfad nicht vorhanden, Pfad: D:\\apps\\lib!", u"Fehler"},
      {0x411, LMSG_RUNTIME_PATH_MISSING, u"Runtime path not exist, path: D:\\apps\\lib!", u"Error"},
      {0x44, LMSG_RUNTIME_PATH_MISSING, u"Runtime path not exist, path: D:\\apps\\lib!", u"Error"},
      {0x40C, LMSG_VM_MISSING_CLOUD,
       u"Fichier qvrun.dll introuvable, chemin\u00A0: D:\\apps\\lib\u00A0!\r\nSolution\u00A0: Saisissez l'URL de "
       u"l'application dans votre navigateur pour l'exécuter.",
       u"Erreur"},
      {0x41D, LMSG_DLL_MISSING, u"Programmet kan inte starta eftersom D:\\apps\\lib saknas på din dator.", u"Fel"},
      {0x804, LMSG_LOAD_FAILED, u"加载库失败！dll 名称：qvrun.dll，运行时路径：\r\nD:\\apps\\lib", u"错误"},
      {0x40A, LMSG_NO_MATCHING_VERSION,
       u"Actualmente no hay ninguna versión compatible. Versión mínima compatible: 25.1.0.6430", u"Error"},
      {0x414, LMSG_ARCH_MISMATCH,
       u"Applikasjonsarkitekturen (32/64-bit) samsvarer ikke med den installerte runtime-versjonen. Installer og bruk "
       u"den samsvarende runtime-versjonen.",
       u"Feil"},
  };
  for (const Case& c : cases) {
    Use(c.langid);
    std::u16string text;
    // Path and version are passed for every kind; each message uses what it needs, and the
    // architecture one uses neither.
    FormatLaunchMessage(u"D:\\apps\\lib", text, u"25.1.0.6430", c.kind);
    EXPECT_EQ(text, c.text) << std::hex << c.langid;
    EXPECT_EQ(std::u16string(ErrorBoxCaption()), c.caption) << std::hex << c.langid;
  }
}

TEST_F(Language, LongArgumentsAreCutToTheMessageBuffer) {
  Use(0x409);
  std::u16string text = u"unchanged";
  FormatLaunchMessage(std::u16string(400, u'p'), text, u"", LMSG_LOAD_FAILED);
  // One unit of the buffer is left for the terminator.
  EXPECT_EQ(text.size(), kErrorTextSize - 1);
  EXPECT_EQ(text.rfind(u"Load library failed!", 0), 0u);
  std::u16string other = u"unchanged";
  // Kind 7 must leave the caller's string alone, not empty it.
  FormatLaunchMessage(u"x", other, u"", 7);
  EXPECT_EQ(other, u"unchanged");
}

// The tail comes from the command line handed in, not from the process's own; the stand-in
// runtime beside the test program answers the exit=N of the tail.
TEST(LauncherMain, TakesTheTailFromItsCommandLine) {
  std::u16string line = u"\"C:\\apps\\app\" exit=37";
  EXPECT_EQ(LauncherMain(GetModuleHandleW(nullptr), nullptr, line.data(), 10), 37);
}

}  // namespace
