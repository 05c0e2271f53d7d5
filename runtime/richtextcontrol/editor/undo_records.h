// The undo records the editing operations make: each takes back one step. An operation makes its
// record right after its change and hands it to the document's list with `AddUndoRecord`.
#pragma once
#include "undo_list.h"

#include <new>
#include "engine_context.h"

namespace richpane {

// Window flag: undo takes back one typed character per step.

// Kinds as GetKind answers them.
enum UndoKind : int {
  kUndoCharInsert = 0,
  kUndoCharDelete = 1,
  kUndoLineInsert = 2,
  kUndoBackSpace = 3,
  kUndoLineDelete = 4,
  kUndoBlockCut = 5,
  kUndoBlockPaste = 6,
  kUndoBlockClear = 7,
  kUndoBitmapDelete = 8,
};

// Typed characters on one line; consecutive typing merges into one record.
class CUndoCharInsert : public CUndoItem {
 public:
  explicit CUndoCharInsert(WORD blanks) : blankCount(blanks) {}
  EditState* Record(CUndoList* list) override;
  BOOL Merge(CUndoList* list, CUndoItem* newer) override;
  int GetKind() override;
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;
  BOOL IsSpent() override;

  WORD count = 1;
  WORD blankCount;  // blanks put before the first character: the caret stood beyond the line's end
};

// An inserted tab: undone as typing, never merged.
class CUndoTabInsert final : public CUndoCharInsert {
 public:
  explicit CUndoTabInsert(WORD blanks) : CUndoCharInsert(blanks) {}
  EditState* Record(CUndoList* list) override;
  BOOL Merge(CUndoList* list, CUndoItem* newer) override;
};

// A paragraph break typed at the recorded position.
class CUndoLineInsert : public CUndoItem {
 public:
  int GetKind() override;
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;
};

// An empty paragraph put before the caret's line.
class CUndoLineInsertBefore final : public CUndoLineInsert {
 public:
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;
};

// A character removed by Delete; the record keeps its format.
class CUndoCharDelete final : public CUndoItem {
 public:
  explicit CUndoCharDelete(WCHAR removed) : character(removed) {}
  EditState* Record(CUndoList* list) override;
  int GetKind() override;
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;

  WCHAR character;  // 9 for a tab
};

// A character removed by Backspace.
class CUndoBackSpace final : public CUndoItem {
 public:
  explicit CUndoBackSpace(WCHAR removed) : character(removed) {}
  int GetKind() override;
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;

  WCHAR character;
};

// A paragraph end removed by Delete or Backspace.
class CUndoLineDelete final : public CUndoItem {
 public:
  CUndoLineDelete(LONG breakBefore, WORD blanks) : before(breakBefore), blankCount(blanks) {}
  int GetKind() override;
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;

  LONG before;      // nonzero: the break ended the line above the caret (Backspace at a line start)
  WORD blankCount;  // blanks the join put before the moved text

 private:
  BOOL DropPaddedBlanks(const EngineContext& ctx, const PageMetricsRecord* metrics);
};

// A deleted picture: its object data, holding the record's own copy of the metafile or DIB.
class CUndoBitmapDelete final : public CUndoItem {
 public:
  CUndoBitmapDelete(const PictureObject& data, LONG before) : object(data), beforeCaret(before) {}
  void Destroy(unsigned flags) override;
  int GetKind() override;
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;

  PictureObject object;
  LONG beforeCaret;  // 1: removed with Backspace
};

// A step over the selection: its two ends and segment-list word as they were.
class CUndoBlockItem : public CUndoItem {
 public:
  explicit CUndoBlockItem(const Selection* selection);
  void AdjustForLineInsert(const LineChange& change, LONG count) override;
  void AdjustForLineRemove(LONG lineChange, LONG a, LONG b, LONG c, BOOL wholeLine) override;

  WORD columnA;
  LONG lineA;
  WORD columnB;
  LONG lineB;
  SelectionSegment* segments;  // kept as a word only; undo does not give it back

 protected:
  ~CUndoBlockItem() = default;
  // Puts the recorded ends back as the selection, without its segment list.
  void RestoreSelection(Selection* selection) const;
};

// A deleted block: the native fragment and text it held.
class CUndoBlockClear : public CUndoBlockItem {
 public:
  // With `copy` the record keeps copies of both blocks, else it owns the given ones.
  CUndoBlockClear(HGLOBAL fragment, HGLOBAL text, const Selection* selection, LONG columnBlock, BOOL copy);
  void Destroy(unsigned flags) override;
  int GetKind() override;
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;

  HGLOBAL fragmentBlock = nullptr;
  HGLOBAL textBlock = nullptr;
  LONG columnBlock;

 protected:
  ~CUndoBlockClear() = default;
};

// A cut block: a cleared block of its own kind.
class CUndoBlockCut final : public CUndoBlockClear {
 public:
  using CUndoBlockClear::CUndoBlockClear;
  int GetKind() override;
};

// An inserted block, from end A to end B.
class CUndoBlockPaste final : public CUndoBlockItem {
 public:
  using CUndoBlockItem::CUndoBlockItem;
  int GetKind() override;
  BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) override;
};

// Makes a record in the host allocator: null when it could not be made.
template <class Record, class... Args>
Record* MakeUndoRecord(Args&&... args) {
  void* memory = GlobalOperatorNew(sizeof(Record));
  return memory ? ::new (memory) Record(static_cast<Args&&>(args)...) : nullptr;
}

// Makes a record and adds it to the document's list; nothing without a list or when it could not
// be made.
template <class Record, class... Args>
void AddUndoRecord(Document* document, Args&&... args) {
  if (!document->undoList) return;
  document->undoList->Add(MakeUndoRecord<Record>(static_cast<Args&&>(args)...));
}

}  // namespace richpane
