// Dialogs from templates: creation in dialog units from the dialog font, the dialog class and
// its default procedure, the modal loop (owner disabled, idle steps of a test script), and the
// keyboard interface of IsDialogMessageW (Tab, arrows, Enter, Escape, mnemonics).
#include "controls_internal.h"
#include "display.h"

#include "win32/modules.h"
#include "win32/resources.h"
#include "win32/strings.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace qv::dialogs {

// Turns binary dialog templates into windows and runs them, modal or modeless. Create reads the
// bytes through Reader and Parse, scales them to pixels and passes a DialogState to DefDlgProcW,
// which files it in a locked map when WM_NCCREATE arrives. The dialog procedure sees each message
// before DefaultDialog does. RunModal disables the owner and pumps messages until EndDialog marks
// the state as ended; its idle steps come from the current Script, if there is one.
// IsDialogMessageW turns keys into focus moves and button commands.
struct ScriptAccess {
  static Script*& Current() {
    static Script* current = nullptr;
    return current;
  }
  static void Started(HWND dialog) {
    if (Script* s = Current()) s->dialogs_.push_back(dialog);
  }
  // Runs the next step; false when there is none.
  static bool RunStep(HWND dialog) {
    Script* s = Current();
    if (!s || s->next_ >= s->steps_.size()) return false;
    // The index moves on before the step runs. A step that opens another modal dialog therefore
    // lets that dialog's loop take the following step, not this one again.
    Step step = s->steps_[s->next_++];
    step(dialog);
    return true;
  }
};

// Scripts nest like a stack: the constructor remembers the one it replaces and the destructor puts
// it back, so they must be destroyed in the reverse order of their creation.
Script::Script(std::vector<Step> steps) : steps_(std::move(steps)), previous_(ScriptAccess::Current()) {
  ScriptAccess::Current() = this;
}
Script::~Script() { ScriptAccess::Current() = previous_; }

namespace {

void Put(std::vector<BYTE>& out, const void* p, size_t n) {
  const BYTE* b = static_cast<const BYTE*>(p);
  out.insert(out.end(), b, b + n);
}
void PutWord(std::vector<BYTE>& out, WORD w) { Put(out, &w, 2); }
// Fields are packed back to back in host byte order, with no padding. Reader takes them the same
// way, so the layout must change on both sides together.
void PutDword(std::vector<BYTE>& out, DWORD d) { Put(out, &d, 4); }
void PutText(std::vector<BYTE>& out, const std::u16string& s) {
  for (WCHAR c : s) PutWord(out, c);
  PutWord(out, 0);
}
void PutRect(std::vector<BYTE>& out, short x, short y, short cx, short cy) {
  for (short v : {x, y, cx, cy}) PutWord(out, WORD(v));
}

}  // namespace

Template::Template(DWORD style, short x, short y, short cx, short cy, const std::u16string& caption, WORD pointSize,
                   const std::u16string& face) {
  // A point size switches the font fields on. They are written by the style bit, not by the size,
  // because Parse also goes by that bit to know whether they follow the caption.
  if (pointSize) style |= DS_SETFONT;
  PutDword(header_, style);
  PutDword(header_, 0);
  PutRect(header_, x, y, cx, cy);
  PutWord(header_, 0);  // no menu
  PutWord(header_, 0);  // the dialog class
  PutText(header_, caption);
  if (style & DS_SETFONT) {
    PutWord(header_, pointSize);
    PutText(header_, face);
  }
}

Template& Template::Item(const std::u16string& cls, const std::u16string& text, WORD id, DWORD style, short x, short y,
                         short cx, short cy, DWORD exStyle) {
  PutDword(items_, style);
  PutDword(items_, exStyle);
  PutRect(items_, x, y, cx, cy);
  PutWord(items_, id);
  PutText(items_, cls);
  PutText(items_, text);
  // A zero count of creation data bytes ends the item; Parse reads this word for each item.
  PutWord(items_, 0);
  ++count_;
  return *this;
}

// The item count belongs right after the two style fields, at bytes 8 and 9, but is known only
// once the items are added. The header is therefore kept without it and split here.
std::vector<BYTE> Template::Bytes() const {
  std::vector<BYTE> out(header_.begin(), header_.begin() + 8);
  PutWord(out, count_);
  out.insert(out.end(), header_.begin() + 8, header_.end());
  out.insert(out.end(), items_.begin(), items_.end());
  return out;
}

}  // namespace qv::dialogs

