// qvbase.dll: the services of the product's shared runtime library that the components import.
// Every export is found by name; the ordinals the components use map to the names through the
// module's name<->ordinal table (GetProcAddress with MAKEINTRESOURCEA).
#pragma once
#include "windows.h"

// OpenFile styles beyond the access and share bits of win32/files.h.
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_CREATE 0x1000
#define OF_EXIST 0x4000

// The open record of OpenFileWide: nErrCode holds the Windows error of a failed call
// (ERROR_SHARING_VIOLATION, 32, when another handle's share mode refuses the access);
// szPathName the full Windows path of the file, also after a failure.
typedef struct _OFSTRUCTW {
  BYTE cBytes;  // the record's size, capped at 255
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  WCHAR szPathName[MAX_PATH];
} OFSTRUCTW, *LPOFSTRUCTW;
static_assert(sizeof(OFSTRUCTW) == 528 && offsetof(OFSTRUCTW, nErrCode) == 2 && offsetof(OFSTRUCTW, szPathName) == 8);

// Text codes of ReadFileText and WriteFileText.
#define QV_TEXT_ANSI 2     // the ANSI code page (GetACP)
#define QV_TEXT_OEM 4      // the OEM code page (GetOEMCP)
#define QV_TEXT_UTF16LE 8  // UTF-16 little-endian; a byte-order mark at the start of the file
#define QV_TEXT_UTF8 9     // UTF-8; a byte-order mark at the start of the file

extern "C" {

// Host allocator (961, 963, 964): malloc semantics. HostAlloc(0) answers a unique block;
// HostRealloc(null, n) allocates; on failure HostRealloc answers null and keeps the block;
// HostFree(null) does nothing.
QV_EXPORT void* WINAPI HostAlloc(SIZE_T size);
QV_EXPORT void* WINAPI HostRealloc(void* block, SIZE_T size);
QV_EXPORT void WINAPI HostFree(void* block);

// Memory pools. A pool holds blocks under tags; tag 0 exists in every pool and HeapTagCreate
// makes new ones (never 0). Blocks are zero-filled, and the zeros extend over what a
// reallocation adds. HeapTagFree frees every block under a tag (the tag stays usable);
// HostHeapDestroy frees the pool with all its blocks. A handle that names no live pool, or a
// block of another pool, is refused (null or FALSE).
QV_EXPORT HANDLE WINAPI HostHeapCreate(DWORD flags);
QV_EXPORT UINT64 WINAPI HeapTagCreate(HANDLE pool);
QV_EXPORT void* WINAPI HeapAllocIn(HANDLE pool, UINT64 tag, SIZE_T size);  // 5
QV_EXPORT void* WINAPI HeapReallocIn(HANDLE pool, void* block, SIZE_T size);
QV_EXPORT WCHAR* WINAPI HeapStrDup(HANDLE pool, UINT64 tag, const WCHAR* text);
QV_EXPORT BOOL WINAPI HeapFreeIn(HANDLE pool, void* block);  // 6
QV_EXPORT BOOL WINAPI HeapTagFree(HANDLE pool, UINT64 tag);
QV_EXPORT BOOL WINAPI HostHeapDestroy(HANDLE pool);

// OpenFile over the layer's files (112), with a UTF-16 name: OF_READ/OF_WRITE/OF_READWRITE with
// the OF_SHARE_* modes (compatibility shares reading and writing), OF_CREATE creates or
// truncates, OF_EXIST opens and closes again (answers 1), OF_DELETE deletes (answers 1),
// OF_PARSE only fills the record (answers 0). The handle is an HFILE of win32/files.h
// (_lread, _lwrite, _llseek, _lclose); -1 on failure, with the error in the record.
QV_EXPORT HFILE WINAPI OpenFileWide(LPCWSTR fileName, LPOFSTRUCTW record, UINT style);
// Decodes the next piece of a text file into at most maxChars UTF-16 units and answers how many,
// 0 at the end of the file. *state starts at 0 and carries the encoding and any bytes of a
// character cut by the piece's end. With flags bit 0 the encoding comes from the byte-order
// mark at the start of the file (UTF-8 or UTF-16LE, the mark skipped), else the file is in the
// ANSI code page; ill-formed input becomes U+FFFD.
QV_EXPORT INT WINAPI ReadFileText(HANDLE pool, UINT64 tag, HFILE file, WCHAR* buffer, INT maxChars, DWORD reserved,
                                  DWORD* state, DWORD flags);
// Writes count UTF-16 units (all of a terminated text when count < 0) in the text code's
// encoding at the file's position; nonzero when all of it was written. Codes 8 and 9 write a
// byte-order mark only when the position is the start of the file, whatever the state. *state
// (optional, start 0) carries a high surrogate that ends one piece over to the next.
QV_EXPORT BOOL WINAPI WriteFileText(HANDLE pool, HFILE file, const WCHAR* text, INT count, DWORD* state, DWORD reserved,
                                    INT textCode);
// The literal core of a search text (36): a single star left out, a doubled star or question mark
// taken once; a new terminated text from HostAlloc (the caller frees it with HostFree), null when
// there is no memory or no text.
QV_EXPORT WCHAR* WINAPI HostPatternCore(const WCHAR* pattern);
// The first occurrence of `character` among the first `length` characters of `text` (84), or null.
QV_EXPORT WCHAR* WINAPI FindCharInText(const WCHAR* text, WCHAR character, INT length);
// Nonzero unless the setting RefusedLibraries lists the library's file name (108); the names
// there are separated by ';' or ',' and compared by the file name LoadLibrary would look for
// (base name, ".dll" added when there is no extension), ignoring case.
QV_EXPORT BOOL WINAPI IsLibraryLoadAllowed(LPCWSTR fileName);
// Driver, device and port names of the default printer (546), each cut to fit `size` characters
// with its terminator (a null buffer is skipped); nonzero when the system has a default printer,
// else the buffers get empty texts.
QV_EXPORT BOOL WINAPI GetDefaultPrinterNames(LPWSTR driver, LPWSTR device, LPWSTR port, UINT size);

// A lexer over a text (the page ranges of printing): numbers, "," and "-", and anything else
// as one token (a run of other characters); blanks between tokens are skipped. LexerOpen copies
// the text (null reads as empty) and answers null without memory; LexerNextToken fills the token
// and answers its kind, QV_TOKEN_END once the text is read; LexerPushBack makes the last token
// the next one again; LexerAtEnd is nonzero when no token is left.
#define QV_TOKEN_END 0
#define QV_TOKEN_NUMBER 1
#define QV_TOKEN_COMMA 2
#define QV_TOKEN_DASH 3
#define QV_TOKEN_OTHER 4
typedef struct QV_TOKEN {
  INT kind;
  INT start;   // index of the token's first character in the text
  INT length;  // characters of the token
  LONG value;  // a number's value (0x7FFFFFFF when it does not fit), else 0
} QV_TOKEN;
QV_EXPORT HANDLE WINAPI LexerOpen(LPCWSTR text);
QV_EXPORT INT WINAPI LexerNextToken(HANDLE lexer, QV_TOKEN* token);
QV_EXPORT BOOL WINAPI LexerPushBack(HANDLE lexer);
QV_EXPORT BOOL WINAPI LexerAtEnd(HANDLE lexer);
QV_EXPORT void WINAPI LexerClose(HANDLE lexer);

}  // extern "C"

