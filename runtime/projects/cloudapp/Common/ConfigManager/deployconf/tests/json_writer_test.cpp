/*
 * Pins down the exact characters that doubles, escapes and whole JSON trees turn into, and how a
 * save treats the file it replaces. A tree is built under builder.root, through BeginRoot or by
 * taking over a parsed document, and is then read out as UTF-16 with ToText, as UTF-8 bytes
 * through SavedBytes, or both. The two outputs differ for unpaired surrogates, so they are
 * compared separately. The SaveFileTest cases check the returned code together with what is left
 * in the folder, since a failed save has to leave the old content in place.
 */
#include "test_support.h"

#include "json_writer.h"
#include "win32/files.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sys/stat.h>

namespace deployconf::testing {
namespace {

struct DoubleCase {
  double value;
  const char* text;
};

TEST(FormatDouble, ListedOutputs) {
  // Plain notation holds up to 16 integral digits: 1234567890123456.0 is written out, while 1e16
  // would need 17 and takes an exponent. On the small side 0.000001 and 0.000012345 stay plain and
  // 1e-7 does not.
  const DoubleCase cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {1e21, "1e21"},
      {1e20, "1e20"},  // 17 or more integral digits would read back as number text
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {12345678901234568.0, "1.2345678901234568e16"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {DBL_MAX, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {100.0, "100.0"},
      {1.5, "1.5"},
      {123.456, "123.456"},
      {0.001, "0.001"},
      {-1.5, "-1.5"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {-DBL_MAX, "-1.7976931348623157e308"},
      {123456789012345680000.0, "1.2345678901234568e20"},
      {1e22, "1e22"},
      {1.2345e-5, "0.000012345"},
      {NAN, "NaN"},
      {HUGE_VAL, "Infinity"},
      {-HUGE_VAL, "-Infinity"},
  };
  for (const auto& c : cases) {
    const DoubleText text = FormatDouble(c.value);
    EXPECT_STREQ(text.chars, c.text) << c.text;
    // EXPECT_STREQ stops at the NUL and does not look at length, so the stored count is compared
    // on its own.
    EXPECT_EQ(text.length, int(std::strlen(c.text)));
  }
}

// Grisu2 digits are exact enough that a correctly rounding reader gets the same double back.
TEST(FormatDouble, OutputsReadBackExactly) {
  // The seed is fixed and the standard defines this generator's sequence, so a failing value turns
  // up again on the next run.
  std::mt19937_64 random(20261221);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = random();
    double x;
    // Random bits rather than random values spread the samples over the whole exponent range.
    // memcpy moves them over without breaking the aliasing rules.
    std::memcpy(&x, &bits, sizeof x);
    // Infinities and NaNs, about 1 pattern in 1024, have no JSON number form, and a NaN would fail
    // the equality below even against itself.
    if (!std::isfinite(x)) continue;
    const DoubleText text = FormatDouble(x);
    // A sign, 17 digits, a point and an exponent such as e-308 come to 24 characters.
    ASSERT_LE(text.length, 25);
    ASSERT_EQ(std::strtod(text.chars, nullptr), x) << text.chars;
  }
}

// Returns the bytes on disk, byte order mark included. Repeated calls replace the same out.json,
// so a test can save several states in turn. The check is an EXPECT because ASSERT macros return
// void and do not compile in a function with a result.
std::string SavedBytes(JsonBuilder& builder, const ScratchFolder& folder) {
  EXPECT_EQ(builder.SaveFile(folder.WideFile("out.json").c_str()), 0);
  return ReadBytes(folder.File("out.json"));
}

TEST(JsonWriter, ByteExactFile) {
  ScratchFolder folder;
  JsonBuilder builder;
  JsonContainer root(builder, builder.BeginRoot());
  root.AddInt(u"a", 1);
  root.AddBool(u"b", true);
  const std::string bytes = SavedBytes(builder, folder);
  EXPECT_EQ(bytes, "\xEF\xBB\xBF{\"a\":1,\"b\":true}");
  EXPECT_EQ(bytes.size(), 3u + 16u);

  // A second BeginRoot starts over with an empty object, so a and b must be gone from the file.
  builder.BeginRoot();
  EXPECT_EQ(SavedBytes(builder, folder), "\xEF\xBB\xBF{}");
  builder.root->SetEmpty(jsonflags::kArray);
  EXPECT_EQ(SavedBytes(builder, folder), "\xEF\xBB\xBF[]");
}

// Every unit below 256, in a text and in a file.
TEST(JsonWriter, EscapeTable) {
  ScratchFolder folder;
  std::u16string all;
  for (char16_t c = 1; c < 256; ++c) all += c;
  // Unit 0 is added by count, as a plain literal would end at it. Its escape must open the
  // expected text, so PushString has to go by length and not by the first NUL.
  all = std::u16string(1, u'\0') + all;
  std::u16string expectedText = u"[\"";
  std::string expectedFile = "\xEF\xBB\xBF[\"";
  const char* hex = "0123456789ABCDEF";
  for (char16_t c : all) {
    std::string escaped;
    switch (c) {
      case 0x08: escaped = "\\b"; break;
      case 0x09: escaped = "\\t"; break;
      case 0x0A: escaped = "\\n"; break;
      case 0x0C: escaped = "\\f"; break;
      case 0x0D: escaped = "\\r"; break;
      case '"': escaped = "\\\""; break;
      case '\\': escaped = "\\\\"; break;
      default:
        // Control characters without a short form get upper-case hex digits: 0x1F has c >> 4 = 1
        // and c & 15 = 15, which ends the escape in 001F. Units from 0x7F up are not escaped.
        if (c < 0x20) escaped = std::string("\\u00") + hex[c >> 4] + hex[c & 15];
    }
    // An unescaped unit stays one unit in the text but can take two bytes in the file: 0xE9
    // becomes C3 A9.
    if (escaped.empty()) {
      expectedText += c;
      expectedFile += qv::text::ToUtf8(std::u16string(1, c));
    } else {
      expectedText += U16(escaped);
      expectedFile += escaped;
    }
  }
  expectedText += u"\"]";
  expectedFile += "\"]";

  JsonBuilder builder;
  builder.BeginRoot()->SetEmpty(jsonflags::kArray);
  JsonContainer(builder, builder.root).PushString(all);
  EXPECT_EQ(std::u16string_view(builder.ToText()), expectedText);
  EXPECT_EQ(SavedBytes(builder, folder), expectedFile);
}

TEST(JsonWriter, ListedEscapes) {
  JsonBuilder builder;
  builder.BeginRoot()->SetEmpty(jsonflags::kArray);
  // The slash must pass through as it is, although JSON would also allow it to be escaped.
  JsonContainer(builder, builder.root).PushString(u"\t\"\\/\x01");
  EXPECT_EQ(std::u16string_view(builder.ToText()), u"[\"\\t\\\"\\\\/\\u0001\"]");
}

struct UnicodeCase {
  std::u16string text;
  std::string file;      // the string's bytes in the file
  std::u16string units;  // the string's units in the text
};

TEST(JsonWriter, NonAsciiAndSurrogates) {
  // An unpaired surrogate has no UTF-8 form, so the file string ends just before it and loses the
  // b that follows, yet the closing quote and bracket are still written. The in-memory text keeps
  // the unit and the rest. The literals are split because b is a hex digit and would be read as
  // part of the escape.
  const UnicodeCase cases[] = {
      {u"\u00e9", "\xC3\xA9", u"\u00e9"},
      {u"\u20ac", "\xE2\x82\xAC", u"\u20ac"},
      {u"\U0001F600", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {u"a\xD800"
       u"b",
       "a",
       u"a\xD800"
       u"b"},
      {u"a\xDC00"
       u"b",
       "a",
       u"a\xDC00"
       u"b"},
      {u"ab\xD83D", "ab", u"ab\xD83D"},
  };
  ScratchFolder folder;
  for (const auto& c : cases) {
    JsonBuilder builder;
    builder.BeginRoot()->SetEmpty(jsonflags::kArray);
    JsonContainer(builder, builder.root).PushString(c.text);
    EXPECT_EQ(SavedBytes(builder, folder), "\xEF\xBB\xBF[\"" + c.file + "\"]");
    EXPECT_EQ(std::u16string_view(builder.ToText()), u"[\"" + c.units + u"\"]");
  }
}

TEST(JsonWriter, Numbers) {
  JsonBuilder builder;
  JsonValue* root = builder.BeginRoot();
  root->SetEmpty(jsonflags::kArray);
  // One value is set and pushed again and again, so a later SetNumber must not change the elements
  // already in the array.
  JsonValue v;
  v.SetNumber(jsonflags::kInt32, int32_t(-5));
  root->PushBack(v, builder.Pool());
  v.SetNumber(jsonflags::kInt32, INT32_MIN);
  root->PushBack(v, builder.Pool());
  v.SetNumber(jsonflags::kUint32, uint32_t(4294967295u));
  root->PushBack(v, builder.Pool());
  // The magnitude of INT64_MIN does not fit into int64_t, so digits cannot be had by simply
  // negating the value.
  v.SetNumber(jsonflags::kInt64, INT64_MIN);
  root->PushBack(v, builder.Pool());
  v.SetNumber(jsonflags::kUint64, UINT64_MAX);
  root->PushBack(v, builder.Pool());
  v.SetNumber(jsonflags::kDouble, 0.1);
  root->PushBack(v, builder.Pool());
  EXPECT_EQ(std::u16string_view(builder.ToText()),
            u"[-5,-2147483648,4294967295,-9223372036854775808,18446744073709551615,0.1]");
}

// A number kept as text is written back as read, in a text and in a file.
TEST(JsonWriter, NumberTextIsWrittenUnchanged) {
  ScratchFolder folder;
  JsonDoc doc;
  // Both numbers have more digits than a double can hold, so a conversion would change them. doc
  // is declared before the builder and so outlives it, which matters because the builder's root is
  // the document's own tree.
  ASSERT_EQ(ParseStatus(doc, "[12345678901234567890123,-0.1234567890123456789]"), 1);
  JsonBuilder builder(&doc);
  builder.root = doc.root;
  EXPECT_EQ(std::u16string_view(builder.ToText()), u"[12345678901234567890123,-0.1234567890123456789]");
  EXPECT_EQ(SavedBytes(builder, folder), "\xEF\xBB\xBF[12345678901234567890123,-0.1234567890123456789]");
}

// Output longer than the file buffer and the first text capacity.
TEST(JsonWriter, LongOutput) {
  ScratchFolder folder;
  JsonBuilder builder;
  JsonContainer root(builder, builder.BeginRoot());
  std::u16string expected = u"{";
  // Text lengths run from 0 to 36, so the two-byte characters fall at shifting offsets and a
  // buffer boundary may split one. The 400 members come to 12986 units in the text and, with the
  // byte order mark, 20084 bytes in the file.
  for (int i = 0; i < 400; ++i) {
    const std::u16string name = U16("member" + std::to_string(i));
    const std::u16string text(i % 37, u'\u00e9');
    root.AddString(name, text);
    expected += (i ? u",\"" : u"\"") + name + u"\":\"" + text + u"\"";
  }
  expected += u"}";
  EXPECT_EQ(std::u16string_view(builder.ToText()), expected);
  EXPECT_EQ(SavedBytes(builder, folder), "\xEF\xBB\xBF" + qv::text::ToUtf8(expected));
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  return st.st_mode & 07777;
}

// Each test starts with a single file, old.json, and a builder holding {"v":2}. Entries()
// therefore gives 1 after a save to old.json unless a temporary file was left behind.
class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JsonContainer(builder, builder.BeginRoot()).AddInt(u"v", 2);
    WriteBytes(folder.File("old.json"), "old content");
  }
  int Save(const std::string& name) { return builder.SaveFile(folder.WideFile(name).c_str()); }
  size_t Entries() const {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder.Path())) ++n;
    return n;
  }

