// Copy, cut and clear through the clipboard, the formats rendered on request, the clipboard
// viewer child that shows the native format, and the document's plain text for WM_GETTEXT.
#include "clipboard.h"
#include "clipboard_render.h"
#include "document_messages.h"

#include "cells.h"
#include "containers.h"
#include "downward.h"
#include "editing.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "layout/picture_drawing.h"
#include "layout/view.h"
#include "line_commands.h"
#include "lines.h"
#include "runs.h"
#include "text_heap.h"
#include "undo_records.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>

namespace richpane {

using namespace engine_ids;

namespace {

// Puts the selection, or the picture at the caret, on the clipboard in several formats and answers
// the clipboard's own window messages. RenderSelection produces the blocks, FillClipboard hands
// them to the system and notes the text, fragment and RTF handles in one process-wide record, and
// render requests and the viewer child read that record later. HandleClipboardMessage routes the
// messages and reports through handled whether it took one. Ownership moves once: before
// FillClipboard a failing path must free the blocks, afterwards the system owns them and
// WM_DESTROYCLIPBOARD makes the record forget them.
constexpr DWORD kViewerStyle = WS_CHILD | WS_CLIPCHILDREN | 0x80;
constexpr WCHAR kClipboardFormatName[] = u"RichTextEdit";

// What this library last put on the clipboard, for every engine window of the process. The
// clipboard owns the memory.
struct Remembered {
  HGLOBAL text = nullptr, fragment = nullptr, rtf = nullptr;
};
// One record for the process, built on first use. The handles in it are borrowed, so nothing may
// be freed through it.
Remembered& Kept() {
  static Remembered kept;
  return kept;
}

// Registering a name again returns the same number, so the result needs no cache.
UINT NativeFormat() { return RegisterClipboardFormatW(u"Inkweave"); }
UINT RtfFormat() { return RegisterClipboardFormatW(u"Rich Text Format"); }

bool HasSelection(const EditState* s) { return (s->stateFlags & kStateSelection) != 0; }
bool OnPicture(const EditState* s) { return s->caretRunKind == kRunPicture; }
// Display-only mode is not tested here, which is why copying still works in it, while OnCut and
// OnClear add that test themselves.
bool ClipboardReady(const EditState* s) {
  return (s->stateFlags & kStateReady) && !(s->stateFlags & kStateFieldEditing) &&
         !(s->modeFlags & kModeProtectedField);
}

// A METAFILEPICT holding a metafile into which the bitmap was copied at its size.
HGLOBAL MetafilePictFromBitmap(HBITMAP bitmap) {
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof info, &info)) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
  auto* pict = block ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
  if (!pict) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  // The memory DC serves both as the source of the copy and for the device sizes below, so the
  // screen DC can be released at once.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HDC recorder = CreateMetaFileW(nullptr);
  SetWindowOrgEx(recorder, 0, 0, nullptr);
  SetWindowExtEx(recorder, info.bmWidth, info.bmHeight, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(recorder, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the DC before the DC is deleted, and FillClipboard still hands this same
  // bitmap to the clipboard afterwards.
  SelectObject(memory, old);
  pict->mm = MM_ANISOTROPIC;
  // The extents are in hundredths of a millimetre. A bitmap 192 pixels wide on a screen of 1920
  // pixels and 480 mm gives 192 * 480 * 100 / 1920 = 4800, or 48 mm. The max keeps a reported
  // resolution of 0 from dividing by zero.
  pict->xExt = info.bmWidth * GetDeviceCaps(memory, HORZSIZE) * 100 / std::max(GetDeviceCaps(memory, HORZRES), 1);
  pict->yExt = info.bmHeight * GetDeviceCaps(memory, VERTSIZE) * 100 / std::max(GetDeviceCaps(memory, VERTRES), 1);
  pict->hMF = CloseMetaFile(recorder);
  DeleteDC(memory);
  GlobalUnlock(block);
  return block;
}

// The clipboard emptied and filled with what the rendering produced; it owns the blocks now.
void FillClipboard(HWND window, EditState* s, RenderedBlocks* b) {
  if (!OpenClipboard(window)) return FreeRenderedBlocks(b);  // another window holds it open
  // This sends WM_DESTROYCLIPBOARD to the previous owner. When that is an engine window of this
  // process, its handler resets the record, so the new handles may be noted only after this call.
  EmptyClipboard();
  UINT native = NativeFormat(), rtf = RtfFormat();
  if (b->fragment) {
    SetClipboardData(native, b->fragment);
    // Null data for this format tells viewers that the owner draws the content, which brings the
    // paint, size and scroll messages handled below.
    SetClipboardData(CF_OWNERDISPLAY, nullptr);
  }
  // Assigned even when null, so that no handle from an earlier copy stays in the record.
  Kept().fragment = b->fragment;
  if (b->text) SetClipboardData(CF_UNICODETEXT, b->text);
  Kept().text = b->text;
  if (b->text && b->fragment && s->clipboardViewerChild) {
    HGLOBAL pair[2] = {b->text, b->fragment};
    SendMessageW(s->clipboardViewerChild, IWM_PASTEBLOCK, 0, LPARAM(pair));
  }
  if (b->rtf) SetClipboardData(rtf, b->rtf);
  Kept().rtf = b->rtf;
  // A rendered metafile takes precedence; a bitmap is recorded into a new one only when there is
  // none.
  if (b->metafilePicture) SetClipboardData(CF_METAFILEPICT, b->metafilePicture);
  else if (b->bitmap) SetClipboardData(CF_METAFILEPICT, MetafilePictFromBitmap(b->bitmap));
  if (b->dib) SetClipboardData(CF_DIB, b->dib);
  if (b->bitmap) SetClipboardData(CF_BITMAP, b->bitmap);
  // The struct is emptied after this, so the caller is left with no handle that the system now
  // owns.
  CloseClipboard();
  *b = RenderedBlocks{};
}

int RenderAll(const EngineContext& ctx, RenderedBlocks* b, int dropColumnBlock) {
  return RenderSelection(EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, ctx.selection}, &b->text,
                         &b->fragment, &b->rtf, &b->bitmap, &b->metafilePicture, &b->dib, dropColumnBlock);
}

LRESULT OnCut(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!ClipboardReady(s) || (s->modeFlags & kModeDisplayOnly)) return 0;
  if (!HasSelection(s) && !OnPicture(s)) return NotifyParent(ctx.window, IWN_NOSELECTION, s), 0;
  if (!CutSelection(EngineContext{ctx.window, ctx.document, s, s->heap, ctx.selection}, 1))
    NotifyParent(ctx.window, IWN_OUTOFMEMORY, s);
  return 0;
}

