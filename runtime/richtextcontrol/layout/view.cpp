/*
 * Keeps the window around the text in step with the edit state: repaints, caret and sizing frame,
 * status panes, progress, view origin and pointer. When the state holds a supplied paint context,
 * repaints are sent as IWM_PAINTRANGE messages instead of invalidating the window. Status output
 * goes into the panes if StatusLayout finds a layout, and otherwise to the parent as a
 * notification. The progress functions share a ProgressRecord and run in the order text,
 * percentages, clear, because the first takes a device context and a font selection that the last
 * gives back.
 */
#include "view.h"

#include "cells.h"
#include "downward.h"
#include "library.h"
#include "sizing_frame.h"
#include "text_heap.h"
#include "text_output.h"
#include "layout/engine_message_ids.h"

#include <algorithm>

namespace richpane {

using namespace engine_ids;

namespace {

// rect is a copy that LPtoDP converts in place, reading it as two corner points. Older damage is
// painted first so that it does not merge with this rectangle, which is only queued here: the
// caller has to call UpdateWindow.
void InvalidateDeviceRect(HWND window, HDC dc, RECT rect) {
  LPtoDP(dc, reinterpret_cast<POINT*>(&rect), 2);
  UpdateWindow(window);
  InvalidateRect(window, &rect, FALSE);
}

void FillPart(HDC dc, LONG left, LONG top, LONG right, LONG bottom, HBRUSH brush) {
  // Empty and inverted parts draw nothing, so DrawBackgroundBitmap can pass its edges unchecked.
  if (right <= left || bottom <= top) return;
  RECT part{left, top, right, bottom};
  FillRect(dc, &part, brush);
}

}  // namespace

COLORREF ClassBackgroundColour(HWND window) {
  // A class may hold a small number instead of a brush handle: COLOR_WINDOW is 5, is stored as 6
  // and is read back as GetSysColor(5). A null brush leaves the zeroed record as it is and gives
  // black.
  auto brush = ULONG_PTR(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
  if (brush > 0 && brush <= COLOR_MENUBAR + 1) return GetSysColor(int(brush) - 1);  // a system colour + 1
  LOGBRUSH logBrush{};
  GetObjectW(HGDIOBJ(brush), sizeof logBrush, &logBrush);
  return logBrush.lbColor;
}

void RepaintView(HWND window, EditState* state, BOOL whole) {
  if (state->suppliedPaintDc) {
    SendMessageW(window, IWM_PAINTRANGE, 0, 0);
    return;
  }
  // With updates off and no snapshot to show, the paint of the view draws nothing (an import's
  // every run would pay for it, and for the visibility walk up the window's parents too).
  if (!whole && !(state->stateFlags & kStateUpdates) && !state->offscreenBitmap) return;
  if (!IsWindowVisible(window)) return;  // a hidden window keeps no update region to paint
  if (whole) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return;
  }
  HDC dc = GetDC(window);
  POINT corner{state->viewRect.right, state->viewRect.bottom};
  // viewRect is in logical units but InvalidateRect takes device units: with a viewport origin of
  // 10, a right edge of 90 becomes 100. The rectangle starts at the client's corner, so the strips
  // beside and above the view are included.
  LPtoDP(dc, &corner, 1);
  ReleaseDC(window, dc);
  RECT rect{0, 0, corner.x, corner.y};
  UpdateWindow(window);
  InvalidateRect(window, &rect, FALSE);
  UpdateWindow(window);
}

void InvalidateLogicalRect(HWND window, EditState* state, const RECT* rect) {
  if (state->suppliedPaintDc) {
    SendMessageW(window, IWM_PAINTRANGE, 0, LPARAM(rect));
    return;
  }
  HDC dc = GetDC(window);
  InvalidateDeviceRect(window, dc, *rect);
  // A sizing frame left over from an object the caret is no longer on is removed here too. The
  // flag goes first, because the next call already paints and has to find the frame switched off.
  if ((state->transientFlags & kTransientPictureSizing) && state->caretRunKind != 6 && state->caretRunKind != 7) {
    state->transientFlags &= ~kTransientPictureSizing;
    InvalidateDeviceRect(window, dc, state->pictureFrame);
  }
  ReleaseDC(window, dc);
  UpdateWindow(window);
}

StatusPaneLayout* StatusLayout(const EditState* state) {
  // GetObjectType gives 0 for what is not a GDI object. A GDI handle in this field therefore does
  // not count as a layout, and callers notify the parent instead.
  if (!state->statusWindow || !state->statusLayout || GetObjectType(HGDIOBJ(state->statusLayout))) return nullptr;
  return state->statusLayout;
}

namespace {

void DrawPaneText(HDC dc, const StatusPane& pane, LONG x, const RECT& clip, const WCHAR* text) {
  HGDIOBJ previous = SelectObject(dc, pane.font);
  // The opaque fill clears the rest of clip, so a short text leaves nothing of a longer one; the
  // caller sets the background colour beforehand.
  ExtTextOutW(dc, x, pane.rect.top, ETO_OPAQUE | ETO_CLIPPED, &clip, text, UINT(lstrlenW(text)), nullptr);
  SelectObject(dc, previous);
}

bool CaretAllowed(const EditState* s) {
  return !(s->modeFlags & kModeDisplayOnly) || (s->modeFlags & kModeCaretWhenDisplayOnly);
}

}  // namespace

// Works in two stages: first the sizing frame is matched to the kind of object at the caret, even
// with updates off, then the system caret is recreated and placed. The first stage settles
// frameShown, and while a frame is shown the second leaves the caret hidden.
void UpdateCaret(const EngineContext& ctx) {
  EditState* s = ctx.state;
  bool frameShown = s->transientFlags & kTransientPictureSizing;
  auto removeFrame = [&] {
    SetClassLongPtrW(ctx.window, GCLP_HCURSOR, LONG_PTR(s->savedClassCursor));
    // Cleared before the invalidation, so the repaint finds no frame and InvalidateLogicalRect
    // does not remove it a second time.
    s->transientFlags &= ~kTransientPictureSizing;
    frameShown = false;
    InvalidateLogicalRect(ctx.window, s, &s->pictureFrame);
  };
  if (!(s->modeFlags & kModeDisplayOnly) && s->caretRunKind == 6) {
    // A picture at the caret gets its sizing frame; a frame that survived a lost focus is drawn anew.
    if (frameShown && (s->stateFlags & kStateRecreateCaret)) removeFrame();
    if (!frameShown) {
      // SetCursorForMode picks a sizing cursor for handles 1 to 9, so one left from an earlier
      // frame must not remain.
      s->sizingHandle = 0;
      HideCaret(ctx.window);
      frameShown = EnterPictureSizing(ctx);
    }
  } else if (frameShown && s->caretRunKind <= 10 && s->caretRunKind != 7) {
    // Kind 7 and kinds above 10 leave a shown frame alone. Kind 6 gets here in display-only mode,
    // and its frame is removed.
    removeFrame();
  }
  bool shown = (s->stateFlags & kStateUpdates) && (s->stateFlags & kStateCaretShown);
  // View-only scrolling goes on even with a hidden caret, because the code below brings it back
  // once it is in view.
  if (!shown && !(s->modeFlags & kModeViewOnlyScrolling)) return;
  bool recreate = s->stateFlags & kStateRecreateCaret;
  if (recreate) {
    if (!frameShown) HideCaret(ctx.window);
    DestroyCaret();
    if (CaretAllowed(s)) CreateCaret(ctx.window, nullptr, s->caretWidth, s->caretHeight);
  }
  LONG y = s->caretY;
  if (s->modeFlags & kModeViewOnlyScrolling) {
    // The halves form one signed 64-bit offset. From 0 down to -viewRect.bottom the caret is in
    // view, and -30 puts it at y 30; with a bottom of 100, -120 is below the view and any positive
    // offset is above it.
    LONGLONG offset = LONGLONG(ULONGLONG(s->viewOffsetHigh) << 32 | s->viewOffsetLow);
    if (offset > 0 || -offset > s->viewRect.bottom) {
      if (s->stateFlags & kStateCaretShown) {
        // The flag changes together with the caret, so scrolling back creates it once and not on
        // every call.
        s->stateFlags &= ~kStateCaretShown;
        DestroyCaret();
      }
      y = 0;
    } else {
      y = LONG(-offset);
      if (!(s->stateFlags & kStateCaretShown) && !frameShown && CaretAllowed(s)) {
        CreateCaret(ctx.window, nullptr, s->caretWidth, s->caretHeight);
        s->stateFlags |= kStateCaretShown;
        ShowCaret(ctx.window);
      }
    }
  }
  // For kinds below 5 the caret stands one unit further left, except at 0, where it would leave
  // the view.
  LONG x = s->caretX - (s->caretRunKind < 5 && s->caretX > 0 ? 1 : 0);
  SetCaretPos(x, y);
  // CreateCaret leaves the new caret hidden; shown only after SetCaretPos, it appears at its new
  // place.
  if (recreate) {
    s->stateFlags &= ~kStateRecreateCaret;
    if (!frameShown) ShowCaret(ctx.window);
  }
}

// Packs the character before the caret into the low byte and the one after it into the high byte,
// each cut to 8 bits. In "ab" with the caret at column 1 the result is 0x6261; at column 0 the low
// byte is 0.
WORD GetCharsAroundCaret(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LineRecord line = ReadLine(ctx.document, ctx.heap, CellPos{s->caretLineBlock, s->caretLineOffset});
  ReleaseLockCaches(ctx.document, ctx.heap);
  // The line's end counts as a character at column charCount: 13 for a paragraph end, 10 if all
  // bits of the mask are set, otherwise 0.
  WORD ending = (line.flags & kLineEndMask) == kLineParagraphEnd ? 13
                : (line.flags & kLineEndMask) == kLineEndMask    ? 10
                                                                 : 0;
  const auto* text = line.text ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, line.text)) : nullptr;
  auto at = [&](int column) -> WORD {
    if (column < 0) return 0;
    if (column < line.charCount) return text ? BYTE(text[column]) : 0;
    return column == line.charCount ? ending : 0;
  };
  WORD chars = WORD(at(s->caretColumn) << 8 | at(s->caretColumn - 1));
  if (text) TextHeapUnlock(ctx.heap, line.text);
  return chars;
}

