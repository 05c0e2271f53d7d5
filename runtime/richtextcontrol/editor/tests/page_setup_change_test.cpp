// A new default printer reaching an engine window through WM_WININICHANGE, and the page setup
// change row.
#include "paint_fixture.h"

#include "devices.h"
#include "measures.h"
#include "paragraph_attributes.h"
#include "test_folders.h"
#include "layout/engine_message_ids.h"

#include <fstream>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

constexpr WORD kFieldKind = 12;

class PageSetupChange : public PaintFixture {
 protected:
  void SetUp() override {
    Printers(600, 150);
    PaintFixture::SetUp();
    s().displayFlags &= WORD(~0x0002);  // no wrapping: the records alone change
  }
  // One default printer of `dpi` with an unprintable border of `offset` pixels.
  void Printers(int dpi, int offset) {
    std::ofstream file(folder.At("printers.txt"));
    file << "[Quivane PDF]\nResolution = " << dpi << "\nOffset = " << offset << ", " << offset << "\nDefault = yes\n";
    file.close();
    qv::settings::Override("PrintersFile", folder.At("printers.txt"));
  }
  // A paragraph with an input field of `width` printer units and a tab stop at an inch.
  void FieldAndTab(WORD width) {
    line = Paragraph(u"a");
    FieldRecord field{{0, 0, 0}, width, 0, 0x0020, 1, 0};
    AppendObject(line, kCharField, kFieldKind, Record(&field, sizeof field));
    BYTE record[AttributesSize(1)]{};
    record[0] = 1;
    SetTabEntry(record, 0, TabEntry{Printer(2540), 2540, kTabLeft, {}});
    attributes = Record(record, sizeof record);
    LineRecord l = Line(line);
    l.paragraphAttributes = attributes;
    l.flags |= kLineHasAttributes;
    PutLine(line, l);
    LayOut(0);
  }
  LONG Printer(LONG units) {
    PageMetricsRecord page;
    GetPageMetrics(s().deviceIndex, &page);
    return ScaleMirrored(units, page.metrics.dpiX, s().unitsPerInch);
  }
  WORD FieldWidth() {
    for (CellPos at = Line(line).FirstRun(); at.offset != 0;) {
      RunRecord run = ReadRunUnlocked(d(), heap(), at);
      at = run.Next();
      if (run.kind != kFieldKind) continue;
      auto* field = static_cast<const FieldRecord*>(TextHeapLock(heap(), run.Object()));
      WORD width = field->width;
      TextHeapUnlock(heap(), run.Object());
      return width;
    }
    return 0;
  }
  LONG TabPosition() {
    auto* record = static_cast<const BYTE*>(TextHeapLock(heap(), attributes));
    LONG position = TabEntryAt(record, 0).position;
    TextHeapUnlock(heap(), attributes);
    return position;
  }
  void PutLine(CellPos pos, const LineRecord& l) {
    WriteLine(d(), heap(), pos, l);
    ReleaseLockCaches(d(), heap());
  }
  void IniChange() { SendMessageW(editor, WM_WININICHANGE, 0, LPARAM(u"windows")); }

  qv::test::TempFolder folder;
  CellPos line{};
  TextHandle attributes = 0;
};

TEST_F(PageSetupChange, APrinterOfTwiceTheResolutionDoublesWidthsAndTabs) {
  FieldAndTab(301);
  SendMessageW(editor, IWM_SETLEFTMARGIN, 254, 0);  // 0.1 in, inside the new border
  const WORD width = s().textWidth, tab = s().defaultTab;
  ASSERT_EQ(TabPosition(), 600);
  s().pagination.restartLine = 5;
  s().pagination.flags = kPaginationComplete;
  Printers(1200, 300);
  IniChange();
  EXPECT_EQ(FieldWidth(), 602);
  EXPECT_EQ(TabPosition(), 1200);
  EXPECT_EQ(s().textWidth, 2 * width);
  EXPECT_EQ(s().defaultTab, 2 * tab);
  EXPECT_EQ(s().leftMargin, 300);       // raised to the printing offset
  EXPECT_EQ(s().leftMarginUnits, 635);  // 300 pixels at 1200 dpi in 2540 units per inch
  EXPECT_EQ(s().topMargin, 300);
  EXPECT_EQ(s().pagination.restartLine, 0u);
  EXPECT_EQ(s().pagination.flags & (kPaginationRestart | kPaginationComplete), kPaginationRestart);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(PageSetupChange, TheSamePrinterConvertsNothing) {
  FieldAndTab(301);
  Recorded().notes.clear();
  SendMessageW(editor, IWM_PAGESETUPCHANGED, 0, 0);
  EXPECT_EQ(FieldWidth(), 301);
  EXPECT_EQ(TabPosition(), 600);
  EXPECT_EQ(s().leftMargin, 150);  // the margin still goes out of the border
  const auto codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), WORD(60)), codes.end());  // IWN_FONTFACE
  IniChange();                                                              // the default printer stays the same
  EXPECT_EQ(FieldWidth(), 301);
}

}  // namespace
