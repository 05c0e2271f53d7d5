/*
 * Checks that files are opened and read under set conditions: regular files, a size limit, mode
 * bits that keep others out, and no symbolic link where one is refused. The tests make files in
 * the fixture's root folder, set their modes, and look at whether a read gives a value or nothing.
 * Others follow one descriptor through reads at offsets, comparison with other openings and a move
 * between owners, or compare the stamps of a file before and after a write.
 */
#include "win32/secure_files.h"

#include "kernel_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using qv::files::ReadSecretFile;

struct SecureFiles : DriveRootTest {
  // The mode is set by chmod after the file is made, because the process's umask would clear bits
  // from a mode given at creation.
  void Secret(const std::string& name, const std::string& text, mode_t mode) {
    Make(name, text);
    ASSERT_EQ(chmod(At(name).c_str(), mode), 0);
  }
};

TEST_F(SecureFiles, OnlyRegularFilesOpenAndNoneWaits) {
  Make("file", "bytes");
  // A plain blocking open of a FIFO for reading waits for a writer. None comes here, so such an
  // open would hang the test.
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  std::filesystem::create_directories(At("folder"));
  std::filesystem::create_symlink(At("file"), At("link"));
  int fd = qv::files::OpenRegularFile(At("file"));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again once opened";
  close(fd);
  for (const char* name : {"fifo", "folder", "missing"}) EXPECT_EQ(qv::files::OpenRegularFile(At(name)), -1) << name;
  EXPECT_EQ(qv::files::OpenRegularFile("/dev/null"), -1);
  fd = qv::files::OpenRegularFile(At("link"));
  EXPECT_GE(fd, 0);
  close(fd);
  // With true as the second argument the link is refused, though the call above followed it to the
  // same file.
  EXPECT_EQ(qv::files::OpenRegularFile(At("link"), true), -1);
}

TEST_F(SecureFiles, ReadWholeKeepsToItsLimit) {
  Make("file", std::string(100, 'x'));
  int fd = qv::files::OpenRegularFile(At("file"));
  ASSERT_GE(fd, 0);
  // The limit is inclusive: 100 bytes pass a limit of 100. With 99 the read is refused, not cut
  // short.
  EXPECT_EQ(qv::files::ReadWhole(fd, 100)->size(), 100u);
  EXPECT_FALSE(qv::files::ReadWhole(fd, 99));
  close(fd);
}

// What the launcher does with one opening of a file: read its header, compare it with another
// opening, and let it close when its owner goes.
TEST_F(SecureFiles, AnOpenedFileReadsAtOffsetsAndClosesWithItsOwner) {
  Make("file", "0123456789");
  Make("other", "0123456789");
  std::filesystem::create_symlink(At("file"), At("link"));
  // Kept outside the block so that the descriptor can be examined after its owners are gone.
  int fd = -1;
  {
    qv::files::OpenedFile file(qv::files::OpenRegularFile(At("file")));
    ASSERT_TRUE(file);
    fd = file.Descriptor();
    char bytes[4] = {};
    // Offset 6 and 4 bytes end exactly at the file's length of 10. From 7 one byte would be
    // missing, and a partial read counts as a failure.
    EXPECT_TRUE(qv::files::ReadAt(fd, 6, bytes, sizeof bytes));
    EXPECT_EQ(std::string(bytes, sizeof bytes), "6789");
    EXPECT_FALSE(qv::files::ReadAt(fd, 7, bytes, sizeof bytes)) << "three bytes are left";
    qv::files::OpenedFile link(qv::files::OpenRegularFile(At("link")));
    qv::files::OpenedFile other(qv::files::OpenRegularFile(At("other")));
    EXPECT_TRUE(qv::files::SameFile(fd, link.Descriptor()));
    EXPECT_FALSE(qv::files::SameFile(fd, other.Descriptor())) << "the same bytes in another file";
    // The move empties the source, so one owner is left to close the descriptor.
    qv::files::OpenedFile moved = std::move(file);
    EXPECT_FALSE(file);
    EXPECT_EQ(moved.Descriptor(), fd);
  }
  // fcntl fails on a closed descriptor. Nothing is opened between the end of the block and this
  // check, as a new opening could be given the same number.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed once, by the last owner";
  EXPECT_FALSE(qv::files::OpenedFile());

  std::filesystem::create_directories(At("folder"));
  struct Case {
    const char* name;
    bool regular;
  } cases[] = {{"file", true}, {"link", true}, {"folder", false}, {"missing", false}, {"", false}};
  // The empty name is passed as it is, not joined to the root folder.
  for (const Case& c : cases) EXPECT_EQ(qv::files::IsRegularFile(*c.name ? At(c.name) : ""), c.regular) << c.name;
}

