/*
 * Answers the development environment's questions about six pages of profile controls, each page a
 * static table. ProfileControlInfo dispatches on kind: 3 hands out one page's table through
 * ProfileInfo, and 0 to 2 run the callback of the control at ItemIndex, so Controls must hold a
 * page's table by then. Kind 5 instead treats Controls as one record and completes it from its
 * keyword. The tables are writable and shared: the callbacks free and replace the strings in their
 * Value fields, using the environment's heap.
 */
#include "profile.h"

#include <cstring>
#include <iterator>

#include "qvbase.h"
#include "request.h"

namespace {

constexpr LONG kPageValue = 700;
constexpr int kShownChars = 100;

// Declared ahead because the tables below hold their addresses, while the bodies use helpers
// defined further down.
LONG ServerNameCallback(LONG kind, ProfileInfo* info, LONG);
LONG LockChoiceCallback(LONG kind, ProfileInfo* info, LONG);
LONG JoinSyntaxChoiceCallback(LONG kind, ProfileInfo* info, LONG);

// Not const, because callbacks store values in these rows. ServerName has two rows, 8001 for the
// host and 8002 for the server, with one callback that splits and joins the text.
ProfileControl kConnection[] = {
    {7030, 8000, u"Profile", 0, u"", nullptr, nullptr, {}},
    {7030, 8001, u"ServerName", 1, u"", nullptr, ServerNameCallback, {}},
    {7030, 8002, u"ServerName", 7, u"", nullptr, ServerNameCallback, {}},
    {7030, 8003, u"UserId", 1, u"", nullptr, nullptr, {}},
    {7030, 8004, u"DBPass", 1, u"", nullptr, nullptr, {}},
    {7030, 8005, u"Database", 1, u"", nullptr, nullptr, {}},
    {7030, 8006, u"Lock", 1, u"Def", nullptr, LockChoiceCallback, {}},
    {7030, 8007, u"AutoCommit", 5, u"False", nullptr, nullptr, {}},
    {7030, 8008, u"CommitOnDisconnect", 14, u"Yes", nullptr, nullptr, {}},
    {7030, 8009, u"ThreadSafe", 14, u"No", nullptr, nullptr, {}},
    {7030, 8010, u"Prompt", 3, u"0", nullptr, nullptr, {}},
    {7030, 8011, u"DBMS", 6, u"INF", nullptr, nullptr, {}},
};
ProfileControl kSystem[] = {
    {7031, 8040, u"QVCatalogOwner", 11, u"informix", nullptr, nullptr, {}},
    {7031, 8041, u"EncryptionPass", 11, u"", nullptr, nullptr, {}},
    {7031, 8042, u"Hint", 11, u"", nullptr, nullptr, {}},
    {7031, 8043, u"StmtCache", 13, u"0", nullptr, nullptr, {}},
    {7031, 8044, u"OnlineIndex", 13, u"0", nullptr, nullptr, {}},
};
ProfileControl kRegional[] = {
    {7032, 8060, u"Client_Locale", 11, u"", nullptr, nullptr, {}},
    {7032, 8061, u"DB_Locale", 11, u"", nullptr, nullptr, {}},
    {7032, 8062, u"STRbyCharset", 13, u"0", nullptr, nullptr, {}},
};
ProfileControl kTransaction[] = {
    {7033, 8100, u"Async", 13, u"0", nullptr, nullptr, {}},
    {7033, 8101, u"DBGetTime", 12, u"0", nullptr, nullptr, {}},
    {7033, 8102, u"DisableBind", 13, u"0", nullptr, nullptr, {}},
    {7033, 8103, u"Scroll", 13, u"0", nullptr, nullptr, {}},
};
ProfileControl kNetwork[] = {
    {7034, 8150, u"INET_DBPATH", 11, u"", nullptr, nullptr, {}},
    {7034, 8151, u"INET_PROTOCOL", 11, u"", nullptr, nullptr, {}},
    {7034, 8152, u"INET_SERVICE", 11, u"", nullptr, nullptr, {}},
};
ProfileControl kSyntax[] = {
    {7035, 8153, u"DelimitIdentifier", 14, u"No", nullptr, nullptr, {}},
    {7035, 8154, u"DateTimeAllowed", 13, u"0", nullptr, nullptr, {}},
    {7035, 8155, u"DecimalSeparator", 11, u".", nullptr, nullptr, {}},
    {7035, 8156, u"OJSyntax", 11, u"ANSI", nullptr, JoinSyntaxChoiceCallback, {}},
    {7035, 8157, u"TrimSpaces", 14, u"", nullptr, nullptr, {}},
};

struct Page {
  LONG dialogId;
  LONG count;
  LONG firstControl;
  ProfileControl* controls;
};
// N comes from the array's type, so a new row changes the count by itself. The page id and first
// control id come from row 0 alone, so the rows of one table share one page id.
template <size_t N>
constexpr Page MakePage(ProfileControl (&controls)[N]) {
  return {controls[0].PageId, LONG(N), controls[0].ControlId, controls};
}
// The position here is the page number that DescribePage takes from ItemIndex, 0 for connection to
// 5 for syntax; reordering renumbers the pages.
const Page kPages[] = {MakePage(kConnection),  MakePage(kSystem),  MakePage(kRegional),
                       MakePage(kTransaction), MakePage(kNetwork), MakePage(kSyntax)};

// Pairs the string resource the combo box shows with the text kept in the profile, so a profile
// does not depend on the wording shown.
struct Choice {
  UINT shownId;
  const WCHAR* stored;
};
const Choice kLockChoices[] = {{7000, u"Dirty read"},
                               {7001, u"Committed read"},
                               {7002, u"Cursor stability"},
                               {7003, u"Repeatable read"},
                               {7004, u"Def"}};
const Choice kJoinSyntaxChoices[] = {{84, u"ANSI"}, {83, u"QV"}};

// The control the callback is for: the record of ItemIndex on the current page.
ProfileControl* CurrentControl(const ProfileInfo* info) {
  if (!info->Controls || info->ItemIndex < 0 || info->ItemIndex >= info->ControlCount) return nullptr;
  return &info->Controls[info->ItemIndex];
}

HANDLE EnvironmentHeap(const ProfileInfo* info) {
  if (!info->HeapOwner || !*info->HeapOwner) return nullptr;
  HANDLE heap;
  // The heap handle is known only by its byte offset in the environment's record, so it is copied
  // out bytewise, with no demand on alignment.
  std::memcpy(&heap, static_cast<const char*>(*info->HeapOwner) + kProfileHeapOffset, sizeof heap);
  return heap;
}

// Nulls the caller's pointer as well, so a second call does nothing.
void FreeValue(const ProfileInfo* info, WCHAR*& value) {
  if (value) HeapFreeIn(EnvironmentHeap(info), value);
  value = nullptr;
}

// A control's current value, which the packed record may hold unaligned.
WCHAR* ValueOf(const ProfileControl* control) { return control->Value; }
void SetValueOf(ProfileControl* control, WCHAR* value) { control->Value = value; }
void FreeValueOf(const ProfileInfo* info, ProfileControl* control) {
  WCHAR* value = ValueOf(control);
  FreeValue(info, value);
  SetValueOf(control, nullptr);
}

// The control's text as the value unless it is the default (ignoring case): 1 kept, 0 cleared.
LONG ReadBack(const ProfileInfo* info, HWND control, const WCHAR* defaultText, WCHAR*& value) {
  // The old string goes first, so every return of 0, a failed allocation included, leaves value
  // null.
  FreeValue(info, value);
  int length = GetWindowTextLengthW(control);
  value = static_cast<WCHAR*>(HeapAllocIn(EnvironmentHeap(info), 0, SIZE_T(length + 1) * sizeof(WCHAR)));
  if (!value) return 0;
  GetWindowTextW(control, value, length + 1);
  // With an empty default, an empty field counts as the default and is stored as null.
  if (_wcsicmp(value, defaultText) != 0) return 1;
  FreeValue(info, value);
  return 0;
}

// ReadBack needs a WCHAR*&, which must not refer to an unaligned field: Value of row 1 starts at
// byte 172 + 152 = 324, no multiple of 8. The local is written back even when cleared, because the
// old string is freed by then.
LONG ReadBackInto(const ProfileInfo* info, HWND window, ProfileControl* control) {
  WCHAR* value = ValueOf(control);
  LONG kept = ReadBack(info, window, control->Default, value);
  SetValueOf(control, value);
  return kept;
}

std::u16string Shown(const Choice& choice) {
  // Zero-filled, so a load that writes nothing gives an empty string.
  WCHAR text[kShownChars + 1] = {};
  LoadText(choice.shownId, text, kShownChars + 1);
  return text;
}

void SelectShown(HWND combo, const Choice& choice) {
  std::u16string shown = Shown(choice);
  // Searches the whole list for the text instead of using the choice's position, since a sorted
  // combo box orders its entries itself.
  LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(shown.c_str()));
  if (at != CB_ERR) SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
}

