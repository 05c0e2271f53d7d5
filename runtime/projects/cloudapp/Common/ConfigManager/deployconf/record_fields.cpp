#include "record_fields.h"

#include "field_rules.h"

#include <cstring>

namespace deployconf::fields {
namespace {

#define QV_FIELD(Record, member, kind, fallback) \
  FieldSpec { u"" #member, FieldKind::kind, offsetof(Record, member), sizeof(Record::member) / sizeof(WCHAR), fallback }
#define QV_TEXT(Record, member) QV_FIELD(Record, member, Text, 0)
#define QV_INT(Record, member, fallback) QV_FIELD(Record, member, Int, fallback)
#define QV_FLAG(Record, member, fallback) QV_FIELD(Record, member, Flag, fallback)

constexpr FieldSpec kPackageSettings[] = {
    QV_INT(PackageSettings, AppPathOption, 1),       QV_TEXT(PackageSettings, AppDownloadPath),
    QV_INT(PackageSettings, InstallPathOption, 1),   QV_TEXT(PackageSettings, InstallPath),
    QV_TEXT(PackageSettings, PackageTitle),          QV_TEXT(PackageSettings, PackageLogo),
    QV_TEXT(PackageSettings, AppBackgroundBmp),      QV_TEXT(PackageSettings, AppUpdateBmp),
    QV_TEXT(PackageSettings, AppLoadingGif),         QV_TEXT(PackageSettings, AppMainHead),
    QV_INT(PackageSettings, InstallMode, 0),         QV_FLAG(PackageSettings, LocalServer, 1),
    QV_TEXT(PackageSettings, OutputPath),            QV_TEXT(PackageSettings, ServerProfile),
    QV_INT(PackageSettings, RuntimePlatform, 3),     QV_TEXT(PackageSettings, LauncherName),
    QV_FLAG(PackageSettings, DefaultPackage, 1),     QV_FLAG(PackageSettings, UploadServer, 1),
    QV_TEXT(PackageSettings, GenZipPath),            QV_TEXT(PackageSettings, RuntimeVersion),
    QV_TEXT(PackageSettings, RuntimeLanguage),       QV_TEXT(PackageSettings, Description),
    QV_TEXT(PackageSettings, ProductName),
};

// The package file's order; the project file moves PfxFile ahead of Token.
constexpr FieldSpec kSigning[] = {
    QV_INT(SigningSettings, SignOption, 0),      QV_TEXT(SigningSettings, CustomScript),
    QV_TEXT(SigningSettings, SignTool),          QV_INT(SigningSettings, CertificateType, 0),
    QV_TEXT(SigningSettings, Token),             QV_TEXT(SigningSettings, PfxFile),
    QV_TEXT(SigningSettings, PfxPassword),       QV_TEXT(SigningSettings, Algorithm),
    QV_TEXT(SigningSettings, TimeStamp),
};

constexpr FieldSpec kRemoteServer[] = {
    QV_TEXT(RemoteServerNode, ServerProfile),  QV_TEXT(RemoteServerNode, Host),
    QV_FIELD(RemoteServerNode, Port, Port, 21), QV_TEXT(RemoteServerNode, UserName),
    QV_TEXT(RemoteServerNode, Password),       QV_INT(RemoteServerNode, EncryptionMode, 0),
};

#undef QV_FIELD
#undef QV_TEXT
#undef QV_INT
#undef QV_FLAG

template <class T>
T Load(const void* record, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

template <class T>
void Store(void* record, size_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

}  // namespace

const std::span<const FieldSpec> kPackageSettingsFields = kPackageSettings;
const std::span<const FieldSpec> kSigningFields = kSigning;
const std::span<const FieldSpec> kRemoteServerFields = kRemoteServer;

void ReadFields(JsonDoc& doc, const JsonValue* object, std::span<const FieldSpec> table, void* record) {
  for (const FieldSpec& field : table) {
    const JsonValue* value = Member(doc, object, field.key);
    switch (field.kind) {
      case FieldKind::Text: {
        auto* text = reinterpret_cast<WCHAR*>(static_cast<unsigned char*>(record) + field.offset);
        TextValue(value, text, field.width, {});
        break;
      }
      case FieldKind::Int: Store(record, field.offset, IntValue(value, field.fallback)); break;
      case FieldKind::Flag: Store(record, field.offset, FlagValue(value, field.fallback)); break;
      case FieldKind::Port: Store(record, field.offset, uint16_t(IntValue(value, field.fallback))); break;
    }
  }
}

void WriteFields(JsonContainer& object, std::span<const FieldSpec> table, const void* record) {
  for (const FieldSpec& field : table) {
    switch (field.kind) {
      case FieldKind::Text: {
        const auto* text = reinterpret_cast<const WCHAR*>(static_cast<const unsigned char*>(record) + field.offset);
        size_t length = 0;
        while (length < field.width && text[length]) ++length;
        object.AddString(field.key, {text, length});
        break;
      }
      case FieldKind::Int: object.AddInt(field.key, Load<int32_t>(record, field.offset)); break;
      case FieldKind::Flag: object.AddBool(field.key, Load<BOOL>(record, field.offset) != 0); break;
      case FieldKind::Port: object.AddInt(field.key, Load<uint16_t>(record, field.offset)); break;
    }
  }
}

}  // namespace deployconf::fields
