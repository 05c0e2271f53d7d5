/*
 * Finds and replaces text through the engine's IWM_FIND and IWM_REPLACESEL, for direct calls, for
 * numbered commands and for two modal dialogs. The control record keeps the last search text and
 * flags, which RTC_FindNext reuses, while a FindReplaceState holds what the dialogs last read.
 * ReadFindDialog copies the controls into that state and FindFromDialog turns it into an RTC_Find
 * call, so they have to run in this order. The Find dialog just stores its input and
 * RunFindCommand searches after it has closed; the Replace dialog searches while it is open. A
 * direction of FIND_DIR_NONE marks a cancelled dialog.
 */
#include "find_dialogs.h"

#include "control_record.h"
#include "dialog_measures.h"
#include "dialog_templates.h"
#include "document_exports.h"
#include "layout/engine_message_ids.h"
#include "later_targets.h"
#include "library.h"
#include "property_sheets.h"
#include "qvbase_db.h"
#include "qvbase_sheets.h"
#include "selection_exports.h"

#include <span>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr WCHAR kDialogProperty[] = u"PFINDDLG";
// Characters accepted in the find box and read from any item; DialogText adds one for the
// terminator, 255 in all.
constexpr int kFindTextLimit = 254;
// The values index kDirectionTexts and are also positions in the direction list, which
// FillFindDialog fills in table order. The enum and the table have to change together.
enum DirectionEntry { kEntryDown, kEntryUp, kEntryAll };
struct DirectionText {
  const WCHAR* key;
  const WCHAR* english;
};
constexpr DirectionText kDirectionTexts[] = {
    {u"IDS_RTC_FIND_DOWN", u"Down"}, {u"IDS_RTC_FIND_UP", u"Up"}, {u"IDS_RTC_FIND_ALL", u"All"}};

constexpr KeyedText kFindTexts[] = {{0, u"IDD_RTC_FINDDLG_TITLE"},
                                    {kFindWhatLabel, u"IDD_RTC_FINDWHAT"},
                                    {kFindSearchLabel, u"IDD_RTC_SEARCH"},
                                    {kFindMatchCase, u"IDD_RTC_FIND_CASE"},
                                    {kFindWholeWordsBox, u"IDD_RTC_FIND_WHOLEWORD"},
                                    {IDOK, u"IDOK"},
                                    {IDCANCEL, u"IDCANCEL"}};
constexpr KeyedText kReplaceTexts[] = {{0, u"IDD_RTC_REPLACEDLG_TITLE"},
                                       {kFindWhatLabel, u"IDD_RTC_FINDWHAT"},
                                       {kReplaceWithLabel, u"IDD_RTC_REPLACEWITH"},
                                       {kFindSearchLabel, u"IDD_RTC_SEARCH"},
                                       {kFindMatchCase, u"IDD_RTC_FIND_CASE"},
                                       {kFindWholeWordsBox, u"IDD_RTC_FIND_WHOLEWORD"},
                                       {kFindNextButton, u"IDD_RTC_FIND_NEXT"},
                                       {kReplaceButton, u"IDD_RTC_REPLACE"},
                                       {kReplaceAllButton, u"IDD_RTC_REPLACE_ALL"},
                                       {IDCANCEL, u"IDCANCEL"}};

// Room for languages with longer texts: the dialog widens by s(60) and each item moves right by
// s(move) and widens by s(grow) + s(growMore), s scaling 96-DPI pixels to the dialog's DPI.
struct Widening {
  int item, move, grow, growMore;
};
constexpr int kDialogWidening = 60;
constexpr Widening kFindWidening[] = {
    {kFindWhatLabel, 0, 30, 0},  {kFindSearchLabel, 0, 30, 0},   {kFindText, 20, 0, 0}, {kFindDirection, 20, 0, 0},
    {kFindMatchCase, 20, 20, 5}, {kFindWholeWordsBox, 20, 0, 0}, {IDOK, 40, 0, 0},      {IDCANCEL, 40, 0, 0}};
