// The dialogs of users and table privileges: Create/Modify User (1100), Users (1101) and Table
// Security (1102). The statements they lead to are the users and privileges operations'.
#include <string>

#include "catalog_support.h"
#include "dialogs.h"
#include "security.h"

namespace {

// The privilege boxes have consecutive ids, and loops run from the first to the last. The two ends
// also have roles of their own in BoxClicked: the first excludes all the others, the last governs
// the column list.
constexpr int kFirstBox = 1008, kUpdateBox = 1014;
// kConnect to kDba must stay consecutive and in this order, because CheckRadioButton takes them as
// a range and clears every button in it but the chosen one.
enum : int {
  kUserName = 1003,
  kConnect = 1005,
  kResource = 1006,
  kDba = 1007,
  kUserList = 1002,
  kNewUser = 1001,
  kDeleteUser = 1000,
  kTableList = 1015,
  kColumnList = 1016,
};
// These sizes leave out the terminator; the helpers below add one character for it.
constexpr int kTextChars = 64;
constexpr int kEntryChars = 258;
constexpr int kQuestionChars = 100;

// The request the Users and Create User dialogs work on.
RequestBlock* currentUserDialogRequest = nullptr;

// The string is made at full size, filled in place and then cut to the length LoadText returns, so
// no stray nulls remain at its end.
std::u16string LibraryText(UINT id, int chars = kTextChars) {
  std::u16string text(size_t(chars) + 1, u'\0');
  text.resize(size_t(LoadText(id, text.data(), chars + 1)));
  return text;
}

std::u16string ControlText(HWND dialog, int id, int chars) {
  std::u16string text(size_t(chars) + 1, u'\0');
  text.resize(size_t(GetDlgItemTextW(dialog, id, text.data(), chars + 1)));
  return text;
}

// A negative index, such as the LB_ERR of a list without a selection, gives an empty text. Callers
// rely on that instead of testing the index themselves.
std::u16string ListText(HWND list, LRESULT index) {
  if (index < 0) return {};
  std::u16string text(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0)) + 1, u'\0');
  text.resize(size_t(SendMessageW(list, LB_GETTEXT, WPARAM(index), LPARAM(text.data()))));
  return text;
}

// A dialog's record with its request committed, or the dialog ended when it has no request.
DialogInstance* StartDialog(HWND window, RequestBlock* request) {
  DialogInstance* dialog = request ? CreateDialogInstance(request, window) : nullptr;
  // The caller must stop on null, as the dialog is already ending by then.
  if (!dialog) {
    EndDialog(window, IDCANCEL);
    return nullptr;
  }
  // Closes the work that was open before the dialog, so that what follows starts a transaction of
  // its own.
  CommitWork(request);
  return dialog;
}

// Names that do not fit the dialogs' 8 characters, or that are not identifiers, are refused.
bool CheckUserName(DialogInstance* dialog, const std::u16string& name) {
  RequestBlock* request = dialog->Request;
  if (name.size() > size_t(kUserChars)) LibraryFailure(request, u"The user name is longer than 8 characters.");
  else if (CheckName(request, u"user name", name.c_str())) return true;
  DialogMessageBox(dialog, request->MessageText, MB_ICONERROR);
  return false;
}

// ---- Create User / Modify User

void InitUserBox(HWND window, DialogInstance* copy) {
  DialogInstance* dialog = StartDialog(window, currentUserDialogRequest);
  if (!dialog) return;
  if (!copy) {
    SendDlgItemMessageW(window, kUserName, EM_LIMITTEXT, kUserChars, 0);
    CheckRadioButton(window, kConnect, kDba, kConnect);
    return FinishDialogInit(window);
  }
  lstrcpynW(dialog->CurrentUser, copy->CurrentUser, kUserChars + 1);
  dialog->DbaMarker = copy->DbaMarker;
  dialog->ResourceMarker = copy->ResourceMarker;
  // The record comes from ModifySelectedUser, which allocated it through the request, and this
  // dialog owns it now. It may be freed only after the three fields above are taken over.
  HeapFreeIn(dialog->Request->RequestHeap, copy);
  SetDlgItemTextW(window, kUserName, dialog->CurrentUser);
  SetWindowTextW(window, LibraryText(1207).c_str());
  EnableWindow(GetDlgItem(window, kUserName), FALSE);
  // The level of the user informix is shown but its buttons are locked.
  if (_wcsicmp(dialog->CurrentUser, u"informix") == 0)
    for (int id : {kConnect, kResource, kDba}) EnableWindow(GetDlgItem(window, id), FALSE);
  // The DBA marker outranks the resource marker: with both set to R the DBA button is checked,
  // with neither it is Connect.
  int checked = dialog->DbaMarker == u'R' ? kDba : dialog->ResourceMarker == u'R' ? kResource : kConnect;
  CheckRadioButton(window, kConnect, kDba, checked);
  FinishDialogInit(window);
}

