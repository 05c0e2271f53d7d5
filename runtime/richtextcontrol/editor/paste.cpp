// The clipboard pasted at the caret: the richest format it holds that the engine reads. Its
// blocks come from any program, so every read is bounded by the block it lies in.
#include "paste.h"

#include "clipboard_render.h"
#include "devices.h"
#include "editing.h"
#include "file_formats.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "layout/picture_drawing.h"
#include "picture_insert.h"
#include "native_fragment.h"
#include "containers.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// The fragment has no text to go with it, or was refused: the next format is tried.
constexpr int kTryNext = kFragmentRefused;

// The handles belong to the clipboard and are valid only until it is closed. A null member means
// that format is not there.
struct ClipboardBlocks {
  HANDLE fragment, rtf, text, dib, bitmap, metafilePicture;
};

// Needs the clipboard open. Registering a name again answers the same format number, so nothing
// has to be kept between pastes.
ClipboardBlocks FetchBlocks() {
  UINT native = RegisterClipboardFormatW(u"Inkweave");
  UINT rtf = RegisterClipboardFormatW(u"Rich Text Format");
  return {GetClipboardData(native), GetClipboardData(rtf),       GetClipboardData(CF_UNICODETEXT),
          GetClipboardData(CF_DIB), GetClipboardData(CF_BITMAP), GetClipboardData(CF_METAFILEPICT)};
}

// The RTF bytes up to their terminator or their block's end, one byte to one character.
HGLOBAL WidenedRtf(HANDLE rtf) {
  auto* bytes = static_cast<const BYTE*>(GlobalLock(rtf));
  if (!bytes) return nullptr;
  SIZE_T size = GlobalSize(rtf);
  // Without a zero byte the search ends at the block's size: 5 bytes with no terminator give n = 5
  // and a block of 6 characters.
  SIZE_T n = SIZE_T(std::find(bytes, bytes + size, BYTE(0)) - bytes);
  HGLOBAL wide = GlobalAlloc(GMEM_MOVEABLE, (n + 1) * sizeof(WCHAR));
  auto* chars = wide ? static_cast<WCHAR*>(GlobalLock(wide)) : nullptr;
  if (chars) {
    // The bytes are unsigned, so 0xE9 widens to 0x00E9 and not to a negative value.
    std::copy(bytes, bytes + n, chars);
    chars[n] = 0;
    GlobalUnlock(wide);
  } else if (wide) {
    // A block that cannot be locked is freed here, so the caller has one failure to test for:
    // null.
    GlobalFree(wide);
    wide = nullptr;
  }
  GlobalUnlock(rtf);
  return wide;
}

// The importer gets a widened copy, which is freed whatever it answers. No memory for the copy
// counts as a failed paste.
int PasteRtf(const PasteTarget& t, HANDLE rtf) {
  HGLOBAL wide = WidenedRtf(rtf);
  if (!wide) return 0;
  int done =
      Formats().importFromMemory(EngineContext{t.window, t.document, t.state, t.heap, t.selection, t.metrics}, wide);
  GlobalFree(wide);
  return done;
}

// InsertPictureDib takes the block over and may free it, so this must get a copy and never the
// clipboard's own handle.
int PasteDib(const PasteTarget& t, HGLOBAL dib) {
  if (!dib) return 0;
  return InsertPictureDib(EngineContext{t.window, t.document, t.state, t.heap, t.selection, t.metrics}, dib, 0, 1, 0,
                          0);
}

// The first format present decides the answer, even when it fails. Only a refused fragment lets
// the next one have its turn.
int PasteFormats(const PasteTarget& t, const ClipboardBlocks& b) {
  if (b.fragment) {
    // The last argument is false so that a refused fragment falls to the RTF before the plain
    // text.
    int done = PasteBlockPair(t, b.text, b.fragment, 1, false);
    if (done != kTryNext) return done;
  }
  if (b.rtf) return PasteRtf(t, b.rtf);
  if (b.text) return PasteText(t, b.text, 1);
  if (b.dib) return PasteDib(t, DuplicateGlobalBlock(b.dib));
  if (b.bitmap) return PasteDib(t, DibFromBitmap(HBITMAP(b.bitmap)));
  if (b.metafilePicture)
    return InsertMetafilePict(EngineContext{t.window, t.document, t.state, t.heap, t.selection, t.metrics},
                              b.metafilePicture);
  // Nothing readable is no failure: a 0 here would send OnPaste into FailEdit.
  MessageBeep(0);
  return 1;
}

}  // namespace

