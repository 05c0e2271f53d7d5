// A document store of an engine window under a recording parent, measured with the synthetic
// font, for the store's and the layout's tests.
#pragma once
#include "cells.h"
#include "colour_table.h"
#include "devices.h"
#include "document_store.h"
#include "font_table.h"
#include "lines.h"
#include "runs.h"
#include "store_check.h"
#include "text_heap.h"

#include "win32/gdi_test.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>
#include "engine_context.h"

namespace richpane::store_test {

// One list shared by all tests of the binary, holding the notification codes in the order the
// parent got them. SetUp empties it before and after building the store.
inline std::vector<WPARAM>& Received() {
  static std::vector<WPARAM> codes;
  return codes;
}
// What the parent returns for WM_CTLCOLORMSGBOX. A test may assign to it; SetUp puts it back to 0.
inline LRESULT& ParentAnswer() {
  static LRESULT answer = 0;
  return answer;
}

inline LRESULT CALLBACK RecordingParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The high word of wParam is the notification code; the low word, the control's identifier, is
  // not kept.
  if (message == WM_COMMAND) Received().push_back(HIWORD(wParam));
  if (message == WM_CTLCOLORMSGBOX) return ParentAnswer();
  if (message == WM_COMMAND) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

// The format given to the caret before typing. The font is an index into the document's font
// table, and the run kind decides whether typing makes text, a tab or a picture run.
struct Format {
  WORD kind;
  BYTE style, colour;
  WORD font;
};

// A run as the tests compare it: kind, length and style.
struct Shape {
  WORD kind, length;
  BYTE style;
  bool operator==(const Shape&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Shape& s) {
  // The style is a BYTE, which a stream would print as a character, hence the conversion to int.
  return out << "{" << s.kind << "," << s.length << "," << int(s.style) << "}";
}

inline void SetStoreCaretFormat(EditState* s, Format f) {
  s->caretRunKind = f.kind;
  s->caretStyle = f.style;
  s->caretColour = f.colour;
  s->caretFont = f.font;
}

// What typing does to a store: the characters go into the text at `column` and the runs
// account for them in the caret format.
inline void TypeIntoStore(const EngineContext& ctx, CellPos pos, WORD column, const std::u16string& chars, Format f) {
  EditState* s = ctx.state;
  SetStoreCaretFormat(s, f);
  LineRecord line = ReadLine(ctx.document, ctx.heap, pos);
  ReleaseLockCaches(ctx.document, ctx.heap);
  std::u16string text;
  // A line without text has handle 0 and counts as empty; there is nothing to lock.
  if (line.text) {
    auto* chars0 = static_cast<const char16_t*>(TextHeapLock(ctx.heap, line.text));
    text.assign(chars0, line.charCount);
    TextHeapUnlock(ctx.heap, line.text);
  }
  text.insert(column, chars);
  // The reservation may return another handle than the one passed in, so the result goes into the
  // record and is written back with it.
  line.text = ReserveLineText(ctx, line.text, DWORD(text.size()));
  ASSERT_NE(line.text, 0u);
  auto* target = static_cast<char16_t*>(TextHeapLock(ctx.heap, line.text));
  text.copy(target, text.size());
  TextHeapUnlock(ctx.heap, line.text);
  line.charCount = WORD(text.size());
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  // The caret is put where the insertion began, not behind it: typing d at column 3 of abc leaves
  // the caret column at 3 for the run adjustment.
  s->caretLineBlock = pos.block;
  s->caretLineOffset = pos.offset;
  s->caretColumn = column;
  ASSERT_EQ(ExtendRunForInsert(ctx, pos, WORD(chars.size())), 1);
}

// A new paragraph before `before` holding `text` in the given format.
inline CellPos AddParagraphToStore(const EngineContext& ctx, CellPos before, const std::u16string& text,
                                   Format f = {0, 0, 0, 0}) {
  CellPos pos = before;
  // The position is both input and output: it enters as the line to insert before and returns as
  // the new line. The line takes the caret format in force now; the format argument is applied
  // only when there is text to type.
  EXPECT_EQ(InsertEmptyLine(ctx, &pos, 0, kLineParagraphEnd), 1);
  if (!text.empty()) TypeIntoStore(ctx, pos, 0, text, f);
  return pos;
}

// Registers the store's observer of this test binary: the layout above the store, or the store's
// own fake where the layout is not linked.
void RegisterFixtureObserver();

class StoreFixture : public testing::Test {
 protected:
  void SetUp() override {
    // Comes before the store is built, so the fonts made there already have the synthetic widths
    // and heights that tests expect.
    qv::settings::Override("FontProvider", "synthetic");
    WNDCLASSW parentClass{};
    parentClass.lpfnWndProc = RecordingParentProc;
    parentClass.lpszClassName = u"StoreParent";
    RegisterClassW(&parentClass);
    WNDCLASSW engineClass{};
    engineClass.lpfnWndProc = DefWindowProcW;
    engineClass.lpszClassName = u"StoreEngine";
    engineClass.hbrBackground = CreateSolidBrush(0x00F0F0F0);
    RegisterClassW(&engineClass);
    parent = CreateWindowExW(0, u"StoreParent", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    window = CreateWindowExW(0, u"StoreEngine", u"", WS_CHILD, 0, 0, 200, 100, parent, nullptr, nullptr, nullptr);
    SetPropW(window, u"RTC_WindowID", reinterpret_cast<HANDLE>(0x10CA9));
    Received().clear();
    ParentAnswer() = 0;
    // The device table must exist before an entry is acquired, and the entry's index must be known
    // before the default printer is set from it.
    CreateDeviceTable();
    AcquireDeviceEntry(this, &s.deviceIndex);
    BOOL changed = FALSE;
    SetDefaultPrinter(EngineContext{nullptr, nullptr, &s}, s.deviceIndex, &changed);
    s.unitsPerInch = 2540;
    s.endMark = 164;
    s.stateFlags |= kStateReady;
    // Registered ahead of the build, so the observer is in place for what the build reports.
    RegisterFixtureObserver();
    ASSERT_EQ(BuildDocumentStore(EngineContext{window, &d, &s, &heap, &data->selection}, nullptr), 1);
    Check();
    // Drops the notifications caused by building the store, so a test sees only its own.
    Received().clear();
  }
  void TearDown() override {
    // A test may have left allocations failing or a false memory status set. Both are undone
    // first, so they disturb neither the release below nor the next test.
    qv::memory::FailAllocations(0, 0);
    qv::memory::SetMemoryStatus(std::nullopt);
    ReleaseDocumentStore(EngineContext{window, &d, &s, &heap});
    ReleaseDeviceEntry(s.deviceIndex);
    FreeDeviceTable();
    RemovePropW(window, u"RTC_WindowID");
    // Destroying the parent destroys the child window too. Both must be gone before their classes
    // can be unregistered.
    DestroyWindow(parent);
    UnregisterClassW(u"StoreParent", nullptr);
    UnregisterClassW(u"StoreEngine", nullptr);
    qv::settings::ClearOverrides();
  }

  // The checker returns a description of what is wrong, or an empty string, so a failure prints
  // that description.
  void Check() { EXPECT_EQ(CheckDocumentStore(&d, &s, &heap), ""); }

  // Returns a copy and lets go of the cached locks, so no lock is held between calls. Changes to
  // the copy reach the store through PutLine.
  LineRecord Line(CellPos pos) {
    LineRecord line = ReadLine(&d, &heap, pos);
    ReleaseLockCaches(&d, &heap);
    return line;
  }
  void PutLine(CellPos pos, const LineRecord& line) {
    WriteLine(&d, &heap, pos, line);
    ReleaseLockCaches(&d, &heap);
  }
  // The lines form a ring: the successor of the last line is the first.
  CellPos FirstLine() { return Line(kLastLine).Next(); }

  std::vector<RunRecord> Runs(CellPos pos) {
    std::vector<RunRecord> runs;
    // Offset 0 marks the end of the list. The next position is read from the copy just stored, so
    // the cell need not stay locked.
    for (CellPos run = Line(pos).FirstRun(); run.offset != 0; run = runs.back().Next()) {
      runs.push_back(ReadRun(&d, &heap, run));
      ReleaseLockCaches(&d, &heap);
    }
    return runs;
  }
  std::u16string Text(CellPos pos) {
    LineRecord line = Line(pos);
    if (!line.text) return u"";
    auto* chars = static_cast<const char16_t*>(TextHeapLock(&heap, line.text));
    std::u16string text(chars, line.charCount);
    TextHeapUnlock(&heap, line.text);
    return text;
  }

  // The printer width of a text in font 0.
  LONG PrinterOf(const std::u16string& t) {
    FontMetrics* m = d.fontTable->GetMetrics(0);
    LONG w = 0;
    for (char16_t c : t) w += m->half[kPrinterHalf].widths[c];
    d.fontTable->UnlockMetrics(0);
    return w;
  }

  void SetCaretFormat(Format f) { SetStoreCaretFormat(&s, f); }
  // What typing does to the store (see TypeIntoStore).
  void Type(CellPos pos, WORD column, const std::u16string& chars, Format f) {
    TypeIntoStore(EngineContext{window, &d, &s, &heap}, pos, column, chars, f);
  }
  CellPos AddParagraph(CellPos before, const std::u16string& text, Format f = {0, 0, 0, 0}) {
    return AddParagraphToStore(EngineContext{window, &d, &s, &heap}, before, text, f);
  }

  // Must be declared before the references below: members are initialised in order of declaration,
  // and these refer into the object it owns.
  std::unique_ptr<EditWindowData> data = std::make_unique<EditWindowData>();
  EditState& s = data->state;
  Document& d = data->document;
  TextHeap& heap = data->heap;
  HWND parent = nullptr, window = nullptr;
};

// A container's "RTC" property as the container sets it: a movable block holding the record's
// address. Removed and freed again at the end.
class ControlProperty {
 public:
  ControlProperty(HWND window, void* record) : window_(window), block_(GlobalAlloc(GMEM_MOVEABLE, 8)) {
    // Copies the pointer itself into the block, not the record it points to, so the record must
    // outlive the property.
    std::memcpy(GlobalLock(block_), &record, sizeof record);
    GlobalUnlock(block_);
    SetPropW(window_, u"RTC", block_);
  }
  ~ControlProperty() {
    // The property goes before the block is freed, so the window does not name a freed handle in
    // between.
    RemovePropW(window_, u"RTC");
    GlobalFree(block_);
  }
  // A copy would remove the property and free the block a second time.
  ControlProperty(const ControlProperty&) = delete;
  ControlProperty& operator=(const ControlProperty&) = delete;

 private:
  HWND window_;
  HGLOBAL block_;
};

}  // namespace richpane::store_test
