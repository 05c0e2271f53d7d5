// Menus built by code or from menu templates, their item states, window menu bars, and popup
// menus whose choice comes from the presenter (tests: a script), else from the person on a
// display (menu_popup.cpp); headless without a presenter they are dismissed.
#include "display.h"
#include "internal.h"

#include "win32/resources.h"

#include <algorithm>
#include <optional>

namespace qv::user {

namespace {

// Keeps menus in one table that maps each HMENU to its items, a submenu being another entry named
// by its parent's item. The exported calls mostly resolve a handle and a position or command
// through Locate, then read or change the item it names. Templates are read recursively and built
// with the same append call that programs use. TrackPopupMenuEx notifies the owner, takes a choice
// from the presenter or the display, checks it against the menu as it then stands, and returns or
// posts the command. The table has no lock of its own.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
// MF_BYPOSITION is in neither mask, so the addressing bit that callers mix into their flags is not
// stored with an item.
constexpr UINT kTypeBits = MF_SEPARATOR | MF_POPUP | MF_MENUBREAK | MF_MENUBARBREAK | MF_OWNERDRAW | MF_BITMAP |
                           MF_RIGHTJUSTIFY | MFT_RADIOCHECK;

// A non-null sub marks a popup item, whose id then stays 0; separators also have id 0.
struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  HMENU sub = nullptr;
  std::u16string text;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

// Map nodes do not move, so a Menu pointer survives the creation of other menus and dies only when
// its own entry is erased.
std::map<HMENU, Menu>& MenuTable() {
  static std::map<HMENU, Menu> m;
  return m;
}

Menu* FindMenu(HMENU menu) {
  auto it = MenuTable().find(menu);
  if (it != MenuTable().end()) return &it->second;
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  return nullptr;
}

HMENU NewMenu(bool popup) {
  HMENU h = HMENU(NewHandleNumber());
  MenuTable()[h].popup = popup;
  return h;
}

// Names an item by index within the menu that really holds it, which may be a submenu of the one
// searched. Any insertion or removal in that menu makes it stale.
struct Place {
  Menu* menu;
  size_t index;
  MenuItem& item() const { return menu->items[index]; }
};

// An item by position, or by command anywhere in the menu and its submenus.
std::optional<Place> Locate(HMENU handle, UINT position, UINT flags) {
  Menu* menu = FindMenu(handle);
  if (!menu) return std::nullopt;
  // MF_BYCOMMAND is 0, so a missing MF_BYPOSITION bit means a search by command.
  if (flags & MF_BYPOSITION) {
    if (position < menu->items.size()) return Place{menu, position};
    return std::nullopt;
  }
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    // A popup item is not matched itself; its submenu is searched in its place, depth first, and
    // the first match wins. Separators are passed over, so their id 0 is not found as command 0.
    if (item.sub) {
      if (auto inner = Locate(item.sub, position, flags)) return inner;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == position) {
      return Place{menu, i};
    }
  }
  return std::nullopt;
}

// For MF_POPUP the id argument carries the submenu handle. With MF_BITMAP or MF_OWNERDRAW the text
// argument need not point to a string, so it is not read.
MenuItem MakeItem(UINT flags, UINT_PTR id, LPCWSTR text) {
  MenuItem item;
  item.flags = flags & (kStateBits | kTypeBits);
  if (flags & MF_POPUP) item.sub = HMENU(id);
  else item.id = (flags & MF_SEPARATOR) ? 0 : id;
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) item.text = text;
  return item;
}

bool Insert(HMENU handle, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  if (flags & MF_POPUP && !FindMenu(HMENU(id))) return false;
  // Position UINT(-1) appends even without MF_BYPOSITION. Larger positions are clamped to the end:
  // position 9 in a menu of 3 items inserts at 3.
  if ((flags & MF_BYPOSITION) || position == UINT(-1)) {
    Menu* menu = FindMenu(handle);
    if (!menu) return false;
    size_t at = std::min<size_t>(position, menu->items.size());
    menu->items.insert(menu->items.begin() + long(at), MakeItem(flags, id, text));
    return true;
  }
  // By command the new item goes before the one found, in whichever submenu holds that one.
  auto place = Locate(handle, position, flags);
  if (!place) return false;
  place->menu->items.insert(place->menu->items.begin() + long(place->index), MakeItem(flags, id, text));
  return true;
}

