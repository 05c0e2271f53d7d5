/*
 * Saves the document in the native format, to a memory block or to a temporary file that replaces
 * the target on success. SaveNativeDocument opens the stream and runs one NativeWriter, which
 * emits the head, settings, tables and fields, then a group of records per line, and stops at the
 * first failure. The head announces the line count before the lines are visited, so the writer
 * counts the groups it writes and corrects the head last.
 */
#include "native_writer.h"

#include "cells.h"
#include "devices.h"
#include "format_commands.h"
#include "font_table.h"
#include "layout/picture_drawing.h"
#include "native_records.h"
#include "save_target.h"
#include "text_heap.h"
#include "view.h"
#include "win32/files.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

// A heap text up to its terminator.
struct LockedText {
  // A null handle gives null text and length 0, so callers can tell a missing text from an empty
  // one. The destructor unlocks, so copying the object would unlock twice.
  LockedText(TextHeap* heap, TextHandle handle)
      : heap(heap), handle(handle), text(handle ? static_cast<const WCHAR*>(TextHeapLock(heap, handle)) : nullptr) {
    length = text ? std::char_traits<WCHAR>::length(text) : 0;
  }
  ~LockedText() {
    if (text) TextHeapUnlock(heap, handle);
  }
  TextHeap* heap;
  TextHandle handle;
  const WCHAR* text;
  size_t length;
};

// Serves a single save: Write does not reset written_ and lastAttributes_.
class NativeWriter {
 public:
  NativeWriter(const EngineContext& ctx, WORD options, ProgressRecord* progress)
      : ctx_(ctx), options_(options), progress_(progress) {}

  bool Write(FileStream* stream) {
    stream_ = stream;
    headAt_ = FileStream::Seek(stream_, 0, 1);
    return WriteProlog() && WriteSettings() && WriteInfos() && WriteFonts() && WriteTables() && WriteFields() &&
           WriteHeaderFooter() && WriteLines() && WriteRecord(stream_, IWD_END, {}) && FixCount();
  }

 private:
  bool Put(WORD tag, std::initializer_list<Piece> pieces) { return WriteRecord(stream_, tag, pieces); }

  // The lines a selection save writes: every line the selection touches, the higher end's line
  // left out only when that end stands at its column 0 on a later line.
  void SelectionRange(DWORD* first, DWORD* count) const {
    DWORD a = ctx_.selection->firstLine, b = ctx_.selection->secondLine;
    WORD highColumn = a > b ? ctx_.selection->firstColumn : ctx_.selection->secondColumn;
    *first = std::min(a, b);
    DWORD last = std::max(a, b);
    *count = last - *first + (last > *first && highColumn == 0 ? 0 : 1);
  }

  bool WriteProlog() {
    count_ = ctx_.state->lineCount;
    if (options_ & kSaveSelection) SelectionRange(&firstLine_, &count_);
    // ReadPrologue expects this order: line groups at offset 0, version at 4, save counter at 8.
    DWORD head[3] = {count_, ctx_.state->documentInfo[10], ctx_.state->documentInfo[9]};
    return Put(options_ & kSavePrologue2 ? IWD_PROLOGUE2 : IWD_PROLOGUE, {{head, sizeof head}});
  }

  bool WriteSettings() {
    PageMetricsRecord page{};
    GetPageMetrics(ctx_.state->deviceIndex, &page);
    WORD reference[2] = {page.metrics.dpiX, page.metrics.dpiY};
    HDC dc = GetDC(ctx_.window);
    WORD screen[2] = {WORD(GetDeviceCaps(dc, LOGPIXELSX)), WORD(GetDeviceCaps(dc, LOGPIXELSY))};
    ReleaseDC(ctx_.window, dc);
    WORD units = ctx_.state->unitsPerInch;
    WORD layout[5] = {ctx_.state->leftMarginUnits, ctx_.state->topMarginUnits, ctx_.state->textWidthUnits,
                      ctx_.state->textHeightUnits, ctx_.state->defaultTabUnits};
    return Put(IWD_REFRES, {{reference, 4}}) && Put(IWD_SCREENRES, {{screen, 4}}) && Put(IWD_UNITS, {{&units, 2}}) &&
           Put(IWD_PAGE, {{layout, 10}});
  }

