// The QVRTC container: creation from the host's create parameters, its frame, events and commands.
#include "container_fixture.h"
#include "engine_events.h"
#include "layout/downward.h"

#include <algorithm>
#include <cstdio>

#include <string>

namespace richpane::control_test {
namespace {

class Creation : public ContainerFixture {};

TEST_F(Creation, TheCreateParametersBecomeEngineSettingsAndRecordFields) {
  struct Case {
    LONG RtcCreateParams::*field;
    UINT get;
  } cases[] = {{&RtcCreateParams::wordWrap, IWM_GETWORDWRAP},
               {&RtcCreateParams::tabsVisible, IWM_GETTABSVISIBLE},
               {&RtcCreateParams::returnsVisible, IWM_GETRETURNSVISIBLE},
               {&RtcCreateParams::spacesVisible, IWM_GETSPACESVISIBLE},
               {&RtcCreateParams::fieldNamesVisible, IWM_GETFIELDNAMESVISIBLE},
               {&RtcCreateParams::modified, IWM_GETMODIFIED}};
  for (LONG value : {0, 1}) {
    for (const Case& c : cases) {
      RtcCreateParams p = Params();
      p.*c.field = value;
      HWND container = Create(&p);
      ASSERT_NE(Record(container), nullptr);
      EXPECT_EQ(Engine(container, c.get) != 0, value != 0) << c.get << " " << value;
      DestroyWindow(container);
    }
  }
  RtcCreateParams p = Params();
  p.popupMenu = 1;
  p.displayOnly = 1;
  p.fixedTextWidth = 1;
  p.hosted = 1;
  HWND container = Create(&p);
  const RtcControlRecord* r = Record(container);
  EXPECT_EQ(r->popupMenuEnabled, 1);
  EXPECT_EQ(r->readOnly, 1);
  EXPECT_EQ(r->fixedTextWidth, 1);
  EXPECT_EQ(r->hosted, 1);
  EXPECT_EQ(r->hScrollBar, 1);
  EXPECT_EQ(r->libraryInstance, LibraryInstance());
  EXPECT_NE(r->contextMenu, nullptr);
  EXPECT_EQ(GetMenuItemCount(r->contextMenu), 13);
  EXPECT_EQ(GetMenuItemID(r->contextMenu, 12), 307u);
  EXPECT_EQ(std::u16string(r->pointerName.get()), u"ARROW!");
  EXPECT_EQ(Engine(container, IWM_GETUNIT), 1000);
  EXPECT_EQ(Engine(container, IWM_GETUNDODEPTH), 10);
  const auto* state = static_cast<const FindReplaceState*>(r->findReplace.get());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->container, container);
  EXPECT_EQ(r->inputFields->capacity, 32);
  EXPECT_EQ(r->inputFields->lastId, 9);
  EXPECT_EQ(GetDlgCtrlID(r->engineWindow), 3232);
  EXPECT_EQ(GetPropW(r->engineWindow, u"RTC_WindowID"), HANDLE(3232));
  EXPECT_TRUE(GetWindowLongW(r->engineWindow, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(Creation, InputFieldsAreShownWhateverTheParametersSay) {
  RtcCreateParams p = Params();
  p.fieldsVisible = 0;
  p.fieldBackColor = 0x08000000 | 129;
  HWND container = Create(&p);
  EXPECT_EQ(Engine(container, IWM_GETFIELDSVISIBLE), 1);
  EXPECT_EQ(p.fieldBackColor, 0x0000FFu);  // written back decoded
  EXPECT_EQ(Engine(container, IWM_GETFIELDBACKCOLOR), 0x0000FF);
}

TEST_F(Creation, BarsAreStackedAndTheEngineIsOnePixelTallerThanTheRest) {
  struct Case {
    LONG toolBar, rulerBar, tabBar, editControlMode;
    int engineTop;
  } cases[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 32}, {1, 1, 0, 0, 48}, {1, 1, 1, 0, 64}, {0, 1, 1, 0, 32},
               {0, 1, 0, 1, 16}};  // edit-control mode: the tool bar floats, the ruler is on top
  for (const Case& c : cases) {
    RtcCreateParams p = Params();
    p.toolBar = c.toolBar;
    p.rulerBar = c.rulerBar;
    p.tabBar = c.tabBar;
    p.editControlMode = c.editControlMode;
    HWND container = Create(&p, 400, 300);
    const RtcControlRecord* r = Record(container);
    RECT engine = ChildRect(container, r->engineWindow);
    EXPECT_EQ(engine.top, c.engineTop) << c.engineTop;
    EXPECT_EQ(engine.bottom - engine.top, 300 - c.engineTop + 1);
    EXPECT_EQ(engine.right - engine.left, 400);
    if (c.rulerBar) {
      EXPECT_EQ(ChildRect(container, r->rulerWindow).top, c.toolBar && !c.editControlMode ? 32 : 0);
    }
    EXPECT_EQ(r->rulerWindow != nullptr, c.rulerBar != 0);
    EXPECT_EQ(r->tabBarWindow != nullptr, c.tabBar != 0);
    EXPECT_EQ(r->toolBarWindow != nullptr, c.toolBar || c.editControlMode);
    DestroyWindow(container);
  }
}

TEST_F(Creation, EditControlModeFloatsTheToolBarOwnedByTheContainer) {
  RtcCreateParams p = Params();
  p.editControlMode = 1;
  HWND container = Create(&p);
  const RtcControlRecord* r = Record(container);
  ASSERT_NE(r->toolBarWindow, nullptr);
  EXPECT_FALSE(GetWindowLongW(r->toolBarWindow, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetWindow(r->toolBarWindow, GW_OWNER), host);  // a child's top-level window owns a popup
  EXPECT_EQ(GetPropW(r->toolBarWindow, u"RTC_WindowID"), HANDLE(3240));
  EXPECT_EQ(GetPropW(r->toolBarWindow, u"RTC_HostHWND"), container);
  HWND bar = r->toolBarWindow;
  DestroyWindow(container);
  EXPECT_FALSE(IsWindow(bar));
}

TEST_F(Creation, AnUnknownUnitFollowsTheProfileAndIsWrittenBack) {
  const std::string folder = testing::TempDir();
  const std::string ini = folder + "/rtc_win.ini";
  qv::settings::Override("ProfileFile", ini);
  struct Case {
    const WCHAR* measure;
    LONG unit;
  } cases[] = {{u"0", 2540}, {u"1", 1000}, {u"2", 2540}};
  for (const Case& c : cases) {
    WriteProfileStringW(u"intl", u"iMeasure", c.measure);
    RtcCreateParams p = Params();
    p.unit = 1440;
    p.rulerBar = 1;
    HWND container = Create(&p);
    EXPECT_EQ(p.unit, c.unit);
    EXPECT_EQ(Engine(container, IWM_GETUNIT), c.unit);
    DestroyWindow(container);
  }
  std::remove(ini.c_str());
}

TEST_F(Creation, HostedAndDesignModeKeepAZeroPrintSpec) {
  RtcCreateParams plain = Params();
  plain.leftMargin = 11;
  plain.rightMargin = 22;
  plain.topMargin = 33;
  plain.bottomMargin = 44;
  plain.documentName = u"Letter";
  HWND container = Create(&plain);
  const PrintSpec& spec = Record(container)->printSpec;
  EXPECT_EQ(spec.copies.get(), 1);
  EXPECT_EQ(spec.collate.get(), 1);
  EXPECT_EQ(spec.marginLeft.get(), 11);
  EXPECT_EQ(spec.marginRight.get(), 22);
  EXPECT_EQ(spec.marginTop.get(), 33);
  EXPECT_EQ(spec.marginBottom.get(), 44);
  EXPECT_EQ(std::u16string(spec.documentName.get()), u"Letter");
  DestroyWindow(container);

  void* painter[2] = {};
  qv::settings::Override("RefusedLibraries", "qvgridpaint.dll");
  for (int hosted : {1, 0}) {
    RtcCreateParams p = plain;
    p.hosted = hosted;
    p.painterContext = hosted ? nullptr : painter;
    container = Create(&p);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&Record(container)->printSpec);
    EXPECT_EQ(std::count(bytes, bytes + sizeof(PrintSpec), 0), LONG(sizeof(PrintSpec))) << hosted;
    DestroyWindow(container);
  }
}

TEST_F(Creation, TransparencyAsTheOnlyFlagReachesTheAccessorUnchanged) {
  struct Case {
    DWORD code, stored;
    bool brush;
  } cases[] = {{0x20000000, 0x20000000, false}, {0x00123456, 0x123456, true}, {0x08000000 | 128, 0xFF0000, true}};
  for (const Case& c : cases) {
    RtcCreateParams p = Params();
    p.backColor = c.code;
    HWND container = Create(&p);
    EXPECT_EQ(Record(container)->backColor, c.stored) << c.code;
    EXPECT_EQ(Record(container)->backgroundBrush != nullptr, c.brush);
    EXPECT_EQ(Notify(container, IWN_QUERYTRANSPARENT), LRESULT(c.stored & 0x20000000));
    DestroyWindow(container);
  }
}

TEST_F(Creation, DestructionLeavesNoPropertyPoolOrWindow) {
  RtcCreateParams p = Params();
  p.toolBar = p.rulerBar = p.tabBar = p.headerFooter = 1;
  p.pointerName = u"cross!";
  HWND container = Create(&p);
  const RtcControlRecord* r = Record(container);
  ASSERT_NE(r, nullptr);
  HWND children[] = {r->engineWindow, r->toolBarWindow, r->rulerWindow, r->tabBarWindow, r->headerEditor};
  EXPECT_EQ(qv::host::LivePools(), pools + 1);
  SendMessageW(container, WM_DESTROY, 0, 0);
  EXPECT_EQ(GetPropW(container, u"RTC"), nullptr);
  EXPECT_EQ(qv::host::LivePools(), pools);
  for (HWND child : children) EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(SendMessageW(container, EM_LINELENGTH, 0, 0), -1);  // answers as one without record
  DestroyWindow(container);
}

TEST_F(Creation, EachFailedAllocationLeavesAContainerWithoutRecordAndNothingAllocated) {
  for (unsigned long after = 0; after < 12; ++after) {
    qv::host::FailAllocations(after, 1);
    RtcCreateParams p = Params();
    HWND container = Create(&p);
    qv::host::FailAllocations(0, 0);
    ASSERT_TRUE(IsWindow(container));
    const RtcControlRecord* r = Record(container);
    if (!r) {
      EXPECT_EQ(GetPropW(container, u"RTC"), nullptr) << after;
      EXPECT_EQ(qv::host::LivePools(), pools) << after;
      EXPECT_EQ(SendMessageW(container, EM_GETLINECOUNT, 0, 0), 0);
    }
    DestroyWindow(container);
    EXPECT_EQ(qv::host::LivePools(), pools) << after;
  }
  for (unsigned long after = 0; after < 3; ++after) {
    qv::memory::FailAllocations(after, 1);
    RtcCreateParams p = Params();
    HWND container = Create(&p);
    qv::memory::FailAllocations(0, 0);
    DestroyWindow(container);
    EXPECT_EQ(qv::host::LivePools(), pools) << after;
  }
}

}  // namespace
}  // namespace richpane::control_test
