// Fuzzes the settings texts: every text-to-record conversion of the helper and the target-framework
// slot on the same input, then the record-to-text conversions of what was read, then the frees.
#include "deployconf.h"
#include "settings_records.h"
#include "win32/strings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// The manager is made on the first input and kept for the whole process, while the records are new
// for each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ICloudConfigManager* manager = CreateCloudConfigManager();
  ICloudConfigHelper* helper = manager->GetConfigHelper();
  const std::u16string text = qv::text::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));

  // Zeroed records matter: a pointer that no conversion fills is still null when the frees run.
  auto* project = static_cast<ProjectSettings*>(std::calloc(1, sizeof(ProjectSettings)));
  auto* package = static_cast<PackageSettings*>(std::calloc(1, sizeof(PackageSettings)));
  auto* frameworks = static_cast<TargetFrameworks*>(std::calloc(1, sizeof(TargetFrameworks)));
  helper->TextToProject(text.c_str(), project);
  helper->TextToRunSummary(text.c_str(), project);
  helper->TextToLauncherInfo(text.c_str(), package);
  for (int32_t section : {-3, -2, -1}) helper->TextToLauncher(text.c_str(), package, section);
  // The length is in bytes, two per UTF-16 unit, so ten units pass 20.
  manager->LoadTargetFrameworks(frameworks, text.c_str(), int(2 * text.size()));
  helper->ProjectToText(project, nullptr, nullptr);
  helper->RunSummaryToText(project, nullptr);
  helper->LauncherToText(package, nullptr);

  // These calls release what the records hold, not the records, which are still read and then
  // freed below.
  manager->FreeProjectSettings(project);
  manager->FreePackageSettings(package);
  // Must come before package is freed, because the pointer is read out of it.
  std::free(package->WebServerConfig.get());
  deployconf::fields::FreeList(frameworks->Frameworks.get());
  std::free(frameworks);
  std::free(package);
  std::free(project);
  return 0;
}
