/*
 * Exercises the table of device entries: acquiring and releasing slots by key, choosing a printer,
 * reading page metrics and keeping device contexts. The fixture makes a new table for each of its
 * tests and drains the remaining references before freeing it. Most tests get their entry from
 * NewEntryWithDefaultPrinter, which also puts the index into the shared state, and then read the
 * outcome through GetPageMetrics or a copied entry. Device measures are at 600 dpi unless the
 * screen stands in, and units are 1440 to the inch.
 */
#include "devices.h"
#include "library.h"

#include "win32/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace richpane;

namespace {

// The driver, device and port names share one buffer; a position counts characters from its start,
// and the copy ends at the terminator found there.
std::u16string Name(const PageMetrics& m, WORD position) { return m.names + position; }

class DeviceTableTest : public testing::Test {
 protected:
  void SetUp() override {
    CreateDeviceTable();
    state.unitsPerInch = 1440;
  }
  void TearDown() override {
    // Drops references until the release reports the last one gone; the key test ends the loop on
    // a slot that is already free.
    for (WORD i = 0; i < TheDeviceTable()->count; ++i)
      while (ReleaseDeviceEntry(i) == 0 && Entry(i).key) {
      }
    FreeDeviceTable();
    qv::settings::ClearOverrides();
    // The job count and the settings overrides live outside the fixture, so they would otherwise
    // carry over into the next test.
    RunningPrintJobs() = 0;
  }

  DeviceEntry Entry(WORD index) {
    // Copied under the lock, so that no pointer into the table outlives a growth that moves it.
    DeviceEntry copy = *(static_cast<DeviceEntry*>(GlobalLock(TheDeviceTable()->entries)) + index);
    GlobalUnlock(TheDeviceTable()->entries);
    return copy;
  }

  // The key must be new to the table: the expected 1 means that an entry was made, not shared.
  WORD NewEntryWithDefaultPrinter(void* key) {
    WORD index;
    EXPECT_EQ(AcquireDeviceEntry(key, &index), 1);
    BOOL changed = FALSE;
    SetDefaultPrinter(EngineContext{nullptr, nullptr, &state}, index, &changed);
    // GetPrintableExtent takes only the state, so it finds the entry through this index.
    state.deviceIndex = index;
    return index;
  }

