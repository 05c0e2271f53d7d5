// The engine's own messages: one table of every number with its gate, refusal answer and handler.
#include "devices.h"
#include "engine_window.h"
#include "caret_format.h"
#include "caret_states.h"
#include "clipboard.h"
#include "file_formats.h"
#include "line_rows.h"
#include "font_table.h"
#include "char_format.h"
#include "tab_commands.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "cells.h"
#include "layout/downward.h"
#include "layout/field_widths.h"
#include "layout/paint.h"
#include "layout/picture_drawing.h"
#include "layout/pictures.h"
#include "layout/repaint.h"
#include "layout/scrolling.h"
#include "layout/view.h"
#include "library.h"
#include "page_setup.h"
#include "text_heap.h"
#include "engine_call.h"
#include "text_insert.h"
#include "caret_messages.h"
#include "find.h"
#include "field_editor.h"
#include "engine_steps.h"
#include "panes.h"
#include "field_messages.h"
#include "format_messages.h"
#include "page_messages.h"
#include "print_messages.h"
#include "layout/printing.h"
#include "printer_messages.h"
#include "picture_messages.h"
#include "undo_list.h"
#include "undo_rows.h"
#include "window_proc.h"
#include "document_messages.h"
#include "render_messages.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace richpane {

using namespace engine_ids;

