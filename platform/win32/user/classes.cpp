// Window classes: application classes (local to an instance, or global with CS_GLOBALCLASS) and
// the layer's system classes, looked up in that order.
#include "internal.h"

#include "win32/atoms.h"
#include "win32/modules.h"
#include "win32/strings.h"

#include <algorithm>
#include <atomic>

namespace qv::user {

namespace controls {
void RegisterStandardControls();  // the dialog and control classes (dialogs.cpp and controls_*.cpp)
}

// fetch_add returns the value before the addition, so concurrent callers get different numbers:
// 0x10020, then 0x10024, and so on.
uintptr_t NewHandleNumber() {
  static std::atomic<uintptr_t> next{0x10020};  // 0x10010 is the desktop window; every thread draws
  return next.fetch_add(4);
}

// Compares unit by unit after upper-casing. The size test must come first, because std::equal
// takes its length from a alone and would read past a shorter b.
bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](WCHAR x, WCHAR y) { return text::ToUpper(x) == text::ToUpper(y); });
}

namespace {

// Holds the registered classes of all three scopes in order of registration. Entries are shared
// pointers, so erasing one here does not destroy a class that something else still holds.
std::vector<std::shared_ptr<WindowClass>>& Classes() {
  static std::vector<std::shared_ptr<WindowClass>> c;
  return c;
}

// A null instance stands for the main executable, so a class registered with null is also found by
// that module's explicit handle.
HINSTANCE Normal(HINSTANCE instance) { return instance ? instance : HINSTANCE(GetModuleHandleW(nullptr)); }

// The name a class is asked for by: a text, or an atom of a registered class.
std::u16string NameOf(LPCWSTR name) {
  // An atom travels as a small number in the pointer itself, so this test must come before
  // anything reads the name as text.
  if (!IS_INTRESOURCE(name)) return name;
  for (auto& c : Classes())
    if (c->atom == ATOM(uintptr_t(name))) return c->name;
  // An atom that no registered class has gives an empty name, which FindClass takes as not found.
  return u"";
}

enum class Scope { Local, Global, System };

// Finds a class by name within one scope. The scopes do not overlap: system classes also carry the
// global flag, so the first two tests must exclude them. The instance matters only for local
// classes.
std::shared_ptr<WindowClass> Lookup(const std::u16string& name, HINSTANCE instance, Scope scope) {
  for (auto& c : Classes()) {
    if (!SameName(c->name, name)) continue;
    if (scope == Scope::Local && !c->global && !c->system && c->instance == instance) return c;
    if (scope == Scope::Global && c->global && !c->system) return c;
    if (scope == Scope::System && c->system) return c;
  }
  return nullptr;
}

// Shared by application and system registration. A name must be unique only within its own scope,
// so a program may register a local class with the name of a system class, and FindClass then
// prefers the local one.
ATOM Register(const WNDCLASSEXW& wc, bool system) {
  if (!wc.lpszClassName || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name = NameOf(wc.lpszClassName);
  bool global = system || (wc.style & CS_GLOBALCLASS);
  HINSTANCE instance = Normal(wc.hInstance);
  if (name.empty() || Lookup(name, instance, system ? Scope::System : global ? Scope::Global : Scope::Local)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  // Balanced by GlobalDeleteAtom in UnregisterClassW.
  c->atom = GlobalAddAtomW(name.c_str());
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->instance = instance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->menuName = wc.lpszMenuName;
  // The size was checked above not to be negative. The length of this zero-filled buffer is later
  // the bound for class extra byte access.
  c->extra.assign(size_t(wc.cbClsExtra), 0);
  c->windowExtra = wc.cbWndExtra;
  c->global = global;
  c->system = system;
  Classes().push_back(c);
  return c->atom;
}

// The class name in the result points into the class object, so it is good only as long as that
// object lives.
WNDCLASSEXW Describe(const WindowClass& c) {
  return WNDCLASSEXW{sizeof(WNDCLASSEXW), c.style,    c.proc,         int(c.extra.size()),
                     c.windowExtra,       c.instance, c.icon,         c.cursor,
                     c.background,        c.menuName, c.name.c_str(), c.iconSmall};
}

}  // namespace

// Registers the standard controls before looking, so they are found even if nothing else has set
// them up. It runs on each lookup, so RegisterStandardControls must bear being called again.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
  controls::RegisterStandardControls();
  std::u16string n = NameOf(name);
  if (n.empty()) return nullptr;
  instance = Normal(instance);
  for (Scope s : {Scope::Local, Scope::Global, Scope::System})
    if (auto c = Lookup(n, instance, s)) return c;
  return nullptr;
}

ATOM RegisterSystemClass(const WNDCLASSEXW& wc) { return Register(wc, true); }

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*wc, false);
}

QV_EXPORT ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // WNDCLASSW has no small icon, hence the null last member; from here both forms take the same
  // path.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return Register(ex, false);
}

