/*
 * Builds and releases whole document stores and checks what they hold, what they leave behind and
 * how they cope with failing allocations. The fixture prepares a device entry with the default
 * printer, because the build takes the page from it, and then records the live allocation counts
 * as a baseline. Init and Free build and release a store without a window; a derived fixture adds
 * a parent window and children to tell body editors from header and footer editors. Tests that
 * share a heap release the child store before the owner's, since the heap belongs to the owner.
 */
#include "cells.h"
#include "devices.h"
#include "document_store.h"
#include "fake_observer.h"
#include "font_table.h"
#include "lines.h"
#include "qvbase.h"
#include "store_check.h"
#include "store_fixture.h"
#include "text_heap.h"

#include "win32/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

using namespace richpane;

namespace {

class DocumentStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before a store is built, since the build makes the font table and its first entry.
    qv::settings::Override("FontProvider", "synthetic");
    CreateDeviceTable();
    // The fixture's own address is the key, and the index goes into the state that the build
    // reads.
    AcquireDeviceEntry(this, &data->state.deviceIndex);
    BOOL changed = FALSE;
    SetDefaultPrinter(EngineContext{nullptr, nullptr, &data->state}, data->state.deviceIndex, &changed);
    data->state.unitsPerInch = 2540;
    data->state.endMark = 164;
    store_test::RegisterFixtureObserver();
    // Taken after the device table and observer are set up, so that later differences come from
    // the store alone.
    liveBlocks = qv::memory::LiveBlocks();
    liveHost = qv::host::LiveAllocations();
  }
  void TearDown() override {
    ReleaseDeviceEntry(data->state.deviceIndex);
    FreeDeviceTable();
    qv::settings::ClearOverrides();
  }
  BOOL Init() {
    return BuildDocumentStore(EngineContext{nullptr, &data->document, &data->state, &data->heap, &data->selection},
                              nullptr);
  }
  // Also called after a failed build, where it has to free whatever part was made.
  void Free() { ReleaseDocumentStore(EngineContext{nullptr, &data->document, &data->state, &data->heap}); }

  BlockTableEntry TableEntry(HGLOBAL table) {
    // Copies the first entry of a block table, the only one these tests need.
    BlockTableEntry entry = *static_cast<BlockTableEntry*>(GlobalLock(table));
    GlobalUnlock(table);
    return entry;
  }

  void ExpectNothingLeft() {
    // Memory blocks and host allocations are counted separately, so a leak in either shows.
    EXPECT_EQ(qv::memory::LiveBlocks(), liveBlocks);
    EXPECT_EQ(qv::host::LiveAllocations(), liveHost);
  }

  std::unique_ptr<EditWindowData> data = std::make_unique<EditWindowData>();
  size_t liveBlocks = 0;
  long liveHost = 0;
};