namespace qv::user::controls {
namespace {

struct Name {
  std::u16string text;
  WORD ordinal = 0;
  bool isOrdinal = false;
  // The pointer leads into this object's own text, so it must not outlive the Name or a change to
  // it.
  LPCWSTR Pointer() const { return isOrdinal ? MAKEINTRESOURCEW(ordinal) : text.c_str(); }
};

// A bounds-checked cursor whose failure sticks: a read past the end clears ok, yields zero and
// leaves the position alone, and ok is not set again. Callers can read a run of fields and check
// once. With size 10 and at 9, a WORD fails because 1 byte is left and 2 are needed.
struct Reader {
  const BYTE* data;
  size_t size, at = 0;
  bool ok = true;

  template <class T>
  T Number() {
    T v{};
    if (size - at < sizeof v || at > size) {
      ok = false;
      return v;
    }
    memcpy(&v, data + at, sizeof v);
    at += sizeof v;
    return v;
  }
  // Stops at the terminator. A failed read also yields zero, so truncated text ends the loop too,
  // with ok left false.
  std::u16string Text() {
    std::u16string s;
    while (ok)
      if (WCHAR c = WCHAR(Number<WORD>())) s.push_back(c);
      else break;
    return s;
  }
  // The first word decides the form: 0 is an empty name, 0xFFFF announces an ordinal in the next
  // word, and another value is already the first character of the text. The words 0xFFFF, 0x0080
  // give ordinal 0x80.
  Name NameOrOrdinal() {
    Name n;
    WORD first = Number<WORD>();
    if (first == 0xFFFF) {
      n.isOrdinal = true;
      n.ordinal = Number<WORD>();
    } else if (first) {
      n.text.push_back(WCHAR(first));
      n.text += Text();
    }
    return n;
  }
  // The template stores a position and a size, the RECT holds edges: 10, 20, 50, 14 becomes left
  // 10, top 20, right 60, bottom 34.
  RECT Box() {
    short x = Number<short>(), y = Number<short>(), cx = Number<short>(), cy = Number<short>();
    return RECT{x, y, x + cx, y + cy};
  }
};

struct ItemTemplate {
  DWORD style, exStyle;
  RECT box;
  WORD id;
  Name cls, text;
  std::vector<BYTE> data;
};

struct DialogTemplate {
  DWORD style, exStyle;
  RECT box;
  Name menu, cls;
  std::u16string caption, face;
  WORD pointSize = 0;
  std::vector<ItemTemplate> items;
};

LPCWSTR ClassOrdinalName(WORD ordinal) {
  switch (ordinal) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
  }
  return nullptr;
}

// Returns false for truncated bytes or an unknown control class ordinal, and t may then be partly
// filled. The order of the reads is the format itself.
bool Parse(const void* bytes, size_t size, DialogTemplate& t) {
  Reader r{static_cast<const BYTE*>(bytes), size};
  t.style = r.Number<DWORD>();
  t.exStyle = r.Number<DWORD>();
  WORD count = r.Number<WORD>();
  t.box = r.Box();
  t.menu = r.NameOrOrdinal();
  t.cls = r.NameOrOrdinal();
  t.caption = r.Text();
  // The font fields exist only with this style bit. Reading them without it would take the first
  // item's bytes for a font.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Number<WORD>();
    t.face = r.Text();
  }
  for (WORD i = 0; i < count && r.ok; ++i) {
    ItemTemplate item;
    item.style = r.Number<DWORD>();
    item.exStyle = r.Number<DWORD>();
    item.box = r.Box();
    item.id = r.Number<WORD>();
    item.cls = r.NameOrOrdinal();
    item.text = r.NameOrOrdinal();
    WORD n = r.Number<WORD>();
    // The position does not pass the size, so the subtraction cannot wrap. The check must come
    // before the copy, which does not go through Number.
    if (!r.ok || r.size - r.at < n) return false;
    item.data.assign(r.data + r.at, r.data + r.at + n);
    r.at += n;
    // Predefined class ordinals become class names here, so that CreateItems can hand window
    // creation a name in every case.
    if (item.cls.isOrdinal) {
      LPCWSTR name = ClassOrdinalName(item.cls.ordinal);
      if (!name) return false;
      item.cls = Name{name};
    }
    t.items.push_back(std::move(item));
  }
  return r.ok;
}

struct DialogState {
  HFONT font = nullptr;
  bool ownFont = false;
  SIZE units{};
  // The id of the button Enter presses when no push button has the focus. CreateItems and
  // DM_SETDEFID replace it.
  WORD defId = IDOK;
  // EndDialog sets ended, and the loop in RunModal watches it; modal tells EndDialog whether such
  // a loop will clean up.
  bool modal = false, ended = false;
  INT_PTR result = 0;
  HWND savedFocus = nullptr;
};

