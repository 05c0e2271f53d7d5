// The settings file formats and the pieces the settings texts share with them. Each reader fills
// a caller's record from a parsed document; each writer fills a builder's root.
#pragma once

#include "json_model.h"
#include "settings_records.h"

class IQVCloudPlugins;
class IHLDeploySolutionMgr;

namespace deployconf {

// Parses a file into a document made for this call alone and hands it to read.
template <class Read>
int LoadSettingsFile(const WCHAR* path, Read read) {
  JsonDoc doc;
  if (const int result = doc.ParseFile(path); result != 0) return result;
  return read(doc);
}

// Builds a root of the given kind with write and saves it (0, 3 or 5).
template <class Write>
int SaveSettingsFile(const WCHAR* path, uint16_t rootFlags, Write write) {
  JsonBuilder builder;
  builder.BeginRoot()->SetEmpty(rootFlags);
  JsonContainer root(builder, builder.root);
  write(root);
  return builder.SaveFile(path);
}

// Launcher profiles.
void ClearLauncherProfiles(LauncherProfiles* profiles);
void ReadLauncherProfiles(JsonDoc& doc, LauncherProfiles* profiles);
// One object per profile in list order; the version goes under versionKey.
void WriteLauncherProfiles(JsonContainer& array, const LauncherProfiles* profiles, std::u16string_view versionKey);

// Code signing, package and web server settings.
void ReadSigning(JsonDoc& doc, const JsonValue* object, SigningSettings& signing);
// The project file writes PfxFile before Token, the package file after it.
void WriteSigning(JsonContainer& object, const SigningSettings& signing, bool pfxFileFirst);
int ReadPackageSettings(JsonDoc& doc, PackageSettings* settings);
void WritePackageSettings(JsonContainer& root, const PackageSettings* settings);
void ReadWebServerProfiles(JsonDoc& doc, WebServerProfiles* profiles);
void WriteWebServerProfiles(JsonContainer& root, const WebServerProfiles* profiles);
void FreeRemoteServers(WebServerProfiles* profiles);

// Target frameworks and the cloud plug-ins object.
int ReadTargetFrameworks(JsonDoc& doc, TargetFrameworks* frameworks);
IQVCloudPlugins* NewCloudPlugins();

// Server deployment solutions; null when it cannot be allocated.
IHLDeploySolutionMgr* NewDeploySolutionMgr();

}  // namespace deployconf
