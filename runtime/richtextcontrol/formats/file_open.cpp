// The load, insert and field-data commands: a document replaced, inserted at the caret, or its
// input fields merged, framed by the same opening, notifications and view update.
#include "format_commands.h"

#include "caret_format.h"
#include "cells.h"
#include "devices.h"
#include "editor/downward.h"
#include "editor/engine_call.h"
#include "editor/engine_window.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/measuring.h"
#include "layout/scrolling.h"
#include "layout/view.h"
#include "native_reader.h"
#include "native_records.h"
#include "plain_text.h"
#include "rtf_import.h"
#include "runs.h"
#include "layout/engine_message_ids.h"

#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr UINT kPreviewRefresh = WM_USER + 1;

struct WaitCursor {
  // The destructor puts the earlier cursor back on each return path, early failures included.
  WaitCursor() : previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous); }
  HCURSOR previous;
};

bool IsNative(UINT message) {
  return message == IWM_INSERTNATIVEFILE || message == IWM_LOADNATIVEFILE || message == IWM_LOADNATIVEFILE2 ||
         message == IWM_INSERTNATIVEFILE2;
}
bool IsRtf(UINT message) { return message == IWM_LOADRTFFILE || message == IWM_INSERTRTFFILE; }
bool IsMemory(UINT message) { return message == IWM_LOADNATIVEFILE2 || message == IWM_INSERTNATIVEFILE2; }

// The pending field edit committed and the protected state left: false when either refuses.
bool Opening(const EngineContext& ctx) {
  EditState* s = ctx.state;
  // The short circuit fixes the order: the protected field is left only once the pending edit has
  // been committed.
  return CommitFieldEdit(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection},
                         s->displayFlags & kDisplayWrap) &&
         LeaveProtectedField(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection});
}

void NotifyFailure(HWND window, EditState* s, DWORD result, bool converter) {
  // Only the low word selects a notification. Codes without a case stay silent, and so does 0xFFFB
  // when converter is false, as it is for field data.
  switch (WORD(result)) {
    case 0xFFFB:
      if (converter) NotifyParent(window, IWN_CONVERTERERROR, s);
      break;
    case 0xFFFC: NotifyParent(window, IWN_NOTADOCUMENT, s); break;
    case 0xFFFD: NotifyParent(window, IWN_VERSIONTOONEW, s); break;
    case 0xFFFF: NotifyParent(window, IWN_IMPORTFAILED, s); break;
    default: break;
  }
}

constexpr DWORD kConverterFound = 0xFFFB;  // the converter found no RTF

// An RTF file's first two tokens: "{" and the word rtf.
bool StartsAsRtf(HFILE file) {
  char head[64] = {};
  UINT n = _lread(file, head, sizeof head - 1);
  std::string text(head, n);
  size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos || text[at] != '{') return false;
  // Blanks may stand before and after the brace, and just four characters are compared, so a head
  // of "{\rtf1" passes. With two blanks, the brace, one blank and "\rtf1", the brace is found at 2
  // and the word at 4.
  at = text.find_first_not_of(" \t\r\n", at + 1);
  return at != std::string::npos && text.compare(at, 4, "\\rtf") == 0;
}

// Whether the source can be read at all, before the document is given up for it: the native
// head, or for text a control record and a file that opens.
DWORD CheckSource(HWND window, UINT message, LPARAM source) {
  if (IsNative(message)) {
    FileStream stream;
    NativeHead head;
    // The head is opened only as a test. The stream is closed again here, and Read is later handed
    // the source itself, not this stream.
    DWORD opened = OpenNativeDocument(&stream, reinterpret_cast<const void*>(source), IsMemory(message), &head);
    if (!opened) FileStream::Close(&stream);
    return opened;
  }
  HANDLE pool;
  UINT64 tag;
  OFSTRUCTW record{};
  // Only the success of the lookup counts; pool and tag are not used further. RTF goes through the
  // converter and skips this condition.
  if (!IsRtf(message) && !FindControlPool(window, &pool, &tag)) return kReadFailed;
  HFILE file = OpenFileWide(reinterpret_cast<const WCHAR*>(source), &record, OF_READ | OF_SHARE_DENY_NONE);
  if (file == HFILE_ERROR) return kReadFailed;
  // A file that opens but lacks the RTF head yields 0xFFFB, which NotifyFailure turns into
  // IWN_CONVERTERERROR, and the document stays untouched.
  DWORD result = IsRtf(message) && !StartsAsRtf(file) ? kConverterFound : 0;
  _lclose(file);
  return result;
}