// Dialogs of every thread; a state is used only by its dialog's thread, the map is shared.
std::map<HWND, DialogState>& DialogTable() {
  static std::map<HWND, DialogState> d;
  return d;
}
std::mutex& DialogTableLock() {
  static std::mutex m;
  return m;
}

// The pointer stays valid after the lock is released, because map nodes don't move when others are
// added or erased. It dangles once RemoveDialog has run for the window, so look the state up again
// after anything that may destroy the dialog.
DialogState* Dialog(HWND hwnd) {
  std::lock_guard guard(DialogTableLock());
  auto it = DialogTable().find(hwnd);
  return it == DialogTable().end() ? nullptr : &it->second;
}

void AddDialog(HWND hwnd, const DialogState& state) {
  std::lock_guard guard(DialogTableLock());
  DialogTable()[hwnd] = state;
}

void RemoveDialog(HWND hwnd) {
  std::lock_guard guard(DialogTableLock());
  DialogTable().erase(hwnd);
}

// Carries the procedure and the state from Create to DefDlgProcW, since WM_NCCREATE arrives before
// CreateWindowExW has returned a handle. The creation parameter is taken by the caller's own
// value. Being per thread, dialogs created on two threads at once don't mix.
thread_local DLGPROC pendingProc = nullptr;
thread_local DialogState* pendingState = nullptr;

