/*
 * These functions insert, delete, find and change fields, each held in the text as a run that
 * points to a heap record. A bound field takes its text from the document's field table, where
 * fields with the same id share one entry, while an unbound field keeps its text behind its own
 * record. Most operations first find the run at the caret, then change the record or the table,
 * remeasure the affected lines and finally refresh the caret's format. That order matters, because
 * measuring reads what was just stored. Locks are held in short scopes that end before a block is
 * resized or a line is measured.
 */
#include "fields.h"

#include "caret_format.h"
#include "cells.h"
#include "devices.h"
#include "editing.h"
#include "font_table.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/paragraph_flags.h"
#include "layout/pictures.h"
#include "layout/view.h"
#include "run_editing.h"
#include "runs.h"
#include "text_heap.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace richpane {

using namespace engine_ids;

namespace {

// The characters of an inline value follow the record directly, so five characters need this size
// plus 10 bytes.
constexpr WORD kFieldHeadSize = sizeof(FieldRecord);

CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }

// The measuring result goes straight into the document height, so a change that can alter a line's
// height has to come through here or the total no longer fits the lines.
void RemeasureLine(const EngineContext& ctx, CellPos line) {
  AddDocumentHeight(ctx.state, MeasureLineHeight(ctx, line, 1));
}

void RefreshCaretFormat(const EngineContext& ctx) {
  EditState* s = ctx.state;
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, s->caretLine,
                    s->caretLineBlock, s->caretLineOffset, 1, 0);
}

// The run holding the caret's character.
struct CaretRun {
  CellPos pos{};
  RunRecord run{};
  // The column in the line where the run begins.
  WORD start = 0;
};
// The final test turns down a caret that stands behind the run found: with a run at column 4 of
// length 3, columns 4 to 6 are inside and 7 is not. This happens at the end of a line, where no
// character follows the caret.
bool RunAtCaret(const EngineContext& ctx, CaretRun* out) {
  const EditState* s = ctx.state;
  if (!FindRunAtPosition(ctx.document, ctx.heap, CaretLine(s), s->caretColumn, &out->start, &out->pos)) return false;
  out->run = ReadRunUnlocked(ctx.document, ctx.heap, out->pos);
  return s->caretColumn < out->start + out->run.length;
}
// Kinds from kRunFirstField upward are field ids, so for a field the run's kind is also its key in
// the field table.
bool FieldAtCaret(const EngineContext& ctx, CaretRun* out) {
  return RunAtCaret(ctx, out) && out->run.kind >= kRunFirstField;
}
bool ObjectAtCaret(const EngineContext& ctx, CaretRun* out) { return RunAtCaret(ctx, out) && out->run.IsObject(); }

// A field record locked for the scope.
class LockedField {
 public:
  // When the lock fails the pointer stays null, the object tests false and the destructor unlocks
  // nothing.
  LockedField(TextHeap* heap, TextHandle h)
      : heap_(heap), h_(h), f_(static_cast<FieldRecord*>(TextHeapLock(heap, h))) {}
  ~LockedField() {
    if (f_) TextHeapUnlock(heap_, h_);
  }
  LockedField(const LockedField&) = delete;
  LockedField& operator=(const LockedField&) = delete;
  FieldRecord* operator->() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  // The text has no terminating zero; textLength is its only bound.
  const WCHAR* Value() const { return reinterpret_cast<const WCHAR*>(f_ + 1); }
  WCHAR* Value() { return reinterpret_cast<WCHAR*>(f_ + 1); }

 private:
  TextHeap* heap_;
  TextHandle h_;
  FieldRecord* f_;
};

// A negative length means the text is counted up to its zero. A null text has length 0 whatever
// length was passed.
LONG TextLength(const WCHAR* text, LONG length) {
  if (length >= 0 || !text) return text ? length : 0;
  LONG n = 0;
  while (text[n]) ++n;
  return n;
}

// A zero-terminated copy of `length` characters in a heap piece (reusing `old`).
TextHandle StoreText(TextHeap* heap, TextHandle old, const WCHAR* text, LONG length) {
  // One more character is reserved for the zero, so two characters take 6 bytes.
  DWORD bytes = DWORD(length + 1) * sizeof(WCHAR);
  TextHandle h = old ? TextHeapRealloc(heap, old, bytes) : TextHeapAlloc(heap, bytes);
  auto* chars = h ? static_cast<WCHAR*>(TextHeapLock(heap, h)) : nullptr;
  if (!chars) return 0;
  // The copy is skipped at length 0, when the text may be null.
  if (length) std::memcpy(chars, text, size_t(length) * sizeof(WCHAR));
  chars[length] = 0;
  TextHeapUnlock(heap, h);
  return h;
}

