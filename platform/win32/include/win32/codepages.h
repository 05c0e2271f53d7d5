// Code pages: the ANSI and OEM code pages (settings AnsiCodePage and OemCodePage, default 1252
// and 437), UTF-8, the Windows single-byte pages and the double-byte pages 932, 936, 949 and
// 950. Tables come from iconv; the Windows rules (default characters, best fit, invalid input)
// are the layer's own.
#pragma once
#include "win32/types.h"

#include <cstddef>

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_SYMBOL 42u
#define CP_UTF7 65000u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;

// Character sets of fonts (LOGFONT lfCharSet) and their code pages.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255

#define TCI_SRCCHARSET 1u
#define TCI_SRCCODEPAGE 2u
#define TCI_SRCFONTSIG 3u
#define TCI_SRCLOCALE 0x1000u

typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
} FONTSIGNATURE, *LPFONTSIGNATURE;

typedef struct tagCHARSETINFO {
  UINT ciCharset;
  UINT ciACP;
  FONTSIGNATURE fs;
} CHARSETINFO, *LPCHARSETINFO;

extern "C" {
// Size queries: a zero output size answers the size needed. A length of -1 converts through the
// terminating NUL, which is counted. Invalid UTF-8 becomes U+FFFD (or fails with
// MB_ERR_INVALID_CHARS); characters a code page lacks become its best fit, unless
// WC_NO_BEST_FIT_CHARS, or else the default character, which *usedDefault reports.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                               LPCSTR defaultChar, LPBOOL usedDefault);
UINT WINAPI GetACP(void);
UINT WINAPI GetOEMCP(void);
BOOL WINAPI IsValidCodePage(UINT codePage);
BOOL WINAPI GetCPInfo(UINT codePage, LPCPINFO info);
BOOL WINAPI IsDBCSLeadByte(BYTE value);
BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE value);
// TCI_SRCCHARSET and TCI_SRCCODEPAGE carry the value itself in the pointer, as on Windows;
// TCI_SRCFONTSIG points at fsCsb; TCI_SRCLOCALE carries an LCID.
BOOL WINAPI TranslateCharsetInfo(DWORD* source, LPCHARSETINFO info, DWORD flags);
}

// The C run time in its "C" locale: each byte is the character of the same value; a character
// above U+00FF has no narrow form (-1).
size_t mbstowcs(char16_t* out, const char* text, size_t count);
size_t wcstombs(char* out, const char16_t* text, size_t count);
int wctomb(char* out, char16_t c);

namespace qv::codepages {
// The ANSI and OEM code pages of a language (primary and sub-language); 0 when unknown.
UINT AnsiCodePageOf(LANGID language);
UINT OemCodePageOf(LANGID language);
}  // namespace qv::codepages
