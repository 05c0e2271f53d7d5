/*
 * Lets one editor window show a header editor and a footer editor with a splitter between them in
 * place of its body. The panes are created hidden, given the window's settings, and laid out when
 * header/footer editing is switched on. While they show, the window gives up its own border and
 * scroll bars, tracks which pane has the focus, and passes selected child notifications to its
 * parent as its own. The pane bits in windowFlags and the stored origins tie these steps together.
 */
#include "panes.h"

#include "downward.h"
#include "engine_call.h"
#include "layout/engine_message_ids.h"
#include "engine_window.h"
#include "cells.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "layout/view.h"
#include "preview.h"

#include <algorithm>
#include <iterator>

namespace richpane {

using namespace engine_ids;

namespace {

// Private bits in the low word of the window style, which Windows leaves to the window class.
constexpr DWORD kChildStyleSharedHeap = 0x20, kChildStyleViewer = 0x80, kChildStyleInputOffers = 0x100,
                kChildStyleUndo = 0x200;

// The child has no size until it is laid out. Its id is both the control id and a window property,
// and `parameter` reaches its creation messages. The result is null when creation fails.
HWND CreateChild(HWND window, const WCHAR* className, DWORD style, int id, void* parameter) {
  auto instance = HINSTANCE(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  HWND child = CreateWindowExW(0, className, u"", style, 0, 0, 0, 0, window, HMENU(INT_PTR(id)), instance, parameter);
  if (child) SetPropW(child, u"RTC_WindowID", HANDLE(INT_PTR(id)));
  return child;
}

// WS_VISIBLE is left out on purpose: LayoutHeaderFooterPanes is what shows the panes.
DWORD EditorStyle(const EditState* state) {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_VSCROLL | WS_HSCROLL | kChildStyleSharedHeap;
  if (state->modeFlags & kModeInputNotifications) style |= kChildStyleInputOffers;
  if (state->modeFlags & kModeUndo) style |= kChildStyleUndo;
  if (state->transientFlags & kTransientClipboardViewer) style |= kChildStyleViewer;
  return style;
}

// The bool parameter turns a masked flag into 0 or 1, so `mode & 0x2000` arrives as wParam 1.
LRESULT Send(HWND child, UINT message, bool on) { return SendMessageW(child, message, on, 0); }

// If no origin can be read, the answer stays (0, 0).
POINT BodyViewportOrigin(HWND window, const EditState* state) {
  POINT origin{};
  HDC dc = GetDrawingDc(window, state);
  GetViewportOrgEx(dc, &origin);
  ReleaseDrawingDc(window, state, dc);
  return origin;
}

// Each half is cut to 16 bits first, so a negative low value does not spill into the high half: -1
// and 2 pack to 0x0002FFFF.
LPARAM PackPair(LONG low, LONG high) { return LPARAM(DWORD(WORD(low)) | DWORD(WORD(high)) << 16); }

// 0x0008 marks the header and 0x0010 the footer; null means that neither pane is active and the
// body's view counts.
HWND ActivePaneEditor(const EditState* state) {
  WORD pane = state->windowFlags & kWindowPaneBits;
  return pane == 0x0008 ? state->headerEditor : pane == 0x0010 ? state->footerEditor : nullptr;
}

// IWN_HSCROLLED for the parent when the view's origin changes between two panes.
void ReportOriginChange(HWND window, EditState* state, LONG left, LONG entered) {
  if (left != entered) NotifyParent(window, IWN_HSCROLLED, state, 0, state->viewRect.right, SHORT(left - entered));
}

void AnnounceCaretFormat(HWND window, EditState* state) {
  NotifyParent(window, IWN_FONTFACE, state);
  NotifyParent(window, IWN_CHARFORMAT, state);
}

void HideHeaderFooterPanes(HWND window, EditState* state) {
  constexpr UINT kHide = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
  // DeferWindowPos may return a new handle or null. After a null the batch is lost and must be
  // neither extended nor ended, hence the tests.
  HDWP batch = BeginDeferWindowPos(3);
  for (HWND pane : {state->headerEditor, state->splitterPane, state->footerEditor})
    if (batch && pane) batch = DeferWindowPos(batch, pane, nullptr, 0, 0, 0, 0, kHide);
  if (batch) EndDeferWindowPos(batch);
  // SWP_FRAMECHANGED makes Windows recompute the frame; the style bits restored by
  // SwitchHeaderFooterOff would not show without it.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  UpdateWindow(window);
  SetFocus(window);
}

// The window keeps its place and size in its parent while its frame changes.
void RefreshFrameInPlace(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // GetWindowRect answers in screen coordinates, while a child window is positioned in those of
  // its parent.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  if (HDWP batch = BeginDeferWindowPos(1)) {
    batch = DeferWindowPos(batch, window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
    if (batch) EndDeferWindowPos(batch);
  }
}

BOOL SwitchHeaderFooterOn(HWND window, EditState* state) {
  // A second call must stop here: the frame bits are already gone, and saving them again would
  // lose the ones to restore.
  if (state->windowFlags & kWindowPanesShown) return 1;
  state->windowFlags |= kWindowPanesShown;
  constexpr DWORD kFrameBits = WS_BORDER | WS_VSCROLL | WS_HSCROLL;
  DWORD style = DWORD(GetWindowLongW(window, GWL_STYLE));
  state->savedStyle = style & kFrameBits;
  SetWindowLongW(window, GWL_STYLE, LONG(style & ~kFrameBits));
  RefreshFrameInPlace(window);
  if (!IsWindowVisible(state->headerEditor) && !IsWindowVisible(state->footerEditor)) {
    RECT r{};
    GetWindowRect(window, &r);
    LONG width = r.right - r.left, height = r.bottom - r.top;
    // The initial -1, or a position that no longer fits, becomes the middle: 200 for a height of
    // 400. A valid earlier position is kept.
    if (state->splitterPosition <= 0 || state->splitterPosition > height - 4)
      state->splitterPosition = SHORT(height / 2);
    LayoutHeaderFooterPanes(state, width, height);
  }
  // kWindowFooterFocus outlives the switch-off, so editing resumes in the pane last used.
  SetFocus((state->windowFlags & kWindowFooterFocus) ? state->footerEditor : state->headerEditor);
  return 1;
}

BOOL SwitchHeaderFooterOff(const EngineContext& ctx) {
  EditState* state = ctx.state;
  if (!(state->windowFlags & kWindowPanesShown)) return 1;
  // Read before the pane bits are cleared on the next line; it decides both the remembered pane
  // and which origin is reported as left.
  bool footerWasActive = (state->windowFlags & kWindowPaneBits) == 0x0010;
  state->windowFlags &= ~(kWindowPanesShown | kWindowPaneBits | kWindowFooterFocus);
  if (footerWasActive) state->windowFlags |= kWindowFooterFocus;
  // The saved frame bits are back in the style before HideHeaderFooterPanes refreshes the frame.
  SetWindowLongW(ctx.window, GWL_STYLE, LONG(DWORD(GetWindowLongW(ctx.window, GWL_STYLE)) | state->savedStyle));
  HideHeaderFooterPanes(ctx.window, state);
  ReportOriginChange(ctx.window, state, footerWasActive ? state->footerOrigin : state->headerOrigin,
                     state->horizontalOrigin);
  // The parent's tab display and format still describe the pane just left, so they are sent again
  // for the body's caret line.
  LineRecord line = ReadLine(ctx.document, ctx.heap, CellPos{state->caretLineBlock, state->caretLineOffset});
  ReleaseLockCaches(ctx.document, ctx.heap);
  NotifyTabTable(ctx, line);
  AnnounceCaretFormat(ctx.window, state);
  return 1;
}

// The origin being left is the body's when no pane was active, or the other pane's when the focus
// crosses over. When the same pane regains the focus there is no scroll report. The flags are then
// set for the new pane, and its tabs and format are announced.
LRESULT OnPaneFocus(HWND window, EditState* state, bool footer, HWND child) {
  LONG childOrigin = footer ? state->footerOrigin : state->headerOrigin;
  HWND active = ActivePaneEditor(state);
  if (!active) {
    ReportOriginChange(window, state, state->horizontalOrigin, childOrigin);
  } else if (active != child) {
    state->windowFlags &= ~kWindowPaneBits;
    ReportOriginChange(window, state, footer ? state->headerOrigin : state->footerOrigin, childOrigin);
  }
  state->windowFlags &= ~(kWindowPaneBits | kWindowFooterFocus);
  state->windowFlags |= footer ? (0x0010 | kWindowFooterFocus) : 0x0008;
  SendMessageW(child, IWM_TABNOTIFY, 0, 0);
  AnnounceCaretFormat(window, state);
  return 0;
}

// The first is a notification code from the splitter pane, the second a message that asks it for
// its position.
constexpr UINT kPnnSplitDone = 1, kPnmGetSplit = WM_USER + 1;

LRESULT OnSplitDone(HWND window, EditState* state) {
  RECT client{};
  GetClientRect(window, &client);
  LONG split = SHORT(SendMessageW(state->splitterPane, kPnmGetSplit, 0, 0));
  // Kept between 1 and 4 pixels above the bottom: in a client area 300 high, 310 becomes 296. The
  // lower limit is applied last, so it wins in a very small window.
  state->splitterPosition = SHORT(std::max<LONG>(1, std::min<LONG>(split, client.bottom - 4)));
  LayoutHeaderFooterPanes(state, client.right, client.bottom);
  return 0;
}

// The child codes the parent answers (input offers and queries) or wants to see.
constexpr BYTE kForwardedCodes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 20, 22, 24, 25, 26,
                                    27, 28, 29, 30, 32, 34, 35, 36, 37, 39, 40, 41, 42, 43, 44, 46, 49, 50, 52, 60, 61,
                                    64, 65, 66, 67, 68, 69, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 86, 89, 90, 91};

}  // namespace

void CreateHeaderFooterPanes(const EngineContext& ctx) {
  EditState* state = ctx.state;
  // Marks the position as not chosen yet; SwitchHeaderFooterOn replaces it once the height is
  // known.
  state->splitterPosition = -1;
  DWORD style = EditorStyle(state);
  // Both editors get this window's text heap as their creation parameter, to go with the
  // shared-heap style bit.
  state->headerEditor = CreateChild(ctx.window, u"QV100RichTextEdit", style, RTCID_HEADER, ctx.heap);
  state->footerEditor = CreateChild(ctx.window, u"QV100RichTextEdit", style, RTCID_FOOTER, ctx.heap);
  if (!IsWindow(state->splitterPane))
    state->splitterPane = CreateChild(ctx.window, u"QV100ToolsPane", WS_CHILD | WS_BORDER, RTCID_PANE, nullptr);
  for (HWND child : {state->headerEditor, state->footerEditor})
    if (child) CopySettingsToChild(ctx.window, child, ctx.document, state);
}

// Brings a pane editor in line with the body. Redrawing and word wrap are off while the settings
// go over, so they need not repaint or re-wrap one by one; wrap returns near the end with the
// body's value. The child gets the field table by pointer, so the table must stay valid while the
// child uses it.
LRESULT CopySettingsToChild(HWND window, HWND child, Document* document, EditState* state) {
  const WORD display = state->displayFlags, mode = state->modeFlags;
  SendMessageW(child, IWM_SETFIELDTABLE, state->fieldTableSize, LPARAM(document->fieldTable));
  SendMessageW(child, WM_SETREDRAW, 0, 0);
  Send(child, IWM_SETWORDWRAP, false);
  Send(child, IWM_SETREADONLY, mode & kModeDisplayOnly);
  Send(child, IWM_SETREADONLYCARET, mode & kModeCaretWhenDisplayOnly);
  Send(child, IWM_SETSCROLLVIEWONLY, mode & kModeViewOnlyScrolling);
  // The unit goes first because the tab, page size and margins that follow are numbers in that
  // unit.
  SendMessageW(child, IWM_SETUNIT, state->unitsPerInch, 0);
  SendMessageW(child, IWM_SETSTANDARDTAB, state->defaultTabUnits, 0);
  SendMessageW(child, IWM_SETPAGESIZE, 0, PackPair(state->textWidthUnits, state->textHeightUnits));
  SendMessageW(child, IWM_SETMARGINS, 0, PackPair(state->leftMarginUnits, state->topMarginUnits));
  POINT origin = BodyViewportOrigin(window, state);
  SendMessageW(child, IWM_SETORIGIN, 0, PackPair(origin.x, origin.y));
  const std::pair<UINT, bool> flags[] = {{IWM_SETGRAYBACKGROUND, display & 0x0004},
                                         {IWM_SETFIELDNAMESVISIBLE, display & 0x0080},
                                         {IWM_SETVIEWFLAG9, mode & 0x0200},
                                         {IWM_SETFIELDSVISIBLE, display & 0x0008},
                                         {IWM_SETDISPLAYFLAG8, display & 0x0100},
                                         {IWM_SETVISIBLELINES, display & 0x0200},
                                         {IWM_SETTABSVISIBLE, display & 0x0010},
                                         {IWM_SETRETURNSVISIBLE, display & 0x0020},
                                         {IWM_SETSPACESVISIBLE, display & 0x0040},
                                         {IWM_SETDISPLAYFLAG10, display & 0x0400},
                                         {IWM_SETVIEWFLAG15, mode & kModeCutExchange},
                                         {IWM_SETMODEFLAG0, state->windowFlags & kWindowScrollTip}};
  for (auto [message, on] : flags) Send(child, message, on);
  // The child is sent the colour taken from the brush, not the brush handle, so this window keeps
  // ownership of it.
  if (state->fieldBrush) {
    LOGBRUSH brush{};
    GetObjectW(state->fieldBrush, sizeof brush, &brush);
    SendMessageW(child, IWM_SETFIELDBACKCOLOR, 0, LPARAM(brush.lbColor));
  }
  Send(child, IWM_SETIGNOREPROTECTION, mode & 0x2000);
  Send(child, IWM_SETVIEWFLAG14, mode & 0x4000);
  SendMessageW(child, IWM_SETENDMARKCHAR, state->endMark, 0);
  Send(child, IWM_CLEARDISPLAYFLAG11, display & 0x0800);
  Send(child, IWM_SETWORDWRAP, display & 0x0002);
  SendMessageW(child, WM_SETREDRAW, 1, 0);
  // Last, since settings can mark a document modified, as SetPageSize does, and a new pane has no
  // edits by the user.
  return SendMessageW(child, IWM_SETMODIFIED, 0, 0);
}

BOOL ToggleHeaderFooterEditing(const EngineContext& ctx, BOOL on) {
  EditState* state = ctx.state;
  if (!(state->windowFlags & kWindowHeaderFooter)) return 0;
  // An open preview is closed first. A field edit that cannot be committed, or a protected field
  // that cannot be left, then answers 0 with the panes as they were.
  if (state->previewWindow) TogglePreview(ctx, nullptr, nullptr);
  if (!CommitFieldEdit(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection}, 0) ||
      !LeaveProtectedField(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection}))
    return 0;
  return on ? SwitchHeaderFooterOn(ctx.window, state) : SwitchHeaderFooterOff(ctx);
}