// Builds a nested copy, so the receiver holds no pointers into the table. Popup items show
// UINT(-1) as their command, and an unknown handle gives an empty list.
std::vector<MenuItemView> View(HMENU handle) {
  std::vector<MenuItemView> view;
  Menu* menu = FindMenu(handle);
  if (!menu) return view;
  for (const MenuItem& item : menu->items)
    view.push_back(MenuItemView{item.sub ? UINT(-1) : UINT(item.id), item.text, item.flags & (kStateBits | kTypeBits),
                                item.sub ? View(item.sub) : std::vector<MenuItemView>{}});
  return view;
}

// Command 0 stands for no choice and is refused. Popup items cannot pass either, since Locate by
// command looks through them.
bool Chooseable(HMENU menu, UINT command) {
  auto place = Locate(menu, command, MF_BYCOMMAND);
  return command && place && !(place->item().flags & (MF_GRAYED | MF_DISABLED));
}

MenuPresenter& Presenter() {
  static MenuPresenter p;
  return p;
}

// Menu templates: a header (version 0, offset), then items: WORD flags, WORD id unless a
// popup, a terminated UTF-16 text; a popup's items follow it; MF_END closes a level.
struct TemplateReader {
  // Once a read would pass the end, ok stays false and further words read as 0, so callers may
  // read several fields and test ok once.
  const BYTE* data;
  size_t size, at = 0;
  bool ok = true;

  WORD Word() {
    if (at + 2 > size) {
      ok = false;
      return 0;
    }
    WORD w;
    // Copied bytewise because the offset in the header may leave the data unaligned.
    memcpy(&w, data + at, 2);
    at += 2;
    return w;
  }
  std::u16string Text() {
    std::u16string s;
    while (ok)
      if (WCHAR c = WCHAR(Word())) s.push_back(c);
      else break;
    return s;
  }
  // Reads one level of items into the menu and calls itself for each popup. False means that the
  // data ran out or that no MF_END came within 0x10000 items.
  bool Level(HMENU menu) {
    for (int guard = 0; ok && guard < 0x10000; ++guard) {
      WORD flags = Word();
      WORD id = (flags & MF_POPUP) ? 0 : Word();
      std::u16string text = Text();
      if (!ok) return false;
      // MF_END has the same bit value as MF_HILITE, so left in place it would be stored as a
      // highlight.
      UINT itemFlags = flags & ~UINT(MF_END);
      // A template marks a separator by an empty text and id 0 rather than by a flag.
      if (text.empty() && !(flags & MF_POPUP) && id == 0) itemFlags |= MF_SEPARATOR;
      if (flags & MF_POPUP) {
        // The submenu is filled before it is attached. Until then no parent owns it, so a failure
        // must destroy it here; submenus already attached go with their parent.
        HMENU sub = NewMenu(true);
        if (!Level(sub)) {
          DestroyMenu(sub);
          return false;
        }
        AppendMenuW(menu, itemFlags, UINT_PTR(sub), text.c_str());
      } else {
        AppendMenuW(menu, itemFlags, id, text.c_str());
      }
      // Tested on the raw flags, and for a popup only after its children were read. A last popup
      // with two items thus ends its own level once the second item has ended the inner one.
      if (flags & MF_END) return true;
    }
    return false;
  }
};

HMENU FromTemplate(const void* data, size_t size) {
  TemplateReader r{static_cast<const BYTE*>(data), size};
  // The two declarators are evaluated in order, so version is the first word and offset the
  // second.
  WORD version = r.Word(), offset = r.Word();
  if (!r.ok || version != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The offset counts from the end of the 4-byte header: with offset 4 the items begin at byte 8.
  r.at += offset;
  HMENU menu = NewMenu(false);
  if (!r.Level(menu)) {
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return menu;
}

}  // namespace

void DestroyWindowMenu(HMENU menu) { DestroyMenu(menu); }

// Hands back the presenter it replaces, so that a caller can restore it later.
MenuPresenter SetMenuPresenter(MenuPresenter p) {
  MenuPresenter old = std::move(Presenter());
  Presenter() = std::move(p);
  return old;
}

// The presenter captures this, so the object must stay in place until its destructor puts the
// former presenter back; nested scripts must end in reverse order. Each request is recorded, and
// when the choices run out the answer is 0, which dismisses the menu.
MenuScript::MenuScript(std::vector<UINT> choices) : choices_(std::move(choices)) {
  previous_ = SetMenuPresenter([this](const MenuRequest& r) {
    menus_.push_back(r);
    return next_ < choices_.size() ? choices_[next_++] : 0u;
  });
}

MenuScript::~MenuScript() { SetMenuPresenter(std::move(previous_)); }

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT HMENU WINAPI CreateMenu(void) { return NewMenu(false); }
QV_EXPORT HMENU WINAPI CreatePopupMenu(void) { return NewMenu(true); }
QV_EXPORT BOOL WINAPI IsMenu(HMENU menu) { return MenuTable().count(menu) ? TRUE : FALSE; }

QV_EXPORT BOOL WINAPI DestroyMenu(HMENU menu) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  // The items are moved out and the entry erased before the submenus are destroyed. A submenu that
  // leads back to this handle then finds nothing, and the recursion ends.
  std::vector<MenuItem> items = std::move(m->items);
  MenuTable().erase(menu);
  for (const MenuItem& item : items)
    if (item.sub) DestroyMenu(item.sub);
  return TRUE;
}