// With a textWidth of 600 and a ratioX of 1500 this gives 6000005 / 15000 = 400. A ratio of 0 or
// less answers 0 and avoids the division.
LONG WrapWidth(const EditState* s, const PageMetrics* m) {
  return m->ratioX > 0 ? (LONG(s->textWidth) * 10000 + 5) / (m->ratioX * 10) : 0;
}

LONG BoundedTextLength(HGLOBAL block, const WCHAR* text) {
  SIZE_T n = GlobalSize(block) / sizeof(WCHAR);  // an odd last byte is no character
  // The cap keeps the count from turning negative in a LONG.
  return LONG(std::min<SIZE_T>(SIZE_T(std::find(text, text + n, WCHAR(0)) - text), 0x7FFFFFFF));
}

int PasteText(const PasteTarget& t, HANDLE block, int recordUndo) {
  auto* text = static_cast<const WCHAR*>(GlobalLock(block));
  if (!text) return 0;
  LONG length = BoundedTextLength(block, text);
  int done = InsertTextString(EngineContext{t.window, t.document, t.state, t.heap, t.selection, t.metrics},
                              WrapWidth(t.state, t.metrics), 0, text, length, 0, recordUndo);
  GlobalUnlock(block);
  return done;
}

// Only a refusal leads on to the plain text. A 0 from the fragment is returned as it is, since a
// failed insertion must not be followed by a second one.
int PasteBlockPair(const PasteTarget& t, HANDLE text, HANDLE fragment, int recordUndo, bool textOfRefused) {
  int done = text ? InsertNativeFragment(EngineContext{t.window, t.document, t.state, t.heap, t.selection, t.metrics},
                                         text, fragment, 1, recordUndo)
                  : kTryNext;
  if (done != kTryNext || !textOfRefused) return done;
  return text ? PasteText(t, text, recordUndo) : kTryNext;
}

// With kStateReady cleared, PasteAllowed refuses further pastes until the flag is set again. It is
// cleared before the parent is told.
void FailEdit(const EngineContext& ctx) {
  EditState* s = ctx.state;
  s->selectionMode = 0;
  DropSelection(s, ctx.selection);
  s->stateFlags &= ~kStateReady;
  NotifyParent(ctx.window, IWN_OUTOFMEMORY, s);
  RepaintView(ctx.window, s, 0);
}

bool PasteAllowed(const EditState* s) {
  return (s->stateFlags & kStateReady) && !(s->stateFlags & kStateFieldEditing) && !(s->modeFlags & kModeDisplayOnly);
}

// A paste that is not allowed, or a clipboard that cannot be opened, answers 1 with nothing
// changed; 0 is kept for a failed insertion.
int OnPaste(const EngineContext& ctx) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  WaitCursor wait(s, false);
  if (!PasteAllowed(s)) return 1;
  // Declared outside the branch because `metrics` may point into it until the paste is done.
  PageMetricsRecord own;
  if (!metrics) {
    GetPageMetrics(s->deviceIndex, &own);
    metrics = &own.metrics;
  }
  if (!OpenClipboard(ctx.window)) return 1;
  int done = PasteFormats(PasteTarget{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics}, FetchBlocks());
  // Closed only after the formats are used, as their handles end here, and before FailEdit calls
  // out to the parent.
  CloseClipboard();
  if (!done) {
    FailEdit(ctx);
    return 0;
  }
  ShowCaretPosition(ctx.window, s);
  return 1;
}

}  // namespace richpane
