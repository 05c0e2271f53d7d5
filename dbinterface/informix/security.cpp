/*
 * Turns the choices of the user and table privilege dialogs into GRANT and REVOKE statements, and
 * fills those dialogs from the Informix system catalog. Reading binds host variables, walks a
 * catalog cursor and stores what it finds in the controls and in the dialog record, whose level
 * markers and HadPrivileges later decide which statements are needed. Writing takes the names from
 * the controls, has them checked, joins them with words loaded from the text resources and runs
 * the result through one prepared statement. So a user's level or privileges have to be read
 * before they are changed. Errors go into the request and, when there is a window, into a message
 * box.
 */
#include "security.h"

#include <array>
#include <string>
#include <vector>

#include "catalog_support.h"

namespace {

// These ids serve three purposes: dialog control, text resource for the privilege word, and, after
// subtracting kAll, index into the array of box states. UPDATE (1014) is therefore state 6. They
// have to stay consecutive, since the loops run from one id to the next.
constexpr UINT kAll = 1008, kAlter = 1009, kUpdate = 1014;
constexpr UINT kRevokeLevelWord = 1201, kGrantWord = 1202, kFromWord = 1203, kToWord = 1204;
constexpr UINT kRevokePrivilegeWord = 1208, kOnWord = 1209;
constexpr int kUserList = 1002, kColumnList = 1016;
constexpr int kWordChars = 64;
constexpr int kCaptionChars = 65;
constexpr int kDialogUserChars = 8;
constexpr int kUserTypeBytes = 2, kTabAuthBytes = 10, kColAuthBytes = 4;
constexpr int kPrivilegeCount = 6;

// The tabauth position of each privilege of the boxes 1009 to 1014 (ALTER, DELETE, INDEX,
// INSERT, SELECT, UPDATE); position 2 marks column privileges.
constexpr std::array<int, kPrivilegeCount> kTabAuthPositions = {6, 4, 5, 3, 0, 1};
constexpr int kColumnMarkerPosition = 2;

constexpr const char* kUsers = "select username from 'informix' . sysusers";
constexpr const char* kUserType = "select usertype from 'informix' . sysusers where username = ?";
// The placeholders are grantor, grantee, table name and owner, in that order;
// ReadGrantedPrivileges binds its variables to match and so passes the owner twice.
constexpr const char* kTableAuth =
    "select tabauth , tabid from 'informix' . systabauth where grantor = ? and grantee = ? and tabid = ( select tabid "
    "from 'informix' . systables where 'informix' . systables . tabname = ? and 'informix' . systables . owner = ? )";
// Only the columns the same grantor gave the same user: another user's rights are not this one's.
constexpr const char* kColumnAuth =
    "select colno , colauth from 'informix' . syscolauth where 'informix' . syscolauth . tabid = ? and "
    "'informix' . syscolauth . grantor = ? and 'informix' . syscolauth . grantee = ?";
constexpr const char* kColumnName =
    "select colname from 'informix' . syscolumns where 'informix' . syscolumns . tabid = ? and "
    "'informix' . syscolumns . colno = ?";

// The callers put no blanks between a loaded word and its neighbours, so the resource texts have
// to carry their own.
std::u16string Word(UINT id) {
  WCHAR text[kWordChars] = {};
  LoadText(id, text, kWordChars);
  return text;
}

HWND Control(const DialogInstance* dialog, int id) { return GetDlgItem(dialog->DialogWindow, id); }

LRESULT SendControl(const DialogInstance* dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageW(dialog->DialogWindow, id, message, wParam, lParam);
}

// The request's message in a box on the dialog, titled with its caption.
void ShowError(const DialogInstance* dialog) {
  if (!dialog->DialogWindow) return;
  WCHAR caption[kCaptionChars] = {};
  GetWindowTextW(dialog->DialogWindow, caption, kCaptionChars);
  MessageBoxW(dialog->DialogWindow, dialog->Request->MessageText, caption, MB_ICONERROR);
}

void ReportSqlError(const DialogInstance* dialog) {
  // The mapping comes first because ShowError displays the request's MessageText.
  MapNativeError(dialog->Request);
  ShowError(dialog);
}

// A user or owner name as it stands in these statements: quoted, its quotes doubled, in an ANSI
// database, else a bare identifier. A refused name is reported and nothing is built.
bool StatementName(const DialogInstance* dialog, const char16_t* what, const WCHAR* name, std::u16string* out) {
  if (!CheckQuotableName(dialog->Request, what, name, out)) {
    ShowError(dialog);
    return false;
  }
  // Just the outer quotes are added here, so any doubling inside the name must already be done in
  // *out.
  if (IsAnsi(dialog->Request)) *out = u"'" + *out + u"'";
  return true;
}

bool CheckedName(const DialogInstance* dialog, const char16_t* what, const WCHAR* name) {
  if (CheckName(dialog->Request, what, name)) return true;
  ShowError(dialog);
  return false;
}

// `statement` ends where the user name belongs. Success is read from ReturnCode, which
// ExecuteSecurityStatement clears first, so an older failure does not count; a refused name ends
// the call before anything is executed.
bool RunLevelStatement(DialogInstance* dialog, std::u16string statement, const WCHAR* user) {
  std::u16string name;
  if (!StatementName(dialog, u"user name", user, &name)) return false;
  statement += name;
  ExecuteSecurityStatement(dialog, statement.c_str());
  return dialog->Request->ReturnCode == 0;
}

// The texts of the selected items of a list box, in list order.
std::vector<std::u16string> SelectedItems(const DialogInstance* dialog, int id) {
  LRESULT count = SendControl(dialog, id, LB_GETSELCOUNT);
  // LB_GETSELCOUNT answers LB_ERR, which is -1, for a single-selection list box, so that case
  // gives an empty result just as an empty selection does.
  if (count <= 0) return {};
  std::vector<int> indexes(static_cast<size_t>(count));
  // The count becomes the number of indexes really copied; an error value of -1 makes the loop
  // below run zero times.
  count = SendControl(dialog, id, LB_GETSELITEMS, WPARAM(count), reinterpret_cast<LPARAM>(indexes.data()));
  std::vector<std::u16string> items;
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = SendControl(dialog, id, LB_GETTEXTLEN, WPARAM(indexes[size_t(i)]));
    if (length < 0) continue;
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra character.
    // The length may also be larger than the text, so the string is cut back afterwards.
    std::u16string text(size_t(length) + 1, u'\0');
    SendControl(dialog, id, LB_GETTEXT, WPARAM(indexes[size_t(i)]), reinterpret_cast<LPARAM>(text.data()));
    text.resize(qv::text::Length(text.c_str()));
    items.push_back(std::move(text));
  }
  return items;
}