QV_EXPORT HMENU WINAPI LoadMenuIndirectW(const void* menuTemplate) {
  return menuTemplate ? FromTemplate(menuTemplate, SIZE_MAX) : nullptr;
}

QV_EXPORT HMENU WINAPI LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC found = FindResourceW(instance, name, RT_MENU);
  if (!found) return nullptr;
  // The resource's own size bounds the template reader.
  const void* data = LockResource(LoadResource(instance, found));
  return data ? FromTemplate(data, SizeofResource(instance, found)) : nullptr;
}

QV_EXPORT BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
  return Insert(menu, UINT(-1), flags | MF_BYPOSITION, idNewItem, newItem);
}

QV_EXPORT BOOL WINAPI InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
  return Insert(menu, position, flags, idNewItem, newItem);
}

QV_EXPORT BOOL WINAPI ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
  auto place = Locate(menu, position, flags);
  if (!place) return FALSE;
  // Read before the item is overwritten, so that a replaced submenu can be destroyed; one passed
  // in again is kept. State bits absent from the new flags are lost, so a checked item comes back
  // unchecked unless MF_CHECKED is given.
  HMENU oldSub = place->item().sub;
  place->item() = MakeItem(flags, idNewItem, newItem);
  if (oldSub && oldSub != place->item().sub) DestroyMenu(oldSub);
  return TRUE;
}

QV_EXPORT BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags) {
  auto place = Locate(menu, position, flags);
  if (!place) return FALSE;
  // Only the item goes. Its submenu stays in the table and is the caller's to destroy, unlike in
  // DeleteMenu.
  place->menu->items.erase(place->menu->items.begin() + long(place->index));
  return TRUE;
}

QV_EXPORT BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags) {
  auto place = Locate(menu, position, flags);
  if (!place) return FALSE;
  HMENU sub = place->item().sub;
  place->menu->items.erase(place->menu->items.begin() + long(place->index));
  if (sub) DestroyMenu(sub);
  return TRUE;
}

QV_EXPORT HMENU WINAPI GetSubMenu(HMENU menu, int position) {
  // A negative position turns into a huge unsigned one and fails the bounds check.
  auto place = Locate(menu, UINT(position), MF_BYPOSITION);
  return place ? place->item().sub : nullptr;
}

QV_EXPORT int WINAPI GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? int(m->items.size()) : -1;
}

QV_EXPORT UINT WINAPI GetMenuItemID(HMENU menu, int position) {
  auto place = Locate(menu, UINT(position), MF_BYPOSITION);
  if (!place || place->item().sub) return UINT(-1);
  return UINT(place->item().id);
}

QV_EXPORT UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags) {
  auto place = Locate(menu, id, flags);
  if (!place) return UINT(-1);
  const MenuItem& item = place->item();
  UINT state = item.flags & (kStateBits | kTypeBits);
  // For a popup the low byte holds flags and the next one the item count: a plain submenu with 3
  // items gives 0x0310.
  if (item.sub) return (state & 0xFF) | MF_POPUP | (UINT(GetMenuItemCount(item.sub)) << 8);
  return state;
}

QV_EXPORT int WINAPI GetMenuStringW(HMENU menu, UINT id, LPWSTR text, int maxCount, UINT flags) {
  auto place = Locate(menu, id, flags);
  if (!place) return 0;
  const std::u16string& s = place->item().text;
  // Without a buffer the full length is returned. Otherwise maxCount includes the terminator:
  // "Open" with maxCount 3 stores "Op" and returns 2.
  if (!text || maxCount <= 0) return int(s.size());
  int n = std::min<int>(int(s.size()), maxCount - 1);
  std::copy_n(s.data(), n, text);
  text[n] = 0;
  return n;
}

