// The formatting tool bar: its boxes over the layer's combo boxes (with subclassed edit fields and
// face list), the font lists behind them, the button rows and the codes to the owner.
#include "icon_bar.h"

#include "drawing.h"
#include "font_color_dialog.h"
#include "font_choice.h"
#include "font_lists.h"
#include "library.h"
#include "qvbase.h"
#include "tool_bitmaps.h"
#include "tool_button_row.h"
#include "window_block.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// Indexes into IconBarData::rows. This is not the order on screen: MakeRows places the tab type
// row before the marks row.
enum Row { kStyleRow, kAlignRow, kSpacingRow, kScriptRow, kMarksRow, kColourRow, kTabTypeRow, kRowCount };

// The state of one bar, kept in its window block and reached through Bar. The rows' fields hold
// the values exchanged with the owner, which for the alignment differ from the button numbers.
struct IconBarData {
  HWND rows[kRowCount];
  HWND faceBox, sizeBox, faceList;
  BYTE style, alignment, spacing, tabType;
  int marks;
  int arrowKey;    // Up or Down is held in a box's edit field
  int screenFont;  // the chosen face is a raster font: its sizes come from the screen
  HFONT boxFont;
  HDC printer;  // information context of the default printer, or null
  COLORREF colour;
  HLOCAL lists;  // FontChoiceLists
  CharFormat format;
  int quiet;  // the bar itself is changing a box: its notifications are not the user's
};
using Bar = LockedBlock<IconBarData>;