// The editing operations a read runs report no changes of their own: the command reports the
// read as one.
struct QuietChanges {
  explicit QuietChanges(EditState* s) : state(s), kept(s->modeFlags & kModeInputNotifications) {
    s->modeFlags &= WORD(~kModeInputNotifications);
  }
  // Only the one saved bit is put back, so other mode flags changed during the read survive. If
  // notifications were off on entry, kept is zero and this changes nothing.
  ~QuietChanges() { state->modeFlags |= kept; }
  EditState* state;
  WORD kept;
};

DWORD Read(const EngineContext& ctx, UINT message, LPARAM source, WPARAM wParam, bool insert) {
  QuietChanges quiet(ctx.state);
  if (IsRtf(message)) return ImportFromFile(ctx, reinterpret_cast<const WCHAR*>(source), insert);
  if (!IsNative(message)) return ImportPlainText(ctx, reinterpret_cast<const WCHAR*>(source));
  // For a memory block the caller's wParam is dropped and the flags are just kReadFromMemory; for
  // a file its low word holds the flags.
  WORD flags = IsMemory(message) ? WORD(kReadFromMemory) : WORD(wParam);
  return ReadNativeDocument(ctx, reinterpret_cast<const void*>(source), insert, flags);
}

void Reinitialise(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  FreeDocumentStore(ctx);
  if (!InitDocumentStore(ctx, metrics)) {
    // With the old store already freed and no new one made, clearing kStateReady is what tells the
    // callers not to read into the document or move its caret.
    ctx.state->stateFlags &= WORD(~kStateReady);
    NotifyParent(ctx.window, IWN_INITFAILED, ctx.state);
  }
}

// The view settled on the caret line after a successful read (open and insert alike): false
// when the re-wrap ran out of memory.
bool SettleView(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (s->displayFlags & kDisplayWrap) {
    CaretHome(ctx, FALSE);
    // The hold lasts to the end of this block, so it covers the whole re-wrap and is released
    // before the caret line is read below.
    LockCacheHold hold(ctx.document, ctx.heap);
    if (ReformatDocument(ctx) == -1) return false;
  } else {
    CaretHome(ctx, TRUE);
  }
  RestartPaginationAtCaret(s);
  s->pagination.lastLineToRepaint = -1;
  UpdateCaretFormat(ctx, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, {s->caretLineBlock, s->caretLineOffset});
  bool hidden = (line.flags & kLineHidden) && !(s->displayFlags & kDisplayHiddenLines);
  // The caret may not rest on a line without a layout, nor on a hidden one unless hidden lines are
  // displayed, so the next step looks for a visible line.
  if (!(line.flags & kLineLaidOut) || hidden) {
    WORD block = s->caretLineBlock, offset = s->caretLineOffset;
    DWORD number = s->caretLine;
    WORD page = s->caretPage;
    // The search works on copies, so when it finds no line the caret fields keep their old,
    // mutually consistent values. On success all four move together, and the column is reset
    // before caretX is derived from it.
    if (StepToVisibleLine(ctx, &block, &offset, &number, &page, TRUE)) {
      s->caretLineBlock = block, s->caretLineOffset = offset, s->caretLine = number, s->caretPage = page;
      s->caretColumn = 0;
      s->caretX = CaretColumnToX(ctx);
    }
  }
  return true;
}

