/*
 * Loads the library as a host would and checks its exports, window classes and dialog layouts,
 * then tests the state behind it directly. Exports are fetched both by ordinal and by name, and
 * classes are looked up before and after unloading. Several tests compare allocation counts taken
 * before loading and after unloading, so what is meant to outlive the load has to exist before the
 * first count. Tests that override settings clear them at the end, because the next test runs in
 * the same process.
 */
#include "containers.h"
#include "devices.h"
#include "library.h"
#include "paper_keys.h"
#include "qvbase.h"

#include "win32/controls.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace richpane;

namespace {

// An ordinal and the name that must lead to the same function, since a caller may import by
// either.
struct Export {
  WORD ordinal;
  const char* name;
};

TEST(RichpaneLibrary, LoadsAndAnswersItsFixedExports) {
  for (int round = 0; round < 2; ++round) {  // loading and unloading twice in one process
    // Counted before the load, so the comparison after FreeLibrary covers everything done in the
    // round.
    size_t blocks = qv::memory::LiveBlocks();
    long host = qv::host::LiveAllocations();
    HMODULE library = LoadLibraryW(u"richpane.dll");
    ASSERT_NE(library, nullptr) << round;
    auto version = qv::modules::Proc<LONG (*)()>(library, MAKEINTRESOURCEA(33));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 262367);
    for (Export e : {Export{30, "InkweaveFlags"}, Export{31, "InkweaveInfo"}, Export{32, "InkweaveStyle"}}) {
      auto byName = qv::modules::Proc<LONG (*)()>(library, e.name);
      ASSERT_NE(byName, nullptr) << e.name;
      EXPECT_EQ(qv::modules::Proc<LONG (*)()>(library, MAKEINTRESOURCEA(e.ordinal)), byName);
      EXPECT_EQ(byName(), 0);
    }
    auto dialog = qv::modules::Proc<INT_PTR (*)(HWND, UINT, WPARAM, LPARAM)>(library, MAKEINTRESOURCEA(10));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog(nullptr, 0x110, 0, 0), 0);
    for (WORD inert : {1, 35}) EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCEA(inert)), nullptr) << inert;
    // These two return nothing to check. The calls show that they can be made while the library is
    // loaded.
    qv::modules::Proc<void (*)(int)>(library, "WEP")(1);
    qv::modules::Proc<void (*)()>(library, "PaginateFunc")();
    EXPECT_TRUE(FreeLibrary(library));
    // FreeLibrary also succeeds when it only lowers the reference count. A missing module handle
    // proves the library really went.
    EXPECT_EQ(GetModuleHandleW(u"richpane.dll"), nullptr);
    EXPECT_EQ(qv::memory::LiveBlocks(), blocks);  // the unload released the tables
    EXPECT_EQ(qv::host::LiveAllocations(), host);
  }
}

// What a class must be registered with. For the cursor only its presence is compared, as the
// handle differs from load to load.
struct ClassRow {
  const char16_t* name;
  UINT style;
  int extraBytes;
  bool cursor;
};

