// An engine window with undo recording whose document is written through the store, edited by
// calling the editing operations directly and read back line by line.
#pragma once
#include "paint_fixture.h"

#include "editing.h"
#include "layout/columns.h"
#include "store_check.h"
#include "undo_list.h"

#include "win32/msgbox.h"
#include "layout/engine_message_ids.h"

#include <string>
#include <vector>

namespace richpane::editor_test {

using namespace engine_ids;

// Sets up a window in insert mode without word wrap, lets a test write paragraphs into its
// document, and calls the editing operations on it directly instead of sending keys. Build comes
// first and places the caret, CaretTo moves it later, and Texts reads the result back. TearDown
// checks the document store after each test.
class EditFixture : public PaintFixture {
 protected:
  EditFixture() { engineStyle = 0x200; }
  void SetUp() override {
    PaintFixture::SetUp();
    s().displayFlags = WORD((s().displayFlags | 0x0001) & ~0x0002);  // insert mode, no word wrap
    qv::msgbox::ResetBeeps();
  }
  void TearDown() override {
    // The check must come before the base class's TearDown, while the document still exists.
    EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
    PaintFixture::TearDown();
  }

  // Paragraphs before the document's last line, laid out, the caret at (column, line).
  void Build(const std::vector<std::u16string>& paragraphs, DWORD caretLine = 0, WORD column = 0) {
    for (const auto& p : paragraphs) Paragraph(p);
    LayOut(caretLine);
    s().caretColumn = column;
    // The x position is worked out from the caret fields in the state, so the column has to be set
    // first.
    s().caretX = CaretColumnToX(EngineContext{nullptr, d(), &s(), heap()});
  }
  // Counts from 0 at the first line. The number must be below the line count, because the lines
  // form a ring and Next on the last one leads back to the first.
  CellPos LineAt(DWORD number) {
    CellPos pos = First();
    while (number--) pos = Line(pos).Next();
    return pos;
  }
  std::u16string TextOf(CellPos pos) {
    LineRecord line = Line(pos);
    if (!line.text) return u"";
    auto* chars = static_cast<const char16_t*>(TextHeapLock(heap(), line.text));
    // The last line's count includes the end mark, so a last line with a count of 1 reads as
    // empty.
    std::u16string text(chars, pos == kLastLine ? line.charCount - 1 : line.charCount);
    TextHeapUnlock(heap(), line.text);
    return text;
  }
  // Every line's text, the last line without its end mark.
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (CellPos pos = First();; pos = Line(pos).Next()) {
      texts.push_back(TextOf(pos));
      // Tested after the push, so the last line is included and the walk stops before going round
      // the ring.
      if (pos == kLastLine) break;
    }
    return texts;
  }
  // Stops at the first character whose result is not 1 and returns that result. The store is
  // checked after each accepted character, so a failure names the one that caused it.
  int Type(const std::u16string& text) {
    for (char16_t c : text) {
      int result = InsertTypedChar(EngineContext{editor, d(), &s(), heap(), &data->selection}, c, 1);
      if (result != 1) return result;
      EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "") << "after " << char(c);
    }
    return 1;
  }
  int Return(int paragraphEnd = 1) {
    return InsertParagraphBreak(EngineContext{editor, d(), &s(), heap(), &data->selection}, 1, 1, 1, paragraphEnd);
  }
  int Delete() { return DeleteCharAtCaret(EngineContext{editor, d(), &s(), heap(), &data->selection}, 1); }
  int Backspace() { return DeleteCharBeforeCaret(EngineContext{editor, d(), &s(), heap(), &data->selection}, 1); }
  // The line's number, its cell position, the column and the x position describe one caret and are
  // changed together.
  void CaretTo(WORD column, DWORD line) {
    CellPos pos = LineAt(line);
    s().caretLine = line, s().caretLineBlock = pos.block, s().caretLineOffset = pos.offset;
    s().caretColumn = column;
    s().caretX = CaretColumnToX(EngineContext{nullptr, d(), &s(), heap()});
  }
  LRESULT Send(UINT message, WPARAM wParam = 0) { return SendMessageW(editor, message, wParam, 0); }
  std::vector<LRESULT> UndoKinds() {
    std::vector<LRESULT> kinds;
    for (WPARAM i = 0;; ++i) {
      LRESULT k = Send(IWM_GETUNDOKIND, i);
      // A negative answer marks the end of the undo list.
      if (k < 0) return kinds;
      kinds.push_back(k);
    }
  }
  bool Told(WORD code) {
    for (const Note& n : Recorded().notes)
      if (n.code == code) return true;
    return false;
  }
  int Count(WORD code) {
    int count = 0;
    for (const Note& n : Recorded().notes) count += n.code == code;
    return count;
  }
};

}  // namespace richpane::editor_test