void RefreshPreview(EditState* s) {
  if (s->previewWindow && IsWindow(s->previewWindow)) SendMessageW(s->previewWindow, kPreviewRefresh, 0, 0);
}

}  // namespace

LRESULT OpenDocumentFile(const EngineContext& ctx, UINT message, LPARAM source, WPARAM wParam) {
  EditState* s = ctx.state;
  // The editing flag is tested again after Opening because a commit that reports success may still
  // leave the field in editing.
  if (!Opening(ctx) || (s->stateFlags & kStateFieldEditing)) return 0;
  WaitCursor wait;
  PageMetricsRecord work{};
  GetPageMetrics(s->deviceIndex, &work);
  // A source that cannot be read leaves the document as it is.
  if (DWORD unreadable = CheckSource(ctx.window, message, source)) {
    NotifyFailure(ctx.window, s, unreadable, true);
    return 0;
  }
  if (s->horizontalOrigin != 0) {
    // The parent is told before the origin is cleared, since the notification carries the old
    // value.
    NotifyParent(ctx.window, IWN_HSCROLLED, s, 0, s->viewRect.right, s->horizontalOrigin);
    s->horizontalOrigin = 0;
    UpdateHScrollBar(ctx.window, s);
  }
  bool memory = message == IWM_LOADNATIVEFILE2;
  // Saved before Reinitialise, which may change these bits. A memory load gets them back below,
  // while a file load keeps what the initialisation left.
  WORD updates = s->stateFlags & kStateUpdates;
  int id = GetDlgCtrlID(ctx.window);
  // Only a memory load into a header or footer editor, recognised by its control id, keeps its
  // present store; every other load starts from a new one.
  if (!(memory && (id == RTCID_HEADER || id == RTCID_FOOTER))) Reinitialise(ctx, &work);
  if (memory) s->stateFlags = WORD((s->stateFlags & ~kStateUpdates) | updates);
  // A memory load that arrives with updates off is quiet: it neither repaints nor turns on
  // deferred updating, and so leaves the view to the caller.
  bool quiet = memory && !updates;
  LRESULT answer = 0;
  if (s->stateFlags & kStateReady) {
    if (!quiet) {
      RepaintView(ctx.window, s, 0);
      UpdateVScrollBar(ctx.window, s);
      // The update bits give way to kStateDeferred for the length of the read. RefreshAfterEdit
      // below runs under the same condition, !quiet, and the two must stay paired.
      s->stateFlags = WORD((s->stateFlags & ~kStateUpdates) | kStateDeferred);
      s->savedHorizontalOrigin = s->horizontalOrigin;
    }
    DWORD result = Read(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &work.metrics}, message,
                        source, wParam, false);
    if (WORD(result)) {
      // A failure with a nonzero high word also rebuilds the store: 0xFFFFFFFD would, 0x0000FFFB
      // would not, and both are reported by their low word. The rebuild may itself clear
      // kStateReady, hence the test before CaretHome.
      if (result >> 16) {
        Reinitialise(ctx, &work);
        s->stateFlags = WORD((s->stateFlags & ~kStateUpdates) | kStateDeferred);
      }
      NotifyFailure(ctx.window, s, result, true);
      if (s->stateFlags & kStateReady)
        CaretHome(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &work.metrics}, TRUE);
    } else if (SettleView(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &work.metrics})) {
      answer = 1;
    } else {
      // Running out of memory in the re-wrap gives up the document just read, and the answer stays
      // 0.
      Reinitialise(ctx, &work);
      NotifyParent(ctx.window, IWN_OUTOFMEMORY, s);
    }
  }
  if (!quiet) RefreshAfterEdit(ctx, TRUE);
  // Sent after a failed read too, because by now the former document has already been replaced;
  // only the early returns above skip it.
  NotifyParent(ctx.window, IWN_NEWDOCUMENT, s);
  RefreshPreview(s);
  return answer;
}

