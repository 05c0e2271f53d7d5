// Notifications reaching a recording parent window, from the channel itself and from the store's
// senders (heap, printer selection, document store).
#include "devices.h"
#include "document_store.h"
#include "notify.h"
#include "qvbase.h"
#include "store_fixture.h"
#include "text_heap.h"

#include "win32/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace richpane;

namespace {

// One WM_COMMAND as it arrived: the control id is in the low word of wParam, the notification code
// in the high word, and the sending window in lParam.
struct Received {
  WPARAM wParam;
  LPARAM lParam;
  std::u16string statusText;  // what the parent read back during the send
};

// These three are globals because the window procedure gets no pointer to the fixture. SetUp
// resets them, so tests do not see each other's messages.
std::vector<Received> received;
// Returned for every WM_COMMAND. A test sets it nonzero to play a parent that swallows input.
LRESULT answer = 0;
EditState* watched = nullptr;

// Copies the status text inside the send, because the record belongs to the sender and a later
// notification may overwrite it. Messages other than WM_COMMAND get default handling and are not
// recorded, so window creation adds no noise.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return DefWindowProcW(window, message, wParam, lParam);
  received.push_back({wParam, lParam, watched ? watched->notification.statusText : u""});
  return answer;
}

class RecordingParent : public testing::Test {
 protected:
  // Registers both classes before creating windows, and creates the parent first because the
  // engine window is its child.
  void SetUp() override {
    WNDCLASSW parentClass{};
    parentClass.lpfnWndProc = ParentProc;
    parentClass.lpszClassName = u"RecordingParent";
    RegisterClassW(&parentClass);
    WNDCLASSW engineClass{};
    engineClass.lpfnWndProc = DefWindowProcW;
    engineClass.lpszClassName = u"EngineStandIn";
    RegisterClassW(&engineClass);
    parent =
        CreateWindowExW(0, u"RecordingParent", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    engine = CreateWindowExW(0, u"EngineStandIn", u"", WS_CHILD, 0, 0, 200, 100, parent, nullptr, nullptr, nullptr);
    // Wider than 16 bits on purpose: wParam has room for the low word only, so the parent must see
    // 0x0CA9.
    SetPropW(engine, u"RTC_WindowID", reinterpret_cast<HANDLE>(0x10CA9));
    received.clear();
    answer = 0;
    watched = &state;
  }
  // Detaches the state first, so a message during destruction cannot reach it. The property goes
  // while its window still exists, destroying the parent destroys the child too, and the classes
  // are unregistered once no window uses them. Clearing the overrides and allocation failures here
  // keeps them from leaking into the next test, even after a failed assertion.
  void TearDown() override {
    watched = nullptr;
    RemovePropW(engine, u"RTC_WindowID");
    DestroyWindow(parent);
    UnregisterClassW(u"RecordingParent", nullptr);
    UnregisterClassW(u"EngineStandIn", nullptr);
    qv::settings::ClearOverrides();
    qv::memory::FailAllocations(0, 0);
  }

  // Reduces the recorded messages to their codes in arrival order, so one comparison checks order,
  // count and the absence of extras.
  std::vector<WORD> Codes() const {
    std::vector<WORD> codes;
    for (const Received& r : received) codes.push_back(HIWORD(r.wParam));
    return codes;
  }

  HWND parent = nullptr, engine = nullptr;
  EditState state{};
};

TEST_F(RecordingParent, CommandCarriesCodeIdAndWindow) {
  EXPECT_EQ(NotifyParent(engine, IWN_PAGECHANGED, &state, 4), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].wParam, WPARAM(MAKELONG(0x0CA9, IWN_PAGECHANGED)));  // low 16 bits of the id
  EXPECT_EQ(received[0].lParam, LPARAM(engine));
  EXPECT_EQ(state.notification.page, 4);
}

TEST_F(RecordingParent, TheParentReadsThePayloadDuringTheSend) {
  NotifyParent(engine, IWN_STATUSTEXT, &state, LONG_PTR(u"Printing"), 8);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].statusText, u"Printing");
}

TEST_F(RecordingParent, InputOffersAreSwallowedByANonzeroAnswer) {
  answer = 1;
  EXPECT_EQ(NotifyParent(engine, IWN_KEYDOWN, &state, 0x41, 0), 0);  // mode flag clear: nothing offered
  EXPECT_TRUE(received.empty());
  state.modeFlags = kModeInputNotifications;
  EXPECT_EQ(NotifyParent(engine, IWN_KEYDOWN, &state, 0x41, 0x1E0001), 1);
  EXPECT_EQ(NotifyParent(engine, IWN_CHAR, &state, u'a', 1), 1);
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_KEYDOWN, IWN_CHAR}));
  // The second offer replaced the 0x41 of the first in the shared record.
  EXPECT_EQ(state.notification.value, u'a');
  answer = 0;
  EXPECT_EQ(NotifyParent(engine, IWN_TIMER, &state), 0);  // not gated
  EXPECT_EQ(received.size(), 3u);
}

