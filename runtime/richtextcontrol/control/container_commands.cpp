/*
 * Carries out the user's commands on the control: the context menu, the ids its items send, the
 * Ctrl shortcuts, and the font and paragraph dialogs. The work goes mainly to the engine window as
 * messages, while the control record supplies the windows and mode flags that decide what is sent.
 * ShowContextMenu brings the menu up to date before it opens, and the pick returns later as
 * WM_COMMAND and ends in MenuCommand. While painterContext is set, the control is in design mode:
 * some shortcuts are withheld and field changes are passed on to the painter.
 */
#include "container_commands.h"

#include "container_proc.h"
#include "control_record.h"
#include "data_binding.h"
#include "document_exports.h"
#include "layout/engine_message_ids.h"
#include "icon_bar.h"
#include "field_exports.h"
#include "input_fields.h"
#include "later_targets.h"
#include "qvbase_db.h"
#include "store/library.h"
#include "view_exports.h"

#include <iterator>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

// These ids must match the items of r->contextMenu, and they share the WM_COMMAND id space with
// the child windows. OnCommand tests the RTCID_ ids first, so a child with an id from 302 to 315
// would hide a menu command.
enum MenuId : WORD {
  kDelete = 302,
  kCut = 303,
  kCopy = 304,
  kPaste = 305,
  kHeaderFooter = 306,
  kProperties = 307,
  kScrollLines = 308,
  kNextPage = 309,
  kNextRow = 310,
  kInsertFile = 311,
  kFind = 312,
  kFindNext = 313,
  kFindPrevious = 314,
  kReplace = 315,
};

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

// Run kinds from kRunFirstHostField upward stand for input fields; SheetAtCaret uses the same
// number to find the field's row.
bool CaretInField(const RtcControlRecord* r) { return Engine(r, IWM_GETRUNKIND) >= kRunFirstHostField; }

// While the footer pane is active (2), the footer editor is asked for the click instead of the
// engine window. The point is relative to the window that gave it, so ClientToScreen must get the
// same one.
POINT ClickPoint(const RtcControlRecord* r) {
  HWND source = Engine(r, IWM_GETACTIVEPANE) == 2 ? r->footerEditor : r->engineWindow;
  const DWORD packed = DWORD(SendMessageW(source, IWM_GETNOTIFYVALUE11, 0, 0));
  // The SHORT casts keep the sign of each half: 0xFFFB becomes -5, not 65531, for a point left of
  // or above the window.
  POINT point{SHORT(LOWORD(packed)), SHORT(HIWORD(packed))};
  ClientToScreen(source, &point);
  return point;
}

