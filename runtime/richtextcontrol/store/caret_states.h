// The caret-state stack of a document: what IWM_PUSHSTATE saves of the caret, the selection, the
// view and the search, and IWM_POPSTATE gives back.
#pragma once
#include "containers.h"
#include "document_records.h"

#include <vector>
#include "engine_context.h"

namespace richpane {

struct CaretState {
  SearchState search;
  Selection selection;  // its display bands are a copy of the element's own
  WORD caretLineOffset, caretLineBlock;
  LONG horizontalOrigin, savedHorizontalOrigin;
  DWORD viewTopLow, viewTopHigh;
  DWORD topLine;
  WORD topLineOffset, topLineBlock;
  DWORD viewOffsetLow, viewOffsetHigh;
  LONG topLinePart;
  WORD caretPage;
  WORD caretColumn;
  BYTE columnCarried[2];
  BYTE reserved1638[2];
  LONG caretX;
  DWORD caretLine;
  SHORT caretY;
  WORD runKind;
  BYTE style, colour, spacing, alignment;
  WORD font;
  SHORT caretMetric;
  WORD caretHeight, caretWidth;
  WORD flags;  // packed, see caret_states.cpp
  SHORT sizingHandle;
  RECT xorFrame, pictureFrame;
  WORD pictureFrameWord;
  BYTE reserved1702[10];
};
static_assert(sizeof(CaretState) == 1712 && offsetof(CaretState, selection) == 1568 &&
              offsetof(CaretState, caretLineOffset) == 1592 && offsetof(CaretState, caretX) == 1640 &&
              offsetof(CaretState, flags) == 1664 && offsetof(CaretState, xorFrame) == 1668);

// The stack's elements and the one scratch element a push is built in.
struct CaretStateStack {
  GlobalArray elements;
  CaretState scratch;
};

// The stack is made on the first push. Result: the element's index, kArrayFailed when no memory.
WORD PushCaretState(Document* document, EditState* state, const Selection* selection, const SearchState* search);
// 1 when the top element was restored and removed, 0 on an empty or missing stack.
BOOL PopCaretState(const EngineContext& ctx, SearchState* search);
// Every element (with its bands) and the stack.
void FreeCaretStates(Document* document);

// One segment of a selection: two positions in either order.
struct SegmentEnds {
  WORD firstColumn;
  DWORD firstLine;
  WORD secondColumn;
  DWORD secondLine;

  bool Empty() const { return firstLine == secondLine && firstColumn == secondColumn; }
  // The ends with the upper (then the left) one first.
  SegmentEnds Ordered() const;
};
static_assert(sizeof(SegmentEnds) == 16 && offsetof(SegmentEnds, secondColumn) == 8 &&
              offsetof(SegmentEnds, secondLine) == 12);

// The selection's first segment and, in a column block, the further ones of its node chain.
std::vector<SegmentEnds> SelectionSegments(const EditState* state, const Selection* selection);

// Copies and frees of a selection's band chain (host allocator); a failed copy gives no chain.
SelectionSegment* CopySegments(const SelectionSegment* first);
void FreeSegments(SelectionSegment* first);

}  // namespace richpane