void ShowCaretPosition(HWND window, EditState* s) {
  if (!(s->stateFlags & kStateUpdates) && !s->previewWindow) return;
  StatusPaneLayout* layout = StatusLayout(s);
  if (!layout) {
    NotifyParent(window, IWN_CARETPOSITION, s);
    return;
  }
  HDC dc = GetDC(s->statusWindow);
  SetBkColor(dc, ClassBackgroundColour(s->statusWindow));
  // A DWORD has at most 10 digits, so 16 units hold each of the formats below.
  WCHAR text[16];
  struct Shown {
    int pane;
    const WCHAR* format;
    DWORD value;
  };
  // Values are padded on the right: page 7 becomes "7" and four blanks. Pane 0 is left out because
  // it shows progress.
  for (Shown n :
       {Shown{3, u"%-5u", s->caretPage}, Shown{2, u"%-7lu", s->caretLine}, Shown{1, u"%-4u", s->caretColumn}}) {
    const StatusPane& pane = layout->panes[n.pane];
    if (pane.hidden) continue;
    wsprintfW(text, n.format, n.value);
    DrawPaneText(dc, pane, pane.rect.left, pane.rect, text);
  }
  ReleaseDC(s->statusWindow, dc);
}

void ShowProgressText(HWND window, EditState* s, ProgressRecord* p, UINT stringId) {
  StatusPaneLayout* layout = StatusLayout(s);
  if (!layout) {
    LoadStringW(LibraryInstance(), stringId, p->parentLabel, 80);
    // The parent gets label and percentage as one text, so the label is first sent with 0%.
    ShowProgressPercent(window, s, p, 0);
    return;
  }
  LoadStringW(LibraryInstance(), stringId, p->label, 32);
  StatusPane& pane = layout->panes[0];
  if (pane.hidden) return;
  // The context and the old font stay in the record until ClearProgressText, as
  // ShowProgressPercent draws with them.
  p->dc = GetDC(s->statusWindow);
  p->previousFont = SelectObject(p->dc, pane.font);
  SIZE extent{};
  GetTextExtentPoint32W(p->dc, p->label, lstrlenW(p->label), &extent);
  p->afterLabel = WORD(pane.rect.left + extent.cx);
  SetBkColor(p->dc, ClassBackgroundColour(s->statusWindow));
  ExtTextOutW(p->dc, pane.rect.left, pane.rect.top, ETO_OPAQUE | ETO_CLIPPED, &pane.rect, p->label,
              UINT(lstrlenW(p->label)), nullptr);
  // The old edge is saved before the pane shrinks to the part after the label. With a left edge of
  // 4 and a label 60 wide, percentages fill from 64 on and do not wipe out the label.
  p->paneLeft = WORD(pane.rect.left);
  pane.rect.left = p->afterLabel;
  p->label[0] = 0;
}

