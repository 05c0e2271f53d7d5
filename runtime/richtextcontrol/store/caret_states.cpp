/*
 * Saves and restores the caret, view, selection and search of a document as a stack of CaretState
 * elements. A push fills the stack's scratch element and inserts it into a growable array; a pop
 * copies the last element back through the same scratch and removes it. Exchange and the packed
 * flag table serve both directions, so saving and restoring cover the same fields. Each element
 * owns its chain of selection bands, which passes to the live selection on a pop and is otherwise
 * freed with the stack.
 */
#include "caret_states.h"

#include "qvbase.h"

#include <cstring>

namespace richpane {

namespace {

// Packed flags of an element and the bits they stand for.
struct PackedBit {
  WORD packed;
  WORD EditState::*word;
  WORD bit;
};
constexpr PackedBit kPacked[] = {
    {0x0001, &EditState::stateFlags, 0x0002},     {0x0002, &EditState::stateFlags, 0x0008},
    {0x0004, &EditState::stateFlags, 0x0200},     {0x0008, &EditState::stateFlags, 0x0400},
    {0x0010, &EditState::stateFlags, 0x0800},     {0x0020, &EditState::transientFlags, 0x0002},
    {0x0040, &EditState::transientFlags, 0x0040}, {0x0080, &EditState::transientFlags, 0x0200},
    {0x0100, &EditState::transientFlags, 0x0400}, {0x0200, &EditState::transientFlags, 0x0800},
    {0x0400, &EditState::transientFlags, 0x1000}, {0x0800, &EditState::transientFlags, 0x2000},
    {0x1000, &EditState::modeFlags, 0x1000},
};

// Gathers flags from three state words into one. With 0x0008 set in stateFlags and 0x0040 in
// transientFlags, the result is 0x0002 | 0x0040 = 0x0042.
WORD Pack(const EditState* s) {
  WORD packed = 0;
  for (const PackedBit& b : kPacked)
    if (s->*b.word & b.bit) packed |= b.packed;
  return packed;
}

void Unpack(EditState* s, WORD packed) {
  // A bit missing from the packed word is cleared, not left as it was; bits outside the table keep
  // their current value.
  for (const PackedBit& b : kPacked) s->*b.word = WORD((packed & b.packed) ? s->*b.word | b.bit : s->*b.word & ~b.bit);
}

// The fields the element keeps, in one place for both directions.
void Exchange(EditState& s, CaretState& e, bool toElement) {
  // Generic because the field types differ, from BYTE to RECT. A field added to the list below is
  // saved and restored together.
  auto move = [toElement](auto& field, auto& kept) {
    if (toElement) kept = field;
    else field = kept;
  };
  move(s.caretLineOffset, e.caretLineOffset);
  move(s.caretLineBlock, e.caretLineBlock);
  move(s.horizontalOrigin, e.horizontalOrigin);
  move(s.savedHorizontalOrigin, e.savedHorizontalOrigin);
  move(s.viewTopLow, e.viewTopLow);
  move(s.viewTopHigh, e.viewTopHigh);
  move(s.viewOnlyTopLine, e.topLine);
  move(s.viewOnlyTopOffset, e.topLineOffset);
  move(s.viewOnlyTopBlock, e.topLineBlock);
  move(s.viewOffsetLow, e.viewOffsetLow);
  move(s.viewOffsetHigh, e.viewOffsetHigh);
  move(s.caretPage, e.caretPage);
  move(s.caretColumn, e.caretColumn);
  move(s.caretX, e.caretX);
  move(s.caretLine, e.caretLine);
  move(s.caretY, e.caretY);
  move(s.caretRunKind, e.runKind);
  move(s.caretStyle, e.style);
  move(s.caretColour, e.colour);
  move(s.caretSpacing, e.spacing);
  move(s.caretAlignment, e.alignment);
  move(s.caretFont, e.font);
  move(s.caretMetric, e.caretMetric);
  move(s.caretHeight, e.caretHeight);
  move(s.caretWidth, e.caretWidth);
  move(s.sizingHandle, e.sizingHandle);
  move(s.xorFrame, e.xorFrame);
  move(s.pictureFrame, e.pictureFrame);
  move(s.pictureFrameWord, e.pictureFrameWord);
  // The element holds this as a LONG, so it goes through a local and is cut to 16 bits on the way
  // back.
  LONG part = s.topLinePart;
  move(part, e.topLinePart);
  s.topLinePart = WORD(part);
}

CaretStateStack* MakeStack() {
  auto* stack = static_cast<CaretStateStack*>(HostAlloc(sizeof(CaretStateStack)));
  if (!stack) return nullptr;
  std::memset(stack, 0, sizeof *stack);
  // Must match CaretState, since the pop and the final free index the block as an array of that
  // type.
  stack->elements.elementSize = sizeof(CaretState);
  stack->elements.growthStep = 1;
  return stack;
}

}  // namespace

SegmentEnds SegmentEnds::Ordered() const {
  bool swap = firstLine > secondLine || (firstLine == secondLine && firstColumn > secondColumn);
  return swap ? SegmentEnds{secondColumn, secondLine, firstColumn, firstLine} : *this;
}

std::vector<SegmentEnds> SelectionSegments(const EditState* s, const Selection* selection) {
  std::vector<SegmentEnds> list{
      {selection->firstColumn, selection->firstLine, selection->secondColumn, selection->secondLine}};
  if (!(s->stateFlags & kStateColumnBlock)) return list;
  for (const SelectionSegment* node = selection->segments; node; node = node->next) {
    SegmentEnds ends;
    // A band holds the bytes of a SegmentEnds, whose 16-byte layout the header asserts. The ends
    // stay in stored order; Ordered sorts them.
    std::memcpy(&ends, node->band, sizeof ends);
    list.push_back(ends);
  }
  return list;
}

SelectionSegment* CopySegments(const SelectionSegment* first) {
  SelectionSegment* head = nullptr;
  // Points at the link to fill next, so the first node needs no special case.
  SelectionSegment** tail = &head;
  for (const SelectionSegment* s = first; s; s = s->next) {
    auto* copy = static_cast<SelectionSegment*>(HostAlloc(sizeof(SelectionSegment)));
    if (!copy) {
      FreeSegments(head);
      return nullptr;
    }
    std::memcpy(copy->band, s->band, sizeof copy->band);
    // Ends the chain before it is linked in, so that FreeSegments can walk a partial copy after a
    // failure.
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
  return head;
}

void FreeSegments(SelectionSegment* first) {
  while (first) {
    SelectionSegment* next = first->next;
    HostFree(first);
    first = next;
  }
}

WORD PushCaretState(Document* d, EditState* state, const Selection* selection, const SearchState* search) {
  if (!d->caretStateStack && !(d->caretStateStack = MakeStack())) return kArrayFailed;
  CaretState& e = d->caretStateStack->scratch;
  e.search = *search;
  e.selection = *selection;
  // The element needs its own bands, because the live selection may free or change its chain while
  // the state is stacked.
  e.selection.segments = CopySegments(selection->segments);
  Exchange(*state, e, true);
  e.flags = Pack(state);
  WORD index = GlobalArrayInsert(&d->caretStateStack->elements, &e);
  // No element took over the copied bands, so they are freed here.
  if (index == kArrayFailed) FreeSegments(e.selection.segments);
  return index;
}

BOOL PopCaretState(const EngineContext& ctx, SearchState* search) {
  Selection* selection = ctx.selection;
  CaretStateStack* stack = ctx.document->caretStateStack;
  if (!stack || stack->elements.count == 0) return 0;
  // The last element is the top: with three stacked, index 2.
  WORD top = WORD(stack->elements.count - 1);
  auto* elements = static_cast<const CaretState*>(GlobalLock(stack->elements.block));
  if (!elements) return 0;
  CaretState& e = stack->scratch;
  // Copied out so that the block can be unlocked before the removal below changes the array.
  std::memcpy(&e, &elements[top], sizeof e);
  GlobalUnlock(stack->elements.block);
  *search = e.search;
  // Frees the live selection's bands before the assignment overwrites the only pointer to them
  // here.
  FreeSegments(selection->segments);
  *selection = e.selection;  // the element's bands become the selection's
  Exchange(*ctx.state, e, false);
  Unpack(ctx.state, e.flags);
  // Removes the element without freeing its bands, which the selection now owns.
  GlobalArrayRemoveAt(&stack->elements, top);
  return 1;
}

void FreeCaretStates(Document* d) {
  CaretStateStack* stack = d->caretStateStack;
  if (!stack) return;
  // An empty stack has no bands to free, so its block is not locked.
  if (auto* elements = static_cast<CaretState*>(stack->elements.count ? GlobalLock(stack->elements.block) : nullptr)) {
    for (WORD i = 0; i < stack->elements.count; ++i) FreeSegments(elements[i].selection.segments);
    GlobalUnlock(stack->elements.block);
  }
  GlobalArrayRelease(&stack->elements);
  HostFree(stack);
  // Lets a later push make a new stack.
  d->caretStateStack = nullptr;
}

}  // namespace richpane
