// Menus (by code and from templates, states, popup menus through the presenter), the clipboard
// (ownership, delayed rendering, derived text, registered formats, owner display), metrics.
#include "fixture.h"

#include "win32/memory.h"
#include "win32/modules.h"
#include "win32/resources.h"
#include "win32/strings.h"

#include <cstring>

namespace qv::user::testing {
namespace {

using Strings = std::vector<std::string>;

// MENU: "&File" { "&Open" 101, SEPARATOR, "E&xit" 102 }, "&Help" 200
const WORD kMenuTemplate[] = {0,    0,    MF_POPUP, u'&', u'F',   u'i', u'l', u'e', 0,      0,    101,  u'&',
                              u'O', u'p', u'e',     u'n', 0,      0,    0,    0,    MF_END, 102,  u'E', u'&',
                              u'x', u'i', u't',     0,    MF_END, 200,  u'&', u'H', u'e',   u'l', u'p', 0};

const WORD kBrokenMenu[] = {0, 0, MF_POPUP, u'x'};  // ends inside the popup's text
// One byte is no cursor image. The lookup by name still has to give a handle, so the contents play
// no part in the test.
const BYTE kCursorBytes[] = {0};

// Sizes are in bytes and bound what a loader may read. Menu 301 relies on this: its text has no
// ending zero, so the size alone marks where it stops.
const qv::resources::Resource kResources[] = {
    {RT_MENU_ID, nullptr, 300, nullptr, kMenuTemplate, sizeof kMenuTemplate},
    {RT_MENU_ID, nullptr, 301, nullptr, kBrokenMenu, sizeof kBrokenMenu},
    {RT_CURSOR_ID, nullptr, 0, u"SPLITH_CURSOR", kCursorBytes, sizeof kCursorBytes},
};
QV_MODULE_RESOURCES(kResources)

TEST_F(UserTest, MenusFromTemplatesAndTheirStates) {
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(300));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, nullptr);
  // The separator counts as an item; the template writes it as zero flags, a zero id and an empty
  // text.
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 101u);
  // A popup entry has no id word in the template, and asking for its id gives -1.
  EXPECT_EQ(GetMenuItemID(bar, 0), UINT(-1));
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
  // For a popup the high byte of the low word holds the number of its items, here 3.
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), UINT(MF_POPUP | (3 << 8)));
  WCHAR text[16];
  // The length counts the ampersand but not the ending zero.
  EXPECT_EQ(GetMenuStringW(bar, 102, text, 16, MF_BYCOMMAND), 5);  // found inside the submenu
  EXPECT_EQ(std::u16string(text), u"E&xit");

  // The return value is the state before the call, so the next line sees MF_GRAYED; -1 means that
  // no item has the id. The search by command goes down into submenus, as 101 sits in File.
  EXPECT_EQ(EnableMenuItem(bar, 101, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(bar, 101, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(file, 102, MF_CHECKED), DWORD(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(file, 102, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_TRUE(ModifyMenuW(bar, 200, MF_BYCOMMAND | MF_STRING, 201, u"About"));
  EXPECT_EQ(GetMenuItemID(bar, 1), 201u);
  // Inserting at position 0 moves the existing items down by one.
  EXPECT_TRUE(InsertMenuW(file, 0, MF_BYPOSITION | MF_STRING, 100, u"New"));
  EXPECT_EQ(GetMenuItemID(file, 0), 100u);
  EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(file));  // deleting a popup item destroys its menu
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(bar));
  // The loader must refuse the whole menu and not hand back the part it has already read.
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(301)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  // Gets a bare pointer with no size, so the template itself has to be complete and end with
  // MF_END entries.
  HMENU indirect = LoadMenuIndirectW(kMenuTemplate);
  EXPECT_EQ(GetMenuItemCount(indirect), 2);
  DestroyMenu(indirect);
  // a module's cursor by name: one shared handle
  HCURSOR split = LoadCursorW(GetModuleHandleW(nullptr), u"SPLITH_CURSOR");
  ASSERT_NE(split, nullptr);
  // Resource names ignore case, and a second load returns the same handle.
  EXPECT_EQ(LoadCursorW(GetModuleHandleW(nullptr), u"splith_cursor"), split);
  EXPECT_EQ(CursorName(split), u"SPLITH_CURSOR");
}

TEST_F(UserTest, PopupMenusAnswerThePresentersChoice) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 100, 100);
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, 11, u"Cut");
  AppendMenuW(popup, MF_STRING | MF_GRAYED, 12, u"Paste");
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  Lines().clear();
  {
    // Answers are used up in order, one for each TrackPopupMenu in this block. The block ends the
    // script, so the later call finds no presenter and counts as dismissed.
    MenuScript script({11, 12, 11});
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 6, 0, w, nullptr), 11);
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 6, 0, w, nullptr), 0);  // grayed: not chosen
    // Without TPM_RETURNCMD the result is just success, and the choice goes to the window as
    // WM_COMMAND. Hence the Pump below and exactly one COMMAND in the log.
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 5, 6, 0, w, nullptr));
    ASSERT_EQ(script.Menus().size(), 3u);
    EXPECT_EQ(script.Menus()[0].at.x, 5);
    ASSERT_EQ(script.Menus()[0].items.size(), 3u);
    EXPECT_EQ(script.Menus()[0].items[1].text, u"Paste");
    EXPECT_EQ(script.Menus()[0].items[1].state & MF_GRAYED, UINT(MF_GRAYED));
  }
  Pump();
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(), "W:COMMAND"), 1);
  // Sent on each of the three scripted calls, even the one whose choice was grayed.
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(), "W:INITMENUPOPUP"), 3);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 0);  // headless: dismissed
  DestroyMenu(popup);
}

