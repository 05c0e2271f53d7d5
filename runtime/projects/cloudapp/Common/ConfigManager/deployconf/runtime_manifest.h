// The runtime manifest: the module catalog record of the manager's catalog slots and the object
// that reads, edits and saves such a file in place.
#pragma once

#include "app_manifest.h"
#include "win32/types.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
// Describes runtime modules and their groups in two forms: plain catalog records that a caller
// holds directly, and an object reached through an interface. ReadModuleCatalog and
// ReadGroupCatalog fill the same RuntimeModuleCatalog from a parsed document, each setting its own
// list head. NewRuntimeManifest hands out the interface, which addresses modules by name and
// groups by id. The record layouts assume eight-byte pointers and four-byte packing, and the
// asserts stop a build that departs from them.
struct ModuleNode {
  ModuleNode* next;
  WCHAR name[64];
  int32_t option;
  int32_t groupid;
  int32_t clienttype;
};

struct RuntimeGroupNode {
  RuntimeGroupNode* next;
  WCHAR name[64];
  int32_t groupid;
  int32_t dbi;
};

struct RuntimeModuleCatalog {
  WCHAR version[32];
  ModuleNode* modules;
  RuntimeGroupNode* groups;
};
#pragma pack(pop)
// Packing to four decides this size: 8 + 128 + 3 * 4 gives 148, while the pointer's natural
// alignment would round it up to 152.
static_assert(sizeof(ModuleNode) == 148);
static_assert(offsetof(ModuleNode, name) == 8 && offsetof(ModuleNode, option) == 136 &&
              offsetof(ModuleNode, groupid) == 140 && offsetof(ModuleNode, clienttype) == 144);
static_assert(sizeof(RuntimeGroupNode) == 144);
static_assert(offsetof(RuntimeGroupNode, groupid) == 136 && offsetof(RuntimeGroupNode, dbi) == 140);
static_assert(sizeof(RuntimeModuleCatalog) == 80);
static_assert(offsetof(RuntimeModuleCatalog, modules) == 64 && offsetof(RuntimeModuleCatalog, groups) == 72);

class IRuntimeManifest {
 public:
  using Names = std::vector<std::u16string>;

  // Declaration order sets the virtual table. Counted from zero, Release is slot 0, Reserved30
  // slot 30, Reserved33 slot 33 and Destroy slot 35, so the reserved entries must stay: removing
  // or inserting a method shifts those after it for callers built with the old order.
  virtual void Release() = 0;
  virtual bool Load(const char* path, std::u16string& message) = 0;
  virtual bool IsLoaded() = 0;
  virtual bool GetModuleNames(Names& names) = 0;
  virtual bool ModuleNeedsExtract(const std::u16string& name, bool* needs) = 0;
  virtual bool GetOption(const std::u16string& name, int32_t* option) = 0;
  virtual bool GetDescription(const std::u16string& name, std::u16string& text) = 0;
  virtual bool GetGroupId(const std::u16string& name, int32_t* id) = 0;
  // Taken by value, so the name stays valid during the removal even when the argument came from a
  // string that the removal changes.
  virtual bool RemoveModule(std::u16string name) = 0;
  virtual bool GetClientType(const std::u16string& name, int32_t* type) = 0;
  virtual bool GetModuleFiles(const Names& names, AppFileList& files) = 0;
  virtual bool GetModuleFiles(const std::u16string& name, AppFileList& files) = 0;
  virtual bool GetAllFiles(AppFileList& files) = 0;
  virtual bool GetVersion(std::u16string& text) = 0;
  virtual bool GetFormat(std::u16string& text) = 0;
  virtual bool GetModuleFileMap(const Names& names, AppFileMap& files) = 0;
  virtual bool GetModuleFileMap(const std::u16string& name, AppFileMap& files) = 0;
  virtual bool GetAllFileMap(AppFileMap& files) = 0;
  virtual bool Save(const char* path) = 0;
  virtual bool AddModule(const std::u16string& name) = 0;
  virtual bool SetModulePackage(const std::u16string& name, bool packaged) = 0;
  virtual bool SetOption(const std::u16string& name, int32_t option) = 0;
  virtual bool SetDescription(const std::u16string& name, const char* text) = 0;
  virtual bool SetGroupId(const std::u16string& name, int32_t id) = 0;
  virtual bool SetClientType(const std::u16string& name, int32_t type) = 0;
  virtual bool SetFiles(const std::u16string& name, const AppFileList& files) = 0;
  virtual bool SetVersion(const std::u16string& text) = 0;
  virtual bool SetFormat(const std::u16string& text) = 0;
  virtual bool AddGroup(int32_t id, const char* name) = 0;
  virtual bool RemoveGroup(int32_t id) = 0;
  virtual bool Reserved30() = 0;
  virtual bool GetGroupIds(std::vector<int32_t>& ids) = 0;
  virtual bool GetGroupName(int32_t id, std::u16string& text) = 0;
  virtual bool Reserved33() = 0;
  virtual bool GetGroupDbi(int32_t id, bool* dbi) = 0;
  virtual void Destroy(unsigned flags) = 0;

 protected:
  // Protected and not virtual, so a delete through the interface does not compile; an object is
  // given up through its virtual methods.
  ~IRuntimeManifest() = default;
};

namespace deployconf {

class JsonDoc;

// The two catalog readers: the modules and the version, then the groups. Both give 0; the list
// heads are overwritten, not freed.
int ReadModuleCatalog(JsonDoc& doc, RuntimeModuleCatalog& catalog);
int ReadGroupCatalog(JsonDoc& doc, RuntimeModuleCatalog& catalog);
void FreeModuleCatalog(RuntimeModuleCatalog& catalog);

IRuntimeManifest* NewRuntimeManifest();

}  // namespace deployconf