constexpr Widening kReplaceWidening[] = {
    {kFindWhatLabel, 0, 30, 0},  {kReplaceWithLabel, 0, 30, 0}, {kFindText, 20, 0, 0},
    {kReplaceText, 20, 0, 0},    {kFindDirection, 20, 0, 0},    {kFindWholeWordsBox, 20, 0, 0},
    {kFindMatchCase, 20, 20, 5}, {kFindNextButton, 40, 20, 0},  {IDCANCEL, 40, 20, 0},
    {kReplaceButton, 40, 20, 0}, {kReplaceAllButton, 40, 20, 0}};

// No flag is kept for the kind of dialog; the replacement edit, which the Find dialog lacks, tells
// them apart.
bool IsReplaceDialog(HWND dialog) { return GetDlgItem(dialog, kReplaceText) != nullptr; }

// Language 7 needs the room just in the Replace dialog; the other listed languages need it in
// both.
bool NeedsWidening(LONG language, bool replace) {
  switch (language) {
    case 3:
    case 4:
    case 6:
    case 9:
    case 10:
    case 11: return true;
    case 7: return replace;
  }
  return false;
}

void WidenedLayout(HWND dialog, DpiScaler scale) {
  auto s = [&](int v) { return v ? scale(dialog, v) : 0; };
  RECT r{};
  GetWindowRect(dialog, &r);
  // The outer width grows by 60 pixels at 96 DPI, from 400 to 460 for example, while height and
  // position stay. The items are then spread into the new room.
  SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left + s(kDialogWidening), r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const Widening& w :
       IsReplaceDialog(dialog) ? std::span<const Widening>(kReplaceWidening) : std::span<const Widening>(kFindWidening))
    AdjustItem(dialog, w.item, s(w.move), 0, s(w.grow) + s(w.growMore), 0);
}

// Through qvbase's FnScaleValueForDpi; without it the template sizes stay.
void WidenForLanguage(HWND dialog) {
  if (NeedsWidening(ResourceLanguage(), IsReplaceDialog(dialog))) WithHostDpiScale(dialog, WidenedLayout);
}

bool IsDirection(const std::u16string& text, DirectionEntry entry) {
  const DirectionText& d = kDirectionTexts[entry];
  return !lstrcmpiW(text.c_str(), ResourceText(d.key, d.english));
}

// Flag bits of IWM_FIND. With none of them set, the search runs forward, respects case, matches
// parts of words and does not start at the caret.
enum : WORD {
  kOptionIgnoreCase = 0x02,
  kOptionWholeWord = 0x04,
  kOptionFromCaret = 0x08,
  kOptionBackward = 0x10,
  kOptionNewSearch = 0x20
};

// Accepts a null record, so callers can pass the answer of DialogRecord or ControlRecordOf
// unchecked and test just the result.
FindReplaceState* StateOf(const RtcControlRecord* r) {
  return r ? static_cast<FindReplaceState*>(r->findReplace.get()) : nullptr;
}

// The engine's 1 is a match, answered with the length of the selection it made; 0 is no match and
// any other answer becomes -1. Callers rely on a match being greater than 0.
LONG SearchResult(HWND container, LRESULT answer) {
  if (answer == 0) return 0;
  if (answer != 1) return -1;
  LONG length = RTC_SelectedLength(container);
  return length > 0 ? length : 1;  // a match of no selectable length still counts as found
}

LONG Search(RtcControlRecord* r, HWND container, WORD flags) {
  const WCHAR* text = r->lastFindText.get();
  return SearchResult(container, SendMessageW(r->engineWindow, IWM_FIND, flags, LPARAM(text)));
}

std::u16string DialogText(HWND dialog, int item) {
  WCHAR text[kFindTextLimit + 1] = {};
  GetDlgItemTextW(dialog, item, text, kFindTextLimit + 1);
  return text;
}

// Replaces the state's pool text with a copy of `text`.
void StoreText(RtcControlRecord* r, WCHAR*& field, const std::u16string& text) {
  // The old copy can go first because `text` is a string of its own and cannot lie in the block
  // being freed.
  if (field) HeapFreeIn(r->pool, field);
  field = HeapStrDup(r->pool, r->poolTag, text.c_str());
}

