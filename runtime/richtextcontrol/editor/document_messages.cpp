// The document as a whole through engine and standard messages: a new empty document, its
// information texts, blocks and RTF exchanged through movable memory, and the text and font of a
// standard edit window.
#include "document_messages.h"

#include "clipboard_render.h"
#include "devices.h"
#include "downward.h"
#include "editing.h"
#include "engine_window.h"
#include "file_formats.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "native_fragment.h"
#include "paste.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// The handlers answer messages about the document as a whole, checking the editor's state and then
// handing the work to the store, paste, format and editing routines. Data for the caller travels
// in movable global blocks, while the information texts live as heap handles in the state's
// documentInfo. Its first nine slots are texts, of which the first six can be set, and slots 9 and
// 10 hold plain numbers that must not be locked or freed as handles.
constexpr size_t kInfoTexts = 9, kSettableInfoTexts = 6, kSaveCounterSlot = 9, kVersionSlot = 10;
// Bits 9 to 13 of transientFlags, cleared together once a whole text has been replaced.
constexpr WORD kLatchedNotifications = 0x3E00;
constexpr UINT kPreviewReread = WM_USER + 1;

bool Editable(const EditState* s) { return (s->stateFlags & kStateReady) && !(s->stateFlags & kStateFieldEditing); }

PageMetrics MetricsOf(const EditState* s) {
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  return record.metrics;
}

// Characters of a heap text up to its terminator, within one heap piece.
size_t HeapTextLength(const WCHAR* text) {
  // The search stops after 8192 characters, so a text without a terminator there counts as 8192
  // long.
  constexpr size_t kMostChars = 16384 / 2;
  return size_t(std::find(text, text + kMostChars, WCHAR(0)) - text);
}

// The caller owns the block returned. Null means the text could not be locked or the block could
// not be allocated or locked.
HGLOBAL CopyOfInfoText(TextHeap* heap, TextHandle handle) {
  auto* text = static_cast<const WCHAR*>(TextHeapLock(heap, handle));
  if (!text) return nullptr;
  size_t n = HeapTextLength(text);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (n + 1) * sizeof(WCHAR));
  auto* copy = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr;
  if (copy) {
    std::memcpy(copy, text, n * sizeof(WCHAR));
    copy[n] = 0;
    GlobalUnlock(block);
  } else if (block) {
    GlobalFree(block);
    block = nullptr;
  }
  TextHeapUnlock(heap, handle);
  return block;
}

// The text must be terminated, since nothing bounds the count. The terminator is stored too: "abc"
// takes 8 bytes, and an empty text still gets a 2-byte handle, unlike an absent one.
TextHandle StoreInfoText(TextHeap* heap, const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  TextHandle handle = TextHeapAlloc(heap, DWORD((n + 1) * sizeof(WCHAR)));
  auto* target = handle ? static_cast<WCHAR*>(TextHeapLock(heap, handle)) : nullptr;
  if (!target) return 0;
  std::memcpy(target, text, (n + 1) * sizeof(WCHAR));
  TextHeapUnlock(heap, handle);
  return handle;
}

// A terminated copy of a UTF-16 block, read up to its terminator or its size.
HGLOBAL TerminatedCopy(HGLOBAL block) {
  auto* text = block ? static_cast<const WCHAR*>(GlobalLock(block)) : nullptr;
  if (!text) return nullptr;
  LONG n = BoundedTextLength(block, text);
  // One character more than was read leaves room for a terminator the source block may lack.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, (size_t(n) + 1) * sizeof(WCHAR));
  auto* target = copy ? static_cast<WCHAR*>(GlobalLock(copy)) : nullptr;
  if (target) {
    std::memcpy(target, text, size_t(n) * sizeof(WCHAR));
    target[n] = 0;
    GlobalUnlock(copy);
  } else if (copy) {
    GlobalFree(copy);
    copy = nullptr;
  }
  GlobalUnlock(block);
  return copy;
}

}  // namespace

