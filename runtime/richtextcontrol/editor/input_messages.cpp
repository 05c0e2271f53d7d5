/*
 * Turns the window messages of user input into engine operations. HandleInputMessage packs the
 * context and the parameters into one Message and picks the handler; most input is offered to the
 * parent first, and for keys and characters a nonzero answer ends the matter. The parent may
 * destroy the window during an offer, so mouse movement, left-button presses and double clicks
 * check for the window's block before they go on. Flags in EditState join separate messages:
 * key-up clears what key-down set, and button-up clears the mark of a double click.
 */
#include "input_messages.h"

#include "caret_format.h"
#include "char_format.h"
#include "editing.h"
#include "engine_window.h"
#include "editor/downward.h"
#include "keys.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "layout/sizing_frame.h"
#include "layout/text_output.h"
#include "layout/view.h"
#include "runs.h"

namespace richpane {

namespace {

// Releasing the button on either of these two values does not resize the picture.
constexpr SHORT kHandleNone = 0, kHandleInside = 10;

// Borrowed pointers and raw parameters for the length of one message; nothing here is owned or
// freed.
struct Message {
  HWND window;
  WPARAM wParam;
  LPARAM lParam;
  Document* d;
  EditState* s;
  Selection* selection;
  TextHeap* heap() const { return s->heap; }
  LRESULT Offer(UINT code) const { return NotifyParent(window, code, s, LONG_PTR(wParam), lParam); }
  // The casts to SHORT keep the sign. With the mouse captured and 5 units left of the window the
  // low word is 0xFFFB, which must read as -5 and not 65531.
  POINT Point() const { return POINT{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))}; }
  // The parent may destroy the window while it is told of the input.
  bool HasBlock() const { return GetWindowLongPtrW(window, 0) != 0; }
  LRESULT Default(UINT message) const { return DefWindowProcW(window, message, wParam, lParam); }
};

// Mouse messages carry device units, while viewRect and the handle test are compared in logical
// ones; the window's own mapping converts between them.
POINT ToLogical(HWND window, POINT point) {
  HDC dc = GetDC(window);
  DPtoLP(dc, &point, 1);
  ReleaseDC(window, dc);
  return point;
}

LRESULT KeyDown(const Message& m) {
  EditState* s = m.s;
  // Set before the offer and left set until key-up, even when the parent swallows the key.
  s->transientFlags |= kTransientInteraction;
  if (m.Offer(IWN_KEYDOWN)) return 0;
  // A held key sends many key-downs before one key-up. Just the first records the caret's x, so
  // the later moves of the run do not overwrite it.
  if (!(s->windowFlags & kWindowKeySequence)) {
    s->windowFlags |= kWindowKeySequence;
    s->rememberedX = s->caretX;
  }
  OnKeyDownMessage(EngineContext{m.window, m.d, s, m.heap(), m.selection}, LOWORD(m.wParam));
  return 0;
}

LRESULT KeyUp(const Message& m) {
  EditState* s = m.s;
  s->leftRightStep = 1;
  s->windowFlags &= ~kWindowKeySequence;
  s->rememberedX = s->caretX;
  // Deferred notices go out while the interaction flag is still set; it is cleared afterwards.
  FlushDeferredNotifications(EngineContext{m.window, m.d, s, m.heap()});
  s->transientFlags &= ~kTransientInteraction;
  // The offer comes last and its answer is ignored, so no state is touched after the parent has
  // run.
  m.Offer(IWN_KEYUP);
  return 0;
}

LRESULT LButtonUp(const Message& m) {
  EditState* s = m.s;
  if (!m.HasBlock()) return 0;
  if (s->modeFlags & kModeInputNotifications) {
    POINT p = ToLogical(m.window, m.Point());
    if (PtInRect(&s->viewRect, p)) m.Offer(IWN_PICTURECLICK);
  }
  if ((s->transientFlags & kTransientPictureSizing) && s->sizingHandle != kHandleNone &&
      s->sizingHandle != kHandleInside) {
    LONG dx = 0, dy = 0;
    PictureFrame::HitTestHandle(s, ToLogical(m.window, m.Point()), &dx, &dy);
    ResizePicture(EngineContext{m.window, m.d, s, m.heap(), m.selection});
  }
  s->modeFlags &= ~(kModeDoubleClick | kModeButtonDown);
  ReleaseCapture();
  const Selection* sel = m.selection;
  if ((s->stateFlags & kStateSelection) && sel->firstLine == sel->secondLine && sel->firstColumn == sel->secondColumn) {
    s->selectionMode = 0;
    DropSelection(s, m.selection);
  }
  // Marked before the flush, so that the flush already sees the change.
  s->modeFlags |= kModeSelectionChanged;
  FlushDeferredNotifications(EngineContext{m.window, m.d, s, m.heap()});
  return 0;
}