// Returns the control id of the checked button, which is also the level code passed on to MakeUser
// and ChangeUserLevel, or 0 if none is checked.
UINT ChosenLevel(HWND window) {
  for (int id : {kConnect, kResource, kDba})
    if (IsDlgButtonChecked(window, id) == BST_CHECKED) return UINT(id);
  return 0;
}

// Creates the user or changes the level, and closes the dialog only after success. Each failure
// returns with the window open, so the entry can be corrected.
void ApplyUserBox(DialogInstance* dialog) {
  HWND window = dialog->DialogWindow;
  UINT level = ChosenLevel(window);
  RequestBlock* request = dialog->Request;
  // Cleared first so that the test after ReadUserLevel doesn't see a code left by earlier work.
  request->ReturnCode = 0;
  bool done = true;
  if (!dialog->CurrentUser[0]) {
    std::u16string name = ControlText(window, kUserName, kUserChars);
    if (!CheckUserName(dialog, name)) return;
    // A level found here means that the name is already taken.
    if (ReadUserLevel(dialog, name.c_str(), false)) {
      DialogMessageBox(dialog, LibraryText(1206).c_str(), MB_ICONERROR);
      return;
    }
    // False from ReadUserLevel can also mean that the lookup failed. ReturnCode separates the two,
    // and no user is made after an error. With no button checked the new user gets Connect.
    done = request->ReturnCode == 0 && MakeUser(dialog, name.c_str(), level ? level : UINT(kConnect));
  } else if (level) {
    done = ChangeUserLevel(dialog, dialog->CurrentUser, level);
  }
  if (!done) return;
  CommitWork(request);
  EndDialog(window, IDOK);
}

INT_PTR UserBoxCommand(HWND window, int id, int code) {
  DialogInstance* dialog = FindDialogInstance(window);
  if (!dialog) return FALSE;
  switch (id) {
    case kUserName:
      // OK is available only while the name field holds text.
      if (code == EN_CHANGE)
        EnableWindow(GetDlgItem(window, IDOK), GetWindowTextLengthW(GetDlgItem(window, kUserName)) > 0);
      return TRUE;
    case kConnect:
    case kResource:
    case kDba:
      if (code == BN_CLICKED) CheckRadioButton(window, kConnect, kDba, id);
      return TRUE;
    case IDOK: ApplyUserBox(dialog); return TRUE;
    case IDCANCEL: EndDialog(window, IDCANCEL); return TRUE;
  }
  return FALSE;
}

// ---- Users

std::u16string SelectedUser(HWND window) {
  HWND list = GetDlgItem(window, kUserList);
  return ListText(list, SendMessageW(list, LB_GETCURSEL, 0, 0));
}

// Replaces the Users dialog by Modify User. The name must pass the check and the level must be
// read before the window closes, so a failure leaves the list open.
void ModifySelectedUser(DialogInstance* dialog) {
  HWND window = dialog->DialogWindow;
  std::u16string name = SelectedUser(window);
  if (name.empty() || !CheckUserName(dialog, name) || !ReadUserLevel(dialog, name.c_str(), true)) return;
  auto* copy = static_cast<DialogInstance*>(RequestAlloc(dialog->Request, sizeof(DialogInstance)));
  if (!copy) return;
  // The copy carries the user's name and markers to the next dialog, where InitUserBox reads and
  // frees it.
  std::memcpy(static_cast<void*>(copy), dialog, sizeof *copy);
  EndDialog(window, IDOK);
  // EndDialog hides this window, but its procedure stays on the stack until the new dialog closes.
  // The owner is therefore this window's parent, not the hidden window.
  ShowModalDialog(1100, Inf_UserBoxProc, GetParent(window), LPARAM(copy));
}