// The field table's entries, locked for the scope.
class FieldTableView {
 public:
  // The members are initialised in the order they are declared, each from the one before. The
  // count comes from the smaller of the recorded size and the real block size, so a recorded size
  // that runs ahead of the block cannot lead past its end.
  FieldTableView(Document* d, const EditState* s)
      : table_(d->fieldTable),
        entries_(table_ ? static_cast<FieldTableEntry*>(GlobalLock(table_)) : nullptr),
        count_(entries_ ? std::min<size_t>(s->fieldTableSize, GlobalSize(table_)) / sizeof(FieldTableEntry) : 0) {}
  ~FieldTableView() {
    if (entries_) GlobalUnlock(table_);
  }
  FieldTableView(const FieldTableView&) = delete;
  FieldTableView& operator=(const FieldTableView&) = delete;
  explicit operator bool() const { return entries_ != nullptr; }
  size_t count() const { return count_; }
  FieldTableEntry& at(size_t i) const { return entries_[i]; }
  // The index of the id's entry, count() when there is none.
  size_t Find(WORD id) const {
    // Entries store the id as a signed short, so the cast back is needed for large ids: 40000 is
    // stored as -25536 and matches only as a WORD.
    size_t i = 0;
    while (i < count_ && WORD(entries_[i].id) != id) ++i;
    return i;
  }
  static TextHandle Value(const FieldTableEntry& e) { return Read(e.value); }
  static TextHandle Name(const FieldTableEntry& e) { return Read(e.name); }
  static void SetValue(FieldTableEntry& e, TextHandle h) { std::memcpy(e.value, &h, sizeof h); }
  static void SetName(FieldTableEntry& e, TextHandle h) { std::memcpy(e.name, &h, sizeof h); }

 private:
  // The entry keeps its handles as plain bytes, which need not be aligned for a handle, hence the
  // copy.
  static TextHandle Read(const BYTE* bytes) {
    TextHandle h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
  }
  HGLOBAL table_;
  FieldTableEntry* entries_;
  size_t count_;
};

// The printer advance of a character in a font of the table, less the font's overhang.
LONG CharAdvance(const EngineContext& ctx, WORD font, WCHAR ch) {
  // An unknown font, or a document without a font table, gives 0. Callers that divide by the
  // result have to check for that.
  FontTable* fonts = ctx.document->fontTable;
  FontMetrics* m = fonts && font < fonts->count ? fonts->GetMetrics(font) : nullptr;
  if (!m) return 0;
  const FontMetricsHalf& printer = m->half[kPrinterHalf];
  // Codes up to 255 come from the cached width table without touching a device.
  LONG width = ch <= 255 ? printer.widths[ch] : 0;
  // Other characters are measured on the printer's information context, or on the window's when
  // there is none. The font is selected out again before it is deleted, and only the window's
  // context is released, since the other belongs to the device code.
  if (ch > 255) {
    HDC ic = GetPrinterIC(ctx.state->deviceIndex);
    HDC dc = ic ? ic : GetDC(ctx.window);
    HFONT created = CreateFontIndirectW(&printer.font);
    HGDIOBJ old = SelectObject(dc, created);
    SIZE extent{};
    if (GetTextExtentPoint32W(dc, &ch, 1, &extent)) width = extent.cx - printer.text.tmOverhang;
    SelectObject(dc, old);
    DeleteObject(created);
    if (!ic) ReleaseDC(ctx.window, dc);
  }
  // This pairs with the GetMetrics call above, so no return may be placed between the two.
  fonts->UnlockMetrics(font);
  // Subtracting the overhang could take a very narrow character below zero.
  return std::max<LONG>(0, width);
}

// Characters are added up one by one, so kerning between pairs plays no part in the width.
LONG TextAdvance(const EngineContext& ctx, WORD font, const WCHAR* text, LONG length) {
  LONG sum = 0;
  for (LONG i = 0; i < length; ++i) sum += CharAdvance(ctx, font, text[i]);
  return sum;
}

// The inline value of the field run at `pos` replaced (its record resized).
bool SetInlineValue(Document* d, TextHeap* heap, CellPos pos, const WCHAR* text, WORD length) {
  RunRecord run = ReadRunUnlocked(d, heap, pos);
  std::u16string copy(text, length);  // the text may lie in the record itself
  // No lock is held here, because resizing may move the record and leave an earlier address stale.
  TextHandle h = TextHeapRealloc(heap, run.Object(), kFieldHeadSize + DWORD(length) * sizeof(WCHAR));
  if (!h) return false;
  // A resize may return another handle. The run must then be written back with it, or it would go
  // on pointing to the old one, and the lock caches are released after that write.
  if (h != run.Object()) {
    run.SetObject(h);
    WriteRun(d, heap, pos, run);
    ReleaseLockCaches(d, heap);
  }
  LockedField field(heap, h);
  if (!field) return false;
  field->textLength = length;
  std::memcpy(field.Value(), copy.data(), size_t(length) * sizeof(WCHAR));
  return true;
}

// Every line (from the caret line round the document) holding a field run of the id is measured again.
void RemeasureLinesWithField(const EngineContext& ctx, WORD id) {
  // The lines form a ring in which the last line leads to the first, so the walk can begin at the
  // caret line and ends when it comes round to it. Testing at the bottom lets the start line
  // itself be visited and also suits a document of one line.
  const CellPos start = CaretLine(ctx.state);
  CellPos pos = start;
  do {
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    for (CellPos r = line.FirstRun(); r.offset != 0;) {
      RunRecord run = ReadRunUnlocked(ctx.document, ctx.heap, r);
      if (run.kind == id) {
        RemeasureLine(ctx, pos);
        // One measurement covers the whole line, even if it holds the same field twice.
        break;
      }
      r = run.Next();
    }
    pos = line.Next();
  } while (!(pos == start));
}

