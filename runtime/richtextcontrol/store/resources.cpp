// The library's own resources: the splitter cursors, the mark bitmaps, the progress labels, and
// the English paper and bin names under the numbers the paper key table maps to resource-text
// keys.
#include "context_menu.h"
#include "cursor_images.h"
#include "mark_bitmaps.h"
#include "tool_bitmaps.h"
#include "tool_dialogs.h"
#include "windows.h"

#include <vector>

namespace richpane {

namespace {

// The engine's print progress dialog: the page, the document and the device, and Cancel.
std::vector<BYTE> PrintProgressDialog() {
  // Shared by the three text lines; SS_CENTER centres each text in its 164 units, so texts of
  // different length keep the same middle.
  constexpr DWORD kStatic = WS_VISIBLE | SS_CENTER;
  // Position and size are in dialog units, which follow the font given here, so another font or
  // point size rescales the whole dialog and not only its text. WS_VISIBLE is absent: a creator
  // that uses CreateDialog rather than DialogBox has to show the window itself.
  qv::dialogs::Template t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 180, 84, u"Printing", 8, u"Tahoma");
  // The three statics start empty and have the numbers 301 to 303, by which their text can be set
  // at run time. Their rows are 14 units apart (8, 22, 36), and 164 is the dialog's width of 180
  // less 8 on each side. Cancel is centred, (180 - 50) / 2 = 65. Its number is IDCANCEL because
  // the dialog manager sends that same command for Esc, so button and key arrive alike.
  t.Item(u"Static", u"", 301, kStatic, 8, 8, 164, 10)
      .Item(u"Static", u"", 302, kStatic, 8, 22, 164, 10)
      .Item(u"Static", u"", 303, kStatic, 8, 36, 164, 10)
      .Item(u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 65, 58, 50, 14);
  // The vector is returned by value, so the bytes outlive the local template builder.
  return t.Bytes();
}
// Must stay above kResources, which takes the address and length of these bytes. Objects of one
// source file are initialised in the order of their definition; placed below the table, this
// vector would not yet be constructed when the table calls data() and size().
const std::vector<BYTE> kPrintProgressDialog = PrintProgressDialog();

// The print preview's panel: paper size, margins, the page number and the page buttons.
std::vector<BYTE> PreviewPanelDialog() {
  // Labels have no WS_TABSTOP, so Tab goes from one edit field to the next. ES_AUTOHSCROLL lets
  // the user type text wider than the field, which matters at widths of only 36 or 40 units.
  constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT, kEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  // A group box is a frame with a caption but belongs to the Button window class, which is why the
  // two frames below are Button items.
  constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
  // WS_CHILD with DS_CONTROL makes the panel part of a parent window, with no caption of its own,
  // and lets Tab move between its controls and the parent's. Unlike the popup above, it cannot be
  // created without a parent.
  qv::dialogs::Template t(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 0, 96, 176, u"", 8, u"Tahoma");
  // Tab follows the order of the items: 101, 102, 104, 105, 103, 106, 107; item 108 has no
  // WS_TABSTOP. The numbers in the Margins frame do not run with their places: 104 and 105 form
  // the upper row, 103 and 106 the lower. Captions and frames share 0xFFFF, so they cannot be told
  // apart by number. The Margins frame spans y 32 to 78 around the rows at 44 and 60.
  // QV100ToolsButton is not a system class and has to be registered before the panel is created.
  t.Item(u"Static", u"Paper:", 0xFFFF, kLabel, 6, 4, 84, 8)
      .Item(u"Edit", u"", 101, kEdit, 6, 14, 40, 12)
      .Item(u"Edit", u"", 102, kEdit, 50, 14, 40, 12)
      .Item(u"Edit", u"", 104, kEdit, 10, 44, 36, 12)
      .Item(u"Edit", u"", 105, kEdit, 50, 44, 36, 12)
      .Item(u"Edit", u"", 103, kEdit, 10, 60, 36, 12)
      .Item(u"Edit", u"", 106, kEdit, 50, 60, 36, 12)
      .Item(u"Button", u"Margins:", 0xFFFF, kGroup, 4, 32, 88, 46)
      .Item(u"Edit", u"", 107, kEdit, 10, 96, 36, 12)
      .Item(u"Static", u"For current document", 0xFFFF, kLabel, 10, 112, 80, 8)
      .Item(u"Static", u"instance.", 0xFFFF, kLabel, 10, 120, 80, 8)
      .Item(u"Button", u"Page:", 0xFFFF, kGroup, 4, 84, 88, 48)
      .Item(u"QV100ToolsButton", u"", 108, WS_VISIBLE | 0x10, 10, 140, 76, 16);
  return t.Bytes();
}
// Listed in kResources as dialog 100. The same rule of order holds as for kPrintProgressDialog:
// the table reads the address and length while it is being initialised.
const std::vector<BYTE> kPreviewPanelDialog = PreviewPanelDialog();

// A number identifies a row only together with its type: 300 is a dialog and a menu, 11 to 16 are
// cursors and bitmaps. The splitter cursors have number 0 and a name instead. Bitmaps 26 to 29 use
// the same images as 14 to 17. Paper names sit at 3659 plus the Windows DMPAPER value: A4 is 9, so
// 3668, and the last is 41, at 3700. Bin names sit at 3703 plus the DMBIN value up to 11 (Large
// Capacity, 3714); Cassette follows at 3715 although DMBIN_CASSETTE is 14.
const qv::resources::Resource kResources[] = {
    {RT_DIALOG_ID, nullptr, 300, nullptr, kPrintProgressDialog.data(), DWORD(kPrintProgressDialog.size())},
    {RT_DIALOG_ID, nullptr, 100, nullptr, kPreviewPanelDialog.data(), DWORD(kPreviewPanelDialog.size())},
    {RT_BITMAP_ID, nullptr, 61, nullptr, kPageButtonDibs[0].data(), kPageButtonDibs[0].size()},
    {RT_BITMAP_ID, nullptr, 62, nullptr, kPageButtonDibs[1].data(), kPageButtonDibs[1].size()},
    {RT_BITMAP_ID, nullptr, 63, nullptr, kPageButtonDibs[2].data(), kPageButtonDibs[2].size()},
    {RT_BITMAP_ID, nullptr, 64, nullptr, kPageButtonDibs[3].data(), kPageButtonDibs[3].size()},
    {RT_MENU_ID, nullptr, 300, nullptr, kContextMenuTemplate, sizeof kContextMenuTemplate},
    {RT_CURSOR_ID, nullptr, 0, u"SPLITH_CURSOR", kSplitHCursor, sizeof kSplitHCursor},
    {RT_CURSOR_ID, nullptr, 0, u"SPLITV_CURSOR", kSplitVCursor, sizeof kSplitVCursor},
    {RT_CURSOR_ID, nullptr, 0, u"SPLITX_CURSOR", kSplitXCursor, sizeof kSplitXCursor},
    {RT_CURSOR_ID, nullptr, 11, nullptr, kSizeWECursor, sizeof kSizeWECursor},
    {RT_CURSOR_ID, nullptr, 12, nullptr, kSizeNSCursor, sizeof kSizeNSCursor},
    {RT_CURSOR_ID, nullptr, 13, nullptr, kSizeNESWCursor, sizeof kSizeNESWCursor},
    {RT_CURSOR_ID, nullptr, 14, nullptr, kSizeNWSECursor, sizeof kSizeNWSECursor},
    {RT_CURSOR_ID, nullptr, 15, nullptr, kSizeAllCursor, sizeof kSizeAllCursor},
    {RT_CURSOR_ID, nullptr, 16, nullptr, kHyperlinkCursor, sizeof kHyperlinkCursor},
    {RT_BITMAP_ID, nullptr, kTabMarkBitmap, nullptr, kTabMarkDib.data(), kTabMarkDib.size()},
    {RT_BITMAP_ID, nullptr, kLineMarkBitmap, nullptr, kLineMarkDib.data(), kLineMarkDib.size()},
    {RT_BITMAP_ID, nullptr, 1, nullptr, kToolButtonImages[0].dib.data(), kToolButtonImages[0].dib.size()},
    {RT_BITMAP_ID, nullptr, 2, nullptr, kToolButtonImages[1].dib.data(), kToolButtonImages[1].dib.size()},
    {RT_BITMAP_ID, nullptr, 3, nullptr, kToolButtonImages[2].dib.data(), kToolButtonImages[2].dib.size()},
    {RT_BITMAP_ID, nullptr, 4, nullptr, kToolButtonImages[3].dib.data(), kToolButtonImages[3].dib.size()},
    {RT_BITMAP_ID, nullptr, 5, nullptr, kToolButtonImages[4].dib.data(), kToolButtonImages[4].dib.size()},
    {RT_BITMAP_ID, nullptr, 6, nullptr, kToolButtonImages[5].dib.data(), kToolButtonImages[5].dib.size()},
    {RT_BITMAP_ID, nullptr, 7, nullptr, kToolButtonImages[6].dib.data(), kToolButtonImages[6].dib.size()},
    {RT_BITMAP_ID, nullptr, 8, nullptr, kToolButtonImages[7].dib.data(), kToolButtonImages[7].dib.size()},
    {RT_BITMAP_ID, nullptr, 9, nullptr, kToolButtonImages[8].dib.data(), kToolButtonImages[8].dib.size()},
    {RT_BITMAP_ID, nullptr, 10, nullptr, kToolButtonImages[9].dib.data(), kToolButtonImages[9].dib.size()},
    {RT_BITMAP_ID, nullptr, 11, nullptr, kToolButtonImages[10].dib.data(), kToolButtonImages[10].dib.size()},
    {RT_BITMAP_ID, nullptr, 12, nullptr, kSmallButtonImages[0].dib.data(), kSmallButtonImages[0].dib.size()},
    {RT_BITMAP_ID, nullptr, 13, nullptr, kSmallButtonImages[1].dib.data(), kSmallButtonImages[1].dib.size()},
    {RT_BITMAP_ID, nullptr, 14, nullptr, kSmallButtonImages[2].dib.data(), kSmallButtonImages[2].dib.size()},
    {RT_BITMAP_ID, nullptr, 15, nullptr, kSmallButtonImages[3].dib.data(), kSmallButtonImages[3].dib.size()},
    {RT_BITMAP_ID, nullptr, 16, nullptr, kSmallButtonImages[4].dib.data(), kSmallButtonImages[4].dib.size()},
    {RT_BITMAP_ID, nullptr, 17, nullptr, kSmallButtonImages[5].dib.data(), kSmallButtonImages[5].dib.size()},
    {RT_BITMAP_ID, nullptr, 18, nullptr, kMarksImage.dib.data(), kMarksImage.dib.size()},
    {RT_BITMAP_ID, nullptr, 19, nullptr, kColourImage.dib.data(), kColourImage.dib.size()},
    {RT_BITMAP_ID, nullptr, 20, nullptr, kFaceIcons[0].dib.data(), kFaceIcons[0].dib.size()},
    {RT_BITMAP_ID, nullptr, 21, nullptr, kFaceIcons[1].dib.data(), kFaceIcons[1].dib.size()},
    {RT_BITMAP_ID, nullptr, 22, nullptr, kFaceIcons[2].dib.data(), kFaceIcons[2].dib.size()},
    {RT_BITMAP_ID, nullptr, 23, nullptr, kFaceIcons[3].dib.data(), kFaceIcons[3].dib.size()},
    {RT_BITMAP_ID, nullptr, 24, nullptr, kFaceIcons[4].dib.data(), kFaceIcons[4].dib.size()},
    {RT_BITMAP_ID, nullptr, 25, nullptr, kFaceIcons[5].dib.data(), kFaceIcons[5].dib.size()},
    {RT_BITMAP_ID, nullptr, 26, nullptr, kSmallButtonImages[2].dib.data(), kSmallButtonImages[2].dib.size()},
    {RT_BITMAP_ID, nullptr, 27, nullptr, kSmallButtonImages[3].dib.data(), kSmallButtonImages[3].dib.size()},
    {RT_BITMAP_ID, nullptr, 28, nullptr, kSmallButtonImages[4].dib.data(), kSmallButtonImages[4].dib.size()},
    {RT_BITMAP_ID, nullptr, 29, nullptr, kSmallButtonImages[5].dib.data(), kSmallButtonImages[5].dib.size()},
    {RT_BITMAP_ID, nullptr, 30, nullptr, kTabMarkerImages[0].dib.data(), kTabMarkerImages[0].dib.size()},
    {RT_BITMAP_ID, nullptr, 31, nullptr, kTabMarkerImages[1].dib.data(), kTabMarkerImages[1].dib.size()},
    {RT_BITMAP_ID, nullptr, 32, nullptr, kTabMarkerImages[2].dib.data(), kTabMarkerImages[2].dib.size()},
    {RT_BITMAP_ID, nullptr, 33, nullptr, kTabMarkerImages[3].dib.data(), kTabMarkerImages[3].dib.size()},
    {RT_BITMAP_ID, nullptr, 34, nullptr, kTabMarkerImages[4].dib.data(), kTabMarkerImages[4].dib.size()},
    {RT_BITMAP_ID, nullptr, 35, nullptr, kTabMarkerImages[5].dib.data(), kTabMarkerImages[5].dib.size()},
    {RT_BITMAP_ID, nullptr, 36, nullptr, kTabMarkerImages[6].dib.data(), kTabMarkerImages[6].dib.size()},
    {RT_BITMAP_ID, nullptr, 37, nullptr, kTabMarkerImages[7].dib.data(), kTabMarkerImages[7].dib.size()},
    {RT_BITMAP_ID, nullptr, 38, nullptr, kTabMarkerImages[8].dib.data(), kTabMarkerImages[8].dib.size()},
    {RT_BITMAP_ID, nullptr, 39, nullptr, kTabMarkerImages[9].dib.data(), kTabMarkerImages[9].dib.size()},
    {RT_BITMAP_ID, nullptr, 40, nullptr, kStandardTabImage.dib.data(), kStandardTabImage.dib.size()},
    {RT_DIALOG_ID, nullptr, kFontColorDialog, nullptr, kFontColorTemplate.bytes.data(), DWORD(kFontColorTemplate.size)},
    {RT_DIALOG_ID, nullptr, kPrintAbortTemplateId, nullptr, kPrintAbortTemplate.bytes.data(),
     DWORD(kPrintAbortTemplate.size)},
    QV_STRING(20, u"Load: "),
    QV_STRING(21, u"Save: "),
    QV_STRING(22, u"Format: "),
    QV_STRING(25, u"Paginate: "),
    QV_STRING(29, u"Printeradjustment: "),
    QV_STRING(32, u"Copy: "),
    QV_STRING(33, u"Insert: "),
    QV_STRING(3660, u"Letter 8 1/2 x 11 in"),
    QV_STRING(3661, u"Letter Small 8 1/2 x 11 in"),
    QV_STRING(3662, u"Tabloid 11 x 17 in"),
    QV_STRING(3663, u"Ledger 17 x 11 in"),
    QV_STRING(3664, u"Legal 8 1/2 x 14 in"),
    QV_STRING(3665, u"Statement 5 1/2 x 8 1/2 in"),
    QV_STRING(3666, u"Executive 7 1/4 x 10 1/2 in"),
    QV_STRING(3667, u"A3 297 x 420 mm"),
    QV_STRING(3668, u"A4 210 x 297 mm"),
    QV_STRING(3669, u"A4 Small 210 x 297 mm"),
    QV_STRING(3670, u"A5 148 x 210 mm"),
    QV_STRING(3671, u"B4 250 x 354"),
    QV_STRING(3672, u"B5 182 x 257 mm"),
    QV_STRING(3673, u"Folio 8 1/2 x 13 in"),
    QV_STRING(3674, u"Quarto 215 x 275 mm"),
    QV_STRING(3675, u"10x14 in"),
    QV_STRING(3676, u"11x17 in"),
    QV_STRING(3677, u"Note 8 1/2 x 11 in"),
    QV_STRING(3678, u"Envelope #9 3 7/8 x 8 7/8"),
    QV_STRING(3679, u"Envelope #10 4 1/8 x 9 1/2"),
    QV_STRING(3680, u"Envelope #11 4 1/2 x 10 3/8"),
    QV_STRING(3681, u"Envelope #12 4 x 11"),
    QV_STRING(3682, u"Envelope #14 5 x 11 1/2"),
    QV_STRING(3683, u"C size sheet"),
    QV_STRING(3684, u"D size sheet"),
    QV_STRING(3685, u"E size sheet"),
    QV_STRING(3686, u"Envelope DL 110 x 220 mm"),
    QV_STRING(3687, u"Envelope C5 162 x 229 mm"),
    QV_STRING(3688, u"Envelope C3  324 x 458 mm"),
    QV_STRING(3689, u"Envelope C4  229 x 324 mm"),
    QV_STRING(3690, u"Envelope C6  114 x 162 mm"),
    QV_STRING(3691, u"Envelope C65 114 x 229 mm"),
    QV_STRING(3692, u"Envelope B4  250 x 353 mm"),
    QV_STRING(3693, u"Envelope B5  176 x 250 mm"),
    QV_STRING(3694, u"Envelope B6  176 x 125 mm"),
    QV_STRING(3695, u"Envelope 110 x 230 mm"),
    QV_STRING(3696, u"Envelope Monarch 3.875 x 7.5 in"),
    QV_STRING(3697, u"6 3/4 Envelope 3 5/8 x 6 1/2 in"),
    QV_STRING(3698, u"US Std Fanfold 14 7/8 x 11 in"),
    QV_STRING(3699, u"German Std Fanfold 8 1/2 x 12 in"),
    QV_STRING(3700, u"German Legal Fanfold 8 1/2 x 13 in"),
    QV_STRING(3702, u"Unknown - %d"),
    QV_STRING(3704, u"Upper Tray"),
    QV_STRING(3705, u"Lower Tray"),
    QV_STRING(3706, u"Middle Tray"),
    QV_STRING(3707, u"Manual Feed"),
    QV_STRING(3708, u"Envelope"),
    QV_STRING(3709, u"Envelope Manual Feed"),
    QV_STRING(3710, u"Automatic"),
    QV_STRING(3711, u"Tractor"),
    QV_STRING(3712, u"Small Format"),
    QV_STRING(3713, u"Large Format"),
    QV_STRING(3714, u"Large Capacity"),
    QV_STRING(3715, u"Cassette"),
};
// Stands after the table because it takes the array by name; a row added above needs no change
// here. The rows hold pointers, so the bytes they point to have to live as long as the table is in
// use. The dialog rows are filled in only when this file's static initialisers run, so they must
// not be requested earlier. Text 3702 contains %d: whoever shows it has to format one integer into
// it, and a reworded text must keep it.
QV_MODULE_RESOURCES(kResources)

}  // namespace

}  // namespace richpane