  bool WriteInfos() {
    // The slot is added to the tag, so slot 3 goes out as IWD_INFO + 3. A missing text writes no
    // record, an empty one writes an empty record, and one over 65535 characters fails the save.
    for (WORD slot = 0; slot < 9; ++slot) {
      LockedText info(ctx_.heap, ctx_.state->documentInfo[slot]);
      if (info.text && !WriteTextRecord(stream_, WORD(IWD_INFO + slot), {}, info.text, info.length)) return false;
    }
    return true;
  }

  bool WriteFonts() {
    FontTable* table = ctx_.document->fontTable;
    WORD count = table && table->entries ? WORD(std::max<SHORT>(table->count, 0)) : 0;
    if (!Put(IWD_FONTCOUNT, {{&count, 2}})) return false;
    for (WORD i = 0; i < count; ++i) {
      FontEntry entry = table->EntryAt(i);
      FontMetrics* metrics = table->GetMetrics(i);
      // The count record has promised this font, so the save fails rather than leave a gap.
      if (!metrics) return false;
      // Both descriptions are copied out while the metrics are locked, because the records are
      // written after UnlockMetrics.
      FontDescription screen = DescribeFont(WORD(entry.size), metrics->half[kScreenHalf].font);
      FontDescription reference = DescribeFont(WORD(entry.size), metrics->half[kPrinterHalf].font);
      bool screenGiven = metrics->screenFontGiven;
      table->UnlockMetrics(i);
      if (screenGiven && !Put(IWD_SCREENFONT, {{&screen, sizeof screen}})) return false;
      if (!Put(IWD_FONT, {{&reference, sizeof reference}, {&entry.style, 1}})) return false;
    }
    return true;
  }

  bool WriteTables() {
    if (ctx_.document->colourTable) {
      WORD n = ctx_.state->colourCount;
      if (!Put(IWD_COLORS, {{&n, 2}, {ctx_.document->colourTable, size_t(n) * 4}})) return false;
    }
    if (!ctx_.document->auxiliaryTable) return true;
    const BYTE* aux = static_cast<const BYTE*>(GlobalLock(ctx_.document->auxiliaryTable));
    // The block's first byte counts 8-byte entries behind 2 leading bytes, so 3 entries give 26
    // bytes.
    bool written = aux && Put(IWD_AUXTABLE, {{aux, size_t(aux[0]) * 8 + 2}});
    if (aux) GlobalUnlock(ctx_.document->auxiliaryTable);
    return written;
  }

  bool WriteFields() {
    if (!ctx_.document->fieldTable) return true;
    const auto* entries = static_cast<const FieldTableEntry*>(GlobalLock(ctx_.document->fieldTable));
    if (!entries) return false;
    size_t count =
        std::min<size_t>(ctx_.state->fieldTableSize, GlobalSize(ctx_.document->fieldTable)) / sizeof(FieldTableEntry);
    bool written = true;
    for (size_t i = 1; i < count && written; ++i) {
      FieldTableEntry entry = entries[i];
      LockedText value(ctx_.heap, EntryHandle(entry.value)), name(ctx_.heap, EntryHandle(entry.name));
      // Value and name end in one zero byte. A field without a name stores just its 2-byte id,
      // while an empty name stores 3 bytes.
      written = WriteTextRecord(stream_, IWD_FIELDDEF, {{&entry, sizeof entry}}, value.text, value.length, 1) &&
                (name.text ? WriteTextRecord(stream_, IWD_FIELDNAME, {{&entry.id, 2}}, name.text, name.length, 1)
                           : Put(IWD_FIELDNAME, {{&entry.id, 2}}));
    }
    GlobalUnlock(ctx_.document->fieldTable);
    return written;
  }

