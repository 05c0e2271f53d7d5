// System metrics and colours of the virtual screen, and cursors and icons as shared handles.
#include "internal.h"

#include "window_surface.h"
#include "win32/resources.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <algorithm>

namespace qv::user {

namespace {

// The setting is read on each call, so a changed value counts from the next query on.
int ScreenWidth() { return int(settings::GetInt("ScreenWidth")); }
int ScreenHeight() { return int(settings::GetInt("ScreenHeight")); }

// Sizes at 96 DPI; GetSystemMetrics scales them to the screen's DPI.
int Metric(int index) {
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 17;
    case SM_CYMENU: return 20;
    case SM_CXSIZE:
    case SM_CYSIZE: return 22;
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_CXMINTRACK: return 136;
    case SM_CYMINTRACK: return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 15;
  }
  // An index that is not listed gives 0, and GetSystemMetrics passes that on without setting an
  // error.
  return 0;
}

struct Cursor {
  std::u16string name;
  HINSTANCE instance;
};

// One table for the whole process, holding icons as well as cursors. DestroyCursor leaves entries
// in place, so CursorName still knows a handle after it was destroyed.
std::map<HCURSOR, Cursor>& Cursors() {
  static std::map<HCURSOR, Cursor> c;
  return c;
}

// An id without a shape gives an empty name, which Load reports as a resource not found.
std::u16string ShapeName(WORD id) {
  switch (id) {
    case 32512: return u"arrow";
    case 32513: return u"ibeam";
    case 32514: return u"wait";
    case 32515: return u"cross";
    case 32516: return u"uparrow";
    case 32642: return u"sizenwse";
    case 32643: return u"sizenesw";
    case 32644: return u"sizewe";
    case 32645: return u"sizens";
    case 32646: return u"sizeall";
    case 32648: return u"no";
    case 32649: return u"hand";
    case 32650: return u"appstarting";
    case 32651: return u"help";
  }
  return u"";
}

// An integer name has no characters to read, so it is written as a number: 101 becomes #101.
// Strings are copied.
std::u16string ResourceName(LPCWSTR name) {
  return IS_INTRESOURCE(name) ? u"#" + text::FromUtf8(std::to_string(uintptr_t(name))) : std::u16string(name);
}

// One handle per shape or resource, as Windows shares loaded cursors.
HCURSOR Shared(const std::u16string& name, HINSTANCE instance) {
  for (auto& [h, c] : Cursors())
    if (c.instance == instance && SameName(c.name, name)) return h;
  HCURSOR h = HCURSOR(NewHandleNumber());
  Cursors()[h] = Cursor{name, instance};
  return h;
}

// Empty until the first SetSysColors and holding 128 entries from then on; GetSysColor uses
// emptiness as the sign that the defaults still hold.
std::vector<COLORREF>& SetColours() {
  static std::vector<COLORREF> c;
  return c;
}

COLORREF ColourSource(int index) { return index >= 0 && index < 128 ? SetColours()[size_t(index)] : 0; }

// System images: the cursor and icon shapes, and a module's own by RT_GROUP_CURSOR or RT_CURSOR.
HCURSOR Load(HINSTANCE instance, LPCWSTR name, LPCWSTR groupType, LPCWSTR singleType, bool icon) {
  if (!name) return nullptr;
  if (!instance) {
    // Without a module only integer ids name a shape; a string ends up empty and fails below.
    std::u16string shape = IS_INTRESOURCE(name) ? ShapeName(WORD(uintptr_t(name))) : u"";
    // The prefix keeps icons apart from cursors with the same id: 32512 is arrow as a cursor and
    // icon#32512 as an icon, so they get different handles.
    if (icon && IS_INTRESOURCE(name) && uintptr_t(name) >= 32512 && uintptr_t(name) <= 32517)
      shape = u"icon" + ResourceName(name);
    if (shape.empty()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return Shared(shape, nullptr);
  }
  // The group type is tried first, then the single image. Only the resource's presence is checked
  // here; its data is not read.
  if (!FindResourceW(instance, name, groupType) && !FindResourceW(instance, name, singleType)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Shared(ResourceName(name), instance);
}

}  // namespace

HCURSOR SystemCursor(LPCWSTR id) { return LoadCursorW(nullptr, id); }

std::u16string CursorName(HCURSOR cursor) {
  auto it = Cursors().find(cursor);
  return it == Cursors().end() ? u"" : it->second.name;
}

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT int WINAPI GetSystemMetrics(int index) {
  // The screen's own sizes are returned as set; the other metrics are 96 DPI values and pass
  // through ScaledMetric.
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return ScreenWidth();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED: return ScreenHeight();
    // The largest tracked size reaches past the screen by both frames and 4 pixels more: a screen
    // 1024 wide at 96 DPI gives 1024 + 8 + 4 = 1036.
    case SM_CXMAXTRACK: return ScreenWidth() + 2 * ScaledMetric(Metric(SM_CXFRAME)) + 4;
    case SM_CYMAXTRACK: return ScreenHeight() + 2 * ScaledMetric(Metric(SM_CYFRAME)) + 4;
    case SM_CYFULLSCREEN: return ScreenHeight() - ScaledMetric(Metric(SM_CYCAPTION));
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_SWAPBUTTON: return qv::settings::GetBool("SwapMouseButtons") ? 1 : 0;
  }
  return ScaledMetric(Metric(index));
}

QV_EXPORT DWORD WINAPI GetSysColor(int index) {
  if (index < 0 || index >= 128) return 0;
  return SetColours().empty() ? qv::gdi::SysColour(index) : SetColours()[size_t(index)];
}

QV_EXPORT BOOL WINAPI SetSysColors(int count, const INT* indexes, const COLORREF* colours) {
  if (count < 0 || (count && (!indexes || !colours))) return FALSE;
  // The first change copies all 128 default colours before ColourSource is installed, because
  // ColourSource indexes the table without checking that it is filled.
  if (SetColours().empty()) {
    for (int i = 0; i < 128; ++i) SetColours().push_back(qv::gdi::SysColour(i));
    qv::gdi::SetSysColourSource(ColourSource);
  }
  for (int i = 0; i < count; ++i)
    if (indexes[i] >= 0 && indexes[i] < 128) SetColours()[size_t(indexes[i])] = colours[i];
  // Sent after all colours are stored, so that handlers asking GetSysColor see the complete new
  // set.
  SendMessageW(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0);
  return TRUE;
}

// The dialog base units of the system font: average width 8, height 16 pixels at 96 DPI.
QV_EXPORT LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(ScaledMetric(8), ScaledMetric(16)); }

