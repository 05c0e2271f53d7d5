// Server deployment solutions: solutions of folders with their web API settings, kept in
// "HLSolutionConfig.json" inside a solution folder.
#include "deploy_solutions.h"
#include "settings_formats.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace deployconf {

using namespace fields;

namespace {

constexpr std::u16string_view kSolutionFile = u"HLSolutionConfig.json";
// The limit counts the terminating zero, so a path may have 259 characters. The file name takes
// 21, which leaves 237 for a folder without a trailing separator: 237 + 1 + 21 = 259.
constexpr size_t kMaxPath = 260;

std::u16string TextOf(const WCHAR* text) { return text ? text : u""; }

// A string, or a number the reader keeps as text; anything else is the empty text.
std::u16string ReadString(JsonDoc& doc, const JsonValue* object, std::u16string_view key) {
  const JsonValue* value = Member(doc, object, key);
  return value && value->IsText() ? std::u16string(value->Text()) : std::u16string();
}

// The folder, a backslash when needed, and the file name; false when that passes 259 characters.
bool SolutionFilePath(const std::u16string& folder, std::u16string& path) {
  path = folder;
  // An empty folder gets no separator and gives the bare file name. A folder that already ends in
  // either kind of slash is not given a second one.
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  path += kSolutionFile;
  return path.size() < kMaxPath;
}

// Base of every object of the file: load from and save to JSON values; the base does nothing.
class CHLDeploySolutionArchive {
 public:
  virtual void Destroy(unsigned flags) = 0;  // each class frees itself
  virtual int LoadValue(JsonDoc&, const JsonValue*) { return 0; }
  virtual int LoadDocument(JsonDoc&) { return 0; }
  virtual int SaveValue(JsonContainer&) { return 0; }
  virtual int SaveDocument(JsonContainer&) { return 0; }

  // Set once a manager or solution holds the object, which is then freed only with its holder.
  bool held = false;

 protected:
  // Protected and not virtual, so deleting through a base pointer does not compile. Destroy has to
  // be used, which runs in the final class where the full type is known.
  ~CHLDeploySolutionArchive() = default;
};

// Owned objects of the file, released through their archive slot.
struct ArchiveDeleter {
  void operator()(CHLDeploySolutionArchive* object) const { object->Destroy(1); }
};

// Takes the object into a holder's list; false for one that a holder already has. The list
// grows before it owns the object, so a failed growth leaves the object with the caller.
template <class Object>
bool Hold(std::vector<std::unique_ptr<Object, ArchiveDeleter>>& into, Object* object) {
  if (object->held) return false;
  // The empty slot comes first because only this step can throw. Setting the pointer and the flag
  // cannot fail, so object and list agree about the owner from then on.
  into.emplace_back();
  into.back().reset(object);
  object->held = true;
  return true;
}

// Never allocated on its own: it lives and dies with the folder that embeds it. Setters store
// copies, and the text pointers handed out point into the stored strings, so the next change of
// that text or the end of the folder invalidates them.
class CHLDeploySolutionWebApi final : public CHLDeploySolutionArchive, public IHLDeploySolutionWebApi {
 public:
  void SetHttps(bool https) override { https_ = https; }
  bool GetHttps() override { return https_; }
  int32_t SetHosts(const WCHAR* hosts) override {
    hosts_ = TextOf(hosts);
    return 0;
  }
  const WCHAR* GetHosts() override { return hosts_.c_str(); }
  int32_t SetPort(int32_t port) override {
    port_ = port;
    return 0;
  }
  int32_t GetPort() override { return port_; }
  int32_t SetUrl(const WCHAR* url) override {
    url_ = TextOf(url);
    return 0;
  }
  const WCHAR* GetUrl() override { return url_.c_str(); }