// The first word is the count: in {2, 200, 205} the search covers the two ids behind it. A count
// of 0 matches nothing, and the list must not be null.
bool Listed(const WORD* ids, WORD kind) { return std::find(ids + 1, ids + 1 + ids[0], kind) != ids + 1 + ids[0]; }

// The line's hidden flag as a 0/1 value, and written back (the last line is never hidden).
WORD HiddenOf(const LineRecord& line) { return (line.flags & kLineHidden) ? 1 : 0; }
void SetHidden(Document* d, TextHeap* heap, CellPos pos, WORD hidden) {
  if (pos == kLastLine) return;
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  line.flags = WORD(hidden ? line.flags | kLineHidden : line.flags & ~kLineHidden);
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
}

// The merge applied to one field run of a line, its line's hidden flag following.
void MergeIntoField(Document* d, TextHeap* heap, CellPos linePos, const RunRecord& run, WORD flags, int mode,
                    WORD* oldWord, WORD* newWord) {
  // The line's present flag is the starting value, because the merge leaves it alone for a field
  // that does not govern its line. If the record cannot be locked, both result words keep what the
  // caller put in them.
  WORD hidden = HiddenOf(ReadLineUnlocked(d, heap, linePos));
  LockedField field(heap, run.Object());
  if (!field) return;
  WORD word = field->attributes;
  *oldWord = word;
  MergeFieldAttrBits(&word, &hidden, flags, mode);
  field->attributes = word;
  *newWord = word;
  // Only a governing field may write the flag; another field on the line would otherwise rewrite
  // it without having a say in it.
  if (word & kFieldGovernsLine) SetHidden(d, heap, linePos, hidden);
}

// The caret on the next visible line at its x, clamped before the last line's end mark.
void CaretToVisibleLine(const EngineContext& ctx) {
  // The step works on copies, so the caret stays untouched when no visible line is found.
  EditState* s = ctx.state;
  WORD block = s->caretLineBlock, offset = s->caretLineOffset, page = s->caretPage;
  DWORD number = s->caretLine;
  if (!StepToVisibleLine(ctx, &block, &offset, &number, &page, TRUE)) return;
  s->caretLineBlock = block, s->caretLineOffset = offset, s->caretLine = number, s->caretPage = page;
  LockedLine line(ctx, CellPos{block, offset});
  ColumnHit hit = ColumnAtX(line.at(), line.pos(), s->caretX, 0);
  WORD column = hit.column;
  // With 6 characters on the last line the column can be at most 5, which keeps the caret in front
  // of the end mark.
  if (line.pos() == kLastLine && line.line().charCount)
    column = std::min<WORD>(column, WORD(line.line().charCount - 1));
  s->caretColumn = column;
  // The x is taken anew from the column, since the old x may lie in the middle of a character on
  // the new line.
  s->caretX = ColumnToX(line.at(), line.pos(), column);
  RefreshCaretFormat(ctx);
}

bool LineVisible(const EngineContext& ctx, CellPos pos) {
  return IsVisibleLine(ctx.state, ReadLineUnlocked(ctx.document, ctx.heap, pos));
}

// One field character of the document in reading order.
struct FieldPlace {
  // Line numbers count from 0 at the start of the document, hidden lines included.
  DWORD line;
  WORD column, kind;
  // The flags are copied with the place so that a search can judge visibility without reading the
  // line again.
  WORD lineFlags;
  TextHandle object;
};

// The caret index is the number of fields in front of the caret. With fields at columns 2, 5 and 9
// and the caret at 5 it is 1, the index of the field under the caret; with the caret at 6 it is 2.
std::vector<FieldPlace> FieldPlaces(Document* d, TextHeap* heap, const EditState* s, size_t* caretIndex) {
  std::vector<FieldPlace> places;
  const CellPos caret = CaretLine(s);
  *caretIndex = 0;
  DWORD number = 0;
  bool caretSeen = false;
  // The line after the last one in the ring is the first, which is where reading order begins.
  for (CellPos pos = ReadLineUnlocked(d, heap, kLastLine).Next();; ++number) {
    LineRecord line = ReadLineUnlocked(d, heap, pos);
    WORD column = 0;
    for (CellPos r = line.FirstRun(); r.offset != 0;) {
      RunRecord run = ReadRunUnlocked(d, heap, r);
      // The caret's run sorts before the fields at or after the caret column.
      if (pos == caret && !caretSeen && column + run.length > s->caretColumn)
        *caretIndex = places.size(), caretSeen = true;
      if (run.kind >= kRunFirstField) places.push_back({number, column, run.kind, line.flags, run.Object()});
      column = WORD(column + run.length);
      r = run.Next();
    }
    // A caret behind the last run, or on a line without runs, has not been met in the inner loop;
    // it then sorts after all fields of its line.
    if (pos == caret && !caretSeen) *caretIndex = places.size(), caretSeen = true;
    if (pos == kLastLine) break;
    pos = line.Next();
  }
  return places;
}