// Each window keeps its own system menu; greying Close there is state only and lasts until revert.
TEST_F(UserTest, TheSystemMenuIsTheWindowsOwnCopy) {
  HWND a = Make("A", WS_OVERLAPPED | WS_SYSMENU, 0, 0, 100, 100);
  HWND b = Make("B", WS_OVERLAPPED | WS_SYSMENU, 0, 0, 100, 100);
  HMENU menu = GetSystemMenu(a, FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetSystemMenu(a, FALSE), menu);
  EXPECT_NE(GetSystemMenu(b, FALSE), menu);
  // Restore, Move, Size, Minimize, Maximize, a separator and Close.
  EXPECT_EQ(GetMenuItemCount(menu), 7);
  EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), BOOL(MF_ENABLED));
  EXPECT_EQ(GetMenuState(GetSystemMenu(a, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  EXPECT_EQ(GetMenuState(GetSystemMenu(b, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // Reverting returns null and discards the copy, so the old handle must not be used again. The
  // next call with FALSE makes a fresh menu with Close enabled.
  EXPECT_EQ(GetSystemMenu(a, TRUE), nullptr);
  EXPECT_EQ(GetMenuState(GetSystemMenu(a, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  DestroyWindow(a);
  EXPECT_EQ(GetSystemMenu(a, FALSE), nullptr);
}

// Makes a moveable block of UTF-16 text with its ending zero, the form the clipboard takes:
// u"hello" needs 6 * 2 = 12 bytes. Once SetClipboardData accepts it, the clipboard owns it and the
// caller must not free it.
HGLOBAL TextBlock(const std::u16string& text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(h);
  return h;
}

// Copies the text up to its zero before unlocking. The handle stays with its owner.
std::u16string TextOf(HANDLE h) {
  std::u16string s(static_cast<const WCHAR*>(GlobalLock(h)));
  GlobalUnlock(h);
  return s;
}

// Two windows that take turns as owner and reader. The clipboard outlives a single test, so it is
// reset at both ends, and at the end before the base class tears down.
class ClipboardTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ResetClipboard();
    a = Make("A", WS_OVERLAPPED, 0, 0, 10, 10);
    b = Make("B", WS_OVERLAPPED, 0, 0, 10, 10);
  }
  void TearDown() override {
    ResetClipboard();
    UserTest::TearDown();
  }
  HWND a = nullptr, b = nullptr;
};

TEST_F(ClipboardTest, OwnershipPassesAndTheOldOwnerIsTold) {
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(OpenClipboard(b));  // open by another window
  // Emptying is what makes the opener the owner. Opening alone leaves the ownership where it was,
  // so this has to come before the data is set.
  EXPECT_TRUE(EmptyClipboard());
  HGLOBAL text = TextBlock(u"hello");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, text), text);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), a);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // derived from the Unicode text

  Lines().clear();
  ASSERT_TRUE(OpenClipboard(b));
  HANDLE ansi = GetClipboardData(CF_TEXT);
  ASSERT_NE(ansi, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(ansi)), "hello");
  GlobalUnlock(ansi);
  EXPECT_TRUE(EmptyClipboard());
  // The old owner is told during EmptyClipboard itself; no Pump comes between.
  EXPECT_EQ(Lines(), (Strings{"A:DESTROYCLIPBOARD"}));
  EXPECT_EQ(GlobalSize(text), 0u);  // the clipboard freed the block it owned
  EXPECT_EQ(GetClipboardOwner(), b);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  CloseClipboard();
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
}

TEST_F(ClipboardTest, DelayedRenderingAsksTheOwner) {
  // Registered formats start at 0xC000 and their names ignore case. Predefined ones such as
  // CF_TEXT have no name to return, so their length is 0.
  UINT inkweave = RegisterClipboardFormatW(u"Inkweave");
  EXPECT_GE(inkweave, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatW(u"INKWEAVE"), inkweave);
  WCHAR name[32];
  EXPECT_EQ(GetClipboardFormatNameW(inkweave, name, 32), 8);
  EXPECT_EQ(GetClipboardFormatNameW(CF_TEXT, name, 32), 0);

  // Sets the data without opening the clipboard, because the window asking for it already has it
  // open.
  On(a, WM_RENDERFORMAT, [](WPARAM format, LPARAM, bool&) {
    SetClipboardData(UINT(format), TextBlock(u"rendered"));
    return LRESULT(0);
  });
  // Here nobody has the clipboard open, so the owner opens and closes it itself. It does not empty
  // it, which would throw away the data already rendered.
  On(a, WM_RENDERALLFORMATS, [this](WPARAM, LPARAM, bool&) {
    OpenClipboard(a);
    SetClipboardData(CF_UNICODETEXT, TextBlock(u"all"));
    CloseClipboard();
    return LRESULT(0);
  });
  OpenClipboard(a);
  EmptyClipboard();
  // A null handle is a promise to render later. The format counts as available from now on, and
  // enumeration follows the order of these three calls.
  SetClipboardData(inkweave, nullptr);
  SetClipboardData(CF_OWNERDISPLAY, nullptr);
  SetClipboardData(CF_UNICODETEXT, nullptr);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(inkweave));

  Lines().clear();
  OpenClipboard(b);
  EXPECT_EQ(EnumClipboardFormats(0), inkweave);
  EXPECT_EQ(EnumClipboardFormats(inkweave), UINT(CF_OWNERDISPLAY));
  HANDLE data = GetClipboardData(inkweave);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(TextOf(data), u"rendered");
  // The second request gets the stored handle, so the log has one RENDERFORMAT.
  EXPECT_EQ(GetClipboardData(inkweave), data);  // rendered once
  CloseClipboard();
  EXPECT_EQ(Lines(), (Strings{"A:RENDERFORMAT"}));

  // the owner goes: it renders what is still delayed; what it leaves out is gone
  Lines().clear();
  DestroyWindow(a);
  // Just the first line is checked, since the messages of the destruction itself follow it.
  EXPECT_EQ(Lines().front(), "A:RENDERALLFORMATS");
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_OWNERDISPLAY));
  OpenClipboard(b);
  EXPECT_EQ(TextOf(GetClipboardData(CF_UNICODETEXT)), u"all");
  CloseClipboard();
}