// Null until AttachDialog has set the property, and again after EndFindDialog has removed it.
RtcControlRecord* DialogRecord(HWND dialog) {
  HGLOBAL block = HGLOBAL(GetPropW(dialog, kDialogProperty));
  auto* slot = block ? static_cast<RtcControlRecord**>(GlobalLock(block)) : nullptr;
  RtcControlRecord* r = slot ? *slot : nullptr;
  if (slot) GlobalUnlock(block);
  return r;
}

void AttachDialog(HWND dialog, RtcControlRecord* r) {
  // The block holds just the pointer to the record, not the record. Once the property is set,
  // EndFindDialog has to free the block; if the allocation fails, the dialog runs without a record
  // and DialogRecord answers null.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof r);
  if (auto* slot = block ? static_cast<RtcControlRecord**>(GlobalLock(block)) : nullptr) {
    *slot = r;
    GlobalUnlock(block);
    SetPropW(dialog, kDialogProperty, block);
  }
}

void EndFindDialog(HWND dialog) {
  // RemovePropW hands back the handle as it removes the property, so the block is freed once.
  if (HGLOBAL block = HGLOBAL(RemovePropW(dialog, kDialogProperty))) GlobalFree(block);
  EndDialog(dialog, 0);
}

void FillFindDialog(HWND dialog, const FindReplaceState& s) {
  CheckDlgButton(dialog, kFindMatchCase, s.matchCase ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kFindWholeWordsBox, s.wholeWords ? BST_CHECKED : BST_UNCHECKED);
  for (const DirectionText& d : kDirectionTexts)
    SendDlgItemMessageW(dialog, kFindDirection, CB_ADDSTRING, 0, LPARAM(ResourceText(d.key, d.english)));
  // The direction opens on All each time, whereas case, whole words and the text come back from
  // the last use.
  SendDlgItemMessageW(dialog, kFindDirection, CB_SETCURSEL, kEntryAll, 0);
  SendDlgItemMessageW(dialog, kFindText, EM_LIMITTEXT, kFindTextLimit, 0);
  if (s.findText) SetDlgItemTextW(dialog, kFindText, s.findText);
}

INT_PTR OnInit(HWND dialog, RtcControlRecord* r) {
  SetKeyedTexts(dialog, IsReplaceDialog(dialog) ? std::span<const KeyedText>(kReplaceTexts)
                                                : std::span<const KeyedText>(kFindTexts));
  WidenForLanguage(dialog);
  // Attached before the controls are filled, because filling an edit box can already send
  // WM_COMMAND to the dialog procedure.
  AttachDialog(dialog, r);
  if (const FindReplaceState* s = StateOf(r)) FillFindDialog(dialog, *s);
  InitDialogWindow(dialog);
  return TRUE;
}

void CancelSearch(HWND dialog) {
  // FindFromDialog runs after the dialog has gone and does nothing for this direction. The record
  // has to be fetched before EndFindDialog removes the property that leads to it.
  if (FindReplaceState* s = StateOf(DialogRecord(dialog))) s->direction = FIND_DIR_NONE;
  EndFindDialog(dialog);
}

struct TextPosition {
  DWORD line, column;
  auto operator<=>(const TextPosition&) const = default;
};

TextPosition PairAt(LRESULT answer) {
  const auto* pair = reinterpret_cast<const DWORD*>(answer);
  return pair ? TextPosition{pair[1], WORD(pair[0])} : TextPosition{0, 0};
}

// The selection's two ends, the first one first.
std::pair<TextPosition, TextPosition> SelectionEnds(const RtcControlRecord* r) {
  TextPosition caret = PairAt(SendMessageW(r->engineWindow, IWM_GETCARETPOS, 0, 0));
  LRESULT anchorAnswer = SendMessageW(r->engineWindow, IWM_GETSELANCHOR, 0, 0);
  // Without an anchor both ends are the caret, which stands for an empty selection.
  TextPosition anchor = anchorAnswer ? PairAt(anchorAnswer) : caret;
  return anchor < caret ? std::pair{anchor, caret} : std::pair{caret, anchor};
}