LRESULT OnClear(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!ClipboardReady(s) || (s->modeFlags & kModeDisplayOnly)) return 0;
  if (HasSelection(s)) {
    int refused = 0;
    if (!DeleteSelection(EngineContext{ctx.window, ctx.document, s, s->heap, ctx.selection}, 1, 1, &refused)) {
      // A failed deletion takes the ready flag down, so ClipboardReady then refuses further copy,
      // cut and clear requests.
      s->stateFlags &= ~kStateReady;
      NotifyParent(ctx.window, IWN_OUTOFMEMORY, s);
      RepaintView(ctx.window, s, 0);
    }
  } else if (OnPicture(s)) {
    DeleteObjectAtCaret(EngineContext{ctx.window, ctx.document, s, s->heap, ctx.selection}, 1, 0);
  } else {
    NotifyParent(ctx.window, IWN_NOSELECTION, s);
  }
  return 0;
}

LRESULT OnRenderFormat(UINT format) {
  // The program asking for the data already holds the clipboard open during this message, so it is
  // neither opened nor closed here.
  if (format == CF_UNICODETEXT) SetClipboardData(format, Kept().text);
  else if (format == CF_OWNERDISPLAY) SetClipboardData(format, nullptr);
  else if (format == NativeFormat()) SetClipboardData(format, Kept().fragment);
  else if (format == RtfFormat()) SetClipboardData(format, Kept().rtf);
  return 0;
}

