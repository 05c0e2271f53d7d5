/*
 * Moves plain text between a document's line and run records and a file. Saving walks the ring of
 * lines from the one after kLastLine round to kLastLine itself and hands each run's characters to
 * the host's text writer, using a temporary file that takes the target's place only when
 * everything succeeded. Loading decodes the file in chunks, builds one line at a time in memory
 * and links it before the caret line, which stays the insertion point throughout. An unfinished
 * last line is then joined to the text after the caret. Both directions first need the pool of the
 * hosting control.
 */
#include "plain_text.h"

#include "cells.h"
#include "containers.h"
#include "devices.h"
#include "editor/downward.h"
#include "editor/editing.h"
#include "editor/rtc_control_record.h"
#include "layout/columns.h"
#include "layout/measuring.h"
#include "lines.h"
#include "runs.h"
#include "file_stream.h"
#include "native_records.h"
#include "qvbase.h"
#include "save_target.h"
#include "view.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace richpane {

namespace {

// Writes one line per call. False from any method means that a write failed or the line's text
// could not be locked, and it ends the save.
class TextExport {
 public:
  TextExport(const EngineContext& ctx, HANDLE pool, UINT64 tag, HFILE file, INT code)
      : document_(ctx.document), state_(ctx.state), heap_(ctx.heap), pool_(pool), tag_(tag), file_(file), code_(code) {}

  bool Line(CellPos pos, const LineRecord& line) {
    // The last line gets no CR LF even when it is flagged as a paragraph end. A line that ends
    // only by wrapping gets none either, so a wrapped paragraph is one line in the file.
    bool last = pos == kLastLine;
    if (line.charCount && line.text) {
      const WCHAR* text = static_cast<const WCHAR*>(TextHeapLock(heap_, line.text));
      bool written = text && Runs(line, text, last);
      if (text) TextHeapUnlock(heap_, line.text);
      if (!written) return false;
    }
    if ((line.flags & kLineParagraphEnd) && !last && !Piece(u"\r\n", 2)) return false;
    // The form feed follows the CR LF. TextImport relies on this order to put the page break back
    // on the line before.
    return !(line.flags & LINE_PAGEBREAK) || Piece(u"\f", 1);
  }

 private:
  bool Piece(const WCHAR* text, INT count) {
    // A count of zero or less succeeds without a write; Runs depends on this when it takes the
    // final character off a run of length 1.
    return count <= 0 || WriteTextChunk(pool_, tag_, file_, text, count, code_);
  }

  bool Runs(const LineRecord& line, const WCHAR* text, bool last) {
    // Index into the line's text. Text runs advance it by their length, other runs by one: with
    // text of 3, a field and text of 2, the second text run starts at 4.
    WORD position = 0;
    for (CellPos at = line.FirstRun(); at.offset != 0;) {
      RunRecord run = ReadRun(document_, heap_, at);
      // The run is a copy, so the caches can be released before the writes and locks that follow.
      ReleaseLockCaches(document_, heap_);
      at = run.Next();
      if (run.kind <= 4) {
        // A run reaching past the line's text is cut: with charCount 10 and position 8, a length
        // of 5 becomes 2.
        INT length = std::min<INT>(run.length, INT(line.charCount) - position);
        // at has already moved on, so offset 0 here means the line's last run. On the last line
        // its final character is left out of the file.
        if (!Piece(text + position, last && at.offset == 0 ? length - 1 : length)) return false;
        position = WORD(position + std::max(length, 0));
        continue;
      }
      if (run.kind >= kRunFirstField && !FieldText(run)) return false;
      ++position;
    }
    return true;
  }

  // A bound field's current value from the field table, an unbound field's own text.
  bool FieldText(const RunRecord& run) {
    const BYTE* record = static_cast<const BYTE*>(TextHeapLock(heap_, run.Object()));
    // A field whose record cannot be locked is passed over and does not fail the save.
    if (!record) return true;
    FieldRecord head;
    std::memcpy(&head, record, sizeof head);
    // The field's own text lies behind the header in the same block, so it is written before the
    // unlock. A bound field writes nothing here and fetches its value afterwards.
    bool written =
        (head.attributes & kFieldBound) || Piece(reinterpret_cast<const WCHAR*>(record + sizeof head), head.textLength);
    TextHeapUnlock(heap_, run.Object());
    return written && (!(head.attributes & kFieldBound) || BoundValue(run.kind));
  }

  bool BoundValue(WORD id) {
    TextHandle value = FieldValueById(document_, state_, id);
    const WCHAR* text = value ? static_cast<const WCHAR*>(TextHeapLock(heap_, value)) : nullptr;
    // A bound field without a value adds nothing to the file and counts as written.
    if (!text) return true;
    bool written = Piece(text, INT(std::char_traits<WCHAR>::length(text)));
    TextHeapUnlock(heap_, value);
    return written;
  }