LRESULT NewDocumentRow(const EngineCall& c) {
  EditState* s = c.state;
  HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const LONG origin = s->horizontalOrigin;
  // Every return goes through here, so the previous cursor comes back on early exits as well.
  auto answer = [&](LRESULT result) {
    SetCursor(cursor);
    return result;
  };
  // A pending field edit and a protected field are settled while the old store still exists; if
  // either step refuses, the document is not freed.
  if (!CommitFieldEdit(c, s->displayFlags & kDisplayWrap)) return answer(0);
  if (!LeaveProtectedField(c)) return answer(0);
  FreeDocumentStore(c);
  if (!InitDocumentStore(c, nullptr)) {
    // Without the ready flag, PasteBlockRow and OnSetText turn away edits to a store that was not
    // set up.
    s->stateFlags &= ~kStateReady;
    NotifyParent(c.window, IWN_INITFAILED, s);
  }
  RepaintView(c.window, s, 0);
  ShowCaretPosition(c.window, s);
  // The parent gets the old origin minus the new one: going from 120 to 0 reports 120.
  if (s->horizontalOrigin != origin) {
    NotifyParent(c.window, IWN_HSCROLLED, s, 0, s->viewRect.right, SHORT(origin - s->horizontalOrigin));
    UpdateHScrollBar(c.window, s);
  }
  UpdateVScrollBar(c.window, s);
  if (s->previewWindow) SendMessageW(s->previewWindow, kPreviewReread, 0, 0);
  return answer(0);
}

LRESULT GetDocInfoRow(const EngineCall& c) {
  auto* copy = reinterpret_cast<DocumentInfoCopy*>(c.lParam);
  if (!copy) return 0;
  LRESULT result = 1;
  for (size_t slot = 0; slot < kInfoTexts; ++slot) {
    TextHandle text = c.state->documentInfo[slot];
    copy->texts[slot] = text ? CopyOfInfoText(c.state->heap, text) : nullptr;
    // A null block alone is ambiguous, so the result drops to 0 when a text existed but was not
    // copied. The loop goes on, and the caller still owns the blocks already made.
    if (text && !copy->texts[slot]) result = 0;
  }
  copy->saveCounter = c.state->documentInfo[kSaveCounterSlot];
  copy->version = c.state->documentInfo[kVersionSlot];
  return result;
}

LRESULT SetDocInfoRow(const EngineCall& c) {
  auto* texts = reinterpret_cast<const WCHAR* const*>(c.lParam);
  if (!texts) return 0;
  LRESULT result = 1;
  // A null entry clears its slot. The caller's array must hold six pointers; the later text slots
  // stay as they are.
  for (size_t slot = 0; slot < kSettableInfoTexts; ++slot) {
    TextHandle stored = texts[slot] ? StoreInfoText(c.state->heap, texts[slot]) : 0;
    if (texts[slot] && !stored) result = 0;
    if (c.state->documentInfo[slot]) TextHeapFree(c.state->heap, c.state->documentInfo[slot]);
    c.state->documentInfo[slot] = stored;
  }
  return result;
}

LRESULT PasteBlockRow(const EngineCall& c) {
  EditState* s = c.state;
  // Having nothing to do, because the editor is not editable or both blocks are null, is answered
  // with 1 like a finished paste.
  if (!Editable(s)) return 1;
  auto* pair = reinterpret_cast<const HGLOBAL*>(c.lParam);
  if (!pair || (!pair[0] && !pair[1])) return 1;
  PageMetrics metrics = MetricsOf(s);
  PasteTarget target{c.window, c.document, s, s->heap, c.selection, &metrics};
  // The second block decides the route: with it the two are pasted as a pair, without it the first
  // is pasted as text.
  int done = pair[1] ? PasteBlockPair(target, pair[0], pair[1], int(c.wParam != 0), true)
                     : PasteText(target, pair[0], int(c.wParam != 0));
  if (done == kFragmentRefused) return 0;  // nothing pasted, nothing changed
  if (!done) {
    FailEdit(c);
    return 0;
  }
  return 1;
}

LRESULT CanCopyRow(const EngineCall& c) {
  return (c.state->stateFlags & kStateSelection) || c.state->caretRunKind == kRunPicture;
}