  void Destroy(unsigned) override {}  // embedded in its folder
  int LoadValue(JsonDoc& doc, const JsonValue* webapi) override {
    // Anything but an object is read like a missing one. All four fields are still assigned, from
    // a null object, so the helpers have to accept null.
    const JsonValue* object = webapi && webapi->IsObject() ? webapi : nullptr;
    hosts_ = ReadString(doc, object, u"hosts");
    https_ = IsTrue(Member(doc, object, u"https"));
    port_ = ReadInt(doc, object, u"port");
    url_ = ReadString(doc, object, u"url");
    return 0;
  }
  int SaveValue(JsonContainer& object) override {
    object.AddString(u"hosts", hosts_);
    object.AddBool(u"https", https_);
    object.AddInt(u"port", port_);
    object.AddString(u"url", url_);
    return 0;
  }
  void Reset() { *this = CHLDeploySolutionWebApi(); }

 private:
  std::u16string hosts_;
  bool https_ = false;
  int32_t port_ = 0;
  std::u16string url_;
};

class CHLDeploySolutionFolder final : public CHLDeploySolutionArchive, public IHLDeploySolutionFolder {
 public:
  // For a folder that no solution has taken. A held one is owned by its solution's list and goes
  // with it.
  void Release() override { Destroy(1); }
  // As the tools expect it: a named folder whose web API carries no hosts.
  bool IsValid() override { return !name_.empty() && webApi_.GetHosts()[0] == 0; }
  void Clear() override {
    name_.clear();
    webApi_.Reset();
  }
  IHLDeploySolutionWebApi* GetWebApi() override { return &webApi_; }
  void* Reserved4() override { return nullptr; }
  int32_t SetFolderName(const WCHAR* name) override {
    name_ = TextOf(name);
    return 0;
  }
  const WCHAR* GetFolderName() override { return name_.c_str(); }

  void Destroy(unsigned flags) override {
    if (flags & 1) delete this;
  }
  int LoadValue(JsonDoc& doc, const JsonValue* element) override {
    webApi_.LoadValue(doc, Member(doc, element, u"webapi"));
    name_ = ReadString(doc, element, u"foldername");
    return 0;
  }
  int SaveValue(JsonContainer& object) override {
    JsonContainer webapi(object.Builder(), jsonflags::kObject);
    webApi_.SaveValue(webapi);
    object.AddValue(u"webapi", webapi);
    object.AddString(u"foldername", name_);
    return 0;
  }
  // Copies the fields one by one and leaves held alone, so the copy starts out free and Hold will
  // take it even when the source folder is in a solution. Null when there is no memory for the new
  // object.
  CHLDeploySolutionFolder* Copy() const {
    auto* copy = new (std::nothrow) CHLDeploySolutionFolder();
    if (copy) {
      copy->name_ = name_;
      copy->webApi_ = webApi_;
    }
    return copy;
  }

