// The user editor without user interface (DBF_CREATE_USER_EDITOR) that the painter's property
// grid drives, and the painter's user list and user deletion (DBF_LIST_USERS, DBF_DELETE_USER).
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "catalog.h"
#include "catalog_support.h"
#include "editor_interface.h"
#include "resource_texts.h"
#include "dialogs.h"
#include "security.h"

namespace {

constexpr int kTitleChars = 199;
constexpr int kQuestionChars = 100;
constexpr int kTextChars = 256;

// The editor's texts: qvtexts' by key, else the library's own under the same meaning.
struct EditorText {
  const WCHAR* key;
  UINT id;
};
constexpr EditorText kProperties{u"IDS_PROPERTIES", 4814}, kUser{u"IDS_USER", 4815},
    kAuthorityLevel{u"IDS_AUTHORITY_LEVEL", 4816}, kConnectText{u"IDS_CONNECT_LEVEL", 4817},
    kResourceText{u"IDS_RESOURCE_LEVEL", 4818}, kDbaText{u"IDS_DBA_LEVEL", 4819},
    kUserNameRequired{u"IDS_USERNAME_REQUIRED", 4820}, kTypeRequired{u"IDS_TYPE_REQUIRED", 4821},
    kUserExists{u"IDS_INF_USEREXISTS", 1206};

// `texts` may be null. The buffer starts zeroed, so a load that writes nothing gives an empty
// text.
std::u16string Text(ResourceTextInterface* texts, const EditorText& text) {
  if (const WCHAR* found = texts ? texts->GetText(text.key) : nullptr) return found;
  WCHAR own[kTextChars] = {};
  LoadText(text.id, own, kTextChars);
  return own;
}

// `format` with each "%s" replaced by the next of `texts`.
std::u16string Format(const WCHAR* format, std::initializer_list<std::u16string> texts) {
  std::u16string out;
  auto next = texts.begin();
  for (const WCHAR* p = format; *p; ++p) {
    // Inserted text is not scanned again, so a user named "a%s" comes out unchanged. With `texts`
    // used up, a further "%s" is copied as plain characters: "%s:%s" with only "A" gives "A:%s".
    if (p[0] == u'%' && p[1] == u's' && next != texts.end()) {
      out += *next++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

bool SameIid(const IID& a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

void ReleaseItem(IQvPropertyItem*& item) {
  if (item) item->Release();
  item = nullptr;
}

// A dialog record for the user operations when no dialog is open: boxes have no owner.
DialogInstance EditorDialog(RequestBlock* request) {
  DialogInstance dialog{};
  dialog.Request = request;
  return dialog;
}

// The count starts at 0 and CreateUserEditor does not raise it, so the first holder must call
// AddRef or QueryInterface before any Release. A Release at 0 would wrap the unsigned count to its
// maximum, and the object would not be destroyed.
class CQVInf_BaseEditor : public IQV_DBNoUIObjectEditor {
 public:
  explicit CQVInf_BaseEditor(RequestBlock* request) : request_(request) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_INVALIDARG;
    if (!SameIid(iid, kIidDbNoUIObjectEditor) && !SameIid(iid, kIidUnknown)) return E_NOINTERFACE;
    *object = static_cast<IQV_DBNoUIObjectEditor*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // Kept in a local because Destroy may free this object, after which no member can be read.
    ULONG left = --references_;
    if (left == 0) Destroy(1);
    return left;
  }
  HRESULT Apply(void**) override { return S_OK; }
  HRESULT SetModified() override {
    modified_ = 1;
    return S_OK;
  }
  HRESULT IsModified(LONG* modified) override {
    if (!modified) return E_INVALIDARG;
    *modified = modified_;
    return S_OK;
  }
  // The memory comes from HostAlloc and placement new, so the destructor is called by hand and
  // HostFree takes the block back; `delete` would use the wrong allocator. Bit 0 of `flags` asks
  // for the freeing, so Destroy(0) only ends the object. The destructor is virtual, so the derived
  // editor's items are released too.
  void Destroy(unsigned flags) override {
    this->~CQVInf_BaseEditor();
    if (flags & 1) HostFree(this);
  }

 protected:
  virtual ~CQVInf_BaseEditor() = default;
  RequestBlock* request_;
  LONG modified_ = 0;
  std::atomic<ULONG> references_{0};
};

// GetPropertyList comes first: it makes the two property items and settles whether the user is new
// (userText_ null) or existing. GetTitle and Apply then read what the items hold at that moment;
// without items Apply stops at the missing name.
class CQVInf_UserEditor final : public CQVInf_BaseEditor {
 public:
  using CQVInf_BaseEditor::CQVInf_BaseEditor;
  HRESULT GetTitle(QvStringHandle* title) override;
  HRESULT GetPropertyList(BOOL existing, void* object, IQvPropertyTarget* target) override;
  HRESULT Apply(void** object) override;

 private:
  // userText_ is not freed here: it is either a pointer read from the caller's object or memory
  // taken with RequestAlloc.
  ~CQVInf_UserEditor() override {
    ReleaseItem(userItem_);
    ReleaseItem(levelItem_);
  }
  UINT ChosenLevel(ResourceTextInterface* texts, const std::u16string& level) const;
  bool ApplyLevel(ResourceTextInterface* texts, const std::u16string& name, const std::u16string& level);
  WCHAR* NewUserText(const std::u16string& name);

  IQvPropertyItem* userItem_ = nullptr;
  IQvPropertyItem* levelItem_ = nullptr;
  WCHAR* userText_ = nullptr;
};

HRESULT CQVInf_UserEditor::GetTitle(QvStringHandle* title) {
  if (!title) return E_INVALIDARG;
  WCHAR text[kTitleChars + 1] = {};
  LoadText(4813, text, kTitleChars + 1);
  std::u16string whole = text;
  if (userItem_ && userItem_->GetValue()) whole += userItem_->GetValue();
  *title = CreateStringHandle(whole.c_str());
  return S_OK;
}

HRESULT CQVInf_UserEditor::GetPropertyList(BOOL existing, void* object, IQvPropertyTarget* target) {
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  modified_ = 0;
  userText_ = nullptr;
  // This copies the pointer stored in the object, not the text. The editor and the object then
  // share one block, and a qualifier that FillQualifier adds shows up in both.
  if (existing && object) std::memcpy(&userText_, static_cast<char*>(object) + kObjectTextOffset, sizeof userText_);
  if (!target) return E_INVALIDARG;
  ReleaseItem(userItem_);
  ReleaseItem(levelItem_);
  std::u16string group = Text(texts, kProperties);
  // An existing user's name is read-only because Apply changes the level of whatever name the item
  // holds.
  std::u16string user =
      Format(userText_ ? u"DataType=String\tGroup=%s\tOrder=0\tStyle=EditText\tReadOnly=true\tLabel=%s:"
                       : u"DataType=String\tGroup=%s\tOrder=0\tStyle=EditText\tLabel=%s:",
             {group, Text(texts, kUser)});
  userItem_ = CreatePropertyItem(1, u"User", user.c_str());
  std::u16string level = Format(u"DataType=String\tGroup=%s\tOrder=0\tStyle=SingleChoice\tLabel=%s:",
                                {group, Text(texts, kAuthorityLevel)});
  levelItem_ = CreatePropertyItem(3, u"AutLevel", level.c_str());
  if (!userItem_ || !levelItem_) return E_FAIL;
  if (userText_) userItem_->SetValue(userText_);
  std::u16string connect = Text(texts, kConnectText), resource = Text(texts, kResourceText),
                 dba = Text(texts, kDbaText);
  std::u16string choices = connect + u"|" + resource + u"|" + dba;
  DialogInstance dialog = EditorDialog(request_);
  const std::u16string* current = nullptr;
  // An R in DbaMarker wins over one in ResourceMarker, and neither means connect. If the level
  // cannot be read, `current` stays null and no choice is preselected.
  if (userText_ && ReadUserLevel(&dialog, userText_, true))
    current = dialog.DbaMarker == u'R' ? &dba : dialog.ResourceMarker == u'R' ? &resource : &connect;
  levelItem_->SetChoices(choices.c_str(), current ? current->c_str() : nullptr);
  IQvPropertyItem* items[] = {userItem_, levelItem_};
  StorePropertyItems(target, items, 2);
  return S_OK;
}

// Levels are compared as displayed texts, so `texts` must give the same wording as when
// GetPropertyList built the choices. A value that matches neither text counts as connect, the
// lowest Informix level.
UINT CQVInf_UserEditor::ChosenLevel(ResourceTextInterface* texts, const std::u16string& level) const {
  if (level == Text(texts, kResourceText)) return kResourceLevel;
  if (level == Text(texts, kDbaText)) return kDbaLevel;
  return kConnectLevel;
}

// The grants of a new user, or the change of an existing one's level.
bool CQVInf_UserEditor::ApplyLevel(ResourceTextInterface* texts, const std::u16string& name,
                                   const std::u16string& level) {
  DialogInstance dialog = EditorDialog(request_);
  UINT chosen = ChosenLevel(texts, level);
  if (!userText_) {
    if (!CheckName(request_, u"user name", name.c_str())) return false;
    if (ReadUserLevel(&dialog, name.c_str(), false)) {
      LibraryFailure(request_, Text(texts, kUserExists).c_str());
      return false;
    }
    // Success is read from ReturnCode and not from MakeUser, so an error that the commit records
    // there fails the call too.
    if (MakeUser(&dialog, name.c_str(), chosen)) CommitWork(request_);
    return request_->ReturnCode == 0;
  }
  if (ReadUserLevel(&dialog, name.c_str(), true) && ChangeUserLevel(&dialog, name.c_str(), chosen))
    CommitWork(request_);
  return request_->ReturnCode == 0;
}

WCHAR* CQVInf_UserEditor::NewUserText(const std::u16string& name) {
  auto* text = static_cast<WCHAR*>(RequestAlloc(request_, kUserTextChars * sizeof(WCHAR)));
  if (text) lstrcpynW(text, name.c_str(), kUserNameChars + 1);
  return text;
}

// "database@server": the server part of ServerName is the text after its at sign.
void FillQualifier(const RequestBlock* request, WCHAR* userText) {
  WCHAR* qualifier = userText + kUserQualifierAt;
  if (!request->Database || *qualifier) return;
  std::u16string server = request->ServerName ? request->ServerName : u"";
  // The cut is at the first at sign: "host@srv" gives "srv", "srv" stays whole, and "a@b@c" gives
  // "b@c". With Database "stores" the first two end as "stores@srv", and a null ServerName as
  // "stores@".
  server = server.substr(server.find(u'@') == server.npos ? 0 : server.find(u'@') + 1);
  std::u16string whole = std::u16string(request->Database) + u"@" + server;
  lstrcpynW(qualifier, whole.c_str(), kUserNameChars + 1);
}

HRESULT CQVInf_UserEditor::Apply(void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  const WCHAR* name = userItem_ ? userItem_->GetValue() : nullptr;
  const WCHAR* level = levelItem_ ? levelItem_->GetValue() : nullptr;
  const EditorText* missing = !name || !*name ? &kUserNameRequired : !level || !*level ? &kTypeRequired : nullptr;
  if (missing) {
    MessageBoxW(nullptr, Text(texts, *missing).c_str(), Text(texts, kUser).c_str(), MB_ICONWARNING);
    return E_FAIL;
  }
  std::u16string userName = name, chosen = level;
  // ApplyLevel judges success by ReturnCode, so a code left from earlier work would make a good
  // change look failed.
  request_->ReturnCode = 0;
  if (!ApplyLevel(texts, userName, chosen) || request_->ReturnCode != 0) {
    MessageBoxW(nullptr, request_->MessageText, Text(texts, kUser).c_str(), MB_ICONERROR);
    // The error has been shown, so code and text are cleared and E_FAIL alone reports it to the
    // caller.
    request_->ReturnCode = 0;
    request_->MessageText[0] = 0;
    return E_FAIL;
  }
  modified_ = 0;
  // From here on the user counts as existing: a second Apply changes the level instead of trying
  // to create the user again.
  if (!userText_) userText_ = NewUserText(userName);
  if (!userText_) return E_FAIL;
  FillQualifier(request_, userText_);
  *object = userText_;
  return S_OK;
}

WCHAR* ListedUserText(const WCHAR* name, const WCHAR* qualifier) {
  auto* text = static_cast<WCHAR*>(HostAlloc(kUserTextChars * sizeof(WCHAR)));
  if (!text) return nullptr;
  std::memset(text, 0, kUserTextChars * sizeof(WCHAR));
  lstrcpynW(text, name, kUserNameChars + 1);
  lstrcpynW(text + kUserQualifierAt, qualifier, kUserNameChars + 1);
  return text;
}

// The qualifier names this request's database: its name, then the end or an at sign.
bool NamesTheDatabase(const WCHAR* database, const WCHAR* qualifier) {
  // Database "stores" accepts "stores" and "stores@srv" but not "stores2", whose character at
  // index 6 is neither the end nor an at sign. A null or empty database name matches nothing.
  size_t n = database ? qv::text::Length(database) : 0;
  return n && wcsncmp(database, qualifier, n) == 0 && (qualifier[n] == 0 || qualifier[n] == u'@');
}

}  // namespace

void CreateUserEditor(RequestBlock* request) {
  if (LONG(request->SecondArgument & 0xffffffff) != kObjectKindUser) return;
  void* memory = HostAlloc(sizeof(CQVInf_UserEditor));
  IQV_DBNoUIObjectEditor* editor = memory ? new (memory) CQVInf_UserEditor(request) : nullptr;
  request->ResultValue = INT64(reinterpret_cast<intptr_t>(editor));
}

void ListUsers(RequestBlock* request) {
  auto* qualifier = reinterpret_cast<const WCHAR*>(static_cast<intptr_t>(request->SecondArgument));
  if (!qualifier) return;
  if (!NamesTheDatabase(request->Database, qualifier)) return LibraryFailureText(request, kOneDatabaseText);
  QvList* list = ListCreate();
  if (!list) return LibraryFailure(request, u"Not Enough Memory For Informix");
  char name[kCatalogTextBytes] = {};
  BeginHostVars();
  // The row callback reads `name`, so the buffer has to be bound before the fetch starts.
  OutText(name, sizeof name);
  FetchCatalogRows("usrscursor", "select username from 'informix' . sysusers", [&] {
    WCHAR wide[kCatalogTextBytes] = {};
    WideInto(request, wide, name);
    auto* item = static_cast<UserObjectItem*>(HostAlloc(sizeof(UserObjectItem)));
    WCHAR* text = ListedUserText(wide, qualifier);
    // ListAppend comes last, so if any step fails the list does not hold the item and both blocks
    // can be freed here. The return gives up this row only; the callback has no result with which
    // to stop the fetch.
    if (!item || !text || !ListAppend(list, item)) {
      HostFree(item);
      HostFree(text);
      return;
    }
    *item = UserObjectItem{kUserObjectItemKind, text, text};
  });
  // 100 is the SQL code for no more rows, the normal end of a fetch.
  if (SqlCode() != 100) CheckSqlCode(request);
  CommitWork(request);
  // A filled list goes to the request and must not be destroyed here; an empty one is destroyed
  // and no result list is set.
  if (list->head) return SetResultList(request, list);
  ListDestroy(list);
}

void DeleteUser(RequestBlock* request) {
  auto* name = reinterpret_cast<const WCHAR*>(static_cast<intptr_t>(request->SecondArgument));
  if (!name) {
    request->ReturnCode = -1;
    return;
  }
  WCHAR format[kQuestionChars + 1] = {};
  LoadText(1200, format, kQuestionChars + 1);
  std::u16string question = Format(format, {name});
  // The second button, No, is the default, so pressing Enter deletes nothing. Every answer but Yes
  // returns -1, the same code as a missing name.
  if (MessageBoxW(nullptr, question.c_str(), name, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    request->ReturnCode = -1;
    return;
  }
  // Trimming works in place, so it is done on a copy and the caller's name stays as it was. The
  // resize then brings the string's length back in line with its new terminator.
  std::u16string trimmed = name;
  TrimText(trimmed.data(), 1);
  trimmed.resize(qv::text::Length(trimmed.c_str()));
  DialogInstance dialog = EditorDialog(request);
  if (DropUser(&dialog, trimmed.c_str())) CommitWork(request);
}
