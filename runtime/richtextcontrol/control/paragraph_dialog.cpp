/*
 * Runs a modal dialog that loads a paragraph's settings from the engine window, lets the user edit
 * them and sends them back on OK. Its state is a record on the stack of RunParagraphDialog, which
 * later messages reach through a window property set at WM_INITDIALOG. The tab stops live twice,
 * as rows in a global memory block and as items without text in an owner-drawn combo box; index i
 * must mean the same stop in both, and the box alone knows the count. Until OK the engine is only
 * read, so Cancel has nothing to undo.
 */
#include "paragraph_dialog.h"

#include "dialog_measures.h"
#include "dialog_templates.h"
#include "drawing.h"
#include "layout/engine_message_ids.h"
#include "font_color_dialog.h"
#include "later_targets.h"
#include "library.h"
#include "paragraph_attributes.h"

#include <cstring>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

// Characters read from a measure field, without the terminator. ItemText has a buffer of 32, so
// this may not go above 31.
constexpr int kMeasureLimit = 19;
// The index is the engine's value in both directions: OnInitDialog looks the button up by it, and
// OnOk sends the index of the checked button. Reordering the entries would change the alignment
// that is applied.
constexpr WORD kAlignments[] = {kAlignLeft, kAlignRight, kAlignCentered, kAlignJustify};  // by engine value
constexpr WORD kSpacings[] = {kSpacingSingle, kSpacingOneAndHalf, kSpacingDouble};
constexpr WORD kTabTypes[] = {kTabTypeLeft, kTabTypeRight, kTabTypeDecimal, kTabTypeCentered};  // by tab kind

// Null before WM_INITDIALOG has stored the record and after OnDestroy has removed it.
ParagraphDialogRecord* RecordOf(HWND dialog) {
  return static_cast<ParagraphDialogRecord*>(GetPropW(dialog, kParameterProperty));
}

LRESULT ToEngine(const ParagraphDialogRecord& r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r.engineWindow, message, wParam, lParam);
}

LONG TextWidth(const ParagraphDialogRecord& r) { return LONG(LOWORD(ToEngine(r, IWM_GETTEXTSIZE))); }

// The tab list block, locked while it is used.
class Rows {
 public:
  // Holds the lock for the object's lifetime, so early returns unlock as well. Locks are counted,
  // which lets a function that holds a Rows call another that makes its own. Test the object
  // before using it: it is false without a block or when the lock fails.
  explicit Rows(HGLOBAL block) : block_(block), rows_(block ? static_cast<TabListRow*>(GlobalLock(block)) : nullptr) {}
  ~Rows() {
    if (rows_) GlobalUnlock(block_);
  }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  TabListRow* operator->() const { return rows_; }
  TabListRow& operator[](int i) const { return rows_[i]; }
  explicit operator bool() const { return rows_ != nullptr; }

 private:
  HGLOBAL block_;
  TabListRow* rows_;
};

HWND TabBox(HWND dialog) { return GetDlgItem(dialog, kTabBox); }
int RowCount(HWND dialog) { return int(SendMessageW(TabBox(dialog), CB_GETCOUNT, 0, 0)); }
int SelectedRow(HWND dialog) { return int(SendMessageW(TabBox(dialog), CB_GETCURSEL, 0, 0)); }

std::u16string ItemText(HWND dialog, int item, int limit) {
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, item, text, limit + 1);
  return text;
}

TabListRow MakeRow(LONG position, BYTE kind) {
  TabListRow row{position, {}, kind};
  // At most 10 characters are copied into the 11 of the row; the last one stays zero from the
  // initialisation and ends the text.
  std::u16string text = FormatThousandths(position).substr(0, 10);
  std::copy(text.begin(), text.end(), row.text);
  return row;
}