void DeleteSelectedUser(DialogInstance* dialog) {
  std::u16string name = SelectedUser(dialog->DialogWindow);
  // TrimText works on the characters in place and the string doesn't notice, so its size is set
  // again from the terminator. A name of blanks alone can end up empty and is ignored.
  TrimText(name.data(), 1);
  name.resize(qv::text::Length(name.c_str()));
  if (name.empty()) return;
  std::u16string question = LibraryText(1200, kQuestionChars);
  // The name is put in by replacement, not through a format call, so a percent sign in it has no
  // effect. A text without %s is shown unchanged.
  size_t at = question.find(u"%s");
  if (at != question.npos) question.replace(at, 2, name);
  if (DialogMessageBox(dialog, question.c_str(), MB_ICONQUESTION | MB_OKCANCEL) != IDOK) return;
  if (!DropUser(dialog, name.c_str())) return;
  CommitWork(dialog->Request);
  // Reached after the user confirmed and the drop succeeded; the dialog's result is then 1000, not
  // IDOK.
  EndDialog(dialog->DialogWindow, kDeleteUser);
}

INT_PTR UserSelectCommand(HWND window, int id) {
  DialogInstance* dialog = FindDialogInstance(window);
  if (!dialog) return FALSE;
  switch (id) {
    case IDOK: ModifySelectedUser(dialog); return TRUE;
    case kNewUser:
      // InitUserBox takes its request from this variable because its lParam is kept for the record
      // to modify, and 0 there means a new user.
      currentUserDialogRequest = dialog->Request;
      EndDialog(window, kNewUser);
      ShowModalDialog(1100, Inf_UserBoxProc, GetParent(window), 0);
      return TRUE;
    case kDeleteUser: DeleteSelectedUser(dialog); return TRUE;
    case IDCANCEL: EndDialog(window, IDCANCEL); return TRUE;
  }
  return FALSE;
}

// ---- Table Security

void SetBoxes(HWND window, UINT state) {
  for (int id = kFirstBox; id <= kUpdateBox; ++id) CheckDlgButton(window, id, state);
}

void ClearColumns(HWND window) {
  // Index -1 applies to every row of the list. The list can be used only while the update box is
  // checked, so both steps belong together.
  SendDlgItemMessageW(window, kColumnList, LB_SETSEL, FALSE, -1);
  EnableWindow(GetDlgItem(window, kColumnList), FALSE);
}

// Tables of the login appear by bare name, others as "owner.name": for login ann her table orders
// is "orders", and bob's is "bob.orders". Without a login id each entry carries its owner.
// MatchTableEntry reverses this, so the two must change together.
std::u16string TableEntry(const RequestBlock* request, const TableRecord* table) {
  std::u16string entry = table->Name;
  if (!table->Owner || !request->LogId || lstrcmpW(table->Owner, request->LogId) != 0)
    entry = std::u16string(table->Owner ? table->Owner : u"") + u"." + entry;
  return entry.substr(0, kEntryChars);
}

// A null list counts as empty. The walk can't be stopped early.
template <typename F>
void ForEachRecord(QvList* list, F&& f) {
  for (QvListItem* item = list ? list->head : nullptr; item; item = item->next) f(item->record);
}

void FillTables(DialogInstance* dialog) {
  RequestBlock* request = dialog->Request;
  // Reuses the dialog's own request for a nested call to the dispatcher, which overwrites its
  // function code and result.
  request->FunctionCode = DBF_LIST_TABLES;
  QV_DB_Rout(request);
  if (request->ReturnCode != 0) return;
  dialog->TableList = reinterpret_cast<void*>(static_cast<intptr_t>(request->ResultValue));
  // The list now belongs to the dialog record, so the request must not go on pointing to it as its
  // result.
  request->ResultValue = 0;
  HWND list = GetDlgItem(dialog->DialogWindow, kTableList);
  ForEachRecord(static_cast<QvList*>(dialog->TableList), [&](void* record) {
    SendMessageW(list, LB_ADDSTRING, 0, LPARAM(TableEntry(request, static_cast<TableRecord*>(record)).c_str()));
  });
  // LB_SETCURSEL sends no LBN_SELCHANGE, so marking the first table loads no privileges yet; that
  // waits until a user is selected.
  SendMessageW(list, LB_SETCURSEL, 0, 0);
}

