// The standard messages of an engine window: lifecycle, focus, painting and system changes.
#include "caret_states.h"
#include "clipboard.h"
#include "devices.h"
#include "engine_window.h"
#include "file_formats.h"
#include "font_table.h"
#include "input_messages.h"
#include "layout/downward.h"
#include "layout/text_output.h"
#include "layout/view.h"
#include "library.h"
#include "page_setup.h"
#include "panes.h"
#include "preview.h"
#include "text_heap.h"
#include "window_proc.h"
#include "layout/engine_message_ids.h"
#include "rtc_control_record.h"

#include <algorithm>

namespace richpane {

using namespace engine_ids;

namespace {

// Sent to the grandparent with the memory DC to paint into as wParam and the parent's handle as
// lParam; see CaptureParentBackground.
constexpr UINT kPaintBackground = 2060;
constexpr LRESULT kDialogCode = 0x84;  // DLGC_WANTALLKEYS | DLGC_WANTCHARS

// The window list stores 32-bit values. Insertion and lookup both have to convert the handle
// through this function, or a window could not be found again when it is destroyed.
DWORD WindowHandleValue(HWND window) { return DWORD(ULONG_PTR(window)); }

// Counts the window before OnCreate runs. The count is given back by OnNcDestroy when the window
// has no data block, and by ReleaseEngineData when it has one. The result is 0 whatever OnCreate
// did, so window creation goes on.
LRESULT OnCreateMessage(HGLOBAL* slot, HWND window, LPARAM lParam) {
  CountEngineWindow();
  OnCreate(window, slot, reinterpret_cast<const CREATESTRUCTW*>(lParam));
  if (GlobalArray* list = Library().engineWindows) GlobalArrayInsertInt(list, WindowHandleValue(window));
  return 0;
}

LRESULT OnNcDestroy(HGLOBAL* slot, HWND window) {
  if (GlobalArray* list = Library().engineWindows) {
    DWORD value = WindowHandleValue(window);
    WORD index = GlobalArrayFind(list, &value);
    // A window that was never listed is simply skipped, for example when the list did not exist at
    // creation.
    if (index != kArrayFailed) GlobalArrayRemoveAt(list, index);
  }
  // Without a data block there is nothing for ReleaseEngineData to work on, so the count is
  // dropped here. Dropping it on the other path as well would count the window out twice.
  if (!*slot) {
    UncountEngineWindow();
    return 0;
  }
  // The window long is cleared before the block is marked for release, so a later message cannot
  // reach the block through it.
  SetWindowLongPtrW(window, 0, 0);
  MarkForRelease(*slot);
  return 0;
}

// A display-only editor ignores focus changes unless it was also asked to show a caret.
bool FocusApplies(const EditState* state) {
  return !(state->modeFlags & kModeDisplayOnly) || (state->modeFlags & kModeCaretWhenDisplayOnly);
}

// Records the focus, tells the parent, then passes the focus to a child if one is active. The
// panes come first, then the field editor, then the preview; the editor shows its own caret only
// when none of them applies. SetFocus sends WM_KILLFOCUS to this window before it returns, so
// OnKillFocus can run inside this call and clear the focus flag again.
LRESULT OnSetFocus(HWND window, WPARAM wParam, LPARAM lParam, Document* d, EditState* s) {
  s->transientFlags = WORD((s->transientFlags & ~kTransientInteraction) | kTransientFocus);
  // While a child is being destroyed the focus flag is still set, but the parent hears nothing and
  // the focus is not handed on.
  if (s->stateFlags & kStateChildDestroying) return 0;
  NotifyParent(window, IWN_SETFOCUS, s, LONG_PTR(wParam), lParam);
  NotifyParent(window, IWN_ALIGNMENT, s);
  if (s->windowFlags & kWindowPanesShown) {
    SetFocus((s->windowFlags & kWindowFooterFocus) ? s->footerEditor : s->headerEditor);
  } else if (s->stateFlags & kStateFieldEditing) {
    SetFocus(s->fieldEditor);
  } else if (s->previewWindow) {
    SetFocus(s->previewWindow);
  } else {
    s->stateFlags |= 0x0090;
    UpdateCaret(EngineContext{window, d, s, s->heap});
    ShowCaretPosition(window, s);
  }
  return 0;
}

LRESULT OnKillFocus(HWND window, WPARAM wParam, LPARAM lParam, EditState* s) {
  s->transientFlags &= ~kTransientFocus;
  if (s->stateFlags & kStateCaretShown) {
    // Cleared before the caret is destroyed, so another focus loss does not hide or destroy a
    // caret that this window no longer has.
    s->stateFlags &= ~kStateCaretShown;
    if (!(s->transientFlags & kTransientPictureSizing)) HideCaret(window);
    DestroyCaret();
  }
  SendMessageW(GetParent(window), RTCM_SETTAG, wParam, 0);
  NotifyParent(window, IWN_KILLFOCUS, s, LONG_PTR(wParam), lParam);
  return 0;
}

// The message is not passed to DefWindowProcW, which would change the window's visible style;
// RefreshAfterEdit is given the new redraw state instead.
LRESULT OnSetRedraw(HWND window, WPARAM wParam, Document* d, EditState* s) {
  RefreshAfterEdit(EngineContext{window, d, s, s->heap}, wParam != 0);
  return 0;
}

// The editor's offset in its parent, in the parent's client coordinates.
POINT OffsetInParent(HWND window) {
  // Both client origins are taken to screen coordinates, so the parent's border and caption drop
  // out. An editor at (130, 90) in a parent whose client area starts at (100, 50) gives (30, 40).
  POINT editor{0, 0}, parent{0, 0};
  ClientToScreen(window, &editor);
  ClientToScreen(GetParent(window), &parent);
  return {editor.x - parent.x, editor.y - parent.y};
}

// The grandparent paints the parent's background; the part under the editor lands in `target`.
void CaptureParentBackground(HWND window, HDC target, LONG width, LONG height) {
  HWND parent = GetParent(window);
  POINT offset = OffsetInParent(window);
  HDC memory = CreateCompatibleDC(target);
  // The painting starts at the parent's client origin, so the bitmap must reach from there to the
  // editor's far corner: an offset of (30, 40) and a size of 200 by 100 need 230 by 140. If
  // `target` is a memory DC, its own bitmap must already be selected, because a new memory DC
  // yields monochrome compatible bitmaps.
  HBITMAP bitmap = CreateCompatibleBitmap(target, offset.x + width, offset.y + height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageW(GetParent(parent), kPaintBackground, WPARAM(memory), LPARAM(parent));
  BitBlt(target, 0, 0, width, height, memory, offset.x, offset.y, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// A background bitmap switches transparency off. OnEraseBackground stores its capture as that
// bitmap, so the parent is not captured again while the bitmap is kept.
bool WantsTransparency(HWND window, EditState* s) {
  return NotifyParent(window, IWN_QUERYTRANSPARENT, s) != 0 && !s->backgroundBitmap;
}

void FillBackground(HWND window, HDC dc, EditState* s) {
  RECT client;
  GetClientRect(window, &client);
  // Client pixels become the DC's logical units, which the drawing calls below expect.
  DPtoLP(dc, reinterpret_cast<POINT*>(&client), 2);
  HBRUSH brush;
  COLORREF colour;
  GetBackgroundBrush(window, dc, s, &brush, &colour);
  if (s->backgroundBitmap)
    DrawBackgroundBitmap(dc, &client, s->horizontalOrigin, LONGLONG(s->viewTopLow), s->backgroundBitmap, brush);
  else FillRect(dc, &client, brush);
}

// Turns a transparency percentage into an alpha value: 25 gives 191, and 100 or more gives 0. The
// level has to be above 0, as OnPaintMessage ensures; a negative one would exceed a byte.
BYTE BlendAlpha(LONG level) { return BYTE(double(100 - std::min<LONG>(level, 100)) * 255.0 / 100.0); }

// Builds two layers off screen: `back` holds the background, and `doc` holds the same background
// with the document painted over it. Blending `doc` onto `back` fades the document alone, since
// unchanged pixels mix with their equals. The window then receives the result in a single copy.
void PaintBlended(const EngineContext& ctx, LONG level) {
  EditState* s = ctx.state;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(ctx.window, &paint);
  RECT client;
  GetClientRect(ctx.window, &client);
  LONG w = client.right, h = client.bottom;
  HDC back = CreateCompatibleDC(dc), doc = CreateCompatibleDC(dc);
  HBITMAP backBitmap = CreateCompatibleBitmap(dc, w, h), docBitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldBack = SelectObject(back, backBitmap), oldDoc = SelectObject(doc, docBitmap);
  if (WantsTransparency(ctx.window, s)) CaptureParentBackground(ctx.window, back, w, h);
  else FillBackground(ctx.window, back, s);
  BitBlt(doc, 0, 0, w, h, back, 0, 0, SRCCOPY);
  OnPaint(EngineContext{ctx.window, ctx.document, s, s->heap, ctx.selection}, doc);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, BlendAlpha(level), 0};
  AlphaBlend(back, 0, 0, w, h, doc, 0, 0, w, h, blend);
  BitBlt(dc, 0, 0, w, h, back, 0, 0, SRCCOPY);
  EndPaint(ctx.window, &paint);
  SelectObject(back, oldBack);
  SelectObject(doc, oldDoc);
  DeleteObject(backBitmap);
  DeleteObject(docBitmap);
  DeleteDC(back);
  DeleteDC(doc);
}

LRESULT OnPaintMessage(const EngineContext& ctx, WPARAM wParam) {
  EditState* s = ctx.state;
  if (wParam) {
    PaintIntoDc(ctx, HDC(wParam));
    return 0;
  }
  if (s->suppliedPaintDc) {
    PaintSuppliedDc(ctx);
    return 0;
  }
  // The low 16 bits of the answer are read as a signed number, so 0xFFFF becomes -1 and leads to a
  // plain paint.
  LONG level = SHORT(NotifyParent(ctx.window, IWN_QUERYBLENDLEVEL, s));
  if (level <= 0) OnPaint(ctx, nullptr);
  else PaintBlended(ctx, level);
  return 0;
}

LRESULT OnEraseBackground(HWND window, HDC dc, EditState* s) {
  if (WantsTransparency(window, s)) {
    RECT client;
    GetClientRect(window, &client);
    HDC memory = CreateCompatibleDC(dc);
    // Made compatible with `dc`, because `memory` still holds its initial monochrome bitmap at
    // this point.
    HBITMAP kept = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, kept);
    CaptureParentBackground(window, memory, client.right, client.bottom);
    // The bitmap must leave this DC before it is kept, since a bitmap can be selected into one DC
    // at a time.
    SelectObject(memory, old);
    DeleteDC(memory);
    s->backgroundBitmap = kept;
  }
  FillBackground(window, dc, s);
  return 1;
}

LRESULT OnEndSession(WPARAM wParam, EditState* s) {
  // A zero wParam means that the session is not ending after all, so nothing may be released.
  if (!wParam) return 0;
  s->stateFlags &= ~kStateReady;
  if (!(s->transientFlags & kTransientSharedHeap)) TextHeapFreeAll(s->heap);
  if (s->deviceIndex != kNoDeviceEntry) ReleaseDeviceEntry(s->deviceIndex);
  // Resetting the index keeps ReleaseEngineData from releasing the same device entry a second
  // time.
  s->deviceIndex = kNoDeviceEntry;
  return 0;
}

LRESULT OnIniChange(const EngineContext& ctx, LPARAM lParam) {
  EditState* s = ctx.state;
  auto section = reinterpret_cast<const WCHAR*>(lParam);
  if (!section || lstrcmpiW(section, u"windows") != 0) return 0;
  PageMetricsRecord metrics;
  GetPageMetrics(s->deviceIndex, &metrics);
  if (metrics.metrics.flags & kPageScreenAllowed) {
    BOOL changed = FALSE;
    SetDefaultPrinter(ctx, s->deviceIndex, &changed);
    if (changed) {
      // The pane bits are saved and cleared while the page setup is applied. A different bit is
      // then set for each pane's message, and SendMessageW returns only after the pane has handled
      // it, so the bit is in force throughout. The saved bits go back last.
      WORD bits = s->windowFlags & kWindowPaneBits;
      s->windowFlags &= ~kWindowPaneBits;
      ApplyPageSetup(ctx);
      if (s->windowFlags & kWindowHeaderFooter) {
        s->windowFlags |= 0x0008;
        SendMessageW(s->headerEditor, IWM_PAGESETUPCHANGED, 0, 0);
        s->windowFlags = WORD((s->windowFlags & ~kWindowPaneBits) | 0x0010);
        SendMessageW(s->footerEditor, IWM_PAGESETUPCHANGED, 0, 0);
      }
      s->windowFlags = WORD((s->windowFlags & ~kWindowPaneBits) | bits);
    }
  }
  RepaintView(ctx.window, s, 0);
  return 0;
}

}  // namespace

void ReleaseEngineData(HWND window, EditWindowData* data) {
  EditState* s = &data->state;
  HCURSOR previous = nullptr;
  // A minimal editor gets no wait cursor; `previous` then stays null and the cursor is left alone
  // at the end.
  if (!(s->stateFlags & kStateMinimalEditor)) previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (s->transientFlags & kTransientProgressShown) {
    NotifyParent(window, IWN_STATUSTEXT, s, LONG_PTR(u""), 0);
    s->transientFlags &= ~kTransientProgressShown;
  }
  FreeDocumentStore(EngineContext{window, &data->document, s, s->heap});
  FreeSegments(data->selection.segments);
  data->selection.segments = nullptr;
  for (HGDIOBJ object : {s->cachedObjects[0], s->cachedObjects[1], HGDIOBJ(s->clipRegion), HGDIOBJ(s->scrollTipFace),
                         HGDIOBJ(s->scrollTipBackground)})
    if (object) DeleteObject(object);
  if (s->deviceIndex != kNoDeviceEntry) ReleaseDeviceEntry(s->deviceIndex);
  UncountEngineWindow();
  if (previous) SetCursor(previous);
}

// Dispatches in a fixed order: messages answered even without a state, then the fallback for a
// window without one, then input, then the clipboard, then the rest. A message claimed by an
// earlier stage never reaches a later one.
LRESULT HandleStandardMessage(HGLOBAL* slot, const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM lParam) {
  EditState* state = ctx.state;
  switch (message) {
    case WM_CREATE: return OnCreateMessage(slot, ctx.window, lParam);
    case WM_NCDESTROY: return OnNcDestroy(slot, ctx.window);
    case WM_GETDLGCODE: return kDialogCode;
    case WM_CLOSE:
      // The preview is closed first, because DefWindowProcW answers WM_CLOSE by destroying the
      // window.
      if (state && state->previewWindow) TogglePreview(ctx, nullptr, nullptr);
      return DefWindowProcW(ctx.window, message, wParam, lParam);
    case WM_COMMAND:
      // The RTF converter's events during an import, several per paragraph, go to it first: no
      // input or clipboard message has that id.
      if (state && LOWORD(wParam) == RTCID_CONVERTER) return Formats().converterEventProc(ctx, HIWORD(wParam));
      break;
    default: break;
  }
  // Without a state, these messages are swallowed with 0 and the others get default handling. That
  // includes WM_PAINT, whose default handling validates the window so that it is not requested
  // over and over.
  if (!state) {
    bool handled = message == WM_DESTROY || message == WM_SIZE || message == WM_SETFOCUS || message == WM_KILLFOCUS ||
                   message == WM_SETREDRAW || message == WM_ENDSESSION || message == WM_WININICHANGE ||
                   message == WM_DEVMODECHANGE || message == WM_CANCELMODE || message == WM_MENUSELECT ||
                   message == WM_ENTERIDLE;
    return handled ? 0 : DefWindowProcW(ctx.window, message, wParam, lParam);
  }
  if (LRESULT result = 0; HandleInputMessage(ctx, message, wParam, lParam, &result)) return result;
  // The clipboard, its viewer and the document's text.
  bool clipboard = false;
  LRESULT answer = HandleClipboardMessage(ctx, message, wParam, lParam, &clipboard);
  if (clipboard) return answer;
  switch (message) {
    case WM_DESTROY:
      if (state->clipboardViewerChild) DestroyWindow(state->clipboardViewerChild);
      return 0;
    case WM_SIZE: {
      // Width goes into the low 32 bits and height into the high 32, both sign-extended from 16
      // bits: 640 by 480 becomes 0x000001E000000280. The DWORD cast on the width keeps a negative
      // value from spilling into the height.
      ULONGLONG packed = ULONGLONG(DWORD(LONG(SHORT(HIWORD(lParam))))) << 32 | DWORD(LONG(SHORT(LOWORD(lParam))));
      OnSize(ctx, nullptr, UINT(wParam), packed);
      InvalidateRect(ctx.window, nullptr, TRUE);
      UpdateWindow(ctx.window);
      return 0;
    }
    case WM_SETFOCUS: return FocusApplies(state) ? OnSetFocus(ctx.window, wParam, lParam, ctx.document, state) : 0;
    case WM_KILLFOCUS: return FocusApplies(state) ? OnKillFocus(ctx.window, wParam, lParam, state) : 0;
    case WM_SETREDRAW: return OnSetRedraw(ctx.window, wParam, ctx.document, state);
    case WM_SETFONT:
      if (ctx.document->fontTable)
        ctx.document->fontTable->SetDefaultFont(ctx.selection, HFONT(wParam), BOOL(lParam), 0);
      return 0;
    case WM_PAINT: return OnPaintMessage(ctx, wParam);
    case WM_ERASEBKGND: return OnEraseBackground(ctx.window, HDC(wParam), state);
    case WM_ENDSESSION: return OnEndSession(wParam, state);
    case WM_WININICHANGE: return OnIniChange(ctx, lParam);
    case WM_DEVMODECHANGE: return 0;
    case WM_CANCELMODE:
    case WM_MENUSELECT:
    // The flag stays set until OnSetFocus clears it.
    case WM_ENTERIDLE: state->transientFlags |= kTransientInteraction; return 0;
    case WM_SETCURSOR: {
      // Outside the client area the default handling picks the cursor, such as the sizing arrows
      // on a border.
      if (HWND(wParam) != ctx.window || LOWORD(lParam) != HTCLIENT)
        return DefWindowProcW(ctx.window, message, wParam, lParam);
      HCURSOR cursor = SetCursorForMode(ctx.window, state, MessagePosToLogical(ctx.window, state));
      if (!IsWindowVisible(ctx.window)) return DefWindowProcW(ctx.window, message, wParam, lParam);
      SetCursor(cursor);
      return 0;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id == RTCID_HEADER || id == RTCID_FOOTER || id == RTCID_PANE)
        return OnHeaderFooterNotify(ctx.window, state, id, HIWORD(wParam), HWND(lParam));
      return 0;
    }
    default: return DefWindowProcW(ctx.window, message, wParam, lParam);
  }
}

}  // namespace richpane
