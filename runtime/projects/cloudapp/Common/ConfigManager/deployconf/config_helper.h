// The settings helper: record <-> JSON text conversions in memory. Its operations live with their
// formats (run summary and launcher profiles here, project and launcher texts in their own files).
#pragma once

#include "deployconf.h"
#include "settings_formats.h"

#include <memory>
#include <string>

namespace deployconf {

// The signing keys of the settings texts ("Script", "Password", "SigningType", ...).
void ReadSigningConfig(JsonDoc& doc, const JsonValue* signing, SigningSettings& out);

// The two directions of a list of keys that a text both reads and writes, so that one list
// (a function template over the direction) names each key and its field once.
class FieldReader {
 public:
  FieldReader(JsonDoc& doc, const JsonValue* object) : doc_(doc), object_(object) {}
  template <size_t N>
  void Text(std::u16string_view key, WCHAR (&field)[N]) {
    fields::ReadText(doc_, object_, key, field);
  }
  // A number stored in the record as map(value), written as map(field).
  void Int(std::u16string_view key, int32_t& field, int32_t (*map)(int32_t) = nullptr) {
    const int32_t value = fields::ReadInt(doc_, object_, key);
    field = map ? map(value) : value;
  }
  // A key that only the writing direction has.
  template <class Field>
  void Written(std::u16string_view, const Field&) {}

 private:
  JsonDoc& doc_;
  const JsonValue* object_;
};

class FieldWriter {
 public:
  explicit FieldWriter(JsonContainer& object) : object_(object) {}
  template <size_t N>
  void Text(std::u16string_view key, const WCHAR (&field)[N]) {
    object_.AddString(key, fields::View(field));
  }
  void Int(std::u16string_view key, int32_t field, int32_t (*map)(int32_t) = nullptr) {
    object_.AddInt(key, map ? map(field) : field);
  }
  template <size_t N>
  void Written(std::u16string_view key, const WCHAR (&field)[N]) {
    Text(key, field);
  }

 private:
  JsonContainer& object_;
};

class CCloudConfigHelper final : public ICloudConfigHelper {
 public:
  void Destroy(unsigned flags) override;
  void Release() override { Destroy(1); }
  const WCHAR* LauncherToText(const PackageSettings* settings, const WCHAR** text) override;
  int TextToLauncher(const WCHAR* text, PackageSettings* settings, int32_t section) override;
  int TextToLauncherInfo(const WCHAR* text, PackageSettings* settings) override;
  int TextToLauncherConfig(const WCHAR* text, PackageSettings* settings) override;
  const WCHAR* RunSummaryToText(const ProjectSettings* settings, const WCHAR** text) override;
  int TextToRunSummary(const WCHAR* text, ProjectSettings* settings) override;
  const WCHAR* ProjectToText(const ProjectSettings* settings, const WCHAR* second, const WCHAR** text) override;
  int TextToProject(const WCHAR* text, ProjectSettings* settings) override;
  const WCHAR* LauncherProfilesToText(const WCHAR* text, const LauncherProfiles* profiles) override;

 private:
  // Starts a record-to-text conversion on an empty root object.
  JsonContainer BeginOutput();
  // Turns the output root into the target text and returns it (and through out when given).
  const WCHAR* FinishOutput(std::u16string& target, const WCHAR** out);
  // Parses a text of a text-to-record conversion: 0, 1 for a null argument, or the parse code.
  int ParseInput(const WCHAR* text, const void* record);

  JsonBuilder builder_;
  std::unique_ptr<JsonDoc> input_ = std::make_unique<JsonDoc>();
  std::u16string lastProjectArgument_;
  std::u16string launcherText_;
  std::u16string summaryText_;
};

}  // namespace deployconf