LRESULT InsertDocumentFile(const EngineContext& ctx, UINT message, LPARAM source, WPARAM wParam) {
  EditState* s = ctx.state;
  if (!Opening(ctx) || (s->stateFlags & kStateFieldEditing) || !(s->stateFlags & kStateReady)) return 0;
  WaitCursor wait;
  bool updates = s->stateFlags & kStateUpdates;
  // Taken before the read, which clears the flag; without it an insertion could not tell a first
  // change from a later one.
  bool modified = s->stateFlags & kStateModified;
  // When updates are already off, nothing is deferred here and nothing is refreshed at the end, so
  // a caller can group several insertions.
  if (updates) {
    s->stateFlags = WORD((s->stateFlags & ~kStateUpdates) | kStateDeferred);
    s->savedHorizontalOrigin = s->horizontalOrigin;
  }
  DWORD result =
      Read(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, message, source, wParam, true);
  // The reader leaves the bit clear; a document modified before stays so, and is not reported again.
  if (modified) s->stateFlags |= kStateModified;
  LRESULT answer = 0;
  if (WORD(result)) {
    NotifyFailure(ctx.window, s, result, true);
    CaretHome(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, TRUE);
  } else if (!SettleView(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection})) {
    // Unlike a load, a failed re-wrap here does not reinitialise the store, which also holds the
    // text that was there before the insertion.
    NotifyParent(ctx.window, IWN_OUTOFMEMORY, s);
  } else {
    answer = 1;
    // A re-wrap that marked the document modified has reported it already.
    bool reported = s->stateFlags & kStateModified;
    if ((s->modeFlags & kModeInputNotifications) && !modified && !reported) NotifyParent(ctx.window, IWN_MODIFIED, s);
    // Set even when no notification went out, so that the next insertion finds modified true and
    // stays silent.
    s->stateFlags |= kStateModified;
  }
  if (updates) RefreshAfterEdit(ctx, TRUE);
  RefreshPreview(s);
  return answer;
}

LRESULT ReadFieldDataFile(const EngineContext& ctx, LPARAM source, WPARAM flags) {
  EditState* s = ctx.state;
  WaitCursor wait;
  PageMetricsRecord work{};
  GetPageMetrics(s->deviceIndex, &work);
  // The insert argument is FALSE, but kReadFieldData is added to the caller's flags to ask for a
  // merge of fields instead of a replacement.
  DWORD result = ReadNativeDocument(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &work.metrics},
                                    reinterpret_cast<const void*>(source), FALSE, WORD(flags | kReadFieldData));
  NotifyFailure(ctx.window, s, result, false);
  // Values may have changed any field's width: every line is measured again, the caret's last.
  CellPos caret{s->caretLineBlock, s->caretLineOffset};
  CellPos pos = caret;
  // Stepping comes before measuring, so a single line is still measured once. With lines A, B, C
  // and the caret on B the order is C, A, B; the loop ends only because Next leads from the last
  // line back to the first.
  do {
    pos = ReadLineUnlocked(ctx.document, ctx.heap, pos).Next();
    AddDocumentHeight(s, MeasureLineHeight(ctx, pos, TRUE));
  } while (!(pos == caret));
  // Derived only after all lines are measured, since new field values can shift the caret even
  // though its line and column stay the same.
  s->caretX = CaretColumnToX(ctx);
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &work.metrics}, s->caretLine,
                    s->caretLineBlock, s->caretLineOffset, 1, 0);
  RepaintView(ctx.window, s, 0);
  RefreshPreview(s);
  ShowCaretPosition(ctx.window, s);
  return result == 0;
}

// The call record itself serves as the EngineContext; lParam is the source and wParam the flags,
// in that argument order.
LRESULT LoadFile(const EngineCall& c) { return OpenDocumentFile(c, c.message, c.lParam, c.wParam); }
LRESULT InsertFile(const EngineCall& c) { return InsertDocumentFile(c, c.message, c.lParam, c.wParam); }
LRESULT ReadFieldData(const EngineCall& c) {
  WPARAM flags = c.wParam;
  return ReadFieldDataFile(c, c.lParam, flags);
}

}  // namespace richpane
