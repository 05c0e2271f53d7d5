/*
 * Receives the engine's notifications and routes each to one of three receivers: the host window
 * as an event, the bound data object when the control is hosted, or the painter when the control
 * is being designed. OnEngineNotification is the entry; it sorts out error codes first and then
 * picks a handler by code. Host events carry their details in the record's event slots, which are
 * filled before the event is sent, and the host's answer becomes the engine's answer. Tool bar,
 * tab bar and ruler are updated on the way, each only if its window exists.
 */
#include "engine_events.h"

#include "container_proc.h"
#include "container_commands.h"
#include "control_record.h"
#include "document_exports.h"
#include "selection_exports.h"
#include "data_binding.h"
#include "layout/engine_message_ids.h"
#include "icon_bar.h"
#include "input_fields.h"
#include "layout/downward.h"
#include "property_exports.h"
#include "ruler.h"
#include "qvbase.h"
#include "tab_bar.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr UINT kStatusHelp = 5555;  // RTCF_STATUSHELP to the painter frame

// RTCN_ERROR's detail code of an engine error code; 0 for the codes that raise no event.
LONG ErrorDetail(WORD code) {
  // The engine code is the index: code 2 gives detail 3 and code 16 gives 2. Codes 0, 3 and 12,
  // and those past the end of the table, give 0.
  static constexpr LONG kDetails[] = {0, 1, 3, 0, 5, 6, 9, 10, 11, 12, 13, 8, 0, 4, 7, 14, 2};
  return code < sizeof kDetails / sizeof kDetails[0] ? kDetails[code] : 0;
}

LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(window, message, wParam, lParam);
}

LRESULT Event(HWND container, RtcControlRecord* r, WORD code) {
  // In edit control mode the host gets no button-down events; other events still pass.
  if (r->editControlMode.get() && (code == RTCN_RBUTTONDOWN || code == RTCN_LBUTTONDOWN)) return 0;
  return SendHostEvent(container, r, code);
}

// A host event, or for a hosted control an event of the bound object.
LRESULT HostOrObject(HWND container, RtcControlRecord* r, WORD code, LONG objectEvent) {
  if (!r->hosted) return Event(container, r, code);
  RaiseObjectEvent(r, objectEvent);
  return 0;
}

LRESULT OnTextDoubleClick(HWND container, RtcControlRecord* r, HWND from) {
  // The word is selected before the event, so the receiver already finds it as the selection.
  Ask(from, IWM_SELECTWORDATCARET);
  if (!r->hosted) return Event(container, r, RTCN_TEXTDOUBLECLICKED);
  const auto* caret = reinterpret_cast<const DWORD*>(Ask(r->engineWindow, IWM_GETCARETPOS));
  RaiseObjectEvent(r, 1280, {caret ? LONG_PTR(WORD(caret[0])) : 0, caret ? LONG_PTR(caret[1]) : 0, r->currentRow, 0});
  return 0;
}

// A host event only for a control that is not hosted.
LRESULT Unhosted(HWND container, RtcControlRecord* r, WORD code) { return r->hosted ? 0 : Event(container, r, code); }

LRESULT OnError(HWND container, RtcControlRecord* r, WORD code) {
  const LONG detail = ErrorDetail(code);
  if (r->hosted || !detail) return 0;
  // The host reads the detail from slot 0, so it must be stored before the event goes out.
  r->eventArgs.slots[0].set(ULONG_PTR(detail));
  return Event(container, r, RTCN_ERROR);
}

void OnCharFormat(const RtcControlRecord* r, HWND from) {
  if (!r->toolBarWindow) return;
  const LRESULT style = Ask(from, IWM_GETTEXTSTYLE);
  const LRESULT colour = Ask(from, IWM_GETCOLORVALUE, kCaretFont);
  Ask(r->toolBarWindow, IBM_SETSTYLE, LOBYTE(style));
  Ask(r->toolBarWindow, IBM_SETCOLOR, 0, colour);
}

void OnFontSize(const RtcControlRecord* r, HWND from) {
  if (!r->toolBarWindow) return;
  CharFormat format{};
  Ask(from, IWM_GETFONTDESC, kCaretFont, LPARAM(&format));
  Ask(r->toolBarWindow, IBM_SETSIZETEXT, format.size);
}

