// Helpers the standard controls share: their class registration, notifications, colours, fonts
// and owner draw through the parent.
#include "controls_internal.h"

#include "win32/strings.h"

#include <algorithm>
#include <mutex>

namespace qv::user::controls {

// Registers the standard control classes once per process and supplies what their window
// procedures share. Notifications, colour requests and the callers' owner-draw messages go to the
// window NotifyTarget finds, which is the combo box for a window tied to one and otherwise the
// parent or owner. That tie is a window property, set by NoteComboChild while a BuildingCombo
// object is alive on the same thread. Drawing goes through a Painting object, which holds the
// paint DC and the selected font for as long as it lives.
void RegisterStandardControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDialog();
    RegisterButton();
    RegisterStatic();
    RegisterEdit();
    RegisterListBox();
    RegisterComboBox();
  });
}

void RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style, LPCWSTR cursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style | CS_PARENTDC;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = int(sizeof(void*));
  wc.hCursor = LoadCursorW(nullptr, cursor ? cursor : IDC_ARROW);
  wc.lpszClassName = name;
  RegisterSystemClass(wc);
}

HWND NotifyTarget(HWND control) {
  // Must come before the style test: a drop-down list is a popup without WS_CHILD, and the
  // property names its combo box directly.
  if (HWND combo = ComboOf(control)) return combo;
  if (GetWindowLongW(control, GWL_STYLE) & WS_CHILD) return GetParent(control);
  return GetWindow(control, GW_OWNER);
}

void Notify(HWND control, WORD code) {
  if (HWND target = NotifyTarget(control))
    SendMessageW(target, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), LPARAM(control));
}

HBRUSH ControlBrush(HWND control, UINT message, HDC dc) {
  HWND target = NotifyTarget(control);
  LRESULT r = target ? SendMessageW(target, message, WPARAM(dc), LPARAM(control))
                     : DefWindowProcW(control, message, WPARAM(dc), LPARAM(control));
  // A target that answers 0 offers no brush, so the default one is used. The handler may also set
  // the DC's text colours, so callers draw their text after this call.
  return r ? HBRUSH(r) : HBRUSH(DefWindowProcW(control, message, WPARAM(dc), LPARAM(control)));
}

HFONT DrawingFont(HFONT font) { return font ? font : HFONT(GetStockObject(SYSTEM_FONT)); }

// True means the message is dealt with and result is the answer to return. The font is kept as a
// bare handle and is not deleted here.
bool TextControlMessage(HWND hwnd, HFONT& font, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_SETFONT:
      font = HFONT(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return true;
    case WM_GETFONT: result = LRESULT(font); return true;
    case WM_SETTEXT:
      result = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return true;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return true;
  }
  return false;
}

int LineHeight(HWND hwnd, HFONT font) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, DrawingFont(font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // Stays at 1 or more even if the metrics could not be read and tm is still zero.
  return std::max<int>(1, tm.tmHeight);
}

int TextWidth(HDC dc, std::u16string_view text) {
  SIZE s{};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.data(), int(text.size()), &s);
  return s.cx;
}

std::u16string StripMnemonic(std::u16string_view text, WCHAR* mnemonic) {
  std::u16string out;
  if (mnemonic) *mnemonic = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // "&File" gives "File" with the mnemonic F, "A&&B" gives "A&B", and an ampersand at the very
    // end is kept. Just the first mnemonic is reported.
    if (text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != u'&' && mnemonic && !*mnemonic) *mnemonic = text[i];
    }
    out.push_back(text[i]);
  }
  return out;
}

bool IsPushButton(HWND hwnd) {
  return SendMessageW(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

// dark goes on the left and top edges and light on the right and bottom, which looks sunken;
// callers swap the two colours for a raised look. The old pen is selected again before the new
// ones are deleted, because a pen must not be deleted while a DC holds it.
void DrawFrame(HDC dc, RECT r, int light, int dark) {
  HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HPEN darkPen = CreatePen(PS_SOLID, 1, GetSysColor(dark)), lightPen = CreatePen(PS_SOLID, 1, GetSysColor(light));
  HGDIOBJ oldPen = SelectObject(dc, darkPen);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  SelectObject(dc, lightPen);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  SelectObject(dc, oldPen);
  SelectObject(dc, old);
  DeleteObject(darkPen);
  DeleteObject(lightPen);
}

void SendDrawItem(HWND target, DRAWITEMSTRUCT& dis) {
  if (target) SendMessageW(target, WM_DRAWITEM, dis.CtlID, LPARAM(&dis));
}

UINT SendMeasureItem(HWND target, UINT type, UINT id, UINT item, ULONG_PTR data, UINT defaultHeight) {
  MEASUREITEMSTRUCT mis{type, id, item, 0, defaultHeight, data};
  if (target) SendMessageW(target, WM_MEASUREITEM, id, LPARAM(&mis));
  // A parent that does not answer leaves the default height in place, and an answer of 0 becomes
  // 1.
  return std::max<UINT>(1, mis.itemHeight);
}

int CompareItems(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()); }

bool StartsWithIgnoringCase(const std::u16string& text, const std::u16string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (qv::text::ToUpper(text[i]) != qv::text::ToUpper(prefix[i])) return false;
  return true;
}

namespace {
thread_local HWND buildingCombo = nullptr;
constexpr const char16_t* kComboProperty = u"QvComboBox";
}  // namespace

// Remembers the outer value, so that a combo box built during the creation of another gives the
// thread back to the first one when it is done.
BuildingCombo::BuildingCombo(HWND combo) : previous_(buildingCombo) { buildingCombo = combo; }
BuildingCombo::~BuildingCombo() { buildingCombo = previous_; }
HWND BuildingCombo::Current() { return buildingCombo; }

void NoteComboChild(HWND hwnd) {
  if (buildingCombo) SetPropW(hwnd, kComboProperty, HANDLE(buildingCombo));
}
HWND ComboOf(HWND child) { return HWND(GetPropW(child, kComboProperty)); }
bool IsComboChild(HWND hwnd) { return ComboOf(hwnd) != nullptr; }

Painting::Painting(HWND hwnd, HFONT font) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {
  oldFont_ = SelectObject(dc_, DrawingFont(font));
}

Painting::~Painting() {
  // The font must leave the DC before EndPaint gives the DC back.
  SelectObject(dc_, oldFont_);
  EndPaint(hwnd_, &ps_);
}

RECT Painting::client() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  return r;
}

}  // namespace qv::user::controls
