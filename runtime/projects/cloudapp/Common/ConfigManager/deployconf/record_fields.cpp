/*
 * Turns fixed-layout settings records into JSON members and back, driven by constant tables
 * instead of code per field. The macros build each table entry from a record member: its key,
 * kind, byte offset, width and fallback, with the type checked while compiling. ReadFields and
 * WriteFields walk a table over an untyped record pointer, so the table passed must be the one
 * built for that record's type. Neither keeps any state between calls. The tables stay private
 * here and are reached through the exported spans.
 */
#include "record_fields.h"

#include "field_rules.h"

#include <cstring>
#include <type_traits>

namespace deployconf::fields {
namespace {

// The member's offset, once its type has been checked against the kind (a compile error if not).
template <class Member>
constexpr size_t Checked(FieldKind kind, size_t offset) {
  // Text needs an array of WCHAR, Port and Int16 need two bytes, and the remaining kinds need
  // four. Numbers are checked by size only, so signedness is up to whoever writes the table. A new
  // kind of another size needs its own branch here, or it falls under the four-byte rule.
  const bool fits = kind == FieldKind::Text ? std::is_same_v<std::remove_extent_t<Member>, WCHAR>
                    : kind == FieldKind::Port || kind == FieldKind::Int16 ? sizeof(Member) == 2
                                                                          : sizeof(Member) == 4;
  // The tables are constexpr, so reaching the throw while one is being built stops compilation;
  // with a matching type the expression is just the offset.
  return fits ? offset : throw "the member does not have the field's type";
}

// The width is the member's size in WCHAR units, terminator included, so an array of 64 gives 64.
// Numeric members get a width too, but only the Text cases use it.
#define QV_KEYED_FIELD(key, Record, member, kind, fallback)                                             \
  FieldSpec {                                                                                           \
    key, FieldKind::kind, Checked<decltype(Record::member)>(FieldKind::kind, offsetof(Record, member)), \
        sizeof(Record::member) / sizeof(WCHAR), fallback                                                \
  }
// The key is the member's own name turned into a UTF-16 literal, so renaming a record member also
// renames the JSON member and existing files no longer match it. Use QV_KEYED_FIELD to keep the
// two apart.
#define QV_FIELD(Record, member, kind, fallback) QV_KEYED_FIELD(u"" #member, Record, member, kind, fallback)
// The 0 only fills the slot: ReadFields hands TextValue an empty default and does not look at a
// text field's fallback.
#define QV_TEXT(Record, member) QV_FIELD(Record, member, Text, 0)
#define QV_INT(Record, member, fallback) QV_FIELD(Record, member, Int, fallback)
#define QV_FLAG(Record, member, fallback) QV_FIELD(Record, member, Flag, fallback)
#define QV_INT16(Record, member) QV_FIELD(Record, member, Int16, 0)

// Fallbacks belong to the table, not to the name: a missing RuntimePlatform reads as 3 here but as
// 0 in kProjectBody.
constexpr FieldSpec kPackageSettings[] = {
    QV_INT(PackageSettings, AppPathOption, 1),     QV_TEXT(PackageSettings, AppDownloadPath),
    QV_INT(PackageSettings, InstallPathOption, 1), QV_TEXT(PackageSettings, InstallPath),
    QV_TEXT(PackageSettings, PackageTitle),        QV_TEXT(PackageSettings, PackageLogo),
    QV_TEXT(PackageSettings, AppBackgroundBmp),    QV_TEXT(PackageSettings, AppUpdateBmp),
    QV_TEXT(PackageSettings, AppLoadingGif),       QV_TEXT(PackageSettings, AppMainHead),
    QV_INT(PackageSettings, InstallMode, 0),       QV_FLAG(PackageSettings, LocalServer, 1),
    QV_TEXT(PackageSettings, OutputPath),          QV_TEXT(PackageSettings, ServerProfile),
    QV_INT(PackageSettings, RuntimePlatform, 3),   QV_TEXT(PackageSettings, LauncherName),
    QV_FLAG(PackageSettings, DefaultPackage, 1),   QV_FLAG(PackageSettings, UploadServer, 1),
    QV_TEXT(PackageSettings, GenZipPath),          QV_TEXT(PackageSettings, RuntimeVersion),
    QV_TEXT(PackageSettings, RuntimeLanguage),     QV_TEXT(PackageSettings, Description),
    QV_TEXT(PackageSettings, ProductName),
};

// The package file's order; the project file moves PfxFile ahead of Token.
constexpr FieldSpec kSigning[] = {
    QV_INT(SigningSettings, SignOption, 0), QV_TEXT(SigningSettings, CustomScript),
    QV_TEXT(SigningSettings, SignTool),     QV_INT(SigningSettings, CertificateType, 0),
    QV_TEXT(SigningSettings, Token),        QV_TEXT(SigningSettings, PfxFile),
    QV_TEXT(SigningSettings, PfxPassword),  QV_TEXT(SigningSettings, Algorithm),
    QV_TEXT(SigningSettings, TimeStamp),
};

// Port is a two-byte member and goes through the Port kind, so values above 32767 keep their sign
// when written. A missing one reads as 21.
constexpr FieldSpec kRemoteServer[] = {
    QV_TEXT(RemoteServerNode, ServerProfile),   QV_TEXT(RemoteServerNode, Host),
    QV_FIELD(RemoteServerNode, Port, Port, 21), QV_TEXT(RemoteServerNode, UserName),
    QV_TEXT(RemoteServerNode, Password),        QV_INT(RemoteServerNode, EncryptionMode, 0),
};

// The mixed letter case is part of the file format, since these member names are used as keys
// exactly as spelled.
constexpr FieldSpec kServerOptions[] = {
    QV_TEXT(ServerOptions, webapiurl),
    QV_TEXT(ServerOptions, webapihost),
    QV_TEXT(ServerOptions, webapipath),
    QV_INT(ServerOptions, webapiport, 0),
    QV_FLAG(ServerOptions, iswebapihttps, 0),
    QV_TEXT(ServerOptions, srvsrcoutdir),
    QV_TEXT(ServerOptions, srvsrcoutdiradditiondir),
    QV_TEXT(ServerOptions, modelname),
    QV_INT(ServerOptions, generateopts, 0),
    QV_TEXT(ServerOptions, TemplateTypeName),
    QV_TEXT(ServerOptions, TargetFramework),
    QV_FLAG(ServerOptions, bBuildSolution, 0),
    QV_TEXT(ServerOptions, EnvironmentType),
};

// Kept apart from the two tables below because members handled elsewhere are written between the
// groups; merging them would change the written order.
constexpr FieldSpec kProjectName[] = {QV_INT(ProjectSettings, AppType, 0), QV_TEXT(ProjectSettings, AppName)};

constexpr FieldSpec kProjectHead[] = {
    QV_TEXT(ProjectSettings, ResourceName),       QV_TEXT(ProjectSettings, Arguments),
    QV_TEXT(ProjectSettings, DeployVersion),      QV_TEXT(ProjectSettings, MinimumValidVersion),
    QV_TEXT(ProjectSettings, OnlineTime),         QV_TEXT(ProjectSettings, OfflineTime),
    QV_FLAG(ProjectSettings, PromptOverwrite, 0), QV_FLAG(ProjectSettings, WindowsClassicStyle, 0),
};

// Fallbacks differ from flag to flag, so a project without Is32Bit reads as 1 while one without
// EncryptQvdFiles reads as 0. DeployWebPage looks like a flag but is an Int, and is written as a
// number rather than true or false.
constexpr FieldSpec kProjectBody[] = {
    QV_FLAG(ProjectSettings, EnableDebugSymbol, 0),
    QV_FLAG(ProjectSettings, EncryptQvdFiles, 0),
    QV_FLAG(ProjectSettings, Is32Bit, 1),
    QV_FLAG(ProjectSettings, CheckLauncherValid, 0),
    QV_FLAG(ProjectSettings, LocalServer, 1),
    QV_TEXT(ProjectSettings, ServerProfile),
    QV_FLAG(ProjectSettings, GeneratePackage, 0),
    QV_FLAG(ProjectSettings, PackageOutputExe, 1),
    QV_FLAG(ProjectSettings, PackageLauncher, 0),
    QV_FLAG(ProjectSettings, DefaultLauncher, 1),
    QV_TEXT(ProjectSettings, LauncherPath),
    QV_INT(ProjectSettings, LauncherMode, 0),
    QV_INT(ProjectSettings, RuntimePlatform, 0),
    QV_TEXT(ProjectSettings, LauncherName),
    QV_TEXT(ProjectSettings, PackageOutputPath),
    QV_FLAG(ProjectSettings, UploadOrPackageLauncherFiles, 1),
    QV_INT(ProjectSettings, UploadStrategyWhenExist, 0),
    QV_FLAG(ProjectSettings, FullDownload, 0),
    QV_FLAG(ProjectSettings, SaveDynamicCommandLineArgs, 0),
    QV_INT(ProjectSettings, DeployWebPage, 1),
    QV_FLAG(ProjectSettings, CreateDesktopShortcut, 1),
    QV_FLAG(ProjectSettings, CreateStartMenuShortcut, 1),
    QV_FLAG(ProjectSettings, CreateAppUninstallShortcut, 1),
    QV_TEXT(ProjectSettings, AppShortcutName),
    QV_TEXT(ProjectSettings, AppShortcutImage),
    QV_FLAG(ProjectSettings, ShowStartAnimatedWindow, 1),
    QV_FLAG(ProjectSettings, CheckQvdValidaty, 0),
    QV_INT(ProjectSettings, StartMode, 2),
    QV_FLAG(ProjectSettings, IsVerOffCheck, 0),
    QV_TEXT(ProjectSettings, QVCParams),
    QV_TEXT(ProjectSettings, RuntimeVersion),
    QV_TEXT(ProjectSettings, PreloadEventCommands),
    QV_FLAG(ProjectSettings, RunCommandAsAdmin, 0),
    QV_FLAG(ProjectSettings, AlwaysRunCommand, 0),
    QV_TEXT(ProjectSettings, ProductName),
    QV_TEXT(ProjectSettings, CompanyName),
    QV_TEXT(ProjectSettings, Description),
    QV_TEXT(ProjectSettings, Copyright),
    QV_TEXT(ProjectSettings, ProductVersion),
    QV_TEXT(ProjectSettings, FileVersion),
    QV_INT16(ProjectSettings, ProductVersionMajor),
    QV_INT16(ProjectSettings, ProductVersionMinor),
    QV_INT16(ProjectSettings, ProductVersionBuild),
    QV_INT16(ProjectSettings, ProductVersionRevision),
    QV_INT16(ProjectSettings, FileVersionMajor),
    QV_INT16(ProjectSettings, FileVersionMinor),
    QV_INT16(ProjectSettings, FileVersionBuild),
    QV_INT16(ProjectSettings, FileVersionRevision),
    QV_INT(ProjectSettings, GenerateOption, 2),
    QV_INT(ProjectSettings, ExecutionLevel, 2),
    QV_FLAG(ProjectSettings, AllowAccessSystemUI, 0),
    QV_FLAG(ProjectSettings, RunWithHttps, 0),
    QV_FLAG(ProjectSettings, RunWithShellApp, 1),
    QV_TEXT(ProjectSettings, RunArguments),
    QV_TEXT(ProjectSettings, RunHost),
    QV_TEXT(ProjectSettings, RunPort),
    QV_INT(ProjectSettings, WebViewType, 0),
};

// The JSON names differ from the record's members here, so the keys are spelled out: "QvdName"
// fills Name and "QvdLocalPath" fills Path.
constexpr FieldSpec kLibrary[] = {
    QV_KEYED_FIELD(u"QvdName", LibraryNode, Name, Text, 0),
    QV_KEYED_FIELD(u"QvdLocalPath", LibraryNode, Path, Text, 0),
};

constexpr FieldSpec kCSharpUI[] = {QV_INT(CSharpUIOptions, ServerType, 0), QV_INT(CSharpUIOptions, RuntimeFileType, 1)};

// An UpdateType of 0 reads as 2, a rule of the readers.
constexpr FieldSpec kIniFile[] = {QV_TEXT(IniFileNode, FileName), QV_INT(IniFileNode, UpdateType, 0)};

#undef QV_KEYED_FIELD
#undef QV_FIELD
#undef QV_TEXT
#undef QV_INT
#undef QV_FLAG
#undef QV_INT16

// Copying bytes avoids reading the record through a pointer of the wrong type or alignment. T has
// to be the size that Checked enforced for the kind, or neighbouring members would be read as
// well.
template <class T>
T Load(const void* record, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

// The number of bytes written follows from the type of the value passed, which is why the callers
// cast 16-bit kinds before the call.
template <class T>
void Store(void* record, size_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

}  // namespace

// The spans point at the constant arrays above, which live as long as the program. Their
// initializers are constant expressions, so they are ready before any run-time initialization that
// might use them.
const std::span<const FieldSpec> kPackageSettingsFields = kPackageSettings;
const std::span<const FieldSpec> kSigningFields = kSigning;
const std::span<const FieldSpec> kRemoteServerFields = kRemoteServer;
const std::span<const FieldSpec> kServerOptionsFields = kServerOptions;
const std::span<const FieldSpec> kProjectNameFields = kProjectName;
const std::span<const FieldSpec> kProjectHeadFields = kProjectHead;
const std::span<const FieldSpec> kProjectBodyFields = kProjectBody;
const std::span<const FieldSpec> kLibraryFields = kLibrary;
const std::span<const FieldSpec> kCSharpUIFields = kCSharpUI;
const std::span<const FieldSpec> kIniFileFields = kIniFile;

// Goes by the table, not by the object: members of the object that no entry names are ignored, and
// an entry whose member is missing still sets its field, from the fallback. Each kind of the enum
// needs a case here and in WriteFields, as there is no default.
void ReadFields(JsonDoc& doc, const JsonValue* object, std::span<const FieldSpec> table, void* record) {
  for (const FieldSpec& field : table) {
    const JsonValue* value = Member(doc, object, field.key);
    switch (field.kind) {
      case FieldKind::Text: {
        auto* text = reinterpret_cast<WCHAR*>(static_cast<unsigned char*>(record) + field.offset);
        // The width bounds what TextValue may put into the array, so it has to be the character
        // count and not the byte size.
        TextValue(value, text, field.width, {});
        break;
      }
      case FieldKind::Int: Store(record, field.offset, IntValue(value, field.fallback)); break;
      case FieldKind::Flag: Store(record, field.offset, FlagValue(value, field.fallback)); break;
      // The cast keeps the low 16 bits, so 70000 is stored as 4464, and limits the store to two
      // bytes so that the next member is not overwritten.
      case FieldKind::Port: Store(record, field.offset, uint16_t(IntValue(value, field.fallback))); break;
      // The same cut, but signed: 40000 is stored as -25536.
      case FieldKind::Int16: Store(record, field.offset, int16_t(IntValue(value, field.fallback))); break;
    }
  }
}

// Adds one member for each entry in table order, including fields that hold their fallback value,
// so the written object does not depend on which settings were changed.
void WriteFields(JsonContainer& object, std::span<const FieldSpec> table, const void* record) {
  for (const FieldSpec& field : table) {
    switch (field.kind) {
      case FieldKind::Text: {
        const auto* text = reinterpret_cast<const WCHAR*>(static_cast<const unsigned char*>(record) + field.offset);
        // The scan stops at the array's end as well as at a zero, so an array filled to its last
        // character is written whole without reading past it.
        size_t length = 0;
        while (length < field.width && text[length]) ++length;
        object.AddString(field.key, {text, length});
        break;
      }
      case FieldKind::Int: object.AddInt(field.key, Load<int32_t>(record, field.offset)); break;
      // Any nonzero BOOL is written as true, so a field holding 5 comes back as a plain true.
      case FieldKind::Flag: object.AddBool(field.key, Load<BOOL>(record, field.offset) != 0); break;
      // Loaded as unsigned so that port 65000 is written as 65000 and not as -536.
      case FieldKind::Port: object.AddInt(field.key, Load<uint16_t>(record, field.offset)); break;
      case FieldKind::Int16: object.AddInt(field.key, Load<int16_t>(record, field.offset)); break;
    }
  }
}

}  // namespace deployconf::fields
