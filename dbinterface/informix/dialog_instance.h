// The record of one open dialog of the library: the user, users and table security dialogs keep
// their choices here between messages.
#pragma once

#include "records.h"
#include "request.h"

struct PainterConnectInfo;

#pragma pack(push, 1)
struct DialogInstance {
  INT HadPrivileges;     // 0: the selected user held a privilege row on the current table
  INT ChangesApplied;    // 4: privilege statements were executed in this dialog
  INT SelectionDirty;    // 8: a privilege box or the column selection changed since the last apply
  WCHAR DbaMarker;       // 12: 'R' when the user is a DBA, blank otherwise
  WCHAR ResourceMarker;  // 14: 'R' when the user has RESOURCE, blank otherwise
  BYTE reserved16[2];
  WCHAR CurrentTableText[129];      // 18: text of the selected entry of the table list
  WCHAR CurrentUser[9];             // 276: user name (at most 8 characters)
  HWND DialogWindow;                // 294
  INT SelectedUserCount;            // 302: selected users at the last selection change
  RequestBlock* Request;            // 306
  void* TableList;                  // 314: the TableRecords read for the dialog
  PainterConnectInfo* ConnectInfo;  // 322: the database selection's painter record
  TableRecord* CurrentTable;        // 330
};
#pragma pack(pop)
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