SIZE BaseUnits(HFONT font) {
  if (!font) {
    LONG u = GetDialogBaseUnits();
    return SIZE{LOWORD(u), HIWORD(u)};
  }
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE s{};
  GetTextExtentPoint32W(dc, kLetters, 52, &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The average width of the 52 letters, rounded: an extent of 338 gives 338 / 26 = 13, then (13 +
  // 1) / 2 = 7. The height is the font's full text height.
  return SIZE{(s.cx / 26 + 1) / 2, tm.tmHeight};
}

// Rounds to the nearest integer, halves away from zero, with the product in 64 bits so it cannot
// overflow. Scale(-5, 6, 4) is -30 / 4 = -7.5 and gives -8.
int Scale(int value, int units, int divisor) {
  long long v = (long long)value * units;
  return int(v >= 0 ? (v + divisor / 2) / divisor : -((-v + divisor / 2) / divisor));
}

// A horizontal dialog unit is a quarter of the average letter width, a vertical one an eighth of
// the font height. With units 6 by 13, a 50 by 14 box at the origin becomes 75 by 23 pixels.
RECT ToPixels(const RECT& r, SIZE units) {
  return RECT{Scale(r.left, units.cx, 4), Scale(r.top, units.cy, 8), Scale(r.right, units.cx, 4),
              Scale(r.bottom, units.cy, 8)};
}

// With a message, the control can answer for that very key; with null it describes its kind in
// general.
UINT DlgCode(HWND hwnd, const MSG* msg) {
  return UINT(SendMessageW(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, LPARAM(msg)));
}

// The style bit, not the visibility on screen: the dialog itself is still hidden while it starts.
bool Usable(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(hwnd); }

// A child dialog made with DS_CONTROL (a property page) whose controls join the dialog's own.
bool IsContainer(HWND hwnd) { return GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT; }

// The dialog's controls in order, a usable container's controls in its place.
void Controls(HWND parent, std::vector<HWND>& out) {
  // A hidden or disabled container is listed as one window and its children are left out, so they
  // can't be reached by Tab or a mnemonic.
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsContainer(h) && Usable(h)) Controls(h, out);
    else out.push_back(h);
}

// The control of the dialog that holds hwnd (hwnd itself, or the control a control's child is in).
HWND DirectChild(HWND dialog, HWND hwnd) {
  for (; hwnd; hwnd = GetParent(hwnd)) {
    HWND parent = GetParent(hwnd);
    if (parent == dialog || (parent && IsContainer(parent) && IsChild(dialog, parent))) return hwnd;
  }
  return nullptr;
}

// The first window after `from` (before it when previous) that passes, going round once;
// without `from`, the first (or the last) that passes.
template <class Test>
HWND NextInCycle(const std::vector<HWND>& all, HWND from, bool previous, Test passes) {
  // The start is chosen so that the first step lands on index 0 going forward, or on the last one
  // going back, when `from` is absent. With four windows and `from` at 1, the order is 2, 3, 0, 1
  // forward and 0, 3, 2, 1 backward: `from` itself is tried last.
  size_t n = all.size(), at = previous ? 0 : n - 1;
  for (size_t i = 0; i < n; ++i)
    if (all[i] == from) at = i;
  for (size_t k = 1; k <= n; ++k) {
    HWND h = all[previous ? (at + n - k % n) % n : (at + k) % n];
    if (passes(h)) return h;
  }
  return nullptr;
}

// Makes the push button that Enter would press look like the default one.
void ShowDefault(HWND dialog, HWND focus) {
  DialogState* s = Dialog(dialog);
  if (!s) return;
  // A focused push button takes over the default look; with the focus elsewhere it returns to the
  // button of the stored default id.
  HWND def = focus && IsPushButton(focus) ? focus : GetDlgItem(dialog, s->defId);
  std::vector<HWND> all;
  Controls(dialog, all);
  for (HWND c : all) {
    UINT code = DlgCode(c, nullptr);
    if (c != def && (code & DLGC_DEFPUSHBUTTON)) SendMessageW(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (c == def && (code & DLGC_UNDEFPUSHBUTTON)) SendMessageW(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  }
}

void FocusControl(HWND dialog, HWND control) {
  if (!control) return;
  // Controls that support a selection, such as edit fields, get all their text selected, so typing
  // replaces it.
  if (DlgCode(control, nullptr) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
  SetFocus(control);
  ShowDefault(dialog, control);
}

// A disabled button blocks the command, but a missing one does not: the dialog still gets
// WM_COMMAND with a null handle. Escape and WM_CLOSE thus work in a dialog that has no Cancel
// button.
void Press(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) return;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button));
}

int DefaultId(HWND dialog) {
  LRESULT r = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : IDOK;
}

// The control whose text carries the mnemonic, searched from the one after the focus.
HWND FindMnemonic(HWND dialog, HWND from, WCHAR c) {
  std::vector<HWND> all;
  Controls(dialog, all);
  if (all.empty()) return nullptr;
  WCHAR want = qv::text::ToUpper(c);
  return NextInCycle(all, from, false, [&](HWND h) {
    UINT code = DlgCode(h, nullptr);
    // A label with SS_NOPREFIX shows its ampersands as text, so it has no mnemonic. The class is
    // tested first because the same style bit means something else in other controls.
    if (!Usable(h) || ((code & DLGC_STATIC) && !(code & DLGC_BUTTON) && (GetWindowLongW(h, GWL_STYLE) & SS_NOPREFIX)))
      return false;
    WCHAR text[256];
    GetWindowTextW(h, text, 256);
    WCHAR m;
    StripMnemonic(text, &m);
    return m && qv::text::ToUpper(m) == want;
  });
}

bool Mnemonic(HWND dialog, HWND focus, WCHAR c) {
  HWND h = FindMnemonic(dialog, DirectChild(dialog, focus), c);
  if (!h) return false;
  UINT code = DlgCode(h, nullptr);
  if (code & DLGC_BUTTON) {
    // Push buttons are clicked without taking the focus first; other buttons, such as check boxes,
    // receive it before the click.
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) FocusControl(dialog, h);
    SendMessageW(h, BM_CLICK, 0, 0);
  } else if (code & DLGC_STATIC) {
    // a label gives the focus to the control that follows it
    HWND next = GetWindow(h, GW_HWNDNEXT);
    // Labels and controls that are hidden, disabled or without WS_TABSTOP are skipped. If none is
    // left, FocusControl ignores the null and the key still counts as handled.
    while (next && !(Usable(next) && (GetWindowLongW(next, GWL_STYLE) & WS_TABSTOP)))
      next = GetWindow(next, GW_HWNDNEXT);
    FocusControl(dialog, next);
  } else {
    FocusControl(dialog, h);
  }
  return true;
}