void ShowProgressPercent(HWND window, EditState* s, ProgressRecord* p, UINT percent) {
  StatusPaneLayout* layout = StatusLayout(s);
  if (!layout) {
    WCHAR text[96];  // the label's 79 characters and the percentage; the record keeps 79
    wsprintfW(text, u"%s%u%%", p->parentLabel, percent);
    NotifyParent(window, IWN_STATUSTEXT, s, LONG_PTR(text), lstrlenW(text));
    return;
  }
  const StatusPane& pane = layout->panes[0];
  if (pane.hidden) return;
  wsprintfW(p->label, u"%u%%", percent);
  // Needs the context, font and position that ShowProgressText stored in the record.
  ExtTextOutW(p->dc, p->afterLabel, pane.rect.top, ETO_OPAQUE | ETO_CLIPPED, &pane.rect, p->label,
              UINT(lstrlenW(p->label)), nullptr);
}

void ClearProgressText(HWND window, EditState* s, ProgressRecord* p) {
  StatusPaneLayout* layout = StatusLayout(s);
  if (!layout) {
    NotifyParent(window, IWN_STATUSTEXT, s, LONG_PTR(u""), 0);
    return;
  }
  StatusPane& pane = layout->panes[0];
  // ShowProgressText takes no context for a hidden pane, so there is nothing to release.
  if (pane.hidden) return;
  // Restored before the fill, so the label is cleared along with the percentage and the pane has
  // its full width again.
  pane.rect.left = p->paneLeft;
  FillRect(p->dc, &pane.rect, HBRUSH(GetClassLongPtrW(s->statusWindow, GCLP_HBRBACKGROUND)));
  SelectObject(p->dc, p->previousFont);
  ReleaseDC(s->statusWindow, p->dc);
  p->dc = nullptr;
}