  bool WriteHeaderFooter() {
    if (!(ctx_.state->windowFlags & kWindowHeaderFooter)) return true;
    return WriteEditor(ctx_.state->headerEditor, IWD_PAGEHEADER, IWD_PAGEHEADERCHAIN) &&
           WriteEditor(ctx_.state->footerEditor, IWD_PAGEFOOTER, IWD_PAGEFOOTERCHAIN);
  }

  bool WriteEditor(HWND editor, WORD tag, WORD chainTag) {
    HGLOBAL block = nullptr;
    // Whatever block the editor hands back is freed here, on both paths.
    if (!editor || !IsWindow(editor) || !SendMessageW(editor, IWM_SAVENATIVEFILE2, 0, LPARAM(&block)) || !block) {
      if (block) GlobalFree(block);
      return true;  // an editor that cannot save contributes no record
    }
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    // The editor's reply is capped at the size of the block. The size is stored ahead of the
    // bytes: 70000 bytes make a payload of 70004, a chain of 65535 and 4469.
    DWORD size = DWORD(std::min<LRESULT>(SendMessageW(editor, IWM_GETNOTIFYVALUE13, 0, 0), LRESULT(GlobalSize(block))));
    bool written = bytes && WriteChained(stream_, tag, chainTag, {{&size, 4}, {bytes, size}});
    if (bytes) GlobalUnlock(block);
    GlobalFree(block);
    return written;
  }

  bool WriteLines() {
    // The lines form a ring: the last line's Next is the first line, and a full walk ends once
    // kLastLine itself has been handled.
    CellPos pos = ReadLine(ctx_.document, ctx_.heap, kLastLine).Next();
    ReleaseLockCaches(ctx_.document, ctx_.heap);
    for (DWORD number = 0; number < firstLine_ && !(pos == kLastLine); ++number) pos = NextLine(pos);
    // With this option lines are skipped up to the first of kind 1 at level 0. They count as
    // visited but not as written, so the head's count then needs correcting.
    bool started = !(options_ & kSaveFromFirstKindOne);
    // 250 lines give a progress update every 2 lines. The lower bound of 1 keeps the modulo below
    // from dividing by 0.
    DWORD step = std::max<DWORD>(count_ / 100, 1), visited = 0;
    for (;;) {
      LineRecord line = ReadLine(ctx_.document, ctx_.heap, pos);
      ReleaseLockCaches(ctx_.document, ctx_.heap);
      started = started || (line.lineKind == 1 && line.level == 0);
      if (started) {
        if (!WriteLine(pos, line)) return false;
        ++written_;
      }
      if (++visited % step == 0 && ctx_.state->lineCount)
        ShowProgressPercent(ctx_.window, ctx_.state, progress_, UINT(uint64_t(visited) * 100 / ctx_.state->lineCount));
      if (pos == kLastLine || ((options_ & kSaveSelection) && visited >= count_)) return true;
      pos = line.Next();
    }
  }

  CellPos NextLine(CellPos pos) {
    CellPos next = ReadLine(ctx_.document, ctx_.heap, pos).Next();
    ReleaseLockCaches(ctx_.document, ctx_.heap);
    return next;
  }