// The conditions add up: the field has to be in the list if there is one, and meet each option
// that is set. A record that cannot be locked counts as having no attributes.
bool Qualifies(TextHeap* heap, const EditState* s, const FieldPlace& p, const WORD* ids, WORD options) {
  if (ids && !Listed(ids, p.kind)) return false;
  LockedField field(heap, p.object);
  WORD attributes = field ? field->attributes : 0;
  // Under kModeFieldNumbering every field counts as marked, so the option filters nothing.
  if ((options & kLocateMarked) && !(attributes & kFieldLocatable) && !(s->modeFlags & kModeFieldNumbering))
    return false;
  // A field counts as shown by its own bit or because field frames are displayed. Its line must
  // also be laid out and not hidden, so that the caret can be placed there.
  if (options & kLocateShown) {
    bool shown = (attributes & kFieldShown) || (s->displayFlags & kDisplayFieldFrames);
    if (!shown || !(p.lineFlags & kLineLaidOut) || (p.lineFlags & kLineHidden)) return false;
  }
  return true;
}

}  // namespace

// A nonzero result means the caller may go on to insert. The selected text is removed only if
// typing replaces it; otherwise just the selection is dropped and the text stays.
BOOL ReplaceOrDropSelection(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!(s->stateFlags & kStateSelection)) return 1;
  if (s->windowFlags & kWindowTypingReplaces) {
    if (s->modeFlags & kModeCutExchange) return CutSelection(ctx, 1);
    int refused = 0;
    return DeleteSelection(ctx, 1, 1, &refused);
  }
  DropSelection(s, ctx.selection);
  s->selectionMode = 0;
  RepaintView(ctx.window, s, 0);
  return 1;
}

// --- The table ---

WORD FieldIdForName(const EngineContext& ctx, const WCHAR* name) {
  // An existing name, compared without regard to case, gives its own id, so equal names share one
  // entry. A new name gets the highest id plus one: entries 200 and 204 lead to 205, and a table
  // with no id above 10 leads to 11. A null name matches nothing. The entry itself is not created
  // here.
  FieldTableView table(ctx.document, ctx.state);
  if (!table) return 10;
  WORD highest = 10;
  for (size_t i = 0; i < table.count(); ++i) {
    const FieldTableEntry& e = table.at(i);
    TextHandle h = FieldTableView::Name(e);
    if (auto* entryName = h && name ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, h)) : nullptr) {
      bool same = lstrcmpiW(entryName, name) == 0;
      TextHeapUnlock(ctx.heap, h);
      if (same) return WORD(e.id);
    }
    highest = std::max(highest, WORD(e.id));
  }
  return WORD(highest + 1);
}