void InitSecurityBox(HWND window, RequestBlock* request) {
  DialogInstance* dialog = request ? CreateDialogInstance(request, window) : nullptr;
  if (!dialog) return void(EndDialog(window, IDCANCEL));
  // The dialog procedure answers WM_INITDIALOG with FALSE, so the focus has to be set by hand.
  SetFocus(GetDlgItem(window, IDOK));
  // Must come before any privilege is changed: the rollback in CancelSecurity reaches back to this
  // commit.
  CommitWork(request);
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  FillTables(dialog);
  FillUserList(dialog, false);
  SetBoxes(window, BST_INDETERMINATE);
  SetCursor(previous);
  FinishDialogInit(window);
}

// The entry "owner.name", or "name" of a table of the login.
TableRecord* MatchTableEntry(const DialogInstance* dialog, const std::u16string& entry) {
  const RequestBlock* request = dialog->Request;
  size_t dot = entry.find(u'.');
  // The first dot divides owner and name, and an entry without one belongs to the login.
  // "bob.orders" gives bob and orders. With neither a dot nor a login id the owner is empty.
  std::u16string owner = dot == entry.npos ? (request->LogId ? request->LogId : u"") : entry.substr(0, dot);
  std::u16string name = dot == entry.npos ? entry : entry.substr(dot + 1);
  TableRecord* found = nullptr;
  ForEachRecord(static_cast<QvList*>(dialog->TableList), [&](void* record) {
    auto* table = static_cast<TableRecord*>(record);
    // The walk goes on to the end of the list, so `!found` makes the first match win. A table
    // without an owner never matches.
    if (!found && table->Owner && lstrcmpW(table->Owner, owner.c_str()) == 0 &&
        lstrcmpW(table->Name, name.c_str()) == 0)
      found = table;
  });
  return found;
}

void ReadColumns(DialogInstance* dialog, TableRecord* table) {
  // The columns are read once per table and kept in its record, so coming back to a table costs no
  // second query.
  if (table->Columns) return;
  RequestBlock* request = dialog->Request;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  request->FunctionCode = DBF_LIST_COLUMNS;
  request->SecondArgument = INT64(reinterpret_cast<intptr_t>(table));
  // The table record goes along twice, as SecondArgument and as MainText, with its owner in
  // TableOwner.
  request->MainText = table;
  Store(request->TableOwner, table->Owner);
  QV_DB_Rout(request);
  table->Columns = reinterpret_cast<void*>(static_cast<intptr_t>(request->ResultValue));
  request->ResultValue = 0;
  SetCursor(previous);
}