HGLOBAL CopyMetafilePict(HGLOBAL source) {
  auto* from = source ? static_cast<const METAFILEPICT*>(GlobalLock(source)) : nullptr;
  if (!from) return nullptr;
  METAFILEPICT copy = *from;
  GlobalUnlock(source);
  // The record contains a metafile handle, and a plain copy would share it with the block that
  // EmptyClipboard is about to free. The metafile itself is therefore duplicated, and deleted
  // again if the new block cannot be had.
  copy.hMF = copy.hMF ? CopyMetaFileW(copy.hMF, nullptr) : nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof copy);
  auto* to = block ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
  if (!to) {
    if (copy.hMF) DeleteMetaFile(copy.hMF);
    if (block) GlobalFree(block);
    return nullptr;
  }
  *to = copy;
  GlobalUnlock(block);
  return block;
}

LRESULT OnDestroyClipboard(EditState* s) {
  // The system disposes of the blocks itself, so the handles are just forgotten, not freed.
  Kept() = Remembered{};
  if (s->clipboardViewerChild) SendMessageW(s->clipboardViewerChild, IWM_NEWDOCUMENT, 0, 0);
  return 0;
}

// A block the clipboard passed: locked only when it holds the whole record.
template <class T>
bool ReadBlock(LPARAM lParam, T* out) {
  HGLOBAL block = HGLOBAL(lParam);
  if (!block || GlobalSize(block) < sizeof(T)) return false;
  auto* p = static_cast<const T*>(GlobalLock(block));
  if (!p) return false;
  *out = *p;
  GlobalUnlock(block);
  return true;
}

LRESULT OnPaintClipboard(HWND window, EditState* s, HWND viewer, LPARAM lParam) {
  s->lastClipboardViewer = viewer;
  if (!s->clipboardViewerChild) {
    RECT client{};
    GetClientRect(viewer, &client);
    PaintClipboardViewer(window, s, &client);
    return 0;
  }
  PAINTSTRUCT paint;
  if (!ReadBlock(lParam, &paint)) return 0;
  // The DC belongs to this one paint, so it is set on the child before the painting and cleared
  // right after.
  SendMessageW(s->clipboardViewerChild, IWM_SETPAINTDC, WPARAM(paint.hdc), 0);
  SendMessageW(s->clipboardViewerChild, IWM_PAINTRANGE, 0, LPARAM(&paint.rcPaint));
  SendMessageW(s->clipboardViewerChild, IWM_SETPAINTDC, 0, 0);
  return 0;
}

LRESULT OnSizeClipboard(HWND window, EditState* s, HWND viewer, LPARAM lParam) {
  s->lastClipboardViewer = viewer;
  RECT rect;
  if (!Kept().text || !Kept().fragment || !ReadBlock(lParam, &rect)) return 0;
  // An empty rectangle drops the child; the next paint or non-empty size message builds a new one.
  if (IsRectEmpty(&rect)) {
    if (s->clipboardViewerChild) DestroyWindow(s->clipboardViewerChild);
    s->clipboardViewerChild = nullptr;
    return 0;
  }
  if (!s->clipboardViewerChild) PaintClipboardViewer(window, s, &rect);
  if (s->clipboardViewerChild) MoveWindow(s->clipboardViewerChild, rect.left, rect.top, rect.right, rect.bottom, FALSE);
  return 0;
}

