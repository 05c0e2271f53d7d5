/*
 * These handlers unpack the wParam and lParam of the field messages and pass them to the field
 * operations, so nearly all the work happens there. Some first check the editing gate or close an
 * open field edit, and give 0 when that is refused. The handlers that take 8-bit id lists widen
 * them first and then share one path with the 16-bit forms. Fetching a value and releasing it form
 * a pair: the handle kept in the document and the ready flag in the state carry over from one
 * message to the next.
 */
#include "field_messages.h"

#include "fields.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "layout/field_widths.h"
#include "text_heap.h"

#include <cstring>

namespace richpane {

namespace {

using Call = EngineCall;

TextHeap* Heap(const Call& c) { return c.state->heap; }

// A counted 8-bit id list widened to the counted 16-bit form: on the stack below 50 ids, else in a
// movable block. A list that cannot be widened fails; a null list stays null.
class WideIds {
 public:
  // Word 0 holds the count, so a list of 49 ids fills the 50 words on the stack exactly, and one
  // of 50 ids needs 51 words and goes to a block.
  explicit WideIds(LPARAM list) {
    const auto* bytes = reinterpret_cast<const BYTE*>(list);
    if (!bytes) return;
    const size_t count = bytes[0];
    ids_ = local_;
    if (count >= kOnStack) {
      block_ = GlobalAlloc(GMEM_MOVEABLE, (count + 1) * sizeof(WORD));
      ids_ = block_ ? static_cast<WORD*>(GlobalLock(block_)) : nullptr;
      if (!ids_) return;
    }
    ids_[0] = WORD(count);
    for (size_t i = 1; i <= count; ++i) ids_[i] = bytes[i];
  }
  ~WideIds() {
    if (!block_) return;
    GlobalUnlock(block_);
    GlobalFree(block_);
  }
  // Copying is barred because ids_ may point into the object's own local_, and because two owners
  // would free the same block.
  WideIds(const WideIds&) = delete;
  WideIds& operator=(const WideIds&) = delete;
  bool failed() const { return block_ ? ids_ == nullptr : false; }
  const WORD* get() const { return ids_; }

