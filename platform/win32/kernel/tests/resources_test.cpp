/*
 * Loads the fixture module and checks what string and resource lookups in it answer. FixtureModule
 * holds one module loaded around each of its tests. ReservedStrings works on patched copies
 * instead: SectionImage builds the bytes of a section, LoadPatched writes them into a copy of the
 * module file at the offset FindReservedStrings reports and loads it, and Text reads strings back
 * through LoadStringW. Its tests show the section answering before the module's string table, and
 * the table still answering where the section has no usable entry.
 */
#include "module_fixture.h"
#include "win32/reserved_section.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using qv::testing::FixturePath;
using qv::testing::Windows;

// The test program's own strings, found through the NULL instance.
const qv::resources::Resource kProgramResources[] = {
    QV_STRING(7, u"program text"),
};
// Id 7 is in the program and not in the fixture module, so a lookup in the wrong one of the two
// shows in the results.
QV_MODULE_RESOURCES(kProgramResources)

class FixtureModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(Windows(FixturePath()).c_str());
    // A fatal failure here skips the test body. With a null module the lookups would search the
    // program itself instead.
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }
  HMODULE module_ = nullptr;
};

// The buffer size counts the terminator: "fixture" has 7 characters and fits into 8, a size of 7
// leaves "fixtur", and a size of 1 leaves just the terminator and a result of 0.
TEST_F(FixtureModule, LoadStringCopiesCutsAndTerminates) {
  struct Case {
    HMODULE module;
    UINT id;
    int bufferMax;
    int result;
    std::u16string text;
  } cases[] = {
      {module_, 1, 100, 7, u"fixture"},
      {module_, 1, 8, 7, u"fixture"},
      {module_, 1, 7, 6, u"fixtur"},
      {module_, 1, 4, 3, u"fix"},
      {module_, 1, 1, 0, u""},
      {module_, 2, 10, 0, u""},  // an empty string
      {module_, 999, 10, 0, u""},
      {module_, 0x10001, 10, 0, u""},  // ids are 16-bit
      {module_, 7, 10, 0, u""},        // the program's string is not the module's
      {nullptr, 7, 100, 12, u"program text"},
      {GetModuleHandleW(nullptr), 7, 100, 12, u"program text"},
      {nullptr, 1, 100, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + " max " + std::to_string(c.bufferMax));
    WCHAR buffer[128];
    // The filler makes a missing terminator show, also where nothing is found: the comparison
    // below reads up to the first zero.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(LoadStringW(c.module, c.id, buffer, c.bufferMax), c.result);
    EXPECT_EQ(std::u16string(buffer), c.text);
  }
}

TEST_F(FixtureModule, LoadStringAConvertsToTheAnsiCodePage) {
  char buffer[16];
  EXPECT_EQ(LoadStringA(module_, 3, buffer, 16), 4);
  EXPECT_STREQ(buffer, "caf\xE9");  // code page 1252
  // The size counts the terminator here too, so 4 leaves three characters.
  EXPECT_EQ(LoadStringA(module_, 1, buffer, 4), 3);
  EXPECT_STREQ(buffer, "fix");
  EXPECT_EQ(LoadStringA(module_, 999, buffer, 16), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(FixtureModule, LoadStringWithoutBufferSizeHandsOutTheText) {
  WCHAR buffer[8] = {};  // receives a pointer; WCHAR alignment is enough
  // With a size of 0 the call writes the address of the text into the buffer and returns its
  // length. The address lands one WCHAR into the array, where it need not be aligned for a
  // pointer, so it is copied out with memcpy rather than read through a cast.
  EXPECT_EQ(LoadStringW(module_, 1, buffer + 1, 0), 7);
  const WCHAR* text = nullptr;
  std::memcpy(&text, buffer + 1, sizeof text);
  ASSERT_NE(text, nullptr);
  // The length is taken as 7 from the result above, so the check does not depend on a terminator
  // after the text.
  EXPECT_EQ(std::u16string(text, 7), u"fixture");
  EXPECT_EQ(LoadStringW(module_, 999, buffer, 0), 0);
  EXPECT_EQ(LoadStringW(module_, 1, nullptr, 10), 0);
}

// Name and kind must both match: 60 is a bitmap and not a cursor, and 3 is found under "rtfdata"
// but not under RT_RCDATA. Names in text are compared without regard to case.
TEST_F(FixtureModule, FindResourceByNumberOrNameAndKind) {
  struct Case {
    LPCWSTR name, type;
    std::vector<unsigned char> bytes;  // empty: not found
  } cases[] = {
      {MAKEINTRESOURCEW(60), RT_BITMAP, {'B', 'M', 1, 2, 3}},
      {MAKEINTRESOURCEW(60), RT_CURSOR, {}},
      {MAKEINTRESOURCEW(61), RT_BITMAP, {}},
      {u"SPLITH_CURSOR", RT_CURSOR, {9, 8, 7}},
      {u"splith_cursor", RT_CURSOR, {9, 8, 7}},
      {u"SPLITV_CURSOR", RT_CURSOR, {}},
      {MAKEINTRESOURCEW(3), u"rtfdata", {9, 8}},
      {MAKEINTRESOURCEW(3), RT_RCDATA, {}},
  };
  for (const Case& c : cases) {
    // A numeric name is a small number in a pointer's place, so it must not be read as text.
    SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(LOWORD(c.name)) : qv::text::ToUtf8(c.name));
    HRSRC found = FindResourceW(module_, c.name, c.type);
    ASSERT_EQ(found != nullptr, !c.bytes.empty());
    if (!found) continue;
    auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module_, found)));
    // The locked pointer carries no length, so the end of the data comes from SizeofResource.
    EXPECT_EQ(std::vector<unsigned char>(data, data + SizeofResource(module_, found)), c.bytes);
  }
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(60), RT_BITMAP), nullptr);
}