// Kind 0 fills the combo box and selects the default, 1 selects the stored value, and 2 reads the
// selection back, returning 1 when a non-default choice was stored.
template <size_t N>
LONG ChoiceCallback(const Choice (&choices)[N], LONG kind, ProfileInfo* info) {
  ProfileControl* control = CurrentControl(info);
  if (!control) return 0;
  HWND combo = GetDlgItem(info->PageWindow, int(control->ControlId));
  switch (kind) {
    case 0: {
      for (const Choice& choice : choices) SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(Shown(choice).c_str()));
      const Choice* chosen = nullptr;
      for (const Choice& choice : choices)
        if (!chosen && *control->Default && _wcsicmp(choice.stored, control->Default) == 0) chosen = &choice;
      if (chosen) SelectShown(combo, *chosen);
      return 0;
    }
    case 1:
      for (const Choice& choice : choices)
        if (control->Value && _wcsicmp(choice.stored, control->Value) == 0) SelectShown(combo, choice);
      return 0;
    case 2: {
      // Value now holds the shown text, not yet the stored one. A 0 means that the shown text
      // itself equals the default or could not be read.
      if (!ReadBackInto(info, combo, control)) return 0;
      for (const Choice& choice : choices) {
        if (Shown(choice) != control->Value) continue;
        // The shown text has been matched and gives way to the stored one. For Lock, the text of
        // 7001 becomes "Committed read", while that of 7004 leaves Value null because its stored
        // text is the default "Def".
        FreeValueOf(info, control);
        if (_wcsicmp(choice.stored, control->Default) == 0) return 0;
        control->Value = HeapStrDup(EnvironmentHeap(info), 0, choice.stored);
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

LONG LockChoiceCallback(LONG kind, ProfileInfo* info, LONG) { return ChoiceCallback(kLockChoices, kind, info); }
LONG JoinSyntaxChoiceCallback(LONG kind, ProfileInfo* info, LONG) {
  return ChoiceCallback(kJoinSyntaxChoices, kind, info);
}

void ShowServerName(const ProfileInfo* info, const WCHAR* value) {
  if (!value) return;
  std::u16string text = value;
  // "db1@ol1" splits into "db1" and "ol1". Without an @, the whole text is the host; "@ol1" has
  // only a server. An empty part leaves its field untouched.
  size_t at = text.find(u'@');
  std::u16string host = text.substr(0, at), server = at == text.npos ? u"" : text.substr(at + 1);
  if (!host.empty()) SetDlgItemTextW(info->PageWindow, 8001, host.c_str());
  if (!server.empty()) SetDlgItemTextW(info->PageWindow, 8002, server.c_str());
}

// The host and the server fields together make the one ServerName value "host@server".
LONG ReadServerName(ProfileInfo* info, ProfileControl* host) {
  ReadBackInto(info, GetDlgItem(info->PageWindow, 8001), host);
  // Leaves ItemIndex on the server field's row, which is read here together with the host.
  ++info->ItemIndex;
  WCHAR* server = nullptr;
  ReadBack(info, GetDlgItem(info->PageWindow, 8002), u"", server);
  // An empty server field reads back as null, and the host then stands alone without an @.
  if (!server) return 1;
  // Joined into a separate string before both parts are freed. An empty host with server "ol1"
  // gives "@ol1".
  std::u16string joined = std::u16string(host->Value ? host->Value : u"") + u"@" + server;
  FreeValue(info, server);
  FreeValueOf(info, host);
  host->Value = HeapStrDup(EnvironmentHeap(info), 0, joined.c_str());
  return 1;
}

LONG ServerNameCallback(LONG kind, ProfileInfo* info, LONG) {
  ProfileControl* control = CurrentControl(info);
  if (!control) return 0;
  if (kind == 1) ShowServerName(info, control->Value);
  return kind == 2 ? ReadServerName(info, control) : 0;
}

// Returns -1 when there is no control or no callback, which differs from the 0 a callback may
// give.
LONG ControlCallback(LONG kind, ProfileInfo* info) {
  ProfileControl* control = CurrentControl(info);
  if (!control || !control->Callback) return -1;
  return control->Callback(kind, info, kind);
}

// Passes out the static table itself, not a copy, so what is later stored through Controls stays
// in it.
LONG DescribePage(ProfileInfo* info) {
  if (info->ItemIndex < 0 || info->ItemIndex >= LONG(std::size(kPages))) return -1;
  const Page& page = kPages[info->ItemIndex];
  info->ReturnedValue = page.dialogId;
  info->PageValue = kPageValue;
  info->Controls = page.controls;
  info->FirstControlId = page.firstControl;
  info->ControlCount = page.count;
  return info->ItemIndex;
}

// Controls points to one record here, with Keyword as input. Every path returns -1; success shows
// only in ControlId, which stays -1 when nothing matches. The record's Default and Value are left
// alone.
LONG FindKeyword(ProfileInfo* info) {
  ProfileControl* record = info->Controls;
  if (!record) return -1;
  info->ReturnedValue = -1;
  record->ControlId = -1;
  record->Callback = nullptr;
  for (const Page& page : kPages) {
    for (LONG i = 0; i < page.count; ++i) {
      const ProfileControl& control = page.controls[i];
      // The first match wins, so "servername" finds the host row 8001, not 8002.
      if (_wcsicmp(control.Keyword, record->Keyword) != 0) continue;
      record->PageId = control.PageId;
      record->ControlId = control.ControlId;
      record->Kind = control.Kind;
      record->Callback = control.Callback;
      return -1;
    }
  }
  return -1;
}

}  // namespace

extern "C" QV_EXPORT LONG ProfileControlInfo(LONG kind, ProfileInfo* info) {
  // Answered before the null check, so this kind works without a ProfileInfo.
  if (kind == 6) return 7038;
  if (!info) return -1;
  switch (kind) {
    case 0:
    case 1:
    case 2: return ControlCallback(kind, info);
    case 3: return DescribePage(info);
    case 4: return info->ReturnedValue = 7036;
    case 5: return FindKeyword(info);
    default: return -1;
  }
}