// While it lives, the boxes' notifications come from the bar's own changes.
class Quiet {
 public:
  // A counter and not a flag, because scopes nest: SetCharFormat holds one while FillSizeBox opens
  // another, and the inner end must not let notifications through.
  explicit Quiet(IconBarData& d) : d_(d) { ++d_.quiet; }
  ~Quiet() { --d_.quiet; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  IconBarData& d_;
};

// The first two tell a bar that is not a child window whom to notify and under which id. The
// others sit on the subclassed windows: the handle of the font lists and the previous window
// procedure.
constexpr WCHAR kHostProperty[] = u"RTC_HostHWND", kIdProperty[] = u"RTC_WindowID", kListProperty[] = u"LOPARAM",
                kEditProcProperty[] = u"RTC_EditProc";
constexpr int kBand = 32, kFaceX = 6, kFaceWidth = 120, kSizeWidth = 60, kGap = 6, kColourAfterMarks = 24;
constexpr int kFaceItemWidth = 160, kDroppedListHeight = 100;

// ---- bitmaps 1-25, shared by every bar

constexpr int kBarBitmaps = 25;
struct SharedBitmaps {
  int bars = 0;
  HBITMAP bitmaps[kBarBitmaps]{};
};
SharedBitmaps& Shared() {
  static SharedBitmaps shared;
  return shared;
}
// Ids start at 1 and the array at 0; the id must be within 1 to 25.
HBITMAP BarBitmap(int id) { return Shared().bitmaps[id - 1]; }

void LoadBarBitmaps() {
  SharedBitmaps& s = Shared();
  // Counts every bar but loads only for the first; each call needs one ReleaseBarBitmaps.
  if (s.bars++ > 0) return;
  for (int i = 0; i < kBarBitmaps; ++i)
    s.bitmaps[i] =
        HBITMAP(LoadImageW(LibraryInstance(), MAKEINTRESOURCEW(i + 1), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
}

void ReleaseBarBitmaps() {
  SharedBitmaps& s = Shared();
  if (--s.bars > 0) return;
  for (HBITMAP& b : s.bitmaps) {
    // Reached when the last bar goes. The handles are cleared so that none is left pointing to a
    // deleted bitmap.
    if (b) DeleteObject(b);
    b = nullptr;
  }
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  // A bitmap that failed to load measures 0 by 0.
  if (bitmap) GetObjectW(bitmap, sizeof bm, &bm);
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// ---- the font lists

using Lists = LockedBlock<FontChoiceLists>;

// The display for a raster face, else the printer (the display without one).
HDC SizesContext(const IconBarData& d, bool raster, bool& release) {
  // `release` tells the caller whether the context came from GetDC and must go back. The printer
  // context belongs to the bar and stays open.
  release = raster || !d.printer;
  return release ? GetDC(nullptr) : d.printer;
}

void EnumIconBarSizes(IconBarData& d, FontChoiceLists& l, const WCHAR* face) {
  // The old rows are freed first, because the enumeration fills the same list again.
  FreeBlock(l.sizes, l.sizeCount);
  bool release;
  HDC dc = SizesContext(d, d.screenFont, release);
  // The enumeration callback is handed only the lists, so the raster flag reaches it through them.
  l.screenFont = d.screenFont;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // At most 31 characters are copied, so the zeroed structure keeps its terminator.
  std::memcpy(lf.lfFaceName, face, std::min<size_t>(lstrlenW(face), LF_FACESIZE - 1) * 2);
  EnumFontFamiliesExW(dc, &lf, EnumFontSizesProc, LPARAM(&l), 0);
  if (release) ReleaseDC(nullptr, dc);
}

std::u16string WindowText(HWND window) {
  WCHAR text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

void FillSizeBox(IconBarData& d, const FontChoiceLists& l) {
  Quiet quiet(d);
  // CB_RESETCONTENT also empties the edit field, so its text is saved here and selected or written
  // back at the end.
  std::u16string typed = WindowText(d.sizeBox);
  SendMessageW(d.sizeBox, CB_RESETCONTENT, 0, 0);
  if (l.faceCount) {
    // The choice between standard sizes and enumerated rows must be the same in SelectIconBarSize,
    // which reads an item number back as an index into one of the two.
    if (StandardSizes(l))
      for (int points : StandardFontSizes)
        SendMessageW(d.sizeBox, CB_ADDSTRING, 0, LPARAM(FormatSizeText(points * 4).c_str()));
    else
      for (const SizeListRow& row : Sizes(l))
        SendMessageW(d.sizeBox, CB_ADDSTRING, 0, LPARAM(FormatSizeText(row.quarterPoints).c_str()));
  }
  // The whole text has to match, so "1" does not select "10".
  LRESULT again = SendMessageW(d.sizeBox, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(typed.c_str()));
  if (again >= 0) SendMessageW(d.sizeBox, CB_SETCURSEL, WPARAM(again), 0);
  else SetWindowTextW(d.sizeBox, typed.c_str());
}

void SelectIconBarSize(IconBarData& d, const FontChoiceLists& l, int k) {
  std::vector<SizeListRow> sizes = Sizes(l);
  if (StandardSizes(l)) {
    if (k < 0 || k >= int(std::size(StandardFontSizes))) return;
    // The first enumerated row only supplies the font; size and height are replaced below.
    if (!sizes.empty()) TakeFont(d.format, sizes[0].font);
    d.format.size = WORD(StandardFontSizes[k] * 4);
    // Points times dpi over 72, rounded to the nearest pixel: 11 points at 600 dpi give (600 * 11
    // * 2 + 72) / 144 = 92.
    d.format.font.lfHeight = (l.printerDpi * StandardFontSizes[k] * 2 + 72) / 144;
  } else if (k >= 0 && k < int(sizes.size())) {
    TakeFont(d.format, sizes[k].font);
    d.format.size = sizes[k].quarterPoints;
  }
}

// A typed size that is not a list item.
void TakeTypedSize(IconBarData& d, const FontChoiceLists& l, int quarterPoints) {
  std::vector<SizeListRow> sizes = Sizes(l);
  if (!sizes.empty()) TakeFont(d.format, sizes[0].font);
  // A raster face has its sizes from the screen, so its height is counted in screen pixels.
  int dpi = d.screenFont ? l.screenDpi : l.printerDpi;
  d.format.size = WORD(quarterPoints);
  // Quarter points times dpi over 288, rounded: 42 (10.5 points) at 96 dpi gives (8064 + 288) /
  // 576 = 14.
  d.format.font.lfHeight = (quarterPoints * dpi * 2 + 288) / 576;
}

void RebuildSizes(IconBarData& d, FontChoiceLists& l, const WCHAR* face) {
  EnumIconBarSizes(d, l, face);
  FillSizeBox(d, l);
}

void SelectCurrentSize(IconBarData& d, const FontChoiceLists& l) {
  LRESULT current = SendMessageW(d.sizeBox, CB_GETCURSEL, 0, 0);
  // When the size box has no selected item, the first size is taken.
  SelectIconBarSize(d, l, current < 0 ? 0 : int(current));
}

void FillFaces(HWND bar, IconBarData& d) {
  Lists l(d.lists);
  if (!l) return;
  // The old rows go before the enumerations below add new ones; the sizes are rebuilt at the end
  // from the face text.
  FreeBlock(l->faces, l->faceCount);
  FreeBlock(l->sizes, l->sizeCount);
  HDC screen = GetDC(nullptr);
  l->screenDpi = WORD(GetDeviceCaps(screen, LOGPIXELSY));
  // Without a printer the display supplies the "printer" resolution too, so later height
  // calculations still have one.
  HDC info = d.printer ? d.printer : screen;
  l->printerDpi = WORD(GetDeviceCaps(info, LOGPIXELSY));
  l->printerTextCaps = WORD(GetDeviceCaps(info, TEXTCAPS));
  LOGFONTW any{};
  any.lfCharSet = DEFAULT_CHARSET;
  // Printer faces are collected first, then the screen's. The lists' screenFont tells the callback
  // which pass is running.
  if (d.printer) {
    l->screenFont = 0;
    EnumFontFamiliesExW(d.printer, &any, EnumFaceNamesProc, LPARAM(&*l), 0);
  }
  l->screenFont = 1;
  EnumFontFamiliesExW(screen, &any, EnumFaceNamesProc, LPARAM(&*l), 0);
  ReleaseDC(nullptr, screen);
  Quiet quiet(d);
  bool visible = IsWindowVisible(bar);
  // Redrawing is stopped so that a visible box does not flicker while it is filled; it must be
  // switched on again and the box invalidated below.
  if (visible) SendMessageW(d.faceBox, WM_SETREDRAW, FALSE, 0);
  std::u16string typed = WindowText(d.faceBox);
  SendMessageW(d.faceBox, CB_RESETCONTENT, 0, 0);
  std::vector<FaceListRow> faces = Faces(*l);
  // The box is created without CBS_SORT, so an item's number is also its row in Faces().
  // ChooseFace and OnDrawFaceItem depend on that.
  for (const FaceListRow& row : faces) SendMessageW(d.faceBox, CB_ADDSTRING, 0, LPARAM(row.faceName));
  // Removing the selection clears the edit field, so the saved text can only be written after it.
  SendMessageW(d.faceBox, CB_SETCURSEL, WPARAM(-1), 0);
  SetWindowTextW(d.faceBox, typed.c_str());
  if (visible) {
    SendMessageW(d.faceBox, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(d.faceBox, nullptr, TRUE);
  }
  d.screenFont = !faces.empty() && faces[0].raster;
  RebuildSizes(d, *l, typed.c_str());
  SendMessageW(d.faceBox, CB_LIMITTEXT, LF_FACESIZE, 0);
}

// ---- codes to the owner

void Notify(HWND bar, WORD code) {
  HWND target;
  WORD id;
  // A child bar reports to its parent like any control. Other bars take target and id from window
  // properties, and without a host property nobody is told.
  if (GetWindowLongW(bar, GWL_STYLE) & WS_CHILD) {
    target = GetParent(bar);
    id = WORD(GetDlgCtrlID(bar));
  } else {
    target = HWND(GetPropW(bar, kHostProperty));
    id = WORD(INT_PTR(GetPropW(bar, kIdProperty)));
  }
  if (target) SendMessageW(target, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(bar));
}

// ---- the boxes

void ChooseFace(HWND bar, bool selectionChange) {
  bool notify;
  {
    Bar d(bar);
    Lists l(d->lists);
    // A change made by the bar itself ends here, which keeps the SetWindowTextW and CB_SETCURSEL
    // calls from starting this again.
    if (!l || d->quiet) return;
    Quiet quiet(*d);
    std::vector<FaceListRow> faces = Faces(*l);
    WCHAR name[LF_FACESIZE] = {};
    if (selectionChange) {
      int index = int(SendMessageW(d->faceBox, CB_GETCURSEL, 0, 0));
      if (index < 0 || index >= int(faces.size())) return;
      std::memcpy(name, faces[index].faceName, sizeof name);
      d->screenFont = int(faces[index].raster);
      SetWindowTextW(d->faceBox, name);
      l->chosenFace = index;
    } else {
      // Typed text may be only the start of a name. Then no face is chosen and screenFont keeps
      // its value, but the text still goes into the format.
      GetWindowTextW(d->faceBox, name, LF_FACESIZE);
      l->chosenFace = FindFace(*l, name);
      if (l->chosenFace >= 0) d->screenFont = int(faces[l->chosenFace].raster);
    }
    SetFaceName(d->format, name);
    RebuildSizes(*d, *l, name);
    SelectCurrentSize(*d, *l);
    // Only a choice from the list is reported at once. Typing and stepping with the arrow keys
    // change just the bar's format, until Enter or Tab confirms it in OnFaceKey.
    notify = selectionChange && !d->arrowKey;
  }
  // Sent after the block's scope has closed, because the owner may send the bar messages of its
  // own while it handles this.
  if (notify) Notify(bar, IBN_FACE);
}

void OnFaceKey(HWND bar, const BoxKey& key) {
  {
    Bar d(bar);
    d->arrowKey = 0;
    // Escape only ends the arrow-key state; nothing is confirmed or reported.
    if (key.key == VK_ESCAPE) return;
    Lists l(d->lists);
    if (!l) return;
    Quiet quiet(*d);
    WCHAR name[LF_FACESIZE] = {};
    GetWindowTextW(d->faceBox, name, LF_FACESIZE);
    l->chosenFace = FindFace(*l, name);
    if (l->chosenFace >= 0) d->screenFont = int(Faces(*l)[l->chosenFace].raster);
    // Index -1 clears the edit field, so the name is written back after this, not before.
    SendMessageW(d->faceBox, CB_SETCURSEL, WPARAM(l->chosenFace), 0);
    SetWindowTextW(d->faceBox, name);
    SetFaceName(d->format, name);
    RebuildSizes(*d, *l, name);
    SelectCurrentSize(*d, *l);
  }
  Notify(bar, IBN_FACE);
  // The owner has the face before the focus moves on. The block is opened anew, since the one
  // above was closed for Notify.
  if (key.key == VK_TAB) {
    Bar d(bar);
    SetFocus(d->sizeBox);
  }
}

// Applies the size box's text to the format; false when it is neither an item nor a size.
bool ApplySizeText(IconBarData& d, const FontChoiceLists& l, const std::u16string& text) {
  // An exact list item wins over parsing, so its enumerated font is used and not one scaled from
  // the first row.
  LRESULT item = SendMessageW(d.sizeBox, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
  if (item >= 0) {
    SelectIconBarSize(d, l, int(item));
    return true;
  }
  int quarters = ParseSizeText(text);
  if (!quarters) return false;
  TakeTypedSize(d, l, quarters);
  return true;
}

void OnSizeChange(HWND bar, bool selectionChange) {
  bool notify;
  {
    Bar d(bar);
    Lists l(d->lists);
    if (!l || d->quiet) return;
    Quiet quiet(*d);
    std::u16string text;
    if (selectionChange) {
      LRESULT k = SendMessageW(d->sizeBox, CB_GETCURSEL, 0, 0);
      if (k < 0) return;
      // The text is taken from the list, since the edit field may still hold the previous size
      // when CBN_SELCHANGE arrives.
      WCHAR item[32] = {};
      SendMessageW(d->sizeBox, CB_GETLBTEXT, WPARAM(k), LPARAM(item));
      text = item;
      SetWindowTextW(d->sizeBox, item);
    } else {
      text = WindowText(d->sizeBox);
      int quarters = ParseSizeText(text);
      // Only the text for the lookup is put into standard form; the field is left alone while the
      // user types. "010" is thus looked up as "10".
      if (quarters) text = FormatSizeText(quarters);
    }
    // The result is not needed: text that is no size yet leaves the format as it was.
    ApplySizeText(*d, *l, text);
    notify = selectionChange && !d->arrowKey;
  }
  if (notify) Notify(bar, IBN_SIZE);
}

void RewriteSizeText(IconBarData& d) {
  Quiet quiet(d);
  int quarters = ParseSizeText(WindowText(d.sizeBox));
  // Rounds what was typed to quarters: with a comma as separator "10,4" becomes "10,50". Text that
  // is no size stays.
  if (quarters) SetWindowTextW(d.sizeBox, FormatSizeText(quarters).c_str());
}

void OnSizeKey(HWND bar, const BoxKey& key) {
  bool accepted = false;
  {
    Bar d(bar);
    d->arrowKey = 0;
    // Tab only moves the focus; the size is applied and reported on Enter.
    if (key.key == VK_TAB) {
      SetFocus(d->faceBox);
      return;
    }
    if (key.key != VK_RETURN) return;
    Lists l(d->lists);
    if (!l) return;
    RewriteSizeText(*d);
    accepted = ApplySizeText(*d, *l, WindowText(d->sizeBox));
    // A refused size keeps the focus in the box and is not reported.
    if (!accepted) {
      MessageBeep(MB_OK);
      SetFocus(d->sizeBox);
    }
  }
  if (accepted) Notify(bar, IBN_SIZE);
}

void SetCharFormat(IconBarData& d, bool printerHeights, const CharFormat& format) {
  Lists l(d.lists);
  if (!l) return;
  Quiet quiet(d);
  d.format = format;
  // A format without a size gets it from the font height, by the resolution of the device that
  // height was meant for. lfHeight may be negative, hence the absolute value.
  if (!d.format.size)
    d.format.size =
        PixelsToQuarterPoints(printerHeights ? l->printerDpi : l->screenDpi, WORD(std::abs(d.format.font.lfHeight)));
  WCHAR name[LF_FACESIZE] = {};
  // The last character is left out so that the name stays terminated.
  std::memcpy(name, d.format.font.lfFaceName, sizeof name - 2);
  int index = FindFace(*l, name);
  l->chosenFace = index;
  // A face that is not in the list counts as a screen font exactly when the heights were not given
  // for the printer.
  if (index >= 0) d.screenFont = int(Faces(*l)[index].raster);
  else d.screenFont = !printerHeights;
  SendMessageW(d.faceBox, CB_SETCURSEL, WPARAM(index), 0);
  SetWindowTextW(d.faceBox, name);
  // Emptied first, or FillSizeBox would save the previous size and put it back.
  SetWindowTextW(d.sizeBox, u"");
  RebuildSizes(d, *l, name);
  std::u16string size = FormatSizeText(d.format.size);
  LRESULT item = SendMessageW(d.sizeBox, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(size.c_str()));
  if (item >= 0) SendMessageW(d.sizeBox, CB_SETCURSEL, WPARAM(item), 0);
  else SetWindowTextW(d.sizeBox, size.c_str());
}

// ---- owner drawing of the face box

void DrawFaceIcon(HDC dc, const RECT& item, WORD types) {
  // Raster is tested before TrueType, and TrueType before device fonts; a face with none of these
  // flags gets no icon.
  int icon = (types & RASTER_FONTTYPE) ? 24 : (types & TRUETYPE_FONTTYPE) ? 20 : (types & DEVICE_FONTTYPE) ? 21 : 0;
  if (!icon) return;
  // The masks are 22 for 20, 23 for 21 and 25 for 24.
  HBITMAP image = BarBitmap(icon), mask = BarBitmap(icon == 24 ? 25 : icon + 2);
  SIZE size = BitmapSize(image);
  int y = item.top + (item.bottom - item.top - size.cy) / 2;
  // MERGEPAINT turns the pixels under the mask's black part white and leaves the others; SRCAND
  // then puts the image there. In the other order the image would be whitened.
  DrawBitmapRop(dc, item.left + kIconLeft, y, mask, MERGEPAINT);
  DrawBitmapRop(dc, item.left + kIconLeft, y, image, SRCAND);
}

void OnDrawFaceItem(IconBarData& d, const DRAWITEMSTRUCT& item) {
  Lists l(d.lists);
  // An item number of -1, used for an empty box, is a huge unsigned value and is stopped here as
  // well.
  if (!l || item.itemID >= l->faceCount) return;
  FaceListRow row = Faces(*l)[item.itemID];
  bool selected = item.itemState & ODS_SELECTED;
  HBRUSH back = GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  FillRect(item.hDC, &item.rcItem, back);
  DrawFaceIcon(item.hDC, item.rcItem, row.fontTypes);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = item.rcItem;
  text.left += kNameLeft;
  DrawTextW(item.hDC, row.faceName, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // Drawing the highlighted row already updates the flag, before any selection change is reported.
  if (selected) d.screenFont = int(row.raster);
}

// ---- subclassing

WNDPROC OldProc(HWND window) { return WNDPROC(GetPropW(window, kEditProcProperty)); }

void Subclass(HWND window, WNDPROC procedure) {
  if (!window) return;
  // The old procedure is stored before the new one is installed, because the new one looks it up
  // on every message.
  SetPropW(window, kEditProcProperty, HANDLE(GetWindowLongPtrW(window, GWLP_WNDPROC)));
  SetWindowLongPtrW(window, GWLP_WNDPROC, LONG_PTR(procedure));
}

// The drop-down list of a combo box.
HWND DropDownList(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(combo, &info) ? info.hwndList : nullptr;
}

// The edit field's parent is the combo box, and that one's parent is the bar.
HWND BarOfEdit(HWND edit) { return GetParent(GetParent(edit)); }

// The edit fields of both boxes: Tab, Enter and Escape go to the bar at the key's release.
LRESULT BoxEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT keyMessage) {
  WNDPROC old = OldProc(edit);
  HWND bar = BarOfEdit(edit);
  switch (message) {
    // Keeps a dialog's keyboard handling from taking Tab, Enter and Escape.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
      {
        Bar d(bar);
        // Set anew at each key press, so any key other than Up and Down clears it.
        if (d) d->arrowKey = wParam == VK_UP || wParam == VK_DOWN;
      }
      // Swallowed here and as WM_CHAR, and acted on at WM_KEYUP, so a key that repeats while held
      // still counts once.
      if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
      if (wParam == VK_BACK) {
        // The deletion is done at once, and the WM_CHAR already waiting in the queue is then
        // removed, or one press would delete twice.
        CallWindowProcW(old, edit, WM_CHAR, VK_BACK, lParam);
        for (MSG m; PeekMessageW(&m, edit, WM_CHAR, WM_CHAR, PM_REMOVE);) {
        }
        return 0;
      }
      break;
    }
    case WM_CHAR:
      if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
      break;
    case WM_KEYUP:
      if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) {
        BoxKey key{GetParent(edit), UINT(wParam)};
        // `key` is a local, which works because SendMessageW returns only after the bar has
        // handled it.
        SendMessageW(bar, keyMessage, WPARAM(GetDlgCtrlID(GetParent(edit))), LPARAM(&key));
        return 0;
      }
      break;
    case WM_NCDESTROY: {
      // `old` was read on entry, so the message still reaches the former procedure after the
      // property is gone.
      RemovePropW(edit, kEditProcProperty);
      SetWindowLongPtrW(edit, GWLP_WNDPROC, LONG_PTR(old));
      break;
    }
    default: break;
  }
  return CallWindowProcW(old, edit, message, wParam, lParam);
}

LRESULT FaceListText(HWND list, UINT message, WPARAM wParam, LPARAM lParam, bool& answered) {
  answered = true;
  Lists l(HLOCAL(GetPropW(list, kListProperty)));
  if (!l) {
    // Without the font lists the caller lets the list box answer itself.
    answered = false;
    return 0;
  }
  std::vector<FaceListRow> faces = Faces(*l);
  switch (message) {
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
      if (wParam >= faces.size()) return LB_ERR;
      int length = lstrlenW(faces[wParam].faceName);
      if (message == LB_GETTEXT && lParam)
        std::memcpy(reinterpret_cast<WCHAR*>(lParam), faces[wParam].faceName, (length + 1) * sizeof(WCHAR));
      // The length excludes the terminator, though the copy includes it: the buffer needs one
      // character more.
      return length;
    }
    default: {
      // FindFace replaces the list box's own search, and the start item in wParam is not used. A
      // match also becomes the chosen face.
      int index = lParam ? FindFace(*l, reinterpret_cast<const WCHAR*>(lParam)) : -1;
      if (index < 0) return 0;
      l->chosenFace = index;
      return index;
    }
  }
}

// ---- layout of the children

HWND MakeRow(HWND bar, int id, WORD style, std::initializer_list<int> bitmaps, WORD imagePlacement, int x, int y,
             int width, int height, int pressed) {
  // Holds at most four buttons, so `bitmaps` must not be longer, nor empty, since the first one
  // sets the size for the row.
  ToolButtonRowSpec<4> rowRecord{};
  SIZE image = BitmapSize(BarBitmap(*bitmaps.begin()));
  rowRecord.count = BYTE(bitmaps.size());
  rowRecord.style = WORD(style | TBRS_FIXEDSIZE | TBRS_NOFOCUSRECT);
  rowRecord.buttonWidth = WORD(image.cx + 6);
  rowRecord.buttonHeight = WORD(image.cy + 6);
  int k = 0;
  for (int bitmap : bitmaps) {
    ToolButtonSpec& b = rowRecord.buttons[k];
    // A `pressed` of -1 matches no button, so the row starts with none down.
    b.state = WORD(TBB_ENABLED | (k == pressed ? TBB_PRESSED : 0));
    b.image = BarBitmap(bitmap);
    b.imagePlacement = imagePlacement;
    ++k;
  }
  return CreateWindowExW(0, u"QV100ToolsButton", u"", WS_CHILD | WS_VISIBLE, x, y, width, height, bar,
                         HMENU(INT_PTR(id)), HINSTANCE(GetWindowLongPtrW(bar, GWLP_HINSTANCE)), &rowRecord);
}

HWND MakeBox(HWND bar, int id, DWORD style, int x, int width, HFONT font) {
  HWND box =
      CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_AUTOHSCROLL | style, x, 0, width,
                      200, bar, HMENU(INT_PTR(id)), HINSTANCE(GetWindowLongPtrW(bar, GWLP_HINSTANCE)), nullptr);
  if (!box) return nullptr;
  SendMessageW(box, WM_SETFONT, WPARAM(font), FALSE);
  RECT r;
  GetWindowRect(box, &r);
  // The height follows from the font set above, so it is measured before centring: a box 21 high
  // in the band of 32 goes to y = 5.
  SetWindowPos(box, nullptr, x, (kBand - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return box;
}

// Creates the rows left to right; answers the right edge of the last one.
int MakeRows(HWND bar, IconBarData& d, int x) {
  SIZE big = BitmapSize(BarBitmap(5)), small = BitmapSize(BarBitmap(12));
  constexpr WORD centred = TBP_HCENTER | TBP_VCENTER, top = TBP_HCENTER | TBP_TOP;
  int w = big.cx, h = big.cy;
  // Four buttons of w + 6 less 2 pixels: with w = 16 the row is 86 wide. The style row starts with
  // nothing pressed, the radio rows with their first button.
  d.rows[kStyleRow] = MakeRow(bar, IBID_STYLE, TBRS_TOGGLE, {5, 6, 7, 8}, centred, x, 3, 4 * w - 2 + 24, h + 10, -1);
  x += 4 * w - 2 + 24 + kGap;
  d.rows[kAlignRow] = MakeRow(bar, IBID_ALIGN, TBRS_RADIO, {1, 2, 3, 4}, centred, x, 3, 4 * w - 2 + 24, h + 10, 0);
  x += 4 * w - 2 + 24 + kGap;
  d.rows[kSpacingRow] = MakeRow(bar, IBID_SPACING, TBRS_RADIO, {9, 10, 11}, centred, x, 3, 3 * w - 1 + 18, h + 10, 0);
  x += 3 * w - 1 + 18 + kGap;
  d.rows[kScriptRow] =
      MakeRow(bar, IBID_SCRIPT, TBRS_OPTIONALRADIO, {12, 13}, top, x, 1, small.cx + 6, 2 * small.cy + 12, -1);
  x += small.cx + 6 + kGap;
  d.rows[kTabTypeRow] =
      MakeRow(bar, IBID_TABTYPE, TBRS_RADIO, {14, 15, 16, 17}, top, x, 1, 2 * small.cx + 12, 2 * small.cy + 12, 0);
  x += 2 * small.cx + 12 + kGap;
  d.rows[kMarksRow] = MakeRow(bar, IBID_MARKS, TBRS_TOGGLE, {18}, centred, x, 3, w + 6, h + 10, -1);
  // A fixed step, unlike the others, which add the row's width and the gap.
  x += kColourAfterMarks;
  d.rows[kColourRow] = MakeRow(bar, IBID_COLOR, TBRS_PUSH, {19}, centred, x, 3, w + 6, h + 10, -1);
  return x + w + 6;
}

void Floating(HWND bar, int contentWidth) {
  // The client area wanted; AdjustWindowRectEx adds the frame for the bar's own styles.
  RECT r{0, 0, contentWidth + kGap, kBand};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongW(bar, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(bar, GWL_EXSTYLE)));
  SetWindowPos(bar, nullptr, 20, 20, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT OnCreate(HWND bar) {
  // Comes first, because MakeRows computes every position from the bitmap sizes.
  LoadBarBitmaps();
  if (!AttachWindowBlock(bar, sizeof(IconBarData))) {
    // Has to be done here: DestroyWindow leads to OnNcDestroy, which returns early when there is
    // no block and so does not release them a second time.
    ReleaseBarBitmaps();
    DestroyWindow(bar);
    return -1;
  }
  Bar d(bar);
  d->boxFont = CreateFontFromFields(-10, 0, 0, 0, 100, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, u"Tahoma");
  d->faceBox =
      MakeBox(bar, IBID_FACE, CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, kFaceX, kFaceWidth, d->boxFont);
  d->sizeBox = MakeBox(bar, IBID_SIZE, CBS_DROPDOWN, kFaceX + kFaceWidth + kGap, kSizeWidth, d->boxFont);
  d->faceList = DropDownList(d->faceBox);
  d->printer = CreateDefaultPrinterIC();
  d->lists = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, sizeof(FontChoiceLists));
  if (d->lists) {
    Lists l(d->lists);
    // The zeroed block would otherwise say that the first face is chosen.
    l->chosenFace = -1;
  }
  // 1001 is the id of a combo box's edit field; Subclass ignores a null window.
  Subclass(GetDlgItem(d->faceBox, 1001), FaceEditProc);
  Subclass(GetDlgItem(d->sizeBox, 1001), SizeEditProc);
  if (d->faceList) {
    // The list's procedure finds the font lists through this property, without going by way of the
    // bar.
    SetPropW(d->faceList, kListProperty, d->lists);
    Subclass(d->faceList, FaceListProc);
  }
  int right = MakeRows(bar, *d, kFaceX + kFaceWidth + kGap + kSizeWidth + kGap);
  // Needs the boxes, the printer context and the lists, so it comes after all of them.
  FillFaces(bar, *d);
  if (!(GetWindowLongW(bar, GWL_STYLE) & WS_CHILD)) Floating(bar, right);
  return 0;
}

void OnNcDestroy(HWND bar) {
  {
    Bar d(bar);
    if (!d) return;
    // The child windows are already gone at WM_NCDESTROY, so nothing uses the font or the lists
    // any more.
    if (d->boxFont) DeleteObject(d->boxFont);
    if (d->lists) {
      {
        // In a scope of its own, so that the lists are unlocked before LocalFree.
        Lists l(d->lists);
        FreeBlock(l->faces, l->faceCount);
        FreeBlock(l->sizes, l->sizeCount);
      }
      LocalFree(d->lists);
    }
  }
  FreeWindowBlock(bar);
  ReleaseBarBitmaps();
}

// ---- button rows

bool RowPressed(HWND row, int k) { return SendMessageW(row, TBRM_ISPRESSED, k, 0) != 0; }

BYTE StyleFromRows(const IconBarData& d) {
  BYTE style = 0;
  // Raised and lowered exclude each other here; raised is asked first.
  if (RowPressed(d.rows[kScriptRow], 0)) style |= kStyleRaised;
  else if (RowPressed(d.rows[kScriptRow], 1)) style |= kStyleLowered;
  // In the order of the row's buttons; SetStyle uses the same order.
  const BYTE bits[4] = {kStyleBold, kStyleItalic, kStyleUnderline, kStyleStrikeOut};
  for (int k = 0; k < 4; ++k)
    if (RowPressed(d.rows[kStyleRow], k)) style |= bits[k];
  return style;
}

// The code for a click in a row, 0 for none.
WORD OnRowClicked(HWND bar, IconBarData& d, int id) {
  switch (id) {
    case IBID_STYLE:
    case IBID_SCRIPT: d.style = StyleFromRows(d); return IBN_STYLE;
    case IBID_ALIGN: {
      LRESULT k = SendMessageW(d.rows[kAlignRow], TBRM_GETPRESSED, 0, 0);
      // Button to alignment value: the second button stands for 2 and the third for 1. The table
      // is its own inverse, so IBM_SETALIGNMENT uses the same numbers.
      const BYTE alignments[4] = {0, 2, 1, 3};
      if (k >= 0 && k < 4) d.alignment = alignments[k];
      return IBN_ALIGNMENT;
    }
    case IBID_SPACING: {
      LRESULT k = SendMessageW(d.rows[kSpacingRow], TBRM_GETPRESSED, 0, 0);
      if (k >= 0 && k < 3) d.spacing = BYTE(k);
      return IBN_SPACING;
    }
    case IBID_TABTYPE: d.tabType = BYTE(SendMessageW(d.rows[kTabTypeRow], TBRM_GETPRESSED, 0, 0)); return IBN_TABTYPE;
    case IBID_MARKS: d.marks = RowPressed(d.rows[kMarksRow], 0); return IBN_MARKS;
    case IBID_COLOR:
      // An answer of -1 from the dialog yields code 0, so the owner hears nothing.
      return ShowFontColorDialog(GetActiveWindow() ? GetActiveWindow() : bar, &d.colour) == -1 ? 0 : IBN_COLOR;
    default: return 0;
  }
}

void OnCommand(HWND bar, WORD id, WORD code) {
  if (id == IBID_FACE) {
    if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) ChooseFace(bar, code == CBN_SELCHANGE);
    return;
  }
  if (id == IBID_SIZE) {
    if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) OnSizeChange(bar, code == CBN_SELCHANGE);
    // Leaving the box only tidies its text; the format is not touched.
    if (code == CBN_KILLFOCUS) {
      Bar d(bar);
      RewriteSizeText(*d);
    }
    return;
  }
  if (code != TBRN_CLICKED) return;
  WORD notify;
  {
    Bar d(bar);
    notify = OnRowClicked(bar, *d, id);
  }
  if (notify) Notify(bar, notify);
}

// ---- the pushed state

void SetStyle(IconBarData& d, BYTE style) {
  if (style == d.style) return;
  const BYTE bits[4] = {kStyleBold, kStyleItalic, kStyleUnderline, kStyleStrikeOut};
  for (int k = 0; k < 4; ++k) SendMessageW(d.rows[kStyleRow], TBRM_SETPRESSED, k, (style & bits[k]) != 0);
  if (style & kStyleRaised) SendMessageW(d.rows[kScriptRow], TBRM_SETPRESSED, 0, 1);
  else if (style & kStyleLowered) SendMessageW(d.rows[kScriptRow], TBRM_SETPRESSED, 1, 1);
  // Only a script style that was on and is now off is released, by comparing with the old d.style;
  // that is why the field is updated last.
  if ((d.style & kStyleRaised) && !(style & kStyleRaised)) SendMessageW(d.rows[kScriptRow], TBRM_SETPRESSED, 0, 0);
  if ((d.style & kStyleLowered) && !(style & kStyleLowered)) SendMessageW(d.rows[kScriptRow], TBRM_SETPRESSED, 1, 0);
  d.style = style;
}

// `value` is what is stored and answered to the owner, `button` the one to press; they differ for
// the alignment. `stored` refers into the bar's block.
void PressIn(HWND row, BYTE& stored, BYTE value, int button) {
  if (value == stored) return;
  SendMessageW(row, TBRM_SETPRESSED, button, 1);
  stored = value;
}

void OnPaint(HWND bar) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(bar, &ps);
  RECT client;
  GetClientRect(bar, &client);
  struct Edge {
    int y;
    COLORREF colour;
  } edges[] = {{0, RGB(255, 255, 255)},
               {client.bottom - 3, RGB(127, 127, 127)},
               {client.bottom - 2, RGB(0, 0, 0)},
               {client.bottom - 1, RGB(255, 255, 255)}};
  for (const Edge& e : edges) DrawLine(dc, ps.rcPaint.left, e.y, ps.rcPaint.right, e.y, e.colour);
  EndPaint(bar, &ps);
}

LRESULT OnMouseActivate(HWND bar, LPARAM lParam) {
  HWND top = GetAncestor(bar, GA_ROOT);
  if (top == GetActiveWindow()) return MA_ACTIVATE;
  // The click that activates the window is eaten. Double clicks still in the queue are removed
  // with it, or they would ask for the font dialog.
  if (LOWORD(lParam) == HTCLIENT)
    for (MSG m; PeekMessageW(&m, bar, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_REMOVE) ||
                PeekMessageW(&m, bar, WM_RBUTTONDBLCLK, WM_RBUTTONDBLCLK, PM_REMOVE);) {
    }
  return MA_ACTIVATEANDEAT;
}

LRESULT OnBarMessage(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  Bar d(bar);
  switch (message) {
    case IBM_SETSTYLE: SetStyle(*d, BYTE(wParam)); return 0;
    case IBM_GETSTYLE: return d->style;
    case IBM_SETALIGNMENT: {
      const int buttons[4] = {0, 2, 1, 3};
      // The range is checked before wParam is used as an index; other values are ignored.
      if (wParam < 4) PressIn(d->rows[kAlignRow], d->alignment, BYTE(wParam), buttons[wParam]);
      return 0;
    }
    case IBM_GETALIGNMENT: return d->alignment;
    case IBM_SETSPACING:
      if (wParam < 3) PressIn(d->rows[kSpacingRow], d->spacing, BYTE(wParam), int(wParam));
      return 0;
    case IBM_GETSPACING: return d->spacing;
    case IBM_GETCOLOR: return d->colour;
    case IBM_SETCOLOR: d->colour = COLORREF(lParam); return 0;
    case IBM_GETMARKS: return d->marks;
    case IBM_SETMARKS:
      // Compared as yes or no, so going from 1 to 2 sends nothing to the row.
      if ((wParam != 0) != (d->marks != 0)) {
        SendMessageW(d->rows[kMarksRow], TBRM_SETPRESSED, 0, wParam != 0);
        d->marks = int(wParam);
      }
      return 0;
    case IBM_GETTABTYPE: return d->tabType;
    case IBM_SETTABTYPE:
      if (wParam < 4) PressIn(d->rows[kTabTypeRow], d->tabType, BYTE(wParam), int(wParam));
      return 0;
    case IBM_GETCHARFORMAT:
      if (d->faceBox && d->sizeBox && lParam) *reinterpret_cast<CharFormat*>(lParam) = d->format;
      return 0;
    case IBM_SETCHARFORMAT:
      if (lParam) SetCharFormat(*d, wParam != 0, *reinterpret_cast<const CharFormat*>(lParam));
      return 0;
    case IBM_SETSIZETEXT: {
      Quiet quiet(*d);
      // Changes only the shown text, not the stored format; Quiet keeps OnSizeChange from applying
      // it.
      SetWindowTextW(d->sizeBox, FormatSizeText(int(wParam)).c_str());
      return 0;
    }
    case IBM_CLOSEDROPDOWNS:
      SendMessageW(d->faceBox, CB_SHOWDROPDOWN, FALSE, 0);
      SendMessageW(d->sizeBox, CB_SHOWDROPDOWN, FALSE, 0);
      return 0;
    case IBM_REFRESHFONTS: FillFaces(bar, *d); return 0;
    case IBM_ISSCREENFONT: return d->screenFont;
    default: return 0;
  }
}

}  // namespace

std::u16string FormatSizeText(int q) {
  std::u16string text;
  auto append = [&text](int n) {
    std::u16string digits;
    // The test comes last so that 0 still yields one digit.
    do digits.insert(digits.begin(), char16_t(u'0' + n % 10)), n /= 10;
    while (n);
    text += digits;
  };
  append(q / 4);
  if (q % 4) {
    WCHAR separator[4] = {};
    GetProfileStringW(u"intl", u"sDecimal", u",", separator, 4);
    text += separator[0] ? separator[0] : u',';
    // The remainder is written in hundredths: 41 gives "10,25" and 42 "10,50" with a comma as
    // separator.
    append((q % 4) * 25);
  }
  return text;
}

int ParseSizeText(const std::u16string& text) {
  WCHAR separator[4] = {};
  GetProfileStringW(u"intl", u"sDecimal", u",", separator, 4);
  WCHAR point = separator[0] ? separator[0] : u',';
  long long whole = 0;
  int fraction = 0, fractionDigits = 0;
  bool afterSeparator = false;
  // Characters that are neither digits nor the first separator are skipped, so "12 pt" reads as
  // 12.
  for (char16_t c : text) {
    if (c == point && !afterSeparator) {
      afterSeparator = true;
    } else if (c >= u'0' && c <= u'9') {
      // The cap keeps a long row of digits from overflowing, and it is far above the limit checked
      // at the end.
      if (!afterSeparator) whole = std::min<long long>(whole * 10 + (c - u'0'), 100000);
      else if (fractionDigits < 2) fraction = fraction * 10 + (c - u'0'), ++fractionDigits;
    }
  }
  // A single digit means tenths: 5 after the separator is 50 hundredths.
  if (fractionDigits == 1) fraction *= 10;
  // Rounds to the nearest quarter, and 88 or more carries into the next point: "9,9" gives 36 + 4
  // = 40, which is 10 points.
  int quarters = fraction <= 12 ? 0 : fraction <= 37 ? 1 : fraction <= 62 ? 2 : fraction <= 87 ? 3 : 4;
  long long q = whole * 4 + quarters;
  // Accepts 1 to 511 quarters, so at most 127.75 points; 0 means refused.
  return q > 0 && q < 128 * 4 ? int(q) : 0;
}

LRESULT CALLBACK FaceEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return BoxEditProc(window, message, wParam, lParam, IBM_FACEKEY);
}

