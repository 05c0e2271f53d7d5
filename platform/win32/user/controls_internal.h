// What the dialog manager and the standard controls share.
#pragma once
#include "win32/controls.h"
#include "win32/user_test.h"
#include "win32/gdi.h"

#include <string>

namespace qv::user::controls {

// Registers the system classes of the controls and the dialog class (once).
void RegisterStandardControls();
void RegisterButton();
void RegisterStatic();
void RegisterEdit();
void RegisterListBox();
void RegisterComboBox();
void RegisterDialog();

// A control keeps its state object in its window's extra bytes at 0; the class has
// sizeof(void*) extra bytes. Subclassing replaces the procedure and keeps the state.
void RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style, LPCWSTR cursor = nullptr);
template <class T>
T* State(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}
template <class T>
T* Attach(HWND hwnd) {
  T* s = new T;
  SetWindowLongPtrW(hwnd, 0, LONG_PTR(s));
  return s;
}
template <class T>
void Detach(HWND hwnd) {
  delete State<T>(hwnd);
  SetWindowLongPtrW(hwnd, 0, 0);
}

// WM_COMMAND(id, code) to the window a control reports to (its parent, or the owner of a popup).
HWND NotifyTarget(HWND control);
void Notify(HWND control, WORD code);
// WM_CTLCOLOR* to the parent: the brush to fill with; the DC's colours set as it answered.
HBRUSH ControlBrush(HWND control, UINT message, HDC dc);
// The font to draw with: the one WM_SETFONT gave, else the system font.
HFONT DrawingFont(HFONT font);
// The messages every control that draws its window text answers alike: WM_SETFONT, WM_GETFONT,
// WM_SETTEXT and WM_ENABLE (each repaints). True when the message was one of them.
bool TextControlMessage(HWND hwnd, HFONT& font, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The height of a line of text in a font.
int LineHeight(HWND hwnd, HFONT font);
int TextWidth(HDC dc, std::u16string_view text);
// The text with '&' mnemonics removed, and the mnemonic character (0 for none).
std::u16string StripMnemonic(std::u16string_view text, WCHAR* mnemonic = nullptr);
bool IsPushButton(HWND hwnd);
// A sunken 3D frame, as the edit, list and combo boxes draw when they have WS_EX_CLIENTEDGE.
void DrawFrame(HDC dc, RECT r, int light, int dark);
// Owner draw through the parent.
void SendDrawItem(HWND target, DRAWITEMSTRUCT& dis);
UINT SendMeasureItem(HWND target, UINT type, UINT id, UINT item, ULONG_PTR data, UINT defaultHeight);
// Case-insensitive comparisons the list boxes use for sorting and finding.
int CompareItems(const std::u16string& a, const std::u16string& b);
bool StartsWithIgnoringCase(const std::u16string& text, const std::u16string& prefix);

// The painting a control does: BeginPaint, its font selected, EndPaint.
class Painting {
 public:
  Painting(HWND hwnd, HFONT font);
  ~Painting();
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;
  HDC dc() const { return dc_; }
  RECT client() const;

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC dc_;
  HGDIOBJ oldFont_;
};

// The combo box builds its edit and list children while it names itself here, so that they know
// it (they forward keys to it and report to it as a combo box needs).
class BuildingCombo {
 public:
  explicit BuildingCombo(HWND combo);
  ~BuildingCombo();
  BuildingCombo(const BuildingCombo&) = delete;
  BuildingCombo& operator=(const BuildingCombo&) = delete;
  static HWND Current();

 private:
  HWND previous_;
};
// Marks a window created while a combo box builds itself; answers whether hwnd is so marked.
void NoteComboChild(HWND hwnd);
bool IsComboChild(HWND hwnd);
HWND ComboOf(HWND child);  // the combo box of a marked child, else null
// The list of a drop-down combo box reports a choice made with the mouse by this code.
inline constexpr WORD kListChosen = 0x7F00;

}  // namespace qv::user::controls