QV_EXPORT BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  std::u16string name = NameOf(className);
  instance = Normal(instance);
  auto& all = Classes();
  // System classes cannot be unregistered. Unlike in Lookup, a global class must match the
  // instance too, so only the module that registered it can remove it.
  auto it = std::find_if(all.begin(), all.end(),
                         [&](auto& c) { return !c->system && c->instance == instance && SameName(c->name, name); });
  if (it == all.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class with live windows stays registered.
  if ((*it)->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  GlobalDeleteAtom((*it)->atom);
  all.erase(it);
  return TRUE;
}

QV_EXPORT BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc) {
  auto c = FindClass(className, instance);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = Describe(*c);
  // The atom doubles as the true value.
  return c->atom;
}

QV_EXPORT BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc) {
  // Left uninitialised, because it is read only after the call below has filled it.
  WNDCLASSEXW ex;
  BOOL found = GetClassInfoExW(instance, className, &ex);
  if (found)
    *wc = WNDCLASSW{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                    ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return found;
}

QV_EXPORT int WINAPI GetClassNameW(HWND hwnd, LPWSTR name, int maxCount) {
  Window* w = Checked(hwnd);
  if (!w || !name || maxCount <= 0) return 0;
  // Leaves room for the terminator: "Button" with maxCount 4 gives n = 3, stores "But" and a zero,
  // and returns 3.
  int n = std::min<int>(int(w->cls->name.size()), maxCount - 1);
  std::copy_n(w->cls->name.data(), n, name);
  name[n] = 0;
  return n;
}

// A index from 0 up is a byte offset into the class extra bytes; a negative one selects a field of
// the class.
QV_EXPORT ULONG_PTR WINAPI GetClassLongPtrW(HWND hwnd, int index) {
  Window* w = Checked(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  if (index >= 0) {
    // The whole value must fit: with 8 extra bytes and an 8-byte LONG_PTR, index 0 passes and
    // index 1 fails, since 9 > 8.
    if (size_t(index) + sizeof(LONG_PTR) > c.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    ULONG_PTR v;
    // Copied bytewise because the offset need not be aligned.
    memcpy(&v, c.extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GCLP_HCURSOR: return ULONG_PTR(c.cursor);
    case GCLP_HBRBACKGROUND: return ULONG_PTR(c.background);
    case GCLP_HICON: return ULONG_PTR(c.icon);
    case GCLP_HICONSM: return ULONG_PTR(c.iconSmall);
    case GCLP_HMODULE: return ULONG_PTR(c.instance);
    case GCLP_WNDPROC: return ULONG_PTR(c.proc);
    case GCLP_MENUNAME: return ULONG_PTR(c.menuName);
    case GCL_STYLE: return c.style;
    case GCL_CBWNDEXTRA: return ULONG_PTR(c.windowExtra);
    case GCL_CBCLSEXTRA: return c.extra.size();
    case GCW_ATOM: return c.atom;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Writes to the class object itself, which the windows of the class share, so the change is not
// confined to hwnd.
QV_EXPORT ULONG_PTR WINAPI SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Checked(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  // Read before the write, as the old value is the result.
  ULONG_PTR old = GetClassLongPtrW(hwnd, index);
  if (index >= 0) {
    if (size_t(index) + sizeof(LONG_PTR) <= c.extra.size()) memcpy(c.extra.data() + index, &value, sizeof value);
    else SetLastError(ERROR_INVALID_INDEX);
    return old;
  }
  switch (index) {
    case GCLP_HCURSOR: c.cursor = HCURSOR(value); break;
    case GCLP_HBRBACKGROUND: c.background = HBRUSH(value); break;
    case GCLP_HICON: c.icon = HICON(value); break;
    case GCLP_HICONSM: c.iconSmall = HICON(value); break;
    case GCLP_WNDPROC: c.proc = WNDPROC(value); break;
    case GCL_STYLE: c.style = UINT(value); break;
    default: return 0;
  }
  return old;
}

// Class extra bytes read and written four at a time; the other indexes as GetClassLongPtrW.
QV_EXPORT DWORD WINAPI GetClassLongW(HWND hwnd, int index) {
  Window* w = Checked(hwnd);
  if (!w || index < 0) return w ? DWORD(GetClassLongPtrW(hwnd, index)) : 0;
  DWORD v = 0;
  // Four bytes are enough here, so a class with 4 extra bytes can be read at index 0 even where
  // LONG_PTR takes 8.
  if (size_t(index) + sizeof v <= w->cls->extra.size()) memcpy(&v, w->cls->extra.data() + index, sizeof v);
  else SetLastError(ERROR_INVALID_INDEX);
  return v;
}

QV_EXPORT DWORD WINAPI SetClassLongW(HWND hwnd, int index, LONG value) {
  Window* w = Checked(hwnd);
  if (!w || index < 0) return w ? DWORD(SetClassLongPtrW(hwnd, index, value)) : 0;
  // For an index out of range this call has already set ERROR_INVALID_INDEX and returned 0, so the
  // write below is simply skipped.
  DWORD old = GetClassLongW(hwnd, index);
  if (size_t(index) + sizeof value <= w->cls->extra.size()) memcpy(w->cls->extra.data() + index, &value, sizeof value);
  return old;
}

}  // extern "C"
