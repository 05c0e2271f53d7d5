// An engine window whose document is written through the store's operations and laid out line
// by line, painted through WM_PAINT into recorded memory DCs.
#pragma once
#include "../../store/tests/store_fixture.h"
#include "editor_fixture.h"

#include "measuring.h"
#include "test_folders.h"
#include "text_heap.h"

#include <cstring>

#include "win32/gdi_test.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace richpane::editor_test {

using store_test::Format;

// Creates an engine window, fills its document through store operations instead of keystrokes, and
// records the GDI calls of a paint. A test adds paragraphs and runs, calls LayOut so that the
// lines have heights and the caret has a place, then takes a Canvas and passes it to Paint.
// Handles and positions stay valid for the test, but a LineRecord is a copy, so it has to be read
// again after a change. The helpers release the heap's lock caches after their reads and writes.
class PaintFixture : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    editor = Editor(engineStyle);
    MoveWindow(editor, 0, 0, kWidth, kHeight, FALSE);
    data = View(editor).data;
    // Drops the notifications sent while the window was created and sized, so a test sees just
    // those it causes.
    Recorded().notes.clear();
  }
  void TearDown() override {
    // The DCs go first, because GDI does not delete a bitmap that is still selected into a DC.
    for (HDC dc : canvases) DeleteDC(dc);
    for (HBITMAP b : bitmaps) DeleteObject(b);
    EditorFixture::TearDown();
  }

  EditState& s() { return data->state; }
  Document* d() { return &data->document; }
  TextHeap* heap() { return data->state.heap; }

  WORD Font(const WCHAR* face, SHORT quarterPoints, BYTE style = 0) {
    return WORD(d()->fontTable->AddEntry(face, quarterPoints, style, 0));
  }
  // A paragraph before the document's last line.
  CellPos Paragraph(const std::u16string& text, Format f = {0, 0, 0, 0}) {
    return store_test::AddParagraphToStore(EngineContext{editor, d(), &s(), heap()}, kLastLine, text, f);
  }
  void Append(CellPos line, const std::u16string& text, Format f) {
    // The line's current length is the column to type at; the caches are released before the store
    // changes the same line.
    LineRecord record = ReadLine(d(), heap(), line);
    ReleaseLockCaches(d(), heap());
    store_test::TypeIntoStore(EngineContext{editor, d(), &s(), heap()}, line, record.charCount, text, f);
  }
  // An object character (1 field, 4 picture) in a run of `kind` holding `record`.
  void AppendObject(CellPos line, WCHAR ch, WORD kind, TextHandle record) {
    WORD column = Line(line).charCount;
    Append(line, std::u16string(1, ch), {kind, 0, 0, 0});
    WORD start = 0;
    CellPos pos{};
    ASSERT_TRUE(FindRunAtPosition(d(), heap(), line, column, &start, &pos));
    RunRecord run = ReadRun(d(), heap(), pos);
    ASSERT_EQ(start, column);
    ASSERT_EQ(run.length, 1);
    ASSERT_EQ(run.kind, kind);
    run.SetObject(record);
    WriteRun(d(), heap(), pos, run);
    ReleaseLockCaches(d(), heap());
  }
  TextHandle Record(const void* head, size_t size, const std::u16string& text = u"") {
    TextHandle h = TextHeapAlloc(heap(), DWORD(size + 2 * text.size()));
    auto* p = static_cast<BYTE*>(TextHeapLock(heap(), h));
    std::memcpy(p, head, size);
    std::memcpy(p + size, text.data(), 2 * text.size());
    TextHeapUnlock(heap(), h);
    return h;
  }
  // A 40x20 line-drawing object after the line's text, its parts chained in the order given.
  void AppendLineDrawing(CellPos line, std::vector<LineDrawingPart> parts) {
    TextHandle next{};
    // Goes from the last part to the first, since each part stores the handle of the one after it;
    // the last part keeps the null handle that ends the chain.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      part->next = next;
      next = Record(&*part, sizeof *part);
    }
    LineDrawingRecord object{{0, 0, 0}, 40, 20, 0, {}, {}};
    std::memcpy(object.firstPart, &next, sizeof next);
    AppendObject(line, u'\x05', kRunLineDrawing, Record(&object, sizeof object));
  }
  void SetFlags(CellPos line, WORD set, WORD clear = 0) {
    LineRecord record = ReadLine(d(), heap(), line);
    // Bits are set before others are cleared, so a bit given in both arguments ends up clear.
    record.flags = WORD((record.flags | set) & ~clear);
    WriteLine(d(), heap(), line, record);
    ReleaseLockCaches(d(), heap());
  }
  LineRecord Line(CellPos pos) {
    LineRecord line = ReadLine(d(), heap(), pos);
    ReleaseLockCaches(d(), heap());
    return line;
  }
  // The lines form a ring: the one after the last line is the document's first.
  CellPos First() { return Line(kLastLine).Next(); }
  // Every line measured and laid out; the caret on `caretLine` at view y `caretY`.
  void LayOut(DWORD caretLine = 0, SHORT caretY = 0) {
    DWORD number = 0;
    for (CellPos pos = First();; pos = Line(pos).Next(), ++number) {
      AddDocumentHeight(&s(), MeasureLineHeight(EngineContext{nullptr, d(), &s(), heap()}, pos, FALSE));
      SetFlags(pos, kLineLaidOut);
      if (number == caretLine) {
        s().caretLineBlock = pos.block;
        s().caretLineOffset = pos.offset;
      }
      if (pos == kLastLine) break;
    }
    s().caretLine = caretLine;
    s().caretY = caretY;
    s().caretColumn = 0;
    ReleaseLockCaches(d(), heap());
  }
  // Laid out with the caret on the selection's second end.
  void SelectLaidOut(DWORD firstLine, WORD firstColumn, DWORD secondLine, WORD secondColumn) {
    LayOut(secondLine);
    s().caretColumn = secondColumn;
    data->selection.firstLine = firstLine, data->selection.firstColumn = firstColumn;
    data->selection.secondLine = secondLine, data->selection.secondColumn = secondColumn;
    s().stateFlags |= kStateSelection;
  }
  LONG HeightOf(CellPos pos) {
    LineRecord line = Line(pos);
    return line.heightAbove + line.heightBelow;
  }

  HDC Canvas(int width = kWidth, int height = kHeight) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with the new memory DC: that one starts with a
    // monochrome bitmap and would yield another.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    // Black differs from the white window background, so pixels that a paint leaves out can be
    // seen.
    FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    canvases.push_back(dc);
    bitmaps.push_back(bitmap);
    return dc;
  }
  // WM_PAINT with a DC, as a host paints the window into its own.
  std::vector<qv::gdi::DrawnItem> Paint(HDC dc) {
    qv::gdi::StartRecording(dc);
    SendMessageW(editor, WM_PAINT, WPARAM(dc), 0);
    qv::gdi::StopRecording(dc);
    // Runs after each paint, so a paint that damages the document fails the test even if its
    // drawing is right.
    EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
    return qv::gdi::Recorded(dc);
  }
  static std::vector<qv::gdi::DrawnItem> Calls(const std::vector<qv::gdi::DrawnItem>& items, const std::string& call) {
    std::vector<qv::gdi::DrawnItem> found;
    for (const auto& item : items)
      if (item.call == call) found.push_back(item);
    return found;
  }
  void WritePicture(HDC dc, const std::string& name) {
    EXPECT_TRUE(qv::gdi::WriteDcPng(dc, (qv::test::OutputFolder() / name).string()));
  }

  static constexpr int kWidth = 480, kHeight = 300;
  DWORD engineStyle = 0;  // set before SetUp
  HWND editor = nullptr;
  EditWindowData* data = nullptr;
  std::vector<HDC> canvases;
  std::vector<HBITMAP> bitmaps;
};

}  // namespace richpane::editor_test