void Enable(HMENU menu, UINT command, bool on) {
  EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

// Must run before each showing, since the states depend on the caret, the selection and the
// clipboard at that moment. States are set first and texts second, because the text loop reads the
// states back.
void PrepareMenu(const RtcControlRecord* r, HMENU menu) {
  const bool inField = CaretInField(r);
  Enable(menu, kInsertFile, !r->readOnly && !inField);
  Enable(menu, kHeaderFooter, r->headerFooter != 0);
  if (r->headerFooter)
    CheckMenuItem(menu, kHeaderFooter,
                  MF_BYCOMMAND | (Engine(r, IWM_ISHEADFOOTACTIVE) == 1 ? MF_CHECKED : MF_UNCHECKED));
  // A picture run takes the else branch even when it can be copied. There only Delete can stay
  // enabled, and only in a field, since DeleteCommand removes a field without needing a selection.
  if (Engine(r, IWM_CANCOPY) && Engine(r, IWM_GETRUNKIND) != kRunPicture) {
    for (UINT command : {kCut, kDelete, kCopy}) Enable(menu, command, true);
  } else {
    Enable(menu, kCut, false);
    Enable(menu, kCopy, false);
    Enable(menu, kDelete, inField);
  }
  Enable(menu, kPaste, Engine(r, IWM_CANPASTE) != 0);
  struct Text {
    UINT command;
    const WCHAR* key;
  };
  static constexpr Text kTexts[] = {{kInsertFile, u"IDM_RTE_INSERTDOC"},
                                    {kCut, u"IDM_RTE_CUT"},
                                    {kCopy, u"IDM_RTE_COPY"},
                                    {kPaste, u"IDM_RTE_PASTE"},
                                    {kDelete, u"IDM_RTE_CLEAR"},
                                    {kFind, u"IDM_RTE_FIND"},
                                    {kFindNext, u"IDM_RTE_FINDNEXT"},
                                    {kFindPrevious, u"IDM_RTE_FINDPREVIOUS"},
                                    {kReplace, u"IDM_RTE_REPLACE"},
                                    {kProperties, u"IDM_RTE_PROPERTIES"}};
  // A new text keeps the item's state.
  for (const Text& t : kTexts) {
    // With a null fallback, a missing resource text leaves the item's present wording in place.
    const WCHAR* text = ResourceText(t.key, nullptr);
    // ModifyMenuW replaces the flags together with the text, so a greyed item would come back
    // enabled if its bits were not read first.
    const UINT state = GetMenuState(menu, t.command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (text) ModifyMenuW(menu, t.command, MF_BYCOMMAND | MF_STRING | state, t.command, text);
  }
}

// The order of the tests sets the priority: a field at the caret wins over a selection, and a
// selection wins over a picture.
PropertySheet SheetAtCaret(const RtcControlRecord* r) {
  const LRESULT kind = Engine(r, IWM_GETRUNKIND);
  if (kind >= kRunFirstHostField) {
    const InputFieldEntry* row = FieldRowOf(r, LONG(kind));
    return row && row->compute ? PropertySheet::kCompute : PropertySheet::kInputField;
  }
  if (Engine(r, IWM_GETSELRANGE)) return PropertySheet::kSelectedText;
  return kind == kRunPicture ? PropertySheet::kPicture : PropertySheet::kControl;
}

LRESULT DeleteCommand(HWND container, RtcControlRecord* r) {
  if (!CaretInField(r)) return Engine(r, WM_CLEAR);
  // The painter hears of the deletion first, while the caret is still in the field.
  if (r->painterContext.get()) TellPainterFieldDeleted(r);
  RTC_IFDeleteCurrent(container);
  return 0;
}

UINT_PTR CALLBACK OpenFileHookProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  // Returning 0 lets the dialog go on with its own handling of the message.
  if (message == WM_INITDIALOG) InitDialogWindow(dialog);
  return 0;
}

// The text after the last '.', at most three characters, lower-cased.
std::u16string FileExtension(const WCHAR* name) {
  const std::u16string_view text(name);
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  // "notes.HTML" gives "htm". A name ending in a dot gives an empty string, because substr accepts
  // a start equal to the length.
  std::u16string extension(text.substr(dot + 1, 3));
  for (char16_t& c : extension)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return extension;
}

// Returns 0 when no file was chosen, and 1 once the insertion was requested, whatever
// RTC_InsertDocument answered.
LRESULT InsertFileCommand(HWND container) {
  ReleaseCapture();
  std::u16string filter =
      ResourceText(u"IDS_STOCK_RTF_FILT", u"Rich Text Format(.rtf)\t*.rtf\tText Files(.txt)\t*.txt\t\t");
  // The dialog wants its filter as strings separated by zeros and closed by two of them. A
  // resource text cannot hold zeros inside, so tabs stand in: the closing "\t\t" becomes the
  // double terminator.
  for (char16_t& c : filter)
    if (c == u'\t') c = 0;
  // The buffer works both ways: it holds the pattern shown at first and receives the chosen path.
  WCHAR file[512] = u"*.rtf", title[512] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = container;
  dialog.hInstance = LibraryInstance();
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file;
  dialog.nMaxFile = 512;
  dialog.lpstrFileTitle = title;
  dialog.nMaxFileTitle = 512;
  dialog.lpstrInitialDir = u"*.rtf";
  dialog.lpstrTitle = ResourceText(u"IDS_RTC_SELECTFILE", u"Select a File Name");
  dialog.Flags = OFN_ENABLEHOOK | 0x400;
  dialog.lpstrDefExt = u"rtf";
  dialog.lpfnHook = OpenFileHookProc;
  if (!ShowOpenFileDialog(&dialog)) return 0;
  RTC_InsertDocument(container, file, 0, FileExtension(file) == u"rtf" ? 3 : 1);
  return 1;
}

}  // namespace

