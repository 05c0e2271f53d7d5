/*
 * Tests the atom tables through the Win32 calls: matching without case, reference counts, integer
 * atoms, name limits and the split between local and global tables. The tables outlive a single
 * test, so tests delete the string atoms they go on to check.
 */
#include "win32/atoms.h"
#include "win32/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer fits the longest name, 255 units, and its terminator. A failed lookup returns length
// 0 and so an empty string.
std::u16string NameOf(ATOM atom, bool global = false) {
  WCHAR buffer[256];
  UINT n = global ? GlobalGetAtomNameW(atom, buffer, 256) : GetAtomNameW(atom, buffer, 256);
  return std::u16string(buffer, n);
}

TEST(Atoms, NamesMatchWithoutCaseAndKeepTheFirstCase) {
  ATOM arial = AddAtomW(u"Arial");
  ASSERT_GE(arial, 0xC000);
  EXPECT_EQ(AddAtomW(u"ARIAL"), arial);
  EXPECT_EQ(FindAtomW(u"arial"), arial);
  EXPECT_EQ(NameOf(arial), u"Arial");
  EXPECT_NE(AddAtomW(u"Arial Black"), arial);
  DeleteAtom(FindAtomW(u"Arial Black"));
  // Two adds gave two references, so it takes two deletes before the name is gone.
  DeleteAtom(arial);
  DeleteAtom(arial);
  EXPECT_EQ(FindAtomW(u"Arial"), 0);
}

TEST(Atoms, ReferencesAreCounted) {
  ATOM atom = AddAtomW(u"Courier");
  // With the first add this makes three references, matching the three deletes below.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(AddAtomW(u"courier"), atom);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FindAtomW(u"COURIER"), atom) << i;
    EXPECT_EQ(DeleteAtom(atom), 0) << i;
  }
  SetLastError(0);
  EXPECT_EQ(FindAtomW(u"Courier"), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(DeleteAtom(atom), atom);  // already gone
  EXPECT_EQ(GetAtomNameW(atom, nullptr, 0), 0u);
}

TEST(Atoms, IntegerAtoms) {
  // "#49151" is 0xBFFF, the last integer atom. 0xC000 starts the string atoms, so it is refused as
  // text and as a number, and so is 0.
  struct Case {
    LPCWSTR name;
    ATOM atom;
  } cases[] = {
      {u"#123", 123}, {MAKEINTATOM(77), 77}, {u"#49151", 0xBFFF}, {u"#49152", 0}, {u"#0", 0}, {MAKEINTATOM(0xC000), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddAtomW(c.name), c.atom);
    EXPECT_EQ(FindAtomW(c.name), c.atom);
  }
  EXPECT_EQ(NameOf(123), u"#123");
  EXPECT_EQ(DeleteAtom(123), 0);
  EXPECT_EQ(FindAtomW(u"#123"), 123);  // integer atoms are not counted
  ATOM text = AddAtomW(u"#12a");       // not all digits: a string atom
  EXPECT_GE(text, 0xC000);
  DeleteAtom(text);
}

TEST(Atoms, InvalidNamesAndShortBuffers) {
  std::u16string longName(256, u'x');
  EXPECT_EQ(AddAtomW(u""), 0);
  EXPECT_EQ(AddAtomW(longName.c_str()), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Leaves 255 units, the longest name accepted.
  longName.pop_back();
  ATOM atom = AddAtomW(longName.c_str());
  EXPECT_NE(atom, 0);
  WCHAR small[4];
  // Four units hold three characters and the terminator; the name is cut and the call still
  // succeeds.
  EXPECT_EQ(GetAtomNameW(atom, small, 4), 3u);
  EXPECT_EQ(std::u16string(small), u"xxx");
  DeleteAtom(atom);
}

TEST(Atoms, GlobalAndLocalTablesAreSeparate) {
  ATOM global = GlobalAddAtomW(u"Rich Text Format");
  EXPECT_EQ(GlobalAddAtomW(u"rich text FORMAT"), global);
  EXPECT_EQ(FindAtomW(u"Rich Text Format"), 0);
  EXPECT_EQ(GlobalFindAtomW(u"RICH TEXT FORMAT"), global);
  EXPECT_EQ(NameOf(global, true), u"Rich Text Format");
  EXPECT_EQ(GlobalDeleteAtom(global), 0);
  EXPECT_EQ(GlobalDeleteAtom(global), 0);
  EXPECT_EQ(GlobalFindAtomW(u"Rich Text Format"), 0);
}

}  // namespace