// Brings the boxes and columns in line with the first selected user and the selected table. With
// `apply` the pending changes of the former selection are written first. It does nothing when
// either list has no selection or when both are unchanged.
void LoadSecuritySelection(DialogInstance* dialog, bool apply) {
  HWND window = dialog->DialogWindow;
  HWND users = GetDlgItem(window, kUserList), tables = GetDlgItem(window, kTableList);
  // Stays -1 if LB_GETSELITEMS fills in nothing, and ListText then gives an empty user.
  int first = -1;
  SendMessageW(users, LB_GETSELITEMS, 1, LPARAM(&first));
  std::u16string user = ListText(users, first), entry = ListText(tables, SendMessageW(tables, LB_GETCURSEL, 0, 0));
  if (user.empty() || entry.empty()) return;
  // Compared on 128 characters because CurrentTableText keeps no more. Without the cut a longer
  // entry, up to 258 characters, would look changed each time.
  bool tableChanged = entry.substr(0, 128) != dialog->CurrentTableText;
  if (!tableChanged && user.substr(0, kUserChars) == dialog->CurrentUser) return;
  // Has to run before CurrentTableText, CurrentUser and CurrentTable are overwritten, as these
  // still describe the selection that the changes belong to.
  if (apply) ApplyTablePrivileges(dialog);
  lstrcpynW(dialog->CurrentTableText, entry.c_str(), 129);
  lstrcpynW(dialog->CurrentUser, user.c_str(), kUserChars + 1);
  // A new user on the same table keeps the table record and the filled column list; only the
  // privileges are read again.
  if (tableChanged) {
    dialog->CurrentTable = MatchTableEntry(dialog, entry);
    if (dialog->CurrentTable) ReadColumns(dialog, dialog->CurrentTable);
  }
  if (!dialog->CurrentTable) return;
  HWND columns = GetDlgItem(window, kColumnList);
  // Drawing is off while rows and selections change, which avoids flicker. Each path from here
  // must reach the WM_SETREDRAW with TRUE below, or the list stops painting.
  SendMessageW(columns, WM_SETREDRAW, FALSE, 0);
  if (tableChanged) {
    SendMessageW(columns, LB_RESETCONTENT, 0, 0);
    ForEachRecord(static_cast<QvList*>(dialog->CurrentTable->Columns), [&](void* record) {
      SendMessageW(columns, LB_ADDSTRING, 0, LPARAM(static_cast<ColumnRecord*>(record)->Name));
    });
  }
  ReadTablePrivileges(dialog, user.c_str(), dialog->CurrentTable);  // the whole name: CurrentUser holds 8
  SendMessageW(columns, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(columns, nullptr, TRUE);
  UpdateWindow(columns);
}

int SelectedUserCount(HWND window) { return int(SendDlgItemMessageW(window, kUserList, LB_GETSELCOUNT, 0, 0)); }

void UsersChanged(DialogInstance* dialog) {
  HWND window = dialog->DialogWindow;
  int n = SelectedUserCount(window), before = dialog->SelectedUserCount;
  // Emptied so that LoadSecuritySelection can't take the new selection for the one already loaded
  // and return early.
  dialog->CurrentUser[0] = 0;
  if (n == 1) {
    if (before == 0) EnableWindow(GetDlgItem(window, kTableList), TRUE);
    LoadSecuritySelection(dialog, false);
  } else if (n == 0 || (n == 2 && before == 1)) {
    SetBoxes(window, BST_INDETERMINATE);
    dialog->SelectionDirty = 0;
    ClearColumns(window);
    if (n == 0) EnableWindow(GetDlgItem(window, kTableList), FALSE);
  }
  // Stored last, because the branches above need the former count.
  dialog->SelectedUserCount = n;
}

void TableChanged(DialogInstance* dialog) {
  int n = SelectedUserCount(dialog->DialogWindow);
  if (n == 1) return LoadSecuritySelection(dialog, true);
  if (n < 2) return;
  // The boxes still hold the choices made for the former table, so they are applied before being
  // reset for the new one.
  ApplyTablePrivileges(dialog);
  SetBoxes(dialog->DialogWindow, BST_INDETERMINATE);
  ClearColumns(dialog->DialogWindow);
  LoadSecuritySelection(dialog, false);
}

// One user toggles clear and checked; several cycle clear, indeterminate, checked.
void BoxClicked(DialogInstance* dialog, int id) {
  HWND window = dialog->DialogWindow;
  int n = SelectedUserCount(window);
  if (n == 0) return;
  dialog->SelectionDirty = 1;
  UINT cur = IsDlgButtonChecked(window, id);
  UINT next = n > 1 && cur == BST_UNCHECKED                      ? BST_INDETERMINATE
              : cur == BST_UNCHECKED || cur == BST_INDETERMINATE ? BST_CHECKED
                                                                 : BST_UNCHECKED;
  // The first box excludes the other six, which are cleared here. The update box is read before
  // that loop, as the loop would erase the answer, and its columns are cleared with it.
  if (id == kFirstBox && next == BST_CHECKED) {
    bool updateWasChecked = IsDlgButtonChecked(window, kUpdateBox) == BST_CHECKED;
    for (int box = kFirstBox + 1; box <= kUpdateBox; ++box) CheckDlgButton(window, box, BST_UNCHECKED);
    if (updateWasChecked) ClearColumns(window);
  }
  // The reverse rule: touching another box clears the first. With several users this waits for the
  // step from indeterminate to checked, so the step from clear to indeterminate leaves the first
  // box alone.
  if (id != kFirstBox && (cur == BST_INDETERMINATE || n == 1)) CheckDlgButton(window, kFirstBox, BST_UNCHECKED);
  if (id == kUpdateBox && next == BST_CHECKED) {
    EnableWindow(GetDlgItem(window, kColumnList), TRUE);
    // Checking update starts with every column selected; the user can then narrow the choice.
    SendDlgItemMessageW(window, kColumnList, LB_SETSEL, TRUE, -1);
  } else if (id == kUpdateBox && cur == BST_CHECKED) {
    ClearColumns(window);
  }
  // The new state is set by hand and last, since the code above works from the state before the
  // click.
  CheckDlgButton(window, id, next);
}

void CancelSecurity(DialogInstance* dialog) {
  // Asks only if something would be lost: changes already sent but not committed, or edits still
  // in the boxes. Any answer but OK keeps the dialog open.
  if ((dialog->ChangesApplied || dialog->SelectionDirty) &&
      DialogMessageBox(dialog, LibraryText(1210).c_str(), MB_ICONQUESTION | MB_OKCANCEL) != IDOK)
    return;
  RollbackWork(dialog->Request);
  EndDialog(dialog->DialogWindow, IDCANCEL);
}

INT_PTR SecurityCommand(HWND window, int id, int code) {
  DialogInstance* dialog = FindDialogInstance(window);
  if (!dialog) return FALSE;
  if (id >= kFirstBox && id <= kUpdateBox) {
    if (code == BN_CLICKED) BoxClicked(dialog, id);
    return TRUE;
  }
  switch (id) {
    case kUserList:
      if (code == LBN_SELCHANGE) UsersChanged(dialog);
      return TRUE;
    case kTableList:
      if (code == LBN_SELCHANGE) TableChanged(dialog);
      return TRUE;
    case kColumnList:
      // The selections this code makes with LB_SETSEL send no notification, so only the user's own
      // clicks mark the dialog as changed.
      if (code == LBN_SELCHANGE) dialog->SelectionDirty = 1;
      return TRUE;
    case IDOK:
      // Writes the edits still pending for the current selection. The commit then makes them
      // permanent together with those applied on earlier table changes.
      ApplyTablePrivileges(dialog);
      CommitWork(dialog->Request);
      EndDialog(window, IDOK);
      return TRUE;
    case IDCANCEL: CancelSecurity(dialog); return TRUE;
  }
  return FALSE;
}

}  // namespace

