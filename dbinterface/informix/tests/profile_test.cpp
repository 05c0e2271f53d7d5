// The database profile pages: the page tables, the keyword lookup and the callbacks of the
// isolation list, the outer-join list and the server name, on the library's page templates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_png.h"
#include "profile.h"
#include "qvbase.h"
#include "win32/settings.h"

namespace {

// Answers TRUE only to WM_INITDIALOG, which lets the dialog manager give the focus to the first
// control; FALSE for the other messages leaves them to the default handling.
INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Only the heap handle is read from the environment, so the bytes before it are mere padding that
// puts heap at kProfileHeapOffset. This holds while that offset is a multiple of the handle's
// alignment.
struct EnvironmentRecord {
  BYTE reserved[kProfileHeapOffset];
  HANDLE heap;
};

class ProfilePages : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.heap = HostHeapCreate(0);
    // The heap is reached through two pointers: HeapOwner points at owner_, which points at the
    // record. Both are members so that they outlive each call made with info_.
    owner_ = &environment_;
    info_ = ProfileInfo{};
    info_.HeapOwner = &owner_;
    host_ = CreateWindowExW(0, u"Static", u"host", WS_POPUP | WS_VISIBLE, 0, 0, 600, 500, nullptr, nullptr, nullptr,
                            nullptr);
  }
  void TearDown() override {
    // Describing a page makes info_.Controls point at its table. The values stored there come from
    // the heap destroyed below, so they are cleared first and no later test finds a pointer into a
    // dead heap.
    for (const auto& page : {0, 1, 2, 3, 4, 5}) {
      info_.ItemIndex = page;
      ProfileControlInfo(3, &info_);
      for (LONG i = 0; i < info_.ControlCount; ++i) info_.Controls[i].Value = nullptr;
    }
    if (page_) DestroyWindow(page_);
    DestroyWindow(host_);
    HostHeapDestroy(environment_.heap);
    qv::settings::ClearOverrides();
  }
  // Page `index` described and opened as a child of the environment's window.
  HWND OpenPage(LONG index) {
    info_.ItemIndex = index;
    // Code 3 takes the page number from ItemIndex and leaves the page's dialog id in
    // ReturnedValue, from which the window is created below.
    EXPECT_EQ(ProfileControlInfo(3, &info_), index);
    if (page_) DestroyWindow(page_);
    page_ =
        CreateDialogParamW(GetModuleHandleW(u"qvifx.dll"), MAKEINTRESOURCEW(info_.ReturnedValue), host_, PageProc, 0);
    info_.PageWindow = page_;
    ShowWindow(page_, SW_SHOW);
    return page_;
  }
  // Finds a control of the page described last and, as a side effect, leaves its position in
  // ItemIndex. An unknown id is reported as a failure and the first control is returned, so that
  // the caller still has a valid reference.
  ProfileControl& Control(LONG id) {
    for (LONG i = 0; i < info_.ControlCount; ++i)
      if (info_.Controls[i].ControlId == id) {
        info_.ItemIndex = i;
        return info_.Controls[i];
      }
    ADD_FAILURE() << "no control " << id;
    return info_.Controls[0];
  }
  // Kind 0 fills the control, 1 shows the stored value and 2 reads the window back into Value.
  LONG Callback(LONG kind, LONG id) {
    // Called only to set ItemIndex, by which the callback finds its control.
    Control(id);
    return ProfileControlInfo(kind, &info_);
  }
  WCHAR* Value(const char16_t* text) { return HeapStrDup(environment_.heap, 0, text); }
  std::u16string Text(int id) {
    WCHAR text[200] = {};
    GetDlgItemTextW(page_, id, text, 200);
    return text;
  }
  std::u16string Selected(int id) {
    HWND combo = GetDlgItem(page_, id);
    LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    WCHAR text[200] = {};
    // With nothing selected the text stays empty.
    if (at != CB_ERR) SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), LPARAM(text));
    return text;
  }
  void Choose(int id, const char16_t* shown) {
    HWND combo = GetDlgItem(page_, id);
    // The search ignores case but compares the whole entry. A text that is not in the list gives
    // CB_ERR, and selecting index -1 clears the selection.
    SendMessageW(combo, CB_SETCURSEL, WPARAM(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(shown))), 0);
  }
  static std::u16string Of(const WCHAR* text) { return text ? text : u"(null)"; }

  EnvironmentRecord environment_{};
  void* owner_ = nullptr;
  ProfileInfo info_{};
  HWND host_ = nullptr, page_ = nullptr;
};