// A known id is renamed in place, and an unknown one gets a new entry at the end of the table.
// Without a table block nothing can be defined.
BOOL DefineFieldName(const EngineContext& ctx, const WCHAR* name, LONG length, WORD id) {
  EditState* s = ctx.state;
  if (!ctx.document->fieldTable) return 0;
  length = TextLength(name, length);
  size_t index;
  {
    // The view lives in its own scope so that the table is unlocked before the block is resized
    // below; its address would not survive a move.
    FieldTableView table(ctx.document, s);
    if (!table) return 0;
    index = table.Find(id);
    if (index < table.count()) {
      // Inserting a second field without a name must not wipe the name the id already has.
      if (!name) return 1;
      FieldTableEntry& e = table.at(index);
      TextHandle old = FieldTableView::Name(e);
      TextHandle renamed = StoreText(ctx.heap, 0, name, length);
      if (old) TextHeapFree(ctx.heap, old);
      FieldTableView::SetName(e, renamed);
      return 1;
    }
  }
  // This is the old size in bytes and so also the offset at which the new entry goes.
  const WORD size = s->fieldTableSize;
  HGLOBAL grown =
      GlobalReAlloc(ctx.document->fieldTable, size + sizeof(FieldTableEntry), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (!grown) return 0;
  // The new handle is stored at once, since the old one may no longer be valid even if a later
  // step fails. A block that grew without getting its entry does no harm: the recorded size still
  // ends before the added bytes.
  ctx.document->fieldTable = grown;
  TextHandle value = StoreText(ctx.heap, 0, u"??", 2);
  if (!value) return 0;
  auto* entries = static_cast<BYTE*>(GlobalLock(grown));
  FieldTableEntry e{};
  e.id = SHORT(id);
  FieldTableView::SetValue(e, value);
  FieldTableView::SetName(e, name ? StoreText(ctx.heap, 0, name, length) : 0);
  std::memcpy(entries + size, &e, sizeof e);
  GlobalUnlock(grown);
  // The speaking window adds the size to itself and its header and footer editors.
  if (!s->mainEditor || !SendMessageW(s->mainEditor, IWM_GROWFIELDTABLE, sizeof(FieldTableEntry), 0))
    if (s->fieldTableSize == size) s->fieldTableSize = WORD(size + sizeof(FieldTableEntry));
  return 1;
}

// The text is stored once in the table and thereby changes every bound field of the id. All lines
// holding that id are therefore measured again, not just the caret's.
BOOL SetFieldData(const EngineContext& ctx, WORD id, const WCHAR* text, LONG length) {
  EditState* s = ctx.state;
  length = TextLength(text, length);
  {
    // The lock on the table ends with this scope, before measuring, which needs the values,
    // begins.
    FieldTableView table(ctx.document, s);
    size_t index = table ? table.Find(id) : 0;
    if (!table || index == table.count()) return 0;
    FieldTableEntry& e = table.at(index);
    TextHandle value = StoreText(ctx.heap, FieldTableView::Value(e), text, length);
    if (!value) return 0;
    FieldTableView::SetValue(e, value);
  }
  MarkModified(ctx.window, s);
  RemeasureLinesWithField(ctx, id);
  // With wrapping on, a longer or shorter value can break lines anywhere, so the text is
  // reformatted from its first line.
  if (s->displayFlags & kDisplayWrap) ReformatFromLine(ctx, 0);
  if (s->caretRunKind == id) RefreshCaretFormat(ctx);
  return 1;
}

WORD FieldIdAt(Document* d, EditState* s, WORD index) {
  FieldTableView table(d, s);
  return index < table.count() ? WORD(table.at(index).id) : 0;
}

WORD FieldEntryCount(const EditState* s) { return WORD(s->fieldTableSize / sizeof(FieldTableEntry)); }

// The value is tested even when the name is wanted, so an entry without a value gives 0 for both.
// Without a table the search ends at index 0, which equals the count, and no entry is read.
TextHandle FieldEntryText(Document* d, EditState* s, WORD id, BOOL name) {
  FieldTableView table(d, s);
  size_t index = table.Find(id);
  if (index == table.count() || !FieldTableView::Value(table.at(index))) return 0;
  return name ? FieldTableView::Name(table.at(index)) : FieldTableView::Value(table.at(index));
}

// --- Fields in the text ---

BOOL InsertField(const EngineContext& ctx, const WCHAR* name, WORD id, BYTE style, BYTE colour, WORD flags, WORD font,
                 BOOL notify) {
  EditState* s = ctx.state;
  // Lower kinds are not open to insertion, and the test comes before the selection is touched so
  // that a bad id destroys nothing.
  if (id < kRunFirstHostField) return 0;
  if (!ReplaceOrDropSelection(ctx)) return 0;
  MarkModified(ctx.window, s);
  // Wrapping is switched off while the line is in an intermediate state. Every way out has to set
  // it again, which is why failures go through the lambda below.
  const WORD wrap = s->displayFlags & kDisplayWrap;
  s->displayFlags &= ~kDisplayWrap;
  s->caretStyle = style, s->caretColour = colour, s->caretFont = font, s->caretRunKind = id;
  LONG length = TextLength(name, -1);
  auto fail = [&] {
    s->displayFlags |= wrap;
    return BOOL(0);
  };
  // The table entry is made before the record, because an inserted field is bound and is measured
  // by the value found there.
  if (!DefineFieldName(ctx, name, length, id)) return fail();
  TextHandle object = TextHeapAlloc(ctx.heap, kFieldHeadSize + DWORD(length) * sizeof(WCHAR));
  if (!object) return fail();
  {
    LockedField field(ctx.heap, object);
    field->head = ObjectHead{style, colour, font};
    field->textLength = WORD(length);
    // The bound bit is added whatever the caller passed, so an inserted field takes its text from
    // the table.
    field->attributes = WORD(flags | kFieldBound);
    field->lineCount = 1;
    field->numbering = 0;
    if (length) std::memcpy(field.Value(), name, size_t(length) * sizeof(WCHAR));
    // The test uses the stored attributes, with the bound bit already in them. Below 0x88 in the
    // low byte the width is just 1; otherwise it is the printer width of the name.
    field->width = (field->attributes & 0xFF) < 0x88 ? 1 : WORD(TextAdvance(ctx, font, name, length));
  }
  // Once inserted, the record belongs to the text. Until then it is still owned here and has to be
  // freed on failure.
  if (!InsertObjectAtCaret(ctx, kCharField, object)) {
    TextHeapFree(ctx.heap, object);
    return fail();
  }
  RemeasureLine(ctx, CaretLine(s));
  s->caretX = CaretColumnToX(ctx);
  s->tabTableAnnounce = -1;
  RefreshCaretFormat(ctx);
  // Wrapping returns before the parent is told, so the parent's handler finds the normal display
  // flags, and before the reformatting below.
  s->displayFlags |= wrap;
  if (notify) NotifyParent(ctx.window, IWN_FIELDINSERTED, s);
  if (wrap && ReformatFromLine(ctx, 0) == 1) return 1;
  RestartPaginationAtCaret(s);
  return 1;
}

// The field's one character goes in one of two ways, depending on whether another run follows. The
// other run types that begin at kRunLineDrawing pass the first test but are turned down by the
// second.
BOOL DeleteFieldAtCaret(const EngineContext& ctx) {
  EditState* s = ctx.state;
  CaretRun at;
  if (s->caretRunKind < kRunLineDrawing || !FieldAtCaret(ctx, &at)) return 0;
  MarkModified(ctx.window, s);
  const CellPos line = CaretLine(s);
  if (at.run.Next().offset != 0) {
    AdjustRunsAt(ctx, line, at.start, -1, FALSE);
    LineRecord record = ReadLineUnlocked(ctx.document, ctx.heap, line);
    if (auto* chars = static_cast<WCHAR*>(TextHeapLock(ctx.heap, record.text))) {
      // The ranges overlap, so memmove is needed. With 10 characters and the field at column 3,
      // the 6 characters from column 4 on move down by one.
      std::memmove(chars + at.start, chars + at.start + 1, (record.charCount - at.start - 1) * sizeof(WCHAR));
      TextHeapUnlock(ctx.heap, record.text);
    }
    record.charCount = WORD(record.charCount - 1);
    WriteLine(ctx.document, ctx.heap, line, record);
    ReleaseLockCaches(ctx.document, ctx.heap);
  } else {
    // The line's last run keeps the field's format for what is typed there.
    ObjectHead head{};
    // The format is read now because releasing the object below gives up the record.
    if (LockedField field{ctx.heap, at.run.Object()}) head = field->head;
    ReleaseRunObject(ctx.document, ctx.heap, at.run, true, true);
    RunRecord text = at.run;
    // The run stays as an empty text run. The field was the last character, so lowering the count
    // removes it without moving text.
    text.kind = kRunText, text.length = 0;
    text.SetFormat(head.style, head.colour, head.font);
    WriteRun(ctx.document, ctx.heap, at.pos, text);
    LineRecord record = ReadLine(ctx.document, ctx.heap, line);
    record.charCount = WORD(record.charCount - 1);
    WriteLine(ctx.document, ctx.heap, line, record);
    ReleaseLockCaches(ctx.document, ctx.heap);
    CellPos previous{};
    WORD start = 0;
    // The empty run is joined with the one before it where there is one. The test of at.start also
    // keeps the column from wrapping below zero when the field stood first.
    if (at.start && FindRunAtPosition(ctx.document, ctx.heap, line, WORD(at.start - 1), &start, &previous))
      MergeRunWithNext(ctx.document, ctx.heap, line, previous);
  }
  RemeasureLine(ctx, line);
  RefreshCaretFormat(ctx);
  return 1;
}

// For a bound field the text goes to the table and so to every field of that id, unless the bound
// argument is set; then, as for an unbound field, it goes into this record alone.
BOOL StoreEditedFieldValue(const EngineContext& ctx, const WCHAR* text, BOOL bound) {
  EditState* s = ctx.state;
  CaretRun at;
  if (!FieldAtCaret(ctx, &at)) return 0;
  MarkModified(ctx.window, s);
  WORD attributes = 0;
  if (LockedField field{ctx.heap, at.run.Object()}) attributes = field->attributes;
  if ((attributes & kFieldBound) && !bound) return SetFieldData(ctx, at.run.kind, text, -1);
  // The record keeps its length in 16 bits, so longer text is cut to 65535 characters.
  LONG length = std::min<LONG>(TextLength(text, -1), 0xFFFF);
  if (!SetInlineValue(ctx.document, ctx.heap, at.pos, text, WORD(length))) return 0;
  RemeasureLine(ctx, CaretLine(s));
  RefreshCaretFormat(ctx);
  return 1;
}

BOOL FillFieldWithChar(const EngineContext& ctx, WCHAR character) {
  EditState* s = ctx.state;
  CaretRun at;
  if (!FieldAtCaret(ctx, &at)) return 0;
  WORD width = 0, font = 0, attributes = 0;
  // The values are copied out so that the record is no longer locked when it is resized below.
  if (LockedField field{ctx.heap, at.run.Object()})
    width = field->width, font = field->head.font, attributes = field->attributes;
  LONG advance = CharAdvance(ctx, font, character);
  if (advance == 0) return 0;  // a character without width fills nothing
  // Only whole characters count: a width of 100 with an advance of 12 gives 8 characters and
  // leaves 4 unfilled.
  std::u16string fill(size_t(width / advance), character);
  if (attributes & kFieldBound) {
    FieldTableView table(ctx.document, s);
    for (size_t i = 0; i < table.count(); ++i) {
      FieldTableEntry& e = table.at(i);
      // The loop does not stop at the first match, so every entry with this id gets the fill.
      if (WORD(e.id) != at.run.kind) continue;
      TextHandle value = StoreText(ctx.heap, FieldTableView::Value(e), fill.data(), LONG(fill.size()));
      if (!value) return 0;
      FieldTableView::SetValue(e, value);
    }
  } else if (!SetInlineValue(ctx.document, ctx.heap, at.pos, fill.data(), WORD(fill.size()))) {
    return 0;
  }
  RemeasureLinesWithField(ctx, at.run.kind);
  RefreshCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap});
  return 1;
}

