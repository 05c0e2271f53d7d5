// A host window that creates QVRTC containers from create parameters and records the events it
// gets from them (code, slot 0 and 1 at the time of the send); the answers are scripted.
#pragma once
#include "container_proc.h"
#include "control_record.h"
#include "layout/engine_message_ids.h"
#include "editor/window_proc.h"
#include "icon_bar.h"
#include "library.h"
#include "qvbase.h"
#include "ruler.h"
#include "splitter_pane.h"
#include "tab_bar.h"

#include "win32/memory.h"
#include "win32/settings.h"
#include "win32/user_test.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace richpane::control_test {

using namespace engine_ids;

// The slot values are copied while the send is still running, because the record's event arguments
// read zero again once it has returned.
struct HostEvent {
  WORD id, code;
  ULONG_PTR slot0, slot1;
};

// Answers are keyed by event code; a code without an entry is answered with 0.
struct HostLog {
  std::vector<HostEvent> events;
  std::map<WORD, LRESULT> answers;
};
// One log serves the whole process, since HostProc has no way to the fixture object. SetUp and
// TearDown both replace it, so no event or scripted answer passes from one test to the next.
inline HostLog& Host() {
  static HostLog log;
  return log;
}

inline LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A control's notification carries its window in lParam. Menu commands have none and go on to
  // DefWindowProcW.
  if (message == WM_COMMAND && lParam) {
    const RtcControlRecord* r = ControlRecordOf(HWND(lParam));
    HostEvent e{LOWORD(wParam), HIWORD(wParam), r ? r->eventArgs.slots[0].get() : 0,
                r ? r->eventArgs.slots[1].get() : 0};
    Host().events.push_back(e);
    auto answer = Host().answers.find(e.code);
    return answer == Host().answers.end() ? 0 : answer->second;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class ContainerFixture : public testing::Test {
 protected:
  void SetUp() override {
    qv::settings::Override("FontProvider", "synthetic");
    qv::user::ResetInput();
    Register(u"ContainerHost", HostProc, 0, 0);
    Register(u"QVRTC", RTC_WndProc, CS_DBLCLKS, 8);
    Register(u"QV100RichTextEdit", InkweaveWndFn, 0x4028, 8);
    Register(u"QV100ToolsPane", SplitterPaneProc, 0x400B, 8);
    Register(u"QV80ProtectEdit", ProtectEditProc, 0x4020, 8);
    Register(u"QV100ToolsTab", TabBarProc, 0x4000, 8);
    Register(u"QV100ToolsRuler", RulerProc, 0x4008, 8);
    Register(u"QV100IconBar", IconBarProc, 0x4008, 8);
    LoadLibraryState();
    // The counts are taken after LoadLibraryState, so that what the library itself holds is not
    // taken for a leak when TearDown compares them.
    blocks = qv::memory::LiveBlocks();
    allocations = qv::host::LiveAllocations();
    pools = qv::host::LivePools();
    host = CreateWindowExW(0, u"ContainerHost", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 50, 50, 640, 400, nullptr,
                           nullptr, nullptr, nullptr);
    Host() = HostLog{};
  }
  void TearDown() override {
    qv::memory::FailAllocations(0, 0);
    qv::host::FailAllocations(0, 0);
    // Destroying the host takes any container still in it along. The counts are compared after
    // that and before UnloadLibraryState, because the figures from SetUp include the library's
    // state. The classes go last, as a class cannot be unregistered while it has windows.
    DestroyWindow(host);
    EXPECT_EQ(qv::memory::LiveBlocks(), blocks);
    EXPECT_EQ(qv::host::LiveAllocations(), allocations);
    EXPECT_EQ(qv::host::LivePools(), pools);
    UnloadLibraryState();
    for (const WCHAR* name : {u"ContainerHost", u"QVRTC", u"QV100RichTextEdit", u"QV100ToolsPane", u"QV80ProtectEdit",
                              u"QV100ToolsTab", u"QV100ToolsRuler", u"QV100IconBar"})
      UnregisterClassW(name, nullptr);
    Host() = HostLog{};
    qv::user::ResetInput();
    qv::settings::ClearOverrides();
  }

  static void Register(const WCHAR* name, WNDPROC procedure, UINT style, int extra) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = extra;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
  }

  static RtcCreateParams Params() {
    RtcCreateParams p{};
    p.unit = 1000;
    p.hScrollBar = p.vScrollBar = 1;
    p.wordWrap = 1;
    p.undoDepth = 10;
    p.backColor = 0xFFFFFF;
    p.fieldBackColor = 0xC0C0C0;
    return p;
  }

  // The container receives the pointer itself, so values it writes back, such as a decoded colour,
  // can be read from p afterwards. The control id 77 comes back as HostEvent::id.
  HWND Create(RtcCreateParams* p, int width = 400, int height = 300) {
    return CreateWindowExW(0, u"QVRTC", u"", WS_CHILD | WS_VISIBLE, 10, 10, width, height, host, HMENU(INT_PTR(77)),
                           nullptr, p);
  }

  // Null when creation failed. Engine, Notify and TypeText use the record unchecked, so a test
  // that may lack one must look first.
  static RtcControlRecord* Record(HWND container) { return RTC_UtilGetProp(container); }
  static LRESULT Engine(HWND container, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(Record(container)->engineWindow, message, wParam, lParam);
  }
  // A notification as the engine sends it.
  static LRESULT Notify(HWND container, WORD code) {
    // Sent straight to the container under the engine's control id 3232; the result is what the
    // engine would get as its answer.
    const RtcControlRecord* r = Record(container);
    return SendMessageW(container, WM_COMMAND, MAKEWPARAM(3232, code), LPARAM(r->engineWindow));
  }
  static void TypeText(HWND container, const std::u16string& text) {
    SetFocus(Record(container)->engineWindow);
    qv::user::Type(text);
    Pump();
  }
  static void Pump() {
    for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  static RECT ChildRect(HWND container, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, container, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  HWND host = nullptr;
  long blocks = 0, allocations = 0, pools = 0;
};

}  // namespace richpane::control_test