// Inserts the row after every row at or before its position, with its item at that index.
void InsertRow(HWND dialog, const ParagraphDialogRecord& r, const TabListRow& row) {
  Rows rows(r.tabList);
  int count = RowCount(dialog), at = 0;
  // The move below shifts rows up by one place, so a full block of 255 has no room for it.
  if (!rows || count >= kTabListRows) return;
  while (at < count && rows[at].position <= row.position) ++at;
  // With positions 500, 1000 and 2000, a new 1000 gets index 2: the equal one stays before it, and
  // the one row from index 2 moves to 3.
  std::memmove(&rows[at + 1], &rows[at], sizeof(TabListRow) * size_t(count - at));
  rows[at] = row;
  // The row is in the block before the box gets its item, so a draw during this message finds it.
  // The item carries no text, since DrawTabItem takes it from the row.
  SendMessageW(TabBox(dialog), CB_INSERTSTRING, WPARAM(at), 0);
}

void RemoveRow(HWND dialog, const ParagraphDialogRecord& r, int at) {
  Rows rows(r.tabList);
  int count = RowCount(dialog);
  // An index of -1, the answer for no selection or no match, leaves the list as it is.
  if (!rows || at < 0 || at >= count) return;
  std::memmove(&rows[at], &rows[at + 1], sizeof(TabListRow) * size_t(count - at - 1));
  SendMessageW(TabBox(dialog), CB_DELETESTRING, WPARAM(at), 0);
}

// Compares for the exact position and gives the first match, or -1; of two stops at one position
// the later is not found.
int RowAt(HWND dialog, const ParagraphDialogRecord& r, LONG position) {
  Rows rows(r.tabList);
  for (int i = 0; rows && i < RowCount(dialog); ++i)
    if (rows[i].position == position) return i;
  return -1;
}

BYTE ChosenKind(HWND dialog) {
  for (BYTE kind = 0; kind < 4; ++kind)
    if (IsDlgButtonChecked(dialog, kTabTypes[kind])) return kind;
  return kTabLeft;
}

template <size_t N>
int CheckedIndex(HWND dialog, const WORD (&ids)[N]) {
  // With no button checked the answer is 0, which means left alignment or single spacing.
  for (size_t i = 0; i < N; ++i)
    if (IsDlgButtonChecked(dialog, ids[i])) return int(i);
  return 0;
}

// Add and Delete follow the typed value: a listed position can be deleted, a new one added.
void UpdateTabButtons(HWND dialog, const ParagraphDialogRecord& r) {
  // The text is read apart from the value, so that an empty box keeps Add disabled whatever number
  // it reads as.
  std::u16string text = ItemText(dialog, kTabBox, kMeasureLimit);
  bool listed = RowAt(dialog, r, ReadThousandths(dialog, kTabBox, kMeasureLimit)) >= 0;
  EnableWindow(GetDlgItem(dialog, kTabAdd), !listed && !text.empty());
  EnableWindow(GetDlgItem(dialog, kTabDelete), listed);
}

void ReadEngineTabs(HWND dialog, const ParagraphDialogRecord& r) {
  HGLOBAL copy = nullptr;
  if (!ToEngine(r, IWM_GETPARAGRAPHTABS, 0, LPARAM(&copy)) || !copy) return;
  if (auto* table = static_cast<const BYTE*>(GlobalLock(copy))) {
    LONG width = TextWidth(r), left = 0;
    // The left indent is looked up in a pass of its own, because the first-line entry needs it and
    // may stand before it in the table.
    for (size_t i = 0; i < table[0]; ++i)
      if (TabEntryAt(table, i).kind == kIndentLeft) left = TabEntryAt(table, i).unitPosition;
    for (size_t i = 0; i < table[0]; ++i) {
      TabEntry e = TabEntryAt(table, i);
      if (e.kind <= kTabCentred) InsertRow(dialog, r, MakeRow(e.unitPosition, e.kind));
      if (e.kind == kIndentLeft) SetDlgItemThousandths(dialog, kParaLeft, e.unitPosition);
      if (e.kind == kIndentRight) SetDlgItemThousandths(dialog, kParaRight, width - e.unitPosition);
      if (e.kind == kIndentFirst) SetDlgItemThousandths(dialog, kParaFirstLine, e.unitPosition - left);
    }
    GlobalUnlock(copy);
  }
  GlobalFree(copy);
}