namespace {

// Dispatches the engine's messages through one sorted table. EngineMessageProc looks the number
// up, may pass font and picture messages to an active header or footer editor, tests the row's
// gate and then calls the handler, or answers the row's refusal value. Handlers get the window,
// document, state and result pair in one call record and work on the shared EditState: setters
// store their value there first and then repaint, measure the caret again or restart pagination
// where the change needs it. Rows marked kNoState also run when the window has no state, so their
// handlers test for it themselves.
enum Gate : BYTE { kNoGate, kEditingGate, kReadyGate, kFieldEditGate, kUndoGate, kNoState };

using Call = EngineCall;
using Handler = EngineHandler;

// Answers 0 and touches nothing. A number with such a row does not reach DefWindowProcW, which
// gets the numbers that have no row.
LRESULT Nop(const Call&) { return 0; }

LRESULT Pair(const Call& c, DWORD first, DWORD second) { return AnswerPair(c, first, second); }
LRESULT Pack(WORD high, WORD low) { return PackWords(high, low); }
// Gives a reference into the state, not a copy, so the rows using it need a state and must not be
// marked kNoState.
const NotificationRecord& Note(const Call& c) { return c.state->notification; }

// Read-back of the last notification's payload.
LRESULT GetNotifyText(const Call& c) { return LRESULT(c.state->notification.statusText); }
LRESULT GetNotifyTextLength(const Call& c) { return Note(c).textLength; }
LRESULT GetNotifyHandle(const Call& c) { return LRESULT(Note(c).pointerPayload); }
LRESULT GetNotifyTabTable(const Call& c) { return LRESULT(Note(c).tabTable); }
LRESULT GetNotifyVerticalDelta(const Call& c) { return Note(c).verticalDelta; }
LRESULT GetNotifyVerticalRange(const Call& c) { return Note(c).verticalRange; }
// The band's end goes in the high word and the position in the low word: an end of 40 and a
// position of 10 answer 40 * 65536 + 10 = 2621450.
LRESULT GetNotifyVerticalBand(const Call& c) { return Pack(Note(c).bandBottom, Note(c).verticalPosition); }
LRESULT GetNotifyHorizontalDelta(const Call& c) { return Note(c).horizontalDelta; }
LRESULT GetNotifyHorizontalRange(const Call& c) { return Note(c).horizontalRange; }
LRESULT GetNotifyHorizontalBand(const Call& c) { return Pack(Note(c).bandRight, Note(c).horizontalPosition); }
LRESULT GetNotifyFieldWidth(const Call& c) { return Note(c).fieldWidth; }
LRESULT GetNotifyItemRunKind(const Call& c) { return Note(c).itemRunKind; }
LRESULT GetNotifyItemKind(const Call& c) { return Note(c).itemKind; }
LRESULT GetNotifyValue(const Call& c) { return Note(c).value; }
LRESULT GetNotifyLongValue(const Call& c) { return Note(c).longValue; }
LRESULT GetNotifyPage(const Call& c) { return Note(c).page; }
// The answer is the address of the window's result pair, which the next row answering a pair
// overwrites; a caller reads both values before it sends another message.
LRESULT GetNotifyPair(const Call& c) { return Pair(c, Note(c).pairWord, Note(c).lineNumber); }
// The save messages: wParam the open style; IWM_SAVENATIVECHECKED's wParam holds the options.
LRESULT SaveFile(const Call& c) { return Formats().saveFile(c, c.message, c.wParam, c.lParam, 0); }
// Runs as a native save with the fixed open style 0x1042. The message's own wParam is therefore
// free to carry options, of which the low 16 bits are passed on.
LRESULT SaveNativeChecked(const Call& c) {
  return Formats().saveFile(c, IWM_SAVENATIVEFILE, 0x1042, c.lParam, WORD(c.wParam));
}
LRESULT GetNotifyValue13(const Call& c) { return c.state->notifyValue13; }
// The file rows answered by the registered formats.
LRESULT LoadFile(const Call& c) { return Formats().loadFile(c); }
LRESULT InsertFile(const Call& c) { return Formats().insertFile(c); }
LRESULT ReadFieldData(const Call& c) { return Formats().readFieldData(c); }
LRESULT ImportBeginMessage(const Call& c) { return Formats().importBegin(c); }
LRESULT ImportEndMessage(const Call& c) { return Formats().importEnd(c); }
LRESULT ConverterEventMessage(const Call& c) { return Formats().converterEvent(c); }
LRESULT ExportEditorBody(const Call& c) { return Formats().exportBody(c); }

// Answers that also stand without a state.
LRESULT IsEngine(const Call&) { return 1; }
// lParam must point to room for two cursor handles. The horizontal one is written first, then the
// vertical one, and the same address is the answer.
LRESULT GetCursors(const Call& c) {
  auto* slots = reinterpret_cast<HCURSOR*>(c.lParam);
  const SplitCursors& cursors = LibrarySplitCursors();
  slots[0] = cursors.horizontal;
  slots[1] = cursors.vertical;
  return c.lParam;
}
// Without a state the answer is 1, which is not a DC handle. While a preview window is open its
// output DC takes the place of the device's printer DC.
LRESULT GetPrinterDc(const Call& c) {
  if (!c.state) return 1;
  if (c.state->previewWindow) return LRESULT(PreviewOutputDc(c.state));
  return LRESULT(GetPrinterDC(c.state->deviceIndex));
}
LRESULT GetInfoDc(const Call& c) { return c.state ? LRESULT(GetPrinterIC(c.state->deviceIndex)) : 1; }
LRESULT SetOverrideDc(const Call& c) {
  if (c.state) SetOverrideDC(c.state->deviceIndex, HDC(c.lParam));
  return 1;
}
// While a print job runs the DCs stay and the answer is 0. Without a state there is no device to
// release, and that counts as done.
LRESULT ReleaseDeviceDcs(const Call& c) {
  if (RunningPrintJobs() > 0) return 0;
  if (c.state) DeleteDeviceDCs(c.state->deviceIndex);
  return 1;
}
// The state keeps only the brush, so the colour is read back from the GDI object. It is the
// nearest device colour chosen when it was set, which can differ from the one the host asked for;
// with no brush, light gray is answered.
LRESULT GetFieldBackColor(const Call& c) {
  if (!c.state || !c.state->fieldBrush) return 0xC0C0C0;
  LOGBRUSH brush{};
  GetObjectW(c.state->fieldBrush, sizeof brush, &brush);
  return brush.lbColor;
}

LRESULT PaintOffscreen(const Call& c) {
  BeginBufferedRedraw(c, c.wParam != 0, LOWORD(c.lParam), HIWORD(c.lParam));
  return 0;
}
// The repaint walks lines downwards and needs a known start, so the view's top line with its
// position, y and number is found first.
LRESULT PaintRange(const Call& c) {
  ViewTopLine top = FindViewTopLine(c);
  ScrollAndRepaintRange(c, reinterpret_cast<const RECT*>(c.lParam), top.pos.block, top.pos.offset, top.y, 0, top.number,
                        kRepaintToBottom);
  return 0;
}
LRESULT SetFieldBackColor(const Call& c) {
  HDC dc = GetDrawingDc(c.window, c.state);
  COLORREF colour = GetNearestColor(dc, COLORREF(c.lParam));
  ReleaseDrawingDc(c.window, c.state, dc);
  // The state owns this brush: the old one is deleted before the handle is replaced, or each
  // colour change would leak a GDI object.
  if (c.state->fieldBrush) DeleteObject(c.state->fieldBrush);
  c.state->fieldBrush = CreateSolidBrush(colour);
  RepaintView(c.window, c.state, FALSE);
  return 0;
}
// The state keeps its own bitmap made from the caller's, and deletes it at the next change. A
// wParam of 0 only removes the background.
LRESULT SetBackBitmap(const Call& c) {
  if (c.state->backgroundBitmap) DeleteObject(c.state->backgroundBitmap);
  c.state->backgroundBitmap = c.wParam ? CopyBitmap(c.window, c.state, HBITMAP(c.wParam)) : nullptr;
  RepaintView(c.window, c.state, TRUE);
  return 0;
}
// The bar shown last is erased before a new one is drawn.
LRESULT SetXorFrame(const Call& c) {
  HDC dc = GetDrawingDc(c.window, c.state);
  XorBar kept;
  std::memcpy(&kept, &c.state->xorFrame, sizeof kept);
  // Drawing the same bar a second time takes it off the screen, so the stored coordinates must be
  // exactly those drawn last. The mode flag tells whether a bar is showing; without it the first
  // call would draw a stray bar from the stored rectangle.
  if (c.state->modeFlags & kModeXorFrameShown) DrawXorFrame(dc, kept);
  if (c.lParam) {
    std::memcpy(&kept, reinterpret_cast<const RECT*>(c.lParam), sizeof kept);
    DrawXorFrame(dc, kept);
    std::memcpy(&c.state->xorFrame, &kept, sizeof kept);
    c.state->modeFlags |= kModeXorFrameShown;
  } else {
    c.state->modeFlags &= ~kModeXorFrameShown;
  }
  ReleaseDrawingDc(c.window, c.state, dc);
  return 0;
}
// Character 8 is Backspace pressed with Alt; it ends here, so the default window procedure never
// sees it.
LRESULT SysChar(const Call& c) { return c.wParam == 8 ? 0 : DefWindowProcW(c.window, WM_SYSCHAR, c.wParam, c.lParam); }
LRESULT SysKeyUp(const Call& c) { return DefWindowProcW(c.window, WM_SYSKEYUP, c.wParam, c.lParam); }

// Settings and their reads.
LRESULT SetHostMode(const Call& c) {
  // Each value only switches its flag on. No wParam clears one, and values other than 1 and 2
  // change nothing.
  if (c.wParam == 1) c.state->windowFlags |= kWindowFixedDc;
  if (c.wParam == 2) c.state->windowFlags |= kWindowHostLimitsText;
  return 0;
}
LRESULT SetMouseCursor(const Call& c) {
  EditState* s = c.state;
  HCURSOR previous = s->pointerCursor;
  s->pointerCursor = HCURSOR(c.wParam);
  // While a class cursor is saved, the new handle replaces the saved one too, and the saved one is
  // the answer instead of the previous pointer cursor.
  if (s->stateFlags & kStateCursorSaved) {
    previous = s->savedClassCursor;
    s->savedClassCursor = HCURSOR(c.wParam);
  }
  return LRESULT(previous);
}
// Top margin in the high word, left margin in the low word. SetMargins reads its lParam the same
// way, so this answer can be sent back unchanged.
LRESULT GetMargins(const Call& c) { return Pack(c.state->topMarginUnits, c.state->leftMarginUnits); }
LRESULT GetTextSize(const Call& c) { return Pack(c.state->textHeightUnits, c.state->textWidthUnits); }

// Flag words and their bits.
using FlagWord = WORD EditState::*;
// Pointers to members, so that the templates below can take the flag word as a compile-time
// argument and one body serves all five words.
constexpr FlagWord kDisplay = &EditState::displayFlags, kStates = &EditState::stateFlags,
                   kTransient = &EditState::transientFlags, kModes = &EditState::modeFlags,
                   kWindows = &EditState::windowFlags;

// The answer is 1 or 0, not the masked value: a set bit 0x2000 answers 1, not 8192.
template <FlagWord Word, WORD Bit>
LRESULT ReadBit(const Call& c) {
  return (c.state->*Word & Bit) ? 1 : 0;
}

enum class Repaint { kNone, kTextArea, kWindow };
// How a switch reads wParam. kBitZero looks at the lowest bit alone, so a wParam of 2 switches
// off; with kNonzero the same 2 switches on.
enum class Take { kNonzero, kBitZero };

void Refresh(const Call& c, Repaint repaint) {
  if (repaint == Repaint::kTextArea) RepaintView(c.window, c.state, 0);
  if (repaint == Repaint::kWindow) RepaintWindow(c.window, c.state);
}

// Changes one bit and leaves the others: word 0x0005 with bit 0x0004 off becomes 0x0001. The cast
// is needed because the operators work on int.
void PutBit(WORD& word, WORD bit, bool on) { word = WORD(on ? word | bit : word & ~bit); }

template <FlagWord Word, WORD Bit, Take T, Repaint R>
LRESULT WriteBit(const Call& c) {
  // The flag is stored before the repaint, so that the painting sees the new setting.
  PutBit(c.state->*Word, Bit, T == Take::kBitZero ? (c.wParam & 1) : c.wParam != 0);
  Refresh(c, R);
  return 0;
}

void RefreshCaretFormat(const Call& c) {
  EditState* s = c.state;
  UpdateCaretFormat(c, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
}

// Switches that change how the caret's line measures: the caret is placed and its format taken again.
template <FlagWord Word, WORD Bit>
LRESULT WriteCaretBit(const Call& c) {
  // The order matters. The new flag changes how wide the line's content measures, so the caret's x
  // is taken from its column after the flag is stored, and the format and repaint follow with that
  // x.
  PutBit(c.state->*Word, Bit, c.wParam != 0);
  c.state->caretX = CaretColumnToX(c);
  RefreshCaretFormat(c);
  RepaintWindow(c.window, c.state);
  return 0;
}

LRESULT SetFieldFrames(const Call& c) {
  PutBit(c.state->displayFlags, kDisplayFieldFrames, c.wParam & 1);
  if (c.wParam == 0) RefreshCaretFormat(c);
  RepaintWindow(c.window, c.state);
  return 0;
}

// The minimal editor's own switches: not while a field is edited or in protected-field mode.
template <FlagWord Word, WORD Bit>
LRESULT WriteMinimalEditorBit(const Call& c) {
  // A refused change answers 0 just as an accepted one does, so the answer does not tell the
  // sender whether the flag was changed.
  const EditState* s = c.state;
  if ((s->stateFlags & kStateFieldEditing) || !(s->stateFlags & kStateMinimalEditor) ||
      (s->modeFlags & kModeProtectedField))
    return 0;
  return WriteBit<Word, Bit, Take::kNonzero, Repaint::kNone>(c);
}

// Each name is one instantiation of ReadBit, a constant function pointer that the constexpr
// message table can hold.
constexpr Handler GetInsertMode = ReadBit<kDisplay, kDisplayInsert>, GetWordWrap = ReadBit<kDisplay, kDisplayWrap>,
                  GetGrayBackground = ReadBit<kDisplay, kDisplayGrayBackground>,
                  GetFieldsVisible = ReadBit<kDisplay, kDisplayFieldsShown>,
                  GetTabsVisible = ReadBit<kDisplay, kDisplayTabsShown>,
                  GetReturnsVisible = ReadBit<kDisplay, kDisplayReturnsShown>,
                  GetSpacesVisible = ReadBit<kDisplay, kDisplaySpacesShown>,
                  GetFieldNamesVisible = ReadBit<kDisplay, kDisplayFieldNames>,
                  GetFieldFrames = ReadBit<kDisplay, kDisplayFieldFrames>,
                  GetVisibleLines = ReadBit<kDisplay, kDisplayHiddenLines>,
                  GetDisplayFlag10 = ReadBit<kDisplay, 0x0400>, GetFontMode = ReadBit<kDisplay, kDisplayFontMode>,
                  GetColumnBlock = ReadBit<kStates, kStateColumnBlock>,
                  GetHasFocus = ReadBit<kTransient, kTransientFocus>, GetReadOnly = ReadBit<kModes, kModeDisplayOnly>,
                  GetFieldNumbering = ReadBit<kModes, kModeFieldNumbering>,
                  GetReadOnlyCaret = ReadBit<kModes, kModeCaretWhenDisplayOnly>,
                  GetScrollViewOnly = ReadBit<kModes, kModeViewOnlyScrolling>,
                  GetIgnoreProtection = ReadBit<kModes, kModeProtectedTyping>,
                  GetHostLinesShown = ReadBit<kModes, kModeHostLinesShown>,
                  GetCutExchange = ReadBit<kModes, kModeCutExchange>,
                  GetScrollTip = ReadBit<kWindows, kWindowScrollTip>,
                  GetTypingReplaces = ReadBit<kWindows, kWindowTypingReplaces>,
                  GetModeFlag13 = ReadBit<kWindows, 0x2000>;

// The template arguments choose the flag word, the bit, the reading of wParam and what is
// repainted. Switches with Repaint::kNone change the flag alone: SetWordWrap, for one, neither
// wraps the lines again nor draws them.
constexpr Handler SetWordWrap = WriteBit<kDisplay, kDisplayWrap, Take::kBitZero, Repaint::kNone>,
                  SetGrayBackground = WriteBit<kDisplay, kDisplayGrayBackground, Take::kBitZero, Repaint::kWindow>,
                  SetFieldsVisible = WriteBit<kDisplay, kDisplayFieldsShown, Take::kNonzero, Repaint::kWindow>,
                  SetTabsVisible = WriteBit<kDisplay, kDisplayTabsShown, Take::kNonzero, Repaint::kTextArea>,
                  SetReturnsVisible = WriteBit<kDisplay, kDisplayReturnsShown, Take::kNonzero, Repaint::kTextArea>,
                  SetSpacesVisible = WriteBit<kDisplay, kDisplaySpacesShown, Take::kNonzero, Repaint::kTextArea>,
                  SetFieldNamesVisible = WriteCaretBit<kDisplay, kDisplayFieldNames>,
                  SetDisplayFlag10 = WriteBit<kDisplay, 0x0400, Take::kNonzero, Repaint::kNone>,
                  SetFontMode = WriteBit<kDisplay, kDisplayFontMode, Take::kNonzero, Repaint::kNone>,
                  SetFieldNumbering = WriteCaretBit<kModes, kModeFieldNumbering>,
                  SetIgnoreProtection = WriteBit<kModes, kModeProtectedTyping, Take::kNonzero, Repaint::kNone>,
                  SetHostLinesShown = WriteBit<kModes, kModeHostLinesShown, Take::kNonzero, Repaint::kNone>,
                  SetCutExchange = WriteBit<kModes, kModeCutExchange, Take::kNonzero, Repaint::kNone>,
                  SetScrollTip = WriteBit<kWindows, kWindowScrollTip, Take::kNonzero, Repaint::kNone>,
                  SetTypingReplaces = WriteBit<kWindows, kWindowTypingReplaces, Take::kNonzero, Repaint::kNone>,
                  SetModeFlag13 = WriteBit<kWindows, 0x2000, Take::kBitZero, Repaint::kNone>,
                  SetMultiLineField = WriteMinimalEditorBit<kModes, kModeMultiLineField>,
                  SetEditorGrows = WriteMinimalEditorBit<kTransient, kTransientEditorGrows>;

LRESULT ClearDisplayFlag11(const Call& c) {
  c.state->displayFlags &= ~0x0800;
  return 0;
}

LRESULT SetReadOnlyCaret(const Call& c) {
  EditState* s = c.state;
  bool on = c.wParam != 0;
  // A repeated setting stops here, so the caret is not created or destroyed twice. The conversion
  // to bool is needed because the masked flag is the bit's value, not 1.
  if (bool(s->modeFlags & kModeCaretWhenDisplayOnly) == on) return 0;
  PutBit(s->modeFlags, kModeCaretWhenDisplayOnly, on);
  bool displayOnly = s->modeFlags & kModeDisplayOnly;
  // A caret is created only when the control is display-only, has the focus and shows none yet. In
  // other cases storing the mode bit is enough.
  if (on && displayOnly && (s->transientFlags & kTransientFocus) && !(s->stateFlags & kStateCaretShown)) {
    s->stateFlags |= kStateCaretShown | kStateRecreateCaret;
    UpdateCaret(c);
  } else if (!on && displayOnly && (s->stateFlags & kStateCaretShown)) {
    s->stateFlags &= ~kStateCaretShown;
    // The shown flag is cleared first. During picture sizing the hide is skipped, but the caret is
    // destroyed either way.
    if (!(s->transientFlags & kTransientPictureSizing)) HideCaret(c.window);
    DestroyCaret();
  }
  return 0;
}

LRESULT GetUnit(const Call& c) { return c.state->unitsPerInch; }
LRESULT GetLineCount(const Call& c) { return c.state->lineCount; }
LRESULT SetCaretPos(const Call& c) { return SetCaretPosition(c, WORD(c.wParam), LONG(c.lParam)); }
// The column part is signed, so a low word of 0xFFFF moves by -1. The caret and the status display
// are brought up to date even when the selection failed; the answer is still the selection's own
// result.
LRESULT SetSelection(const Call& c) {
  EditState* s = c.state;
  BOOL done = SelectFromCaret(c, SHORT(c.wParam), LONG(c.lParam));
  UpdateCaret(c);
  ShowCaretPosition(c.window, s);
  return done;
}
LRESULT SelectAllText(const Call& c) { return SelectAll(c); }
template <BOOL End>
LRESULT CaretToDocumentEdge(const Call& c) {
  MoveCaretToDocumentEdge(c, End);
  return 0;
}
LRESULT SetFontDescMessage(const Call& c) {
  return SetCharFormat(c, WORD(c.wParam), reinterpret_cast<const CharFormat*>(c.lParam));
}
LRESULT SetCharFormatMessage(const Call& c) { return SetCharacterAttributes(c, WORD(c.wParam), COLORREF(c.lParam)); }
LRESULT SetRunFontsMessage(const Call& c) {
  c.document->fontTable->SetDefaultFont(c.selection, HFONT(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam));
  return 0;
}
// The request is passed by value and lives until the whole walk over the paragraphs has returned,
// so operations may use its address during the walk but must not keep it. Callers start from a
// zeroed request and set only the fields their operation needs.
LRESULT ForEachParagraph(const Call& c, ParagraphOperation operation, TabRequest request) {
  return ForEachSelectedParagraph(c, operation, &request);
}
LRESULT SetTabStopMessage(const Call& c) {
  TabRequest r{};
  r.position = LONG(c.lParam), r.kind = LOBYTE(c.wParam), r.positionInUnits = 1, r.reformat = 1, r.checkBrackets = 1;
  return ForEachParagraph(c, SetTabStop, r);
}
LRESULT DeleteTabStopMessage(const Call& c) {
  TabRequest r{};
  r.position = LONG(c.lParam), r.reformat = 1;
  return ForEachParagraph(c, DeleteTabStop, r);
}
// lParam is the address of the caller's own LONG values, which the operation uses directly. With
// no address there is nothing to move, and the answer is 0.
LRESULT MoveTabStopMessage(const Call& c) {
  if (!c.lParam) return 0;
  TabRequest r{};
  r.movePair = reinterpret_cast<LONG*>(c.lParam), r.reformat = 1;
  return ForEachParagraph(c, MoveTabStop, r);
}
LRESULT IndentMarkersMessage(const Call& c) {
  if (!c.lParam) return 0;
  TabRequest r{};
  r.indentRecord = reinterpret_cast<BYTE*>(c.lParam);
  return ForEachParagraph(c, ApplyIndentRequest, r);
}
LRESULT ParagraphTabsMessage(const Call& c) {
  TabRequest r{};
  r.table = reinterpret_cast<const BYTE*>(c.lParam), r.tableInUnits = 1, r.reformat = 1;
  return ForEachParagraph(c, ReplaceParagraphTabs, r);
}
LRESULT FieldWidthsMessage(const Call& c) {
  if (!c.lParam) return 0;
  // The double cast keeps the low 16 bits unsigned: 0xFFFF is passed as 65535, not as -1.
  RecomputeFieldWidths(c, reinterpret_cast<const WORD*>(c.lParam), LONG(WORD(c.wParam)), TRUE);
  return 0;
}
LRESULT ReformatAll(const Call& c) {
  ReformatAllWithWait(c);
  return 0;
}
template <BOOL ScreenPixels>
LRESULT SetTextWidthMessage(const Call& c) {
  SetTextWidth(c, WORD(c.wParam), ScreenPixels);
  return 0;
}
LRESULT SetStandardTabMessage(const Call& c) {
  SetStandardTab(c, WORD(c.wParam));
  return 0;
}
LRESULT SetUnit(const Call& c) {
  ChangeMeasurementUnit(c, WORD(c.wParam));
  return 0;
}
LRESULT SetPageSizeMessage(const Call& c) {
  SetPageSize(c, SHORT(LOWORD(c.lParam)), SHORT(HIWORD(c.lParam)));
  return 0;
}
LRESULT SetScrollViewOnly(const Call& c) {
  SetViewOnlyScroll(c, c.wParam != 0);
  return 0;
}
// Column first, line second. MoveCaretBy reads the pair in this order.
LRESULT GetCaretPos(const Call& c) { return Pair(c, c.state->caretColumn, c.state->caretLine); }

// The tail step "move the caret by": through the window's own messages, as a host would.
LRESULT MoveCaretBy(const Call& c) {
  const auto* pair = reinterpret_cast<const DWORD*>(SendMessageW(c.window, IWM_GETCARETPOS, 0, 0));
  // A null answer, as from a refused read, ends the move before the pair is used.
  if (!pair) return 0;
  // Both values are copied before the next message is sent, because that message may write to the
  // same result pair.
  DWORD column = pair[0], line = pair[1];
  SendMessageW(c.window, IWM_SETCARETPOS, WPARAM(WORD(column + DWORD(SHORT(c.wParam)))),
               LPARAM(LONG(line + DWORD(c.lParam))));
  return 0;
}

LRESULT GrowFieldTable(const Call& c) {
  EditState* s = c.state;
  // The two pane editors keep table sizes of their own, so the same growth is sent on to whichever
  // of them exists.
  s->fieldTableSize = WORD(s->fieldTableSize + WORD(c.wParam));
  for (HWND child : {s->headerEditor, s->footerEditor})
    if (child) SendMessageW(child, IWM_GROWFIELDTABLE, c.wParam, 0);
  return 0;
}

// The text area of a header or footer editor, through its own block.
void RepaintPaneView(HWND child) {
  // The child's extra window bytes at offset 0 hold the handle of the block with its state. The
  // block stays locked for the whole repaint, since the state is used in place; a missing child or
  // block is skipped.
  HGLOBAL block = child ? HGLOBAL(GetWindowLongPtrW(child, 0)) : nullptr;
  auto* data = block ? static_cast<EditWindowData*>(GlobalLock(block)) : nullptr;
  if (!data) return;
  RepaintView(child, &data->state, 0);
  GlobalUnlock(block);
}
LRESULT RepaintHeadFoot(const Call& c) {
  RepaintPaneView(c.state->headerEditor);
  RepaintPaneView(c.state->footerEditor);
  return 0;
}

// The caret line's y moved (not above the window's top); the field editor follows with its editor.
LRESULT OffsetView(const Call& c) {
  EditState* s = c.state;
  const SHORT old = s->caretY;
  // The field editor must move by what the caret really moved, not by what was asked. With caretY
  // at 10 and a step of -15 the caret stops at 0, and the editor moves by -10.
  s->caretY = SHORT(std::max<LONG>(0, LONG(s->caretY) + SHORT(c.wParam)));
  if (s->stateFlags & kStateFieldEditing) MoveFieldEditor(s->fieldEditor, 0, s->caretY - old);
  RepaintView(c.window, s, 0);
  return 0;
}

LRESULT GetCharsAtCaret(const Call& c) { return GetCharsAroundCaret(c); }

// The host's status window and its pane layout (the host's; kept, never freed).
LRESULT SetStatusWindow(const Call& c) {
  c.state->statusWindow = HWND(c.wParam);
  c.state->statusLayout = reinterpret_cast<StatusPaneLayout*>(c.lParam);
  ShowCaretPosition(c.window, c.state);
  return 0;
}

LRESULT SetOrigin(const Call& c) {
  // Each half is read as signed, so origins left of or above zero work: a word of 0xFFF6 is -10.
  POINT origin{SHORT(LOWORD(c.lParam)), SHORT(HIWORD(c.lParam))};
  SetViewOrigin(c, BOOL(c.wParam), origin);
  return 0;
}

LRESULT SetHorzOrigin(const Call& c) {
  EditState* s = c.state;
  LONG origin = LONG(c.lParam);
  if (origin == s->horizontalOrigin) return 0;
  s->horizontalOrigin = origin;
  LockedLine caret(c, CellPos{s->caretLineBlock, s->caretLineOffset});
  // The caret keeps its place on the screen instead of scrolling with the text. The new origin is
  // already stored, so this finds the column now lying under the old x, and the caret then snaps
  // to that column's exact x.
  ColumnHit hit = ColumnAtX(caret.at(), caret.pos(), s->caretX, 0);
  s->caretColumn = hit.column, s->caretX = hit.columnX;
  RepaintView(c.window, s, 0);
  UpdateHScrollBar(c.window, s);
  return 0;
}

CellPos CaretLine(const EditState* s) { return CellPos{s->caretLineBlock, s->caretLineOffset}; }

LRESULT TabNotify(const Call& c) {
  // The line record is a local copy, so the lock caches can be released before the notification
  // goes out.
  LineRecord line = ReadLine(c.document, c.state->heap, CaretLine(c.state));
  ReleaseLockCaches(c.document, c.state->heap);
  NotifyTabTable(c, line);
  return 0;
}

LRESULT SetLineHostHidden(const Call& c) {
  TextHeap* heap = c.state->heap;
  LineRecord line = ReadLine(c.document, heap, CaretLine(c.state));
  PutBit(line.flags, kLineHostHidden, c.wParam != 0);
  // The record read above is a copy; without this write the flag would be lost. Pagination then
  // starts again at the caret, since a line's visibility affects the pages from there on.
  WriteLine(c.document, heap, CaretLine(c.state), line);
  ReleaseLockCaches(c.document, heap);
  RestartPaginationAtCaret(c.state);
  return 0;
}

// Later painting goes to the DC; the origin of the window's own DC is applied to the view.
LRESULT SetPaintDc(const Call& c) {
  c.state->suppliedPaintDc = HDC(c.wParam);
  // GetDC on a window without a DC of its own gives a common DC with its origin at 0,0. Only a
  // window with an own or class DC can bring a host's origin here.
  HDC own = GetDC(c.window);
  POINT origin{};
  GetViewportOrgEx(own, &origin);
  ReleaseDC(c.window, own);
  SetViewOrigin(c, 1, origin);
  return 0;
}

// Host windows that own the scroll bars: told the range, then the position.
LRESULT SetHorzScrollOwner(const Call& c) {
  // The owner is stored before the range is announced and the bar updated, so both already find
  // the new window in the state.
  c.state->horizontalScrollOwner = HWND(c.wParam);
  NotifyParent(c.window, IWN_HSCROLLRANGE, c.state, c.state->horizontalRange);
  UpdateHScrollBar(c.window, c.state);
  return 0;
}
LRESULT SetVertScrollOwner(const Call& c) {
  c.state->verticalScrollOwner = HWND(c.wParam);
  // The vertical range is the fixed value 100, where the horizontal one comes from the state.
  NotifyParent(c.window, IWN_VSCROLLRANGE, c.state, 100);
  UpdateVScrollBar(c.window, c.state);
  return 0;
}

// The caret-state stack: both answer 0.
LRESULT PushState(const Call& c) {
  PushCaretState(c.document, c.state, c.selection, c.search);
  return 0;
}
LRESULT PopState(const Call& c) {
  PopCaretState(c, c.search);
  return 0;
}
LRESULT GetPaintDc(const Call& c) { return LRESULT(c.state->suppliedPaintDc); }
LRESULT GetHorzOrigin(const Call& c) { return c.state->horizontalOrigin; }
// The answer is an address inside the state at a fixed byte offset, here 848 and in the next row
// 864, 16 bytes further. Adding, removing or resizing members ahead of these places in EditState
// would change what hosts read.
LRESULT GetStatusBuf1(const Call& c) { return LRESULT(reinterpret_cast<BYTE*>(c.state) + 848); }
LRESULT GetStatusBuf2(const Call& c) { return LRESULT(reinterpret_cast<BYTE*>(c.state) + 864); }
LRESULT GetEndMarkChar(const Call& c) { return c.state->endMark; }

// The window's own flag is asked first. The header and footer editors are asked only when the
// window has them, and one changed editor is enough for the answer 1.
LRESULT GetModified(const Call& c) {
  const EditState* s = c.state;
  if (s->stateFlags & kStateModified) return 1;
  if (!(s->windowFlags & kWindowHeaderFooter)) return 0;
  return SendMessageW(s->headerEditor, IWM_GETMODIFIED, 0, 0) || SendMessageW(s->footerEditor, IWM_GETMODIFIED, 0, 0);
}

LRESULT SetModified(const Call& c) {
  EditState* s = c.state;
  bool on = c.wParam != 0;
  // With input notifications on, the parent is told only of the step from unmodified to modified;
  // later calls with the flag already set send nothing. The flag is set after the notification, so
  // a host that asks during it still reads the old value.
  if ((s->modeFlags & kModeInputNotifications) && on && !(s->stateFlags & kStateModified)) {
    NotifyParent(c.window, IWN_MODIFIED, s);
    s->stateFlags |= kStateModified;
    return 0;
  }
  PutBit(s->stateFlags, kStateModified, on);
  // Clearing goes down to the pane editors because GetModified also asks them: otherwise a changed
  // header would keep the document reported as modified. Setting stays with this window.
  if (!on && (s->windowFlags & kWindowHeaderFooter)) {
    SendMessageW(s->headerEditor, IWM_SETMODIFIED, 0, 0);
    SendMessageW(s->footerEditor, IWM_SETMODIFIED, 0, 0);
  }
  return 0;
}

LRESULT SetEndMarkChar(const Call& c) {
  BYTE mark = BYTE(c.wParam);
  // Control characters are refused and the mark stays as it was. Only the low byte counts, so a
  // wParam of 0x0141 sets 0x41.
  if (mark < 32 || mark == 127) return 0;
  EditState* s = c.state;
  s->endMark = mark;
  LineRecord last = ReadLine(c.document, s->heap, kLastLine);
  ReleaseLockCaches(c.document, s->heap);
  // The document's last character is the end mark itself, so the new one is written over it in the
  // text block. Without this the state and the text would disagree until the mark was written
  // again.
  if (auto* text = last.text ? static_cast<WCHAR*>(TextHeapLock(s->heap, last.text)) : nullptr) {
    text[last.charCount - 1] = mark;
    TextHeapUnlock(s->heap, last.text);
  }
  RepaintView(c.window, s, 0);
  return 0;
}

LRESULT SetFieldTable(const Call& c) {
  if (!c.document) return 0;
  BorrowFieldTable(c, HGLOBAL(c.lParam), WORD(c.wParam));
  return 0;
}

// Margins and the text height: document units, and their device values at the page's dpi.
PageMetrics Metrics(const EditState* s) {
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  return record.metrics;
}
// A measure in document units and its device value at one of the page's resolutions.
void StoreMeasure(EditState* s, WORD units, WORD EditState::*unitsField, WORD EditState::*deviceField, LONG dpi) {
  s->*unitsField = units;
  s->*deviceField = WORD(UnitsToPrinter(SHORT(units), dpi, s->unitsPerInch));
}
// A horizontal measure does not decide what fits on a page, so pagination goes on undisturbed; the
// top margin and the text height below do restart it.
LRESULT SetLeftMargin(const Call& c) {
  StoreMeasure(c.state, WORD(c.wParam), &EditState::leftMarginUnits, &EditState::leftMargin, Metrics(c.state).dpiX);
  return 0;
}
LRESULT SetTopMargin(const Call& c) {
  StoreMeasure(c.state, WORD(c.wParam), &EditState::topMarginUnits, &EditState::topMargin, Metrics(c.state).dpiY);
  RestartPagination(c.document, c.state);
  return 0;
}
LRESULT SetTextHeight(const Call& c) {
  StoreMeasure(c.state, WORD(c.wParam), &EditState::textHeightUnits, &EditState::textHeight, Metrics(c.state).dpiY);
  RestartPagination(c.document, c.state);
  return 0;
}
// The left margin is converted at the horizontal resolution and the top margin at the vertical
// one, which can differ on a printer. Unlike the single setters above, this one also marks the
// document modified.
LRESULT SetMargins(const Call& c) {
  const PageMetrics m = Metrics(c.state);
  StoreMeasure(c.state, LOWORD(c.lParam), &EditState::leftMarginUnits, &EditState::leftMargin, m.dpiX);
  StoreMeasure(c.state, HIWORD(c.lParam), &EditState::topMarginUnits, &EditState::topMargin, m.dpiY);
  RestartPagination(c.document, c.state);
  MarkModified(c.window, c.state);
  return 0;
}

// The refusal is answered when the gate does not pass, when the row has no handler, and when the
// window has no state and the gate is not kNoState.
struct Row {
  UINT number;
  Gate gate;
  LRESULT refusal;
  Handler handler;
};

// The macro turns each listed entry into a Row and drops its name. The handlers are looked up in
// this scope, so one has to be declared above this point before an entry can use it.
constexpr Row kMessageRows[] = {
#define IWM_ROW(number, name, gate, refusal, handler) {number, gate, refusal, handler},
#include "layout/engine_messages.inc"
#include "layout/engine_message_ids.h"
#undef IWM_ROW
};

// Find searches by halves and would miss rows in an unsorted table, so a misplaced number stops
// the build. Two rows with the same number do pass this test; Find then returns the first.
static_assert(std::is_sorted(std::begin(kMessageRows), std::end(kMessageRows),
                             [](const Row& a, const Row& b) { return a.number < b.number; }));

const Row* Find(UINT message) {
  auto row = std::lower_bound(std::begin(kMessageRows), std::end(kMessageRows), message,
                              [](const Row& r, UINT n) { return r.number < n; });
  // The search stops at the first row not below the number, which for a number in a gap is the
  // next row. With rows 1320 and 1322 alone, 1321 would land on 1322, and this comparison rejects
  // it.
  return row != std::end(kMessageRows) && row->number == message ? row : nullptr;
}

// The font description rows answer from the active pane's editor; the picture rows end there when
// that editor acted.
constexpr UINT kForwardedFontDesc[] = {1320, 1322};
constexpr UINT kForwardedPicture[] = {1423, 1424, 1425, 1426};

HWND ActivePane(const EditState* s) {
  if (!(s->windowFlags & kWindowHeaderFooter)) return nullptr;
  // The pane choice is a small number stored from bit 3 upwards: 0x0008 gives 1 for the header,
  // 0x0010 gives 2 for the footer. With other values no pane is active and the window handles the
  // message itself.
  int pane = (s->windowFlags & kWindowPaneBits) >> 3;
  return pane == 1 ? s->headerEditor : pane == 2 ? s->footerEditor : nullptr;
}

// Needs a state, and for kUndoGate a document as well. kEditingGate is the strictest: ready, no
// field edit open and no printing, the last of which PassesEditingGate does not test. kNoGate and
// kNoState fall to the default and pass.
bool Passes(Gate gate, const EditState* s, const Document* d) {
  switch (gate) {
    case kEditingGate: return (s->stateFlags & kStateReady) && !(s->stateFlags & kStateFieldEditing) && !PrintBusy(s);
    case kReadyGate: return s->stateFlags & kStateReady;
    case kFieldEditGate: return !(s->stateFlags & kStateFieldEditing);
    case kUndoGate: return (s->modeFlags & kModeUndo) && d->undoList;
    default: return true;
  }
}

}  // namespace

LRESULT EngineMessageProc(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM lParam, SearchState* search,
                          DWORD* resultPair) {
  EditState* state = ctx.state;
  const Row* row = Find(message);
  if (!row) return DefWindowProcW(ctx.window, message, wParam, lParam);
  // This must come before the gate test, which reads the state. From here on a null state means a
  // kNoState row.
  if (!state && row->gate != kNoState) return row->refusal;
  // Forwarding comes before this window's own gate, so the gate here cannot hold back a message
  // meant for the pane.
  if (HWND pane = state ? ActivePane(state) : nullptr) {
    if (message == kForwardedFontDesc[0] || message == kForwardedFontDesc[1])
      return SendMessageW(pane, message, wParam, lParam);
    // A nonzero answer from the pane ends the message with 1. When the pane answers 0, the message
    // goes on to this window's own gate and handler.
    if (std::find(std::begin(kForwardedPicture), std::end(kForwardedPicture), message) != std::end(kForwardedPicture) &&
        SendMessageW(pane, message, wParam, lParam))
      return 1;
  }
  if (!row->handler || (state && !Passes(row->gate, state, ctx.document))) return row->refusal;
  // The handler gets a fresh context: the heap is taken from the state, or is null without one,
  // and the metrics are null whatever the caller passed, which stands for the window's device.
  const EngineContext context{ctx.window, ctx.document, state, state ? state->heap : nullptr, ctx.selection, nullptr};
  return row->handler(Call{context, message, wParam, lParam, search, resultPair});
}

}  // namespace richpane