  EditState state{};
  // Only the addresses serve as keys; the values are not used.
  int keyA = 0, keyB = 0, keyC = 0;
};

TEST_F(DeviceTableTest, WindowsOfOneInstanceShareAnEntry) {
  WORD first, second;
  EXPECT_EQ(AcquireDeviceEntry(&keyA, &first), 1);
  // 0 means the key was already there and its entry gained a reference; 1 means a new entry.
  EXPECT_EQ(AcquireDeviceEntry(&keyA, &second), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Entry(first).references, 2);
  EXPECT_EQ(ReleaseDeviceEntry(first), 0);
  EXPECT_EQ(Entry(first).key, &keyA);
  // The release returns 1 only when the last reference goes, and the key is then cleared.
  EXPECT_EQ(ReleaseDeviceEntry(first), 1);
  EXPECT_EQ(Entry(first).key, nullptr);
  // An index past the end of the table is answered with 0.
  EXPECT_EQ(ReleaseDeviceEntry(7), 0);
}

TEST_F(DeviceTableTest, AReleasedSlotIsReusedByTheNextKey) {
  WORD a, b, c;
  AcquireDeviceEntry(&keyA, &a);
  AcquireDeviceEntry(&keyB, &b);
  EXPECT_EQ(b, 1);
  ReleaseDeviceEntry(a);
  EXPECT_EQ(AcquireDeviceEntry(&keyC, &c), 1);
  EXPECT_EQ(c, a);
  // The freed slot 0 was filled again, so the count stays at two.
  EXPECT_EQ(TheDeviceTable()->count, 2);
  EXPECT_EQ(Entry(c).references, 1);
}

TEST_F(DeviceTableTest, NoMemoryForANewEntry) {
  WORD index;
  // Lets no allocation through before failing one; the call with 0, 0 ends the injection.
  qv::memory::FailAllocations(0, 1);
  EXPECT_EQ(AcquireDeviceEntry(&keyA, &index), -1);
  qv::memory::FailAllocations(0, 0);
  // The index is written on failure too, so the caller does not keep an uninitialised value.
  EXPECT_EQ(index, kNoDevice);
  EXPECT_EQ(TheDeviceTable()->count, 0);
}

// The entries move as the table grows; every look-up reads them where they are now, also after
// a growth that failed.
TEST_F(DeviceTableTest, EntriesAreFoundWhereverTheTableMoves) {
  qv::memory::SetMoveOnReAlloc(true);
  const WORD a = NewEntryWithDefaultPrinter(&keyA);
  PageMetricsRecord page;
  GetPageMetrics(a, &page);
  // A value unlike the printer's 600, so reading it back shows that the record moved along with
  // its entry.
  page.metrics.dpiX = 1234;
  SetPageMetrics(a, &page);
  WORD b, c;
  EXPECT_EQ(AcquireDeviceEntry(&keyB, &b), 1);
  qv::memory::FailAllocations(0, 1);
  EXPECT_EQ(AcquireDeviceEntry(&keyC, &c), -1);
  qv::memory::FailAllocations(0, 0);
  qv::memory::SetMoveOnReAlloc(false);
  PageMetricsRecord read;
  GetPageMetrics(a, &read);
  EXPECT_EQ(read.metrics.dpiX, 1234);
  // The growth for keyC failed, yet keyB is still found in its old slot and gains a second
  // reference.
  EXPECT_EQ(AcquireDeviceEntry(&keyB, &c), 0);
  EXPECT_EQ(c, b);
  EXPECT_EQ(Entry(b).references, 2);
}

TEST_F(DeviceTableTest, TheDefaultPrinterGivesItsMetrics) {
  WORD index = NewEntryWithDefaultPrinter(&keyA);
  PageMetricsRecord r;
  GetPageMetrics(index, &r);
  const PageMetrics& m = r.metrics;
  EXPECT_EQ(Name(m, m.driverPosition), u"winspool");
  EXPECT_EQ(Name(m, m.devicePosition), u"Quivane PDF");
  EXPECT_EQ(Name(m, m.portPosition), u"PDF:");
  EXPECT_EQ(m.dpiX, 600);
  EXPECT_EQ(m.dpiY, 600);
  // Twelve points are a sixth of an inch: 600 / 6 = 100.
  EXPECT_EQ(m.twelvePoints, 100);
  // The ratio is kept in thousandths: 600 * 1000 / 96 = 6250.
  EXPECT_EQ(m.ratioX, 6250);  // 600 dpi over the 96-dpi screen
  EXPECT_EQ(m.physicalWidth, 5100);
  EXPECT_EQ(m.physicalHeight, 6600);
  EXPECT_EQ(m.flags, kPageScreenAllowed);
  EXPECT_EQ(r.devMode, nullptr);
  EXPECT_EQ(Entry(index).printerDc, nullptr);  // made only to measure
  // Height in the high word, width in the low one, in state units: 6600 * 1440 / 600 = 15840 and
  // 5100 * 1440 / 600 = 12240.
  EXPECT_EQ(GetPrintableExtent(&state, nullptr), (15840u << 16) | 12240u);
}

TEST_F(DeviceTableTest, PortraitToLandscapeSwapsThePage) {
  WORD index = NewEntryWithDefaultPrinter(&keyA);
  // Pixels and units describe the same size: 4800 * 1440 / 600 = 11520 and 6400 * 1440 / 600 =
  // 15360.
  state.textWidth = 4800;
  state.textHeight = 6400;
  state.textWidthUnits = 11520;
  state.textHeightUnits = 15360;
  HGLOBAL mode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(mode));
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmFields = DM_ORIENTATION;
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  GlobalUnlock(mode);
  HGLOBAL names = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 170);
  auto* block = static_cast<WORD*>(GlobalLock(names));
  // Offsets count characters from the start of the block. The four WORDs take characters 0 to 3,
  // "winspool" and its terminator 4 to 12, the device name 13 to 24; the zeroed memory supplies
  // the terminators.
  block[0] = 4, block[1] = 13, block[2] = 25, block[3] = 0;
  auto* text = reinterpret_cast<WCHAR*>(block);
  std::memcpy(text + 4, u"winspool", 16);
  std::memcpy(text + 13, u"Quivane PDF", 22);
  std::memcpy(text + 25, u"PDF:", 8);
  GlobalUnlock(names);
  BOOL changed = FALSE;
  EXPECT_EQ(SelectPrinter(EngineContext{nullptr, nullptr, &state}, names, mode, index, FALSE, &changed), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(state.textWidth, 6400);
  EXPECT_EQ(state.textHeight, 4800);
  EXPECT_EQ(state.textWidthUnits, 15360);
  PageMetricsRecord r;
  GetPageMetrics(index, &r);
  EXPECT_EQ(r.metrics.flags, kPageLandscape);
  EXPECT_EQ(r.metrics.physicalWidth, 6600);
  EXPECT_NE(r.devMode, nullptr);
  EXPECT_NE(r.devMode, mode);  // the entry keeps its own copy
  GlobalFree(mode);
  GlobalFree(names);
}