QV_EXPORT HMENU WINAPI GetSystemMenu(HWND window, BOOL revert) {
  Window* w = Find(window);
  if (!w) return nullptr;
  // Reverting only drops the window's copy; the next call without revert builds a fresh default
  // menu.
  if (revert) {
    if (w->systemMenu) DestroyMenu(w->systemMenu);
    w->systemMenu = nullptr;
    return nullptr;
  }
  if (w->systemMenu) return w->systemMenu;
  HMENU menu = CreatePopupMenu();
  const std::pair<UINT, const char16_t*> items[] = {
      {SC_RESTORE, u"&Restore"},   {SC_MOVE, u"&Move"}, {SC_SIZE, u"&Size"},          {SC_MINIMIZE, u"Mi&nimize"},
      {SC_MAXIMIZE, u"Ma&ximize"}, {0, nullptr},        {SC_CLOSE, u"&Close\tAlt+F4"}};
  for (const auto& [id, text] : items) AppendMenuW(menu, text ? MF_STRING : MF_SEPARATOR, id, text);
  w->systemMenu = menu;
  return menu;
}

QV_EXPORT BOOL WINAPI EnableMenuItem(HMENU menu, UINT id, UINT enable) {
  auto place = Locate(menu, id, enable);
  // The same argument carries the addressing bit and the new state. A missing item gives -1, which
  // differs from 0, the former state of an enabled item.
  if (!place) return -1;
  UINT& f = place->item().flags;
  UINT old = f & (MF_GRAYED | MF_DISABLED);
  f = (f & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return BOOL(old);
}

QV_EXPORT DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT check) {
  auto place = Locate(menu, id, check);
  if (!place) return DWORD(-1);
  UINT& f = place->item().flags;
  DWORD old = f & MF_CHECKED;
  f = (f & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
  return old;
}

QV_EXPORT BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  // The checked item decides which menu is changed, so the range applies to its siblings only.
  // With 101 to 103 and check 102, items 101 and 103 lose their check and 102 gets one with the
  // radio mark.
  auto chosen = Locate(menu, check, flags);
  if (!chosen) return FALSE;
  for (size_t i = 0; i < chosen->menu->items.size(); ++i) {
    MenuItem& item = chosen->menu->items[i];
    UINT key = (flags & MF_BYPOSITION) ? UINT(i) : UINT(item.id);
    if (key < first || key > last || item.sub) continue;
    item.flags &= ~UINT(MF_CHECKED);
    if (i == chosen->index) item.flags |= MF_CHECKED | MFT_RADIOCHECK;
  }
  return TRUE;
}

QV_EXPORT HMENU WINAPI GetMenu(HWND hwnd) {
  Window* w = Checked(hwnd);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

QV_EXPORT BOOL WINAPI SetMenu(HWND hwnd, HMENU menu) {
  Window* w = Checked(hwnd);
  if (!w || (w->style & WS_CHILD) || (menu && !FindMenu(menu))) return FALSE;
  // The former menu is not destroyed; it remains the caller's.
  w->menu = menu;
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

QV_EXPORT BOOL WINAPI DrawMenuBar(HWND hwnd) {
  if (!Checked(hwnd)) return FALSE;
  DrawNonClient(hwnd);
  return TRUE;
}

QV_EXPORT BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
  (void)params;
  if (!FindMenu(menu) || !Checked(owner)) return FALSE;
  bool notify = !(flags & TPM_NONOTIFY);
  // The owner may change or even destroy the menu while handling these messages, so the view is
  // built afterwards and the handle is tested again.
  if (notify) {
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(owner, WM_INITMENU, WPARAM(menu), 0);
    SendMessageW(owner, WM_INITMENUPOPUP, WPARAM(menu), MAKELPARAM(0, FALSE));
  }
  UINT choice = 0;
  if (Presenter() && IsMenu(menu)) choice = Presenter()(MenuRequest{menu, owner, flags, POINT{x, y}, View(menu)});
  else if (DisplayOpen() && IsMenu(menu)) choice = TrackMenuOnDisplay(menu, flags, POINT{x, y}, owner);
  // Whatever the source, a choice counts only if the menu still exists and holds it as an enabled
  // command.
  if (!IsMenu(menu) || !Chooseable(menu, choice)) choice = 0;
  if (notify && IsWindow(owner)) {
    SendMessageW(owner, WM_UNINITMENUPOPUP, WPARAM(menu), 0);
    SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  // With TPM_RETURNCMD the command is only returned. Otherwise it is posted, so the owner handles
  // it after this call has ended.
  if (flags & TPM_RETURNCMD) return BOOL(choice);
  if (choice && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
  return choice != 0;
}

QV_EXPORT BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect) {
  (void)reserved;
  (void)rect;
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

}  // extern "C"
