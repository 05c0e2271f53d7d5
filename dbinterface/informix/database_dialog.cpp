// DBF_PAINTER_CONNECT and DBF_LIST_DATABASES, the "Change Database" dialog that lets the user
// pick the database, and the records of the library's open dialogs.
#include <string>

#include "catalog.h"
#include "catalog_support.h"
#include "codeset.h"
#include "dialogs.h"
#include "session.h"

namespace {

constexpr int kDatabaseNames = 100;
constexpr int kListBytes = 1900;
constexpr int kListChars = 2100;
// OpenChosenDatabase ignores longer names; its buffer has one character more for the terminator.
constexpr int kChosenChars = 135;
constexpr int kTitleChars = 64;
constexpr int kDatabaseNotSelected = -349;
enum : int { kNameFieldId = 302, kDatabaseListId = 303, kFirstFieldId = 304 };

// The library's open dialogs; not locked, dialogs run on the painter's thread.
QvList* openDialogs = nullptr;
// The request DBF_PAINTER_CONNECT runs its dialog for.
RequestBlock* databaseDialogRequest = nullptr;

PainterConnectInfo* ConnectInfoOf(const RequestBlock* request) {
  return reinterpret_cast<PainterConnectInfo*>(static_cast<intptr_t>(request->SecondArgument));
}

bool Empty(const WCHAR* text) { return !text || !*text; }

// Each name of the list, the list ended by an empty name.
template <typename F>
void ForEachName(const WCHAR* list, F&& f) {
  // For the names one and two the walk visits offsets 0 and 4 and stops at the empty name at
  // offset 8. A null list yields no names.
  for (const WCHAR* name = list; name && *name; name += qv::text::Length(name) + 1) f(name);
}

void FillDatabaseList(RequestBlock* request, HWND dialog) {
  HWND list = GetDlgItem(dialog, kDatabaseListId);
  // ListDatabases answers through ResultValue and ReturnCode, so leftovers of an earlier call must
  // not be taken for its result.
  ClearRequestResult(request);
  ListDatabases(request);
  auto* names = reinterpret_cast<WCHAR*>(static_cast<intptr_t>(request->ResultValue));
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  if (request->ReturnCode != 0 || !names) return;
  ForEachName(names, [&](const WCHAR* name) { SendMessageW(list, LB_ADDSTRING, 0, LPARAM(name)); });
  FreeRequestResult(request, names);
  // The list has just been freed, so its address must not stay behind as the request's result.
  request->ResultValue = 0;
}

// The template has no name field (302) nor a control 304: both are left alone when absent.
void InitDatabaseDialog(HWND dialog) {
  // ShowModalDialog is given no parameter for the dialog, so the request comes from the variable
  // PainterConnect sets beforehand.
  RequestBlock* request = databaseDialogRequest;
  DialogInstance* record = request ? CreateDialogInstance(request, dialog) : nullptr;
  if (!record) {
    EndDialog(dialog, 0);
    return;
  }
  record->ConnectInfo = ConnectInfoOf(request);
  if (HWND name = GetDlgItem(dialog, kNameFieldId)) SendMessageW(name, EM_LIMITTEXT, 128, 0);
  FillDatabaseList(request, dialog);
  // OK stays disabled until DatabaseCommand sees a selection change.
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  if (HWND first = GetDlgItem(dialog, kFirstFieldId)) SetFocus(first);
  RequestBlock* current = record->ConnectInfo ? record->ConnectInfo->CurrentConnection : nullptr;
  // The painter's current connection is dropped only if its DBMS name starts with INF, in any
  // case, and connections are still counted.
  if (current && _wcsnicmp(current->DbmsName, u"INF", 3) == 0 && ConnectionCounter() != 0) DialogDisconnect(current);
  FinishDialogInit(dialog);
}

void ShowRequestError(const DialogInstance* record) {
  const PainterConnectInfo* info = record->ConnectInfo;
  MessageBoxW(record->DialogWindow, record->Request->MessageText, info && info->Caption ? info->Caption : u"",
              MB_ICONERROR);
}

// The copy is made before the old name is freed, so on a failed allocation the request keeps its
// former database.
bool ReplaceDatabase(RequestBlock* request, const WCHAR* name) {
  WCHAR* copy = HeapStrDup(request->RequestHeap, RequestTag(request), name);
  if (!copy) return false;
  RequestFree(request, request->Database);
  request->Database = copy;
  return true;
}

void OpenChosenDatabase(DialogInstance* record) {
  RequestBlock* request = record->Request;
  HWND list = GetDlgItem(record->DialogWindow, kDatabaseListId);
  LRESULT chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
  // With nothing selected, or a name over 135 characters, the dialog simply stays open. The length
  // test also keeps LB_GETTEXT within the buffer below.
  if (chosen == LB_ERR || SendMessageW(list, LB_GETTEXTLEN, WPARAM(chosen), 0) > kChosenChars) return;
  // The connection held so far, such as the one PainterConnect opened to list the databases, is
  // ended before the chosen database is connected.
  if (request->Session && request->Session->ConnectionName) DialogDisconnectLast(request);
  WCHAR name[kChosenChars + 1] = {};
  SendMessageW(list, LB_GETTEXT, WPARAM(chosen), LPARAM(name));
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ClearRequestResult(request);
  if (ReplaceDatabase(request, name)) ConnectSession(request);
  else LibraryFailure(request, u"Not Enough Memory For Informix");
  // The catalog tables need the new connection, so they are created only if it succeeded. A
  // failure in either step shows the message and leaves the dialog open for another choice.
  if (request->ReturnCode == 0) CreateCatalogTables(request);
  if (request->ReturnCode == 0) EndDialog(record->DialogWindow, 1);
  else ShowRequestError(record);
  SetCursor(previous ? previous : LoadCursorW(nullptr, IDC_ARROW));
}

INT_PTR DatabaseCommand(HWND dialog, int id, int code) {
  DialogInstance* record = FindDialogInstance(dialog);
  if (!record) return FALSE;
  switch (id) {
    case kDatabaseListId:
      // A double click goes through the same IDOK path as the button.
      if (code == LBN_DBLCLK) SendMessageW(dialog, WM_COMMAND, IDOK, 0);
      if (code == LBN_SELCHANGE) EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
      return TRUE;
    case IDOK: OpenChosenDatabase(record); return TRUE;
    case IDCANCEL:
      // PainterConnect ignores the dialog's result, so the return code is how its caller learns of
      // the cancel.
      record->Request->ReturnCode = kLibraryFailure;
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void ClearRequestResult(RequestBlock* request) {
  request->ReturnCode = 0;
  request->ResultValue = 0;
  request->MessageText[0] = 0;
}

DialogInstance* CreateDialogInstance(RequestBlock* request, HWND window) {
  auto* record = static_cast<DialogInstance*>(RequestAlloc(request, sizeof(DialogInstance)));
  if (!record) return nullptr;
  // Zeroing leaves TableList null, which ReleaseDialogInstance reads as no tables to free.
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  record->DialogWindow = window;
  record->Request = request;
  if (!openDialogs) openDialogs = ListCreate();
  // If the append fails, an empty list may remain; the ReleaseDialogInstance call for the closing
  // window destroys it.
  if (!openDialogs || !ListAppend(openDialogs, record)) {
    RequestFree(request, record);
    return nullptr;
  }
  return record;
}

DialogInstance* FindDialogInstance(HWND window) {
  for (QvListItem* item = openDialogs ? openDialogs->head : nullptr; item; item = item->next)
    if (static_cast<DialogInstance*>(item->record)->DialogWindow == window)
      return static_cast<DialogInstance*>(item->record);
  return nullptr;
}

void ReleaseDialogInstance(HWND window) {
  if (!openDialogs) return;
  // The walk uses the list's own cursor because ListRemoveCurrent removes the item it stands on.
  // The loop ends after one removal, so the moved cursor is not followed further.
  for (openDialogs->cursor = openDialogs->head; openDialogs->cursor; openDialogs->cursor = openDialogs->cursor->next) {
    auto* record = static_cast<DialogInstance*>(openDialogs->cursor->record);
    if (record->DialogWindow != window) continue;
    ListRemoveCurrent(openDialogs);
    RequestBlock* request = record->Request;
    // The tables' column lists were read for the dialog and go with it.
    auto* tables = static_cast<QvList*>(record->TableList);
    // Each table record holds the only pointer used here to its column list, so the column lists
    // go before the records.
    for (QvListItem* item = tables ? tables->head : nullptr; item; item = item->next)
      ListDestroy(static_cast<QvList*>(static_cast<TableRecord*>(item->record)->Columns));
    ListDestroyWithItems(tables, request->RequestHeap);
    RequestFree(request, record);
    break;
  }
  // The list goes with the last dialog, and the null pointer makes CreateDialogInstance start a
  // new one.
  if (!openDialogs->head) {
    ListDestroy(openDialogs);
    openDialogs = nullptr;
  }
}

int DialogMessageBox(const DialogInstance* dialog, const WCHAR* text, UINT type) {
  WCHAR title[kTitleChars + 1] = {};
  GetWindowTextW(dialog->DialogWindow, title, kTitleChars + 1);
  return MessageBoxW(dialog->DialogWindow, text, title, type);
}

// On success ResultValue holds the names back to back, closed by an empty name, or 0 if there are
// none. The caller owns the block and frees it, as FillDatabaseList does.
void ListDatabases(RequestBlock* request) {
  if (!request->Session)
    return LibraryFailure(request, u"The transaction object has no session: DBParm has not been set.");
  char buffer[kListBytes] = {};
  char* names[kDatabaseNames] = {};
  int count = 0;
  auto* list = static_cast<WCHAR*>(RequestAlloc(request, kListChars * sizeof(WCHAR)));
  if (!list) return LibraryFailure(request, u"Not Enough Memory For Informix");
  int used = 0;
  if (EsqlListDatabases(&count, names, kDatabaseNames, buffer, kListBytes) == 0 && *EsqlSqlCode() == 0) {
    for (int i = 0; i < count && used < kListChars - 2; ++i) {
      ToWide(ConverterOf(request), list + used, names[i], kListChars - 1 - used, 0);
      // The position moves past each name and its terminator: stores and sales bring it to 7 and
      // then 13, where the closing zero is written.
      used += int(qv::text::Length(list + used)) + 1;
    }
  }
  list[used] = 0;
  // The code of the listing is checked before the commit, which is a separate operation with its
  // own outcome.
  CheckSqlCode(request);
  CommitWork(request);
  if (used == 0) {
    RequestFree(request, list);
    list = nullptr;
  }
  request->ResultValue = INT64(reinterpret_cast<intptr_t>(list));
  CommitWork(request);
  // The server's "no database selected" does not spoil a list it gave.
  if (request->ReturnCode == kDatabaseNotSelected && list) request->ReturnCode = 0;
}

void PainterConnect(RequestBlock* request) {
  if (!request->Session) ParseDbParm(request);
  if (request->ReturnCode != 0) return;
  PainterConnectInfo* info = ConnectInfoOf(request);
  if (!info) return LibraryFailure(request, u"The painter's connect record is missing.");
  // With a database name and a mode other than 4 the connection is made directly; otherwise the
  // user picks from the dialog.
  if (info->ConnectMode != 4 && !Empty(request->Database)) {
    ConnectSession(request);
    if (request->ReturnCode != 0) return;
    SetUserDialogRequest(request);
    CreateCatalogTables(request);
    if (request->ReturnCode == 0) return;
    MessageBoxW(info->OwnerWindow, request->MessageText, info->Caption ? info->Caption : u"", MB_ICONERROR);
    // The connection itself succeeded, so failing to create the catalog tables is shown to the
    // user but not returned as an error.
    request->ReturnCode = 0;
    request->MessageText[0] = 0;
    return;
  }
  WCHAR first = Empty(request->Database) ? 0 : request->Database[0];
  // Blanking the first character makes the name empty for ConnectSession without a copy: stores
  // reads as empty, then gets its s back. ConnectSession must leave request->Database pointing at
  // the same text meanwhile.
  if (first) request->Database[0] = 0;
  ConnectSession(request);
  if (first) request->Database[0] = first;
  // The dialog reads the connect record through SecondArgument, so the pointer saved earlier is
  // put back after the connect.
  request->SecondArgument = INT64(reinterpret_cast<intptr_t>(info));
  if (request->ReturnCode != 0) return;
  // This must be set before ShowModalDialog, since WM_INITDIALOG arrives during that call.
  databaseDialogRequest = request;
  SetUserDialogRequest(request);
  ShowModalDialog(1103, Inf_DatabaseProc, info->OwnerWindow, 0);
}

extern "C" QV_EXPORT INT_PTR CALLBACK Inf_DatabaseProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: InitDatabaseDialog(window); return TRUE;
    case WM_COMMAND: return DatabaseCommand(window, LOWORD(wParam), HIWORD(wParam));
    // WM_NCDESTROY is the last message a window gets, so the record is released here however the
    // dialog was closed.
    case WM_NCDESTROY: ReleaseDialogInstance(window); return FALSE;
  }
  return FALSE;
}
