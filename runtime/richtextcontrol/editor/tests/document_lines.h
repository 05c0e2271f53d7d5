// Documents for the editor's tests: paragraphs put in front of the end mark's line directly in
// the store, each in the caret format, measured and laid out, with the document height summed.
#pragma once
#include "cells.h"
#include "document_records.h"
#include "layout/measuring.h"
#include "lines.h"
#include "runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace richpane::editor_test {

inline void AddDocumentLines(HWND editor, EditWindowData* data, const std::vector<std::u16string>& texts) {
  Document* d = &data->document;
  EditState* s = &data->state;
  TextHeap* heap = s->heap;
  for (const std::u16string& text : texts) {
    CellPos pos = kLastLine;
    ASSERT_EQ(InsertEmptyLine(editor, d, s, heap, &pos, 0, kLineParagraphEnd | kLineLaidOut), 1);
    LineRecord line = ReadLine(d, heap, pos);
    ReleaseLockCaches(d, heap);
    line.text = ReserveLineText(editor, d, s, heap, line.text, DWORD(text.size()));
    ASSERT_NE(line.text, 0u);
    text.copy(static_cast<char16_t*>(TextHeapLock(heap, line.text)), text.size());
    TextHeapUnlock(heap, line.text);
    line.charCount = WORD(text.size());
    WriteLine(d, heap, pos, line);
    ReleaseLockCaches(d, heap);
    s->caretLineBlock = pos.block, s->caretLineOffset = pos.offset, s->caretColumn = 0;
    ASSERT_EQ(ExtendRunForInsert(editor, d, s, heap, pos, WORD(text.size())), 1);
    MeasureLineHeight(d, s, heap, pos, 0);
  }
  LONGLONG height = 0;
  CellPos pos = kLastLine;
  do {
    LineRecord line = ReadLine(d, heap, pos);
    ReleaseLockCaches(d, heap);
    height += line.heightAbove + line.heightBelow;
    pos = line.Next();
  } while (!(pos == kLastLine));
  s->documentHeightLow = DWORD(height);
}

}  // namespace richpane::editor_test