// The fields are put in an order of visit and the first that qualifies wins; column and line are
// written only then. With five fields and the caret on index 2, a wrapped forward search visits 3,
// 4, 0, 1 and a wrapped backward one 1, 0, 4, 3, 2.
WORD LocateField(const EngineContext& ctx, const WORD* ids, WORD options, WORD* column, DWORD* line) {
  EditState* s = ctx.state;
  size_t caret = 0;
  std::vector<FieldPlace> places = FieldPlaces(ctx.document, ctx.heap, s, &caret);
  const size_t n = places.size();
  if (n == 0) return 0;
  const bool forward = options & kLocateForward, wrap = !(options & kLocateStopAtEnd);
  // A forward search skips the field the caret stands on; a wrapped search ends where it began,
  // so a backward one comes to that field last.
  const bool onField = caret < n && places[caret].line == s->caretLine && places[caret].column == s->caretColumn;
  // Between two fields nothing is skipped, since the index already names the next field ahead.
  const size_t after = caret + (onField ? 1 : 0);
  std::vector<size_t> order;
  if (forward) {
    for (size_t i = after; i < n; ++i) order.push_back(i);
    for (size_t i = 0; wrap && i < caret; ++i) order.push_back(i);
  } else {
    // The index is compared and then lowered, which lets an unsigned counter reach 0 without
    // wrapping.
    for (size_t i = caret; i-- > 0;) order.push_back(i);
    for (size_t i = n; wrap && i-- > caret;) order.push_back(i);
  }
  for (size_t i : order) {
    if (!Qualifies(ctx.heap, s, places[i], ids, options)) continue;
    *column = places[i].column;
    *line = places[i].line;
    return places[i].kind;
  }
  return 0;
}