  Document* document_;
  EditState* state_;
  TextHeap* heap_;
  HANDLE pool_;
  UINT64 tag_;
  HFILE file_;
  INT code_;
};

bool WriteLines(const EngineContext& ctx, TextExport* out) {
  EditState* state = ctx.state;
  ProgressRecord progress{};
  ShowProgressText(ctx.window, state, &progress, IDS_PROGRESS_SAVE);
  // A document of 1000 lines updates the progress every 10 lines, one of fewer than 200 lines at
  // each line.
  DWORD step = std::max<DWORD>(state->lineCount / 100, 1), count = 0;
  CellPos pos = ReadLine(ctx.document, ctx.heap, kLastLine).Next();
  ReleaseLockCaches(ctx.document, ctx.heap);
  bool written = true;
  for (;;) {
    LineRecord line = ReadLine(ctx.document, ctx.heap, pos);
    ReleaseLockCaches(ctx.document, ctx.heap);
    if (++count % step == 0 && state->lineCount)
      ShowProgressPercent(ctx.window, state, &progress, UINT(uint64_t(count) * 100 / state->lineCount));
    // The test for kLastLine follows the write, so that line is written too. A failed write also
    // leaves by this break, so the progress text is still cleared.
    if (!(written = out->Line(pos, line)) || pos == kLastLine) break;
    pos = line.Next();
  }
  ClearProgressText(ctx.window, state, &progress);
  return written;
}

// Lines built from the text and linked before the caret line as each is complete.
class TextImport {
 public:
  TextImport(const EngineContext& ctx)
      : window_(ctx.window), document_(ctx.document), state_(ctx.state), heap_(ctx.heap) {
    EditState* state = ctx.state;
    WORD kind = state->caretRunKind;
    // Only the text kinds can carry imported characters, so a caret on a tab or an object run
    // falls back to kRunText. This format is taken once and used for the whole import.
    format_.kind = kind == kRunTab || kind > 4 ? kRunText : kind;
    format_.SetFormat(state->caretStyle, state->caretColour, state->caretFont);
  }

  bool Chunk(const WCHAR* chars, size_t n) {
    // The state lives in the object between calls, so a CR ending one chunk and an LF opening the
    // next still make one paragraph end.
    for (size_t i = 0; i < n; ++i)
      if (!Char(chars[i])) return false;
    return true;
  }

  // The end of the file: pending text keeps its run; an empty last line is not made (the text
  // after the caret stays where it is).
  bool End(CellPos* last, bool* linked) {
    if (pendingCr_) {
      pendingCr_ = false;
      CloseRun(true);
    }
    if (pending_ || (runs_.empty() && !text_.empty())) CloseRun(true);
    *linked = !text_.empty();
    return !*linked || Link(last);
  }

  // Counts linked lines even if a later one fails. ImportPlainText adds it to caretLine, since the
  // caret line moves down by that many.
  DWORD linesMade = 0;

 private:
  struct PendingRun {
    WORD kind, length;
  };

  bool Char(WCHAR c) {
    // A CR is held back until the next character is known. CR LF gives one paragraph end; before
    // another character the CR only closes the run.
    if (pendingCr_ && c != u'\r') {
      pendingCr_ = false;
      if (c == u'\n') return ParagraphEnd();
      CloseRun(true);
    }
    switch (c) {
      case u'\r': pendingCr_ = true; return true;
      case u'\n': return ParagraphEnd();
      case u'\t':
        // The pending text must become a run before the tab's run is added, or the runs would not
        // follow the text: two letters, a tab and a letter give lengths 2, 1, 1.
        CloseRun(false);
        text_.push_back(c);
        runs_.push_back({kRunTab, 1});
        break;
      case u'\f':
        // Nothing has been typed into the new line yet, so the break belongs to the line that
        // ParagraphEnd has just linked.
        if (text_.empty() && runs_.empty() && afterParagraph_) {
          afterParagraph_ = false;
          return PageBreakBefore();
        }
        CloseRun(runs_.empty());
        flags_ = WORD((flags_ | LINE_PAGEBREAK | kLineEndNotParagraph) & ~kLineParagraphEnd);
        break;
      default:
        // Control characters not handled above become one space each.
        text_.push_back(c < 32 ? u' ' : c);
        ++pending_;
        break;
    }
    afterParagraph_ = false;
    // Checked after each character, so a line is linked as soon as it holds kLongestLine
    // characters and never grows beyond that.
    return text_.size() < kLongestLine || SoftBreak();
  }