 private:
  std::u16string name_;
  CHLDeploySolutionWebApi webApi_;
};

using FolderPtr = std::unique_ptr<CHLDeploySolutionFolder, ArchiveDeleter>;

// One new object per element of an array (or member value of an object), filled from it.
template <class Object>
void LoadSequence(JsonDoc& doc, const JsonValue* list, std::vector<std::unique_ptr<Object, ArchiveDeleter>>& into) {
  ForEachEntry(list, [&](const JsonValue* element) {
    // The pointer owns the new object while it is being read, so an exception from LoadValue or
    // from the growth in Hold frees it. An element joins the list only once it is read completely:
    // a solution whose folders fail halfway is dropped with them.
    std::unique_ptr<Object, ArchiveDeleter> object(new Object());
    object->LoadValue(doc, element);
    // The list owns the object now; without the release it would be freed twice.
    if (Hold(into, object.get())) object.release();
  });
}

// The objects as an array of JSON objects under key.
template <class Object>
void SaveSequence(JsonContainer& into, std::u16string_view key,
                  const std::vector<std::unique_ptr<Object, ArchiveDeleter>>& objects) {
  JsonContainer array(into.Builder(), jsonflags::kArray);
  for (const auto& object : objects) {
    JsonContainer value(into.Builder(), jsonflags::kObject);
    object->SaveValue(value);
    array.PushValue(value);
  }
  into.AddValue(key, array);
}

// An index within 0 to count - 1, or -1.
template <class Sequence>
ptrdiff_t CheckedIndex(const Sequence& sequence, int32_t index) {
  // The sign is tested before the cast, since -1 as size_t would be a huge number. With three
  // elements 2 gives 2, while 3 and -1 give -1.
  return index >= 0 && size_t(index) < sequence.size() ? index : -1;
}

class CHLDeploySolution final : public CHLDeploySolutionArchive, public IHLDeploySolution {
 public:
  void Release() override { Destroy(1); }
  // Looks only at the path and the number of folders; the folders' own IsValid is not asked.
  bool IsValid() override { return !projectPath_.empty() && !folders_.empty(); }
  // The folders removed are destroyed, as DeleteAllFolders does.
  void Clear() override {
    projectPath_.clear();
    folders_.clear();
  }
  int32_t SetProjectPath(const WCHAR* path) override {
    projectPath_ = TextOf(path);
    return 0;
  }
  const WCHAR* GetProjectPath() override { return projectPath_.c_str(); }
  int32_t GetFolderCount() override { return int32_t(folders_.size()); }
  IHLDeploySolutionFolder* NewFolder() override { return new (std::nothrow) CHLDeploySolutionFolder(); }
  bool AddFolder(IHLDeploySolutionFolder* folder) override {
    // The cast gives null for a null pointer and for an implementation of the interface other than
    // this class, and both are refused. On false the folder stays with the caller.
    auto* own = dynamic_cast<CHLDeploySolutionFolder*>(folder);
    return own && Hold(folders_, own);
  }
  IHLDeploySolutionFolder* FolderAt(int32_t index) override {
    const ptrdiff_t i = CheckedIndex(folders_, index);
    return i < 0 ? nullptr : folders_[size_t(i)].get();
  }
  IHLDeploySolutionFolder* FolderByName(const WCHAR* name) override {
    if (!name) return nullptr;
    // The comparison is exact, including case. AddFolder does not check for duplicate names, so
    // the first match in list order wins.
    for (const FolderPtr& folder : folders_)
      if (folder->GetFolderName() == std::u16string_view(name)) return folder.get();
    return nullptr;
  }
  void DeleteAllFolders() override { folders_.clear(); }

  void Destroy(unsigned flags) override {
    if (flags & 1) delete this;
  }
  int LoadValue(JsonDoc& doc, const JsonValue* element) override {
    projectPath_ = ReadString(doc, element, u"projectpath");
    // Adds to folders_ without clearing it, which is enough because LoadSequence calls this on
    // newly made solutions only.
    LoadSequence(doc, Member(doc, element, u"folder"), folders_);
    return 0;
  }
  int SaveValue(JsonContainer& object) override {
    object.AddString(u"projectpath", projectPath_);
    SaveSequence(object, u"folder", folders_);
    return 0;
  }
  CHLDeploySolution* Copy() const {
    // Owns the partial copy, so that a failure in the loop frees it together with the folders
    // copied so far.
    std::unique_ptr<CHLDeploySolution, ArchiveDeleter> copy(new (std::nothrow) CHLDeploySolution());
    if (!copy) return nullptr;
    copy->projectPath_ = projectPath_;
    for (const FolderPtr& folder : folders_) {
      FolderPtr folderCopy(folder->Copy());
      if (!folderCopy) return nullptr;
      if (Hold(copy->folders_, folderCopy.get())) folderCopy.release();
    }
    return copy.release();
  }

 private:
  std::u16string projectPath_;
  std::vector<FolderPtr> folders_;
};

using SolutionPtr = std::unique_ptr<CHLDeploySolution, ArchiveDeleter>;

class CHLDeploySolutionMgr final : public CHLDeploySolutionArchive, public IHLDeploySolutionMgr {
 public:
  void Release() override { Destroy(1); }
  int Load(const WCHAR* solutionFolder) override;
  int Save() override;
  void* Reserved3() override { return nullptr; }
  bool IsEmpty() override { return solutions_.empty(); }
  int32_t GetCount() override { return int32_t(solutions_.size()); }
  IHLDeploySolution* SolutionAt(int32_t index) override {
    const ptrdiff_t i = CheckedIndex(solutions_, index);
    return i < 0 ? nullptr : solutions_[size_t(i)].get();
  }
  // Frees the solutions with their folders but keeps folder_, so a later Save writes an empty list
  // to the same place.
  void DestroyAll() override { solutions_.clear(); }
  IHLDeploySolutionMgr* Clone() override;
  IHLDeploySolution* NewSolution() override { return new (std::nothrow) CHLDeploySolution(); }
  bool AddSolution(IHLDeploySolution* solution) override {
    auto* own = dynamic_cast<CHLDeploySolution*>(solution);
    return own && Hold(solutions_, own);
  }
  // Removing frees the solution and its folders, so pointers to it from SolutionAt or FindSolution
  // end here. False for null or an unknown path.
  bool RemoveSolution(const WCHAR* projectPath) override {
    const auto found = Position(projectPath);
    if (found == solutions_.end()) return false;
    solutions_.erase(found);
    return true;
  }
  IHLDeploySolution* FindSolution(const WCHAR* projectPath) override {
    const auto found = Position(projectPath);
    return found == solutions_.end() ? nullptr : found->get();
  }