 private:
  static constexpr size_t kOnStack = 50;
  WORD local_[kOnStack];
  WORD* ids_ = nullptr;
  HGLOBAL block_ = nullptr;
};

// The field takes the caret's current style, colour and font. The caret is then moved by message,
// and the result of the insertion is kept across that move.
LRESULT InsertWithValues(const Call& c, WORD id, WORD flags, const WCHAR* name) {
  EditState* s = c.state;
  BOOL done = InsertField(c, name, id, s->caretStyle, s->caretColour, flags, s->caretFont, 1);
  MoveCaretByMessage(c.window, 1, 0);
  return done;
}

// The mode is the one MergeFieldAttrBits understands: 0 replaces the settable bits, 1 adds the
// given bits and 2 removes them.
LRESULT CaretFieldAttrs(const Call& c, int mode) {
  if (!PassesEditingGate(c.state)) return 0;
  return SetCaretFieldAttrs(c, WORD(c.wParam), mode);
}

LRESULT FieldAttrs(const Call& c, const WORD* ids, WORD flags, int mode) { return SetFieldAttrs(c, ids, flags, mode); }

LRESULT FieldAttrsA(const Call& c, WORD flags, int mode) {
  WideIds ids(c.lParam);
  return ids.failed() ? 0 : FieldAttrs(c, ids.get(), flags, mode);
}

// An open field edit is closed first, since its text must be in the field before the caret leaves;
// a refused commit ends the search with 0. The search options sit in the second byte of wParam, so
// 0x0300 gives options 3. The caret moves only when a field was found.
LRESULT Locate(const Call& c, const WORD* ids) {
  if (!CommitFieldEdit(c, 1)) return 0;
  WORD column = 0;
  DWORD line = 0;
  WORD id = LocateField(c, ids, HIBYTE(LOWORD(c.wParam)), &column, &line);
  if (id) SetCaretPosition(c, column, LONG(line));
  return id;
}

}  // namespace

// Id and flags share the low word: 0x21C8 means id 200 (0xC8) with flags 0x21. Ids above 255 do
// not fit here and need the record form.
LRESULT InsertFieldByCode(const Call& c) {
  return InsertWithValues(c, LOBYTE(c.wParam), HIBYTE(LOWORD(c.wParam)), reinterpret_cast<const WCHAR*>(c.lParam));
}

// The record: u16 id, u16 attribute flags, the name's address at byte 8.
LRESULT InsertFieldRecord(const Call& c) {
  // The members are copied out byte by byte, so the record may lie at any alignment. Bytes 4 to 7
  // are not read.
  const auto* record = reinterpret_cast<const BYTE*>(c.lParam);
  if (!record || !PassesEditingGate(c.state)) return 0;
  WORD id, flags;
  const WCHAR* name;
  std::memcpy(&id, record, sizeof id);
  std::memcpy(&flags, record + 2, sizeof flags);
  std::memcpy(&name, record + 8, sizeof name);
  return InsertWithValues(c, id, flags, name);
}

// The second byte of wParam asks for a repaint, which is done whether or not a field was deleted.
LRESULT DeleteFieldMessage(const Call& c) {
  BOOL done = DeleteFieldAtCaret(c);
  if (HIBYTE(LOWORD(c.wParam))) RepaintView(c.window, c.state, 0);
  return done;
}

// The length -1 has the name counted up to its terminating zero.
LRESULT DefineFieldNameMessage(const Call& c) {
  return DefineFieldName(c, reinterpret_cast<const WCHAR*>(c.lParam), -1, WORD(c.wParam));
}

LRESULT SetFieldDataMessage(const Call& c) {
  return SetFieldData(c, WORD(c.wParam), reinterpret_cast<const WCHAR*>(c.lParam), -1);
}

// The text stays locked and the document not ready until IWM_RELEASEFIELDVALUE.
LRESULT GetFieldValue(const Call& c) {
  // The document can keep one locked text at a time, so a second request gets 0 until the first is
  // released.
  if (c.document->reserved196) return 0;
  // A nonzero lParam asks for the field's name instead of its value.
  TextHandle text = FieldEntryText(c.document, c.state, WORD(c.wParam), c.lParam != 0);
  void* address = text ? TextHeapLock(Heap(c), text) : nullptr;
  if (!address) return 0;
  c.document->reserved196 = text;
  c.state->stateFlags &= ~kStateReady;
  return LRESULT(address);
}

// Without a kept text nothing is unlocked and the ready flag stays as it is, so a surplus release
// changes nothing.
LRESULT ReleaseFieldValue(const Call& c) {
  if (TextHandle kept = c.document->reserved196) {
    TextHeapUnlock(Heap(c), kept);
    c.document->reserved196 = 0;
    c.state->stateFlags |= kStateReady;
  }
  return 0;
}

LRESULT GetFieldId(const Call& c) { return FieldIdAt(c.document, c.state, WORD(c.wParam)); }
// The result is one less than the number of table entries, which makes it -1 for an empty table.
LRESULT GetFieldCount(const Call& c) { return FieldEntryCount(c.state) - 1; }

// A nonzero wParam bounds the copy: at most wParam - 1 characters and the terminator.
LRESULT GetFieldTextMessage(const Call& c) {
  auto* buffer = reinterpret_cast<WCHAR*>(c.lParam);
  if (!buffer) return -1;
  return GetFieldText(c, buffer, size_t(c.wParam));
}
LRESULT GetFieldTextLengthMessage(const Call& c) { return GetFieldTextLength(c); }

LRESULT GetCaretFieldAttrs(const Call& c) { return GetFieldAttrWord(c); }
LRESULT SetCaretFieldAttrsMessage(const Call& c) { return CaretFieldAttrs(c, 0); }
LRESULT AddCaretFieldAttrs(const Call& c) { return CaretFieldAttrs(c, 1); }
LRESULT RemoveCaretFieldAttrs(const Call& c) { return CaretFieldAttrs(c, 2); }

LRESULT GetFieldStyle(const Call& c) { return GetFieldStyleByte(c); }
LRESULT SetFieldStyle(const Call& c) { return SetFieldStyleByte(c, BYTE(c.wParam)); }

LRESULT GetFieldWidthMessage(const Call& c) { return GetFieldWidth(c); }
LRESULT SetFieldWidthMessage(const Call& c) { return SetCaretFieldWidth(c, WORD(c.wParam), 1); }
// The fill character comes from the low byte, so only codes 0 to 255 can be given.
LRESULT FieldAtCaretOp(const Call& c) { return FillFieldWithChar(c, BYTE(c.wParam)); }

LRESULT CommitFieldEditMessage(const Call& c) { return CommitFieldEdit(c, BOOL(c.wParam)); }
LRESULT IsFieldEditing(const Call& c) { return (c.state->stateFlags & kStateFieldEditing) ? 1 : 0; }

LRESULT LocateFieldMessage(const Call& c) { return Locate(c, reinterpret_cast<const WORD*>(c.lParam)); }
// The id is returned as its low byte, the width of the ids in the list. A null list stays null and
// lets fields of every id match.
LRESULT LocateFieldA(const Call& c) {
  WideIds ids(c.lParam);
  if (!(c.state->stateFlags & kStateReady) || ids.failed()) return 0;
  return LOBYTE(Locate(c, ids.get()));
}

LRESULT SetFieldAttrsMessage(const Call& c) {
  return FieldAttrs(c, reinterpret_cast<const WORD*>(c.lParam), WORD(c.wParam), 0);
}
// The flags travel in the second byte of wParam: 0x2000 adds bit 0x20. Bits above 0xFF cannot be
// passed this way, whereas the 16-bit set message takes a full word.
LRESULT AddFieldAttrs(const Call& c) {
  return FieldAttrs(c, reinterpret_cast<const WORD*>(c.lParam), HIBYTE(LOWORD(c.wParam)), 1);
}
LRESULT RemoveFieldAttrs(const Call& c) {
  return FieldAttrs(c, reinterpret_cast<const WORD*>(c.lParam), HIBYTE(LOWORD(c.wParam)), 2);
}
LRESULT SetFieldAttrsA(const Call& c) { return FieldAttrsA(c, HIBYTE(LOWORD(c.wParam)), 0); }
LRESULT AddFieldAttrsA(const Call& c) { return FieldAttrsA(c, HIBYTE(LOWORD(c.wParam)), 1); }
LRESULT RemoveFieldAttrsA(const Call& c) { return FieldAttrsA(c, WORD(c.wParam), 2); }

// The result is 0 in every case, so the sender cannot tell whether any width was recomputed.
LRESULT FieldWidthsA(const Call& c) {
  WideIds ids(c.lParam);
  if (!ids.get()) return 0;
  RecomputeFieldWidths(c, ids.get(), LONG(WORD(c.wParam)), TRUE);
  return 0;
}

}  // namespace richpane