INT_PTR OnInitDialog(HWND dialog, ParagraphDialogRecord* r) {
  if (!r) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  SetPropW(dialog, kParameterProperty, HANDLE(r));
  r->editFont = SetDialogEditFonts(dialog);
  r->tabList = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TabListRow) * kTabListRows);
  // Four consecutive bitmaps in the order of the tab kinds, so that a row's kind is the index of
  // its icon.
  for (int i = 0; i < 4; ++i) r->kindIcons[i] = LoadBitmapW(LibraryInstance(), MAKEINTRESOURCEW(26 + i));
  // Zero stands in for an indent the engine's table does not list; ReadEngineTabs overwrites those
  // it finds.
  for (WORD item : {kParaLeft, kParaRight, kParaFirstLine}) SetDlgItemThousandths(dialog, item, 0);
  SetDlgItemThousandths(dialog, kStandardTab, LONG(WORD(ToEngine(*r, IWM_GETSTANDARDTAB))));
  LRESULT alignment = ToEngine(*r, IWM_GETALIGNMENT), spacing = ToEngine(*r, IWM_GETSPACING);
  // An engine value outside 1 to 3 selects left, which also keeps the index within the table.
  CheckRadioButton(dialog, kAlignLeft, kAlignJustify, kAlignments[alignment >= 1 && alignment <= 3 ? alignment : 0]);
  CheckRadioButton(dialog, kSpacingSingle, kSpacingDouble, kSpacings[spacing == 1 || spacing == 2 ? spacing : 0]);
  CheckRadioButton(dialog, kTabTypeLeft, kTabTypeDecimal, kTabTypeLeft);
  ReadEngineTabs(dialog, *r);
  EnableWindow(GetDlgItem(dialog, kTabDeleteAll), RowCount(dialog) > 0);
  EnableWindow(GetDlgItem(dialog, kTabDelete), FALSE);
  EnableWindow(GetDlgItem(dialog, kTabAdd), FALSE);
  CenterDialogOverParent(GetWindow(dialog, GW_OWNER), dialog);
  return TRUE;
}

// The table IWM_SETPARAGRAPHTABS takes: the count, a zero byte, then the entries.
void SendTabTable(HWND dialog, const ParagraphDialogRecord& r, bool indents, LONG left, LONG right, LONG first) {
  // The count goes into one byte: 252 rows, where Add stops, and the 3 indents make 255.
  int rows = RowCount(dialog), count = rows + (indents ? 3 : 0);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, AttributesSize(size_t(count)));
  auto* table = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (!table) {
    if (block) GlobalFree(block);
    return;
  }
  table[0] = BYTE(count);
  size_t at = 0;
  LONG width = TextWidth(r);
  if (indents) {
    SetTabEntry(table, at++, TabEntry{0, left, kIndentLeft, {}});
    SetTabEntry(table, at++, TabEntry{0, left + first, kIndentFirst, {}});
    SetTabEntry(table, at++, TabEntry{0, width - right, kIndentRight, {}});
  }
  Rows list(r.tabList);
  for (int i = 0; list && i < rows; ++i) SetTabEntry(table, at++, TabEntry{0, list[i].position, list[i].kind, {}});
  // The block is freed right after, so the table is valid for the engine only during this message.
  ToEngine(r, IWM_SETPARAGRAPHTABS, 0, LPARAM(table));
  GlobalUnlock(block);
  GlobalFree(block);
}