LRESULT OnHScrolled(HWND container, RtcControlRecord* r, HWND from) {
  // Tab bar and ruler move by the same delta as the text, which keeps their marks above it. The
  // object event below carries a different value of the notification.
  const LRESULT delta = Ask(from, IWM_GETNOTIFYVALUE5);
  if (r->tabBarWindow) Ask(r->tabBarWindow, TABM_SCROLL, WPARAM(delta));
  if (r->rulerWindow) Ask(r->rulerWindow, RLM_SCROLL, WPARAM(delta));
  if (r->hosted) return RaiseObjectEvent(r, 2317, {LONG_PTR(Ask(from, IWM_GETNOTIFYVALUE7))}), 0;
  return Event(container, r, RTCN_HSCROLLED);
}

// Argument `index` of the next object event: a column (nothing for a field the table does not list).
void SetColumnArgument(const RtcControlRecord* r, LONG index, LONG column) {
  // A positive column is passed through the column call and 0 is written as a plain 0; a negative
  // one leaves the argument as it was.
  if (column > 0) SetObjectEventColumn(r, index, WORD(column));
  if (column == 0) SetObjectEventArg(r, index, 0);
}

// A hosted control tells the object when the caret reaches the field of another column.
void FollowCaretColumn(RtcControlRecord* r, LONG column) {
  if (column == r->caretColumnNumber) return;
  // The new column is stored before the event is raised, so a nested notification for the same
  // column returns above and does not raise it twice.
  r->caretColumnNumber = column;
  SetObjectEventArg(r, 0, r->currentRow);
  SetColumnArgument(r, 1, column);
  RaiseObjectEvent(r, 1792);
}

LRESULT OnFieldDoubleClick(HWND container, RtcControlRecord* r) {
  // A hosted control outside the painter gets no host event here; the double click only makes the
  // object follow the caret.
  if (r->hosted && !r->painterContext.get()) return FollowCaretColumn(r, CaretFieldColumn(r)), 0;
  WCHAR* name = CaretFieldName(r);
  // The name is a pool copy that is freed right after the event, so the host has to copy it while
  // handling the event.
  r->eventArgs.slots[0].set(ULONG_PTR(name));
  LRESULT answer = Event(container, r, RTCN_FIELDDOUBLECLICKED);
  if (name) HeapFreeIn(r->pool, name);
  return answer;
}

// The page counters while previewing: pages per row times the rows, and the page over all rows.
bool CountPreviewPages(RtcControlRecord* r) {
  if (!Ask(r->engineWindow, IWM_ISPREVIEW)) return false;
  const DWORD info = DWORD(Ask(r->engineWindow, IWM_GETPAGEINFO));
  // The high word holds the page count and the low word the page counted from 0, hence the + 1.
  const LONG pages = HIWORD(info), page = LOWORD(info) + 1;
  r->printPageCount = pages;
  // Numbering runs on across rows: with 2 pages per row, the second page of row 3 is (3 - 1) * 2 +
  // 2 = 6. Without a current row the page stands for itself.
  r->printPageNumber = r->currentRow > 0 ? (r->currentRow - 1) * pages + page : page;
  return true;
}

LRESULT OnQueryPrintWindow(HWND container, RtcControlRecord* r, WORD event) {
  const bool previewing = CountPreviewPages(r);
  if (r->hosted) {
    // Only the header query refreshes the computed fields and raises the event, so the footer
    // query does not repeat them. The refresh comes first, after the page number has been updated.
    if (previewing && event == RTCN_PRINTHEADER) {
      RefreshComputedFieldValues(container, r);
      RaiseObjectEvent(r, 2324, {r->printPageNumber});
    }
    return 0;
  }
  // Outside the preview the counters were not recalculated, and the slots carry the values the
  // record already holds.
  r->eventArgs.slots[0].set(ULONG_PTR(r->printPageNumber));
  r->eventArgs.slots[1].set(ULONG_PTR(r->printPageCount));
  r->eventArgs.slots[2].set(ULONG_PTR(r->currentRow));
  return Event(container, r, event);
}

LRESULT OnKeyDown(HWND container, RtcControlRecord* r) {
  const UINT key = UINT(Ask(r->engineWindow, IWM_GETNOTIFYVALUE10));
  // Shift adds 1 and Ctrl adds 2, so both together give 3; a negative key state means the key is
  // down.
  const LONG modifiers = (GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0);
  LRESULT answer = 0;
  if (r->hosted) {
    RaiseObjectEvent(r, 2326, {LONG_PTR(key), modifiers});
  } else {
    r->eventArgs.slots[0].set(key);
    r->eventArgs.slots[1].set(ULONG_PTR(modifiers));
    answer = Event(container, r, RTCN_KEY);
  }
  // A host that answers other than 0 has used the key and suppresses the built-in shortcut. For a
  // hosted control the answer stays 0, so the shortcut is tried after the object event.
  if (!answer) ApplyCtrlShortcut(container, r, key);
  return answer;
}