  void Destroy(unsigned flags) override {
    if (flags & 1) delete this;
  }
  int LoadDocument(JsonDoc& doc) override {
    // Makes a repeated load replace the list rather than extend it. It is done here and not in
    // Load, so a null folder or an overlong path leaves the solutions as they were.
    solutions_.clear();
    LoadSequence(doc, Member(doc, doc.root, u"solution"), solutions_);
    return 0;
  }
  int SaveDocument(JsonContainer& root) override {
    SaveSequence(root, u"solution", solutions_);
    return 0;
  }

 private:
  // Shared by the lookup and the removal. Project paths are compared exactly, including case, and
  // the first of several equal ones is found; null finds nothing.
  std::vector<SolutionPtr>::iterator Position(const WCHAR* projectPath) {
    if (!projectPath) return solutions_.end();
    for (auto it = solutions_.begin(); it != solutions_.end(); ++it)
      if ((*it)->GetProjectPath() == std::u16string_view(projectPath)) return it;
    return solutions_.end();
  }

  std::vector<SolutionPtr> solutions_;
  // Set by Load and copied by Clone. Until then it is empty, and Save uses the file name without a
  // folder.
  std::u16string folder_;
};

int CHLDeploySolutionMgr::Load(const WCHAR* solutionFolder) {
  if (!solutionFolder) return 1;
  try {
    // Remembered before the path is checked and the file is read, so Save goes to this folder even
    // when nothing could be loaded from it. After an overlong path Save answers 3 for the same
    // reason that Load answered 1.
    folder_ = solutionFolder;
    std::u16string path;
    if (!SolutionFilePath(folder_, path)) return 1;
    return LoadSettingsFile(path.c_str(), [&](JsonDoc& doc) { return LoadDocument(doc); });
  } catch (const std::bad_alloc&) {
    return 7;  // what was completed stays
  }
}

int CHLDeploySolutionMgr::Save() {
  std::u16string path;
  if (!SolutionFilePath(folder_, path)) return 3;
  return SaveSettingsFile(path.c_str(), jsonflags::kObject, [&](JsonContainer& root) { SaveDocument(root); });
}

// A deep copy with its own solutions, folders and settings, so changes to either manager do not
// show in the other. The caller owns it.
IHLDeploySolutionMgr* CHLDeploySolutionMgr::Clone() {
  std::unique_ptr<CHLDeploySolutionMgr, ArchiveDeleter> copy(new (std::nothrow) CHLDeploySolutionMgr());
  if (!copy) return nullptr;
  // Memory can run out in two ways here: the nothrow allocations inside Copy answer null, while
  // strings and lists throw. Both end in null for the caller.
  try {
    copy->folder_ = folder_;
    for (const SolutionPtr& solution : solutions_) {
      SolutionPtr solutionCopy(solution->Copy());
      if (!solutionCopy) return nullptr;
      if (Hold(copy->solutions_, solutionCopy.get())) solutionCopy.release();
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return copy.release();
}

}  // namespace

// The new manager has no solutions and no folder; the caller frees it with Release. Null when
// memory is out.
IHLDeploySolutionMgr* NewDeploySolutionMgr() { return new (std::nothrow) CHLDeploySolutionMgr(); }

}  // namespace deployconf