// Redrawing and word wrap are off while the settings change, and the old wrap value comes back
// before the tab table is sent. Both have to be restored on every path that leaves here.
void OnOk(HWND dialog, const ParagraphDialogRecord& r) {
  LRESULT wrap = ToEngine(r, IWM_GETWORDWRAP);
  LONG left = ReadThousandths(dialog, kParaLeft, kMeasureLimit),
       right = ReadThousandths(dialog, kParaRight, kMeasureLimit),
       first = ReadThousandths(dialog, kParaFirstLine, kMeasureLimit);
  ToEngine(r, WM_SETREDRAW, FALSE);
  ToEngine(r, IWM_SETWORDWRAP, 0);
  LONG standard = ReadThousandths(dialog, kStandardTab, kMeasureLimit);
  WORD tab = WORD(standard < 0 ? -standard : standard);
  // Compared before the new value is set; afterwards the engine would report the new one and no
  // change would be seen.
  bool tabChanged = tab != WORD(ToEngine(r, IWM_GETSTANDARDTAB));
  ToEngine(r, IWM_SETSTANDARDTAB, tab);
  const WPARAM alignments[] = {0, 1, 2, 3};  // left, right, centred, justified
  ToEngine(r, IWM_SETALIGNMENT, alignments[CheckedIndex(dialog, kAlignments)]);
  ToEngine(r, IWM_SETSPACING, WPARAM(CheckedIndex(dialog, kSpacings)));
  ToEngine(r, IWM_SETWORDWRAP, WPARAM(wrap));
  // The three indent entries go along when at least one of the fields is nonzero; otherwise the
  // table holds the tab stops alone.
  SendTabTable(dialog, r, left || right || first, left, right, first);
  if (tabChanged && wrap) ToEngine(r, IWM_REFORMATALL);
  ToEngine(r, WM_SETREDRAW, TRUE);
  EndDialog(dialog, IDOK);
}

// The common end of Add, Delete and Delete All, since each changes the row count and what the
// typed value matches.
void FocusTabBox(HWND dialog, const ParagraphDialogRecord& r) {
  EnableWindow(GetDlgItem(dialog, kTabDeleteAll), RowCount(dialog) > 0);
  SetFocus(TabBox(dialog));
  UpdateTabButtons(dialog, r);
}

void OnAdd(HWND dialog, const ParagraphDialogRecord& r) {
  LONG value = ReadThousandths(dialog, kTabBox, kMeasureLimit);
  SetDlgItemThousandths(dialog, kTabBox, value);
  // Stops at 252 rather than at the block's 255 rows, to leave room for the indents in the table's
  // count.
  if (RowCount(dialog) >= kTabListLimit) {
    MessageBeep(MB_OK);
    return;
  }
  InsertRow(dialog, r, MakeRow(value, ChosenKind(dialog)));
  FocusTabBox(dialog, r);
}

void OnDelete(HWND dialog, const ParagraphDialogRecord& r) {
  int at = SelectedRow(dialog);
  // A selected row goes first; without one the typed position decides, and when it matches no row
  // RemoveRow does nothing.
  if (at < 0) at = RowAt(dialog, r, ReadThousandths(dialog, kTabBox, kMeasureLimit));
  RemoveRow(dialog, r, at);
  FocusTabBox(dialog, r);
}

void OnTabSelected(HWND dialog, const ParagraphDialogRecord& r) {
  int at = SelectedRow(dialog);
  Rows rows(r.tabList);
  if (at >= 0 && rows) {
    // The items have no text of their own, so the edit part is filled from the row.
    SetDlgItemTextW(dialog, kTabBox, rows[at].text);
    CheckRadioButton(dialog, kTabTypeLeft, kTabTypeDecimal, kTabTypes[rows[at].kind & 3]);
  }
  EnableWindow(GetDlgItem(dialog, kTabDelete), at >= 0);
}

void OnTabType(HWND dialog, const ParagraphDialogRecord& r) {
  int at = SelectedRow(dialog);
  Rows rows(r.tabList);
  // Without a selected row the button just sets the kind that the next Add takes.
  if (at < 0 || !rows) return;
  rows[at].kind = ChosenKind(dialog);
  InvalidateRect(TabBox(dialog), nullptr, TRUE);
}

void RewriteMeasure(HWND dialog, int item) {
  // An emptied tab box stays empty. Other fields are rewritten from the number read, and a
  // negative standard tab turns positive, as in OnOk.
  if (item == kTabBox && ItemText(dialog, item, kMeasureLimit).empty()) return;
  LONG value = ReadThousandths(dialog, item, kMeasureLimit);
  SetDlgItemThousandths(dialog, item, item == kStandardTab && value < 0 ? -value : value);
}

