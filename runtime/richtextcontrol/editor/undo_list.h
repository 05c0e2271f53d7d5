// The undo list of a document: its records (newest first) and the depth that bounds them. The
// record classes come with editing; here is their common base.
#pragma once
#include "containers.h"
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

class CUndoList;

// A line split as the records see it: line L split at column C; flag 0x4 when a new line was
// inserted after it.
struct LineChange {
  LONG line;
  WORD column;
  WORD flags;
};
inline constexpr WORD kLineChangeInserted = 0x0004;

struct RecordedPosition {
  LONG& line;
  WORD& column;
};
// A split of line L at column C moves positions beyond C to line L + 1 and those on line L + 1
// right by the n characters put before them; `countInserted` also moves lines below an inserted
// line down by one.
void FollowLineInsert(RecordedPosition at, const LineChange& change, LONG n, bool countInserted);
// Characters of line L joined behind those of line L - 1 (a moved up after b; c held back), or
// with `wholeLine` line L removed into L - 1.
void FollowLineRemove(RecordedPosition at, LONG l, LONG a, LONG b, LONG c, BOOL wholeLine);

// One step that can be taken back; its virtual operations keep the slot order of the records.
class CUndoItem : public FObject {
 public:
  // Captures the caret state from the list's edit state and links the record in as the newest.
  virtual EditState* Record(CUndoList* list);
  virtual BOOL Merge(CUndoList* list, CUndoItem* newer);
  virtual int GetKind() = 0;
  virtual BOOL Undo(const EngineContext& ctx, const PageMetricsRecord* metrics) = 0;
  virtual void AdjustForLineInsert(const LineChange& change, LONG count);
  virtual void AdjustForLineRemove(LONG lineChange, LONG a, LONG b, LONG c, BOOL wholeLine);
  // Whether the record has nothing left to take back: once its Undo succeeded. A failed Undo
  // keeps the step for another try.
  virtual BOOL IsSpent();

  LONG line = 0;
  WORD column = 0;
  SHORT viewY = 0;
  WORD font = 0;
  BYTE style = 0, colour = 0, spacing = 0, alignment = 0;

 protected:
  BOOL undone = 0;

  ~CUndoItem() = default;
};

class CUndoList final : public FObList {
 public:
  CUndoList(const EngineContext& ctx);
  void Destroy(unsigned flags) override;
  // Records one step: destroyed while an undo runs, else linked in; the oldest beyond the depth go.
  // A record that could not be made comes as null and is ignored.
  void Add(CUndoItem* record);
  // Takes back up to n + 1 steps, newest first; the result of the last record's Undo (0 without
  // records).
  BOOL Undo(LONG n, const PageMetricsRecord* metrics);
  void Link(CUndoItem* record);
  void Clear();
  void SetDepth(LONG depth);
  void TrimToOne();
  SHORT Depth() const { return depth_; }
  CUndoItem* Newest() const;
  // The record `index` steps back from the newest, or null.
  CUndoItem* At(LONG index) const { return static_cast<CUndoItem*>(FObList::At(index)); }
  EditState* State() const { return context.state; }
  BOOL busy = 0;
  // What the records' Undo works on.
  struct Context {
    Document* document;
    EditState* state;
    TextHeap* heap;
    Selection* selection;
    HWND window;
  } context;

 private:
  void TrimTo(LONG count);
  SHORT depth_ = 10;
};

}  // namespace richpane
