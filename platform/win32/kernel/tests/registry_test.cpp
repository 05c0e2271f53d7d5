/*
 * Checks a registry that is kept in a text file named by the RegistryFile setting. The fixture
 * writes a sample file, and the tests open keys, query values and follow the size rules of the
 * query call. Later tests create keys and values and compare the rewritten file with an exact
 * text. Handles opened by a test are closed by that test.
 */
#include "kernel_fixture.h"

#include "win32/registry.h"

#include <cstring>
#include <vector>

namespace {

// The sample mixes long and short root names, LF and CRLF line ends, and the different value
// forms. The unreadable line and the bad dword must not affect the entries around them. Inside the
// file's quotes, a backslash and a quote are each written with a backslash in front.
const char kRegistry[] =
    "; installed runtimes\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Kelmar\\Quivane Runtime]\n"
    "\"RuntimeVersion\"=\"25.0.0.1000,25.2.0.100\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Kelmar\\Quivane Runtime\\25.2.0.100]\n"
    "\"Location\"=\"C:\\\\Program Files\\\\Quivane\\\\25.2\"\n"
    "[HKLM\\Software\\Kelmar\\Quivane\\25.0]\r\n"
    "\"KVN Name\"=\"kvn\"\r\n"
    "@=\"default\"\n"
    "\"Count\"=dword:0000001a\n"
    "\"Path\"=expand:\"%ProgramFiles%\\\\x\"\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"Quote\" = \"say \\\"hi\\\"\"\n"
    "this line is not understood\n"
    "\"Broken\"=dword:xyz\n";

struct Registry : DriveRootTest {
  void SetUp() override {
    DriveRootTest::SetUp();
    Make("registry.txt", kRegistry);
    qv::settings::Override("RegistryFile", At("registry.txt"));
  }
  static HKEY Open(HKEY root, const char16_t* path, LSTATUS expected = ERROR_SUCCESS) {
    // Starts as null, so after an expected failure the caller can tell that no handle was given. A
    // handle that is returned must be closed by the caller.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, path, 0, KEY_READ, &key), expected) << (path ? qv::text::ToUtf8(path) : "NULL");
    return key;
  }
  // The value's type and bytes, or the status when the query fails.
  static LSTATUS Query(HKEY key, const char16_t* name, DWORD& type, std::vector<BYTE>& data) {
    // The first call passes no buffer and only learns the type and size. The second fetches the
    // bytes.
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    // The filler 0xCC makes bytes that the second call did not write show up in the comparison.
    data.assign(size, 0xCC);
    return RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
  }
  static std::vector<BYTE> Wide(std::u16string text) {
    // Text values are stored as UTF-16 with their NUL, which counts in the size: "kvn" gives (3 +
    // 1) x 2 = 8 bytes.
    std::vector<BYTE> bytes((text.size() + 1) * 2);
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
  }
};

// A key exists as soon as another key lies below it, as Software\Kelmar shows. Names match by
// whole components, so Software\Kel is not found. A null path opens the root itself, and a handle
// that was never given out is refused.
TEST_F(Registry, KeysOpenIgnoringCaseAndMissingOnesAreNotFound) {
  struct Case {
    HKEY root;
    const char16_t* path;
    LSTATUS status;
  } cases[] = {
      {HKEY_LOCAL_MACHINE, u"Software\\Kelmar\\Quivane Runtime", ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, u"software\\KELMAR\\quivane runtime\\25.2.0.100", ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, u"Software\\Kelmar", ERROR_SUCCESS},  // only keys below it
      {HKEY_LOCAL_MACHINE, u"Software\\Kel", ERROR_FILE_NOT_FOUND},
      {HKEY_LOCAL_MACHINE, u"Software\\Kelmar\\Quivane Runtime\\25.1.0.6430", ERROR_FILE_NOT_FOUND},
      {HKEY_CURRENT_USER, u"Software\\Kelmar", ERROR_FILE_NOT_FOUND},
      {HKEY_LOCAL_MACHINE, nullptr, ERROR_SUCCESS},
      {reinterpret_cast<HKEY>(uintptr_t(0x1234)), u"Software", ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    HKEY key = Open(c.root, c.path, c.status);
    EXPECT_EQ(key != nullptr, c.status == ERROR_SUCCESS);
    if (key) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
  }
  HKEY kelmar = Open(HKEY_LOCAL_MACHINE, u"Software\\Kelmar");
  // An opened key serves as the root for a relative path, just as the predefined ones do.
  HKEY version = Open(kelmar, u"Quivane Runtime\\25.2.0.100");
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(Query(version, u"location", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Wide(u"C:\\Program Files\\Quivane\\25.2"));
  RegCloseKey(version);
  EXPECT_EQ(RegCloseKey(kelmar), ERROR_SUCCESS);
  // The second close is deliberate: a closed handle is no longer known.
  EXPECT_EQ(RegCloseKey(kelmar), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ValuesByTypeAndMissingValues) {
  HKEY key = Open(HKEY_LOCAL_MACHINE, u"Software\\Kelmar\\Quivane\\25.0");
  DWORD dword = 0x1a;
  // A null name and an empty one both mean the default value, written as @ in the file. The bad
  // dword counts as missing, not as zero, and Location is not found because it belongs to a
  // different key.
  struct Case {
    const char16_t* name;
    LSTATUS status;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"KVN NAME", ERROR_SUCCESS, REG_SZ, Wide(u"kvn")},
      {nullptr, ERROR_SUCCESS, REG_SZ, Wide(u"default")},
      {u"", ERROR_SUCCESS, REG_SZ, Wide(u"default")},
      {u"Count", ERROR_SUCCESS, REG_DWORD,
       std::vector<BYTE>(reinterpret_cast<BYTE*>(&dword), reinterpret_cast<BYTE*>(&dword) + 4)},
      {u"Path", ERROR_SUCCESS, REG_EXPAND_SZ, Wide(u"%ProgramFiles%\\x")},
      {u"Blob", ERROR_SUCCESS, REG_BINARY, {0x01, 0x02, 0xFF}},
      {u"Quote", ERROR_SUCCESS, REG_SZ, Wide(u"say \"hi\"")},
      {u"Broken", ERROR_FILE_NOT_FOUND, 0, {}},
      {u"Location", ERROR_FILE_NOT_FOUND, 0, {}},
  };
  for (const auto& c : cases) {
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(Query(key, c.name, type, data), c.status) << (c.name ? qv::text::ToUtf8(c.name) : "");
    // After a failure the type and data carry no answer, so only the status is compared.
    if (c.status != ERROR_SUCCESS) continue;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  RegCloseKey(key);
}

TEST_F(Registry, SizeProtocol) {
  HKEY key = Open(HKEY_LOCAL_MACHINE, u"Software\\Kelmar\\Quivane Runtime");
  const std::u16string versions = u"25.0.0.1000,25.2.0.100";
  // The two versions and the comma have 11 + 1 + 10 = 22 characters, so the value takes 23 x 2 =
  // 46 bytes.
  const DWORD needed = DWORD((versions.size() + 1) * 2);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"RuntimeVersion", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);
  WCHAR buffer[12288] = {};
  // Ten bytes are too few for 46. The call reports the needed size and leaves the buffer alone.
  size = 10;
  EXPECT_EQ(RegQueryValueExW(key, u"RuntimeVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(buffer[0], 0) << "nothing copied";
  // The size is both input and output, so it must be set to the buffer's full size again before
  // each call.
  size = sizeof(buffer);
  EXPECT_EQ(RegQueryValueExW(key, u"RuntimeVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(std::u16string(buffer), versions);
  // A buffer without a size gives the call no limit to respect, so it is refused.
  EXPECT_EQ(RegQueryValueExW(key, u"RuntimeVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(Registry, NoFileMeansNoKeys) {
  // An empty setting and a file that does not exist behave alike. Open returns null in both cases,
  // so there is nothing to close.
  for (const std::string& file : {std::string(), At("absent.txt")}) {
    qv::settings::Override("RegistryFile", file);
    Open(HKEY_LOCAL_MACHINE, u"Software\\Kelmar\\Quivane Runtime", ERROR_FILE_NOT_FOUND);
  }
}

// Empty hex values are read back as empty and survive a rewrite of the file.
TEST_F(Registry, EmptyValuesReadAndRewrite) {
  Make("empty.txt", "[HKLM\\Software\\E]\n\"Blob\"=hex:\n\"Count\"=hex(4):\n");
  qv::settings::Override("RegistryFile", At("empty.txt"));
  HKEY key = nullptr;
  // The key is already in the file, so this call opens it and keeps its values.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\E", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  BYTE buffer[8] = {0xCC};
  DWORD type = 0, size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(size, 0u);
  // A value of length zero succeeds but writes nothing, so the filler byte stays.
  EXPECT_EQ(buffer[0], 0xCC);
  DWORD answer = 7;
  EXPECT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, reinterpret_cast<BYTE*>(&answer), 4), ERROR_SUCCESS);
  // Setting one value writes the whole file again in its standard form: HKLM becomes the long root
  // name, and the empty hex(4) value appears as a dword of zero.
  EXPECT_EQ(Slurp(At("empty.txt")),
            "[HKEY_LOCAL_MACHINE\\Software\\E]\n"
            "\"Blob\"=hex:\n"
            "\"Count\"=dword:00000000\n"
            "\"N\"=dword:00000007\n");
  RegCloseKey(key);
}

TEST_F(Registry, RuntimeServicesWriteTheSameFile) {
  // The file does not exist yet. Creating the key and setting its values brings it into being.
  qv::settings::Override("RegistryFile", At("new.txt"));
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\T", 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  std::vector<BYTE> text = Wide(u"C:\\a \"b\"");
  DWORD answer = 42;
  EXPECT_EQ(RegSetValueExW(key, u"A", 0, REG_SZ, text.data(), DWORD(text.size())), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, reinterpret_cast<BYTE*>(&answer), 4), ERROR_SUCCESS);
  // A dword must have exactly four bytes. The refused call leaves the earlier 42 in place, seen
  // below as 0000002a.
  EXPECT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, reinterpret_cast<BYTE*>(&answer), 2), ERROR_INVALID_PARAMETER);
  BYTE raw[] = {0x41, 0, 0, 0};
  // A type without its own text form is written as hex with the type number in brackets, here 7
  // for REG_MULTI_SZ. The null name becomes @.
  EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_MULTI_SZ, raw, 4), ERROR_SUCCESS);
  EXPECT_EQ(Slurp(At("new.txt")),
            "[HKEY_LOCAL_MACHINE\\Software\\T]\n"
            "\"A\"=\"C:\\\\a \\\"b\\\"\"\n"
            "\"N\"=dword:0000002a\n"
            "@=hex(7):41,00,00,00\n");
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(Query(key, u"a", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, text);
  EXPECT_EQ(Query(key, nullptr, type, data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(data, std::vector<BYTE>(raw, raw + 4));
  EXPECT_EQ(RegDeleteValueW(key, u"a"), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, u"A", type, data), ERROR_FILE_NOT_FOUND);
  // Deleting the same value again reports that it is missing.
  EXPECT_EQ(RegDeleteValueW(key, u"a"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  // The other spelling finds the existing key instead of adding a second one, and the disposition
  // says so.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\t", 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  // A new handle still finds N, so removing A did not disturb the other values.
  HKEY opened = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\T");
  EXPECT_EQ(Query(opened, u"n", type, data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  RegCloseKey(opened);
}

}  // namespace
