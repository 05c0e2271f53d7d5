// Conversion of texts between UTF-16 and the client code set: through the client's own code-set
// conversion once the client runs in Unicode mode for a session that asked for it, else UTF-8 or
// the ANSI code page. One converter per session, shared by its cloned sessions.
#pragma once

#include "windows.h"

struct FallbackConverter {
  HANDLE Heap;
  LONG Utf8;
  LONG Trim;
};

struct CodeSetConverter {
  FallbackConverter* Fallback;
  HANDLE Heap;
  LONG ClientUnicode;
  LONG UseGls;
  const char* ClientCodeSet;  // points into the session's ClientLocale, or a constant
  const char* UnicodeCodeSet;
  LONG LastResult;
  UINT AnsiCodePage;  // the ANSI code page at creation
};

// Null when it cannot be allocated.
CodeSetConverter* CreateConverter(HANDLE heap, LONG utf8, LONG useGls, const char* clientLocale);
void DestroyConverter(CodeSetConverter* converter);
void MarkClientUnicode(CodeSetConverter* converter);

// Counts of -1 are unknown. The destination of ToWide holds `count` characters (32767 when
// unknown), that of ToNarrowInto `bytes` bytes; both are always terminated.
void ToWide(CodeSetConverter* converter, WCHAR* to, const char* from, int count, int trim);
WCHAR* ToWideN(CodeSetConverter* converter, const char* from, int count, int trim);
// ToWide into a buffer of `count` characters (at least 1) zeroed behind the text, without a trim;
// `from` has `length` bytes before a NUL, or an earlier NUL ends it.
void ToWideZeroed(CodeSetConverter* converter, WCHAR* to, const char* from, size_t length, int count);
void ToNarrowInto(CodeSetConverter* converter, char* to, const WCHAR* from, int bytes);
char* ToNarrow(CodeSetConverter* converter, const WCHAR* from, int bytes);
// Frees a text of ToWideN or ToNarrow; null is ignored.
void FreeConverted(CodeSetConverter* converter, void* text);

// Counted blocks (an i32 byte length, then the bytes), always through the client's conversion:
// a UTF-16 block into the client code set in the converter's heap, and back into `heap` under
// `tag`; null when the client reports no size or the block cannot be allocated.
void* ToNarrowBlock(CodeSetConverter* converter, const void* block);
void* ToWideBlock(CodeSetConverter* converter, const void* block, HANDLE heap, UINT64 tag);