QV_EXPORT UINT WINAPI GetDpiForSystem(void) { return UINT(qv::settings::GetInt("ScreenDpi")); }

QV_EXPORT UINT WINAPI GetDpiForWindow(HWND hwnd) { return Checked(hwnd) ? GetDpiForSystem() : 0; }

QV_EXPORT BOOL WINAPI SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  (void)uiParam;
  (void)winIni;
  // Refused for every action before the action is looked at, and without setting an error code.
  if (!pvParam) return FALSE;
  switch (action) {
    // The work area is the full screen, with nothing taken off for a taskbar.
    case SPI_GETWORKAREA: *static_cast<RECT*>(pvParam) = RECT{0, 0, ScreenWidth(), ScreenHeight()}; return TRUE;
    case SPI_GETWHEELSCROLLLINES: *static_cast<UINT*>(pvParam) = 3; return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

QV_EXPORT HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return Load(instance, name, RT_GROUP_CURSOR, RT_CURSOR, false);
}

QV_EXPORT HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return HICON(Load(instance, name, RT_GROUP_ICON, RT_ICON, true));
}

// Loaded cursors and icons are shared: destroying them changes nothing.
QV_EXPORT BOOL WINAPI DestroyCursor(HCURSOR cursor) { return Cursors().count(cursor) ? TRUE : FALSE; }
// Icons live in the same table as cursors, so the cursor's lookup answers for them too.
QV_EXPORT BOOL WINAPI DestroyIcon(HICON icon) { return DestroyCursor(HCURSOR(icon)); }

// The cursor belongs to the calling thread's state; other threads keep theirs. The handle is
// stored without a check, and the previous one is returned.
QV_EXPORT HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  ThreadState& t = Thread();
  HCURSOR old = t.cursor;
  t.cursor = cursor;
  return old;
}

QV_EXPORT HCURSOR WINAPI GetCursor(void) { return Thread().cursor; }

// Only counts and returns the new value, which may go below zero; the current cursor handle is not
// changed.
QV_EXPORT int WINAPI ShowCursor(BOOL show) {
  ThreadState& t = Thread();
  t.cursorCount += show ? 1 : -1;
  return t.cursorCount;
}

}  // extern "C"