// True means the key was used up; false makes IsDialogMessageW translate and dispatch it to the
// control. The control's own wishes are therefore checked before Tab and the arrows are acted on.
bool DialogKey(HWND dialog, const MSG* msg) {
  HWND focus = msg->hwnd;
  UINT code = DlgCode(focus, msg);
  if (code & DLGC_WANTALLKEYS) return false;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (msg->wParam) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      FocusControl(dialog, GetNextDlgTabItem(dialog, DirectChild(dialog, focus), shift));
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return false;
      HWND next =
          GetNextDlgGroupItem(dialog, DirectChild(dialog, focus), msg->wParam == VK_LEFT || msg->wParam == VK_UP);
      if (!next) return true;
      FocusControl(dialog, next);
      // Arrowing onto an automatic radio button also selects it. Other kinds of control just get
      // the focus.
      if ((DlgCode(next, nullptr) & DLGC_RADIOBUTTON) &&
          (GetWindowLongW(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SendMessageW(next, BM_CLICK, 0, 0);
      return true;
    }
    case VK_RETURN: {
      HWND child = DirectChild(dialog, focus);
      if (child && IsPushButton(child)) Press(dialog, GetDlgCtrlID(child));
      else Press(dialog, DefaultId(dialog));
      return true;
    }
    case VK_ESCAPE: Press(dialog, IDCANCEL); return true;
  }
  return false;
}

// The modal loop's idle step: the script's next step, else (without a display) the default
// button, then Cancel.
void Idle(HWND dialog, int& headlessTries) {
  // A script step doesn't touch headlessTries, so once the script runs out the headless answers
  // start from the default button.
  if (dialogs::ScriptAccess::RunStep(dialog)) return;
  if (qv::user::DisplayOpen()) {  // a person answers on the display
    WaitMessage();
    return;
  }
  DialogState* s = Dialog(dialog);
  if (!s) return;
  WCHAR caption[256];
  GetWindowTextW(dialog, caption, 256);
  std::string title = qv::text::ToUtf8(caption);
  // headless, as a message box is: the caption goes to standard error and a button answers
  if (headlessTries == 0) {
    int id = DefaultId(dialog);
    fprintf(stderr, "dialog \"%s\": button %d\n", title.c_str(), id);
    Press(dialog, id);
  } else if (headlessTries == 1) {
    fprintf(stderr, "dialog \"%s\": button %d\n", title.c_str(), IDCANCEL);
    Press(dialog, IDCANCEL);
  } else {
    // nothing closes it: end it as cancelled rather than wait for input that cannot come
    fprintf(stderr, "dialog \"%s\" closed as cancelled: no button ends it\n", title.c_str());
    EndDialog(dialog, IDCANCEL);
  }
  ++headlessTries;
}

// For these messages the dialog procedure's return value is the result itself. For others, nonzero
// just means handled, and the result is read from DWLP_MSGRESULT.
bool DirectResult(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG: return true;
  }
  return false;
}

// The state can be null here, for messages that come before WM_NCCREATE or after the state is
// removed, so each use of it is guarded.
LRESULT DefaultDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* s = Dialog(dialog);
  switch (message) {
    case WM_ERASEBKGND: {
      HDC dc = HDC(wParam);
      // The question goes to the dialog itself, which lets its procedure pick the background
      // brush.
      HBRUSH brush = HBRUSH(SendMessageW(dialog, WM_CTLCOLORDLG, wParam, LPARAM(dialog)));
      RECT r;
      GetClientRect(dialog, &r);
      FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    case WM_SETFONT:
      if (s) s->font = HFONT(wParam);
      return 0;
    case WM_GETFONT: return s ? LRESULT(s->font) : 0;
    // A default id of 0 is reported as having none, and DefaultId then falls back to IDOK.
    case DM_GETDEFID: return s && s->defId ? MAKELONG(s->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (s) s->defId = WORD(wParam);
      ShowDefault(dialog, GetFocus() && IsChild(dialog, GetFocus()) ? GetFocus() : nullptr);
      return TRUE;
    case WM_NEXTDLGCTL: {
      // A nonzero low word of lParam means wParam is the control to focus. Otherwise wParam is a
      // direction: zero for the next tab stop, nonzero for the previous one.
      HWND target =
          LOWORD(lParam) ? HWND(wParam) : GetNextDlgTabItem(dialog, DirectChild(dialog, GetFocus()), wParam != 0);
      FocusControl(dialog, target);
      return 0;
    }
    case WM_CLOSE: Press(dialog, IDCANCEL); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (s && GetFocus() && IsChild(dialog, GetFocus())) s->savedFocus = GetFocus();
        return 0;
      }
      if (GetFocus() && IsChild(dialog, GetFocus())) return 0;  // keep what WM_INITDIALOG chose
      [[fallthrough]];
    case WM_SETFOCUS: {
      // The remembered control may have been destroyed or moved elsewhere meanwhile, hence both
      // checks. The fallback is the first tab stop.
      HWND target = s && IsWindow(s->savedFocus) && IsChild(dialog, s->savedFocus)
                        ? s->savedFocus
                        : GetNextDlgTabItem(dialog, nullptr, FALSE);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_NCDESTROY: {
      LRESULT r = DefWindowProcW(dialog, message, wParam, lParam);
      if (s && s->ownFont) DeleteObject(s->font);
      RemoveDialog(dialog);
      return r;
    }
  }
  return DefWindowProcW(dialog, message, wParam, lParam);
}

HFONT DialogFont(const DialogTemplate& t) {
  if (!(t.style & DS_SETFONT)) return nullptr;
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  // Points are 1/72 inch, and a negative height asks for the character height without internal
  // leading: 9 points at 96 dpi give -12.
  return CreateFontW(-Scale(t.pointSize, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                     t.face.c_str());
}

POINT Placement(const DialogTemplate& t, HWND owner, SIZE size, RECT pixels) {
  if (t.style & DS_CENTER) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner && !(t.style & WS_CHILD)) GetWindowRect(owner, &area);
    return POINT{area.left + (area.right - area.left - size.cx) / 2, area.top + (area.bottom - area.top - size.cy) / 2};
  }
  POINT at{pixels.left, pixels.top};
  // An owned window's template position is relative to the owner's client area unless DS_ABSALIGN
  // makes it a screen position. A child's is already relative to its parent.
  if (owner && !(t.style & WS_CHILD) && !(t.style & DS_ABSALIGN)) ClientToScreen(owner, &at);
  return at;
}