void ReplaceSelection(const RtcControlRecord* r, const FindReplaceState& s) {
  // Without a stored replacement the text is empty, which removes the match.
  SendMessageW(r->engineWindow, IWM_REPLACESEL, 0, LPARAM(s.replaceText ? s.replaceText : u""));
}

// Replaces the first match, and with `all` every further one that lies wholly past the text
// replaced last (before it, searching up), at most the document's length + 1 times.
void ReplaceMatches(HWND dialog, RtcControlRecord* r, bool all) {
  FindReplaceState* s = StateOf(r);
  if (!s) return;
  ReadFindDialog(dialog, r);
  StoreText(r, s->replaceText, DialogText(dialog, kReplaceText));
  if (FindFromDialog(r) <= 0) return;
  // Measured before the first replacement, so text that grows cannot raise the limit: 10
  // characters allow at most 11 replacements.
  LRESULT limit = SendMessageW(r->engineWindow, WM_GETTEXTLENGTH, 0, 0) + 1;
  bool up = s->direction == FIND_DIR_UP;
  for (LRESULT done = 0;;) {
    // `start` is read before the replacement and `end` after it, so together they frame the text
    // just put in. Each round depends on the search having left its match selected.
    TextPosition start = SelectionEnds(r).first;
    ReplaceSelection(r, *s);
    TextPosition end = SelectionEnds(r).second;
    if (!all || ++done >= limit || RTC_FindNext(s->container) <= 0) return;
    auto [matchStart, matchEnd] = SelectionEnds(r);
    // Searching down with a replacement that ends at column 8, a match starting at column 3 of
    // that line lies before or inside it and ends the loop, while one starting at 8 goes on.
    // Searching up, the match must end at or before `start`.
    if (up ? matchEnd > start : matchStart < end) return;
  }
}

INT_PTR FindCommand(HWND dialog, WORD id) {
  if (id == IDOK) {
    // Reads the controls while the dialog and its property still exist. The search itself follows
    // in RunFindCommand, once the modal dialog has returned.
    if (RtcControlRecord* r = DialogRecord(dialog)) ReadFindDialog(dialog, r);
    EndFindDialog(dialog);
    return TRUE;
  }
  if (id == IDCANCEL) {
    CancelSearch(dialog);
    return TRUE;
  }
  return FALSE;
}

INT_PTR ReplaceCommand(HWND dialog, WORD id) {
  RtcControlRecord* r = DialogRecord(dialog);
  switch (id) {
    case kFindNextButton:
      // The state has to hold the new options before FindFromDialog uses them. The dialog stays
      // open for the next search.
      if (StateOf(r)) ReadFindDialog(dialog, r), FindFromDialog(r);
      return TRUE;
    case kReplaceButton:
    case kReplaceAllButton: ReplaceMatches(dialog, r, id == kReplaceAllButton); return TRUE;
    case IDCANCEL: CancelSearch(dialog); return TRUE;
  }
  return FALSE;
}

INT_PTR RunFindDialog(RtcControlRecord* r, WORD templateId, DLGPROC procedure) {
  FindReplaceState* s = StateOf(r);
  // The record travels as the dialog's init parameter and arrives as lParam of WM_INITDIALOG,
  // where OnInit takes it up.
  return s ? RunDialog(LibraryInstance(), templateId, s->container, procedure, LPARAM(r)) : 0;
}

}  // namespace

LONG WINAPI RTC_Find(HWND container, const WCHAR* text, LONG forward, LONG ignoreCase, LONG wholeWord, LONG fromCaret) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r || !text) return -1;
  // `text` must not be the record's own lastFindText, since that block is freed before the copy is
  // made.
  FreePoolText(r, &r->lastFindText);
  r->lastFindText.set(PoolCopy(r, text));
  // A backward search from the caret that ignores case gives 0x10 | 0x02 | 0x08 = 0x1A. It is
  // stored like this and sent as 0x3A, so that just the first search carries kOptionNewSearch.
  WORD flags = WORD((forward ? 0 : kOptionBackward) | (ignoreCase ? kOptionIgnoreCase : 0) |
                    (wholeWord ? kOptionWholeWord : 0) | (fromCaret ? kOptionFromCaret : 0));
  r->lastFindFlags = flags;
  return Search(r, container, WORD(flags | kOptionNewSearch));
}