TEST_F(ProfilePages, PageTablesTitleAndVersion) {
  struct Expected {
    LONG dialog, count, first;
  } expected[] = {{7030, 12, 8000}, {7031, 5, 8040}, {7032, 3, 8060},
                  {7033, 4, 8100},  {7034, 3, 8150}, {7035, 5, 8153}};
  for (LONG page = 0; page < 6; ++page) {
    info_.ItemIndex = page;
    EXPECT_EQ(ProfileControlInfo(3, &info_), page);
    EXPECT_EQ(info_.ReturnedValue, expected[page].dialog);
    EXPECT_EQ(info_.PageValue, 700);
    EXPECT_EQ(info_.ControlCount, expected[page].count);
    EXPECT_EQ(info_.FirstControlId, expected[page].first);
    EXPECT_EQ(info_.Controls[0].PageId, expected[page].dialog);
  }
  EXPECT_EQ(std::u16string(info_.Controls[3].Keyword), u"OJSyntax");
  EXPECT_EQ(std::u16string(info_.Controls[3].Default), u"ANSI");
  for (LONG outside : {6, -1}) {
    // ItemIndex is changed in the copy too, so the comparison of the whole record shows that a
    // page number out of range writes nothing.
    ProfileInfo before = info_;
    info_.ItemIndex = outside;
    before.ItemIndex = outside;
    EXPECT_EQ(ProfileControlInfo(3, &info_), -1);
    EXPECT_EQ(std::memcmp(&before, &info_, sizeof info_), 0);
  }
  EXPECT_EQ(ProfileControlInfo(4, &info_), 7036);
  EXPECT_EQ(info_.ReturnedValue, 7036);
  EXPECT_EQ(ProfileControlInfo(6, &info_), 7038);
  EXPECT_EQ(ProfileControlInfo(7, &info_), -1);
  WCHAR text[100];
  HINSTANCE library = GetModuleHandleW(u"qvifx.dll");
  LoadStringW(library, 7036, text, 100);
  EXPECT_EQ(std::u16string(text), u"Database Profile Setup - INFORMIX I15");
  LoadStringW(library, 7038, text, 100);
  EXPECT_EQ(std::u16string(text), u"I15 INFORMIX-15.0");
}

TEST_F(ProfilePages, KeywordsAreFoundOnTheFirstPageThatHasThem) {
  ProfileControl record{};
  // For code 5 Controls is the caller's single record: Keyword is the question and the other
  // fields receive the answer.
  info_.Controls = &record;
  lstrcpyW(record.Keyword, u"lock");
  // The return value is -1 even for a keyword that is found; only the record tells.
  EXPECT_EQ(ProfileControlInfo(5, &info_), -1);
  EXPECT_EQ(record.PageId, 7030);
  EXPECT_EQ(record.ControlId, 8006);
  EXPECT_EQ(record.Kind, 1);
  EXPECT_NE(record.Callback, nullptr);
  EXPECT_EQ(info_.ReturnedValue, -1);
  lstrcpyW(record.Keyword, u"servername");  // two controls: the host's comes first
  ProfileControlInfo(5, &info_);
  EXPECT_EQ(record.ControlId, 8001);
  lstrcpyW(record.Keyword, u"oUtEr");
  ProfileControlInfo(5, &info_);
  // An unknown keyword overwrites the 8001 and the callback left by the search before.
  EXPECT_EQ(record.ControlId, -1);
  EXPECT_EQ(record.Callback, nullptr);
}

