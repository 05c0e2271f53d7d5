// Users and table privileges: the user list, user levels, a user's privileges on a table and the
// GRANT and REVOKE statements built from the security dialogs' choices. The operations work on a
// dialog's record; without a dialog window (the editors without user interface) a failure stays
// in the request and no message box is shown.
#pragma once

#include "dialog_instance.h"

// The level ids of the user level operations.
inline constexpr UINT kConnectLevel = 1005, kResourceLevel = 1006, kDbaLevel = 1007;

// The list of users (control 1002) filled from sysusers; `selectFirst` selects the first entry.
void FillUserList(DialogInstance* dialog, bool selectFirst);
// True when the user exists; with `store`, the markers (and CurrentUser when the name fits its
// 8 characters, else it is emptied) are set from the user's level.
bool ReadUserLevel(DialogInstance* dialog, const WCHAR* user, bool store);
// The privilege boxes and the column selection of the dialog set from the user's privileges.
void ReadTablePrivileges(DialogInstance* dialog, const WCHAR* user, const TableRecord* table);
// The REVOKE and GRANT statements of the dialog's choices for CurrentTable executed.
void ApplyTablePrivileges(DialogInstance* dialog);
// One GRANT or REVOKE of a level executed; true when ReturnCode is 0 afterwards.
bool GrantUserLevel(DialogInstance* dialog, UINT level, const WCHAR* user);
bool RevokeUserLevel(DialogInstance* dialog, UINT level, const WCHAR* user);
// A statement prepared and executed as "exstmtid"; nothing is committed.
void ExecuteSecurityStatement(DialogInstance* dialog, const WCHAR* statement);

// The user level changes of the dialogs; each stops at the first failure and answers whether
// every statement succeeded. The caller commits.
// A new user: CONNECT, then RESOURCE or DBA when that level is chosen.
bool MakeUser(DialogInstance* dialog, const WCHAR* user, UINT level);
// An existing user, whose markers the dialog holds, brought to `level`.
bool ChangeUserLevel(DialogInstance* dialog, const WCHAR* user, UINT level);
// DBA revoked when held, then CONNECT.
bool DropUser(DialogInstance* dialog, const WCHAR* user);