LRESULT CanPasteRow(const EngineCall& c) {
  if (!PasteAllowed(c.state)) return 0;
  // Registering a name again returns the same format number, so this can run on each call. Windows
  // offers CF_TEXT for Unicode text too, so that needs no entry of its own.
  const UINT formats[] = {RegisterClipboardFormatW(u"Inkweave"), CF_TEXT, CF_BITMAP, CF_DIB, CF_METAFILEPICT};
  return std::any_of(std::begin(formats), std::end(formats), [](UINT f) { return IsClipboardFormatAvailable(f); });
}

LRESULT CopyRtfRow(const EngineCall& c) {
  EditState* s = c.state;
  if (!(s->stateFlags & kStateSelection)) {
    NotifyParent(c.window, IWN_NOSELECTION, s);
    return 0;
  }
  // TRUE limits the export to the selection, hence the check above; CopyAllRtfRow passes FALSE and
  // needs none. The block goes to the caller.
  HGLOBAL block = Formats().exportToMemory(c, TRUE);
  if (!block) {
    NotifyParent(c.window, IWN_OUTOFMEMORY, s);
    return 0;
  }
  ShowCaretPosition(c.window, s);
  return LRESULT(block);
}

LRESULT CopyAllRtfRow(const EngineCall& c) { return LRESULT(Formats().exportToMemory(c, FALSE)); }

LRESULT PasteRtfRow(const EngineCall& c) {
  // The import works on a private terminated copy, freed here whatever the outcome; the caller's
  // block is only read.
  HGLOBAL copy = TerminatedCopy(HGLOBAL(c.lParam));
  if (!copy) return 0;
  LRESULT done = Formats().importFromMemory(c, copy);
  GlobalFree(copy);
  return done;
}

LRESULT OnSetText(const EngineContext& ctx, const WCHAR* text) {
  EditState* s = ctx.state;
  if (!s || !(s->stateFlags & kStateReady) || (s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeDisplayOnly))
    return 0;
  BYTE format[6];  // style, colour, the two bytes after them and the font index
  // Six bytes are copied from caretStyle onward across neighbouring fields, so those fields must
  // stay adjacent and in this order in EditState. They are put back before the insertion, so the
  // new text does not take a format left by the deletion.
  std::memcpy(format, &s->caretStyle, sizeof format);
  const WORD kept = s->stateFlags;
  PageMetrics metrics = MetricsOf(s);
  // Updates are off and deferred while the text is selected, deleted and inserted; the single
  // repaint at the end shows the result.
  s->stateFlags = WORD((s->stateFlags & ~kStateUpdates) | kStateDeferred);
  SelectAll(EngineContext{ctx.window, ctx.document, s, s->heap, ctx.selection, &metrics});
  bool someText = ctx.selection->firstLine != ctx.selection->secondLine ||
                  ctx.selection->firstColumn != ctx.selection->secondColumn;
  int refused = 0;
  if ((s->stateFlags & kStateSelection) && someText)
    DeleteSelection(EngineContext{ctx.window, ctx.document, s, s->heap, ctx.selection, &metrics}, 1, 1, &refused);
  DropSelection(s, ctx.selection);  // an empty document selects nothing to delete
  std::memcpy(&s->caretStyle, format, sizeof format);
  // A null text leaves the document emptied.
  if (text)
    InsertTextString(EngineContext{ctx.window, ctx.document, s, s->heap, ctx.selection, &metrics},
                     WrapWidth(s, &metrics), 0, text, -1, 0, 1);
  // Only these two bits return to their earlier values. Restoring the whole word could bring back
  // a selection flag that the deletion has made stale.
  s->stateFlags = WORD((s->stateFlags & ~(kStateUpdates | kStateDeferred)) | (kept & (kStateUpdates | kStateDeferred)));
  s->transientFlags &= ~kLatchedNotifications;
  RepaintView(ctx.window, s, 0);
  return 0;
}

LRESULT OnGetFont(Document* d, EditState* s) { return s ? LRESULT(GetFontHandle(d, s, s->caretFont, kScreenHalf)) : 0; }

}  // namespace richpane