TEST_F(ProfilePages, IsolationListFilledShownAndReadBack) {
  OpenPage(0);
  EXPECT_EQ(Callback(0, 8000), -1);  // a plain field has no callback
  EXPECT_EQ(Callback(0, 8006), 0);
  EXPECT_EQ(SendDlgItemMessageW(page_, 8006, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(Selected(8006), u"(Default Behavior)");
  ProfileControl& lock = Control(8006);
  lock.Value = Value(u"DIRTY READ");
  EXPECT_EQ(Callback(1, 8006), 0);
  EXPECT_EQ(Selected(8006), u"Dirty Read");
  Choose(8006, u"(Default Behavior)");
  EXPECT_EQ(Callback(2, 8006), 0);
  EXPECT_EQ(Of(lock.Value), u"(null)");  // the default is stored as nothing
  Choose(8006, u"Cursor Stability");
  EXPECT_EQ(Callback(2, 8006), 1);
  // The list shows "Cursor Stability", but the stored keyword has its own spelling with a small s.
  EXPECT_EQ(Of(lock.Value), u"Cursor stability");
}

TEST_F(ProfilePages, OuterJoinListOfTheSyntaxPage) {
  OpenPage(5);
  EXPECT_EQ(Callback(0, 8156), 0);
  EXPECT_EQ(SendDlgItemMessageW(page_, 8156, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Selected(8156), u"ANSI");
  Choose(8156, u"QV");
  EXPECT_EQ(Callback(2, 8156), 1);
  EXPECT_EQ(Of(Control(8156).Value), u"QV");
  Choose(8156, u"ANSI");
  EXPECT_EQ(Callback(2, 8156), 0);
  EXPECT_EQ(Of(Control(8156).Value), u"(null)");
}

TEST_F(ProfilePages, ServerNameSplitsIntoHostAndServerAndJoinsBack) {
  OpenPage(0);
  Control(8001).Value = Value(u"dbhost@ol_srv");
  EXPECT_EQ(Callback(1, 8001), 0);
  EXPECT_EQ(Text(8001), u"dbhost");
  EXPECT_EQ(Text(8002), u"ol_srv");
  // Both fields are emptied first, as the next value has no @: the check then shows that nothing
  // is put into the server field.
  SetDlgItemTextW(page_, 8001, u"");
  SetDlgItemTextW(page_, 8002, u"");
  Control(8001).Value = Value(u"plain");
  Callback(1, 8001);
  EXPECT_EQ(Text(8001), u"plain");
  EXPECT_EQ(Text(8002), u"");
  struct Case {
    const char16_t *host, *server, *value;
  } cases[] = {{u"h1", u"s1", u"h1@s1"}, {u"h1", u"", u"h1"}, {u"", u"s1", u"@s1"}};
  for (const Case& c : cases) {
    SetDlgItemTextW(page_, 8001, c.host);
    SetDlgItemTextW(page_, 8002, c.server);
    EXPECT_EQ(Callback(2, 8001), 1);
    // Reading 8001 consumes both fields, so the callback moves ItemIndex on to 2. Callback sets it
    // again for the next case.
    EXPECT_EQ(info_.ItemIndex, 2);  // the server field is not read on its own
    EXPECT_EQ(Of(Control(8001).Value), c.value) << qv::text::ToUtf8(c.value);
  }
  EXPECT_EQ(Callback(0, 8002), 0);
}

TEST_F(ProfilePages, EveryPageDrawsItsControls) {
  qv::settings::Override("FontProvider", "freetype");
  const char* names[] = {"7030-connection",  "7031-system",  "7032-regional",
                         "7033-transaction", "7034-network", "7035-syntax"};
  for (LONG page = 0; page < 6; ++page) {
    ASSERT_TRUE(OpenPage(page));
    EXPECT_NE(GetDlgItem(page_, info_.FirstControlId), nullptr);
    for (LONG i = 0; i < info_.ControlCount; ++i)
      EXPECT_NE(GetDlgItem(page_, int(info_.Controls[i].ControlId)), nullptr);
    // The two lists are empty until their callback fills them, so they are filled before the
    // picture is taken.
    if (page == 0) Callback(0, 8006);
    if (page == 5) Callback(0, 8156);
    WriteDialogPng(page_, names[page]);
  }
}

}  // namespace