std::u16string Joined(const std::vector<std::u16string>& parts) {
  std::u16string text;
  for (const std::u16string& part : parts) text += (text.empty() ? u"" : u", ") + part;
  return text;
}

// `flags` needs six characters, one for each box from 1009 on. Six times Y checks the ALL box
// alone and clears the others; "  YY  " checks 1011 and 1012 and clears the rest, ALL included.
void SetPrivilegeBoxes(const DialogInstance* dialog, const std::u16string& flags) {
  bool all = flags == u"YYYYYY";
  CheckDlgButton(dialog->DialogWindow, int(kAll), all ? BST_CHECKED : BST_UNCHECKED);
  for (int i = 0; i < kPrivilegeCount; ++i)
    CheckDlgButton(dialog->DialogWindow, int(kAlter) + i,
                   !all && flags[size_t(i)] == u'Y' ? BST_CHECKED : BST_UNCHECKED);
}

// The columns of the user's column-level rights selected in the column list.
void SelectGrantedColumns(const DialogInstance* dialog, int32_t tabid, const CatalogText& grantor,
                          const CatalogText& grantee) {
  int32_t colno = 0;
  char colauth[kColAuthBytes] = {};
  // The locals are bound by address, so they have to outlive the fetch, and the callback sees the
  // current row in them. The input order follows kColumnAuth: table id, grantor, grantee.
  BeginHostVars();
  OutInt(&colno);
  OutText(colauth, kColAuthBytes);
  InInt(&tabid);
  InText(grantor.text);
  InText(grantee.text);
  FetchCatalogRows("cauthcursor", kColumnAuth, [&] {
    // The column list belongs to the UPDATE privilege, so a row without a u in this position, in
    // either case, selects nothing.
    if (colauth[1] != 'u' && colauth[1] != 'U') return;
    char colname[kCatalogTextBytes] = {};
    // This lookup runs while cauthcursor is still being read, so it binds its own variables and
    // uses a cursor of another name.
    BeginHostVars();
    OutText(colname, kCatalogTextBytes);
    InInt(&tabid);
    InInt(&colno);
    FetchCatalogRowsUntil("colcursor", kColumnName, [] { return false; });
    WCHAR name[kCatalogTextBytes] = {};
    WideInto(dialog->Request, name, colname);
    LRESULT item = SendControl(dialog, kColumnList, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(name));
    if (item != LB_ERR) SendControl(dialog, kColumnList, LB_SETSEL, TRUE, item);
  });
}

