// The load and save messages of an engine window under a recording parent.
#include "format_commands.h"

#include "converter_class.h"

#include "editor/rtc_control_record.h"
#include "editor/tests/editor_fixture.h"
#include "layout/downward.h"
#include "native_records.h"
#include "native_writer.h"
#include "qvbase.h"
#include "store/tests/store_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include "temp_folder.h"
#include "test_fifo.h"
#include "layout/engine_message_ids.h"

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Each test gets an editor and an empty folder. path and name are the same file in POSIX and
// Windows form: the checks use path, the messages use name.
class FileCommands : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    editor = Editor();
    path = folder.File("doc.iwd");
    name = folder.WindowsName("doc.iwd");
  }
  void TearDown() override { EditorFixture::TearDown(); }
  LRESULT Save(UINT message = IWM_SAVENATIVEFILE, WPARAM style = 0x1042) {
    return SendMessageW(editor, message, style, LPARAM(name.c_str()));
  }
  // The qualified call reaches the helper in formats_test; without the qualifier this method would
  // hide it.
  std::string FileBytes() { return formats_test::FileBytes(path); }
  // The notifications of the file commands among what was sent.
  static std::vector<WORD> FileCodes() {
    std::vector<WORD> codes;
    for (WORD code : Codes())
      if (code == IWN_QUERYOVERWRITE || code == IWN_FILEINUSE || code == IWN_WRITEERROR) codes.push_back(code);
    return codes;
  }
  DWORD Info(int slot) { return View(editor).s().documentInfo[slot]; }

  HWND editor = nullptr;
  formats_test::TempFolder folder;
  std::string path;
  std::u16string name;
};

TEST_F(FileCommands, ASaveStampsCountsAndClearsTheModifiedBit) {
  // Set by hand so that the clearing done by the save can be seen.
  View(editor).s().stateFlags |= kStateModified;
  DWORD counter = Info(9);
  Recorded().notes.clear();
  EXPECT_EQ(Save(), 1);
  EXPECT_EQ(FileCodes(), std::vector<WORD>{});  // no question for a new file
  EXPECT_EQ(Info(10), kNativeVersion);
  EXPECT_NE(Info(7), 0u);
  EXPECT_EQ(Info(9), counter + 1);
  EXPECT_EQ(View(editor).s().stateFlags & kStateModified, 0);
  std::string bytes = FileBytes();
  ASSERT_GE(bytes.size(), 16u);
  // Records begin with a little-endian tag and length: here tag 0xC001 and length 12, so the head
  // takes 16 bytes with its four-byte prefix.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\xc0\x0c\x00", 4));
  // The last four bytes of the head hold the counter as it was before the save, although slot 9 is
  // already one higher by now.
  EXPECT_EQ(bytes.substr(12, 4), std::string(reinterpret_cast<const char*>(&counter), 4));  // the count before
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x02\xc0\x00\x00", 4));
}

TEST_F(FileCommands, OverwritingAsksAndACancelWritesNothing) {
  std::ofstream(path, std::ios::binary) << "old";
  // Answering 1 cancels the save and 0 lets it go on. A cancelled save leaves counter and stamp
  // alone, unlike the failed saves in the next test.
  Recorded().answers[IWN_QUERYOVERWRITE] = 1;
  DWORD counter = Info(9), stamp = Info(7);
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(FileCodes(), std::vector<WORD>{IWN_QUERYOVERWRITE});
  EXPECT_EQ(FileBytes(), "old");
  EXPECT_EQ(Info(9), counter);
  EXPECT_EQ(Info(7), stamp);
  Recorded().answers[IWN_QUERYOVERWRITE] = 0;
  EXPECT_EQ(SendMessageW(editor, IWM_SAVENATIVECHECKED, kSavePrologue2, LPARAM(name.c_str())), 1);
  // With kSavePrologue2 the head carries tag 0xC010 in place of 0xC001.
  EXPECT_EQ(FileBytes().substr(0, 2), "\x10\xc0");
}