void RedoPainterView(const RtcControlRecord* r) { CallPainter(r, kRedoView); }

LRESULT ShowContextMenu(HWND container, RtcControlRecord* r) {
  if (!r->contextMenu) return 0;
  const POINT at = ClickPoint(r);
  PrepareMenu(r, r->contextMenu);
  // TPM_RETURNCMD is not given, so the result tells only whether the call succeeded; the chosen id
  // reaches the container as a WM_COMMAND message.
  return TrackPopupMenu(r->contextMenu, TPM_RIGHTBUTTON, at.x, at.y, 0, container, nullptr);
}

// Cases that break end with a painter redraw, and cases that return skip it. A new command that
// changes fields or their properties should therefore break.
LRESULT MenuCommand(HWND container, RtcControlRecord* r, WORD command) {
  LRESULT result = 0;
  switch (command) {
    case kDelete: result = DeleteCommand(container, r); break;
    case kCut: return Engine(r, WM_CUT);
    case kCopy: return Engine(r, WM_COPY);
    case kPaste:
      result = Engine(r, WM_PASTE);
      // Fields are collected after the paste, so that the pasted content is part of what is
      // searched.
      if (r->painterContext.get()) CollectInputFields(container, r, true);
      return result;
    case kProperties:
      ReleaseCapture();
      result = ShowPropertySheet(container, r, SheetAtCaret(r));
      break;
    // The item is checked while the engine edits header and footer; the resource has no such
    // item to read the check from, so the engine's state is read.
    case kHeaderFooter: return RTC_ShowHeadFoot(container, Engine(r, IWM_ISHEADFOOTACTIVE) != 1);
    case kScrollLines:
      for (int i = 0; i < 10; ++i) Engine(r, WM_VSCROLL, SB_LINEDOWN);
      return 1;
    case kNextPage: return RTC_ScrollNextPage(container);
    case kNextRow: return RTC_ScrollNextRow(container);
    case kInsertFile:
      // A cancelled dialog changed nothing, so it leaves without the redraw.
      if (!InsertFileCommand(container)) return 0;
      result = 1;
      break;
    case kFind:
    case kFindNext:
    case kFindPrevious:
    case kReplace: RunFindCommand(r, command); return 0;
    default: return 0;
  }
  RedoPainterView(r);
  return result;
}

void ShowFontDialog(HWND container, RtcControlRecord* r) {
  (void)container;
  FontDialogRecord record{};
  // The mode found here picks the message that reads the font and, after the dialog, the part mask
  // that writes it. Both must follow the same value, even if the user changes the screen font
  // setting meanwhile.
  const bool fontMode = Engine(r, IWM_GETFONTMETRIC, kCaretFont) != 0;
  Engine(r, fontMode ? IWM_GETSCREENFONTDESC : IWM_GETFONTDESC, kCaretFont, LPARAM(&record.format));
  record.faceScreenFont = fontMode;
  record.screenFonts = LONG(Engine(r, IWM_GETFONTMODE));
  // Cancelling leaves the engine and the tool bar untouched.
  if (!RunReplaceFontDialog(GetActiveWindow(), &record)) return;
  Engine(r, IWM_SETFONTMODE, WPARAM(record.screenFonts));
  if (r->toolBarWindow) SendMessageW(r->toolBarWindow, IBM_REFRESHFONTS, WPARAM(record.screenFonts), 0);
  Engine(r, IWM_SETFONTDESC, fontMode ? 0xF0 : 0xF1, LPARAM(&record.format));
}