// The privileges the table's owner gave the user, into the boxes and the column list.
void ReadGrantedPrivileges(DialogInstance* dialog, const WCHAR* user, const TableRecord* table) {
  RequestBlock* request = dialog->Request;
  CatalogText owner, grantee, name;
  // The owner is used both to find the table and as the grantor, so privileges passed on by other
  // users do not show in the boxes.
  NarrowName(request, owner, table->Owner, false);
  NarrowName(request, grantee, user, false);
  NarrowName(request, name, table->Name, false);
  char tabauth[kTabAuthBytes] = {};
  int32_t tabid = 0;
  BeginHostVars();
  OutText(tabauth, kTabAuthBytes);
  OutInt(&tabid);
  InText(owner.text);
  InText(grantee.text);
  InText(name.text);
  InText(owner.text);
  // Six blanks are the state for a user without a row: every box is cleared and the column list
  // disabled.
  std::u16string flags(kPrivilegeCount, u' ');
  char marker = 0;
  FetchCatalogRows("authcursor", kTableAuth, [&] {
    // A row is enough to set this, whatever it grants; RevokeTablePrivileges uses it to decide
    // whether a single user has anything to revoke.
    dialog->HadPrivileges = 1;
    // A dash means not granted and any other character granted. With tabauth "su*i-----" the
    // positions 6, 4, 5, 3, 0, 1 give "   YYY", so INSERT, SELECT and UPDATE are checked, and the
    // marker is '*'.
    for (int i = 0; i < kPrivilegeCount; ++i)
      flags[size_t(i)] = tabauth[kTabAuthPositions[size_t(i)]] == '-' ? u' ' : u'Y';
    marker = tabauth[kColumnMarkerPosition];
  });
  // After a failed query the controls keep their state; ReadTablePrivileges reports the error.
  if (SqlCode() != 0) return;
  SetPrivilegeBoxes(dialog, flags);
  bool columns = marker == '*';
  // Columns can be chosen when UPDATE is held for the whole table or when there are column
  // privileges.
  EnableWindow(Control(dialog, kColumnList), columns || flags[kPrivilegeCount - 1] == u'Y');
  // An item index of -1 addresses the whole list. It is cleared first because SelectGrantedColumns
  // just adds to the selection.
  SendControl(dialog, kColumnList, LB_SETSEL, FALSE, -1);
  if (!columns) return;
  // A right on some columns need not show in the table-wide UPDATE flag, so the box is set from
  // the marker. With six flags set, the ALL box already stands for it.
  if (flags != u"YYYYYY") CheckDlgButton(dialog->DialogWindow, int(kUpdate), BST_CHECKED);
  SelectGrantedColumns(dialog, tabid, owner, grantee);
}

// The names of a privilege statement, checked before any text is built.
struct PrivilegeNames {
  std::u16string table;  // owner "." name
  std::vector<std::u16string> users, columns;
};

bool ReadPrivilegeNames(const DialogInstance* dialog, const std::vector<std::u16string>& users,
                        const std::vector<std::u16string>& columns, PrivilegeNames* names) {
  const TableRecord* table = dialog->CurrentTable;
  std::u16string owner;
  // Without a current table the answer is false and no message appears. On a false answer `names`
  // may be partly filled, so it is to be used after true alone.
  if (!table || !StatementName(dialog, u"owner name", table->Owner, &owner) ||
      !CheckedName(dialog, u"table name", table->Name))
    return false;
  names->table = owner + u"." + table->Name;
  for (const std::u16string& user : users) {
    std::u16string name;
    if (!StatementName(dialog, u"user name", user.c_str(), &name)) return false;
    names->users.push_back(name);
  }
  for (const std::u16string& column : columns)
    if (!CheckedName(dialog, u"column name", column.c_str())) return false;
  names->columns = columns;
  return true;
}

void RevokeTablePrivilege(DialogInstance* dialog, const std::u16string& statement, const PrivilegeNames& names,
                          const std::u16string& user) {
  std::u16string text = statement + Word(kOnWord) + names.table + Word(kFromWord) + user;
  ExecuteSecurityStatement(dialog, text.c_str());
}