TEST_F(FileCommands, FailuresNotifyAndStillCount) {
  std::ofstream(path, std::ios::binary) << "old";
  OFSTRUCTW held{};
  HFILE holder = OpenFileWide(name.c_str(), &held, OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(holder, HFILE_ERROR);
  DWORD counter = Info(9);
  Recorded().notes.clear();
  EXPECT_EQ(Save(), 0);  // the existence test too meets the holder: no question
  _lclose(holder);
  EXPECT_EQ(FileCodes(), std::vector<WORD>{IWN_FILEINUSE});
  EXPECT_EQ(FileBytes(), "old");
  EXPECT_EQ(Info(9), counter + 1);
  // The folder in this name does not exist, so the save ends as a write error, not as a file in
  // use. The counter has now risen by two, once for each failure.
  name = qv::paths::ToWindows(folder.path + "/missing/doc.iwd");
  Recorded().notes.clear();
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(FileCodes(), std::vector<WORD>{IWN_WRITEERROR});
  EXPECT_EQ(Info(9), counter + 2);
}

// A name that is no file gives the "cannot open" answer at once: a FIFO is not waited on, a
// device is not read without end, a folder is not read.
TEST_F(FileCommands, LoadsRefuseWhatIsNotAFile) {
  formats_test::RegisterConverterClass();
  std::filesystem::create_directory(folder.File("folder"));
  const UINT messages[] = {IWM_LOADNATIVEFILE, IWM_LOADRTFFILE, IWM_LOADTEXTFILE, IWM_INSERTTEXTFILE,
                           IWM_INSERTPICTUREFILE};
  for (UINT message : messages) {
    SCOPED_TRACE(message);
    {
      qv::test::WatchedFifo fifo(folder.File("pipe"));
      std::u16string pipe = qv::paths::ToWindows(fifo.Path());
      EXPECT_EQ(SendMessageW(editor, message, 0, LPARAM(pipe.c_str())), 0);
      ASSERT_FALSE(fifo.Waited()) << "the open waited on a FIFO";
    }
    // This path hides the fixture's member inside the loop.
    for (const std::string& path : {std::string("/dev/zero"), folder.File("folder")}) {
      std::u16string other = qv::paths::ToWindows(path);
      EXPECT_EQ(SendMessageW(editor, message, 0, LPARAM(other.c_str())), 0) << path;
    }
  }
  formats_test::UnregisterConverterClass();
}

// Native, RTF and text saves through a link write the file it names with that file's mode, and
// leave no temporary, not even one a killed save of the same file left before.
TEST_F(FileCommands, SavesKeepTheLinkAndModeAndLeaveNoTemporary) {
  formats_test::RegisterConverterClass();
  HANDLE pool = HostHeapCreate(0);
  RtcControlRecord control{};
  control.pool = pool;
  // Held in an optional so that the property can be removed before its pool is destroyed.
  std::optional<store_test::ControlProperty> property(std::in_place, parent, &control);  // for text
  // A child that has exited and been reaped supplies the id of a process that no longer runs. It
  // goes in hex into the name of the stale temporary: id 4660 gives "real.iwd.~1234.0".
  const pid_t child = fork();
  // _exit skips exit handlers and stream flushing, which would otherwise run a second time in the
  // child.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  char stale[32];
  std::snprintf(stale, sizeof stale, ".~%lx.0", (unsigned long)child);
  // The link text is relative, so it resolves within the folder, and it dangles until the loop
  // creates real.iwd.
  std::filesystem::create_symlink("real.iwd", path);
  for (UINT message : {IWM_SAVENATIVEFILE, IWM_SAVERTFFILE, IWM_SAVETEXTFILE}) {
    SCOPED_TRACE(message);
    // Content, mode and stale temporary are set up anew for each message, since the save before
    // replaced the first and removed the last.
    std::ofstream(folder.File("real.iwd"), std::ios::binary) << "old";
    ASSERT_EQ(chmod(folder.File("real.iwd").c_str(), 0640), 0);
    std::ofstream(folder.File("real.iwd") + stale) << std::string(4096, 'x');
    EXPECT_EQ(Save(message), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_NE(formats_test::FileBytes(folder.File("real.iwd")), "old");
    struct stat st {};
    ASSERT_EQ(stat(folder.File("real.iwd").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits, so 0640 is compared alone.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Count(), 2u) << "the link and its file alone";
  }
  property.reset();
  HostHeapDestroy(pool);
  formats_test::UnregisterConverterClass();
}

// A save to a name that is no file (here a FIFO) fails and leaves it in place.
TEST_F(FileCommands, ASaveNeverPutsAFileInPlaceOfAFifo) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Recorded().notes.clear();
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(FileCodes(), std::vector<WORD>{IWN_WRITEERROR});
  struct stat st {};
  // lstat looks at the name itself. Together with the count of one it shows that the FIFO was
  // neither replaced nor joined by a temporary.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(folder.Count(), 1u);
}

TEST_F(FileCommands, AFieldEditedInPlaceIsNotSaved) {
  View(editor).s().stateFlags |= kStateFieldEditing;
  EXPECT_EQ(Save(), 0);
  // Cleared again before the teardown, because no field editor really exists behind the flag.
  View(editor).s().stateFlags &= WORD(~kStateFieldEditing);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FileCommands, TheMemoryFormAndItsLength) {
  HGLOBAL block = nullptr;
  EXPECT_EQ(SendMessageW(editor, IWM_SAVENATIVEFILE2, 0, LPARAM(&block)), 1);
  ASSERT_NE(block, nullptr);
  // The length is asked of the editor because GlobalSize may report more than was written.
  LRESULT length = SendMessageW(editor, IWM_GETNOTIFYVALUE13, 0, 0);
  ASSERT_GT(length, 16);
  std::string bytes(static_cast<const char*>(GlobalLock(block)), size_t(length));
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(bytes.substr(0, 2), "\x01\xc0");
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x02\xc0\x00\x00", 4));
  // Saved to a file, the same document gives the same records but for the date.
  EXPECT_EQ(Save(), 1);
  // Only the sizes are compared, since the stamp in the head may differ between the two saves.
  EXPECT_EQ(FileBytes().size(), bytes.size());
}

TEST_F(FileCommands, HeaderAndFooterGoInsideInTheirMemoryForm) {
  HWND header = Editor(), footer = Editor();
  EditState& s = View(editor).s();
  s.windowFlags |= kWindowHeaderFooter;
  s.headerEditor = header;
  s.footerEditor = footer;
  View(footer).s().documentInfo[9] = 77;  // tells the two documents apart
  EXPECT_EQ(Save(), 1);
  // The two editors were lent to this one for the save only, so flag and handles are withdrawn
  // before anything else runs.
  s.windowFlags &= WORD(~kWindowHeaderFooter);
  s.headerEditor = s.footerEditor = nullptr;
  std::string bytes = FileBytes();
  std::vector<std::pair<WORD, std::string>> nested;
  // Walks the records by their lengths: a head of length 12 at offset 0 leads to offset 4 + 12 =
  // 16. The BYTE casts keep 0xC0 from being sign-extended and spoiling the tag.
  for (size_t at = 0; at + 4 <= bytes.size();) {
    WORD tag = WORD(BYTE(bytes[at]) | BYTE(bytes[at + 1]) << 8);
    WORD length = WORD(BYTE(bytes[at + 2]) | BYTE(bytes[at + 3]) << 8);
    if (tag == IWD_PAGEHEADER || tag == IWD_PAGEFOOTER) nested.push_back({tag, bytes.substr(at + 4, length)});
    at += 4 + length;
  }
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[0].first, IWD_PAGEHEADER);
  EXPECT_EQ(nested[1].first, IWD_PAGEFOOTER);
  for (const auto& [tag, payload] : nested) {
    DWORD size;
    std::memcpy(&size, payload.data(), 4);
    // A nested document is preceded by a four-byte size that does not count itself.
    EXPECT_EQ(size, payload.size() - 4);
    EXPECT_EQ(payload.substr(4, 2), "\x01\xc0");
    EXPECT_EQ(payload.substr(payload.size() - 4), std::string("\x02\xc0\x00\x00", 4));
  }
  DWORD footerCounter;
  // Skips the size (4), the tag and length of the nested head (4) and its first 8 bytes, which
  // leads to the counter. Finding 77 proves that the footer's document was written here, not the
  // header's.
  std::memcpy(&footerCounter, nested[1].second.data() + 4 + 4 + 8, 4);
  EXPECT_EQ(footerCounter, 77u);
}

TEST_F(FileCommands, TextSavesInTheirCodes) {
  HANDLE pool = HostHeapCreate(0);
  RtcControlRecord control{};
  control.pool = pool;
  std::optional<store_test::ControlProperty> property(std::in_place, parent, &control);
  struct Case {
    UINT message;
    size_t size;
  } cases[] = {{IWM_SAVETEXTFILE, 0},
               {IWM_SAVETEXTFILE2, 0},
               {IWM_SAVETEXTFILE4, 0},
               {IWM_SAVETEXTFILE8, 0},
               {IWM_SAVETEXTFILE9, 0}};
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    EXPECT_EQ(Save(c.message), 1) << c.message;
    EXPECT_EQ(FileBytes().size(), c.size) << c.message;  // an empty document
  }
  // The same text save now returns 0, which shows that it depends on the control property of the
  // parent.
  property.reset();
  std::filesystem::remove(path);
  EXPECT_EQ(Save(IWM_SAVETEXTFILE9), 0);
  HostHeapDestroy(pool);
}

}  // namespace
