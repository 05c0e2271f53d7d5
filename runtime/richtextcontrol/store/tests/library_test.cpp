#include "containers.h"
#include "qvbase.h"

#include "win32/settings.h"

#include <gtest/gtest.h>

namespace {

struct Export {
  WORD ordinal;
  const char* name;
};

TEST(RichpaneLibrary, LoadsAndAnswersItsFixedExports) {
  for (int round = 0; round < 2; ++round) {  // loading and unloading twice in one process
    size_t blocks = qv::memory::LiveBlocks();
    long host = qv::host::LiveAllocations();
    HMODULE library = LoadLibraryW(u"richpane.dll");
    ASSERT_NE(library, nullptr) << round;
    auto version = ProcAs<LONG (*)()>(GetProcAddress(library, MAKEINTRESOURCEA(33)));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 262367);
    for (Export e : {Export{30, "InkweaveFlags"}, Export{31, "InkweaveInfo"}, Export{32, "InkweaveStyle"}}) {
      auto byName = ProcAs<LONG (*)()>(GetProcAddress(library, e.name));
      ASSERT_NE(byName, nullptr) << e.name;
      EXPECT_EQ(ProcAs<LONG (*)()>(GetProcAddress(library, MAKEINTRESOURCEA(e.ordinal))), byName);
      EXPECT_EQ(byName(), 0);
    }
    auto dialog = ProcAs<INT_PTR (*)(HWND, UINT, WPARAM, LPARAM)>(GetProcAddress(library, MAKEINTRESOURCEA(10)));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog(nullptr, 0x110, 0, 0), 0);
    for (WORD inert : {1, 35}) EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCEA(inert)), nullptr) << inert;
    ProcAs<void (*)(int)>(GetProcAddress(library, "WEP"))(1);
    ProcAs<void (*)()>(GetProcAddress(library, "PaginateFunc"))();
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleW(u"richpane.dll"), nullptr);
    EXPECT_EQ(qv::memory::LiveBlocks(), blocks);  // the unload released the tables
    EXPECT_EQ(qv::host::LiveAllocations(), host);
  }
}

TEST(RichpaneLibrary, LoadsWhenTheHostRefusesQvgrid) {
  qv::settings::Override("RefusedLibraries", "qvgrid.dll");
  HMODULE library = LoadLibraryW(u"richpane.dll");
  EXPECT_NE(library, nullptr);
  EXPECT_FALSE(IsLibraryLoadAllowed(u"qvgrid.dll"));
  if (library) FreeLibrary(library);
  qv::settings::ClearOverrides();
}

}  // namespace