LRESULT CALLBACK SizeEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return BoxEditProc(window, message, wParam, lParam, IBM_SIZEKEY);
}

LRESULT CALLBACK FaceListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC old = OldProc(window);
  switch (message) {
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      bool answered;
      LRESULT result = FaceListText(window, message, wParam, lParam, answered);
      if (answered) return result;
      break;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
      // The position is changed before the list box sees it, which lets the open list be wider
      // than the box it belongs to.
      if (position->flags & SWP_SHOWWINDOW) {  // the list opens
        position->cx = kFaceItemWidth;
        position->cy = kDroppedListHeight;
      }
      break;
    }
    case WM_NCDESTROY:
      // Only the property goes; the lists themselves are freed by the bar in OnNcDestroy.
      RemovePropW(window, kListProperty);
      RemovePropW(window, kEditProcProperty);
      SetWindowLongPtrW(window, GWLP_WNDPROC, LONG_PTR(old));
      break;
    default: break;
  }
  return CallWindowProcW(old, window, message, wParam, lParam);
}

LRESULT CALLBACK IconBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return OnCreate(bar);
  if (message == WM_NCDESTROY) {
    OnNcDestroy(bar);
    return DefWindowProcW(bar, message, wParam, lParam);
  }
  // Messages also arrive before WM_CREATE and after the block is freed; the handlers below rely on
  // having one.
  if (!WindowBlock(bar)) return message >= WM_USER ? 0 : DefWindowProcW(bar, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: {
      Bar d(bar);
      if (d->printer) DeleteDC(d->printer);
      // Cleared so that nothing later takes the deleted context for a printer.
      d->printer = nullptr;
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_PAINT: OnPaint(bar); return 0;
    case WM_CTLCOLORLISTBOX: return LRESULT(GetStockObject(WHITE_BRUSH));
    case WM_COMMAND: OnCommand(bar, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_MEASUREITEM: {
      auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (item.CtlID != IBID_FACE) break;
      int base = HIWORD(GetDialogBaseUnits());
      // Item -1 is the box's own field, the others are list rows: a base height of 16 gives 15 and
      // 13. It is asked while MakeBox is still creating the box, so faceBox cannot be used here.
      item.itemHeight = UINT(item.itemID == UINT(-1) ? base - 1 : base - 3);
      item.itemWidth = kFaceItemWidth;
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.CtlID != IBID_FACE) break;
      Bar d(bar);
      OnDrawFaceItem(*d, item);
      return TRUE;
    }
    case WM_WININICHANGE:
      // A change in the "windows" settings may mean another default printer, so the context and
      // every list built from it are renewed.
      if (lParam && !lstrcmpiW(reinterpret_cast<LPCWSTR>(lParam), u"windows")) {
        Bar d(bar);
        if (d->printer) DeleteDC(d->printer);
        d->printer = CreateDefaultPrinterIC();
        FillFaces(bar, *d);
      }
      return 0;
    case WM_MOUSEACTIVATE: return OnMouseActivate(bar, lParam);
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: Notify(bar, IBN_FONTDIALOG); return 0;
    // Both key messages are handled here and not in OnBarMessage, whose Bar would stay open while
    // the owner is notified.
    case IBM_FACEKEY: OnFaceKey(bar, *reinterpret_cast<const BoxKey*>(lParam)); return 0;
    case IBM_SIZEKEY: OnSizeKey(bar, *reinterpret_cast<const BoxKey*>(lParam)); return 0;
    default:
      if (message >= IBM_SETSTYLE && message <= IBM_SETCOLOR) return OnBarMessage(bar, message, wParam, lParam);
      break;
  }
  return DefWindowProcW(bar, message, wParam, lParam);
}

}  // namespace richpane
