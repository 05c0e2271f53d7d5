#include "property_exports.h"

#include "control_record.h"
#include "editor/engine_message_ids.h"
#include "tab_bar.h"

namespace richpane {

using namespace engine_ids;

COLORREF DecodeHostColor(DWORD code) {
  struct Flag {
    DWORD bit;
    int colour;
  };
  static constexpr Flag kFlags[] = {{0x40000000, COLOR_WINDOW},
                                    {0x02000000, COLOR_WINDOWTEXT},
                                    {0x10000000, COLOR_APPWORKSPACE},
                                    {0x04000000, COLOR_BTNFACE}};
  for (const Flag& f : kFlags)
    if (code & f.bit) return GetSysColor(f.colour);
  const DWORD low = code & 0xFFFFFF;
  if (!(code & 0x08000000)) return low;
  if (low < 128) return GetSysColor(int(low));
  switch (low) {
    case 128: return 0xFF0000;
    case 129: return 0x0000FF;
    case 130:
    case 131: return 0x800080;
    default: return 0xFFFFFF;
  }
}

LONG WINAPI RTC_Attr_BackColor(HWND container, DWORD* value, LONG set) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  if (!set) {
    *value = r->backColor;
    return 0;
  }
  if (r->backgroundBrush) DeleteObject(r->backgroundBrush);
  r->backgroundBrush = (*value & kTransparentColor) ? nullptr : CreateSolidBrush(*value);
  r->backColor = *value;
  InvalidateRect(r->engineWindow, nullptr, TRUE);
  if (SendMessageW(r->engineWindow, IWM_ISHEADFOOTACTIVE, 0, 0))
    for (HWND editor : {r->headerEditor, r->footerEditor}) InvalidateRect(editor, nullptr, TRUE);
  UpdateWindow(r->engineWindow);
  return 0;
}

namespace {

// The caret paragraph's tab table to a new tab bar.
void ShowParagraphTabs(const RtcControlRecord* r, HWND bar) {
  HGLOBAL copy = nullptr;
  if (!SendMessageW(r->engineWindow, IWM_GETPARAGRAPHTABS, 0, LPARAM(&copy)) || !copy) return;
  if (const void* table = GlobalLock(copy)) {
    SendMessageW(bar, TABM_SETMARKERS, 1, LPARAM(table));
    GlobalUnlock(copy);
  }
  GlobalFree(copy);
}

HWND CreateBar(HWND container, const RtcControlRecord* r, HWND RtcControlRecord::*field) {
  const LONG unit = LONG(SendMessageW(r->engineWindow, IWM_GETUNIT, 0, 0));
  if (field == &RtcControlRecord::rulerWindow)
    return CreateControlChild(container, r, u"QV100ToolsRuler", RulerStyle(unit), RTCID_RULER);
  if (field == &RtcControlRecord::toolBarWindow)
    return CreateControlChild(container, r, u"QV100IconBar", kDockedToolBarStyle, RTCID_TOOLBAR);
  HWND bar = CreateControlChild(container, r, u"QV100ToolsTab", WS_CHILD | WS_VISIBLE, RTCID_TABBAR);
  if (bar) {
    SendMessageW(bar, TABM_SETUNIT, WPARAM(unit), 0);
    ShowParagraphTabs(r, bar);
  }
  return bar;
}

LONG BarAccessor(HWND container, LONG* value, LONG set, HWND RtcControlRecord::*field) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  HWND& bar = r->*field;
  if (!set) {
    *value = bar != nullptr;
    return 0;
  }
  if ((bar != nullptr) == (*value != 0)) return 0;
  if (bar) {
    DestroyWindow(bar);
    bar = nullptr;
  } else {
    bar = CreateBar(container, r, field);
  }
  LayoutControlChildren(container, r);
  return 0;
}

}  // namespace

LONG WINAPI RTC_Attr_RulerBar(HWND container, LONG* value, LONG set) {
  return BarAccessor(container, value, set, &RtcControlRecord::rulerWindow);
}

LONG WINAPI RTC_Attr_ToolBar(HWND container, LONG* value, LONG set) {
  return BarAccessor(container, value, set, &RtcControlRecord::toolBarWindow);
}

LONG WINAPI SetTabBar(HWND container, LONG* value, LONG set) {
  return BarAccessor(container, value, set, &RtcControlRecord::tabBarWindow);
}

const WCHAR* WINAPI RTC_GetExtension(const WCHAR* name, WCHAR* out) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u'.') dot = p;
  int taken = 0;
  if (dot)
    for (const WCHAR* p = dot + 1; *p && taken < 3; ++p) out[taken++] = *p;
  out[taken] = 0;
  return dot ? dot + 1 + taken : name;
}

}  // namespace richpane