void SetViewOrigin(const EngineContext& ctx, BOOL repaint, POINT origin) {
  EditState* s = ctx.state;
  if ((s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeProtectedField)) return;
  HDC dc = GetDC(ctx.window);
  // The origin lasts beyond ReleaseDC only if the window's class keeps a private device context.
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  ReleaseDC(ctx.window, dc);
  RECT client;
  GetClientRect(ctx.window, &client);
  // The view is what is left beyond the origin: a client width of 300 and an origin of 20 give
  // 280, and an origin past the edge gives 0. UpdateCaret compares with the new bottom, so it
  // comes after this.
  s->viewRect.right = std::max<LONG>(0, client.right - origin.x);
  s->viewRect.bottom = std::max<LONG>(0, client.bottom - origin.y);
  UpdateCaret(ctx);
  if (!repaint) return;
  if (s->suppliedPaintDc) {
    SendMessageW(ctx.window, IWM_PAINTRANGE, 0, 0);
    return;
  }
  InvalidateRect(ctx.window, nullptr, TRUE);
  UpdateWindow(ctx.window);
}

// Builds 256 colours from the bits of the index: three for red, three for green, two for blue.
// Index 229 is 111 001 01 and gives 255, 38 and 127. The caller owns the palette, or gets null if
// the memory cannot be had.
HPALETTE CreateDefaultPalette() {
  static constexpr BYTE kLevels8[8] = {0, 38, 75, 127, 147, 192, 219, 255};
  static constexpr BYTE kLevels4[4] = {0, 127, 192, 255};
  // LOGPALETTE declares a single entry, so the block is made large enough for its 4-byte head and
  // 256 entries of 4 bytes.
  HLOCAL block = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 1032);
  auto* palette = block ? static_cast<LOGPALETTE*>(LocalLock(block)) : nullptr;
  if (!palette) {
    if (block) LocalFree(block);
    return nullptr;
  }
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  for (int n = 0; n < 256; ++n)
    palette->palPalEntry[n] = PALETTEENTRY{kLevels8[n >> 5], kLevels8[(n >> 2) & 7], kLevels4[n & 3], 0};
  HPALETTE made = CreatePalette(palette);
  LocalUnlock(block);
  LocalFree(block);
  return made;
}