namespace qv::host {

// Blocks of HostAlloc/HostRealloc not yet freed, and pools not yet destroyed, in this process:
// what tests read to show that a library "leaves no allocation behind".
QV_EXPORT long LiveAllocations();
QV_EXPORT long LivePools();
// Failure injection for the host allocator and the pools: the next `after` allocations succeed,
// the `count` after them fail; count 0 ends the injection.
QV_EXPORT void FailAllocations(unsigned long after, unsigned long count);

}  // namespace qv::host

#ifndef QV_KERNEL_ONLY
// Fonts (CreateFontFromLogFont is 279): a font handle the caller owns and deletes with
// DeleteObject, from a LOGFONTW or from the fourteen values of a font description (the
// arguments of CreateFontW, in that order).
extern "C" {
// Inserts a text entry with command `id` into a menu (InsertMenuW with MF_STRING added to the
// position flags, MF_BYPOSITION 1024 or MF_BYCOMMAND).
QV_EXPORT BOOL WINAPI InsertMenuText(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
QV_EXPORT HFONT WINAPI CreateFontFromLogFont(const LOGFONTW* font);

// The print dialog over the configured printers: a list of the printers (the one named in
// printerName first chosen, else the default), the number of copies and Collate. Confirmed: the
// chosen printer's name in printerName (cut to nameSize), copies (at least 1) and collate back,
// and with flags QV_PRINT_RETURNDC a DC of that printer that the caller deletes; nonzero.
// Cancelled or without printers: 0 and nothing changed.
#define QV_PRINT_RETURNDC 1
#define QV_PRINT_COPIES 1  // options: show copies and Collate
typedef struct QV_PRINT_DIALOG {
  HDC dc;
  DWORD flags;
  DWORD options;
  LONG collate;
  LONG copies;
  WCHAR* printerName;
  DWORD nameSize;
} QV_PRINT_DIALOG;
// Ids of the dialog "Print": the list of printers, the copies edit and the Collate box.
#define QV_PRINT_PRINTERS 1100
#define QV_PRINT_COPIESEDIT 1101
#define QV_PRINT_COLLATE 1102
QV_EXPORT BOOL WINAPI ShowPrintDialog(HWND owner, QV_PRINT_DIALOG* record);
QV_EXPORT HFONT WINAPI CreateFontFromFields(int height, int width, int escapement, int orientation, int weight,
                                            DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                                            DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                                            DWORD pitchAndFamily, LPCWSTR face);
}
#endif