LRESULT OnRButtonDown(HWND container, RtcControlRecord* r) {
  // An enabled popup menu takes the click completely: neither the host nor the object hears of it.
  if (r->popupMenuEnabled) return ShowContextMenu(container, r);
  ReleaseCapture();
  if (!r->hosted) return Event(container, r, RTCN_RBUTTONDOWN);
  const LPARAM point = Ask(r->engineWindow, IWM_GETNOTIFYVALUE11);
  // Argument 3 is set separately before the raise, which itself passes only the first three
  // values.
  SetColumnArgument(r, 3, CaretFieldColumn(r));
  RaiseObjectEvent(r, 2314, {GET_X_LPARAM(point), GET_Y_LPARAM(point), r->currentRow});
  return 0;
}

// A hosted control's click: the caret's column followed, and the click event unless the column's
// item state holds it back.
void OnHostedClick(RtcControlRecord* r) {
  const LONG column = CaretFieldColumn(r);
  // The item state is read before the column event is raised, so what the object does in that
  // event cannot change whether this click is reported. Outside a listed column the click always
  // goes through.
  const bool click = column <= 0 || ColumnItemState(r, column) == 0;
  FollowCaretColumn(r, column);
  if (!click) return;
  const auto* caret = reinterpret_cast<const DWORD*>(Ask(r->engineWindow, IWM_GETCARETPOS));
  const LONG_PTR caretColumn = caret ? LONG_PTR(WORD(caret[0])) : 0, caretLine = caret ? LONG_PTR(caret[1]) : 0;
  // A negative column is raised to 0, because SetColumnArgument would otherwise leave argument 3
  // unwritten.
  SetColumnArgument(r, 3, std::max<LONG>(column, 0));
  RaiseObjectEvent(r, 1281, {caretColumn, caretLine, r->currentRow});
}

LRESULT OnRButtonUp(HWND container, RtcControlRecord* r) {
  // While designing, the focus goes to the container's grandparent, the painter frame, before the
  // host event.
  if (r->painterContext.get()) SetFocus(GetParent(GetParent(container)));
  return Unhosted(container, r, RTCN_RBUTTONUP);
}

// The parent's click record, made on the first click; null without memory.
RtcClickRecord* ClickRecord(HWND parent, const RtcControlRecord* r) {
  // The window property holds a global block whose only content is the pointer to the record.
  // Later clicks under the same parent therefore get the same record back.
  if (HGLOBAL block = HGLOBAL(GetPropW(parent, u"RTC_CLICK"))) {
    RtcClickRecord* record = nullptr;
    if (const void* head = GlobalLock(block)) {
      std::memcpy(&record, head, sizeof record);
      GlobalUnlock(block);
    }
    return record;
  }
  auto* record = static_cast<RtcClickRecord*>(HeapAllocIn(r->pool, r->poolTag, sizeof(RtcClickRecord)));
  // sizeof record is the size of the pointer, not of the click record, which lives in the pool.
  HGLOBAL block = record ? GlobalAlloc(GMEM_MOVEABLE, sizeof record) : nullptr;
  void* head = block ? GlobalLock(block) : nullptr;
  // Whatever was allocated before the failure is released, and no property is set, so the next
  // click tries again.
  if (!head) {
    if (block) GlobalFree(block);
    if (record) HeapFreeIn(r->pool, record);
    return nullptr;
  }
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  std::memcpy(head, &record, sizeof record);
  GlobalUnlock(block);
  // The property is set last, once the record is zeroed and the block filled, so a lookup never
  // meets a half-made record.
  SetPropW(parent, u"RTC_CLICK", block);
  return record;
}

void FillClickFormat(const RtcControlRecord* r, RtcClickRecord* click, bool inField) {
  CharFormat format{};
  Ask(r->engineWindow, IWM_GETFONTDESC, kCaretFont, LPARAM(&format));
  click->font = format.font;
  // The height is a quarter of the format's size in whole numbers: 48 gives 12, and 50 gives 12 as
  // well.
  click->font.lfHeight = format.size / 4;
  // Inside a field the background is the field's own colour, elsewhere that of the control.
  click->background.set(LONG(inField ? Ask(r->engineWindow, IWM_GETFIELDBACKCOLOR) : r->backColor));
  click->colourIndex.set(LONG(Ask(r->engineWindow, IWM_GETTEXTCOLOR)));
  click->alignment = WORD(Ask(r->engineWindow, IWM_GETALIGNMENT));
  click->zero = 0;
  click->inField = inField;
}