// --- The field at the caret ---

LONG GetFieldWidth(const EngineContext& ctx) {
  CaretRun at;
  if (!FieldAtCaret(ctx, &at)) return -1;
  LockedField field(ctx.heap, at.run.Object());
  // A bound field without fixed width takes its width from its value, so there is no stored width
  // to report. SetCaretFieldWidth refuses the same fields.
  if (!field || (field->attributes & (kFieldBound | kFieldFixedWidth)) == kFieldBound) return -1;
  PageMetricsRecord record;
  GetPageMetrics(ctx.state->deviceIndex, &record);
  return PrinterToUnits(field->width, record.metrics.dpiX, ctx.state->unitsPerInch);
}

BOOL SetCaretFieldWidth(const EngineContext& ctx, LONG width, BOOL inUnits) {
  EditState* s = ctx.state;
  CaretRun at;
  if (!FieldAtCaret(ctx, &at)) return 0;
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  // Widths are stored in printer pixels; the horizontal resolution is used for both directions of
  // the conversion.
  LONG pixels = inUnits ? UnitsToPrinter(width, record.metrics.dpiX, s->unitsPerInch) : width;
  {
    LockedField field(ctx.heap, at.run.Object());
    if (!field || (field->attributes & (kFieldBound | kFieldFixedWidth)) == kFieldBound) return 0;
    // The field width is a WORD, so 70000 becomes 65535 and a negative width becomes 0 instead of
    // wrapping.
    field->width = WORD(std::clamp<LONG>(pixels, 0, 0xFFFF));
  }
  MarkModified(ctx.window, s);
  RemeasureLine(ctx, CaretLine(s));
  // The caret's x is computed after the line has been measured, since it depends on the new width.
  s->caretX = CaretColumnToX(ctx);
  RefreshCaretFormat(ctx);
  RepaintView(ctx.window, s, 0);
  return 1;
}

// A capacity of 0 means no bound, and the buffer must then be large enough for the whole text.
// With a capacity of 5 the text Berlin is stored as Berl and a zero.
LONG GetFieldText(const EngineContext& ctx, WCHAR* buffer, size_t capacity) {
  CaretRun at;
  if (!FieldAtCaret(ctx, &at)) return -1;
  auto copy = [&](const WCHAR* text, LONG length) {
    if (capacity) length = LONG(std::min<size_t>(size_t(length), capacity - 1));
    std::memcpy(buffer, text, size_t(length) * sizeof(WCHAR));
    buffer[length] = 0;
    return length;
  };
  LockedField field(ctx.heap, at.run.Object());
  if (!field) return -1;
  if (!(field->attributes & kFieldBound)) return copy(field.Value(), field->textLength);
  TextHandle value = FieldValueById(ctx.document, ctx.state, at.run.kind);
  auto* text = value ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, value)) : nullptr;
  if (!text) return 0;
  LONG written = copy(text, TextLength(text, -1)) + 1;
  TextHeapUnlock(ctx.heap, value);
  return written;
}

// No field at the caret gives -1, while a bound field without a stored value gives 0, so callers
// can tell the two apart.
LONG GetFieldTextLength(const EngineContext& ctx) {
  CaretRun at;
  if (!FieldAtCaret(ctx, &at)) return -1;
  LockedField field(ctx.heap, at.run.Object());
  if (!field) return -1;
  if (!(field->attributes & kFieldBound)) return field->textLength;
  TextHandle value = FieldValueById(ctx.document, ctx.state, at.run.kind);
  auto* text = value ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, value)) : nullptr;
  if (!text) return 0;
  LONG length = TextLength(text, -1);
  TextHeapUnlock(ctx.heap, value);
  return length;
}

// Other objects than fields are accepted too, pictures among them. The caret's cached kind is
// tested first and spares a run lookup in plain text.
WORD GetFieldAttrWord(const EngineContext& ctx) {
  CaretRun at;
  if (ctx.state->caretRunKind < kRunLineDrawing || !ObjectAtCaret(ctx, &at)) return 0xFFFF;
  LockedField field(ctx.heap, at.run.Object());
  return field ? field->attributes : 0xFFFF;
}

BYTE GetFieldStyleByte(const EngineContext& ctx) {
  CaretRun at;
  if (ctx.state->caretRunKind < kRunLineDrawing || !ObjectAtCaret(ctx, &at)) return 0xFF;
  LockedField field(ctx.heap, at.run.Object());
  return field ? field->numbering : 0xFF;
}