TEST_F(SecureFiles, SecretFilesAreOwnerOnlyRegularFilesReadWhole) {
  // Blanks around names and values are dropped, while those inside a value stay: "  Key=  a value
  // " gives "a value".
  Secret("ok", "# comment\nName = first\n  Key=  a value  \nName = last\n", 0600);
  std::optional<qv::files::SecretValues> values = ReadSecretFile(At("ok"), 1000);
  ASSERT_TRUE(values);
  EXPECT_EQ(*values->Find("Name"), "last") << "the last of a repeated name";
  EXPECT_EQ(*values->Find("Key"), "a value");
  EXPECT_EQ(values->Find("comment"), nullptr);

  // The first two fail by their mode, through group read (0040) and write for others (0002). The
  // third has an accepted mode, but its 13 bytes exceed the limit of 10.
  struct Case {
    const char* name;
    mode_t mode;
    size_t limit;
  } refused[] = {{"group readable", 0640, 1000}, {"others writable", 0602, 1000}, {"too large", 0600, 10}};
  for (const Case& c : refused) {
    Secret(c.name, "Name = value\n", c.mode);
    EXPECT_FALSE(ReadSecretFile(At(c.name), c.limit)) << c.name;
  }
  // The link leads to a file that was accepted above, so the link itself is the reason for the
  // refusal.
  std::filesystem::create_symlink(At("ok"), At("link"));
  EXPECT_FALSE(ReadSecretFile(At("link"), 1000)) << "a symbolic link";
  EXPECT_FALSE(ReadSecretFile(At("missing"), 1000));
}

// Files and folders that decide trust: others may read them, but no one else may change them.
TEST_F(SecureFiles, ProtectedFilesAndFoldersOnlyTheirOwnerMayChange) {
  // The write bits of group and others (0022) decide: 0644 has neither, 0664 has 0020 and 0646 has
  // 0002. The same rule holds for the folders below.
  struct Case {
    const char* name;
    mode_t mode;
    bool accepted;
  } files[] = {{"owner writes", 0644, true},
               {"read-only", 0444, true},
               {"group writes", 0664, false},
               {"others write", 0646, false}};
  for (const Case& c : files) {
    Secret(c.name, "TrustStore = x\n", c.mode);
    EXPECT_EQ(bool(qv::files::ReadProtectedFile(At(c.name), 1000)), c.accepted) << c.name;
  }
  Secret("empty", "", 0644);
  // An empty file gives a value of size 0, which differs from the missing value of a refusal.
  EXPECT_EQ(qv::files::ReadProtectedFile(At("empty"), 1000)->size(), 0u);
  EXPECT_FALSE(qv::files::ReadProtectedFile(At("owner writes"), 5)) << "too large";
  std::filesystem::create_symlink(At("owner writes"), At("link"));
  EXPECT_FALSE(qv::files::ReadProtectedFile(At("link"), 1000)) << "a symbolic link";
  EXPECT_FALSE(qv::files::ReadProtectedFile(At("missing"), 1000));

  Case folders[] = {{"d755", 0755, true}, {"d700", 0700, true}, {"d775", 0775, false}, {"d777", 0777, false}};
  for (const Case& c : folders) {
    std::filesystem::create_directory(At(c.name));
    // Without this, a umask of 022 would turn 0777 into 0755, and the folder would be accepted.
    ASSERT_EQ(chmod(At(c.name).c_str(), c.mode), 0);
    EXPECT_EQ(qv::files::IsProtectedFolder(At(c.name)), c.accepted) << c.name;
  }
  std::filesystem::create_directory_symlink(At("d755"), At("folder link"));
  EXPECT_FALSE(qv::files::IsProtectedFolder(At("folder link")));
  EXPECT_FALSE(qv::files::IsProtectedFolder(At("owner writes"))) << "a file is no folder";
}

// An empty secret file is read as one without values.
TEST_F(SecureFiles, AnEmptySecretFileHasNoValues) {
  Secret("empty", "", 0600);
  std::optional<qv::files::SecretValues> values = ReadSecretFile(At("empty"), 1000);
  ASSERT_TRUE(values);
  EXPECT_TRUE(values->Values().empty());
}

// Both texts have three bytes and the file is rewritten in place, so neither the size nor the
// identity of the file can tell them apart.
TEST_F(SecureFiles, AStampChangesWithTheContent) {
  Make("file", "one");
  auto before = qv::files::StampOfPath(At("file"));
  ASSERT_TRUE(before);
  EXPECT_EQ(qv::files::StampOfPath(At("file")), before);
  std::ofstream(At("file"), std::ios::trunc) << "two";
  EXPECT_NE(qv::files::StampOfPath(At("file")), before);
}

}  // namespace
