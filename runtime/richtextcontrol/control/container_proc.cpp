/*
 * Receives the container window's messages and passes them between the host, the engine window and
 * the bars. RTC_WndProc builds the control on WM_CREATE; later messages run inside a
 * MessageBracket and go to Dispatch, which tries the edit control messages, those forwarded to the
 * engine, the container's own and the command and data host messages, in that order, before
 * DefWindowProcW. Child windows report through WM_COMMAND, where the id picks the handler and an
 * unknown id counts as a menu command. Events go out through SendHostEvent or, for a hosted
 * control, RaiseObjectEvent.
 */
#include "container_proc.h"

#include "command_messages.h"
#include "container_commands.h"
#include "control_record.h"
#include "data_binding.h"
#include "layout/engine_message_ids.h"
#include "engine_events.h"
#include "icon_bar.h"
#include "ruler.h"
#include "selection_exports.h"
#include "tab_bar.h"

#include <algorithm>
#include <cstring>

namespace richpane {

using namespace engine_ids;

namespace {

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

LRESULT OnSize(HWND container, RtcControlRecord* r, WPARAM kind, LPARAM size) {
  // The children are laid out first, so the engine window already has its new size when the text
  // width is set again. A fixed text width is left alone.
  LayoutControlChildren(container, r);
  if (!r->fixedTextWidth && Engine(r, IWM_GETWORDWRAP)) Engine(r, IWM_SETTEXTWIDTH, 0);
  // The size kind is stored as argument 0 first, and the event is raised only if that succeeded.
  if (r->hosted && SetObjectEventArg(r, 0, LONG_PTR(kind)))
    RaiseObjectEvent(r, 2320, {LONG_PTR(kind), LOWORD(size), HIWORD(size)});
  return 0;
}

// In edit control mode, flag 13 marks a focus move made by the container itself. SetFocus sends
// WM_KILLFOCUS before it returns, and OnKillFocus leaves at once while the flag is 1, so the host
// gets no RTCN_LOSEFOCUS for the step from container to engine. The flag must be cleared again
// before the host is told.
LRESULT OnSetFocus(HWND container, RtcControlRecord* r) {
  if (r->editControlMode.get()) {
    if (Engine(r, IWM_GETEDITFLAG4) || Engine(r, IWM_GETMODEFLAG13)) return 0;
    Engine(r, IWM_SETMODEFLAG13, 1);
    SetFocus(r->engineWindow);
    Engine(r, IWM_SETMODEFLAG13, 0);
    return SendHostEvent(container, r, RTCN_GETFOCUS);
  }
  SetFocus(r->engineWindow);
  InvalidateRect(r->engineWindow, nullptr, TRUE);
  UpdateWindow(r->engineWindow);
  if (r->hosted) return RaiseObjectEvent(r, 2310), 0;
  return SendHostEvent(container, r, RTCN_GETFOCUS);
}

LRESULT OnKillFocus(HWND container, RtcControlRecord* r, WPARAM taking) {
  if (r->editControlMode.get()) {
    if (!Engine(r, IWM_GETEDITFLAG4) || Engine(r, IWM_GETMODEFLAG13)) return 0;
    // The window taking the focus is stored before the event goes out, so the host can read it
    // while handling the event.
    r->hostTag.set(ULONG_PTR(taking));
    return SendHostEvent(container, r, RTCN_LOSEFOCUS);
  }
  if (r->hosted) return RaiseObjectEvent(r, 2309), 0;
  return SendHostEvent(container, r, RTCN_LOSEFOCUS);
}

// The selected text (or the field's text at the caret): at most size - 1 characters and a
// terminator; size 0 writes nothing.
LRESULT OnGetText(const RtcControlRecord* r, WPARAM size, WCHAR* buffer) {
  // WM_GETTEXT answers 0 here whatever was copied, so callers must look at the buffer and not at
  // the result.
  if (!size) return 0;
  // The buffer is emptied first, so that every later failure leaves an empty string.
  buffer[0] = 0;
  HGLOBAL block = nullptr;
  if (!Engine(r, IWM_GETSELTEXT, 0, LPARAM(&block)) || !block) return 0;
  if (const auto* text = static_cast<const WCHAR*>(GlobalLock(block))) {
    // The block's own size also limits the copy, in case its text has no terminator. With size 5
    // and the text "abcdef", limit is 4 and the buffer gets "abcd" and a zero.
    const SIZE_T limit = std::min<SIZE_T>(size - 1, GlobalSize(block) / sizeof(WCHAR));
    SIZE_T n = 0;
    for (; n < limit && text[n]; ++n) buffer[n] = text[n];
    buffer[n] = 0;
    GlobalUnlock(block);
  }
  // The engine hands the block over, so it is freed here even when it could not be locked.
  GlobalFree(block);
  return 0;
}

LRESULT OnMinMaxInfo(MINMAXINFO* info) {
  info->ptMaxPosition = {0, 0};
  // Raises the system's default limit on the tracking size, so the control can grow larger than
  // the screen.
  info->ptMaxTrackSize = {32767, 32767};
  return 0;
}

// The engine answers with the address of two DWORDs, the second being the caret's line. No address
// counts as length 0.
LONG CaretLineLength(const RtcControlRecord* r) {
  const auto* pair = reinterpret_cast<const DWORD*>(Engine(r, IWM_GETCARETPOS));
  return pair ? LONG(Engine(r, IWM_GETLINECHARCOUNT, 0, LPARAM(LONG(pair[1])))) : 0;
}

// The caret line into an edit control's buffer: its first word, when nonzero, bounds the copy.
LRESULT OnGetLine(const RtcControlRecord* r, WCHAR* buffer) {
  const LONG n = CaretLineLength(r);
  WORD room;
  // The room must be read before the engine writes, because the text overwrites that first word.
  std::memcpy(&room, buffer, sizeof room);
  const LONG length = room ? std::min<LONG>(n + 1, room) : n + 1;
  Engine(r, IWM_GETLINETEXT, WPARAM(length), LPARAM(buffer));
  // The result leaves out the terminator. A line of 10 characters with room 5 gives length 5 and
  // result 4; with room 0, length is 11 and the result 10, so the buffer must hold the whole line.
  return std::min<LONG>(n, length - 1);
}

// The edit control's messages; false when `message` is none of them.
bool EditMessage(HWND container, const RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam,
                 LRESULT* result) {
  switch (message) {
    // The selection is reported as if it began at 0: the low word stays 0 and the high word holds
    // the length, so 12 selected characters give 0x000C0000.
    case EM_GETSEL: *result = LRESULT(DWORD(WORD(RTC_SelectedLength(container))) << 16); return true;
    case EM_SETSEL:
      RTC_SelectText(container, HIWORD(lParam), LOWORD(lParam));
      *result = 0;
      return true;
    case EM_GETLINECOUNT: *result = Engine(r, IWM_GETLINECOUNT); return true;
    case EM_LINELENGTH: *result = CaretLineLength(r); return true;
    case EM_REPLACESEL:
      Engine(r, IWM_REPLACESEL, 0, lParam);
      *result = 0;
      return true;
    case EM_GETLINE: *result = OnGetLine(r, reinterpret_cast<WCHAR*>(lParam)); return true;
    case EM_CANUNDO: *result = Engine(r, IWM_CANUNDO); return true;
    case EM_UNDO:
      Engine(r, IWM_UNDO, 0);
      *result = 0;
      return true;
    case EM_LINEFROMCHAR: *result = RTC_SelectedLine(container) - 1; return true;
    default: (void)wParam; return false;
  }
}

// Used while there is no record, to answer these messages without touching the engine. The list
// must stay in step with the cases of EditMessage.
bool IsEditMessage(UINT message) {
  switch (message) {
    case EM_GETSEL:
    case EM_SETSEL:
    case EM_GETLINECOUNT:
    case EM_LINELENGTH:
    case EM_REPLACESEL:
    case EM_GETLINE:
    case EM_CANUNDO:
    case EM_UNDO:
    case EM_LINEFROMCHAR: return true;
    default: return false;
  }
}

// The engine window holds the text and the clipboard work, so it gets these messages with their
// parameters unchanged.
bool ForwardedToEngine(UINT message) {
  switch (message) {
    case WM_GETTEXTLENGTH:
    case WM_ENDSESSION:
    case WM_WININICHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR: return true;
    default: return false;
  }
}

// A tab bar's drop record: its two ints.
struct TabDrop {
  LONG first, second;
};

TabDrop DropOf(HWND bar) {
  TabDrop drop{};
  // The message returns an address, which may be null; the ints are copied at once, and without an
  // address both stay 0.
  if (const auto* ints = reinterpret_cast<const LONG*>(SendMessageW(bar, TABM_GETDROP, 0, 0)))
    drop = {ints[0], ints[1]};
  return drop;
}

void OnTabBar(const RtcControlRecord* r, HWND bar, WORD code) {
  // The notification code packs two values: the action in the high byte and the marker kind in the
  // low byte.
  const BYTE action = HIBYTE(code), kind = LOBYTE(code);
  const TabDrop drop = DropOf(bar);
  if (action == TABN_INSERTED) {
    const WPARAM markerKind = LOBYTE(SendMessageW(bar, TABM_GETKIND, 0, 0));
    // The engine's answer to the new stop goes back to the bar, which keeps it as the marker's
    // engine value.
    LONG values[2] = {LONG(Engine(r, IWM_SETTABSTOP, markerKind, drop.first)), 0};
    SendMessageW(bar, TABM_SETENGINEVALUES, 0, LPARAM(values));
  } else if (action == TABN_MOVED && (code == 518 || code == 519 || code == 521)) {
    LONG markers[4] = {drop.first, drop.second, 0, kind};
    Engine(r, IWM_SETINDENTMARKERS, 0, LPARAM(markers));
    // Read after the call, because the engine may write its results into the same array.
    LONG values[2] = {markers[1], markers[2]};
    SendMessageW(bar, TABM_SETENGINEVALUES, 0, LPARAM(values));
  } else if (action == TABN_MOVED) {
    LONG values[2] = {drop.first, drop.second};
    Engine(r, IWM_MOVETABSTOP, 0, LPARAM(values));
    SendMessageW(bar, TABM_SETENGINEVALUES, 0, LPARAM(values));
  } else if (action == TABN_DELETED) {
    Engine(r, IWM_DELETETABSTOP, 0, drop.second);
  }
}

// The tool bar says whether its font is a screen font, and that picks the mask. The two masks of a
// pair differ only in bit 0, as in 64 and 65, or 0xF0 and 0xF1 in ShowFontDialog.
void SetCharFormatFromBar(const RtcControlRecord* r, HWND bar, WPARAM screenParts, WPARAM printerParts) {
  CharFormat format{};
  SendMessageW(bar, IBM_GETCHARFORMAT, 0, LPARAM(&format));
  Engine(r, IWM_SETFONTDESC, SendMessageW(bar, IBM_ISSCREENFONT, 0, 0) ? screenParts : printerParts, LPARAM(&format));
}

void OnToolBar(HWND container, RtcControlRecord* r, HWND bar, WORD code) {
  auto low = [bar](UINT query) { return WPARAM(LOBYTE(SendMessageW(bar, query, 0, 0))); };
  switch (code) {
    case IBN_STYLE: Engine(r, IWM_SETCHARFORMAT, low(IBM_GETSTYLE), -1); break;
    case IBN_ALIGNMENT: Engine(r, IWM_SETALIGNMENT, low(IBM_GETALIGNMENT)); break;
    case IBN_SPACING: Engine(r, IWM_SETSPACING, low(IBM_GETSPACING)); break;
    // A colour change sends 255 in place of a style, just as a style change sends -1 in place of a
    // colour.
    case IBN_COLOR: Engine(r, IWM_SETCHARFORMAT, 255, SendMessageW(bar, IBM_GETCOLOR, 0, 0)); break;
    case IBN_MARKS: {
      const WPARAM marks = SendMessageW(bar, IBM_GETMARKS, 0, 0);
      // Redrawing is off during the three changes, so the engine does not paint between them. It
      // must be switched on again before leaving.
      SendMessageW(r->engineWindow, WM_SETREDRAW, FALSE, 0);
      for (UINT m : {UINT(IWM_SETRETURNSVISIBLE), UINT(IWM_SETSPACESVISIBLE), UINT(IWM_SETTABSVISIBLE)})
        Engine(r, m, marks);
      SendMessageW(r->engineWindow, WM_SETREDRAW, TRUE, 0);
      break;
    }
    case IBN_FACE: SetCharFormatFromBar(r, bar, 64, 65); break;
    case IBN_SIZE: SetCharFormatFromBar(r, bar, 128, 129); break;
    case IBN_FONTDIALOG: ShowFontDialog(container, r); break;
    case IBN_TABTYPE:
      if (r->tabBarWindow) SendMessageW(r->tabBarWindow, TABM_SETNEWKIND, low(IBM_GETTABTYPE), 0);
      break;
  }
  // A click on the bar must not keep the focus; typing goes on in the text after each command.
  SetFocus(r->engineWindow);
}

LRESULT OnCommand(HWND container, RtcControlRecord* r, WPARAM wParam, LPARAM lParam) {
  const WORD id = LOWORD(wParam), code = HIWORD(wParam);
  const HWND from = HWND(lParam);
  switch (id) {
    case RTCID_ENGINE: return OnEngineNotification(container, r, code, from);
    case RTCID_TABBAR: OnTabBar(r, from, code); return 0;
    case RTCID_RULER:
      if (code == RLN_DBLCLK || code == RLN_RDBLCLK) ShowParagraphDialog(r);
      return 0;
    case RTCID_TOOLBAR: OnToolBar(container, r, from, code); return 0;
    default: return MenuCommand(container, r, id);
  }
}

LRESULT Dispatch(HWND container, RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows can send this message before WM_CREATE, so it is answered before the record is needed.
  if (message == WM_GETMINMAXINFO) return OnMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
  if (message == WM_ERASEBKGND) return 0;
  // Without a record, before creation or after destruction, messages that need one get a fixed
  // answer. The rest go to the default procedure.
  if (!r) {
    if (message == WM_DESTROY || message == WM_SIZE || message == WM_SETFOCUS || message == WM_KILLFOCUS) return 0;
    if (message == EM_LINELENGTH) return -1;
    if (IsEditMessage(message) || ForwardedToEngine(message) || message == WM_GETTEXT || message == WM_COMMAND ||
        message == RTCM_CLEARBACKBITMAP || message == WM_CTLCOLORMSGBOX || IsCommandMessage(message) ||
        IsDataHostMessage(message))
      return 0;
    return LRESULT(LONG(DefWindowProcW(container, message, wParam, lParam)));
  }
  LRESULT result = 0;
  // The bool says whether the message was handled, since 0 is also a valid result.
  if (EditMessage(container, r, message, wParam, lParam, &result)) return result;
  if (ForwardedToEngine(message)) return Engine(r, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: DestroyRichTextControl(container, r); return 0;
    case WM_SIZE: return OnSize(container, r, wParam, lParam);
    case WM_SETFOCUS: return OnSetFocus(container, r);
    case WM_KILLFOCUS: return OnKillFocus(container, r, wParam);
    case WM_GETTEXT: return OnGetText(r, wParam, reinterpret_cast<WCHAR*>(lParam));
    case WM_CTLCOLORMSGBOX: return LRESULT(r->backgroundBrush);
    case WM_COMMAND: return OnCommand(container, r, wParam, lParam);
    // Posted rather than sent, so the engine handles it after the current message is finished.
    case RTCM_CLEARBACKBITMAP: PostMessageW(r->engineWindow, IWM_SETBACKBITMAP, 0, 0); return 0;
  }
  if (IsCommandMessage(message)) return CommandMessage(container, r, message, wParam, lParam);
  if (IsDataHostMessage(message)) return DataHostMessage(container, r, message, wParam, lParam);
  return LRESULT(LONG(DefWindowProcW(container, message, wParam, lParam)));
}

}  // namespace

LRESULT SendHostEvent(HWND container, RtcControlRecord* r, WORD code) {
  HWND parent = HWND(GetWindowLongPtrW(container, GWLP_HWNDPARENT));
  const WORD id = WORD(GetDlgCtrlID(container));
  LRESULT answer = SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(container));
  // Event arguments last for one event: they are set before this call, read by the parent during
  // SendMessageW and cleared once it returns.
  std::memset(&r->eventArgs, 0, sizeof r->eventArgs);
  return answer;
}

LRESULT CALLBACK RTC_WndProc(HWND container, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handled before the lookup, since this call is what creates the record.
  if (message == WM_CREATE) {
    CreateRichTextControl(container,
                          static_cast<RtcCreateParams*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    return 0;
  }
  RtcControlRecord* record = ControlRecordOf(container);
  // The bracket stays open until Dispatch has returned. A message that finds it busy gets -1 and
  // goes no further.
  MessageBracket bracket(record);
  if (bracket.Busy()) return -1;
  return Dispatch(container, record, message, wParam, lParam);
}

}  // namespace richpane
