/*
 * Reads, moves and copies the entries of a paragraph's attribute record, whose first byte is the
 * entry count. Entries are accessed through memcpy because they need not be aligned within the
 * record. One copy stays in the text heap as a new handle, the other goes to the host as a global
 * block; both leave the source record unchanged.
 */
#include "paragraph_attributes.h"

#include <cstring>

namespace richpane {

namespace {

bool IsIndent(BYTE kind) { return kind == kIndentLeft || kind == kIndentRight || kind == kIndentFirst; }

}  // namespace

TabEntry TabEntryAt(const BYTE* record, size_t index) {
  TabEntry e;
  std::memcpy(&e, record + kAttributesHead + index * sizeof(TabEntry), sizeof e);
  return e;
}

void SetTabEntry(BYTE* record, size_t index, const TabEntry& entry) {
  std::memcpy(record + kAttributesHead + index * sizeof(TabEntry), &entry, sizeof entry);
}

// Keeps the entries in ascending order of position, which they must already have. The caller
// passes the entry's present position as oldPosition; 0 means the move was refused and nothing was
// changed.
BOOL RepositionTabEntry(BYTE* record, size_t index, LONG oldPosition, LONG newPosition, LONG newUnitPosition) {
  if (oldPosition == newPosition) return 1;
  size_t count = record[0];
  size_t j = count;
  // Finds the first entry beyond the new position, or count if there is none; an entry at the same
  // position stays ahead of the moved one.
  for (size_t i = 0; i < count && j == count; ++i)
    if (TabEntryAt(record, i).position > newPosition) j = i;
  TabEntry moved = TabEntryAt(record, index);
  if (newPosition < oldPosition) {
    // A column stop moving left may not land directly before another column stop, which it would
    // have to pass.
    if (j < count && j != index && moved.kind == kColumnStop && TabEntryAt(record, j).kind == kColumnStop) return 0;
  } else if (j > 0) {
    // Taking the entry out shifts the later ones down by one: in 100, 200, 300, moving 100 to 250
    // finds index 2 and writes at 1, giving 200, 250, 300.
    --j;
  }
  if (j < index)
    for (size_t i = index; i > j; --i) SetTabEntry(record, i, TabEntryAt(record, i - 1));
  else
    for (size_t i = index; i < j; ++i) SetTabEntry(record, i, TabEntryAt(record, i + 1));
  moved.position = newPosition;
  moved.unitPosition = newUnitPosition;
  SetTabEntry(record, j, moved);
  return 1;
}

BOOL DuplicateParagraphAttributes(TextHeap* heap, TextHandle handle, TextHandle* out) {
  *out = 0;
  if (!handle) return FALSE;
  auto* source = static_cast<BYTE*>(TextHeapLock(heap, handle));
  if (!source) return FALSE;
  size_t bytes = AttributesSize(source[0]);
  // No lock is held across the allocation; the source is locked again afterwards for a fresh
  // pointer.
  TextHeapUnlock(heap, handle);
  TextHandle copy = TextHeapAlloc(heap, DWORD(bytes));
  source = copy ? static_cast<BYTE*>(TextHeapLock(heap, handle)) : nullptr;
  auto* target = source ? static_cast<BYTE*>(TextHeapLock(heap, copy)) : nullptr;
  if (!target) {
    if (source) TextHeapUnlock(heap, handle);
    if (copy) TextHeapFree(heap, copy);
    return FALSE;
  }
  std::memcpy(target, source, bytes);
  TextHeapUnlock(heap, copy);
  TextHeapUnlock(heap, handle);
  *out = copy;
  return TRUE;
}

BOOL CopyParagraphAttributesToGlobal(void*, const EditState* state, TextHeap* heap, const LineRecord& line,
                                     HGLOBAL* out) {
  *out = nullptr;
  BYTE record[AttributesSize(255)];  // a count byte holds at most 255 entries
  record[0] = record[1] = 0;
  size_t size = kAttributesHead;
  if ((line.flags & kLineHasAttributes) && line.paragraphAttributes) {
    auto* stored = static_cast<const BYTE*>(TextHeapLock(heap, line.paragraphAttributes));
    if (!stored) return FALSE;
    size = AttributesSize(stored[0]);
    std::memcpy(record, stored, size);
    TextHeapUnlock(heap, line.paragraphAttributes);
  }
  size_t count = record[0];
  bool hasIndent = false;
  // One indent of any kind is enough for the record to be copied as it stands.
  for (size_t i = 0; i < count; ++i) hasIndent = hasIndent || IsIndent(TabEntryAt(record, i).kind);
  // The count is a single byte: 252 entries can still take three more, 253 cannot.
  if (!hasIndent && count + 3 > 255) return FALSE;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * sizeof(TabEntry) + 38);
  auto* copy = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (!copy) {
    if (block) GlobalFree(block);
    return FALSE;
  }
  if (hasIndent) {
    std::memcpy(copy, record, size);
  } else {
    copy[0] = BYTE(count + 3);
    copy[1] = record[1];
    SetTabEntry(copy, 0, TabEntry{0, 0, kIndentLeft, {}});
    SetTabEntry(copy, 1, TabEntry{0, 0, kIndentFirst, {}});
    // The old entries follow the two added at position 0: four of them take indexes 2 to 5, the
    // right indent gets 6 and the count becomes 7.
    std::memcpy(copy + AttributesSize(2), record + kAttributesHead, count * sizeof(TabEntry));
    SetTabEntry(copy, count + 2, TabEntry{state->textWidth, state->textWidthUnits, kIndentRight, {}});
  }
  GlobalUnlock(block);
  *out = block;
  return TRUE;
}

}  // namespace richpane
