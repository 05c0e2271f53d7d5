// Property sheet records and notifications, with Windows' layouts and values. The layer has no
// sheet of its own: qvbase's ShowPropertySheet shows them.
#pragma once
#include "win32/controls.h"

// Carries the data of a property sheet both ways: a header record points to the page records that
// describe the sheet, and events come back as records starting with an NMHDR, whose code holds a
// PSN_ value.
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

// The page record holds a callback that itself takes a page record, so the name must exist before
// the pointer type.
struct _PROPSHEETPAGEW;
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND, UINT, struct _PROPSHEETPAGEW*);
typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND, UINT, LPARAM);

typedef struct _PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCWSTR pszTemplate;
  HICON hIcon;
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

typedef struct _PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;
  LPCWSTR pszCaption;
  UINT nPages;
  // Both members share one slot, so read only the one last written.
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  LPCPROPSHEETPAGEW ppsp;
  PFNPROPSHEETCALLBACK pfnCallback;
  union {  // unused by qvbase's sheets
    HBITMAP hbmWatermark;
    LPCWSTR pszbmWatermark;
  };
} PROPSHEETHEADERW, *LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(PROPSHEETPAGEW) == 72 && sizeof(PROPSHEETHEADERW) == 80);
// With 8-byte pointers, nPages ends at 44, the union aligns to 48 and ppsp follows at 56.
static_assert(offsetof(PROPSHEETHEADERW, nPages) == 40 && offsetof(PROPSHEETHEADERW, ppsp) == 56);
static_assert(offsetof(PROPSHEETPAGEW, lParam) == 48);
#endif

#define PSP_DEFAULT 0x0000
#define PSP_USETITLE 0x0008
#define PSP_HASHELP 0x0020
#define PSH_PROPSHEETPAGE 0x0008

// Unsigned wraparound keeps these codes at the top of the 32-bit range: PSN_FIRST is 4294967096,
// PSN_APPLY 4294967094.
#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1

// Window classes reuse WM_USER numbers, so these have this meaning only for a sheet window.
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_UNCHANGED (WM_USER + 109)
#define ID_PSAPPLY 0x3021
#ifndef IDHELP
#define IDHELP 9
#endif