LRESULT OnScrollClipboard(EditState* s, UINT message, HWND viewer, LPARAM lParam) {
  s->lastClipboardViewer = viewer;
  HWND child = s->clipboardViewerChild;
  if (!child) return 0;
  HDC dc = GetDC(viewer);
  SendMessageW(child, IWM_SETPAINTDC, WPARAM(dc), 0);
  // lParam carries the scroll code in its low word and the position in its high word, the layout
  // WM_VSCROLL and WM_HSCROLL expect in wParam, so it is passed on unchanged.
  SendMessageW(child, message == WM_VSCROLLCLIPBOARD ? WM_VSCROLL : WM_HSCROLL, WPARAM(lParam), 0);
  // The DC is fetched back from the child, so this has to come before the child's DC is cleared.
  ReleaseDC(viewer, HDC(SendMessageW(child, IWM_GETPAINTDC, 0, 0)));
  SendMessageW(child, IWM_SETPAINTDC, 0, 0);
  return 0;
}

// At most size - 1 characters and the terminator.
LRESULT OnAskFormatName(WPARAM size, LPARAM lParam) {
  auto* buffer = reinterpret_cast<WCHAR*>(lParam);
  if (!buffer || size == 0) return 0;
  // The name has 12 characters. A size of 5 gives min(4, 12) = 4 characters plus the terminator,
  // which fills the buffer exactly; a size of 1 gives just the terminator.
  size_t n = std::min<size_t>(size - 1, std::size(kClipboardFormatName) - 1);
  std::copy_n(kClipboardFormatName, n, buffer);
  buffer[n] = 0;
  return 0;
}

LRESULT OnGetText(Document* d, EditState* s, WPARAM size, LPARAM lParam) {
  auto* buffer = reinterpret_cast<WCHAR*>(lParam);
  if (!buffer || size == 0) return 0;
  // The cap comes before the narrowing to DWORD: a 64-bit size of 0x100000000 would otherwise turn
  // into 0.
  return LRESULT(
      WalkDocumentWithWait(EngineContext{nullptr, d, s, s->heap}, DWORD(std::min<WPARAM>(size, 0x7FFFFFFF)), buffer));
}

}  // namespace

LRESULT OnCopy(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!ClipboardReady(s)) return 0;
  if (!HasSelection(s) && !OnPicture(s)) return NotifyParent(ctx.window, IWN_NOSELECTION, s), 0;
  RenderedBlocks b;
  if (!RenderAll(ctx, &b, 1)) return NotifyParent(ctx.window, IWN_OUTOFMEMORY, s), 0;
  FillClipboard(ctx.window, s, &b);
  ShowCaretPosition(ctx.window, s);
  return 0;
}

int CutSelection(const EngineContext& ctx, int recordUndo) {
  EditState* s = ctx.state;
  WaitCursor wait(s, false);
  const SHORT caretY = s->caretY;
  // Taken before the deletion changes the state; the undo record below needs these older values.
  const BYTE spacing = s->caretSpacing, alignment = s->caretAlignment;
  const LONG columnBlock = (s->stateFlags & kStateColumnBlock) != 0;
  WORD redraw = s->stateFlags & kStateUpdates;
  // Painting is held back while the text goes. Each exit from here on must pass through finish,
  // which restores the flag and repaints once if the cut succeeded and updates were on.
  s->stateFlags &= ~kStateUpdates;
  auto finish = [&](int result) {
    s->stateFlags |= redraw;
    if (result && redraw) {
      RepaintView(ctx.window, s, 0);
      UpdateVScrollBar(ctx.window, s);
      ShowCaretPosition(ctx.window, s);
    }
    return result;
  };
  RenderedBlocks b;
  // Rendering has to precede the deletion, because afterwards there is no selection left to
  // render.
  if (!RenderAll(ctx, &b, 0)) return finish(0);
  // Without a selection the cut is of the object at the caret, as OnCut has checked. It needs no
  // block record here, since recordUndo is passed on to the deletion.
  if (!HasSelection(s)) {
    FillClipboard(ctx.window, s, &b);
    DeleteObjectAtCaret(ctx, recordUndo, 0);
    return finish(1);
  }
  int refused = 0;
  if (!DeleteSelection(ctx, 1, 0, &refused)) {
    FreeRenderedBlocks(&b);
    return finish(0);
  }
  // A refused deletion counts as success, but the blocks are dropped and the clipboard keeps its
  // former content.
  if (refused) {
    FreeRenderedBlocks(&b);
    return finish(1);
  }
  if (recordUndo && (s->modeFlags & kModeUndo) && ctx.document->undoList) {
    // The record sees the caret state from before the cut.
    const SHORT nowY = s->caretY;
    const BYTE nowSpacing = s->caretSpacing, nowAlignment = s->caretAlignment;
    s->caretY = caretY, s->caretSpacing = spacing, s->caretAlignment = alignment;
    // Must run before FillClipboard, which gives the fragment and text away and clears b.
    AddUndoRecord<CUndoBlockCut>(ctx.document, b.fragment, b.text, ctx.selection, columnBlock, TRUE);
    s->caretY = nowY, s->caretSpacing = nowSpacing, s->caretAlignment = nowAlignment;
  }
  FillClipboard(ctx.window, s, &b);
  return finish(1);
}