  bool WriteLine(CellPos pos, const LineRecord& line) {
    bool last = pos == kLastLine;
    if (line.lineKind != 0 && line.lineKind != 2 && !WriteLineKind(line)) return false;
    // The document's last line counts a closing character that is not stored: 12 becomes 11, and 0
    // stays 0.
    WORD length = WORD(last && line.charCount ? line.charCount - 1 : line.charCount);
    const WCHAR* chars = line.text ? static_cast<const WCHAR*>(TextHeapLock(ctx_.heap, line.text)) : nullptr;
    bool written = WriteTextRecord(stream_, IWD_LINE, {{&line.flags, 2}}, chars, chars ? length : 0);
    if (chars) TextHeapUnlock(ctx_.heap, line.text);
    if (!written) return false;
    for (CellPos at = line.FirstRun(); at.offset != 0;) {
      RunRecord run = ReadRun(ctx_.document, ctx_.heap, at);
      ReleaseLockCaches(ctx_.document, ctx_.heap);
      at = run.Next();
      // The run that covered the closing character shrinks to match, so runs of 8 and 4 are stored
      // as 8 and 3. `at` has already moved on, so offset 0 marks the final run.
      if (last && at.offset == 0 && run.length && run.kind <= 4) --run.length;
      if (!WriteRun(run)) return false;
    }
    // Attributes are stored when the handle changes. For handles A, A, none, A the first and
    // fourth lines write a record, because a line without attributes clears the remembered handle.
    if (line.flags & kLineHasAttributes) {
      if (line.paragraphAttributes != lastAttributes_ && !WriteAttributes(line.paragraphAttributes)) return false;
    } else {
      lastAttributes_ = 0;
    }
    return Put(IWD_ENDLINE, {});
  }

  bool WriteLineKind(const LineRecord& line) {
    BYTE head[2] = {line.level, line.lineKind};
    const BYTE* extra = (line.flags & LINE_TAGGED) && line.extraList
                            ? static_cast<const BYTE*>(TextHeapLock(ctx_.heap, line.extraList))
                            : nullptr;
    // The list's first two bytes give its data length, and the data starts at byte 8. Without a
    // list n stays 0 and the null piece is passed over.
    WORD n = 0;
    if (extra) std::memcpy(&n, extra, 2);
    bool written = Put(IWD_LINEKIND, {{head, 2}, {extra ? extra + 8 : nullptr, n}});
    if (extra) TextHeapUnlock(ctx_.heap, line.extraList);
    return written;
  }

  bool WriteAttributes(TextHandle handle) {
    const BYTE* block = handle ? static_cast<const BYTE*>(TextHeapLock(ctx_.heap, handle)) : nullptr;
    if (!block) return false;
    bool written = Put(IWD_PARAATTR, {{block, AttributesSize(block[0])}});
    TextHeapUnlock(ctx_.heap, handle);
    lastAttributes_ = handle;
    return written;
  }

  bool WriteRun(const RunRecord& run) {
    if (run.kind <= 4) {
      WORD fields[2] = {run.kind, run.length};
      return Put(IWD_RUN, {{fields, 4}, {run.format, 4}});
    }
    if (run.kind == kRunPicture) return WritePicture(run.Object());
    if (run.kind < kRunFirstField) return true;  // embedded windows stay a character of the line
    const BYTE* record = static_cast<const BYTE*>(TextHeapLock(ctx_.heap, run.Object()));
    // An object that cannot be locked is left out without failing the save.
    if (!record) return true;
    FieldRecord head;
    std::memcpy(&head, record, sizeof head);
    // The field's characters lie directly behind its 12-byte head; with the kind, 14 bytes come
    // before the text.
    bool written = WriteTextRecord(stream_, IWD_OBJECTRUN, {{&run.kind, 2}, {&head, sizeof head}},
                                   reinterpret_cast<const WCHAR*>(record + sizeof head), head.textLength);
    TextHeapUnlock(ctx_.heap, run.Object());
    return written;
  }

  bool WritePicture(TextHandle handle) {
    const auto* locked = static_cast<const PictureObject*>(TextHeapLock(ctx_.heap, handle));
    if (!locked) return true;
    PictureObject picture = *locked;
    TextHeapUnlock(ctx_.heap, handle);
    if (picture.Metafile()) return WriteMetafile(picture);
    HGLOBAL dib = picture.Dib();
    SIZE_T size = CheckedDibSize(dib);
    const BYTE* bits = size ? static_cast<const BYTE*>(GlobalLock(dib)) : nullptr;
    if (!bits) return true;
    // The DIB's first DWORD, its header size, goes out twice: once on its own and again at the
    // start of the bits.
    DWORD header = 0;
    std::memcpy(&header, bits, 4);
    bool written =
        WriteChained(stream_, IWD_DIB, IWD_DIBCHAIN, {{&picture, sizeof picture}, {&header, 4}, {bits, size_t(size)}});
    GlobalUnlock(dib);
    return written;
  }