// The status text of what the click is on.
std::u16string ClickStatus(HWND container, const RtcControlRecord* r, LRESULT kind) {
  // Fields are tested first, so a click in a field shows its column even when text is selected.
  // Without a name only the label appears.
  if (kind >= kRunFirstHostField) {
    WCHAR* name = CaretFieldName(r);
    std::u16string text = std::u16string(ResourceText(u"IDS_RTC_MHELP_COLUMN", u"Column: ")) + (name ? name : u"");
    if (name) HeapFreeIn(r->pool, name);
    return text;
  }
  if (kind == kRunPicture) return ResourceText(u"IDS_RTC_MHELP_BITMAP", u"Bitmap Selected ");
  return RTC_SelectedLength(container) ? ResourceText(u"IDS_RTC_MHELP_TEXT", u"Text Selected ")
                                       : ResourceText(u"IDS_RTC_MHELP_NOTHING", u"Nothing Selected ");
}

void OnDesignClick(HWND container, RtcControlRecord* r) {
  // The need-save mark is set on every design click, even if no click record can be made and the
  // function then returns.
  CallPainter(r, kSetNeedSave);
  HWND parent = GetParent(container), frame = GetParent(parent);
  RtcClickRecord* click = ClickRecord(parent, r);
  if (!click) return;
  const auto* caret = reinterpret_cast<const DWORD*>(Ask(r->engineWindow, IWM_GETCARETPOS));
  click->container = container;
  click->caretColumn = caret ? WORD(caret[0]) : 0;
  click->caretLine.set(caret ? LONG(caret[1]) : 0);
  // Container and caret are already in the record when this optional first command goes out; font,
  // colours and alignment are filled in only after it.
  if (r->notifyPainterOnClick) Ask(frame, WM_COMMAND, MAKEWPARAM(1, 23), LPARAM(container));
  const LRESULT kind = Ask(r->engineWindow, IWM_GETRUNKIND);
  FillClickFormat(r, click, kind >= kRunFirstHostField);
  const std::u16string status = ClickStatus(container, r, kind);
  // The status string is a local, which is enough because the send returns only after the frame
  // has handled it.
  Ask(frame, kStatusHelp, 0, LPARAM(status.c_str()));
  // This second command goes out when the record is complete, so the frame can read the format
  // from it.
  Ask(frame, WM_COMMAND, MAKEWPARAM(1, 24), LPARAM(container));
  // A clicked picture keeps the focus where it is; for text and fields the frame takes it.
  if (kind != kRunPicture) SetFocus(frame);
}

LRESULT OnLButtonUp(HWND container, RtcControlRecord* r) {
  // Design mode is tested before hosting, so a control in the painter never raises the object's
  // click event.
  if (r->painterContext.get()) {
    OnDesignClick(container, r);
    return 0;
  }
  if (r->hosted) return OnHostedClick(r), 0;
  return Event(container, r, RTCN_LBUTTONUP);
}

}  // namespace

bool CaretCharFormat(HWND editor, CharFormat* format) {
  // A font metric other than 0 selects the screen font's description, otherwise the plain one is
  // read. ShowCaretFontInToolBar passes the choice on as 0 for the screen font and 1 for the
  // other.
  const bool screen = Ask(editor, IWM_GETFONTMETRIC, kCaretFont) != 0;
  Ask(editor, screen ? IWM_GETSCREENFONTDESC : IWM_GETFONTDESC, kCaretFont, LPARAM(format));
  return screen;
}

void ShowCaretFontInToolBar(const RtcControlRecord* r, HWND editor) {
  if (!r->toolBarWindow) return;
  CharFormat format{};
  const bool screen = CaretCharFormat(editor, &format);
  Ask(r->toolBarWindow, IBM_SETCHARFORMAT, screen ? 0 : 1, LPARAM(&format));
}