void ShowParagraphDialog(const RtcControlRecord* r) { RunParagraphDialog(GetActiveWindow(), r->engineWindow); }

// A hosted control prints with the settings its object gives.
void PrintShortcut(HWND container, RtcControlRecord* r) {
  if (!r->hosted) {
    RTC_Print(container, nullptr, &r->printSpec, r->printSpec.progressFlag.get());
    return;
  }
  PrintSpec settings{};
  ObjectPrintSettings(r, &settings);
  RTC_Print(container, nullptr, &settings, 1);
}

void ApplyCtrlShortcut(HWND container, RtcControlRecord* r, UINT key) {
  const bool design = r->painterContext.get() != nullptr;
  if (GetKeyState(VK_CONTROL) >= 0) return;
  // This looks at the state of F2, not at `key`, and comes before the switch. In design mode the
  // key falls through to the switch, which has no case for it.
  if (GetKeyState(VK_F2) < 0 && !design) {
    RTC_Preview(container, 1);
    return;
  }
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  // Each style shortcut changes bits in this word and writes the whole word back, so the other
  // styles survive.
  WORD style = WORD(Engine(r, IWM_GETTEXTSTYLE));
  auto setStyle = [&](WORD s) { Engine(r, IWM_SETCHARFORMAT, s, -1); };
  // Virtual key codes of letters and digits equal their upper-case ASCII codes, so character
  // literals serve as cases.
  switch (key) {
    case '1': Engine(r, IWM_SETSPACING, 0); break;
    case '2': Engine(r, IWM_SETSPACING, 2); break;
    case '5': Engine(r, IWM_SETSPACING, 1); break;
    case '8':
      if (!shift) break;
      // Each kind of mark is flipped from its own state, so marks that differed before still
      // differ afterwards.
      Engine(r, IWM_SETTABSVISIBLE, !Engine(r, IWM_GETTABSVISIBLE));
      Engine(r, IWM_SETRETURNSVISIBLE, !Engine(r, IWM_GETRETURNSVISIBLE));
      Engine(r, IWM_SETSPACESVISIBLE, !Engine(r, IWM_GETSPACESVISIBLE));
      break;
    case 'A': Engine(r, IWM_SELECTALL); break;
    case 'B': setStyle(style ^ 0x01); break;
    case 'U': setStyle(style ^ 0x02); break;
    case 'I': setStyle(style ^ 0x04); break;
    case 'K': setStyle(style ^ 0x08); break;
    case VK_OEM_PLUS: {
      const WORD mine = shift ? 0x20 : 0x10, other = shift ? 0x10 : 0x20;
      // Bits 0x10 and 0x20 exclude each other. From style 0x11, the key without Shift clears 0x10
      // and gives 0x01; with Shift it sets 0x20, drops 0x10 and gives 0x21.
      setStyle((style & mine) ? WORD(style & ~mine) : WORD((style | mine) & ~other));
      break;
    }
    case 'C':
      if (!design) Engine(r, WM_COPY);
      break;
    case 'V':
      if (!design) Engine(r, WM_PASTE);
      break;
    case 'X':
      if (!design) Engine(r, WM_CUT);
      break;
    case 'D':
      if (!design || shift) ShowFontDialog(container, r);
      break;
    case 'L': Engine(r, IWM_SETALIGNMENT, 0); break;
    case 'R': Engine(r, IWM_SETALIGNMENT, 1); break;
    case 'E': Engine(r, IWM_SETALIGNMENT, 2); break;
    case 'J': Engine(r, IWM_SETALIGNMENT, 3); break;
    case 'P': PrintShortcut(container, r); break;
    case 'S':
      if (shift) ShowParagraphDialog(r);
      break;
    case 'Z': Engine(r, IWM_UNDO, 0); break;
  }
}

}  // namespace richpane