void DrawBackgroundBitmap(HDC dc, const RECT* rect, LONG xOffset, LONGLONG yPosition, HBITMAP bitmap, HBRUSH brush) {
  // Without a bitmap nothing is drawn, not even with the brush.
  if (!bitmap) return;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  BITMAP size{};
  GetObjectW(bitmap, sizeof size, &size);
  HGDIOBJ old = SelectObject(source, bitmap);
  RECT r = *rect;
  // The picture begins at 0, 0, so what lies left of it or above it is filled with the brush, and
  // r then starts at 0 or later.
  FillPart(dc, r.left, r.top, std::min<LONG>(r.right, 0), r.bottom, brush);
  FillPart(dc, std::max<LONG>(r.left, 0), r.top, r.right, std::min<LONG>(r.bottom, 0), brush);
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  // A bitmap 200 wide with xOffset 50 has 150 columns left; in a rectangle from 0 to 300 they are
  // copied to 0 to 150 and the brush fills the rest.
  LONG width = std::max<LONG>(0, std::min<LONG>(r.right, size.bmWidth - xOffset) - r.left);
  // The minimum is taken in 64 bits because yPosition is a LONGLONG. A position past the bitmap's
  // end gives 0, and the brush fills the whole area.
  LONG height = std::max<LONG>(0, LONG(std::min<LONGLONG>(r.bottom, size.bmHeight - yPosition)) - r.top);
  if (width > 0 && height > 0)
    BitBlt(dc, r.left, r.top, width, height, source, r.left + xOffset, LONG(r.top + yPosition), SRCCOPY);
  FillPart(dc, r.left + width, r.top, r.right, r.bottom, brush);
  FillPart(dc, r.left, r.top + height, r.left + width, r.bottom, brush);
  SelectObject(source, old);
  DeleteDC(source);
}

HCURSOR SetCursorForMode(HWND, EditState* s, POINT point) {
  // The first match wins: a sizing handle, then the display-only arrow, the margin, the normal
  // pointer. The cursor is returned, not set.
  if ((s->transientFlags & kTransientPictureSizing) && s->sizingHandle >= 1 && s->sizingHandle <= 9)
    return LoadCursorW(LibraryInstance(), MAKEINTRESOURCEW(SizingCursorId(s->sizingHandle)));
  if (s->modeFlags & kModeDisplayOnly) return LoadCursorW(nullptr, IDC_ARROW);
  // A negative logical x is left of the view origin, in the margin.
  if (point.x < 0 && !(s->stateFlags & kStateMinimalEditor) && s->marginCursor) return s->marginCursor;
  if (!s->pointerCursor) s->pointerCursor = LoadCursorW(nullptr, IDC_ARROW);
  return s->pointerCursor;
}

POINT MessagePosToLogical(HWND window, EditState*) {
  DWORD pos = GetMessagePos();
  // The halves are signed: on a monitor left of the primary one 0xFFF6 means -10, which would be
  // 65526 without the SHORT.
  POINT p{SHORT(LOWORD(pos)), SHORT(HIWORD(pos))};
  ScreenToClient(window, &p);
  HDC dc = GetDC(window);
  DPtoLP(dc, &p, 1);
  ReleaseDC(window, dc);
  return p;
}

}  // namespace richpane