LONG WINAPI RTC_FindNext(HWND container) {
  RtcControlRecord* r = ControlRecordOf(container);
  const WCHAR* text = r ? r->lastFindText.get() : nullptr;
  // Answers -1 before a first search and after a search for empty text.
  if (!text || !*text) return -1;
  return Search(r, container, WORD(r->lastFindFlags & ~kOptionNewSearch));
}

void ReadFindDialog(HWND dialog, RtcControlRecord* r) {
  FindReplaceState* s = StateOf(r);
  if (!s) return;
  s->matchCase = IsDlgButtonChecked(dialog, kFindMatchCase) == BST_CHECKED;
  s->wholeWords = IsDlgButtonChecked(dialog, kFindWholeWordsBox) == BST_CHECKED;
  StoreText(r, s->findText, DialogText(dialog, kFindText));
  std::u16string direction = DialogText(dialog, kFindDirection);
  // The choice is recognised by its displayed text, not by its index. A text that is neither Up
  // nor Down, an empty one included, counts as All.
  s->direction = IsDirection(direction, kEntryUp)     ? FIND_DIR_UP
                 : IsDirection(direction, kEntryDown) ? FIND_DIR_DOWN
                                                      : FIND_DIR_ALL;
}

LONG FindFromDialog(RtcControlRecord* r) {
  FindReplaceState* s = StateOf(r);
  // A cancelled dialog is not a failure, so the answer is 1 without a search. ReplaceMatches does
  // not meet this case, because ReadFindDialog has just set one of the three real directions.
  if (!s || s->direction == FIND_DIR_NONE) return 1;
  LONG ignoreCase = !s->matchCase;
  switch (s->direction) {
    // All runs forward without the from-caret flag; Down and Up both start at the caret and differ
    // in direction.
    case FIND_DIR_ALL: return RTC_Find(s->container, s->findText, 1, ignoreCase, s->wholeWords, 0);
    case FIND_DIR_DOWN: return RTC_Find(s->container, s->findText, 1, ignoreCase, s->wholeWords, 1);
    default: return RTC_Find(s->container, s->findText, 0, ignoreCase, s->wholeWords, 1);
  }
}

INT_PTR CALLBACK RTC_Find_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInit(dialog, reinterpret_cast<RtcControlRecord*>(lParam));
  if (message == WM_COMMAND) return FindCommand(dialog, LOWORD(wParam));
  return FALSE;
}

INT_PTR CALLBACK RTC_Replace_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInit(dialog, reinterpret_cast<RtcControlRecord*>(lParam));
  if (message == WM_COMMAND) return ReplaceCommand(dialog, LOWORD(wParam));
  return FALSE;
}

// Each action has two command numbers. The answer is 0 for these, and also when there is no state,
// and -1 for any other command.
INT_PTR RunFindCommand(RtcControlRecord* r, WORD command) {
  FindReplaceState* s = StateOf(r);
  if (!s) return 0;
  LONG ignoreCase = !s->matchCase;
  switch (command) {
    case 312:
    case 3123:
      RunFindDialog(r, kFindDialog, RTC_Find_Proc);
      // By now the direction is what the dialog read, or FIND_DIR_NONE after Cancel, in which case
      // nothing is searched.
      FindFromDialog(r);
      return 0;
    case 313:
    case 3124:
      // The first call renews text and options from the state, searching down whatever direction
      // is stored, and RTC_FindNext then goes on from there. An answer of 0 still leads to the
      // second call; just an error skips it.
      if (RTC_Find(s->container, s->findText, 1, ignoreCase, s->wholeWords, 1) >= 0) RTC_FindNext(s->container);
      return 0;
    case 314:
    case 3125: RTC_Find(s->container, s->findText, 0, ignoreCase, s->wholeWords, 1); return 0;
    case 315:
    case 3126: RunFindDialog(r, kReplaceDialog, RTC_Replace_Proc); return 0;
  }
  return -1;
}

}  // namespace richpane
