// One engine window over a document of a few paragraphs, for the text, selection, find and
// mouse tests.
#pragma once
#include "editor_fixture.h"

#include "store_check.h"
#include "layout/engine_message_ids.h"

#include <string>
#include <vector>

namespace richpane::editor_test {

using namespace engine_ids;

class TextDocument : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    editor = Editor();
    data = EditorFixture::View(editor).data;
  }
  void TearDown() override {
    DestroyWindow(editor);
    EditorFixture::TearDown();
  }
  EditState& s() { return data->state; }
  Document* d() { return &data->document; }
  TextHeap* heap() { return s().heap; }
  Selection* sel() { return &data->selection; }

  // The paragraphs before the last line; the caret then at the document's start.
  void Paragraphs(const std::vector<std::u16string>& texts) {
    AddParagraphs(editor, data, texts);
    SendMessageW(editor, IWM_CARETTODOCSTART, 0, 0);
    Recorded().notes.clear();
  }
  void Caret(WORD column, LONG line) { SendMessageW(editor, IWM_SETCARETPOS, column, line); }
  void Select(WORD firstColumn, DWORD firstLine, WORD secondColumn, DWORD secondLine) {
    *sel() = Selection{firstColumn, firstLine, secondColumn, secondLine, nullptr};
    s().stateFlags |= kStateSelection;
  }
  std::string StoreFaults() { return CheckDocumentStore(d(), &s(), heap()); }
  // A new editor in place of the current one.
  void Restart(DWORD engineStyle = 0) {
    DestroyWindow(editor);
    editor = Editor(engineStyle);
    data = EditorFixture::View(editor).data;
  }

  HWND editor = nullptr;
  EditWindowData* data = nullptr;
};

}  // namespace richpane::editor_test