// A missing header or splitter gives up its space. With the splitter at 200 in a height of 400,
// the header fills 0 to 200, the splitter covers 199 to 204 and the footer starts at 203, so the
// borders overlap instead of doubling.
void LayoutHeaderFooterPanes(EditState* state, LONG width, LONG height) {
  constexpr UINT kShow = SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER;
  LONG header = state->headerEditor ? state->splitterPosition : 0;
  LONG footerTop = state->splitterPane ? header + 3 : header;
  HDWP batch = BeginDeferWindowPos(3);
  if (batch && state->headerEditor)
    batch = DeferWindowPos(batch, state->headerEditor, nullptr, 0, 0, width, header, kShow);
  if (batch && state->splitterPane)
    batch = DeferWindowPos(batch, state->splitterPane, nullptr, 0, header - 1, width, 5, kShow);
  if (batch && state->footerEditor)
    batch = DeferWindowPos(batch, state->footerEditor, nullptr, 0, footerTop, width, height - footerTop, kShow);
  if (batch) EndDeferWindowPos(batch);
}

// Splitter codes are dealt with here and go no further. Editor codes may be passed on, except a
// focus change, which OnPaneFocus handles itself.
LRESULT OnHeaderFooterNotify(HWND window, EditState* state, int id, UINT code, HWND control) {
  if (id == RTCID_PANE) return code == kPnnSplitDone ? OnSplitDone(window, state) : 0;
  if (id != RTCID_HEADER && id != RTCID_FOOTER) return 0;
  bool footer = id == RTCID_FOOTER;
  // A header that notifies before CreateHeaderFooterPanes has stored its handle is taken from the
  // notification.
  if (!footer && !state->headerEditor) state->headerEditor = control;
  if (code == IWN_SETFOCUS) return OnPaneFocus(window, state, footer, control);
  // The origin is stored so that a later pane switch can report the scroll difference; the code is
  // still forwarded below.
  if (code == IWN_HSCROLLED)
    (footer ? state->footerOrigin : state->headerOrigin) = LONG(SendMessageW(control, IWM_GETHORZORIGIN, 0, 0));
  return ForwardChildNotification(window, state, code);
}