  ScratchFolder folder;
  JsonBuilder builder;
};

TEST_F(SaveFileTest, ReplacesAnExistingFileKeepingItsMode) {
  ::chmod(folder.File("old.json").c_str(), 0640);
  EXPECT_EQ(Save("old.json"), 0);
  EXPECT_EQ(ReadBytes(folder.File("old.json")), "\xEF\xBB\xBF{\"v\":2}");
  EXPECT_EQ(ModeOf(folder.File("old.json")), 0640u);
  EXPECT_EQ(Entries(), 1u);  // no temporary file left
}

TEST_F(SaveFileTest, ReadOnlyFileGives5AndStays) {
  ::chmod(folder.File("old.json").c_str(), 0444);
  // On POSIX, renaming over a file needs write access to its folder and not to the file, so this 5
  // depends on the file's own mode being looked at.
  EXPECT_EQ(Save("old.json"), 5);
  EXPECT_EQ(ReadBytes(folder.File("old.json")), "old content");
  std::filesystem::create_directory(folder.File("folder.json"));
  EXPECT_EQ(Save("folder.json"), 5);
}

// A handle that does not share deletion keeps the file from being replaced, as from being deleted.
TEST_F(SaveFileTest, FileHeldOpenGives5AndStays) {
  HANDLE held = CreateFileW(folder.WideFile("old.json").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Save("old.json"), 5);
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(folder.File("old.json")), "old content");
  EXPECT_EQ(Entries(), 1u);  // the temporary file is gone
  // The same save works once the handle is closed, so the 5 came from the handle and not from the
  // file.
  EXPECT_EQ(Save("old.json"), 0);
}

