// Launcher texts: the package settings as "LauncherInfo", "LauncherConfig" and "WebServerConfig".
#include "config_helper.h"

#include "guarded.h"

namespace deployconf {

using namespace fields;

namespace {

// The signing object's keys in the order they are written.
template <class Record, class Direction>
void SigningFields(Record& s, Direction&& io) {
  // One list of fields serves both directions: ReadSigningConfig passes a FieldReader and
  // WriteSigningConfig a FieldWriter. A key added here is therefore read and written at once, and
  // the order of these lines is the order of the output.
  io.Text(u"Script", s.CustomScript);
  io.Text(u"Password", s.PfxPassword);
  io.Text(u"Certificate", s.PfxFile);
  io.Text(u"ToolLocation", s.SignTool);
  io.Text(u"TimestampServer", s.TimeStamp);
  io.Int(u"SigningType", s.SignOption, SignOptionOfType);
  io.Text(u"SignatureAlgorithm", s.Algorithm);
  io.Text(u"CertificateToken", s.Token);
  io.Int(u"CertificateType", s.CertificateType);
}

// The "LauncherInfo" keys that both directions have, in the order they are written.
template <class Record, class Direction>
void LauncherInfoFields(Record& s, Direction&& io) {
  io.Text(u"Name", s.LauncherName);
  io.Text(u"Logo", s.PackageLogo);
  io.Text(u"Title", s.PackageTitle);
  io.Written(u"Version", s.RuntimeVersion);
  io.Text(u"ProductName", s.ProductName);
  io.Text(u"Description", s.Description);
  io.Text(u"AppInstallPath", s.AppDownloadPath);
  io.Text(u"LauncherSavePath", s.OutputPath);
  io.Text(u"LauncherInstallPath", s.InstallPath);
  io.Text(u"Background", s.AppBackgroundBmp);
  io.Text(u"UpdateImage", s.AppUpdateBmp);
  io.Text(u"LoadingImage", s.AppLoadingGif);
  io.Text(u"MainHeading", s.AppMainHead);
  io.Int(u"LauncherMode", s.InstallMode);
}

}  // namespace

// Stands outside the unnamed namespaces because ReadBuildConfig in the project texts calls it too.
void ReadSigningConfig(JsonDoc& doc, const JsonValue* signing, SigningSettings& out) {
  SigningFields(out, FieldReader(doc, signing));
}

namespace {

// The numbers TextToLauncher takes to select a section.
enum : int32_t { kSectionInfo = -3, kSectionConfig = -2, kSectionWebServers = -1 };

void WriteSigningConfig(JsonContainer& object, const SigningSettings& signing) {
  SigningFields(signing, FieldWriter(object));
}

void WriteLauncherInfo(JsonContainer& o, const PackageSettings& s) {
  LauncherInfoFields(s, FieldWriter(o));
  JsonContainer signing(o.Builder(), jsonflags::kObject);
  WriteSigningConfig(signing, s.Signing);
  o.AddValue(u"SigningConfig", signing);
  // The record holds this option the other way round from the text: 0 is written as true and any
  // other value as false. ReadLauncherInfo turns it back with ReadInvertedFlag.
  o.AddBool(u"AllowChangeAppInstallPath", s.AppPathOption == 0);
  o.AddBool(u"AllowChangeLauncherInstallPath", s.InstallPathOption == 0);
}

void WriteLauncherConfig(JsonContainer& o, const PackageSettings& s) {
  o.AddString(u"Server", View(s.ServerProfile));
  o.AddString(u"ZipPath", View(s.GenZipPath));
  o.AddString(u"RuntimeVersion", View(s.RuntimeVersion));
  JsonContainer platform(o.Builder(), jsonflags::kArray);
  // The platform number becomes two elements of 0 or 1: 1 gives [1,0], 2 gives [0,1] and 3 gives
  // [1,1]. ReadRuntimePlatform joins them again as first + 2 * second, so the values 0 to 3
  // survive a round trip.
  platform.PushInt(s.RuntimePlatform & 1);
  platform.PushInt(s.RuntimePlatform > 1 ? 1 : 0);
  o.AddValue(u"RuntimePlatform", platform);
  // UploadMode is the inverse of UploadServer: 0 is written as 1 and any other value as 0.
  // ReadLauncherConfig inverts it again.
  o.AddInt(u"UploadMode", s.UploadServer == 0 ? 1 : 0);
  JsonContainer profile(o.Builder(), jsonflags::kObject);
  // A selected profile supplies name, path and mode; without one the record's own launcher fields
  // stand in, so the object has the same three keys either way.
  if (const LauncherProfile* selected = s.SelectedProfile) {
    profile.AddString(u"Name", View(selected->Name));
    profile.AddString(u"Path", View(selected->Path));
    profile.AddInt(u"LauncherMode", selected->LauncherMode);
  } else {
    profile.AddString(u"Name", View(s.LauncherName));
    profile.AddString(u"Path", View(s.OutputPath));
    profile.AddInt(u"LauncherMode", s.InstallMode);
  }
  o.AddValue(u"LauncherProfile", profile);
}

// The local folder comes first, as an element of ServerType 0 with just a root, and is left out
// when its path is empty. The remote servers follow in list order with ServerType 1.
// ReadWebServers tells the two kinds apart by that number.
void WriteWebServers(JsonContainer& array, const WebServerProfiles& p) {
  JsonBuilder& builder = array.Builder();
  if (p.WebRootPath[0]) {
    JsonContainer element(builder, jsonflags::kObject), options(builder, jsonflags::kObject);
    options.AddString(u"Root", View(p.WebRootPath));
    element.AddValue(u"Options", options);
    element.AddString(u"ProfileName", u"Local");
    element.AddInt(u"ServerType", 0);
    array.PushValue(element);
  }
  for (const RemoteServerNode* node = p.RemoteServers; node; node = node->next) {
    JsonContainer element(builder, jsonflags::kObject), options(builder, jsonflags::kObject);
    options.AddString(u"Host", View(node->Host));
    options.AddInt(u"Port", node->Port);
    options.AddString(u"Username", View(node->UserName));
    options.AddString(u"Password", View(node->Password));
    options.AddInt(u"Encryption", node->EncryptionMode);
    element.AddValue(u"Options", options);
    element.AddString(u"ProfileName", View(node->ServerProfile));
    element.AddInt(u"ServerType", 1);
    array.PushValue(element);
  }
}

// The version numbers, the language and its flag are read here but not written by
// WriteLauncherInfo, so they stay out of the shared field list.
void ReadLauncherInfo(JsonDoc& doc, const JsonValue* o, PackageSettings& s) {
  LauncherInfoFields(s, FieldReader(doc, o));
  ReadSigningConfig(doc, FindObject(doc, o, u"SigningConfig"), s.Signing);
  s.AppPathOption = ReadInvertedFlag(doc, o, u"AllowChangeAppInstallPath", 1);
  s.InstallPathOption = ReadInvertedFlag(doc, o, u"AllowChangeLauncherInstallPath", 1);
  ReadVersionNumbers(doc, FindObject(doc, o, u"FileVersion"), s.FileVersionMajor, s.FileVersionMinor,
                     s.FileVersionBuild, s.FileVersionRevision);
  ReadVersionNumbers(doc, FindObject(doc, o, u"ProductVersion"), s.ProductVersionMajor, s.ProductVersionMinor,
                     s.ProductVersionBuild, s.ProductVersionRevision);
  ReadText(doc, o, u"Language", s.Language);
  s.AllowChangeLanguage = ReadFlag(doc, o, u"AllowChangeLanguage");
}

// Two elements give first + 2 * second; any other value leaves the platform as it was.
void ReadRuntimePlatform(const JsonValue* value, int32_t& platform) {
  const JsonValue* elements[2] = {};
  uint32_t n = 0;
  ForEachEntry(value, [&](const JsonValue* element) {
    // Elements past the second are counted but not stored, so [1,1,1] ends with a count of 3 and
    // is refused rather than cut to two.
    if (n < 2) elements[n] = element;
    ++n;
  });
  // The sum is made in unsigned arithmetic, where large elements wrap around instead of
  // overflowing a signed integer.
  if (n == 2) platform = int32_t(uint32_t(IntValue(elements[0], 0)) + 2u * uint32_t(IntValue(elements[1], 0)));
}

// The web server record is optional in the settings. Reading a publish model needs one, so it is
// created and attached on first use and reused afterwards.
WebServerProfiles& AttachedWebServers(PackageSettings& s) {
  if (!s.WebServerConfig.get()) s.WebServerConfig.set(NewNode<WebServerProfiles>());
  return *s.WebServerConfig.get();
}

void ReadPublishModel(JsonDoc& doc, const JsonValue* model, PackageSettings& s) {
  s.TargetType = ReadInt(doc, model, u"TargetType");
  WebServerProfiles& p = AttachedWebServers(s);
  // All five texts are emptied first because a target type fills just its own: type 0 leaves the
  // root path empty, type 2 leaves the publishing texts empty, and other types leave all five
  // empty and LocalServer unchanged.
  for (WCHAR* text : {p.WebRootPath, p.PublishServer, p.SiteName, p.PublishUsername, p.PublishPassword}) text[0] = 0;
  const JsonValue* configuration = FindObject(doc, model, u"Configuration");
  if (s.TargetType == 0) {
    ReadText(doc, configuration, u"Server", p.PublishServer);
    ReadText(doc, configuration, u"SiteName", p.SiteName);
    ReadText(doc, configuration, u"Username", p.PublishUsername);
    ReadText(doc, configuration, u"Password", p.PublishPassword);
    s.LocalServer = 0;
  } else if (s.TargetType == 2) {
    ReadText(doc, configuration, u"WebRootPath", p.WebRootPath);
    s.LocalServer = 1;
  }
}

void ReadLauncherConfig(JsonDoc& doc, const JsonValue* o, PackageSettings& s) {
  ReadText(doc, o, u"Server", s.ServerProfile);
  ReadText(doc, o, u"ZipPath", s.GenZipPath);
  ReadRuntimePlatform(Member(doc, o, u"RuntimePlatform"), s.RuntimePlatform);
  s.UploadServer = ReadInt(doc, o, u"UploadMode") == 0;
  const JsonValue* profile = FindObject(doc, o, u"LauncherProfile");
  ReadText(doc, profile, u"Name", s.LauncherName);
  // Depends on the name read just above. A launcher named Default keeps the output path already in
  // the record; for other names the path comes from the text.
  s.DefaultPackage = NameMatches(View(s.LauncherName), u"Default");
  if (!s.DefaultPackage) ReadText(doc, profile, u"Path", s.OutputPath);
  ReadText(doc, profile, u"RuntimeVersion", s.RuntimeVersion);
  s.InstallMode = ReadInt(doc, profile, u"LauncherMode");
  ReadText(doc, profile, u"version", s.LauncherVersion);
  ReadPublishModel(doc, FindObject(doc, o, u"PublishModel"), s);
}

void ReadWebServers(JsonDoc& doc, const JsonValue* array, WebServerProfiles& p) {
  p.WebRootPath[0] = 0;
  ListBuilder<RemoteServerNode> servers;
  ForEachEntry(array, [&](const JsonValue* element) {
    const JsonValue* options = FindObject(doc, element, u"Options");
    // Type 0 is the local folder and adds no node; if several such elements occur, the last one
    // decides the root. Any other type is taken as a remote server.
    if (ReadInt(doc, element, u"ServerType") == 0) {
      ReadText(doc, options, u"Root", p.WebRootPath);
      return;
    }
    RemoteServerNode* node = servers.Append();
    ReadText(doc, options, u"Host", node->Host);
    // A missing port becomes 21. The cast keeps the low 16 bits, so 65536 would be stored as 0.
    node->Port = uint16_t(ReadInt(doc, options, u"Port", 21));
    ReadText(doc, options, u"Username", node->UserName);
    ReadText(doc, options, u"Password", node->Password);
    node->EncryptionMode = ReadInt(doc, options, u"Encryption");
    ReadText(doc, element, u"ProfileName", node->ServerProfile);
  });
  // The old servers are freed only once the whole array has been read, so an exception in the loop
  // leaves the old list attached.
  FreeRemoteServers(&p);
  p.RemoteServers = servers.Take();
}

}  // namespace

// Builds the three sections under one root. Each key is present in every output, with null for a
// section that has no data, so a null settings pointer gives three nulls and not an error.
const WCHAR* CCloudConfigHelper::LauncherToText(const PackageSettings* s, const WCHAR** text) {
  return Guarded<const WCHAR*>(nullptr, [&]() -> const WCHAR* {
    JsonContainer root = BeginOutput();
    JsonContainer info(builder_, jsonflags::kObject), config(builder_, jsonflags::kObject),
        servers(builder_, jsonflags::kArray);
    // A runtime version marks the info section as filled in, and a launcher name does the same for
    // the config section; either can be null while the other is written.
    if (s && s->RuntimeVersion[0]) {
      WriteLauncherInfo(info, *s);
      root.AddValue(u"LauncherInfo", info);
    } else {
      root.AddNull(u"LauncherInfo");
    }
    if (s && s->LauncherName[0]) {
      WriteLauncherConfig(config, *s);
      root.AddValue(u"LauncherConfig", config);
    } else {
      root.AddNull(u"LauncherConfig");
    }
    if (const WebServerProfiles* profiles = s ? s->WebServerConfig.get() : nullptr) {
      WriteWebServers(servers, *profiles);
      root.AddValue(u"WebServerConfig", servers);
    } else {
      root.AddNull(u"WebServerConfig");
    }
    return FinishOutput(launcherText_, text);
  });
}

// Parses the text into input_ and then reads just the section asked for. A parse error is returned
// before any section is read; an unknown section number reads nothing and still returns 0.
int CCloudConfigHelper::TextToLauncher(const WCHAR* text, PackageSettings* s, int32_t section) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    if (const int result = ParseInput(text, s); result != 0) return result;
    JsonDoc& doc = *input_;
    switch (section) {
      case kSectionInfo: ReadLauncherInfo(doc, FindObject(doc, doc.root, u"LauncherInfo"), *s); break;
      case kSectionConfig: ReadLauncherConfig(doc, FindObject(doc, doc.root, u"LauncherConfig"), *s); break;
      case kSectionWebServers:
        // Unlike ReadPublishModel, this case does not create the web server record: without one
        // already attached the servers in the text are passed over, and the result is still 0.
        if (WebServerProfiles* profiles = s->WebServerConfig.get())
          ReadWebServers(doc, Member(doc, doc.root, u"WebServerConfig"), *profiles);
        break;
      default: break;
    }
    return 0;
  });
}

// Takes a text whose root is the section itself, where TextToLauncher looks for it under the
// root's "LauncherInfo" key.
int CCloudConfigHelper::TextToLauncherInfo(const WCHAR* text, PackageSettings* s) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    if (const int result = ParseInput(text, s); result != 0) return result;
    // The root is the "LauncherInfo" object itself; an array root reads as an empty object.
    ReadLauncherInfo(*input_, input_->root->IsObject() ? input_->root : nullptr, *s);
    return 0;
  });
}

int CCloudConfigHelper::TextToLauncherConfig(const WCHAR* text, PackageSettings* s) {
  return TextToLauncher(text, s, kSectionConfig);
}

}  // namespace deployconf