// Returns false at the first control that can't be created, unless DS_NOFAILCREATE lets it be
// skipped. Create then destroys the dialog, and the controls made so far go with it.
bool CreateItems(HWND dialog, const DialogTemplate& t, HINSTANCE instance, DialogState& s) {
  for (const ItemTemplate& item : t.items) {
    RECT r = ToPixels(item.box, s.units);
    HWND c = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.cls.Pointer(), item.text.Pointer(),
                             item.style | WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                             HMENU(uintptr_t(item.id)), instance,
                             item.data.empty() ? nullptr : const_cast<BYTE*>(item.data.data()));
    if (!c) {
      if (t.style & DS_NOFAILCREATE) continue;
      return false;
    }
    if (s.font) SendMessageW(c, WM_SETFONT, WPARAM(s.font), FALSE);
    // The last default push button in template order sets the id that Enter presses.
    if (DlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON) s.defId = item.id;
  }
  return true;
}

HWND Create(HINSTANCE instance, const void* bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  RegisterStandardControls();
  DialogTemplate t;
  if (!bytes || !Parse(bytes, size, t)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  DialogState state;
  state.modal = modal;
  state.font = DialogFont(t);
  state.ownFont = state.font != nullptr;
  state.units = BaseUnits(state.font);
  // The window is created hidden and shown after WM_INITDIALOG, so its controls are filled in
  // before it appears.
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD exStyle = t.exStyle;
  if (t.style & DS_CONTROL) {
    // a page inside another dialog: no frame of its own, its controls join the parent's
    style &= ~(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  if (t.style & DS_MODALFRAME) style |= WS_DLGFRAME | WS_BORDER;
  RECT pixels = ToPixels(t.box, state.units);
  RECT frame{0, 0, pixels.right - pixels.left, pixels.bottom - pixels.top};
  HMENU menu = nullptr;
  if (!(t.style & WS_CHILD) && (t.menu.isOrdinal || !t.menu.text.empty())) menu = LoadMenuW(instance, t.menu.Pointer());
  // The template's size is that of the client area, so the frame, caption and menu are added
  // around it. The menu has to be loaded before this for its height to count.
  AdjustWindowRectEx(&frame, style, menu != nullptr, exStyle);
  SIZE extent{frame.right - frame.left, frame.bottom - frame.top};
  POINT at = Placement(t, owner, extent, pixels);
  LPCWSTR cls = t.cls.isOrdinal || !t.cls.text.empty() ? t.cls.Pointer() : u"#32770";
  pendingProc = proc;
  pendingState = &state;
  HWND dialog = CreateWindowExW(exStyle, cls, t.caption.c_str(), style, at.x, at.y, extent.cx, extent.cy, owner,
                                (t.style & WS_CHILD) ? nullptr : menu, instance, LPVOID(param));
  pendingProc = nullptr;
  pendingState = nullptr;
  DialogState* s = dialog ? Dialog(dialog) : nullptr;
  // A window class whose procedure doesn't pass WM_NCCREATE on to DefDlgProcW leaves the dialog
  // without a state, and creation fails.
  if (!s) {
    if (dialog) DestroyWindow(dialog);
    if (state.ownFont) DeleteObject(state.font);
    return nullptr;
  }
  if (s->font) SendMessageW(dialog, WM_SETFONT, WPARAM(s->font), FALSE);
  if (!CreateItems(dialog, t, instance, *s)) {
    DestroyWindow(dialog);
    return nullptr;
  }
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  // TRUE from the procedure asks for the focus on the first tab stop; FALSE keeps the focus it set
  // itself. It may also have destroyed the dialog, so the handle is checked before each further
  // use.
  if (SendMessageW(dialog, WM_INITDIALOG, WPARAM(first), param) && IsWindow(dialog)) FocusControl(dialog, first);
  if (!IsWindow(dialog)) return nullptr;
  if (t.style & WS_VISIBLE) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
  }
  return dialog;
}

const void* FindTemplate(HINSTANCE instance, LPCWSTR name, size_t& size) {
  HRSRC found = FindResourceW(instance, name, RT_DIALOG);
  if (!found) return nullptr;
  size = SizeofResource(instance, found);
  return LockResource(LoadResource(instance, found));
}

INT_PTR RunModal(HINSTANCE instance, const void* bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param) {
  // The owner passed in may be a control; the top-level window around it is the one to disable.
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND dialog = Create(instance, bytes, size, top, proc, param, true);
  if (!dialog) return -1;
  // EnableWindow returns zero when the window was enabled before, so this is true only if this
  // call disabled it. A nested dialog whose owner was already disabled won't enable it too early.
  // Disabling after Create leaves the owner usable when creation fails.
  bool disabled = top && IsWindowEnabled(top) && !EnableWindow(top, FALSE);
  dialogs::ScriptAccess::Started(dialog);
  DialogState* s = Dialog(dialog);
  if (s && !s->ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
  }
  int headlessTries = 0;
  // The state is looked up on each pass, because a dispatched message may have destroyed the
  // dialog.
  while ((s = Dialog(dialog)) && !s->ended) {
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!(GetWindowLongW(dialog, GWL_STYLE) & DS_NOIDLEMSG) && top)
        SendMessageW(top, WM_ENTERIDLE, 0, LPARAM(dialog));
      Idle(dialog, headlessTries);
      continue;
    }
    if (m.message == WM_QUIT) {
      // The quit message is posted again so that the message loop outside this one sees it as
      // well.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (!IsDialogMessageW(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // Read before DestroyWindow, which removes the state.
  INT_PTR result = s ? s->result : 0;
  // The owner must be enabled before the dialog goes away, or the activation would pass to some
  // other window.
  if (disabled) EnableWindow(top, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (top && IsWindow(top) && disabled) SetActiveWindow(top);
  return result;
}

LRESULT CALLBACK DialogClassProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(dialog, message, wParam, lParam);
}

// A group runs from its first control up to, but not including, the next sibling with WS_GROUP.
bool InGroup(HWND first, HWND hwnd) {
  for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h == hwnd) return true;
    HWND next = GetWindow(h, GW_HWNDNEXT);
    if (next && (GetWindowLongW(next, GWL_STYLE) & WS_GROUP)) return false;
  }
  return false;
}

