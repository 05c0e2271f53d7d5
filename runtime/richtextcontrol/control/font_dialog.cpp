// The Replace Font dialog over the font lists: faces from the printer (and the screen when screen
// fonts are on), sizes of the chosen face, and the format changed in place as the user chooses.
#include "font_dialog.h"

#include "dialog_measures.h"
#include "dialog_templates.h"
#include "drawing.h"
#include "font_choice.h"
#include "font_color_dialog.h"
#include "later_targets.h"
#include "library.h"
#include "resource_texts.h"
#include "window_block.h"

#include <algorithm>
#include <iterator>

namespace richpane {

namespace {

using Lists = LockedBlock<FontChoiceLists>;

// While it lives, the boxes' notifications come from the dialog's own changes (the count sits in
// the dialog's user slot).
class Quiet {
 public:
  explicit Quiet(HWND dialog) : dialog_(dialog) { Add(1); }
  ~Quiet() { Add(-1); }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  // OnCommand asks this before it makes its own Quiet, so notifications sent while a handler
  // changes the boxes are dropped. A count rather than a flag lets scopes nest: the end of an
  // inner one does not let notifications through early.
  static bool On(HWND dialog) { return GetWindowLongPtrW(dialog, DWLP_USER) > 0; }

 private:
  void Add(LONG_PTR n) { SetWindowLongPtrW(dialog_, DWLP_USER, GetWindowLongPtrW(dialog_, DWLP_USER) + n); }
  HWND dialog_;
};

FontDialogRecord* RecordOf(HWND dialog) { return static_cast<FontDialogRecord*>(GetPropW(dialog, kParameterProperty)); }

std::u16string ItemText(HWND dialog, int item, int limit) {
  // One character more than the limit leaves room for the terminating zero; the resize then cuts
  // the string to the length really copied. Longer text is truncated at the limit.
  std::u16string text(size_t(limit) + 1, u'\0');
  text.resize(size_t(GetDlgItemTextW(dialog, item, text.data(), limit + 1)));
  return text;
}

// The display for a screen face, else the printer; the caller releases it with ReleaseContext.
HDC SizesContext(bool screenFace) { return screenFace ? nullptr : CreateDefaultPrinterIC(); }

void EnumFontDialogSizes(FontChoiceLists& l, const std::u16string& face, bool screenFace) {
  // The old sizes go first, so the list holds the sizes of this face alone after the enumeration.
  FreeBlock(l.sizes, l.sizeCount);
  HDC printer = SizesContext(screenFace);
  // The screen serves both for a screen face and when there is no default printer.
  HDC dc = printer ? printer : GetDC(nullptr);
  // Set before the enumeration, because the callback is given nothing but the lists.
  l.screenFont = screenFace;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
  EnumFontFamiliesExW(dc, &lf, EnumFontSizesProc, LPARAM(&l), 0);
  // A created context is deleted, while one from GetDC has to be released.
  if (printer) DeleteDC(printer);
  else ReleaseDC(nullptr, dc);
}

void EnumFontDialogFaces(FontChoiceLists& l, HDC printer, bool screenFonts) {
  FreeBlock(l.faces, l.faceCount);
  // The sizes belong to a face of the old list, so they go with it; the callers enumerate them
  // again once a face is settled.
  FreeBlock(l.sizes, l.sizeCount);
  HDC screen = GetDC(nullptr);
  // Without a printer the screen's resolution and text capabilities stand in, so the later height
  // calculations still have a resolution to work with. With neither a printer nor screen fonts the
  // face list stays empty.
  HDC info = printer ? printer : screen;
  l.screenDpi = WORD(GetDeviceCaps(screen, LOGPIXELSY));
  l.printerDpi = WORD(GetDeviceCaps(info, LOGPIXELSY));
  l.printerTextCaps = WORD(GetDeviceCaps(info, TEXTCAPS));
  LOGFONTW any{};
  any.lfCharSet = DEFAULT_CHARSET;
  if (printer) {
    // Set ahead of each pass so that the lists say which device is being enumerated.
    l.screenFont = 0;
    EnumFontFamiliesExW(printer, &any, EnumFaceNamesProc, LPARAM(&l), 0);
  }
  if (screenFonts) {
    l.screenFont = 1;
    EnumFontFamiliesExW(screen, &any, EnumFaceNamesProc, LPARAM(&l), 0);
  }
  ReleaseDC(nullptr, screen);
}

void FillFontDialogFaces(HWND dialog, const FontChoiceLists& l) {
  SendDlgItemMessageW(dialog, kFontFace, CB_RESETCONTENT, 0, 0);
  // The index in the box is later used as the row number in Faces, by OnFaceChange and
  // DrawFaceItem, so both have to keep the same order.
  for (const FaceListRow& row : Faces(l)) SendDlgItemMessageW(dialog, kFontFace, CB_ADDSTRING, 0, LPARAM(row.faceName));
  SendDlgItemMessageW(dialog, kFontFace, CB_SETCURSEL, 0, 0);
}

// Lists the sizes and selects `keep` when the list is long enough, else the first; answers the index.
int FillFontDialogSizes(HWND dialog, const FontChoiceLists& l, int keep) {
  SendDlgItemMessageW(dialog, kFontSize, CB_RESETCONTENT, 0, 0);
  // Without faces the size box stays empty, and SelectFontDialogSize ignores the -1.
  if (!l.faceCount) return -1;
  int count = 0;
  auto add = [&](int quarterPoints) {
    SendDlgItemMessageW(dialog, kFontSize, CB_ADDSTRING, 0, LPARAM(FormatQuarterPoints(quarterPoints).c_str()));
    ++count;
  };
  if (StandardSizes(l))
    for (int points : StandardFontSizes) add(points * 4);
  else
    for (const SizeListRow& row : Sizes(l)) add(row.quarterPoints);
  // With three sizes listed, a keep of 2 stays 2, while 5 or -1 becomes 0.
  int index = keep >= 0 && keep < count ? keep : 0;
  if (count) SendDlgItemMessageW(dialog, kFontSize, CB_SETCURSEL, WPARAM(index), 0);
  return count ? index : -1;
}

// Puts the size at index k into the format. The index counts in the list FillFontDialogSizes made
// from the same lists, so both test StandardSizes to agree on which one that is. An index outside
// it changes nothing.
void SelectFontDialogSize(CharFormat& format, const FontChoiceLists& l, int k) {
  std::vector<SizeListRow> sizes = Sizes(l);
  if (StandardSizes(l)) {
    if (k < 0 || k >= int(std::size(StandardFontSizes))) return;
    // The first row supplies the face's description; its height is replaced just below, so this
    // has to come first.
    if (!sizes.empty()) TakeFont(format, sizes[0].font);
    format.size = WORD(StandardFontSizes[k] * 4);
    // The size is kept in quarter points and the height in printer pixels: 12 points become 48
    // and, at 600 dpi, a height of 100.
    format.font.lfHeight = MulDiv(l.printerDpi, StandardFontSizes[k], 72);
  } else if (k >= 0 && k < int(sizes.size())) {
    TakeFont(format, sizes[k].font);
    format.size = sizes[k].quarterPoints;
  }
}

// The character height of the font realised on the default printer, negated; the height
// unchanged without a printer.
LONG PrinterCharacterHeight(const LOGFONTW& font) {
  HDC printer = CreateDefaultPrinterIC();
  if (!printer) return font.lfHeight;
  HFONT realised = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(printer, realised);
  TEXTMETRICW metrics{};
  GetTextMetricsW(printer, &metrics);
  // The font has to be out of the context before it can be deleted.
  SelectObject(printer, old);
  DeleteObject(realised);
  DeleteDC(printer);
  // A negative lfHeight asks for a character height, which is the cell height less the internal
  // leading: a cell of 60 with a leading of 10 gives -50.
  return -(metrics.tmHeight - metrics.tmInternalLeading);
}

void TakeTypedSize(FontDialogRecord& r, const FontChoiceLists& l, int quarterPoints) {
  std::vector<SizeListRow> sizes = Sizes(l);
  if (!sizes.empty()) TakeFont(r.format, sizes[0].font);
  r.format.size = WORD(quarterPoints);
  // 288 is 72 points times four quarters. A typed 10.5 is 42 quarter points, which at 96 dpi gives
  // a height of 14.
  r.format.font.lfHeight = MulDiv(r.faceScreenFont ? l.screenDpi : l.printerDpi, quarterPoints, 288);
  // A very small size can round to a height of 0, which would ask for the default height, so it is
  // not measured on the printer.
  if (!r.faceScreenFont && r.format.font.lfHeight) r.format.font.lfHeight = PrinterCharacterHeight(r.format.font);
}

// Invalidates the whole dialog, since the sample is drawn from its WM_PAINT.
void RedrawSample(HWND dialog) { InvalidateRect(dialog, nullptr, TRUE); }

void SetButton(HWND dialog, int item, bool on) { CheckDlgButton(dialog, item, on ? BST_CHECKED : BST_UNCHECKED); }

void ShowStyle(HWND dialog, const LOGFONTW& font) {
  // Only a weight of exactly 700 shows as bold; a 600 leaves the box unchecked.
  SetButton(dialog, kFontBold, font.lfWeight == FW_BOLD);
  SetButton(dialog, kFontItalic, font.lfItalic);
  SetButton(dialog, kFontUnderline, font.lfUnderline);
  SetButton(dialog, kFontStrikeout, font.lfStrikeOut);
}

int SelectColour(HWND dialog, COLORREF colour) {
  int index = FillColorSwatches(dialog, GetDlgItem(dialog, kFontColours), colour);
  SendDlgItemMessageW(dialog, kFontColours, LB_SETCURSEL, WPARAM(index), 0);
  return index;
}

void ShowFormatSize(HWND dialog, WORD size) {
  std::u16string text = FormatQuarterPoints(size);
  LRESULT item = SendDlgItemMessageW(dialog, kFontSize, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
  // A size that is not listed gives -1 here, which clears the selection and the edit field. The
  // text is therefore written afterwards, so that the size shows all the same.
  SendDlgItemMessageW(dialog, kFontSize, CB_SETCURSEL, WPARAM(item), 0);
  SetDlgItemTextW(dialog, kFontSize, text.c_str());
}

// Shows an existing format without changing its face, size or style: the size list is filled, but
// SelectFontDialogSize is not called.
void StartWithFormat(HWND dialog, FontDialogRecord& r, FontChoiceLists& l) {
  int face = FindFace(l, r.format.font.lfFaceName);
  // A face missing from the lists gives -1, which empties the edit field; the name is put back two
  // steps below. The record's faceScreenFont then keeps its value.
  SendDlgItemMessageW(dialog, kFontFace, CB_SETCURSEL, WPARAM(face), 0);
  if (face >= 0) r.faceScreenFont = LONG(Faces(l)[size_t(face)].raster);
  SetDlgItemTextW(dialog, kFontFace, r.format.font.lfFaceName);
  EnumFontDialogSizes(l, r.format.font.lfFaceName, r.faceScreenFont);
  FillFontDialogSizes(dialog, l, -1);
  ShowFormatSize(dialog, r.format.size);
  ShowStyle(dialog, r.format.font);
  CenterDialogOverParent(GetParent(dialog), dialog);
  SelectColour(dialog, r.format.colour);
}

// With no usable format to show, the first listed size is written into the record, so the format
// has a size before the user touches anything, provided a size could be listed.
void StartWithoutFormat(HWND dialog, FontDialogRecord& r, FontChoiceLists& l) {
  std::vector<FaceListRow> faces = Faces(l);
  r.faceScreenFont = faces.empty() ? 0 : LONG(faces[0].raster);
  SetDlgItemTextW(dialog, kFontFace, r.format.font.lfFaceName);
  EnumFontDialogSizes(l, r.format.font.lfFaceName, false);
  SelectFontDialogSize(r.format, l, FillFontDialogSizes(dialog, l, -1));
  CenterDialogOverParent(GetParent(dialog), dialog);
  // Selects black in the list only; OnDrawItem stores the colour in the format when the selected
  // swatch is painted.
  SelectColour(dialog, 0);
}

void OnInitDialog(HWND dialog, FontDialogRecord& r) {
  // Filling the boxes sends notifications that would otherwise run the change handlers on a
  // half-built dialog.
  Quiet quiet(dialog);
  // FontDlgProc finds the record through this property, and until it is set leaves commands and
  // drawing alone.
  SetPropW(dialog, kParameterProperty, HANDLE(&r));
  r.editFont = SetDialogEditFonts(dialog);
  for (int i = 0; i < 6; ++i) r.icons[i] = LoadBitmapW(LibraryInstance(), MAKEINTRESOURCEW(20 + i));
  // Zeroed memory makes the face and size handles null and their counts 0, which FreeBlock and the
  // row readers rely on.
  r.lists = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, sizeof(FontChoiceLists));
  Lists l(r.lists);
  // Without the block the dialog still opens, with its lists empty; the later handlers make the
  // same test.
  if (!l) return;
  l->chosenFace = -1;
  HDC printer = CreateDefaultPrinterIC();
  EnumFontDialogFaces(*l, printer, r.screenFonts);
  if (printer) DeleteDC(printer);
  FillFontDialogFaces(dialog, *l);
  SetButton(dialog, kFontScreenFonts, r.screenFonts);
  SendDlgItemMessageW(dialog, kFontFace, CB_LIMITTEXT, 32, 0);
  SendDlgItemMessageW(dialog, kFontSize, CB_LIMITTEXT, 255, 0);
  if (r.format.size > 0 && r.format.font.lfFaceName[0]) StartWithFormat(dialog, r, *l);
  else StartWithoutFormat(dialog, r, *l);
  RedrawSample(dialog);
}

void OnDestroy(HWND dialog, FontDialogRecord& r) {
  if (r.editFont) DeleteObject(r.editFont);
  for (HBITMAP& icon : r.icons) {
    if (icon) DeleteObject(icon);
    icon = nullptr;
  }
  if (r.lists) {
    {
      // The inner scope ends the lock before LocalFree, and the two row blocks are freed first
      // because their handles are stored inside this one.
      Lists l(r.lists);
      if (l) FreeBlock(l->faces, l->faceCount), FreeBlock(l->sizes, l->sizeCount);
    }
    LocalFree(r.lists);
  }
  // The record belongs to the caller and outlives the window, so no stale handles are left in it.
  r.lists = nullptr;
  r.editFont = nullptr;
  RemovePropW(dialog, kParameterProperty);
}

// Bold swaps 400 and 700; the other boxes set their flag to the new state.
void OnStyle(HWND dialog, FontDialogRecord& r, int item) {
  // The code sets the box itself, so the state read here is still the one from before the click.
  bool was = IsDlgButtonChecked(dialog, item) == BST_CHECKED;
  SetButton(dialog, item, !was);
  LOGFONTW& f = r.format.font;
  if (item == kFontBold) f.lfWeight = was ? FW_NORMAL : FW_BOLD;
  else if (item == kFontItalic) f.lfItalic = BYTE(!was);
  else if (item == kFontUnderline) f.lfUnderline = BYTE(!was);
  else f.lfStrikeOut = BYTE(!was);
}

void OnFaceChange(HWND dialog, FontDialogRecord& r, bool selectionChange) {
  Lists l(r.lists);
  if (!l) return;
  LRESULT index = SendDlgItemMessageW(dialog, kFontFace, CB_GETCURSEL, 0, 0);
  std::u16string name;
  // Typed text, or a selection outside the list, takes the name from the edit field instead, and
  // faceScreenFont stays as the last known row left it.
  if (selectionChange && index >= 0 && index < l->faceCount) {
    FaceListRow row = Faces(*l)[size_t(index)];
    name = row.faceName;
    // At CBN_SELCHANGE the edit field does not hold the new name yet, so it is written from the
    // row.
    SetDlgItemTextW(dialog, kFontFace, row.faceName);
    r.faceScreenFont = LONG(row.raster);
  } else {
    name = ItemText(dialog, kFontFace, LF_FACESIZE - 1);
  }
  SetFaceName(r.format, name.c_str());
  // Read before the size box is emptied, so that the same position can be chosen for the new face;
  // a shorter list falls back to its first size.
  int previous = int(SendDlgItemMessageW(dialog, kFontSize, CB_GETCURSEL, 0, 0));
  EnumFontDialogSizes(*l, name, r.faceScreenFont);
  SelectFontDialogSize(r.format, *l, FillFontDialogSizes(dialog, *l, previous));
}

void OnSizeChange(HWND dialog, FontDialogRecord& r, bool selectionChange) {
  Lists l(r.lists);
  if (!l) return;
  LRESULT index = SendDlgItemMessageW(dialog, kFontSize, CB_GETCURSEL, 0, 0);
  // The edit field still shows the old size at CBN_SELCHANGE, so the index decides and not the
  // text.
  if (selectionChange && index >= 0) {
    SelectFontDialogSize(r.format, *l, int(index));
    return;
  }
  int quarterPoints = ReadQuarterPoints(ItemText(dialog, kFontSize, 255));
  // Text that does not read as a size, such as a half-typed entry, leaves the format alone.
  if (quarterPoints) TakeTypedSize(r, *l, quarterPoints);
}

void OnSizeFocusLost(HWND dialog) {
  int quarterPoints = ReadQuarterPoints(ItemText(dialog, kFontSize, 255));
  // Only the spelling is made uniform here; the format already took the size while it was typed.
  // Unreadable text stays in the box.
  if (quarterPoints) SetDlgItemTextW(dialog, kFontSize, FormatQuarterPoints(quarterPoints).c_str());
}

void OnScreenFonts(HWND dialog, FontDialogRecord& r) {
  r.screenFonts = !r.screenFonts;
  SetButton(dialog, kFontScreenFonts, r.screenFonts);
  Lists l(r.lists);
  if (!l) return;
  // Read before the face box is refilled, which selects the first row and would replace the name.
  std::u16string typed = ItemText(dialog, kFontFace, LF_FACESIZE - 1);
  HDC printer = CreateDefaultPrinterIC();
  EnumFontDialogFaces(*l, printer, r.screenFonts);
  if (printer) DeleteDC(printer);
  FillFontDialogFaces(dialog, *l);
  std::vector<FaceListRow> faces = Faces(*l);
  int face = FindFace(*l, typed.c_str());
  // A face that went away with the old list gives way to the first one. With an empty list the
  // name is kept and face stays -1.
  if (face < 0 && !faces.empty()) {
    face = 0;
    typed = faces[0].faceName;
    r.faceScreenFont = 0;
  } else {
    r.faceScreenFont = face >= 0 ? LONG(faces[size_t(face)].raster) : 0;
  }
  SendDlgItemMessageW(dialog, kFontFace, CB_SETCURSEL, WPARAM(face), 0);
  // Written after the selection, because a selection of -1 clears the edit field.
  SetDlgItemTextW(dialog, kFontFace, typed.c_str());
  SetFaceName(r.format, typed.c_str());
  EnumFontDialogSizes(*l, typed, r.faceScreenFont);
  SelectFontDialogSize(r.format, *l, FillFontDialogSizes(dialog, *l, -1));
}

void OnCommand(HWND dialog, FontDialogRecord& r, WORD id, WORD code) {
  // Notifications caused by the dialog's own changes end here; the Quiet below covers what the
  // handlers do next.
  if (Quiet::On(dialog)) return;
  Quiet quiet(dialog);
  switch (id) {
    case IDOK: EndDialog(dialog, IDOK); return;
    case IDCANCEL: EndDialog(dialog, 0); return;
    case kFontBold:
    case kFontItalic:
    case kFontUnderline:
    case kFontStrikeout: OnStyle(dialog, r, id); break;
    case kFontScreenFonts: OnScreenFonts(dialog, r); break;
    case kFontFace:
      // Other notifications of the box, such as gaining the focus, return without redrawing the
      // sample.
      if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return;
      OnFaceChange(dialog, r, code == CBN_SELCHANGE);
      break;
    case kFontSize:
      if (code == CBN_KILLFOCUS) OnSizeFocusLost(dialog);
      else if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) OnSizeChange(dialog, r, code == CBN_SELCHANGE);
      else return;
      break;
    default: return;
  }
  RedrawSample(dialog);
}

void DrawFaceItem(FontDialogRecord& r, const DRAWITEMSTRUCT& item) {
  Lists l(r.lists);
  // The comparison also turns away the item number -1 of an empty box, which is the largest value
  // when unsigned.
  if (!l || item.itemID >= l->faceCount) return;
  FaceListRow row = Faces(*l)[item.itemID];
  bool selected = item.itemState & ODS_SELECTED;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  WORD types = row.fontTypes;
  // The order decides for a face with several flags: raster comes before TrueType and TrueType
  // before device. With none of them no icon is drawn.
  int icon = (types & RASTER_FONTTYPE) ? 4 : (types & TRUETYPE_FONTTYPE) ? 0 : (types & DEVICE_FONTTYPE) ? 1 : -1;
  if (icon >= 0 && r.icons[icon]) {
    BITMAP bm{};
    GetObjectW(r.icons[icon], sizeof bm, &bm);
    int y = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - bm.bmHeight) / 2;
    // The companion bitmap goes first (5 for icon 4, 2 for 0, 3 for 1): MERGEPAINT turns the
    // background white where it is black. SRCAND then lays the icon over that, leaving the
    // background where the icon is white.
    DrawBitmapRop(item.hDC, item.rcItem.left + kIconLeft, y, r.icons[icon == 4 ? 5 : icon + 2], MERGEPAINT);
    DrawBitmapRop(item.hDC, item.rcItem.left + kIconLeft, y, r.icons[icon], SRCAND);
  }
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = item.rcItem;
  text.left += kNameLeft;
  DrawTextW(item.hDC, row.faceName, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // Painting the selected row also settles whether the face counts as a screen font, which the
  // size and sample code read later.
  if (selected) r.faceScreenFont = LONG(row.raster);
}

void OnDrawItem(HWND dialog, FontDialogRecord& r, const DRAWITEMSTRUCT& item) {
  if (item.CtlID == kFontFace) {
    DrawFaceItem(r, item);
    return;
  }
  DrawColorSwatch(item);
  // The bound also keeps the item number -1 away from the colour table. Only the sample box is
  // invalidated, as the colour affects nothing else.
  if ((item.itemState & ODS_SELECTED) && item.itemID < 16) {
    r.format.colour = ColorSwatchColors[item.itemID];
    InvalidateRect(GetDlgItem(dialog, kFontSample), nullptr, FALSE);
  }
}

// The face box's items; the swatches size themselves.
bool OnMeasureItem(HWND dialog, MEASUREITEMSTRUCT& item) {
  if (item.CtlID != kFontFace) return false;
  // The item number -1 stands for the box's edit part, which is made one pixel taller than the
  // rows: a base height of 16 gives 14 and 13.
  item.itemHeight = UINT(HIWORD(GetDialogBaseUnits()) - (item.itemID == UINT(-1) ? 2 : 3));
  RECT list{};
  GetClientRect(GetDlgItem(dialog, kFontColours), &list);
  item.itemWidth = UINT(list.right);
  return true;
}

}  // namespace