TEST_F(DocumentStoreTest, BuildsTheHeapTheFirstBlocksAndThePage) {
  ASSERT_EQ(Init(), 1);
  EditState& s = data->state;
  EXPECT_EQ(s.heap, &data->heap);
  EXPECT_NE(data->heap.swapFile, HFILE_ERROR);
  EXPECT_EQ(s.stateFlags & 0x0015, 0x0015);
  EXPECT_EQ(s.lineCount, 1u);
  EXPECT_EQ(s.pageCount, 1);
  EXPECT_EQ(s.documentInfo[9], 1u);
  EXPECT_EQ(s.documentInfo[10], 0x400DFu);
  EXPECT_NE(data->document.reserveBlock, nullptr);
  EXPECT_EQ(s.charWidthCapacity, 128);
  BlockTableEntry lines = TableEntry(data->document.lineBlockTable), runs = TableEntry(data->document.runBlockTable);
  EXPECT_EQ(lines.handle, 65540u);
  // At 40 bytes a cell, 409 cells take 16360 bytes; one is in use for the last line, which leaves
  // 408 free.
  EXPECT_EQ(lines.cellCount, 409);
  EXPECT_EQ(lines.freeCells, 408);
  EXPECT_EQ(runs.cellCount, 1365);
  EXPECT_EQ(runs.freeCells, 1363);  // one cell holds the last line's first run
  auto* cells = static_cast<BYTE*>(TextHeapLock(&data->heap, lines.handle));
  // The link read here sits two bytes into each 40-byte cell; cell 408 is the last of the 409.
  WORD next;
  std::memcpy(&next, cells + 2, 2);
  EXPECT_EQ(next, 0);  // cell 0 is the document's last line
  std::memcpy(&next, cells + 408 * 40 + 2, 2);
  EXPECT_EQ(next, 1);  // every other cell is free
  TextHeapUnlock(&data->heap, lines.handle);
  // The page of the default printer (600 dpi, offsets 150/100 from the printer) in 2540 units.
  PageMetricsRecord page;
  GetPageMetrics(s.deviceIndex, &page);
  // The text starts where the printer can first print: the margin is the page's unprintable
  // offset.
  EXPECT_EQ(s.leftMargin, page.metrics.offsetX);
  EXPECT_EQ(s.textWidth, page.metrics.printable.right - page.metrics.printable.left);
  // The width in units follows from the width in pixels, not the other way round.
  EXPECT_EQ(s.textWidthUnits, DeviceToUnits(s.textWidth, 2540, 600));
  Free();
}

TEST_F(DocumentStoreTest, BuildsTheLastLineFontsColoursAndDefaults) {
  ASSERT_EQ(Init(), 1);
  Document& d = data->document;
  EditState& s = data->state;
  // An empty string is the checker's report for a sound store.
  EXPECT_EQ(CheckDocumentStore(&d, &s, &data->heap), "");
  LineRecord last = ReadLine(&d, &data->heap, kLastLine);
  ReleaseLockCaches(&d, &data->heap);
  EXPECT_EQ(last.Next().block, 0);
  EXPECT_EQ(last.Next().offset, 0);  // the only line links to itself
  EXPECT_EQ(last.flags, kLineParagraphEnd | kLineLaidOut);
  ASSERT_EQ(last.charCount, 1);
  auto* chars = static_cast<const WCHAR*>(TextHeapLock(&data->heap, last.text));
  // The document's one character is the end mark that SetUp put into the state.
  EXPECT_EQ(chars[0], WCHAR(164));
  TextHeapUnlock(&data->heap, last.text);
  // The run stands past the start of its block, unlike the line, which is cell 0 of its own.
  EXPECT_NE(last.firstRunOffset, 0);
  ASSERT_NE(d.colourTable, nullptr);
  EXPECT_EQ(s.colourCount, 16);
  ASSERT_NE(d.fontTable, nullptr);
  EXPECT_EQ(d.fontTable->count, 1);
  EXPECT_EQ(s.caretFont, 0);
  EXPECT_EQ(s.unitsPerInch, 2540);
  EXPECT_EQ(s.defaultTabUnits, 1500);
  WCHAR face[LF_FACESIZE] = {};
  // Read before the release, because the table that holds the atom is gone afterwards.
  GetAtomNameW(d.fontTable->EntryAt(0).face, face, LF_FACESIZE);
  Free();
  EXPECT_EQ(d.fontTable, nullptr);
  EXPECT_EQ(d.colourTable, nullptr);
  EXPECT_EQ(FindAtomW(face), 0);  // the font entry's atom went with the table
  ExpectNothingLeft();
}

