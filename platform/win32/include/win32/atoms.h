// Local and global atom tables. String atoms (0xC000-0xFFFF) are reference counted and match
// names without regard to case, keeping the case of the first addition. Integer atoms
// (1-0xBFFF) come from MAKEINTATOM(n) or the name "#n" and are not counted.
#pragma once
#include "win32/types.h"

#define MAXINTATOM 0xC000

extern "C" {
ATOM WINAPI AddAtomW(LPCWSTR name);
ATOM WINAPI FindAtomW(LPCWSTR name);
ATOM WINAPI DeleteAtom(ATOM atom);  // 0 on success
UINT WINAPI GetAtomNameW(ATOM atom, LPWSTR out, int size);
BOOL WINAPI InitAtomTable(DWORD size);
ATOM WINAPI GlobalAddAtomW(LPCWSTR name);
ATOM WINAPI GlobalFindAtomW(LPCWSTR name);
ATOM WINAPI GlobalDeleteAtom(ATOM atom);
UINT WINAPI GlobalGetAtomNameW(ATOM atom, LPWSTR out, int size);
}