int PaintClipboardViewer(HWND window, EditState* s, const RECT* rect) {
  // At most one viewer child per state: 0 means that it already exists or could not be created.
  if (s->clipboardViewerChild) return 0;
  HWND child =
      CreateWindowExW(0, u"QV100RichTextEdit", u"", kViewerStyle, rect->left, rect->top, rect->right - rect->left,
                      rect->bottom - rect->top, window, HMENU(INT_PTR(kClipViewerId)), nullptr, nullptr);
  if (!child) return 0;
  s->clipboardViewerChild = child;
  SetPropW(child, u"RTC_WindowID", HANDLE(INT_PTR(kClipViewerId)));
  HDC dc = GetDC(window);
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  ReleaseDC(window, dc);
  // y goes into the high word and x into the low word: x 8 and y 16 give 0x00100008. The WORD
  // casts keep a negative x from spilling into the y half.
  SendMessageW(child, IWM_SETORIGIN, 0, LPARAM(DWORD(WORD(origin.y)) << 16 | WORD(origin.x)));
  SendMessageW(child, IWM_SETVERTSCROLLOWNER, 1, 0);
  SendMessageW(child, IWM_SETHORZSCROLLOWNER, 1, 0);
  SendMessageW(child, IWM_SETMARGINS, 0, LPARAM(DWORD(s->topMarginUnits) << 16 | s->leftMarginUnits));
  SendMessageW(child, IWM_SETPAGESIZE, 0, LPARAM(DWORD(s->textHeightUnits) << 16 | s->textWidthUnits));
  if (Kept().text && Kept().fragment) {
    HGLOBAL pair[2] = {Kept().text, Kept().fragment};
    SendMessageW(child, IWM_PASTEBLOCK, 0, LPARAM(pair));
  }
  return 1;
}

BOOL RenderAllClipboardFormats(HWND window, EditState* s) {
  UINT rtfFormat = RtfFormat();
  NativeFormat();
  // Windows sends this message when the owner is going away, and the owner has to open the
  // clipboard itself.
  OpenClipboard(window);
  HGLOBAL text = DuplicateGlobalBlock(HGLOBAL(GetClipboardData(CF_UNICODETEXT)));
  HGLOBAL rtf = DuplicateGlobalBlock(HGLOBAL(GetClipboardData(rtfFormat)));
  HGLOBAL dib = DuplicateGlobalBlock(HGLOBAL(GetClipboardData(CF_DIB)));
  HGLOBAL pict = CopyMetafilePict(HGLOBAL(GetClipboardData(CF_METAFILEPICT)));
  HBITMAP shown = HBITMAP(GetClipboardData(CF_BITMAP));
  HBITMAP bitmap = shown ? CopyBitmap(window, s, shown) : nullptr;
  // This frees the originals, so the copies above had to be made first. Real data is then set for
  // each format that could be copied, so it can outlast the window.
  EmptyClipboard();
  if (text) SetClipboardData(CF_UNICODETEXT, text);
  if (rtf) SetClipboardData(rtfFormat, rtf);
  if (pict) SetClipboardData(CF_METAFILEPICT, pict);
  if (dib) SetClipboardData(CF_DIB, dib);
  if (bitmap) SetClipboardData(CF_BITMAP, bitmap);
  return CloseClipboard();
}

