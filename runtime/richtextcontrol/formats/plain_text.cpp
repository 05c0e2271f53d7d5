#include "plain_text.h"

#include "cells.h"
#include "containers.h"
#include "file_stream.h"
#include "qvbase.h"
#include "save_target.h"
#include "view.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

class TextExport {
 public:
  TextExport(Document* document, TextHeap* heap, HANDLE pool, UINT64 tag, HFILE file, INT code)
      : document_(document), heap_(heap), pool_(pool), tag_(tag), file_(file), code_(code) {}

  bool Line(CellPos pos, const LineRecord& line) {
    bool last = pos == kLastLine;
    if (line.charCount && line.text) {
      const WCHAR* text = static_cast<const WCHAR*>(TextHeapLock(heap_, line.text));
      bool written = text && Runs(line, text, last);
      if (text) TextHeapUnlock(heap_, line.text);
      if (!written) return false;
    }
    if ((line.flags & kLineParagraphEnd) && !last && !Piece(u"\r\n", 2)) return false;
    return !(line.flags & LINE_PAGEBREAK) || Piece(u"\f", 1);
  }

 private:
  bool Piece(const WCHAR* text, INT count) { return count <= 0 || WriteTextChunk(pool_, tag_, file_, text, count, code_); }

  bool Runs(const LineRecord& line, const WCHAR* text, bool last) {
    WORD position = 0;
    for (CellPos at = line.FirstRun(); at.offset != 0;) {
      RunRecord run = ReadRun(document_, heap_, at);
      ReleaseLockCaches(document_, heap_);
      at = run.Next();
      if (run.kind <= 4) {
        INT length = std::min<INT>(run.length, INT(line.charCount) - position);
        if (!Piece(text + position, last && at.offset == 0 ? length - 1 : length)) return false;
        position = WORD(position + std::max(length, 0));
        continue;
      }
      if (run.kind >= kRunFirstField && !FieldText(run)) return false;
      ++position;
    }
    return true;
  }

  // An unbound field's own text; a bound field's value lives in the field table, which this
  // export does not reach yet.
  bool FieldText(const RunRecord& run) {
    const BYTE* record = static_cast<const BYTE*>(TextHeapLock(heap_, run.Object()));
    if (!record) return true;
    FieldRecord head;
    std::memcpy(&head, record, sizeof head);
    bool written = (head.attributes & kFieldFromTable) ||
                   Piece(reinterpret_cast<const WCHAR*>(record + sizeof head), head.textLength);
    TextHeapUnlock(heap_, run.Object());
    return written;
  }

  Document* document_;
  TextHeap* heap_;
  HANDLE pool_;
  UINT64 tag_;
  HFILE file_;
  INT code_;
};

bool WriteLines(HWND window, Document* document, EditState* state, TextHeap* heap, TextExport* out) {
  ProgressRecord progress{};
  ShowProgressText(window, state, &progress, IDS_PROGRESS_SAVE);
  DWORD step = std::max<DWORD>(state->lineCount / 100, 1), count = 0;
  CellPos pos = ReadLine(document, heap, kLastLine).Next();
  ReleaseLockCaches(document, heap);
  bool written = true;
  for (;;) {
    LineRecord line = ReadLine(document, heap, pos);
    ReleaseLockCaches(document, heap);
    if (++count % step == 0 && state->lineCount)
      ShowProgressPercent(window, state, &progress, UINT(uint64_t(count) * 100 / state->lineCount));
    if (!(written = out->Line(pos, line)) || pos == kLastLine) break;
    pos = line.Next();
  }
  ClearProgressText(window, state, &progress);
  return written;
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

LONG ExportPlainText(HWND window, Document* document, EditState* state, TextHeap* heap, WORD openStyle,
                     const WCHAR* fileName, INT textCode) {
  HANDLE pool;
  UINT64 tag;
  if (!FindControlPool(window, &pool, &tag)) return -1;
  ReplacingSave save;
  if (LONG prepared = save.Prepare(heap, fileName, openStyle)) return prepared;
  FileStream stream;
  OFSTRUCTW record{};
  if (FileStream::Open(&stream, save.Temporary(), &record, WORD(openStyle | OF_CREATE), false, false) == -1)
    return record.nErrCode == ERROR_SHARING_VIOLATION ? -6 : -2;
  TextExport out(document, heap, pool, tag, stream.file, textCode);
  bool written = WriteLines(window, document, state, heap, &out);
  bool closed = FileStream::Close(&stream) == 0;
  if (!save.Finish(written && closed)) return -2;
  state->stateFlags &= WORD(~kStateModified);
  return 0;
}

}  // namespace richpane