  // A run of the pending text; an empty one only where the line has no run yet.
  void CloseRun(bool evenEmpty) {
    if (pending_ || (evenEmpty && runs_.empty())) runs_.push_back({format_.kind, WORD(pending_)});
    pending_ = 0;
  }

  bool ParagraphEnd() {
    // An empty paragraph still gets one run, of length 0, which carries the format.
    CloseRun(true);
    flags_ = WORD((flags_ | kLineParagraphEnd) & ~kLineEndNotParagraph);
    CellPos made;
    if (!Link(&made)) return false;
    afterParagraph_ = true;
    return true;
  }

  bool SoftBreak() {
    CloseRun(false);
    flags_ = WORD((flags_ | kLineEndNotParagraph) & ~kLineParagraphEnd);
    CellPos made;
    return Link(&made);
  }

  bool PageBreakBefore() {
    // Link inserts directly before the caret line, so its predecessor is the line made last.
    CellPos before = ReadLineUnlocked(document_, heap_, CaretLine()).Previous();
    LineRecord line = ReadLineUnlocked(document_, heap_, before);
    line.flags |= LINE_PAGEBREAK;
    WriteLine(document_, heap_, before, line);
    ReleaseLockCaches(document_, heap_);
    ++state_->pageCount;
    return true;
  }

  CellPos CaretLine() const { return {state_->caretLineBlock, state_->caretLineOffset}; }

  // The line built so far, linked before the caret line with its text and runs.
  bool Link(CellPos* out) {
    TextHandle text = 0;
    if (!text_.empty()) {
      text = ReserveLineText(EngineContext{window_, document_, state_, heap_}, 0, DWORD(text_.size()));
      auto* chars = text ? static_cast<char16_t*>(TextHeapLock(heap_, text)) : nullptr;
      if (!chars) return false;
      text_.copy(chars, text_.size());
      TextHeapUnlock(heap_, text);
    }
    CellPos pos;
    if (!LinkLineBefore(EngineContext{window_, document_, state_, heap_}, CaretLine(), CaretLine(), &pos)) {
      if (text) TextHeapFree(heap_, text);
      return false;
    }
    // Only the neighbours and the untouched field are kept from the new cell; everything else
    // starts from zero or from the line built here.
    LineRecord line = ReadLineUnlocked(document_, heap_, pos);
    LineRecord fresh{};
    fresh.SetNext(line.Next());
    fresh.SetPrevious(line.Previous());
    fresh.untouched = line.untouched;
    fresh.flags = flags_;
    fresh.text = text;
    fresh.charCount = WORD(text_.size());
    WriteLine(document_, heap_, pos, fresh);
    ReleaseLockCaches(document_, heap_);
    ++state_->lineCount;
    // The line is already in the list at this point, so a failure has to unlink it and take back
    // the count.
    if (!LinkRuns(pos)) {
      BOOL page = FALSE;
      UnlinkPreviousLine(document_, heap_, CaretLine(), &page);
      --state_->lineCount;
      return false;
    }
    // Measured only after the text and runs are in place, because the height is taken from the
    // stored line.
    AddDocumentHeight(state_, MeasureLineHeight(EngineContext{nullptr, document_, state_, heap_}, pos, FALSE));
    ++linesMade;
    *out = pos;
    text_.clear();
    runs_.clear();
    flags_ = kNewLineFlags;
    return true;
  }

  bool LinkRuns(CellPos pos) {
    CellPos after{};  // run cells are allocated near the run before
    for (size_t i = 0; i < runs_.size(); ++i) {
      CellPos cell;
      if (!InsertRunAfter(EngineContext{window_, document_, state_, heap_}, pos, after, after, &cell, i == 0))
        return false;
      RunRecord run = ReadRunUnlocked(document_, heap_, cell);
      run.kind = runs_[i].kind;
      run.length = runs_[i].length;
      std::memcpy(run.format, format_.format, sizeof run.format);
      WriteRun(document_, heap_, cell, run);
      ReleaseLockCaches(document_, heap_);
      after = cell;
    }
    return true;
  }