// The parent sees this window's id and handle, not the child's, so it deals with a single control.
// The message is sent, not posted, so the parent's answer returns to the child that asked.
LRESULT ForwardChildNotification(HWND window, EditState* state, UINT code) {
  if (!(state->windowFlags & kWindowPanesShown)) return 0;
  if (std::find(std::begin(kForwardedCodes), std::end(kForwardedCodes), code) == std::end(kForwardedCodes)) return 0;
  auto id = WORD(GetWindowLongPtrW(window, GWLP_ID));
  return SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(id, code), LPARAM(window));
}

LRESULT ShowHeadFoot(const EngineCall& c) { return ToggleHeaderFooterEditing(c, c.wParam != 0); }
LRESULT IsHeadFootActive(const EngineCall& c) {
  if (c.state->windowFlags & kWindowPaneBits) return 1;
  return (c.state->windowFlags & kWindowPanesShown) ? 1 : 0;
}
// lParam must point to room for two handles. Header comes first, the same order PaginateMessage
// reads; a pane that does not exist gives null.
LRESULT GetHeadFootWindows(const EngineCall& c) {
  auto* slots = reinterpret_cast<HWND*>(c.lParam);
  slots[0] = c.state->headerEditor;
  slots[1] = c.state->footerEditor;
  return c.lParam;
}

}  // namespace richpane