LRESULT LButtonDoubleClick(const Message& m) {
  EditState* s = m.s;
  m.Offer(IWN_LBUTTONDBLCLK);
  if (!m.HasBlock()) return 0;
  s->modeFlags |= kModeDoubleClick;
  // With a field edit open, nothing is selected or reported beyond the first offer.
  if (!(s->stateFlags & kStateFieldEditing)) {
    const WORD kind = s->caretRunKind;
    // The two named kinds are tested first, which leaves the remaining kinds from 10 up to the
    // general field notice.
    if (kind == kRunPicture) {
      NotifyParent(m.window, IWN_PICTUREDBLCLK, s);
    } else if (kind == kRunWindowObject) {
      SeekCaretRunA(nullptr, EngineContext{nullptr, m.d, s, m.heap()});
    } else if (kind >= 10) {
      NotifyParent(m.window, IWN_FIELDDBLCLK, s);
    } else {
      SelectWordAndBlank(EngineContext{m.window, m.d, s, m.heap(), m.selection});
      POINT p = ToLogical(m.window, m.Point());
      // At a negative coordinate the word is still selected, but the parent is not told.
      if (p.x >= 0 && p.y >= 0) NotifyParent(m.window, IWN_TEXTDBLCLK, s);
    }
  }
  // Ends the button-down state here, so the capture is not held until the release arrives.
  if (s->modeFlags & kModeButtonDown) {
    ReleaseCapture();
    s->modeFlags &= ~kModeButtonDown;
  }
  return 0;
}

// A click that activates an inactive top-level window is eaten and replayed once activation is
// done; a double click waiting behind it would be a second one.
LRESULT MouseActivate(const Message& m) {
  EditState* s = m.s;
  // The replay flag guards against re-entry: PeekMessageW delivers sent messages, so another
  // activation could arrive while the loops below run.
  if (HWND(m.wParam) == GetActiveWindow() || (s->windowFlags & kWindowReplay)) return m.Default(WM_MOUSEACTIVATE);
  if (LOWORD(m.lParam) == HTCLIENT) {
    s->windowFlags |= kWindowReplay;
    // This message's lParam holds a hit-test code and the mouse message, not a position, so the
    // cursor is asked.
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(m.window, &p);
    // The middle button is tested first, then the right; the left is what remains.
    WPARAM keys = GetKeyState(VK_MBUTTON) < 0 ? MK_MBUTTON : GetKeyState(VK_RBUTTON) < 0 ? MK_RBUTTON : MK_LBUTTON;
    MSG waiting;
    // The empty body is intended: each pass takes one waiting double click off the queue and drops
    // it.
    while (PeekMessageW(&waiting, m.window, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_REMOVE)) {
    }
    while (PeekMessageW(&waiting, m.window, WM_RBUTTONDBLCLK, WM_RBUTTONDBLCLK, PM_REMOVE)) {
    }
    // The high word is the mouse message that caused the activation. It is posted, not sent, so it
    // runs after the activation has finished.
    PostMessageW(m.window, HIWORD(m.lParam), keys, MAKELPARAM(p.x, p.y));
    s->windowFlags &= ~kWindowReplay;
  }
  return MA_ACTIVATEANDEAT;
}

LRESULT Scroll(const Message& m, bool vertical) {
  EditState* s = m.s;
  if (!(s->transientFlags & kTransientFocus) && !s->suppliedPaintDc) SetFocus(m.window);
  const WORD code = LOWORD(m.wParam), position = HIWORD(m.wParam);
  if (s->modeFlags & kModeViewOnlyScrolling) {
    if (vertical) OnVScrollViewOnly(EngineContext{m.window, m.d, s, m.heap(), m.selection}, code, position);
    else OnHScrollViewOnly(EngineContext{m.window, m.d, s, m.heap(), m.selection}, code, position);
  } else {
    // These handlers may move the caret, so an open field must first accept its text and a
    // protected field be left; if either refuses, nothing scrolls. The view-only branch skips
    // this.
    if (!CommitFieldEdit(EngineContext{m.window, m.d, s, m.heap(), m.selection}, s->displayFlags & kDisplayWrap) ||
        !LeaveProtectedField(EngineContext{m.window, m.d, s, m.heap(), m.selection}))
      return 0;
    if (vertical) OnVScroll(EngineContext{m.window, m.d, s, m.heap(), m.selection}, code, position);
    else OnHScroll(EngineContext{m.window, m.d, s, m.heap(), m.selection}, code, position);
  }
  UpdateCaret(EngineContext{m.window, m.d, s, m.heap()});
  ShowCaretPosition(m.window, s);
  return 0;
}

