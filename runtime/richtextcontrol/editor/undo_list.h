// The undo list of a document: its records (newest first) and the depth that bounds them. The
// record classes come with editing; here is their common base.
#pragma once
#include "containers.h"
#include "document_records.h"

namespace richpane {

class CUndoList;

// One step that can be taken back; its virtual operations keep the slot order of the records.
class CUndoItem : public FObject {
 public:
  // Captures the caret state from the list's edit state and links the record in as the newest.
  virtual EditState* Record(CUndoList* list);
  virtual BOOL Merge(CUndoList* list, CUndoItem* newer);
  virtual int GetKind() = 0;
  virtual BOOL Undo(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                    const PageMetricsRecord* metrics) = 0;
  virtual void AdjustForLineInsert(LONG lineChange, LONG count);
  virtual void AdjustForLineRemove(LONG lineChange, LONG a, LONG b, LONG c, BOOL wholeLine);
  virtual BOOL IsSpent();

  LONG line = 0;
  WORD column = 0;
  SHORT viewY = 0;
  WORD font = 0;
  BYTE style = 0, colour = 0, spacing = 0, alignment = 0;

 protected:
  ~CUndoItem() = default;
};

class CUndoList final : public FObList {
 public:
  CUndoList(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection);
  void Destroy(unsigned flags) override;
  // Records one step: destroyed while an undo runs, else linked in; the oldest beyond the depth go.
  void Add(CUndoItem* record);
  void Link(CUndoItem* record);
  void Clear();
  void SetDepth(LONG depth);
  void TrimToOne();
  SHORT Depth() const { return depth_; }
  CUndoItem* Newest() const;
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