LRESULT OnClipViewerNotify(EditState* s, WORD code) {
  HWND viewer = s->lastClipboardViewer;
  HWND child = s->clipboardViewerChild;
  bool window = viewer && IsWindow(viewer);
  // The notification code carries no value, so the number is read back from the child by a message
  // and cut to 16 bits; without a child it is 0.
  auto readBack = [&](UINT message) { return child ? int(WORD(SendMessageW(child, message, 0, 0))) : 0; };
  switch (code) {
    case IWN_QUERYHSCROLLPOS: return window ? GetScrollPos(viewer, SB_HORZ) : 0;
    case IWN_QUERYVSCROLLPOS: return window ? GetScrollPos(viewer, SB_VERT) : 0;
    case IWN_HSCROLLRANGE: SetScrollRange(viewer, SB_HORZ, 0, readBack(IWM_GETNOTIFYVALUE6), FALSE); return 0;
    case IWN_VSCROLLRANGE: SetScrollRange(viewer, SB_VERT, 0, readBack(IWM_GETNOTIFYVALUE3), FALSE); return 0;
    case IWN_SETHSCROLLPOS: SetScrollPos(viewer, SB_HORZ, readBack(IWM_GETNOTIFYVALUE7), TRUE); return 0;
    case IWN_SETVSCROLLPOS: SetScrollPos(viewer, SB_VERT, readBack(IWM_GETNOTIFYVALUE4), TRUE); return 0;
    default: return 0;
  }
}

LRESULT HandleClipboardMessage(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  EditState* s = ctx.state;
  *handled = true;
  switch (message) {
    case WM_COPY: return OnCopy(ctx);
    case WM_CUT: return OnCut(ctx);
    case WM_CLEAR: return OnClear(ctx);
    case WM_RENDERFORMAT: return OnRenderFormat(UINT(wParam));
    case WM_RENDERALLFORMATS: RenderAllClipboardFormats(ctx.window, s); return 0;
    case WM_DESTROYCLIPBOARD: return OnDestroyClipboard(s);
    case WM_PAINTCLIPBOARD: return OnPaintClipboard(ctx.window, s, HWND(wParam), lParam);
    case WM_SIZECLIPBOARD: return OnSizeClipboard(ctx.window, s, HWND(wParam), lParam);
    case WM_VSCROLLCLIPBOARD:
    case WM_HSCROLLCLIPBOARD: return OnScrollClipboard(s, message, HWND(wParam), lParam);
    case WM_ASKCBFORMATNAME: return OnAskFormatName(wParam, lParam);
    case WM_GETTEXT: return OnGetText(ctx.document, s, wParam, lParam);
    case WM_GETTEXTLENGTH: return LRESULT(GetDocumentLength(ctx.document, s->heap));
    case WM_SETTEXT: return OnSetText(ctx, reinterpret_cast<const WCHAR*>(lParam));
    case WM_GETFONT: return OnGetFont(ctx.document, s);
    case WM_PASTE: OnPaste(ctx); return 0;
    case WM_COMMAND:
      // The child's notifications arrive as WM_COMMAND under its own id. Other ids leave the
      // switch and are reported as not handled.
      if (LOWORD(wParam) == kClipViewerId) return OnClipViewerNotify(s, HIWORD(wParam));
      break;
    default: break;
  }
  *handled = false;
  return 0;
}

