// INI files as the profile functions read and rewrite them.
#include "test_folders.h"
#include "win32/files.h"
#include "win32/profile.h"
#include "win32/settings.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::test::TempFolder folder{"fuzz_profile"};
  // Runs once, setting the drive root before the path is converted to Windows form.
  static const std::string path = [] {
    qv::settings::Override("DriveRoot", "/");
    return folder.At("profile.ini");
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::u16string file = qv::paths::ToWindows(path);
  WCHAR buffer[300];
  GetPrivateProfileSectionNamesW(buffer, 300, file.c_str());
  // The buffer holds the names from the call above, so its first name serves as the section while
  // the same buffer receives the answer.
  GetPrivateProfileStringW(buffer, nullptr, u"", buffer, 300, file.c_str());
  // A room of 7 makes longer values take the truncation path.
  GetPrivateProfileStringW(u"a", u"b", u"d", buffer, 7, file.c_str());
  GetPrivateProfileSectionW(u"a", buffer, 300, file.c_str());
  GetPrivateProfileIntW(u"a", u"n", 0, file.c_str());
  WritePrivateProfileStringW(u"a", u"b", u"value", file.c_str());
  // A null key removes the whole section, including the value just written.
  WritePrivateProfileStringW(u"a", nullptr, nullptr, file.c_str());
  // The literal's own terminator supplies the second NUL that ends the list.
  WritePrivateProfileSectionW(u"s", u"k=v\0", file.c_str());
  return 0;
}
