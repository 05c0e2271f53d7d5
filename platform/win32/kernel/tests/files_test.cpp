/*
 * Runs the Win32 file calls, the older HFILE calls and the wide stdio calls against real files in
 * a temporary folder that serves as drive C:. A test usually prepares files by their POSIX path
 * with Make, acts on them by a Windows path, often in another case, and then looks at the disk
 * with Slurp or Exists. This way both the returned value with its last error and the real effect
 * are checked. Access rights, share modes and read-only marks are expected to follow Windows even
 * where POSIX would allow more.
 */
#include "kernel_fixture.h"
#include "test_fifo.h"

#include <sys/stat.h>

#include <cstring>

namespace {

struct Files : DriveRootTest {
  HANDLE Open(const char16_t* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes = 0) {
    return CreateFileW(name, access, share, nullptr, disposition, attributes, nullptr);
  }
  // Returns just the bytes that arrived, so a short read shows in the length. The read itself must
  // succeed; tests of refused reads call ReadFile directly.
  std::string Read(HANDLE h, DWORD count) {
    std::string bytes(count, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, bytes.data(), count, &read, nullptr));
    bytes.resize(read);
    return bytes;
  }
};

// What a save asks before it replaces a file that may be the document it has open.
TEST_F(Files, TwoPathsNameOneFileThroughLinksNotByText) {
  Make("doc.txt", "same");
  // Equal contents in a separate file, so an answer based on the bytes would be wrong.
  Make("copy.txt", "same");
  std::filesystem::create_symlink(At("doc.txt"), At("link.txt"));
  std::filesystem::create_hard_link(At("doc.txt"), At("hard.txt"));
  // A missing file is not one file even with itself: there is nothing on disk to compare, though
  // the two texts are equal.
  struct Case {
    std::string a, b;
    bool one;
  } cases[] = {
      {At("doc.txt"), At("doc.txt"), true},      {At("doc.txt"), At("link.txt"), true},
      {At("hard.txt"), At("link.txt"), true},    {At("doc.txt"), root + "/./doc.txt", true},
      {At("doc.txt"), At("copy.txt"), false},    {At("missing.txt"), At("missing.txt"), false},
      {At("doc.txt"), At("missing.txt"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::files::NameOneFile(c.a, c.b), c.one) << c.a << " and " << c.b;
}

TEST_F(Files, ReadOnlyFilesAreNotDeletedEvenByRoot) {
  Make("ro.txt", "keep");
  Make("rw.txt", "go");
  std::filesystem::create_directory(At("dir"));
  // POSIX lets a file be deleted by whoever may write to its folder, whatever the file's own mode,
  // so the refusal has to come from a check of the mode bits.
  chmod(At("ro.txt").c_str(), 0444);
  // The order of the cases matters: rw.txt is deleted by the second and therefore missing in the
  // third. A missing file and a missing folder give different errors.
  struct Case {
    const char16_t* name;
    BOOL ok;
    DWORD error;
  } cases[] = {
      {u"C:\\RO.TXT", FALSE, ERROR_ACCESS_DENIED},  {u"C:\\rw.txt", TRUE, 0},
      {u"C:\\rw.txt", FALSE, ERROR_FILE_NOT_FOUND}, {u"C:\\nofolder\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
      {u"C:\\dir", FALSE, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(DeleteFileW(c.name), c.ok) << qv::text::ToUtf8(c.name);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error) << qv::text::ToUtf8(c.name);
    }
  }
  EXPECT_EQ(Slurp(At("ro.txt")), "keep");
  EXPECT_FALSE(DeleteFileA("C:\\ro.txt"));
  // Setting NORMAL takes the read-only mark away, after which the same delete succeeds.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("C:\\ro.txt"));
}

TEST_F(Files, AttributesFromTheModeBits) {
  Make("f.txt");
  Make("ro.txt");
  chmod(At("ro.txt").c_str(), 0444);
  std::filesystem::create_directory(At("Dir"));
  // NORMAL stands alone: it is reported only when neither the read-only nor the folder attribute
  // applies.
  EXPECT_EQ(GetFileAttributesW(u"C:\\F.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("C:\\dir\\"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(PathFileExistsW(u"C:\\f.TXT"));
  EXPECT_FALSE(PathFileExistsW(u"C:\\none"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\f.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\f.txt"), FILE_ATTRIBUTE_READONLY);
  // The attribute set above must stop writing at the open, while the read-only open below still
  // succeeds.
  HANDLE h = Open(u"C:\\f.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  h = Open(u"C:\\f.txt", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// A path that names no file is refused at once, whatever the reader: a FIFO is not waited on,
// a device is not opened to be read, a folder is not opened as a file. Writing to a device still
// works.
TEST_F(Files, OnlyFilesOpenAndNothingWaits) {
  // A plain POSIX open of a FIFO for reading blocks until a writer comes, so a missing check would
  // hang here.
  qv::test::WatchedFifo fifo(At("pipe"));
  Make("folder/x");
  const std::string paths[] = {fifo.Path(), "/dev/zero", At("folder")};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::u16string name = qv::paths::ToWindows(path);
    // The three ways to open a file are tried on each path, since each must make the same refusal.
    EXPECT_EQ(Open(name.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(_wfopen(name.c_str(), u"rb"), nullptr);
    EXPECT_EQ(_lopen(qv::text::ToUtf8(name).c_str(), OF_READ), HFILE_ERROR);
  }
  EXPECT_FALSE(fifo.Waited());
  HANDLE sink = Open(u"/dev/null", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(sink, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(sink, "x", 1, &written, nullptr));
  CloseHandle(sink);
  // A file opened for appending still appends.
  Make("log.txt", "a");
  // Append access alone, without GENERIC_WRITE, must be enough to write.
  HANDLE log = Open(u"C:\\log.txt", FILE_APPEND_DATA, 0, OPEN_EXISTING);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteFile(log, "b", 1, &written, nullptr));
  CloseHandle(log);
  EXPECT_EQ(Slurp(At("log.txt")), "ab");
}

TEST_F(Files, CreationDispositions) {
  // The column "after" holds the contents expected on disk, and null means that no file may exist.
  // ERROR_ALREADY_EXISTS also comes with success: CREATE_ALWAYS and OPEN_ALWAYS use it to tell the
  // caller that the file was there before.
  struct Case {
    DWORD disposition;
    bool exists;
    bool ok;
    DWORD error;
    const char* after;
  } cases[] = {
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "hello"},
      {CREATE_NEW, false, true, 0, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {CREATE_ALWAYS, false, true, 0, ""},
      {OPEN_EXISTING, true, true, 0, "hello"},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "hello"},
      {OPEN_ALWAYS, false, true, 0, ""},
      {TRUNCATE_EXISTING, true, true, 0, ""},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(At("d.txt"));
    if (c.exists) Make("d.txt", "hello");
    // A value no case expects, so a successful open must itself set the error to 0.
    SetLastError(12345);
    HANDLE h = Open(u"C:\\d.txt", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.after) {
      // Read while the handle is still open, so the contents are the work of the open alone.
      EXPECT_EQ(Slurp(At("d.txt")), c.after);
    } else {
      EXPECT_FALSE(Exists(At("d.txt")));
    }
    if (c.ok) {
      EXPECT_TRUE(CloseHandle(h));
    }
  }
  // The read-only attribute binds later opens, not the one that creates the file, which still gets
  // its write access.
  HANDLE h = Open(u"C:\\new.txt", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\new.txt"), FILE_ATTRIBUTE_READONLY);
  // Only reading is asked for, but CREATE_ALWAYS would empty the file, so the read-only mark
  // refuses it.
  EXPECT_EQ(Open(u"C:\\new.txt", GENERIC_READ, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // OPEN_ALWAYS creates a missing file but not the missing folder above it.
  EXPECT_EQ(Open(u"C:\\nofolder\\x", GENERIC_READ, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, ShareModesAmongHandlesOfTheProcess) {
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE,
                  SD = FILE_SHARE_DELETE;
  // Sharing is checked in both directions: the first handle must share what the second wants to
  // do, and the second must share what the first is already doing. With R, SR first, a second W
  // fails even though it shares everything itself; with W first, a second R fails when it shares
  // only reading.
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second;
  } cases[] = {
      {R, SR, R, SR, true},
      {R, SR, W, SR | SW, false},  // the first handle does not share writing
      {R, SR | SW, W, SR | SW, true},
      {W, SR | SW, R, SR, false},  // the second would not share the first's writing
      {R, 0, R, SR | SW, false},   // exclusive
      {R | W, SR | SW, R | W, SR | SW, true},
      {0, 0, R | W, 0, true},  // attribute-only handles do not count
      {R, SR, 0, 0, true},
      {DELETE, SR | SW | SD, R, SR, false},
  };
  Make("s.txt", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << " " << c.share1 << " / " << c.access2 << " "
                                    << c.share2);
    HANDLE first = Open(u"C:\\s.txt", c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Spelled in another case, to show that share modes belong to the file and not to the text of
    // its name.
    HANDLE second = Open(u"C:\\S.TXT", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
    // The same request must now succeed, which proves that the refusal came from the first handle
    // and nothing else.
    second = Open(u"C:\\s.txt", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_NE(second, INVALID_HANDLE_VALUE) << "the closed handle no longer counts";
    CloseHandle(second);
  }
  // Deleting counts as an access that open handles must share, and this one shares only reading.
  HANDLE open = Open(u"C:\\s.txt", R, SR, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFileW(u"C:\\s.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // The share check has to come before the truncation, or the refused call would already have
  // destroyed the contents.
  EXPECT_EQ(Open(u"C:\\s.txt", W, SR | SW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Slurp(At("s.txt")), "x") << "a refused open does not truncate";
  CloseHandle(open);
  // With FILE_SHARE_DELETE the name may go while the handle is still open.
  open = Open(u"C:\\s.txt", R, SR | SD, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(u"C:\\s.txt"));
  CloseHandle(open);
}

TEST_F(Files, ReadWriteSeekAndSize) {
  HANDLE h = Open(u"C:\\io.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Win32 handles are multiples of four and must survive being kept in 32 bits.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 4, 0u);
  EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &written, nullptr));
  EXPECT_EQ(written, 10u);
  // Position 3 plus four bytes read gives 7; two before the end of ten bytes gives 8, where only
  // "89" is left.
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
  EXPECT_EQ(Read(h, 4), "3456");
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 7u);
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
  EXPECT_EQ(Read(h, 100), "89") << "a short count at the end is no error";
  EXPECT_EQ(Read(h, 100), "");
  // Ten bytes less eleven would be position -1.
  EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u) << "a refused seek does not move";
  // The high word carries the upper half of the distance on the way in and of the new position on
  // the way out; the return value is just the lower half.
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);  // 4 GiB + 16, sparse
  EXPECT_EQ(high, 1);
  LARGE_INTEGER position{}, distance{};
  distance.QuadPart = 5;
  EXPECT_TRUE(SetFilePointerEx(h, distance, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, 5);
  // The size becomes the current position, so seeking to 5 cuts the sparse file down to "01234".
  EXPECT_TRUE(SetEndOfFile(h));
  // Starts as 7 to prove that the call writes the upper half even when it is zero.
  DWORD sizeHigh = 7;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 5u);
  EXPECT_EQ(sizeHigh, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  // A closed handle must be recognised as such and not be closed again.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(Slurp(At("io.bin")), "01234");

  h = Open(u"C:\\io.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  char byte;
  // The count must be set to 0 even when the read is refused.
  DWORD read = 9;
  EXPECT_FALSE(ReadFile(h, &byte, 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read, 0u);
  CloseHandle(h);
  h = Open(u"C:\\io.bin", FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_EXISTING);
  // The seek to the start has no effect on where the append goes.
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  WriteFile(h, "+", 1, &written, nullptr);
  CloseHandle(h);
  EXPECT_EQ(Slurp(At("io.bin")), "01234+") << "append-only access writes at the end";
}

TEST_F(Files, HFileFamily) {
  HFILE f = _lcreat("C:\\Swap.tmp", 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 6u);
  // The last argument is the origin: 0 the start, 1 the current position, 2 the end. From 2 there
  // are four bytes left of six, and seven back from 6 would be negative.
  EXPECT_EQ(_llseek(f, 2, 0), 2);
  char buffer[8] = {};
  EXPECT_EQ(_lread(f, buffer, 8), 4u);
  EXPECT_STREQ(buffer, "cdef");
  EXPECT_EQ(_llseek(f, 0, 2), 6);
  EXPECT_EQ(_llseek(f, -7, 1), HFILE_ERROR);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);

  EXPECT_EQ(_lopen("C:\\none.tmp", OF_READ), HFILE_ERROR);
  // The exclusive open keeps out even a reader that denies nothing to others.
  HFILE exclusive = _lopen("C:\\swap.TMP", OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(exclusive, HFILE_ERROR);
  EXPECT_EQ(_lopen("C:\\swap.tmp", OF_READ | OF_SHARE_DENY_NONE), HFILE_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  _lclose(exclusive);
  HFILE reader = _lopen("C:\\swap.tmp", OF_READ);
  // _lwrite returns an unsigned count, so its failure is HFILE_ERROR converted to UINT.
  EXPECT_EQ(_lwrite(reader, "x", 1), UINT(HFILE_ERROR));
  _lclose(reader);
}

TEST_F(Files, TextModeStreams) {
  std::string longLine(4095, 'x');
  // Reading as text turns CR LF into LF, keeps a lone CR and ends at the byte 0x1A. That literal
  // is written in two parts because the hex escape would otherwise take in the letters "cd". In
  // the last case 4095 letters put the CR at offset 4095 and the LF at 4096, so the pair is split
  // between two blocks.
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\n\r", "a\rb\n\r"},
      {"ab\x1A"
       "cd",
       "ab"},
      {"\r\r\n", "\r\n"},
      {longLine + "\r\nz", longLine + "\nz"},  // CR LF across the read block
  };
  for (const auto& c : cases) {
    Make("t.xml", c.bytes);
    FILE* f = _wfopen(u"C:\\T.XML", u"r");
    ASSERT_NE(f, nullptr);
    // The end is that of the file and not of the text, so bytes after 0x1A count as well.
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(ftell(f), long(c.bytes.size())) << "the length is in bytes";
    rewind(f);
    // Ten bytes of spare room let a reader that returns too much show up in the comparison.
    std::string text(c.bytes.size() + 10, '\0');
    text.resize(fread(text.data(), 1, text.size(), f));
    EXPECT_EQ(text, c.text);
    fclose(f);
    f = _wfopen(u"C:\\t.xml", u"rb");
    text.assign(c.bytes.size() + 10, '\0');
    text.resize(fread(text.data(), 1, text.size(), f));
    EXPECT_EQ(text, c.bytes) << "binary mode keeps every byte";
    fclose(f);
  }
  FILE* f = _wfopen(u"C:\\out.txt", u"w");
  fputs("x\ny\n", f);
  fclose(f);
  EXPECT_EQ(Slurp(At("out.txt")), "x\r\ny\r\n");
  // Binary mode writes the newline as a single LF after the CR LF pairs already there.
  f = _wfopen(u"C:\\out.txt", u"ab");
  fputs("z\n", f);
  fclose(f);
  EXPECT_EQ(Slurp(At("out.txt")), "x\r\ny\r\nz\n");
  EXPECT_EQ(_wfopen(u"C:\\missing.txt", u"r"), nullptr);
}

TEST_F(Files, MoveCopyAndFolders) {
  Make("a.txt", "A");
  Make("b.txt", "B");
  // Without the flag an existing target stops the move, also when it is named in another case.
  EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\B.txt", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\B.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Slurp(At("b.txt")), "A");
  EXPECT_TRUE(MoveFileW(u"C:\\b.txt", u"C:\\Upper.TXT")) << "a new name as written";
  EXPECT_TRUE(Exists(At("Upper.TXT")));
  // Source and target are the same file here, so the test for an existing target must not refuse
  // the move.
  EXPECT_TRUE(MoveFileW(u"C:\\upper.txt", u"C:\\upper.txt")) << "only the case changes";
  EXPECT_TRUE(Exists(At("upper.txt")));
  EXPECT_FALSE(Exists(At("Upper.TXT")));

  // TRUE means fail if the target exists.
  EXPECT_TRUE(CopyFileW(u"C:\\upper.txt", u"C:\\copy.txt", TRUE));
  EXPECT_FALSE(CopyFileW(u"C:\\upper.txt", u"C:\\copy.txt", TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  SetFileAttributesW(u"C:\\upper.txt", FILE_ATTRIBUTE_READONLY);
  // The read-only mark is copied with the contents, so the next copy finds a read-only target and
  // is refused.
  EXPECT_TRUE(CopyFileW(u"C:\\upper.txt", u"C:\\copy.txt", FALSE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\copy.txt"), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CopyFileW(u"C:\\upper.txt", u"C:\\copy.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  Make("other.txt", "O");
  // The replace flag permits an existing target, not a read-only one.
  EXPECT_FALSE(MoveFileExW(u"C:\\other.txt", u"C:\\copy.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "a read-only target stays";

  EXPECT_TRUE(CreateDirectoryW(u"C:\\Folder", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\folder", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Just the last folder is created; a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\no\\folder", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  Make("Folder/x");
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\FOLDER"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileW(u"C:\\folder\\X"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\FOLDER"));
}

}  // namespace