LONG CopySelectionLines(const EngineContext& ctx, WCHAR** cursor, CellPos pos, LONG count, LONG room) {
  LineContent c = ReadLineContent(ctx.document, ctx.heap, pos);
  LONG written = 0;
  auto put = [&](const char16_t* chars, LONG n) {
    // One place of room stays free for a terminator: with room 10 and 7 written, at most 2 more
    // characters go in.
    n = std::min(n, room - 1 - written);
    if (n <= 0) return;
    std::copy_n(chars, n, *cursor + written);
    written += n;
  };
  LONG start = 0;
  for (const RunRecord& run : c.runs) {
    // count limits the characters taken from the line. With runs of 5 and 8 and a count of 9, the
    // second run ends at 9 and gives 4 characters.
    LONG end = std::min<LONG>(start + run.length, count);
    if (start >= end) break;
    if (run.kind < kRunLineDrawing) {
      put(c.text.data() + start, end - start);
    } else if (run.kind >= kRunFirstField) {
      // A field's shown text can differ in length from its run, so it is put whole, limited by the
      // room alone, even when count ends inside the run.
      std::u16string field = FieldShownText(ctx, run);
      put(field.data(), LONG(field.size()));
    }
    start += run.length;
  }
  if (!(pos == kLastLine)) {
    // The room test makes the pair go in whole or not at all, so a full buffer does not end in a
    // lone carriage return.
    if (c.Ends(kLineParagraphEnd) && room - written > 2) put(u"\r\n", 2);
    if (c.Ends(LINE_PAGEBREAK) && room - written > 1) put(u"\f", 1);
  }
  *cursor += written;
  return written;
}

LRESULT CopySelectionRow(const EngineCall& c) {
  EditState* s = c.state;
  auto* slots = reinterpret_cast<HGLOBAL*>(c.lParam);
  if (!HasSelection(s) && !OnPicture(s)) return NotifyParent(c.window, IWN_NOSELECTION, s), 0;
  if (!slots) return 0;
  // The text and fragment blocks go straight into the caller's two slots; neither the clipboard
  // nor the record is touched.
  if (!RenderSelection(c, &slots[0], &slots[1], nullptr, nullptr, nullptr, nullptr, 0))
    return NotifyParent(c.window, IWN_OUTOFMEMORY, s), 0;
  ShowCaretPosition(c.window, s);
  return c.lParam;
}

LRESULT GetSelTextRow(const EngineCall& c) {
  EditState* s = c.state;
  auto* slot = reinterpret_cast<HGLOBAL*>(c.lParam);
  if (!slot) return 0;
  *slot = nullptr;
  if (HasSelection(s)) {
    if (RenderSelection(c, slot, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) return *slot != nullptr;
    return NotifyParent(c.window, IWN_OUTOFMEMORY, s), 0;
  }
  if (s->caretRunKind < kRunFirstField) return 0;
  WORD start;
  CellPos runPos;
  CellPos line{s->caretLineBlock, s->caretLineOffset};
  BOOL found = FindRunAtPosition(c.document, s->heap, line, s->caretColumn, &start, &runPos);
  RunRecord run = found ? ReadRun(c.document, s->heap, runPos) : RunRecord{};
  ReleaseLockCaches(c.document, s->heap);
  // The kind kept in the state is checked first as a cheap test. The run actually found at the
  // column decides, and a failed search leaves an empty record to be tested.
  if (run.kind < kRunFirstField) return 0;
  std::u16string text = FieldShownText(c, run);
  // The extra character, zeroed by the allocation, is the terminator; the copy below does not
  // write one. An empty field thus still yields a valid empty string.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 1) * sizeof(WCHAR));
  auto* chars = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr;
  if (!chars) {
    if (block) GlobalFree(block);
    return NotifyParent(c.window, IWN_OUTOFMEMORY, s), 0;
  }
  std::copy(text.begin(), text.end(), chars);
  GlobalUnlock(block);
  *slot = block;
  return 1;
}

}  // namespace richpane