// Whichever allocation fails, the store reports it and its release frees what was built.
TEST_F(DocumentStoreTest, AnAllocationFailingAnywhereLeavesNothingBehindAfterTheRelease) {
  using Inject = void (*)(unsigned);
  // Two injections, one for each of the counted allocators, with n the number of allocations let
  // through before one fails.
  const Inject injections[] = {[](unsigned n) { qv::memory::FailAllocations(n, 1); },
                               [](unsigned n) { qv::host::FailAllocations(n, 1); }};
  // Saved because data is replaced in each round, while TearDown still has to release this entry.
  const WORD device = data->state.deviceIndex;
  for (Inject inject : injections) {
    int failed = 0;
    // Once n exceeds the number of allocations a build makes, nothing fails any more and the build
    // succeeds.
    for (unsigned n = 0; n < 64; ++n) {
      inject(n);
      BOOL built = Init();
      // Both injections are ended here, so a failure not yet used up cannot strike the checker or
      // the release.
      qv::memory::FailAllocations(0, 0);
      qv::host::FailAllocations(0, 0);
      // Success is allowed for any n, but a store reported as built must then pass the checker.
      if (built) {
        EXPECT_EQ(CheckDocumentStore(&data->document, &data->state, &data->heap), "") << n;
      } else {
        ++failed;
      }
      Free();
      ExpectNothingLeft();
      // A fresh window record, so no field of the last attempt reaches the next; the values SetUp
      // had given are set again.
      data = std::make_unique<EditWindowData>();
      data->state.unitsPerInch = 2540;
      data->state.endMark = 164;
      data->state.deviceIndex = device;
    }
    // Guards against a loop that passes only because the injection never made a build fail.
    EXPECT_GT(failed, 2);
  }
}

TEST_F(DocumentStoreTest, ReleaseLeavesNothingBehind) {
  ASSERT_EQ(Init(), 1);
  // The file's name is taken while the heap still stands; after the release stat must fail, as the
  // swap file is deleted.
  std::string swap = qv::paths::ToPosix(data->heap.swapFileName);
  Free();
  struct stat info {};
  EXPECT_NE(stat(swap.c_str(), &info), 0);
  EXPECT_EQ(qv::memory::LiveBlocks(), liveBlocks);
  EXPECT_EQ(qv::host::LiveAllocations(), liveHost);
  ASSERT_EQ(Init(), 1);  // a store can be built again after its release
  Free();
}

TEST_F(DocumentStoreTest, WithoutASwapFileTheStoreWorksInMemory) {
  // A folder that does not exist, so the swap file cannot be created; the build must succeed all
  // the same.
  qv::settings::Override("TempFolder", "/nonexistent/richpane");
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(data->heap.swapFile, HFILE_ERROR);
  EXPECT_EQ(data->state.stateFlags & kStateReady, kStateReady);  // set again once the store is built
  EXPECT_NE(TextHeapAlloc(&data->heap, 100), 0u);
  Free();
}

TEST_F(DocumentStoreTest, MinimalEditorsAndSharedHeaps) {
  // Set before the build, which then makes no reserve block.
  data->state.stateFlags = kStateMinimalEditor;
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(data->document.reserveBlock, nullptr);
  auto child = std::make_unique<EditWindowData>();
  // Tells the build to use the heap passed in the context instead of setting up the child's own.
  child->state.transientFlags = kTransientSharedHeap;
  child->state.deviceIndex = data->state.deviceIndex;
  ASSERT_EQ(BuildDocumentStore(EngineContext{nullptr, &child->document, &child->state, &data->heap, &child->selection},
                               nullptr),
            1);
  EXPECT_EQ(child->state.heap, &data->heap);
  // Counted after the child's build, so that an equal count later shows its release left the
  // heap's blocks in place.
  WORD blocks = data->heap.blockCount;
  ReleaseDocumentStore(EngineContext{nullptr, &child->document, &child->state, &data->heap});
  EXPECT_EQ(data->heap.blockCount, blocks);  // the shared heap stays with its owner
  Free();
}

TEST_F(DocumentStoreTest, AFailedAllocationFails) {
  qv::memory::FailAllocations(0, 1);
  EXPECT_EQ(Init(), 0);
  qv::memory::FailAllocations(0, 0);
  // The very first allocation failed, and the release must still accept the store.
  Free();
}

}  // namespace