LRESULT InputLanguageChange(const Message& m) {
  CharFormat format{};
  // The current format is read first so that just the character set differs when it is written
  // back. If the read fails, nothing is changed.
  if (GetCharFormat(EngineContext{m.window, m.d, m.s}, -1, &format)) {
    format.font.lfCharSet = BYTE(m.wParam);
    SetCharFormat(EngineContext{m.window, m.d, m.s, m.heap(), m.selection}, kFormatFace,
                  &format);  // with the character set
  }
  return 0;
}

LRESULT ChildColour(const Message& m) {
  EditState* s = m.s;
  const int id = GetDlgCtrlID(HWND(m.lParam));
  if (id == RTCID_HEADER || id == RTCID_FOOTER)
    return SendMessageW(GetParent(m.window), WM_CTLCOLOREDIT, m.wParam, m.lParam);
  // For other children, or with no field edit open, the answer is 0 and the message still counts
  // as handled.
  if (id != RTCID_FIELDEDIT || !(s->stateFlags & kStateFieldEditing)) return 0;
  if (s->displayFlags & kDisplayFieldsShown) {
    if (s->displayFlags & kDisplayGrayBackground) return LRESULT(GetStockObject(WHITE_BRUSH));
    // Without a brush of its own the field gets a stock one, which needs no deleting.
    return LRESULT(s->fieldBrush ? HGDIOBJ(s->fieldBrush) : GetStockObject(LTGRAY_BRUSH));
  }
  HBRUSH brush = nullptr;
  COLORREF colour = 0;
  GetBackgroundBrush(m.window, HDC(m.wParam), s, &brush, &colour);
  return LRESULT(brush);
}

}  // namespace

LRESULT OnCharMessage(const EngineContext& ctx, WPARAM wParam, LPARAM lParam) {
  if (NotifyParent(ctx.window, IWN_CHAR, ctx.state, LONG_PTR(wParam), lParam)) return 0;
  return OnChar(EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, ctx.selection}, LOWORD(wParam));
}

bool HandleInputMessage(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  EditState* state = ctx.state;
  const Message m{ctx.window, wParam, lParam, ctx.document, state, ctx.selection};
  // For messages the engine does not act on itself; the parent's answer is dropped.
  auto offerOnly = [&](UINT code) {
    m.Offer(code);
    return LRESULT(0);
  };
  switch (message) {
    case WM_KEYDOWN: *result = KeyDown(m); return true;
    case WM_KEYUP: *result = KeyUp(m); return true;
    case WM_CHAR: *result = OnCharMessage(ctx, wParam, lParam); return true;
    case WM_SYSKEYDOWN: *result = m.Offer(IWN_SYSKEYDOWN) ? 0 : OnSysKeyDown(ctx, wParam, lParam); return true;
    case WM_SYSKEYUP: *result = m.Offer(IWN_SYSKEYUP) ? 0 : m.Default(message); return true;
    // Alt+Backspace stops here even when the parent declines it, and does not reach
    // DefWindowProcW.
    case WM_SYSCHAR: *result = m.Offer(IWN_SYSCHAR) || wParam == VK_BACK ? 0 : m.Default(message); return true;
    case WM_MOUSEMOVE:
      m.Offer(IWN_MOUSEMOVE);
      if (m.HasBlock()) TrackMouseSelection(ctx, wParam, m.Point());
      *result = 0;
      return true;
    case WM_LBUTTONDOWN:
      m.Offer(IWN_LBUTTONDOWN);
      if (m.HasBlock()) OnLButtonDown(ctx, m.Point());
      *result = 0;
      return true;
    case WM_LBUTTONUP: *result = LButtonUp(m); return true;
    case WM_LBUTTONDBLCLK: *result = LButtonDoubleClick(m); return true;
    case WM_MBUTTONDOWN: *result = offerOnly(IWN_MBUTTONDOWN); return true;
    case WM_MBUTTONUP: *result = offerOnly(IWN_MBUTTONUP); return true;
    case WM_MBUTTONDBLCLK: *result = offerOnly(IWN_MBUTTONDBLCLK); return true;
    case WM_RBUTTONDOWN: *result = offerOnly(IWN_RBUTTONDOWN); return true;
    case WM_RBUTTONUP: *result = offerOnly(IWN_RBUTTONUP); return true;
    case WM_RBUTTONDBLCLK: *result = offerOnly(IWN_RBUTTONDBLCLK); return true;
    case WM_TIMER:
      NotifyParent(ctx.window, IWN_TIMER, state);
      *result = 0;
      return true;
    case WM_MOUSEACTIVATE: *result = MouseActivate(m); return true;
    case WM_HSCROLL: *result = Scroll(m, false); return true;
    case WM_VSCROLL: *result = Scroll(m, true); return true;
    case WM_INPUTLANGCHANGE: *result = InputLanguageChange(m); return true;
    case WM_CTLCOLOREDIT: *result = ChildColour(m); return true;
    // `result` is left unwritten, so the caller must not read it after false.
    default: return false;
  }
}

}  // namespace richpane