TEST_F(DeviceTableTest, NamesThatDoNotFitAreRefused) {
  WORD index = NewEntryWithDefaultPrinter(&keyA);
  std::u16string longName(70, u'x');  // "d,<70 x>,port12345678" is 85 characters
  HGLOBAL names = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8 + (longName.size() + 20) * 2);
  auto* block = static_cast<WORD*>(GlobalLock(names));
  // "d" and its terminator take characters 4 and 5, the device name starts at 6, and its 70
  // characters and terminator put the port at 77.
  block[0] = 4, block[1] = 6, block[2] = WORD(7 + longName.size());
  auto* text = reinterpret_cast<WCHAR*>(block);
  text[4] = u'd';
  std::memcpy(text + block[1], longName.data(), longName.size() * 2);
  std::memcpy(text + block[2], u"port12345678", 24);
  GlobalUnlock(names);
  BOOL changed = FALSE;
  EXPECT_EQ(SelectPrinter(EngineContext{nullptr, nullptr, &state}, names, nullptr, index, TRUE, &changed), 0);
  EXPECT_FALSE(changed);
  PageMetricsRecord r;
  GetPageMetrics(index, &r);
  EXPECT_EQ(Name(r.metrics, r.metrics.devicePosition), u"Quivane PDF");
  GlobalFree(names);
}

TEST_F(DeviceTableTest, WithoutAnyPrinterTheScreenStandsInWithTheFixedPage) {
  qv::settings::Override("PrintersFile", "none");
  WORD index = NewEntryWithDefaultPrinter(&keyA);
  PageMetricsRecord r;
  GetPageMetrics(index, &r);
  const PageMetrics& m = r.metrics;
  EXPECT_EQ(Name(m, m.devicePosition), u"printer");
  EXPECT_EQ(Name(m, m.driverPosition), u"winspool");
  EXPECT_EQ(Name(m, m.portPosition), u"Ne00:");
  EXPECT_EQ(m.dpiX, 96);            // measured on the screen
  // 5100 * 96 / 600 = 816 and 6600 * 96 / 600 = 1056.
  EXPECT_EQ(m.physicalWidth, 816);  // the 600-dpi Letter values at 96 dpi
  EXPECT_EQ(m.physicalHeight, 1056);
  EXPECT_EQ(m.offsetX, 24);
  EXPECT_EQ(m.offsetY, 16);
  EXPECT_EQ(m.printable.right, 768);
  EXPECT_EQ(m.printable.bottom, 1024);
  // The metrics hold a page, but without a printer the extent is reported as 0.
  EXPECT_EQ(GetPrintableExtent(&state, nullptr), 0u);
}

TEST_F(DeviceTableTest, ARunningPrintJobKeepsThePrinterDc) {
  // Must be set before the entry is made: the DC opened for measuring is kept only while a job is
  // counted.
  RunningPrintJobs() = 1;
  WORD index = NewEntryWithDefaultPrinter(&keyA);
  HDC printer = Entry(index).printerDc;
  EXPECT_NE(printer, nullptr);
  EXPECT_EQ(GetPrinterDC(index), printer);
  HDC ic = GetPrinterIC(index);
  EXPECT_NE(ic, nullptr);
  HDC override = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  // The override answers for both the printer DC and the information context while it is set.
  SetOverrideDC(index, override);
  EXPECT_EQ(GetPrinterDC(index), override);
  EXPECT_EQ(GetPrinterIC(index), override);
  // Taken out before it is deleted, or the entry would go on handing out a dead DC.
  SetOverrideDC(index, nullptr);
  DeleteDC(override);
  DeleteDeviceDCs(index);
  EXPECT_EQ(Entry(index).printerDc, nullptr);
  EXPECT_EQ(Entry(index).informationDc, nullptr);
}

TEST(DeviceUnits, ConversionTruncatesAndMirrors) {
  EXPECT_EQ(DeviceToUnits(5100, 1440, 600), 12240);
  // 23 * 2540 / 600 = 97.37, cut to 97; the negative value is cut towards zero as well.
  EXPECT_EQ(DeviceToUnits(23, 2540, 600), 97);
  EXPECT_EQ(DeviceToUnits(-23, 2540, 600), -97);
  // A resolution of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(DeviceToUnits(10, 2540, 0), 0);
}

}  // namespace