void SetUserDialogRequest(RequestBlock* request) { currentUserDialogRequest = request; }

// Called with a request that is going away, it keeps the dialogs from picking up a stale pointer.
// If another request has been set since, that one stays.
void ForgetUserDialogRequest(const RequestBlock* request) {
  if (currentUserDialogRequest == request) currentUserDialogRequest = nullptr;
}

// The request goes along as lParam, so this dialog doesn't depend on currentUserDialogRequest.
void SecurityDialog(RequestBlock* request) {
  auto owner = reinterpret_cast<HWND>(static_cast<intptr_t>(request->SecondArgument));
  ShowModalDialog(1102, Inf_SecurityBoxProc, owner, LPARAM(request));
}

extern "C" QV_EXPORT INT_PTR CALLBACK Inf_UserBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: InitUserBox(window, reinterpret_cast<DialogInstance*>(lParam)); return TRUE;
    case WM_COMMAND: return UserBoxCommand(window, LOWORD(wParam), HIWORD(wParam));
    // WM_NCDESTROY is the last message a window gets, so FindDialogInstance can still find the
    // record for all messages before it.
    case WM_NCDESTROY: ReleaseDialogInstance(window); return FALSE;
  }
  return FALSE;
}

extern "C" QV_EXPORT INT_PTR CALLBACK Inf_UserSelectBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // A null result means that StartDialog has already ended the window, so the list isn't
      // filled.
      if (DialogInstance* dialog = StartDialog(window, currentUserDialogRequest)) {
        FillUserList(dialog, true);
        FinishDialogInit(window);
      }
      return FALSE;  // the list set the focus
    case WM_COMMAND: return UserSelectCommand(window, LOWORD(wParam));
    case WM_NCDESTROY: ReleaseDialogInstance(window); return FALSE;
  }
  return FALSE;
}

extern "C" QV_EXPORT INT_PTR CALLBACK Inf_SecurityBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: InitSecurityBox(window, reinterpret_cast<RequestBlock*>(lParam)); return FALSE;
    case WM_COMMAND: return SecurityCommand(window, LOWORD(wParam), HIWORD(wParam));
    case WM_NCDESTROY: ReleaseDialogInstance(window); return FALSE;
  }
  return FALSE;
}