int ReadQuarterPoints(const std::u16string& text) {
  MeasureParts parts = ParseMeasureText(text, 2);
  // The upper bound is tested before the multiplication, so a huge number cannot overflow.
  if (parts.whole < 0 || parts.fraction < 0 || parts.whole >= 127) return 0;  // a negative size is no size
  LONG h = parts.fraction;
  // Rounds the hundredths to the nearest quarter and may carry into the next point: 10 and 50 give
  // 42, while 11 and 90 give 48.
  LONG size = parts.whole * 4 + (h <= 12 ? 0 : h <= 37 ? 1 : h <= 62 ? 2 : h <= 87 ? 3 : 4);
  // The carry can still reach the limit, as 126 and 90 give 508, so the result is tested again.
  // The largest size is 507, or 126.75 points; 0 means no size.
  return size > 0 && size < 508 ? int(size) : 0;
}

void DrawFontSample(HWND dialog, const FontDialogRecord& record) {
  HWND box = GetDlgItem(dialog, kFontSample);
  if (!box) return;
  // The height is scaled for the screen on this copy, so the record keeps its printer height.
  LOGFONTW font = record.format.font;
  if (!record.faceScreenFont) {
    Lists l(record.lists);
    // 96 stands in when the lists are missing or the printer resolution is 0, which MulDiv could
    // not divide by.
    WORD screenDpi = l ? l->screenDpi : 96, printerDpi = l && l->printerDpi ? l->printerDpi : 96;
    // A printer height of 100 at 600 dpi becomes -16 on a 96 dpi screen. The width is zeroed after
    // it, so that the font mapper picks one to match the new height.
    font.lfHeight = -MulDiv(std::abs(font.lfHeight), screenDpi, printerDpi);
    font.lfWidth = 0;
  }
  RECT r{};
  GetWindowRect(box, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  InflateRect(&r, -1, -1);
  HDC dc = GetDC(dialog);
  int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  FillRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  const WCHAR* sample = texts ? texts->GetText(u"IDS_SAMPLEFONT") : nullptr;
  if (sample) {
    HFONT realised = CreateFontIndirectW(&font);
    SelectObject(dc, realised);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, record.format.colour);
    DrawTextW(dc, sample, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // Restoring the context takes the font out of it, which has to happen before the font is
    // deleted.
    RestoreDC(dc, saved);
    DeleteObject(realised);
  } else {
    RestoreDC(dc, saved);
  }
  ReleaseDC(dialog, dc);
}

INT_PTR CALLBACK FontDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    OnInitDialog(dialog, *reinterpret_cast<FontDialogRecord*>(lParam));
    return TRUE;
  }
  // Items are measured while the dialog is made, before it has its record.
  if (message == WM_MEASUREITEM) return OnMeasureItem(dialog, *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
  FontDialogRecord* r = RecordOf(dialog);
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no record and get the
  // default handling.
  if (!r) return FALSE;
  switch (message) {
    case WM_COMMAND: OnCommand(dialog, *r, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_DRAWITEM: OnDrawItem(dialog, *r, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty paint pair validates the window, without which WM_PAINT would keep coming. The
      // sample is drawn afterwards through its own context, so it is not limited to the update
      // region.
      BeginPaint(dialog, &ps);
      EndPaint(dialog, &ps);
      DrawFontSample(dialog, *r);
      return TRUE;
    }
    case WM_CTLCOLORDLG: return INT_PTR(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY: OnDestroy(dialog, *r); return FALSE;
  }
  return FALSE;
}

// Ends with IDOK, or 0 for Cancel. The choices are in the record either way, so a caller that
// wants to drop them on Cancel has to pass a copy.
INT_PTR RunReplaceFontDialog(HWND owner, FontDialogRecord* font) {
  return DialogBoxParamW(LibraryInstance(), MAKEINTRESOURCEW(kReplaceFontDialog), owner, FontDlgProc, LPARAM(font));
}

}  // namespace richpane