  bool WriteMetafile(const PictureObject& picture) {
    // Without a buffer the call returns the size needed. Size 0 or a mismatch in the second call
    // drops the picture but not the save.
    UINT size = GetMetaFileBitsEx(picture.Metafile(), 0, nullptr);
    std::string bits(size, '\0');
    if (!size || GetMetaFileBitsEx(picture.Metafile(), size, bits.data()) != size) return true;
    DWORD m = size;
    return WriteChained(stream_, IWD_METAFILE, IWD_METAFILECHAIN,
                        {{&picture, sizeof picture}, {&m, 4}, {bits.data(), m}});
  }

  // The head's count rewritten when fewer line groups were written than it announced.
  bool FixCount() {
    if (written_ == count_) return true;
    int32_t end = FileStream::Seek(stream_, 0, 1);
    WORD tag, length;
    // Reading the head leaves the stream on its payload, whose first 4 bytes are the line count.
    if (FileStream::Seek(stream_, headAt_, 0) != headAt_ || !ReadHead(stream_, &tag, &length)) return false;
    if ((tag == IWD_PROLOGUE || tag == IWD_PROLOGUE2) && FileStream::Write(stream_, &written_, 4) != 1) return false;
    return FileStream::Seek(stream_, end, 0) == end;
  }

  const EngineContext ctx_;
  WORD options_;
  ProgressRecord* progress_;
  FileStream* stream_ = nullptr;
  int32_t headAt_ = 0;
  DWORD count_ = 0, firstLine_ = 0, written_ = 0;
  TextHandle lastAttributes_ = 0;
};

}  // namespace

// For a memory save target points to an HGLOBAL, otherwise to a file name. Returns 0, the code
// from Prepare, -6 for a sharing violation on opening, or -2.
LONG SaveNativeDocument(const EngineContext& ctx, WORD openStyle, const void* target, WORD options) {
  EditState* state = ctx.state;
  bool memory = options & kSaveToMemory;
  ReplacingSave save;
  if (!memory)
    if (LONG prepared = save.Prepare(ctx.heap, static_cast<const WCHAR*>(target), openStyle)) return prepared;
  FileStream stream;
  OFSTRUCTW record{};
  if (FileStream::Open(&stream, memory ? target : save.Temporary(), &record, openStyle | (memory ? 0 : OF_CREATE),
                       memory, options & kSavePrologue2) == -1)
    return record.nErrCode == ERROR_SHARING_VIOLATION ? -6 : -2;
  ProgressRecord progress{};
  ShowProgressText(ctx.window, state, &progress, IDS_PROGRESS_SAVE);
  NativeWriter writer(ctx, options, &progress);
  bool written = writer.Write(&stream);
  ClearProgressText(ctx.window, state, &progress);
  // Closing comes before Finish because its result is part of the success that Finish is told
  // about.
  bool closed = FileStream::Close(&stream) == 0;
  int32_t held = memory ? stream.bytesHeld : 0;
  // A failed write to memory frees the partial block and nulls the caller's handle, so no stale
  // handle remains.
  if (memory && !written && *static_cast<const HGLOBAL*>(target)) {
    GlobalFree(*static_cast<HGLOBAL*>(const_cast<void*>(target)));
    *static_cast<HGLOBAL*>(const_cast<void*>(target)) = nullptr;
  }
  if (!memory) written = save.Finish(written && closed);
  if (!written || !closed) return -2;
  // Reached on full success alone: after a failure the document keeps its modified flag. A file
  // save stores 0 here.
  state->notifyValue13 = held;
  state->stateFlags &= WORD(~kStateModified);
  return 0;
}

}  // namespace richpane
