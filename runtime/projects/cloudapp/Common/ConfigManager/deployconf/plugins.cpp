// The cloud plug-in file and the target-framework text.
#include "cloud_plugins.h"

#include "guarded.h"
#include "settings_formats.h"

#include <memory>

namespace deployconf {

using namespace fields;

namespace {

// Accepts the two string flag values and nothing else, so a null pointer or a number fails.
bool IsString(const JsonValue* value) {
  return value && (value->Flags() == jsonflags::kString || value->Flags() == jsonflags::kInlineString);
}

class CQVCloudPlugins final : public IQVCloudPlugins {
 public:
  // Drops the document in every case, and the object itself only when bit 0 of flags is set.
  // Release sets that bit, so the pointer must not be used after it.
  void Destroy(unsigned flags) override {
    doc_.reset();
    if (flags & 1) delete this;
  }
  bool Load(const std::u16string& path) override {
    return Guarded(false, [&] {
      // The file is parsed into a new document that replaces the old one only on success, so a
      // failed load keeps the data and the loaded_ state of an earlier one.
      auto doc = std::make_unique<JsonDoc>();
      if (doc->ParseFile(path.c_str()) != 0) return false;
      doc_ = std::move(doc);
      loaded_ = true;
      return true;
    });
  }
  bool IsLoaded() override { return loaded_; }
  bool GetPluginInfo(int32_t kind, PluginInfo* info) override;
  bool GetPackage(PluginPackage* package) override;
  void Release() override { Destroy(1); }

 private:
  // The value of a root member when it is exactly a string.
  bool RootString(std::u16string_view key, std::u16string& out) {
    const JsonValue* value = Member(*doc_, doc_->root, key);
    if (!IsString(value)) return false;
    out = value->Text();
    return true;
  }

  std::unique_ptr<JsonDoc> doc_;
  bool loaded_ = false;
};

// Fills info step by step and returns false at the first missing or mistyped plug-in member, so
// fields set before that point stay changed. The root's mode is optional: when it is missing or
// not a 32-bit integer, Mode keeps its old value.
bool CQVCloudPlugins::GetPluginInfo(int32_t kind, PluginInfo* info) {
  if (!loaded_ || (kind != kPluginShell && kind != kPluginService)) return false;
  JsonDoc& doc = *doc_;
  if (const JsonValue* mode = Member(doc, doc.root, u"mode"); mode && mode->Flags() == jsonflags::kInt32)
    info->Mode = mode->Int32();
  const JsonValue* plugin = FindObject(doc, doc.root, kind == kPluginShell ? u"cloudappshell" : u"cloudappservice");
  if (!plugin) return false;
  const JsonValue* version = Member(doc, plugin, u"version");
  if (!IsString(version)) return false;
  info->Version = version->Text();
  const JsonValue* minver = Member(doc, plugin, u"minver");
  if (!IsString(minver)) return false;
  info->MinVersion = minver->Text();
  const JsonValue* updatemode = Member(doc, plugin, u"updatemode");
  if (!updatemode || updatemode->Type() != 6) return false;
  // Integers give their low 32 bits; a fraction or a number held as text gives 0.
  const uint16_t flags = updatemode->Flags();
  const bool integer = flags == jsonflags::kInt32 || flags == jsonflags::kUint32 || flags == jsonflags::kInt64 ||
                       flags == jsonflags::kUint64;
  // For example, 4294967298 is 2^32 + 2 and gives 2.
  info->UpdateMode = integer ? int32_t(updatemode->Uint64()) : 0;
  info->Kind = kind;
  return true;
}

bool CQVCloudPlugins::GetPackage(PluginPackage* package) {
  if (!loaded_) return false;
  // Package is stored before the check code is looked up, so it can be changed even when the
  // result is false.
  return RootString(u"package", package->Package) && RootString(u"checkcode", package->CheckCode);
}

}  // namespace

IQVCloudPlugins* NewCloudPlugins() { return new CQVCloudPlugins(); }

// Returns 3 for a root that is not an object, before the record is touched. Missing members are no
// error; without a framework array the list is set empty.
int ReadTargetFrameworks(JsonDoc& doc, TargetFrameworks* frameworks) {
  const JsonValue* root = doc.root;
  if (!root->IsObject()) return 3;
  frameworks->SupportSwitch = IsTrue(Member(doc, root, u"SupportSwithchTargetFramework"));
  const JsonValue* current = FindObject(doc, root, u"TargetFramework");
  ReadText(doc, current, u"Name", frameworks->Name);
  ReadText(doc, current, u"DisplayName", frameworks->DisplayName);
  ListBuilder<FrameworkNode> list;
  ForEachEntry(Member(doc, root, u"SupportTargetFrameworks"), [&](const JsonValue* element) {
    FrameworkNode* node = list.Append();
    ReadText(doc, element, u"DisplayName", node->DisplayName);
    ReadText(doc, element, u"Name", node->Name);
  });
  frameworks->Frameworks.set(list.Take());
  return 0;
}

}  // namespace deployconf
