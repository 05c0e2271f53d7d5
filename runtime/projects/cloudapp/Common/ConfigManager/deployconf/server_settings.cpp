// The package settings and web server profiles files, and the signing block they share with the
// project file.
#include "settings_formats.h"

namespace deployconf {

using namespace fields;

void ReadSigning(JsonDoc& doc, const JsonValue* object, SigningSettings& signing) {
  signing.SignOption = ReadInt(doc, object, u"SignOption");
  ReadText(doc, object, u"CustomScript", signing.CustomScript);
  ReadText(doc, object, u"SignTool", signing.SignTool);
  signing.CertificateType = ReadInt(doc, object, u"CertificateType");
  ReadText(doc, object, u"Token", signing.Token);
  ReadText(doc, object, u"PfxFile", signing.PfxFile);
  ReadText(doc, object, u"PfxPassword", signing.PfxPassword);
  ReadText(doc, object, u"Algorithm", signing.Algorithm);
  ReadText(doc, object, u"TimeStamp", signing.TimeStamp);
}

void WriteSigning(JsonContainer& object, const SigningSettings& signing, bool pfxFileFirst) {
  object.AddInt(u"SignOption", signing.SignOption);
  object.AddString(u"CustomScript", View(signing.CustomScript));
  object.AddString(u"SignTool", View(signing.SignTool));
  object.AddInt(u"CertificateType", signing.CertificateType);
  if (pfxFileFirst) object.AddString(u"PfxFile", View(signing.PfxFile));
  object.AddString(u"Token", View(signing.Token));
  if (!pfxFileFirst) object.AddString(u"PfxFile", View(signing.PfxFile));
  object.AddString(u"PfxPassword", View(signing.PfxPassword));
  object.AddString(u"Algorithm", View(signing.Algorithm));
  object.AddString(u"TimeStamp", View(signing.TimeStamp));
}

int ReadPackageSettings(JsonDoc& doc, PackageSettings* s) {
  const JsonValue* root = doc.root;
  s->AppPathOption = ReadInt(doc, root, u"AppPathOption", 1);
  ReadText(doc, root, u"AppDownloadPath", s->AppDownloadPath);
  s->InstallPathOption = ReadInt(doc, root, u"InstallPathOption", 1);
  ReadText(doc, root, u"InstallPath", s->InstallPath);
  ReadText(doc, root, u"PackageTitle", s->PackageTitle);
  ReadText(doc, root, u"PackageLogo", s->PackageLogo);
  ReadText(doc, root, u"AppBackgroundBmp", s->AppBackgroundBmp);
  ReadText(doc, root, u"AppUpdateBmp", s->AppUpdateBmp);
  ReadText(doc, root, u"AppLoadingGif", s->AppLoadingGif);
  ReadText(doc, root, u"AppMainHead", s->AppMainHead);
  s->InstallMode = ReadInt(doc, root, u"InstallMode");
  s->LocalServer = ReadFlag(doc, root, u"LocalServer", 1);
  ReadText(doc, root, u"OutputPath", s->OutputPath);
  ReadText(doc, root, u"ServerProfile", s->ServerProfile);
  s->RuntimePlatform = ReadInt(doc, root, u"RuntimePlatform", 3);
  ReadText(doc, root, u"LauncherName", s->LauncherName);
  s->DefaultPackage = ReadFlag(doc, root, u"DefaultPackage", 1);
  s->UploadServer = ReadFlag(doc, root, u"UploadServer", 1);
  ReadText(doc, root, u"GenZipPath", s->GenZipPath);
  ReadText(doc, root, u"RuntimeVersion", s->RuntimeVersion);
  ReadText(doc, root, u"RuntimeLanguage", s->RuntimeLanguage);
  ReadText(doc, root, u"Description", s->Description);
  ReadText(doc, root, u"ProductName", s->ProductName);
  const JsonValue* signing = FindObject(doc, root, u"Signing");
  if (!signing) return 3;  // every other field stays read
  ReadSigning(doc, signing, s->Signing);
  return 0;
}

void WritePackageSettings(JsonContainer& root, const PackageSettings* s) {
  root.AddInt(u"AppPathOption", s->AppPathOption);
  root.AddString(u"AppDownloadPath", View(s->AppDownloadPath));
  root.AddInt(u"InstallPathOption", s->InstallPathOption);
  root.AddString(u"InstallPath", View(s->InstallPath));
  root.AddString(u"PackageTitle", View(s->PackageTitle));
  root.AddString(u"PackageLogo", View(s->PackageLogo));
  root.AddString(u"AppBackgroundBmp", View(s->AppBackgroundBmp));
  root.AddString(u"AppUpdateBmp", View(s->AppUpdateBmp));
  root.AddString(u"AppLoadingGif", View(s->AppLoadingGif));
  root.AddString(u"AppMainHead", View(s->AppMainHead));
  root.AddInt(u"InstallMode", s->InstallMode);
  root.AddBool(u"LocalServer", s->LocalServer != 0);
  root.AddString(u"OutputPath", View(s->OutputPath));
  root.AddString(u"ServerProfile", View(s->ServerProfile));
  root.AddInt(u"RuntimePlatform", s->RuntimePlatform);
  root.AddString(u"LauncherName", View(s->LauncherName));
  root.AddBool(u"DefaultPackage", s->DefaultPackage != 0);
  root.AddBool(u"UploadServer", s->UploadServer != 0);
  root.AddString(u"GenZipPath", View(s->GenZipPath));
  root.AddString(u"RuntimeVersion", View(s->RuntimeVersion));
  root.AddString(u"RuntimeLanguage", View(s->RuntimeLanguage));
  root.AddString(u"Description", View(s->Description));
  root.AddString(u"ProductName", View(s->ProductName));
  JsonContainer signing(root.Builder(), jsonflags::kObject);
  WriteSigning(signing, s->Signing, false);
  root.AddValue(u"Signing", signing);
}

void FreeRemoteServers(WebServerProfiles* profiles) {
  FreeList(profiles->RemoteServers);
  profiles->RemoteServers = nullptr;
}

void ReadWebServerProfiles(JsonDoc& doc, WebServerProfiles* p) {
  const JsonValue* root = doc.root;
  ReadText(doc, root, u"Format", p->Format);
  ReadText(doc, FindObject(doc, root, u"LocalServer"), u"WebRootPath", p->WebRootPath);
  ListBuilder<RemoteServerNode> servers;
  ForEachEntry(Member(doc, root, u"RemoteServer"), [&](const JsonValue* element) {
    RemoteServerNode* node = servers.Append();
    ReadText(doc, element, u"ServerProfile", node->ServerProfile);
    ReadText(doc, element, u"Host", node->Host);
    ReadText(doc, element, u"UserName", node->UserName);
    ReadText(doc, element, u"Password", node->Password);
    node->Port = uint16_t(ReadInt(doc, element, u"Port", 21));
    node->EncryptionMode = ReadInt(doc, element, u"EncryptionMode");
  });
  p->RemoteServers = servers.Take();
}

void WriteWebServerProfiles(JsonContainer& root, const WebServerProfiles* p) {
  root.AddString(u"Format", u"1.0");
  JsonContainer local(root.Builder(), jsonflags::kObject);
  local.AddString(u"WebRootPath", View(p->WebRootPath));
  root.AddValue(u"LocalServer", local);
  JsonContainer servers(root.Builder(), jsonflags::kArray);
  for (const RemoteServerNode* node = p->RemoteServers; node; node = node->next) {
    JsonContainer server(root.Builder(), jsonflags::kObject);
    server.AddString(u"ServerProfile", View(node->ServerProfile));
    server.AddString(u"Host", View(node->Host));
    server.AddInt(u"Port", node->Port);
    server.AddString(u"UserName", View(node->UserName));
    server.AddString(u"Password", View(node->Password));
    server.AddInt(u"EncryptionMode", node->EncryptionMode);
    servers.PushValue(server);
  }
  root.AddValue(u"RemoteServer", servers);
}

}  // namespace deployconf