// ---- the reserved string section, written after linking

struct Entry {
  uint16_t id;
  std::u16string text;
};

// Lays out an 8-byte magic, a 4-byte capacity, a 4-byte count and, from offset 16, the entries: 2
// bytes of id, 2 of length, then the text without a terminator. An entry {1010, "1"} at 16 takes 6
// bytes, so the next starts at 22. The count is passed apart from the entries so that a test can
// claim more than there are.
std::vector<char> SectionImage(const char* magic, uint32_t count, const std::vector<Entry>& entries) {
  std::vector<char> image(qv::resources::kReservedStringsSize, 0);
  std::memcpy(image.data(), magic, 8);
  uint32_t capacity = qv::resources::kReservedStringsSize;
  std::memcpy(image.data() + 8, &capacity, 4);
  std::memcpy(image.data() + 12, &count, 4);
  size_t at = 16;
  for (const Entry& e : entries) {
    uint16_t length = uint16_t(e.text.size());
    std::memcpy(image.data() + at, &e.id, 2);
    std::memcpy(image.data() + at + 2, &length, 2);
    // A text too long for the section is cut at the end of the image, while its length field is
    // not shortened to match. Such an entry must be the last, since the position still advances by
    // the full text.
    size_t bytes = std::min(e.text.size() * 2, image.size() - at - 4);
    std::memcpy(image.data() + at + 4, e.text.data(), bytes);
    at += 4 + e.text.size() * 2;
  }
  return image;
}

class ReservedStrings : public qv::testing::ScratchFolder {
 protected:
  // A copy of the fixture module whose reserved section holds `image`, loaded.
  HMODULE LoadPatched(const std::vector<char>& image) {
    // copy_file fails on an existing target, so each copy gets a number of its own.
    std::string path = Folder("patched") + "/Patched" + std::to_string(++copies_) + ".dll";
    std::filesystem::copy_file(FixturePath(), path);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    auto section = qv::resources::FindReservedStrings(file);
    EXPECT_TRUE(section && section->second == image.size());
    if (section) std::memcpy(file.data() + section->first, image.data(), image.size());
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its size is checked and it is loaded.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    EXPECT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(FixturePath()));
    HMODULE module = LoadLibraryW(Windows(path).c_str());
    loaded_.push_back(module);
    return module;
  }
  void TearDown() override {
    for (HMODULE module : loaded_) FreeLibrary(module);
    ScratchFolder::TearDown();
  }
  static std::u16string Text(HMODULE module, UINT id) {
    // 20000 units hold the longest text used here, 16383, and its terminator. The buffer is shared
    // by all calls, so the result is returned as a copy.
    static WCHAR buffer[20000];
    int length = LoadStringW(module, id, buffer, 20000);
    return std::u16string(buffer, size_t(length));
  }
  int copies_ = 0;
  std::vector<HMODULE> loaded_;
};

TEST_F(ReservedStrings, WrittenSectionIsReadBeforeTheTable) {
  std::u16string paths(16383, u'p');
  // The ids are out of order and 1010 comes twice, so the lookup may not count on sorted or unique
  // entries.
  HMODULE module =
      LoadPatched(SectionImage("QVSTRTAB", 4, {{1005, u"25.1.0.6430"}, {1010, u"1"}, {1009, paths}, {1010, u"0"}}));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Text(module, 1005), u"25.1.0.6430");
  EXPECT_EQ(Text(module, 1010), u"1") << "the first entry of an id wins";
  EXPECT_EQ(Text(module, 1009), paths);
  EXPECT_EQ(Text(module, 1), u"fixture") << "the table still answers the other ids";
  EXPECT_EQ(Text(module, 1006), u"");
}

TEST_F(ReservedStrings, AsLinkedOrDamagedTheSectionAddsNothing) {
  HMODULE original = LoadLibraryW(Windows(FixturePath()).c_str());
  EXPECT_EQ(Text(original, 1005), u"table text");
  FreeLibrary(original);
  // Half the section size in 2-byte units fills the whole section by itself, so with the header
  // before it the text cannot fit.
  std::u16string tooLong(qv::resources::kReservedStringsSize / 2, u'x');
  // An entry ahead of the damage still counts: 1006 is read as "2" in the last two cases, while
  // 1005 falls back to the table. A wrong magic discards the whole section.
  struct Case {
    const char* label;
    std::vector<char> image;
    std::u16string text1005, text1006;
  } cases[] = {
      {"bad magic", SectionImage("QVSTRTAX", 1, {{1005, u"25"}}), u"table text", u""},
      {"count beyond the entries", SectionImage("QVSTRTAB", 9, {{1006, u"2"}}), u"table text", u"2"},
      {"entry past the capacity", SectionImage("QVSTRTAB", 3, {{1006, u"2"}, {1005, tooLong}}), u"table text", u"2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HMODULE module = LoadPatched(c.image);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Text(module, 1005), c.text1005);
    EXPECT_EQ(Text(module, 1006), c.text1006);
  }
}

}  // namespace