// Builds a 32-bit DIB block: a 40-byte header, then pixels, whose rows need no padding at this
// depth. A blockSize of 0 fits the block to the pixels; any other value sets it as given and cuts
// the copy short, so a header can claim more than is there. It must be at least 40, or the
// subtraction wraps.
HGLOBAL Dib(LONG width, LONG height, const std::vector<DWORD>& pixels, size_t blockSize = 0) {
  BITMAPINFOHEADER h{sizeof h, width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  size_t size = blockSize ? blockSize : sizeof h + pixels.size() * 4;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  BYTE* p = static_cast<BYTE*>(GlobalLock(block));
  memcpy(p, &h, sizeof h);
  memcpy(p + sizeof h, pixels.data(), std::min(pixels.size() * 4, size - sizeof h));
  GlobalUnlock(block);
  return block;
}

TEST_F(ClipboardTest, BitmapsAndDibsAreMadeFromEachOther) {
  OpenClipboard(a);
  EmptyClipboard();
  // bottom-up rows of blue-green-red bytes: the first row in the block is the lower one
  SetClipboardData(CF_DIB, Dib(2, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  OpenClipboard(b);
  HBITMAP bitmap = HBITMAP(GetClipboardData(CF_BITMAP));
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // 0x0000FF lies in memory as FF 00 00, which is blue, and the first row is the lower one, so it
  // lands at (0, 1).
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  // The bitmap belongs to the clipboard. It has to leave the DC before EmptyClipboard below can
  // free it.
  SelectObject(dc, old);
  DeleteDC(dc);
  EmptyClipboard();
  HBITMAP own = CreateBitmap(3, 1, 1, 32, nullptr);
  SetClipboardData(CF_BITMAP, own);
  HANDLE dib = GetClipboardData(CF_DIB);
  ASSERT_NE(dib, nullptr);
  BITMAPINFOHEADER h;
  memcpy(&h, GlobalLock(dib), sizeof h);
  GlobalUnlock(dib);
  EXPECT_EQ(h.biWidth, 3);
  // Three pixels of 4 bytes after the 40-byte header make 52.
  EXPECT_EQ(GlobalSize(dib), sizeof h + 3 * 4);
  // a DIB whose rows do not fit its block gives no bitmap
  EmptyClipboard();
  // The header claims 100 * 100 * 4 = 40000 bytes of pixels, but the block holds 12 after the
  // header.
  SetClipboardData(CF_DIB, Dib(100, 100, {1, 2, 3}, sizeof(BITMAPINFOHEADER) + 12));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  CloseClipboard();
}

// CF_DIB blocks with colour masks, each exactly as long as its header form needs: the masks
// follow a 40-byte header and lie inside the larger ones, and nothing is read past the block.
TEST_F(ClipboardTest, MaskedDibsOfEveryHeaderFormBecomeBitmaps) {
  // Swapped against the usual order, so a reader that ignores the masks would show red as blue.
  const DWORD masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};  // red in the low byte
  const DWORD pixels[2] = {0x000000FF, 0x00FF0000};             // red, blue
  struct Case {
    DWORD headerSize;
    bool made;
  } cases[] = {{40, true}, {44, false}, {52, true}, {56, true}, {108, true}, {124, true}};
  OpenClipboard(a);
  for (const Case& k : cases) {
    // Just the 40-byte form carries its masks behind the header: 40 + 12 + 8 = 60 bytes. The
    // 52-byte form has them inside and also comes to 60. At 44 there is no room for them in the
    // header and none are added, so no bitmap may come of it.
    size_t masksAfter = k.headerSize == sizeof(BITMAPINFOHEADER) ? sizeof masks : 0;
    size_t size = k.headerSize + masksAfter + sizeof pixels;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BYTE* p = static_cast<BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER h{k.headerSize, 2, 1, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
    memcpy(p, &h, sizeof h);
    if (k.headerSize >= sizeof h + sizeof masks || masksAfter) memcpy(p + sizeof h, masks, sizeof masks);
    // Placed from the end of the block, so the last pixel touches its limit whatever the header
    // form.
    memcpy(p + size - sizeof pixels, pixels, sizeof pixels);
    GlobalUnlock(block);
    // Frees what the previous round left on the clipboard, so a stale bitmap cannot pass for this
    // one.
    EmptyClipboard();
    SetClipboardData(CF_DIB, block);
    HBITMAP bitmap = HBITMAP(GetClipboardData(CF_BITMAP));
    EXPECT_EQ(bitmap != nullptr, k.made) << k.headerSize;
    if (!bitmap) continue;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0)) << k.headerSize;
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255)) << k.headerSize;
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  CloseClipboard();
}