// The first control of the group that holds hwnd.
HWND GroupStart(HWND hwnd) {
  HWND start = GetWindow(GetParent(hwnd), GW_CHILD);
  // Moves start to each WS_GROUP sibling up to hwnd itself. With A(group), B, C(group), D, the
  // group of D starts at C. Without such a style it is the first sibling.
  for (HWND h = start; h && h != hwnd; h = GetWindow(h, GW_HWNDNEXT))
    if (GetWindowLongW(GetWindow(h, GW_HWNDNEXT), GWL_STYLE) & WS_GROUP) start = GetWindow(h, GW_HWNDNEXT);
  return start;
}

}  // namespace

void RegisterDialog() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = DialogClassProc;
  // Reserves the window bytes in which DefDlgProcW keeps the dialog procedure and the message
  // result.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = u"#32770";
  RegisterSystemClass(wc);
}

}  // namespace qv::user::controls

using namespace qv::user::controls;

extern "C" {

QV_EXPORT LRESULT WINAPI DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE && pendingState) {
    AddDialog(dialog, *pendingState);
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, LONG_PTR(pendingProc));
  }
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc && Dialog(dialog)) {
    // Cleared first, so a procedure that handles a message without setting a result returns 0 and
    // not an earlier message's value.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    if (INT_PTR r = proc(dialog, message, wParam, lParam)) {
      if (DirectResult(message)) return r;
      // Zero would make window creation fail, so a handled WM_NCCREATE answers TRUE whatever the
      // stored result is.
      if (message == WM_NCCREATE) return TRUE;
      return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
    }
  }
  return DefaultDialog(dialog, message, wParam, lParam);
}

QV_EXPORT HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                                                 DLGPROC proc, LPARAM param) {
  return Create(instance, dialogTemplate, SIZE_MAX, owner, proc, param, false);
}

QV_EXPORT HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  size_t size = 0;
  const void* bytes = FindTemplate(instance, name, size);
  if (!bytes) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Create(instance, bytes, size, owner, proc, param, false);
}

