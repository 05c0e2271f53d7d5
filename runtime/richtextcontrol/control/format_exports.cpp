#include "format_exports.h"

#include "control_record.h"
#include "editor/engine_message_ids.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr WORD kHyperlinkCursor = 16;

struct Pointer {
  std::u16string_view name;
  const WCHAR* cursor;  // a system cursor; null: the library's own hyperlink cursor
};
const Pointer kPointers[] = {
    {u"ARROW!", IDC_ARROW},        {u"BEAM!", IDC_IBEAM},     {u"CROSS!", IDC_CROSS},
    {u"HOURGLASS!", IDC_WAIT},     {u"IBEAM!", IDC_IBEAM},    {u"ICON!", IDC_ARROW},
    {u"SIZE!", IDC_SIZEALL},       {u"SIZENWSE!", IDC_SIZENWSE}, {u"SIZENESW!", IDC_SIZENESW},
    {u"SIZEWE!", IDC_SIZEWE},      {u"SIZENS!", IDC_SIZENS},  {u"UPARROW!", IDC_UPARROW},
    {u"APPSTARTING!", IDC_APPSTARTING}, {u"HELP!", IDC_HELP}, {u"NO!", IDC_NO},
    {u"HYPERLINK!", nullptr},
};

HCURSOR CursorOf(const RtcControlRecord* r, std::u16string_view name) {
  for (const Pointer& p : kPointers)
    if (p.name == name)
      return p.cursor ? LoadCursorW(nullptr, p.cursor) : LoadCursorW(r->libraryInstance, MAKEINTRESOURCEW(kHyperlinkCursor));
  return LoadCursorW(nullptr, IDC_ARROW);
}

}  // namespace

LONG WINAPI RTC_SetCursor(HWND container, WCHAR* name) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  WCHAR arrow[] = u"ARROW!";
  if (!name) name = arrow;
  for (WCHAR* p = name; *p; ++p) *p = WCHAR(std::towupper(*p));
  HCURSOR cursor = CursorOf(r, name);
  WCHAR* copy = PoolCopy(r, name);  // before the old copy goes: the name may be that copy
  FreePoolText(r, &r->pointerName);
  r->pointerName.set(copy);
  SendMessageW(r->engineWindow, IWM_SETMOUSECURSOR, WPARAM(cursor), 0);
  return 1;
}

LONG WINAPI RTC_GetMargins(HWND container, LONG* margins) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const DWORD leftTop = DWORD(SendMessageW(r->engineWindow, IWM_GETMARGINS, 0, 0));
  const DWORD rightBottom = DWORD(SendMessageW(r->engineWindow, IWM_GETRIGHTBOTTOMMARGINS, 0, 0));
  margins[0] = LOWORD(leftTop);
  margins[1] = LOWORD(rightBottom);
  margins[2] = HIWORD(leftTop);
  margins[3] = HIWORD(rightBottom);
  return margins[3];
}

LONG WINAPI RTC_SetMargins(HWND container, const LONG* margins) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const DWORD offset = DWORD(SendMessageW(r->engineWindow, IWM_GETPRINTINGOFFSET, 0, 0));
  const LONG left = std::max<LONG>(margins[0], SHORT(LOWORD(offset)));
  const LONG top = std::max<LONG>(margins[2], SHORT(HIWORD(offset)));
  SendMessageW(r->engineWindow, IWM_SETMARGINS, 0, LPARAM(DWORD(top) << 16 | WORD(left)));
  return LONG(SendMessageW(r->engineWindow, IWM_SETRIGHTBOTTOMMARGINS, 0,
                           LPARAM(DWORD(margins[3]) << 16 | WORD(margins[1]))));
}

}  // namespace richpane