TEST_F(SaveFileTest, NullRootGives3AndWritesNothing) {
  builder.root = nullptr;
  EXPECT_EQ(Save("old.json"), 3);
  EXPECT_EQ(ReadBytes(folder.File("old.json")), "old content");
  EXPECT_EQ(Save("new.json"), 3);
  EXPECT_FALSE(std::filesystem::exists(folder.File("new.json")));
}

TEST_F(SaveFileTest, UnwritableFolderGives3) {
  EXPECT_EQ(Save("no/such/folder.json"), 3);
  // Root bypasses permission bits, so the rest would fail for it. The missing folder above is
  // tested either way.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ::chmod(folder.Path().c_str(), 0555);
  // The code is 3 here and not 5: old.json itself is writable, but nothing new can be created
  // beside it.
  EXPECT_EQ(Save("old.json"), 3);
  EXPECT_EQ(ReadBytes(folder.File("old.json")), "old content");
}

TEST_F(SaveFileTest, BackslashesSeparateFolders) {
  std::filesystem::create_directory(folder.File("sub"));
  std::u16string path = folder.WideFile("sub") + u"\\x.json";
  EXPECT_EQ(builder.SaveFile(path.c_str()), 0);
  EXPECT_EQ(ReadBytes(folder.File("sub/x.json")), "\xEF\xBB\xBF{\"v\":2}");
}

}  // namespace
}  // namespace deployconf::testing
