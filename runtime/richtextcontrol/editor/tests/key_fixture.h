// An engine window over a document of a few paragraphs, driven by its key and scroll messages
// with the modifier keys set as a person holds them.
#pragma once
#include "editor_fixture.h"

#include "keys.h"
#include "layout/downward.h"
#include "lines.h"
#include "runs.h"
#include "text_heap.h"

#include "win32/msgbox.h"
#include "win32/user_test.h"
#include "layout/engine_message_ids.h"

#include <string>
#include <vector>

namespace richpane::editor_test {

using namespace engine_ids;

class Keys : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    qv::user::ResetInput();
    qv::msgbox::ResetBeeps();
  }
  void TearDown() override {
    qv::user::ResetInput();
    if (editor) DestroyWindow(editor);
    EditorFixture::TearDown();
  }
  void Open(const std::vector<std::u16string>& lines, DWORD style = 0) {
    editor = Editor(style);
    data = View(editor).data;
    AddParagraphs(editor, data, lines);
    SendMessageW(editor, IWM_CARETTODOCSTART, 0, 0);
    Recorded().notes.clear();
  }
  EditState& s() { return data->state; }
  Selection& sel() { return data->selection; }
  void Down(WORD key) { SendMessageW(editor, WM_KEYDOWN, key, 0); }
  void Up(WORD key) { SendMessageW(editor, WM_KEYUP, key, 0); }
  void Press(WORD key) {
    Down(key);
    Up(key);
  }
  // A key with modifiers held for its length.
  void Press(WORD key, bool shift, bool ctrl) {
    qv::user::SetKeyDown(VK_SHIFT, shift);
    qv::user::SetKeyDown(VK_CONTROL, ctrl);
    Press(key);
    qv::user::SetKeyDown(VK_SHIFT, false);
    qv::user::SetKeyDown(VK_CONTROL, false);
  }
  void CaretTo(WORD column, LONG line) {
    SendMessageW(editor, IWM_SETCARETPOS, column, line);
    s().rememberedX = s().caretX;
    Recorded().notes.clear();
  }
  void Scroll(UINT message, WORD code, WORD position = 0) {
    SendMessageW(editor, message, MAKEWPARAM(code, position), 0);
  }
  // The cell of line n (from 0).
  CellPos LineAt(DWORD n) {
    CellPos pos = ReadLineUnlocked(&data->document, s().heap, kLastLine).Next();
    for (DWORD i = 0; i < n; ++i) pos = ReadLineUnlocked(&data->document, s().heap, pos).Next();
    return pos;
  }
  // Each line's top in the document, then the last line's bottom.
  std::vector<LONGLONG> LineTops() {
    std::vector<LONGLONG> tops{0};
    for (DWORD n = 0; n < s().lineCount; ++n)
      tops.push_back(tops.back() + LineHeightOf(ReadLineUnlocked(&data->document, s().heap, LineAt(n))));
    return tops;
  }
  // The caret line is a line of the document at the caret's cell, inside the view where it fits,
  // and the view's top stands caret y above that line's top.
  void CheckCaretLineInView(const std::vector<LONGLONG>& tops, const std::string& name) {
    ASSERT_LT(s().caretLine, s().lineCount) << name;
    const LONG h = LONG(tops[s().caretLine + 1] - tops[s().caretLine]);
    ASSERT_EQ(LineAt(s().caretLine), (CellPos{s().caretLineBlock, s().caretLineOffset})) << name;
    ASSERT_GE(s().caretY, 0) << name;
    if (h <= s().viewRect.bottom) {
      ASSERT_LE(s().caretY + h, s().viewRect.bottom) << name;
    }
    ASSERT_EQ(LONGLONG(s().viewTopLow), tops[s().caretLine] - s().caretY) << name;
  }
  // Changes a line's record in place (the document height follows its height).
  template <typename Change>
  void ChangeLine(DWORD n, Change change) {
    CellPos pos = LineAt(n);
    LineRecord line = ReadLine(&data->document, s().heap, pos);
    LONG before = line.heightAbove + line.heightBelow;
    change(line);
    s().documentHeightLow += line.heightAbove + line.heightBelow - before;
    WriteLine(&data->document, s().heap, pos, line);
    ReleaseLockCaches(&data->document, s().heap);
  }
  // The character 4 at `column` (not 0) of line n becomes a picture 40 pixels wide.
  void MakePicture(DWORD n, WORD column) {
    Document* d = &data->document;
    TextHeap* heap = s().heap;
    const CellPos pos = LineAt(n);
    const CellPos run = ReadLineUnlocked(d, heap, pos).FirstRun();
    ASSERT_EQ(SplitRunAt(EngineContext{editor, d, &s(), heap}, pos, run, column), 1);
    const CellPos picture = ReadRunUnlocked(d, heap, run).Next();
    ASSERT_EQ(SplitRunAt(EngineContext{editor, d, &s(), heap}, pos, picture, 1), 1);
    TextHandle object = TextHeapAlloc(heap, sizeof(PictureObject));
    auto* p = static_cast<PictureObject*>(TextHeapLock(heap, object));
    *p = PictureObject{};
    p->displayWidth = 40, p->heightAbove = 10;
    TextHeapUnlock(heap, object);
    RunRecord r = ReadRun(d, heap, picture);
    r.kind = kRunPicture;
    r.SetObject(object);
    WriteRun(d, heap, picture, r);
    ReleaseLockCaches(d, heap);
    AddDocumentHeight(&s(), MeasureLineHeight(EngineContext{nullptr, d, &s(), heap}, pos, 0));
  }
  std::u16string TextOf(DWORD n) {
    LineRecord line = ReadLineUnlocked(&data->document, s().heap, LineAt(n));
    if (!line.text) return u"";
    auto* chars = static_cast<const char16_t*>(TextHeapLock(s().heap, line.text));
    std::u16string text(chars, line.charCount);
    TextHeapUnlock(s().heap, line.text);
    return text;
  }
  // Runs the thread's queue as a message loop does.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  HWND editor = nullptr;
  EditWindowData* data = nullptr;
};

}  // namespace richpane::editor_test
