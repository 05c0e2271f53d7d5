// The library's dialogs: the record of an open dialog, the painter's connect record, and the
// operations every dialog procedure shares (records found by window, message boxes).
#pragma once

#include <cstddef>

#include "qvbase_db.h"
#include "records.h"
#include "request.h"

#pragma pack(push, 1)

// The painter's record at SecondArgument of DBF_PAINTER_CONNECT.
struct PainterConnectInfo {
  RequestBlock* CurrentConnection;  // 0: the request of the painter's current connection, or null
  BYTE reserved8[0x38];
  WCHAR* Caption;                   // 0x40
  WORD ConnectMode;                 // 0x48: 4, the user always chooses the database
  HWND OwnerWindow;                 // 0x4a
};
static_assert(offsetof(PainterConnectInfo, Caption) == 0x40);
static_assert(offsetof(PainterConnectInfo, ConnectMode) == 0x48);
static_assert(offsetof(PainterConnectInfo, OwnerWindow) == 0x4a);

inline constexpr int kUserChars = 8;

// One open dialog of the library, zeroed in its request's heap.
struct DialogInstance {
  LONG HadPrivileges;                // 0
  LONG ChangesApplied;               // 4
  LONG SelectionDirty;               // 8
  WCHAR DbaMarker;                   // 12: 'R' or blank
  WCHAR ResourceMarker;              // 14: 'R' or blank
  BYTE reserved16[2];
  WCHAR CurrentTableText[129];       // 18
  WCHAR CurrentUser[kUserChars + 1]; // 276
  HWND DialogWindow;                 // 294
  LONG SelectedUserCount;            // 302
  RequestBlock* Request;             // 306
  QvList* TableList;                 // 314: TableRecords of the request heap
  PainterConnectInfo* ConnectInfo;   // 322: the database selection's painter record
  TableRecord* CurrentTable;         // 330
};
static_assert(offsetof(DialogInstance, DbaMarker) == 12);
static_assert(offsetof(DialogInstance, ResourceMarker) == 14);
static_assert(offsetof(DialogInstance, CurrentTableText) == 18);
static_assert(offsetof(DialogInstance, CurrentUser) == 276);
static_assert(offsetof(DialogInstance, DialogWindow) == 294);
static_assert(offsetof(DialogInstance, SelectedUserCount) == 302);
static_assert(offsetof(DialogInstance, Request) == 306);
static_assert(offsetof(DialogInstance, TableList) == 314);
static_assert(offsetof(DialogInstance, CurrentTable) == 330);
static_assert(sizeof(DialogInstance) == 338);

#pragma pack(pop)

// A new record for a dialog window, kept in the library-wide list; null without memory.
DialogInstance* CreateDialogInstance(RequestBlock* request, HWND window);
DialogInstance* FindDialogInstance(HWND window);
// Takes the window's record out of the list and frees it with its table list; the list goes
// when it is empty.
void ReleaseDialogInstance(HWND window);
// A message box owned by the record's window, with that window's title as caption.
int DialogMessageBox(const DialogInstance* dialog, const WCHAR* text, UINT type);
// The request's result fields cleared as QV_DB_Rout clears them before a request.
void ClearRequestResult(RequestBlock* request);

// The database selection (DBF_PAINTER_CONNECT, DBF_LIST_DATABASES).
void PainterConnect(RequestBlock* request);
void ListDatabases(RequestBlock* request);

extern "C" QV_EXPORT INT_PTR CALLBACK Inf_DatabaseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