// The classes come with the library and go with it, each time it is loaded.
TEST(RichpaneLibrary, RegistersItsWindowClassesWhileLoaded) {
  const ClassRow rows[] = {
      {u"DEZID", 0x4000, 8, false},          {u"QV100IconBar", 0x4008, 8, true},
      {u"QV100ToolsRuler", 0x4008, 8, true}, {u"QV100ToolsStatus", 0x4000, 8, true},
      {u"QV100ToolsPane", 0x400B, 8, false}, {u"QV100ToolsButton", 0x4000, 8, true},
      {u"QV100ToolsTab", 0x4000, 8, true},   {u"QV100RichTextEdit", 0x4028, 8, true},
      {u"QV80Preview", 0x4000, 16, true},    {u"QV80PreviewMonitor", 0x4023, 16, true},
      {u"QV80ProtectEdit", 0x4020, 8, true},
  };
  for (int round = 0; round < 2; ++round) {
    HMODULE library = LoadLibraryW(u"richpane.dll");
    ASSERT_NE(library, nullptr);
    for (const ClassRow& row : rows) {
      WNDCLASSEXW wc{};
      // GetClassInfoExW needs the structure's size set beforehand.
      wc.cbSize = sizeof wc;
      int at = int(&row - rows);
      ASSERT_TRUE(GetClassInfoExW(nullptr, row.name, &wc)) << round << " " << at;
      EXPECT_EQ(wc.style, row.style) << at;
      EXPECT_EQ(wc.cbWndExtra, row.extraBytes) << at;
      EXPECT_EQ(wc.cbClsExtra, 0) << at;
      EXPECT_EQ(wc.hCursor != nullptr, row.cursor) << at;
    }
    WNDCLASSEXW engine{};
    engine.cbSize = sizeof engine;
    GetClassInfoExW(nullptr, u"QV100RichTextEdit", &engine);
    // The edit control's class must use the very function exported as ordinal 34, which is
    // InkweaveWndFn in the list below.
    EXPECT_EQ(reinterpret_cast<void*>(engine.lpfnWndProc),
              reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(34))));
    for (Export e : {Export{3, "EnumFuncFontsFamExX"}, Export{4, "EnumFuncFontsX"}, Export{5, "GrayOutputFunc"},
                     Export{34, "InkweaveWndFn"}, Export{38, "ProtectEditProc"}}) {
      FARPROC byName = GetProcAddress(library, e.name);
      ASSERT_NE(byName, nullptr) << e.name;
      EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name;
    }
    EXPECT_TRUE(FreeLibrary(library));
    for (const ClassRow& row : rows) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      // A class left registered would point to a window procedure in unloaded code, and the second
      // round could not register it again.
      EXPECT_FALSE(GetClassInfoExW(nullptr, row.name, &wc)) << int(&row - rows);
    }
  }
}

// Handles no message, so a dialog is laid out from its template alone.
INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

struct Placed {
  RECT rect;
  bool groupBox;
  std::u16string text;
};

// Only a group box can hold another control. Shared edges are allowed, so a control that fills the
// box exactly still counts as inside.
bool Holds(const Placed& outer, const Placed& inner) {
  const RECT &o = outer.rect, &i = inner.rect;
  return outer.groupBox && o.left <= i.left && o.top <= i.top && i.right <= o.right && i.bottom <= o.bottom;
}

// The direct controls of a dialog where they stand on the screen.
std::vector<Placed> ControlsOf(HWND dialog) {
  std::vector<Placed> controls;
  // GW_CHILD gives the first child and GW_HWNDNEXT its siblings, so controls nested deeper are not
  // visited.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR cls[32] = {}, text[64] = {};
    GetClassNameW(child, cls, 32);
    GetWindowTextW(child, text, 64);
    Placed p{{}, false, std::u16string(cls) + u" \"" + text + u"\""};
    GetWindowRect(child, &p.rect);
    // The low four bits of a button's style are its kind. They must be compared as a number,
    // because the kinds are not separate flags.
    p.groupBox = lstrcmpiW(cls, u"Button") == 0 && (GetWindowLongW(child, GWL_STYLE) & 0xF) == BS_GROUPBOX;
    controls.push_back(p);
  }
  return controls;
}

