// What rendering and block deletion share: the selection's segments, lines read whole, the
// wait cursor of long operations and the field texts.
#pragma once
#include "caret_states.h"
#include "document_records.h"

#include <string>
#include <vector>
#include "engine_context.h"

namespace richpane {

// A line's record, text and runs, copied out of the store.
struct LineContent {
  CellPos pos;
  LineRecord line;
  std::u16string text;
  std::vector<RunRecord> runs;

  bool Ends(WORD flag) const { return (line.flags & flag) != 0; }
};
LineContent ReadLineContent(Document* document, TextHeap* heap, CellPos pos);
// The line with the given number, found from the caret line.
CellPos LineByNumber(const EngineContext& ctx, DWORD number);

// The characters a field record holds after its fixed part; and what a reader sees of a field
// run: a bound field's value from the field table, another field's own characters.
std::u16string FieldRecordText(TextHeap* heap, TextHandle field);
std::u16string FieldShownText(const EngineContext& ctx, const RunRecord& run);

// The wait cursor for the length of a long operation, unless the window is an in-place field
// editor (or, with `panes`, a header or footer editor).
class WaitCursor {
 public:
  WaitCursor(const EditState* state, bool panes);
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_ = nullptr;
  bool shown_ = false;
};

}  // namespace richpane
