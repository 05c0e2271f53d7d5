/*
 * Keeps two separate atom tables, one for the plain calls and one for the Global ones, mapping
 * names to 16-bit numbers and back. Adding and finding first try IntegerAtom, so numbers below
 * MAXINTATOM never take up an entry; other names get a reference-counted entry from MAXINTATOM up.
 * Each table's lock guards both its maps, which must change together.
 */
#include "win32/atoms.h"

#include "win32/errors.h"
#include "win32/strings.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr size_t kMaxName = 255;

struct Entry {
  // The spelling of the first add, so adding "Edit" and then "EDIT" gives one atom that reads back
  // as "Edit".
  std::u16string name;
  unsigned references;
};

struct AtomTable {
  std::mutex lock;
  std::map<ATOM, Entry> atoms;
  std::map<std::u16string, ATOM> byKey;  // folded name -> atom
};

AtomTable& LocalTable() {
  static AtomTable t;
  return t;
}
AtomTable& GlobalTable() {
  static AtomTable t;
  return t;
}

std::u16string Fold(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) c = qv::text::ToUpper(c);
  return key;
}

ATOM Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// An integer atom named by MAKEINTATOM or "#digits"; 0 (with the error set) when the number is
// out of range; nullopt for a string name.
std::optional<ATOM> IntegerAtom(LPCWSTR name) {
  auto value = reinterpret_cast<uintptr_t>(name);
  // A value without high bits is a number and is never read through. Null ends here too, as an
  // invalid 0.
  if ((value >> 16) == 0) return value && value < MAXINTATOM ? ATOM(value) : Fail(ERROR_INVALID_PARAMETER);
  if (name[0] != u'#' || !name[1]) return std::nullopt;
  unsigned long number = 0;
  for (LPCWSTR p = name + 1; *p; ++p) {
    if (!qv::text::IsDigit(*p)) return std::nullopt;
    number = number * 10 + unsigned(*p - u'0');
    // Checked at each digit, so a long digit string stops before the number can overflow.
    if (number >= MAXINTATOM) return Fail(ERROR_INVALID_PARAMETER);
  }
  return number ? ATOM(number) : Fail(ERROR_INVALID_PARAMETER);
}

bool ValidName(LPCWSTR name) {
  size_t n = qv::text::Length(name);
  return n > 0 && n <= kMaxName;
}

ATOM AddAtom(AtomTable& t, LPCWSTR name) {
  if (auto integer = IntegerAtom(name)) return *integer;
  if (!ValidName(name)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard guard(t.lock);
  std::u16string key = Fold(name);
  if (auto it = t.byKey.find(key); it != t.byKey.end()) {
    ++t.atoms[it->second].references;
    return it->second;
  }
  // Takes the lowest free number, so a deleted atom's number may soon stand for another name.
  for (unsigned atom = MAXINTATOM; atom <= 0xFFFF; ++atom) {
    if (t.atoms.count(ATOM(atom))) continue;
    t.atoms[ATOM(atom)] = Entry{name, 1};
    t.byKey[key] = ATOM(atom);
    return ATOM(atom);
  }
  return Fail(ERROR_NOT_ENOUGH_MEMORY);
}

ATOM FindAtom(AtomTable& t, LPCWSTR name) {
  if (auto integer = IntegerAtom(name)) return *integer;
  if (!ValidName(name)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard guard(t.lock);
  auto it = t.byKey.find(Fold(name));
  return it != t.byKey.end() ? it->second : Fail(ERROR_FILE_NOT_FOUND);
}

ATOM RemoveAtom(AtomTable& t, ATOM atom) {
  // Integer atoms have no count, so deleting one changes nothing and answers 0.
  if (atom < MAXINTATOM) return atom ? 0 : (SetLastError(ERROR_INVALID_HANDLE), atom);
  std::lock_guard guard(t.lock);
  auto it = t.atoms.find(atom);
  if (it == t.atoms.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
  }
  if (--it->second.references == 0) {
    // The key goes first, because erasing the entry destroys the name it is folded from.
    t.byKey.erase(Fold(it->second.name));
    t.atoms.erase(it);
  }
  return 0;
}

UINT AtomName(AtomTable& t, ATOM atom, LPWSTR out, int size) {
  if (!out || size <= 0) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string name;
  if (atom && atom < MAXINTATOM) {
    name = u"#" + qv::text::FromUtf8(std::to_string(atom));
  } else {
    std::lock_guard guard(t.lock);
    auto it = t.atoms.find(atom);
    if (it == t.atoms.end()) return Fail(ERROR_INVALID_HANDLE);
    name = it->second.name;
  }
  // Leaves room for the null: "Edit" with a size of 4 gives "Edi" and answers 3.
  size_t n = name.size() < size_t(size) - 1 ? name.size() : size_t(size) - 1;
  name.copy(out, n);
  out[n] = 0;
  return UINT(n);
}

}  // namespace

extern "C" {

ATOM WINAPI AddAtomW(LPCWSTR name) { return AddAtom(LocalTable(), name); }
ATOM WINAPI FindAtomW(LPCWSTR name) { return FindAtom(LocalTable(), name); }
ATOM WINAPI DeleteAtom(ATOM atom) { return RemoveAtom(LocalTable(), atom); }
UINT WINAPI GetAtomNameW(ATOM atom, LPWSTR out, int size) { return AtomName(LocalTable(), atom, out, size); }
// The size is ignored because the maps grow as needed.
BOOL WINAPI InitAtomTable(DWORD) { return TRUE; }
ATOM WINAPI GlobalAddAtomW(LPCWSTR name) { return AddAtom(GlobalTable(), name); }
ATOM WINAPI GlobalFindAtomW(LPCWSTR name) { return FindAtom(GlobalTable(), name); }
ATOM WINAPI GlobalDeleteAtom(ATOM atom) { return RemoveAtom(GlobalTable(), atom); }
UINT WINAPI GlobalGetAtomNameW(ATOM atom, LPWSTR out, int size) { return AtomName(GlobalTable(), atom, out, size); }

}  // extern "C"