// Every dialog template the library carries, built as a dialog: no two of its controls meet
// unless one is a group box holding the other (a drop-down list counts closed).
TEST(RichpaneLibrary, NoDialogTemplateLaysOneControlOverAnother) {
  // Dialog units depend on the font, so the synthetic fonts are chosen before any dialog is built.
  // The layout is then the same on each machine.
  qv::settings::Override("FontProvider", "synthetic");
  HMODULE library = LoadLibraryW(u"richpane.dll");
  ASSERT_NE(library, nullptr);
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  int dialogs = 0;
  // The counter is wider than 16 bits on purpose: a WORD would wrap from 0xFFFF to 0 and the loop
  // would never end.
  for (UINT id = 1; id <= 0xFFFF; ++id) {
    HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (!found) continue;
    ++dialogs;
    HWND dialog =
        CreateDialogIndirectParamW(library, LockResource(LoadResource(library, found)), owner, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr) << id;
    const std::vector<Placed> controls = ControlsOf(dialog);
    for (size_t a = 0; a < controls.size(); ++a)
      for (size_t b = a + 1; b < controls.size(); ++b) {
        RECT meet;
        // IntersectRect fails for rectangles that merely touch: one ending at 10 and one starting
        // at 10 do not meet. Holds is tried both ways because either control of a pair may be the
        // group box.
        if (IntersectRect(&meet, &controls[a].rect, &controls[b].rect) && !Holds(controls[a], controls[b]) &&
            !Holds(controls[b], controls[a]))
          ADD_FAILURE() << "dialog " << id << ": " << qv::text::ToUtf8(controls[a].text) << " meets "
                        << qv::text::ToUtf8(controls[b].text);
      }
    DestroyWindow(dialog);
  }
  // Without a lower bound the test would pass if no template were found at all.
  EXPECT_GE(dialogs, 14);
  DestroyWindow(owner);
  EXPECT_TRUE(FreeLibrary(library));
  qv::settings::ClearOverrides();
}

TEST(RichpaneLibrary, LoadsWhenTheHostRefusesQvgrid) {
  // The refusal has to be set before loading, since the library asks for qvgrid while it loads.
  qv::settings::Override("RefusedLibraries", "qvgrid.dll");
  HMODULE library = LoadLibraryW(u"richpane.dll");
  EXPECT_NE(library, nullptr);
  EXPECT_FALSE(IsLibraryLoadAllowed(u"qvgrid.dll"));
  if (library) FreeLibrary(library);
  qv::settings::ClearOverrides();
}

}  // namespace

namespace {

TEST(LibraryState, LoadFillsCaptionsAndTablesAndUnloadReleasesThem) {
  BuildPaperKeyTable();  // the paper table lives until the process (or the library) ends
  long host = qv::host::LiveAllocations();
  LoadLibraryState();
  // The reference taken next stays valid after unloading: the state object remains and only its
  // contents are released.
  LibraryState& state = Library();
  EXPECT_EQ(std::u16string(state.printPageCaption), u"Page %u");
  EXPECT_EQ(std::u16string(state.printDocCaption), u"Printing %s");
  EXPECT_EQ(std::u16string(state.printDeviceCaption), u"on the %s on %s");
  ASSERT_NE(state.engineWindows, nullptr);
  EXPECT_EQ(state.engineWindows->flags, 0x10);
  ASSERT_NE(TheDeviceTable(), nullptr);
  EXPECT_EQ(TheDeviceTable()->count, 0);
  EXPECT_EQ(std::u16string(PaperKeyName(3668)), u"IDS_RTC_DMPAPER_A4");
  EXPECT_NE(state.qvgrid, nullptr);  // the stand-in qvgrid of the application folder
  EXPECT_NE(state.semanticFunctions, nullptr);
  EXPECT_NE(state.externalFunctions, nullptr);
  EXPECT_EQ(state.scrollBarWidth, GetSystemMetrics(SM_CXVSCROLL) - 1);
  const SplitCursors& cursors = LibrarySplitCursors();
  EXPECT_NE(cursors.horizontal, nullptr);
  EXPECT_NE(cursors.vertical, nullptr);
  EXPECT_NE(cursors.twoWay, nullptr);
  // Different handles show that each cursor was loaded from its own resource and not one for all.
  EXPECT_NE(cursors.horizontal, cursors.vertical);
  EXPECT_EQ(LibrarySplitCursors().twoWay, cursors.twoWay);  // loaded once
  UnloadLibraryState();
  // The pointers must be null and not just freed, so that a later load starts from an empty state.
  EXPECT_EQ(state.engineWindows, nullptr);
  EXPECT_EQ(TheDeviceTable(), nullptr);
  EXPECT_EQ(state.qvgrid, nullptr);
  EXPECT_EQ(state.semanticFunctions, nullptr);
  EXPECT_EQ(qv::host::LiveAllocations(), host);
}

}  // namespace
