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