TEST_F(RecordingParent, DeferredCodesAreLatchedNotSent) {
  state.stateFlags = kStateDeferred;
  NotifyParent(engine, IWN_FONTFACE, &state);
  NotifyParent(engine, IWN_FONTFACE, &state);
  NotifyParent(engine, IWN_CHARFORMAT, &state);
  NotifyParent(engine, IWN_TABSCHANGED, &state, 0x77);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(state.transientFlags, kLatchFontFace | kLatchCharFormat);
  // Deferral does not latch this code. It is dropped because the input mode flag is clear, so only
  // the focus code reaches the parent.
  NotifyParent(engine, IWN_MODIFIED, &state);        // gated, mode flag clear
  NotifyParent(engine, IWN_SETFOCUS, &state, 1, 2);  // other codes go out at once
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_SETFOCUS}));
}

TEST_F(RecordingParent, WithoutTheIdPropertyNothingIsSentButThePayloadStays) {
  RemovePropW(engine, u"RTC_WindowID");
  // A send would return 5, so the 0 below shows that the parent was not asked.
  answer = 5;
  EXPECT_EQ(NotifyParent(engine, IWN_QUERYOVERWRITE, &state), 0);
  EXPECT_EQ(NotifyParent(engine, IWN_FIELDWIDTH, &state, 720), 0);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(state.notification.fieldWidth, 720);
}

TEST_F(RecordingParent, TheHeapReportsShortSwapWritesAndMemoryShortage) {
  TextHeap heap;
  ASSERT_TRUE(TextHeapInit(&heap, engine));
  // Asks for 300 * 16384 = 4,915,200 bytes, enough that the next allocation has to write to the
  // swap file.
  for (int i = 0; i < 300; ++i) TextHeapAlloc(&heap, 16384);
  OFSTRUCTW record{};
  HFILE readOnly = OpenFileWide(heap.swapFileName, &record, OF_READ);
  HFILE writable = heap.swapFile;
  // With a read-only handle in place of the heap's own, the next swap write fails and must be
  // reported.
  heap.swapFile = readOnly;
  TextHeapAlloc(&heap, 16384);
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_SWAPWRITEERROR}));
  // The heap gets its own handle back before the read-only one is closed, so freeing the heap
  // works on the right file.
  heap.swapFile = writable;
  _lclose(readOnly);
  EXPECT_TRUE(TextHeapFreeAll(&heap));
  received.clear();
  ASSERT_TRUE(TextHeapInit(&heap, engine));
  TextHeapAlloc(&heap, 16384);
  TextHeapAlloc(&heap, 16384);
  // Once allocations fail, the heap returns handle 0 and reports it once. The failure is switched
  // off right after the call, so the cleanup runs normally.
  qv::memory::FailAllocations(0, 100);
  EXPECT_EQ(TextHeapAlloc(&heap, 16384), 0u);
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_OUTOFMEMORY}));
  EXPECT_TRUE(TextHeapFreeAll(&heap));
}

TEST_F(RecordingParent, NoDefaultPrinterIsReportedAndTheStoreWithoutSwapFileToo) {
  // Must be set before the device table is created, so that the table is built without a default
  // printer.
  qv::settings::Override("PrintersFile", "none");
  CreateDeviceTable();
  WORD index;
  ASSERT_EQ(AcquireDeviceEntry(this, &index), 1);
  BOOL changed = FALSE;
  SetDefaultPrinter(EngineContext{engine, nullptr, &state}, index, &changed);
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_PRINTERERROR}));
  received.clear();
  auto data = std::make_unique<EditWindowData>();
  data->state.deviceIndex = index;
  data->state.unitsPerInch = 2540;
  store_test::RegisterFixtureObserver();
  // The folder does not exist, so no swap file can be created. Building the store still returns 1:
  // the failure is reported to the parent but does not stop the build.
  qv::settings::Override("TempFolder", "/nonexistent/richpane");
  ASSERT_EQ(
      BuildDocumentStore(EngineContext{engine, &data->document, &data->state, &data->heap, &data->selection}, nullptr),
      1);
  const std::vector<WORD> built{IWN_SWAPCREATEFAILED, IWN_INITDEFAULTS};  // the defaults ask the parent
  EXPECT_EQ(Codes(), built);
  ReleaseDocumentStore(EngineContext{engine, &data->document, &data->state, &data->heap});
  EXPECT_EQ(Codes(), built);  // nothing to delete: no failure
  // The entry is given back before the table that holds it is freed.
  ReleaseDeviceEntry(index);
  FreeDeviceTable();
}

}  // namespace
