// The library's dialogs: the painter's connect record and the operations every dialog procedure
// shares (the records of open dialogs found by window, message boxes).
#pragma once

#include <cstddef>

#include "dialog_instance.h"
#include "qvbase_db.h"
#include "records.h"
#include "request.h"

#pragma pack(push, 1)

// The painter's record at SecondArgument of DBF_PAINTER_CONNECT.
struct PainterConnectInfo {
  RequestBlock* CurrentConnection;  // 0: the request of the painter's current connection, or null
  BYTE reserved8[0x38];
  WCHAR* Caption;    // 0x40
  WORD ConnectMode;  // 0x48: 4, the user always chooses the database
  HWND OwnerWindow;  // 0x4a
};
static_assert(offsetof(PainterConnectInfo, Caption) == 0x40);
static_assert(offsetof(PainterConnectInfo, ConnectMode) == 0x48);
static_assert(offsetof(PainterConnectInfo, OwnerWindow) == 0x4a);

#pragma pack(pop)

inline constexpr int kUserChars = 8;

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

// The user editor without user interface, the painter's user list and user deletion
// (DBF_CREATE_USER_EDITOR, DBF_LIST_USERS, DBF_DELETE_USER).
void CreateUserEditor(RequestBlock* request);
void ListUsers(RequestBlock* request);
void DeleteUser(RequestBlock* request);
// The modal Table Security dialog over the owner window at SecondArgument (DBF_SECURITY_DIALOG).
void SecurityDialog(RequestBlock* request);
// The request the Users and Create User dialogs work on: the painter's connection.
void SetUserDialogRequest(RequestBlock* request);
// A disconnected request is no longer the user dialogs' one.
void ForgetUserDialogRequest(const RequestBlock* request);

extern "C" {
QV_EXPORT INT64 QV_DB_Rout(RequestBlock* request);
QV_EXPORT INT_PTR CALLBACK Inf_DatabaseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT INT_PTR CALLBACK Inf_UserBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT INT_PTR CALLBACK Inf_UserSelectBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT INT_PTR CALLBACK Inf_SecurityBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}