BOOL SetFieldStyleByte(const EngineContext& ctx, BYTE value) {
  CaretRun at;
  // Byte 11 of a line-drawing or window object is part of its size and handle: only pictures
  // and fields have the byte.
  if (!ObjectAtCaret(ctx, &at) || (at.run.kind != kRunPicture && at.run.kind < kRunFirstField)) return 0;
  LockedField field(ctx.heap, at.run.Object());
  // A bound field keeps its byte unchanged and the call fails; pictures skip this test because
  // their records have no field attribute word.
  if (!field || (at.run.kind >= kRunFirstField && (field->attributes & kFieldBound))) return 0;
  field->numbering = value;
  MarkModified(ctx.window, ctx.state);
  return 1;
}

// --- Attribute rules ---

WORD MergeFieldAttrBits(WORD* word, WORD* hidden, WORD flags, int mode) {
  // Mode 0 touches only these bits and keeps the rest: the word 0x00A0 with flags 0x0043 becomes
  // 0x00C3, because 0x80 is outside the mask and 0x20 is inside it but not given. Modes 1 and 2
  // are not limited by the mask.
  constexpr WORD kSettable = 0x0003 | 0x0004 | 0x0020 | 0x0040 | 0x0100;
  WORD w = *word;
  // Fixed width can only change on a bound field.
  const bool bound = w & kFieldBound;
  const WORD width = bound ? WORD(flags & kFieldFixedWidth) : WORD(w & kFieldFixedWidth);
  const WORD others = WORD(flags & ~kFieldFixedWidth);
  if (mode == 1) w = WORD(w | others);
  if (mode == 2) w = WORD(w & ~others);
  if (mode == 0) w = WORD((w & ~kSettable) | (flags & kSettable));
  if (bound) {
    if (mode == 1) w |= width;
    if (mode == 2) w = WORD(w & ~width);
    if (mode == 0) w = WORD((w & ~kFieldFixedWidth) | width);
  }
  *word = w;
  // Without the governing bit the hidden value is left as the caller passed it and the result is
  // the attribute word. With it the result is the new hidden value, the opposite of the shown bit.
  if (!(w & kFieldGovernsLine)) return w;
  *hidden = (w & kFieldShown) ? 0 : 1;
  return *hidden;
}

BOOL SetCaretFieldAttrs(const EngineContext& ctx, WORD flags, int mode) {
  EditState* s = ctx.state;
  CaretRun at;
  // Objects (kinds 5 to 7) keep their heights and handles where a field has its attribute word.
  if (s->caretRunKind < kRunLineDrawing || !FieldAtCaret(ctx, &at)) return 0;
  MarkModified(ctx.window, s);
  const CellPos line = CaretLine(s);
  // The visibility is noted before the merge, because a field that governs its line can hide the
  // line the caret is on.
  const bool visible = LineVisible(ctx, line);
  WORD before = 0, after = 0;
  MergeIntoField(ctx.document, ctx.heap, line, at.run, flags, mode, &before, &after);
  // When a bound field has just become fixed, its width is set once from the text in its own
  // record. Later calls leave it alone, so a width set by hand survives.
  if ((after & kFieldFixedWidth) && !(before & kFieldFixedWidth) && (after & kFieldBound)) {
    LockedField field(ctx.heap, at.run.Object());
    field->width = WORD(TextAdvance(ctx, field->head.font, field.Value(), field->textLength));
  }
  RemeasureLine(ctx, line);
  // If the line's visibility has not changed, the caret can stay and only its format is refreshed.
  // Otherwise the caret is taken to a visible line.
  if (LineVisible(ctx, line) == visible) {
    RefreshCaretFormat(ctx);
    return 1;
  }
  CaretToVisibleLine(ctx);
  // With updates off the caret's position has changed in the state but is not drawn.
  if (s->stateFlags & kStateUpdates) {
    UpdateCaret(ctx);
    ShowCaretPosition(ctx.window, s);
  }
  return 1;
}

// Unlike the call for the caret's field, this one walks all lines and applies the merge to every
// listed field, and it gives 1 even if none matched.
BOOL SetFieldAttrs(const EngineContext& ctx, const WORD* ids, WORD flags, int mode) {
  EditState* s = ctx.state;
  if (!ids) return 0;
  const CellPos start = CaretLine(s);
  CellPos pos = start;
  do {
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    bool changed = false;
    for (CellPos r = line.FirstRun(); r.offset != 0;) {
      RunRecord run = ReadRunUnlocked(ctx.document, ctx.heap, r);
      if (run.kind >= kRunFirstField && Listed(ids, run.kind)) {
        WORD before = 0, after = 0;
        MergeIntoField(ctx.document, ctx.heap, pos, run, flags, mode, &before, &after);
        changed = true;
      }
      r = run.Next();
    }
    // The line is measured once after all its fields have been merged, so that its height reflects
    // the final hidden flag.
    if (changed) RemeasureLine(ctx, pos);
    pos = line.Next();
  } while (!(pos == start));
  // The caret line's top stays where it was in the window, unless the view would then begin above
  // the document.
  if (!LineVisible(ctx, start)) CaretToVisibleLine(ctx);
  KeepViewBelowDocumentStart(ctx);
  // Drawing waits until all lines, the caret and the view are settled, so no intermediate state
  // appears. The scroll bar follows because hidden lines can change the document's height.
  if (s->stateFlags & kStateUpdates) {
    RepaintView(ctx.window, s, 0);
    UpdateCaret(ctx);
    ShowCaretPosition(ctx.window, s);
    UpdateVScrollBar(ctx.window, s);
  }
  return 1;
}

}  // namespace richpane