TEST_F(ClipboardTest, AChildOwnerGoingWithItsParentRendersToo) {
  HWND child = Make("K", WS_CHILD, 0, 0, 5, 5, a);
  OpenClipboard(child);
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, nullptr);
  CloseClipboard();
  Lines().clear();
  // The parent is destroyed, not the owner itself, yet the child still gets its chance to render,
  // once. It has no handler for it, so the promised text disappears.
  DestroyWindow(a);
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(), "K:RENDERALLFORMATS"), 1);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));  // not rendered: gone
}

TEST_F(ClipboardTest, OwnerDisplayMessagesFromTheViewer) {
  std::vector<RECT> sizes;
  On(a, WM_SIZECLIPBOARD, [&](WPARAM, LPARAM block, bool&) {
    // The parameter is a global memory handle, not a pointer. The rectangle is copied out while
    // the block is locked.
    sizes.push_back(*static_cast<RECT*>(GlobalLock(HGLOBAL(block))));
    GlobalUnlock(HGLOBAL(block));
    return LRESULT(0);
  });
  On(a, WM_ASKCBFORMATNAME, [](WPARAM size, LPARAM buffer, bool&) {
    // The size counts characters with the ending zero, and lstrcpynW keeps within it.
    lstrcpynW(reinterpret_cast<LPWSTR>(buffer), u"Inkweave text", int(size));
    return LRESULT(0);
  });
  EXPECT_FALSE(ViewerSize(b, RECT{0, 0, 5, 5}));  // nothing displayed yet
  OpenClipboard(a);
  EmptyClipboard();
  SetClipboardData(CF_OWNERDISPLAY, nullptr);
  CloseClipboard();
  Lines().clear();
  // The viewer's calls send their messages to the clipboard owner directly, so the log is complete
  // without a Pump.
  EXPECT_TRUE(ViewerSize(b, RECT{0, 0, 40, 30}));
  EXPECT_TRUE(ViewerPaint(b));
  EXPECT_TRUE(ViewerScroll(b, true, SB_LINEDOWN, 0));
  EXPECT_EQ(ViewerFormatName(), u"Inkweave text");
  EXPECT_EQ(Lines(), (Strings{"A:SIZECLIPBOARD", "A:PAINTCLIPBOARD", "A:VSCROLLCLIPBOARD", "A:ASKCBFORMATNAME"}));
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].right, 40);
  // the viewer chain hears of changes when the clipboard closes
  Lines().clear();
  SetClipboardViewer(b);
  OpenClipboard(a);
  EmptyClipboard();
  CloseClipboard();
  // One comes when the viewer joins the chain and one when the clipboard closes.
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(), "B:DRAWCLIPBOARD"), 2);
}

TEST(UserSystem, MetricsColoursAndTheScreen) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(GetSysColor(127), 0u);
  INT index = COLOR_BTNFACE;
  COLORREF colour = RGB(1, 2, 3);
  // System colours are shared by the whole process, so the old value is kept and put back below
  // for later tests.
  COLORREF before = GetSysColor(COLOR_BTNFACE);
  SetSysColors(1, &index, &colour);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), colour);
  LOGBRUSH lb;
  // The brush is asked for after the change and has to carry the new colour.
  GetObjectW(GetSysColorBrush(COLOR_BTNFACE), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, colour);  // the brushes follow
  SetSysColors(1, &index, &before);
  EXPECT_EQ(LOWORD(GetDialogBaseUnits()), 8);
  EXPECT_EQ(CursorName(LoadCursorW(nullptr, IDC_IBEAM)), u"ibeam");
  // No system cursor has this number, so the result is null and no default takes its place.
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_EQ(CursorName(GetCursor()), u"wait");
  SetCursor(old);
}

}  // namespace
}  // namespace qv::user::testing