// A box has three states: unchecked revokes, checked grants, and indeterminate leaves the
// privilege alone. If the ALL box is anything but unchecked, nothing is revoked.
void RevokeTablePrivileges(DialogInstance* dialog, const PrivilegeNames& names, const std::array<UINT, 7>& states) {
  if (states[0] != BST_UNCHECKED) return;
  std::u16string revoke = Word(kRevokePrivilegeWord);
  if (names.users.size() == 1) {
    // For one user the boxes show the complete picture, so everything is withdrawn and the grant
    // that follows builds it up again. HadPrivileges keeps the statement from running when the
    // user had none from the owner.
    if (dialog->HadPrivileges) RevokeTablePrivilege(dialog, revoke + Word(kAll), names, names.users[0]);
    return;
  }
  for (const std::u16string& user : names.users)
    for (UINT box = kAlter; box <= kUpdate; ++box) {
      UINT state = states[box - kAll];
      // A checked UPDATE is revoked too, because a grant limited to columns does not narrow an
      // earlier right on the whole table. With columns a and b selected, UPDATE is withdrawn first
      // and then granted for these two.
      if (state == BST_UNCHECKED || (box == kUpdate && state == BST_CHECKED))
        RevokeTablePrivilege(dialog, revoke + Word(box), names, user);
    }
}

void GrantTablePrivileges(DialogInstance* dialog, const PrivilegeNames& names, const std::array<UINT, 7>& states) {
  std::vector<std::u16string> words;
  for (UINT box = kAll; box <= kUpdate; ++box)
    if (states[box - kAll] == BST_CHECKED) words.push_back(Word(box));
  if (words.empty()) return;
  // The words follow the box ids, so a checked UPDATE comes last and the column list stands
  // directly behind it: SELECT and UPDATE with columns a and b give "select, update ( a, b )".
  std::u16string text = Word(kGrantWord) + Joined(words);
  if (states[kUpdate - kAll] != BST_UNCHECKED && !names.columns.empty())
    text += u" ( " + Joined(names.columns) + u" ) ";
  text += Word(kOnWord) + names.table + Word(kToWord) + Joined(names.users);
  ExecuteSecurityStatement(dialog, text.c_str());
}

}  // namespace

void ExecuteSecurityStatement(DialogInstance* dialog, const WCHAR* statement) {
  RequestBlock* request = dialog->Request;
  request->ReturnCode = 0;
  std::string narrow = NarrowText(request, statement);
  // The prepare, the execution and the release each depend on the success of the step before, so a
  // failed step's SQL code is still there for the check below.
  if (EsqlPrepare(1, "exstmtid", narrow.c_str(), 0, 0, -1, 0, 0) == 0 &&
      EsqlExecutePrepared(1, EsqlFindCursor(1, "exstmtid", 1), nullptr, nullptr, 0, 0) == 0)
    EsqlFreeCursor("exstmtid");
  if (SqlCode() != 0) ReportSqlError(dialog);
}