LRESULT OnEngineNotification(HWND container, RtcControlRecord* r, WORD code, HWND from) {
  if (!r) return 0;
  // The error codes lie at the low end of the range, so they must be taken out before the switch.
  if (code <= IWN_LOWRESOURCES) return OnError(container, r, code);
  switch (code) {
    case IWN_ALIGNMENT:
      if (r->toolBarWindow) Ask(r->toolBarWindow, IBM_SETALIGNMENT, LOBYTE(Ask(from, IWM_GETALIGNMENT)));
      return 0;
    case IWN_TEXTDBLCLK: return OnTextDoubleClick(container, r, from);
    case IWN_FIELDVALUE: return LRESULT(AnswerFieldValue(r, from));
    case IWN_HSCROLLED: return OnHScrolled(container, r, from);
    case IWN_KILLFOCUS: return HostOrObject(container, r, RTCN_LOSEFOCUS, 2309);
    case IWN_QUERYFIELDVALUE: return 1;
    case IWN_FIELDDBLCLK: return OnFieldDoubleClick(container, r);
    case IWN_SETFOCUS: return HostOrObject(container, r, RTCN_GETFOCUS, 2310);
    case IWN_SPACING:
      if (r->toolBarWindow) Ask(r->toolBarWindow, IBM_SETSPACING, LOBYTE(Ask(from, IWM_GETSPACING)));
      return 0;
    case IWN_CHARFORMAT: OnCharFormat(r, from); return 0;
    case IWN_TABSCHANGED:
      if (r->tabBarWindow) Ask(r->tabBarWindow, TABM_SETMARKERS, 1, Ask(from, IWM_GETNOTIFYHANDLE2));
      return 0;
    case IWN_VSCROLLED:
      // This case tests for a data object, not for the hosted flag. With one, the object is told
      // first and the computed fields are refreshed afterwards.
      if (!r->dataObject) return Event(container, r, RTCN_VSCROLLED);
      RaiseObjectEvent(r, 2318);
      RefreshComputedFieldValues(container, r);
      return 0;
    case IWN_CHAR:
      // Typing is reported only to the object, and only when the caret stands in a host field.
      if (r->hosted && Ask(r->engineWindow, IWM_GETRUNKIND) >= kRunFirstHostField) RaiseObjectEvent(r, 2316);
      return 0;
    case IWN_QUERYHEADERWINDOW: return OnQueryPrintWindow(container, r, RTCN_PRINTHEADER);
    case IWN_QUERYFOOTERWINDOW: return OnQueryPrintWindow(container, r, RTCN_PRINTFOOTER);
    case IWN_QUERYOVERWRITE: return Unhosted(container, r, RTCN_FILEEXISTS);
    case IWN_FONTFACE: ShowCaretFontInToolBar(r, from); return 0;
    case IWN_FONTSIZE: OnFontSize(r, from); return 0;
    case IWN_KEYDOWN: return OnKeyDown(container, r);
    case IWN_LBUTTONDOWN:
    // The middle button is reported to the host as the left one. Its release goes straight to the
    // host event and skips the design and column handling of OnLButtonUp.
    case IWN_MBUTTONDOWN: return Unhosted(container, r, RTCN_LBUTTONDOWN);
    case IWN_RBUTTONDOWN: return OnRButtonDown(container, r);
    case IWN_LBUTTONUP: return OnLButtonUp(container, r);
    case IWN_MBUTTONUP: return Unhosted(container, r, RTCN_LBUTTONUP);
    case IWN_RBUTTONUP: return OnRButtonUp(container, r);
    case IWN_MOUSEMOVE: return Unhosted(container, r, RTCN_MOUSEMOVE);
    case IWN_PICTUREDBLCLK: return Unhosted(container, r, RTCN_PICTUREDOUBLECLICKED);
    case IWN_MODIFIED: return Unhosted(container, r, RTCN_MODIFIED);
    case IWN_PICTURESIZED: RedoPainterView(r); return 0;
    case IWN_PAGEDOWNATEND: r->rowEndReached = 1; return 0;
    // This answer and the blend level below go back to the engine straight from the record,
    // without asking the host.
    case IWN_QUERYTRANSPARENT: return r->backColor & kTransparentColor;
    case IWN_QUERYBLENDLEVEL: return r->blendLevel;
    case IWN_FORMATCHANGED: return r->editControlMode.get() ? Event(container, r, RTCN_FORMATCHANGED) : 0;
    // The host is informed, but its answer is dropped and the engine gets 1 in any case.
    case IWN_TEXTLIMIT: Event(container, r, RTCN_TEXTLIMIT); return 1;
    default: return 0;
  }
}

}  // namespace richpane