  HWND window_;
  Document* document_;
  EditState* state_;
  TextHeap* heap_;
  RunRecord format_{};
  std::u16string text_;
  std::vector<PendingRun> runs_;
  // Characters at the end of text_ not yet covered by a run. The lengths in runs_ plus this count
  // equal the size of text_.
  size_t pending_ = 0;
  WORD flags_ = kNewLineFlags;
  bool pendingCr_ = false, afterParagraph_ = false;
};

// The last line made joins the text after the caret.
DWORD JoinImport(const EngineContext& ctx, CellPos last) {
  EditState* state = ctx.state;
  state->caretLine -= 1;
  state->caretLineBlock = last.block;
  state->caretLineOffset = last.offset;
  state->caretColumn = ReadLineUnlocked(ctx.document, ctx.heap, last).charCount;
  return DeleteCharAtCaret(ctx, 0) ? 0 : kReadBroken;
}

// Reads the file's chunks into the import: 0, or kReadBroken.
DWORD ReadChunks(HWND window, EditState* state, HANDLE pool, UINT64 tag, HFILE file, TextImport* import, CellPos* last,
                 bool* linked) {
  // An empty file or a failed seek gives no positive size; the text is still read, but no
  // percentage is shown.
  LONG size = _llseek(file, 0, 2);
  _llseek(file, 0, 0);
  ProgressRecord progress{};
  ShowProgressText(window, state, &progress, IDS_PROGRESS_LOAD);
  LONG step = std::max<LONG>(size / 1000, 1);
  std::vector<WCHAR> chunk(4096);
  // Handed to each read of this file, so it must not be reset between chunks.
  DWORD decoder = 0;
  int64_t read = 0, shown = 0;
  bool ok = true;
  for (INT n; ok && (n = ReadFileText(pool, tag, file, chunk.data(), INT(chunk.size()), 0, &decoder, 1)) > 0;) {
    ok = import->Chunk(chunk.data(), size_t(n));
    read += n;
    if (size > 0 && read / step != shown) {
      shown = read / step;
      ShowProgressPercent(window, state, &progress, UINT(std::min<int64_t>(read * 100 / size, 100)));
    }
  }
  ok = ok && import->End(last, linked);
  ClearProgressText(window, state, &progress);
  return ok ? 0 : kReadBroken;
}

}  // namespace

bool FindControlPool(HWND window, HANDLE* pool, UINT64* poolTag) {
  const RtcControlRecord* record = ControlRecordOf(window);
  if (!record && GetParent(window)) record = ControlRecordOf(GetParent(window));
  if (!record) return false;
  *pool = record->pool;
  *poolTag = record->poolTag;
  return true;
}

LONG ExportPlainText(const EngineContext& ctx, WORD openStyle, const WCHAR* fileName, INT textCode) {
  HANDLE pool;
  UINT64 tag;
  if (!FindControlPool(ctx.window, &pool, &tag)) return -1;
  ReplacingSave save;
  if (LONG prepared = save.Prepare(ctx.heap, fileName, openStyle)) return prepared;
  FileStream stream;
  OFSTRUCTW record{};
  if (FileStream::Open(&stream, save.Temporary(), &record, WORD(openStyle | OF_CREATE), false, false) == -1)
    return record.nErrCode == ERROR_SHARING_VIOLATION ? -6 : -2;
  TextExport out(ctx, pool, tag, stream.file, textCode);
  bool written = WriteLines(ctx, &out);
  // The stream is closed before Finish deals with the temporary file, and a failed close counts as
  // a failed save.
  bool closed = FileStream::Close(&stream) == 0;
  if (!save.Finish(written && closed)) return -2;
  ctx.state->stateFlags &= WORD(~kStateModified);
  return 0;
}

DWORD ImportPlainText(const EngineContext& ctx, const WCHAR* fileName) {
  EditState* state = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  HANDLE pool;
  UINT64 tag;
  if (!FindControlPool(ctx.window, &pool, &tag)) return kReadFailed;
  OFSTRUCTW record{};
  HFILE file = OpenFileWide(fileName, &record, OF_READ | OF_SHARE_DENY_NONE);
  if (file == HFILE_ERROR) return kReadFailed;
  PageMetricsRecord own{};
  if (!metrics) {
    GetPageMetrics(state->deviceIndex, &own);
    metrics = &own.metrics;
  }
  WORD kind = state->caretRunKind;
  BYTE style = state->caretStyle;
  // Whole lines can only be linked before a line, so a caret inside one first splits it. The caret
  // must then stand at column 0.
  if (state->caretColumn != 0 &&
      (!InsertParagraphBreak(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, metrics}, 0, 1, 0,
                             1) ||
       state->caretColumn != 0)) {
    _lclose(file);
    return kReadFailed;  // the split was refused: nothing changed
  }
  TextImport import(ctx);
  CellPos last{};
  bool linked = false;
  DWORD result = ReadChunks(ctx.window, state, pool, tag, file, &import, &last, &linked);
  _lclose(file);
  // Done on failure too, because the lines linked so far stay in the document. It must precede
  // JoinImport, which steps back from this number.
  state->caretLine += import.linesMade;
  if (!result && linked)
    result = JoinImport(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, metrics}, last);
  state->caretRunKind = kind;
  state->caretStyle = style;
  state->stateFlags &= WORD(~kStateModified);
  state->caretX = CaretColumnToX(ctx);
  return result;
}

}  // namespace richpane