QV_EXPORT INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                                                 DLGPROC proc, LPARAM param) {
  return RunModal(instance, dialogTemplate, SIZE_MAX, owner, proc, param);
}

QV_EXPORT INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  size_t size = 0;
  const void* bytes = FindTemplate(instance, name, size);
  if (!bytes) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return RunModal(instance, bytes, size, owner, proc, param);
}

// Only marks the end and stores the result, so a dialog procedure can call it and still return
// normally. The loop in RunModal destroys a modal dialog; a modeless one is hidden and its owner
// code must destroy it.
QV_EXPORT BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  DialogState* s = Dialog(dialog);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  s->ended = true;
  s->result = result;
  if (!s->modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// TRUE means the message is finished, including those it translated and dispatched itself, so the
// caller must not dispatch them again.
QV_EXPORT BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  bool handled = false;
  if (msg->message == WM_KEYDOWN) {
    handled = DialogKey(dialog, msg);
  } else if (msg->message == WM_SYSCHAR) {
    handled = Mnemonic(dialog, msg->hwnd, WCHAR(msg->wParam));
  } else if (msg->message == WM_CHAR) {
    UINT code = DlgCode(msg->hwnd, msg);
    // A plain letter works as a mnemonic only if the focused control doesn't want characters; in
    // an edit field it must be typed. Alt with a letter arrives as WM_SYSCHAR and skips this test.
    if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE | DLGC_WANTALLKEYS)))
      handled = Mnemonic(dialog, msg->hwnd, WCHAR(msg->wParam));
  }
  if (!handled) {
    TranslateMessage(msg);
    DispatchMessageW(msg);
  }
  return TRUE;
}

QV_EXPORT HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  Controls(dialog, all);
  if (all.empty()) return nullptr;
  HWND next = NextInCycle(all, control, previous,
                          [](HWND h) { return Usable(h) && (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP); });
  // With no usable tab stop, the control passed in comes back, so the focus stays where it is.
  return next ? next : control;
}

QV_EXPORT HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!control) return GetNextDlgTabItem(dialog, nullptr, previous);
  HWND start = GroupStart(control);
  std::vector<HWND> group;
  // Walks siblings under one parent, so unlike Tab the arrows don't cross into or out of a
  // container.
  for (HWND h = start; h && InGroup(start, h); h = GetWindow(h, GW_HWNDNEXT)) group.push_back(h);
  HWND next = NextInCycle(group, control, previous, Usable);
  return next ? next : control;
}

QV_EXPORT BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits print by sign: 0xFFFFFFFF is "-1" when signed and "4294967295" otherwise.
  std::string s = isSigned ? std::to_string(int(value)) : std::to_string(value);
  return SetDlgItemTextW(dialog, id, std::u16string(s.begin(), s.end()).c_str());
}

QV_EXPORT UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Set to FALSE up front so that each early return reports failure; a returned 0 alone can't tell
  // an error from the number.
  if (translated) *translated = FALSE;
  WCHAR text[64] = {};
  if (!GetDlgItemTextW(dialog, id, text, 64)) return 0;
  const WCHAR* p = text;
  while (*p == u' ') ++p;
  bool negative = isSigned && *p == u'-';
  if (negative || *p == u'+') ++p;
  if (*p < u'0' || *p > u'9') return 0;
  unsigned long long v = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    v = v * 10 + unsigned(*p - u'0');
    // Checked after every digit so that v cannot wrap. The signed limit is one above the largest
    // int, to admit -2147483648; the later test rejects that value without a minus sign.
    if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (*p == u' ') ++p;
  if (*p) return 0;
  if (isSigned && !negative && v > 0x7FFFFFFFull) return 0;
  if (translated) *translated = TRUE;
  return negative ? UINT(-(long long)v) : UINT(v);
}

QV_EXPORT BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}

QV_EXPORT UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button ? UINT(SendMessageW(button, BM_GETCHECK, 0, 0)) : 0;
}

// Checks one button and clears the others in the id range. Ids without a control are skipped, and
// a check value outside the range clears them all.
QV_EXPORT BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check) {
  BOOL found = FALSE;
  for (int id = first; id <= last; ++id)
    if (HWND b = GetDlgItem(dialog, id)) {
      SendMessageW(b, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
      found = TRUE;
    }
  return found;
}

// Uses the units stored at creation, so rectangles scale just as the template's controls did.
QV_EXPORT BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
  DialogState* s = Dialog(dialog);
  if (!s || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ToPixels(*rect, s->units);
  return TRUE;
}

}  // extern "C"