INT_PTR OnCommand(HWND dialog, ParagraphDialogRecord& r, WORD id, WORD code) {
  switch (id) {
    case IDOK: OnOk(dialog, r); return TRUE;
    case IDCANCEL: EndDialog(dialog, 0); return TRUE;
    case kTabAdd: OnAdd(dialog, r); return TRUE;
    case kTabDelete: OnDelete(dialog, r); return TRUE;
    case kTabDeleteAll:
      // Only the box is emptied. The old rows stay in the block, but with a count of 0 nothing
      // reads them, and later inserts overwrite them.
      SendMessageW(TabBox(dialog), CB_RESETCONTENT, 0, 0);
      FocusTabBox(dialog, r);
      return TRUE;
    case kTabBox:
      if (code == CBN_SELCHANGE) OnTabSelected(dialog, r);
      if (code == CBN_EDITCHANGE) UpdateTabButtons(dialog, r);
      if (code == CBN_KILLFOCUS) RewriteMeasure(dialog, id);
      return TRUE;
    case kTabTypeLeft:
    case kTabTypeRight:
    case kTabTypeCentered:
    case kTabTypeDecimal:
      if (code == BN_CLICKED) OnTabType(dialog, r);
      return TRUE;
    case kParaLeft:
    case kParaRight:
    case kParaFirstLine:
    case kStandardTab:
      if (code == EN_KILLFOCUS) RewriteMeasure(dialog, id);
      return TRUE;
  }
  return FALSE;
}

// The kind's icon 4 pixels in, vertically centred, and the row's text 20 pixels in.
void DrawTabItem(const ParagraphDialogRecord& r, const DRAWITEMSTRUCT& item) {
  bool selected = item.itemState & ODS_SELECTED;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  Rows rows(r.tabList);
  // The background is painted before this test, because a draw for an empty box comes with item
  // -1.
  if (int(item.itemID) < 0 || int(item.itemID) >= kTabListRows || !rows) return;
  const TabListRow& row = rows[int(item.itemID)];
  if (HBITMAP icon = r.kindIcons[row.kind & 3]) {
    BITMAP b{};
    GetObjectW(icon, sizeof b, &b);
    DrawBitmapRop(item.hDC, item.rcItem.left + 4, (item.rcItem.top + item.rcItem.bottom - b.bmHeight) / 2, icon,
                  SRCCOPY);
  }
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = item.rcItem;
  text.left += 20;
  DrawTextW(item.hDC, row.text, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// The handles are set to null after release and the property goes last, so later messages find no
// record and are not handled.
void OnDestroy(HWND dialog, ParagraphDialogRecord& r) {
  if (r.editFont) DeleteObject(r.editFont);
  if (r.tabList) GlobalFree(r.tabList);
  for (HBITMAP& icon : r.kindIcons)
    if (icon) DeleteObject(icon);
  r.editFont = nullptr;
  r.tabList = nullptr;
  for (HBITMAP& icon : r.kindIcons) icon = nullptr;
  RemovePropW(dialog, kParameterProperty);
}

}  // namespace

INT_PTR CALLBACK ParagraphDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog(dialog, reinterpret_cast<ParagraphDialogRecord*>(lParam));
  ParagraphDialogRecord* r = RecordOf(dialog);
  if (!r) return FALSE;
  switch (message) {
    case WM_COMMAND: return OnCommand(dialog, *r, LOWORD(wParam), HIWORD(wParam));
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = HIWORD(GetDialogBaseUnits()) - 3;
      return TRUE;
    case WM_DRAWITEM: DrawTabItem(*r, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_CTLCOLORBTN:
    // The text background matches the stock brush, and a stock brush needs no release.
    case WM_CTLCOLORSTATIC: SetBkColor(HDC(wParam), RGB(192, 192, 192)); return INT_PTR(GetStockObject(LTGRAY_BRUSH));
    case WM_DESTROY: OnDestroy(dialog, *r); return FALSE;
  }
  return FALSE;
}

INT_PTR RunParagraphDialog(HWND owner, HWND engineWindow) {
  // The record may live on the stack, because the call returns only after the modal dialog has
  // ended.
  ParagraphDialogRecord record{engineWindow, nullptr, nullptr, {}};
  return DialogBoxParamW(LibraryInstance(), MAKEINTRESOURCEW(kParagraphDialog), owner, ParagraphDlgProc,
                         LPARAM(&record));
}

}  // namespace richpane