void FillUserList(DialogInstance* dialog, bool selectFirst) {
  RequestBlock* request = dialog->Request;
  char username[kCatalogTextBytes] = {};
  BeginHostVars();
  OutText(username, kCatalogTextBytes);
  int listed = FetchCatalogRows("usrscursor", kUsers, [&] {
    WCHAR* name = WideText(request, username);
    SendControl(dialog, kUserList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The list box has stored its own copy of the string by now, so the converted text can be
    // freed for each row.
    FreeConverted(ConverterOf(request), name);
  });
  if (listed > 0) {
    if (selectFirst) SendControl(dialog, kUserList, LB_SETCURSEL, 0);
    EnableWindow(Control(dialog, IDOK), TRUE);
    SetFocus(Control(dialog, IDOK));
  } else {
    SetFocus(Control(dialog, 1001));
  }
  // The query's code is reported before the commit, which must not replace it.
  if (SqlCode() != 0) ReportSqlError(dialog);
  CommitWork(request);
}

bool ReadUserLevel(DialogInstance* dialog, const WCHAR* user, bool store) {
  // Cleared so that after a false answer DropUser can tell a missing user from a failed query.
  dialog->Request->ReturnCode = 0;
  CatalogText name;
  NarrowName(dialog->Request, name, user, false);
  char usertype[kUserTypeBytes] = {};
  BeginHostVars();
  OutText(usertype, kUserTypeBytes);
  InText(name.text);
  bool found = false;
  FetchCatalogRows("usrcursor", kUserType, [&] {
    found = true;
    if (!store) return;
    // A name longer than the field is not kept cut: a dialog working on it finds no name.
    bool fits = user && qv::text::Length(user) <= size_t(kDialogUserChars);
    lstrcpynW(dialog->CurrentUser, fits ? user : u"", kDialogUserChars + 1);
    // Both markers use R for "held", so a DBA has R in DbaMarker, not D. One usertype sets at most
    // one of them; a user with CONNECT alone gets two blanks.
    dialog->ResourceMarker = usertype[0] == 'R' ? u'R' : u' ';
    dialog->DbaMarker = usertype[0] == 'D' ? u'R' : u' ';
  });
  if (SqlCode() != 0) ReportSqlError(dialog);
  return found;
}

bool GrantUserLevel(DialogInstance* dialog, UINT level, const WCHAR* user) {
  return RunLevelStatement(dialog, Word(kGrantWord) + Word(level) + Word(kToWord), user);
}

bool RevokeUserLevel(DialogInstance* dialog, UINT level, const WCHAR* user) {
  return RunLevelStatement(dialog, Word(kRevokeLevelWord) + Word(level) + Word(kFromWord), user);
}

bool MakeUser(DialogInstance* dialog, const WCHAR* user, UINT level) {
  if (!GrantUserLevel(dialog, kConnectLevel, user)) return false;
  return level == kConnectLevel || GrantUserLevel(dialog, level, user);
}

bool ChangeUserLevel(DialogInstance* dialog, const WCHAR* user, UINT level) {
  // The markers must come from a ReadUserLevel with `store` for this same user. If the user
  // already has the level, no statement runs and the answer is true.
  bool dba = dialog->DbaMarker == u'R', resource = dialog->ResourceMarker == u'R';
  if (level == kConnectLevel) {
    if (dba) return RevokeUserLevel(dialog, kDbaLevel, user);
    return !resource || RevokeUserLevel(dialog, kResourceLevel, user);
  }
  if (level == kResourceLevel) {
    // Revoking DBA does not leave RESOURCE behind, so it is granted afterwards.
    if (dba) return RevokeUserLevel(dialog, kDbaLevel, user) && GrantUserLevel(dialog, kResourceLevel, user);
    return resource || GrantUserLevel(dialog, kResourceLevel, user);
  }
  return dba || GrantUserLevel(dialog, kDbaLevel, user);
}

bool DropUser(DialogInstance* dialog, const WCHAR* user) {
  // A user who is not in the catalog counts as dropped as long as the query itself raised no
  // error.
  if (!ReadUserLevel(dialog, user, true)) return dialog->Request->ReturnCode == 0;
  if (dialog->DbaMarker == u'R' && !RevokeUserLevel(dialog, kDbaLevel, user)) return false;
  return RevokeUserLevel(dialog, kConnectLevel, user);
}

// The SQL code is cleared at the start because the owner's branch runs no query, yet the check at
// the end reads the code.
void ReadTablePrivileges(DialogInstance* dialog, const WCHAR* user, const TableRecord* table) {
  *EsqlSqlCode() = 0;
  // The boxes can show the privileges of one user, so with none or several selected they stay as
  // they are.
  if (!table || SendControl(dialog, kUserList, LB_GETSELCOUNT) != 1) return;
  dialog->HadPrivileges = 0;
  // An owner holds every privilege without a grant, so the catalog is not asked. HadPrivileges
  // stays 0, and a later apply for this user alone revokes nothing.
  if (table->Owner && user && _wcsicmp(table->Owner, user) == 0) SetPrivilegeBoxes(dialog, u"YYYYYY");
  else ReadGrantedPrivileges(dialog, user, table);
  if (SqlCode() != 0) ReportSqlError(dialog);
  CommitWork(dialog->Request);
}

void ApplyTablePrivileges(DialogInstance* dialog) {
  if (!dialog->SelectionDirty) return;
  // Cleared before the work, so a second call without a new change does nothing, even when this
  // one fails.
  dialog->SelectionDirty = 0;
  std::vector<std::u16string> users = SelectedItems(dialog, kUserList);
  if (users.empty()) return;
  dialog->ChangesApplied = 1;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  std::array<UINT, 7> states{};
  // The boxes are read once, before any statement runs, so the revokes and the grant work from the
  // same states.
  for (UINT box = kAll; box <= kUpdate; ++box) states[box - kAll] = IsDlgButtonChecked(dialog->DialogWindow, int(box));
  PrivilegeNames names;
  if (ReadPrivilegeNames(dialog, users, SelectedItems(dialog, kColumnList), &names)) {
    // The revokes must run first, or they would take back what was just granted. Both wait until
    // every name has passed its check, so a refused name leaves the privileges untouched.
    RevokeTablePrivileges(dialog, names, states);
    GrantTablePrivileges(dialog, names, states);
  }
  SetCursor(previous);
}