namespace {

// Adds windows to the store fixture: the parent plays the body editor, and its children are told
// apart by their ids.
class DocumentStoreWindows : public DocumentStoreTest {
 protected:
  void SetUp() override {
    DocumentStoreTest::SetUp();
    WNDCLASSW engineClass{};
    engineClass.lpfnWndProc = DefWindowProcW;
    engineClass.lpszClassName = u"StoreEngineStandIn";
    RegisterClassW(&engineClass);
    parent = CreateWindowExW(0, u"StoreEngineStandIn", u"", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
  }
  void TearDown() override {
    // Destroys the children along with the parent; a class cannot be unregistered while windows of
    // it exist.
    DestroyWindow(parent);
    UnregisterClassW(u"StoreEngineStandIn", nullptr);
    DocumentStoreTest::TearDown();
  }
  HWND Child(int id) {
    // For a child window the menu argument carries the control id.
    return CreateWindowExW(0, u"StoreEngineStandIn", u"", WS_CHILD, 0, 0, 100, 50, parent,
                           reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
  }
  HWND parent = nullptr;
};

TEST_F(DocumentStoreWindows, BodyEditorsOwnAFieldTableHeaderAndFooterEditorsDoNot) {
  // Spacing and style are given values before the build to show which outlasts it: the spacing
  // stays 3, the style is cleared to 0.
  data->state.caretSpacing = 3;
  data->state.caretStyle = 0x01;
  ASSERT_EQ(
      BuildDocumentStore(EngineContext{parent, &data->document, &data->state, &data->heap, &data->selection}, nullptr),
      1);
  EXPECT_EQ(data->state.mainEditor, parent);
  ASSERT_NE(data->document.fieldTable, nullptr);
  // The recorded table size has to agree with the size of the block.
  EXPECT_EQ(GlobalSize(data->document.fieldTable), 12u);
  EXPECT_EQ(data->state.fieldTableSize, 12);
  // Kept through the rebuild; the layout is told the caret stands on the new line and takes the
  // format from there.
  EXPECT_EQ(data->state.caretSpacing, 3);
  EXPECT_EQ(store_test::FakeCalls().caretMoves, 1);
  EXPECT_EQ(store_test::FakeCalls().caretLine, 0u);
  EXPECT_TRUE(store_test::FakeCalls().examine);
  EXPECT_EQ(data->state.caretStyle, 0);
  EXPECT_EQ(data->state.caretWidth, 2);
  // The ids of the header and footer editors; for them the build takes the parent as main editor
  // and makes no field table.
  for (int id : {0xCA9, 0xCAA}) {
    auto child = std::make_unique<EditWindowData>();
    child->state.transientFlags = kTransientSharedHeap;
    child->state.deviceIndex = data->state.deviceIndex;
    HWND editor = Child(id);
    ASSERT_EQ(BuildDocumentStore(EngineContext{editor, &child->document, &child->state, &data->heap, &child->selection},
                                 nullptr),
              1);
    EXPECT_EQ(child->state.mainEditor, parent) << id;
    EXPECT_EQ(child->document.fieldTable, nullptr) << id;
    // Everything else it builds itself, in the heap it shares.
    EXPECT_NE(child->document.fontTable, nullptr) << id;
    EXPECT_NE(child->document.colourTable, nullptr) << id;
    EXPECT_EQ(CheckDocumentStore(&child->document, &child->state, &data->heap), "") << id;
    // Released within the loop, while the heap it shares with the parent's store still exists.
    ReleaseDocumentStore(EngineContext{editor, &child->document, &child->state, &data->heap});
  }
  // Free would pass no window; this store was built for the parent, so it is released with the
  // same one.
  ReleaseDocumentStore(EngineContext{parent, &data->document, &data->state, &data->heap});
  EXPECT_EQ(data->document.fieldTable, nullptr);
}

}  // namespace
