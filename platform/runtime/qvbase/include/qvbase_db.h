// qvbase.dll services of the database interfaces: lists, DBParm lists, heap text conversions,
// trimming, the runtime's request services and the registration of database interfaces.
#pragma once
#include "windows.h"

// Fields of the runtime's request record that qvbase itself reads or writes (byte offsets).
namespace qv::request {
inline constexpr size_t kMainTextOffset = 0x948;      // pointer: the main argument
inline constexpr size_t kPendingStateOffset = 0xa10;  // u32: what the request still waits for
}  // namespace qv::request

extern "C" {

// A list of records: doubly linked items (HostAlloc) with a head, a tail and a cursor. The
// records belong to whoever appended them.
struct QvListItem {
  QvListItem* next;
  QvListItem* prev;
  void* record;
};
struct QvList {
  QvListItem* head;
  QvListItem* tail;
  QvListItem* cursor;
};
QV_EXPORT QvList* WINAPI ListCreate(void);
QV_EXPORT QvListItem* WINAPI ListAppend(QvList* list, void* record);
QV_EXPORT void WINAPI ListDestroy(QvList* list);  // the items only

// DBParm lists. A DBParm text is a comma-separated list of Keyword=value entries; a value may
// stand in single or double quotes (the quote doubled inside). Each entry of the list is a
// DbParmEntry record; Number is the value's leading decimal integer (0 when there is none).
struct DbParmEntry {
  WCHAR* Keyword;
  WCHAR* Value;  // null when the entry has no '='
  LONG Number;
};
// Null for a null or empty text; a malformed entry (no keyword) is skipped.
QV_EXPORT QvList* WINAPI OpenDbParmList(LPCWSTR dbParm);
// The last entry of that keyword (compared ignoring case), or null.
QV_EXPORT DbParmEntry* WINAPI FindDbParmValue(QvList* list, LPCWSTR keyword);
QV_EXPORT void WINAPI CloseDbParmList(QvList* list);
// True for "1", "yes", "true", "on" (any case) and any other nonzero number.
QV_EXPORT BOOL WINAPI DbParmValueToBool(const DbParmEntry* entry);

// New texts in a pool under a tag; null for a null text or a failed allocation. WideToNarrow
// converts with the ANSI code page.
QV_EXPORT char* WINAPI HeapWideToNarrow(HANDLE pool, UINT64 tag, LPCWSTR text);
QV_EXPORT char* WINAPI HeapWideToUtf8(HANDLE pool, UINT64 tag, LPCWSTR text);
QV_EXPORT WCHAR* WINAPI HeapUtf8ToWide(HANDLE pool, UINT64 tag, const char* text);

// Trims blanks in place: mode 0 the trailing ones, mode 1 the leading and the trailing ones.
// Answers the text (null stays null).
QV_EXPORT WCHAR* WINAPI TrimText(WCHAR* text, int mode);

// Texts grown in a pool: answers the text with `more` (or the character) appended, made under
// the tag when `text` is null; null when it cannot grow, `text` then unchanged and still the
// caller's. A null `more` appends nothing.
QV_EXPORT WCHAR* WINAPI TextAppendString(HANDLE pool, UINT64 tag, WCHAR* text, LPCWSTR more);
QV_EXPORT WCHAR* WINAPI TextAppendChar(HANDLE pool, UINT64 tag, WCHAR* text, WCHAR character);
// Changes the case of the ASCII letters in place: mode 0 lower case, 1 upper case; other modes
// leave the text. Answers the text.
QV_EXPORT WCHAR* WINAPI ConvertTextCase(WCHAR* text, int mode);

// Display formats of numbers. CompileDisplayFormat fills a record of kCompiledFormatBytes from a
// format text; the stand-in compiles the general format "[GENERAL]" (any case) and refuses every
// other text (FALSE, the record zeroed). FormatNumberText writes the value in the compiled
// format into `out` of `capacity` characters and answers the characters written, or -1 when the
// record is not compiled or the text does not fit. The general format gives at most 15
// significant digits without trailing zeros, a point, no grouping, and the exponent form
// ("1.5E+20", "1E-05") for exponents below -4 or from 15 on.
inline constexpr size_t kCompiledFormatBytes = 1024;
QV_EXPORT BOOL WINAPI CompileDisplayFormat(LPCWSTR format, void* compiled);
QV_EXPORT INT WINAPI FormatNumberText(const void* compiled, double value, LPWSTR out, INT capacity);

// Hash tables of records in a pool (tag 0). The key callback answers a record's key text; equal
// keys are found in insertion order and the walk over all records is in insertion order too.
// Flags 1 compares keys exactly, 0 ignoring the case of ASCII letters. The records belong to
// the caller; HashDestroy frees the table only. A find and a walk keep separate positions.
typedef const WCHAR*(WINAPI* QvHashKey)(const void* record);
struct QvHash;
QV_EXPORT QvHash* WINAPI HashCreate(UINT buckets, HANDLE pool, UINT flags, QvHashKey key);
QV_EXPORT BOOL WINAPI HashInsert(QvHash* hash, void* record);
// The first record with the key, or null; HashFindNext answers the next one with the same key.
QV_EXPORT void* WINAPI HashFindFirst(QvHash* hash, const WCHAR* key);
QV_EXPORT void* WINAPI HashFindNext(QvHash* hash);
QV_EXPORT void* WINAPI HashIterFirst(QvHash* hash);
QV_EXPORT void* WINAPI HashIterNext(QvHash* hash);
QV_EXPORT void WINAPI HashDestroy(QvHash* hash);

// A value of the product's profile (the layer's WIN.INI): at most size - 1 characters of the
// key's value, or of `defaultValue` when the key is missing; answers the characters copied.
QV_EXPORT DWORD WINAPI GetProfileValue(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size);

// A pool copy of `text` with each single quote doubled, for a text that stands between single
// quotes in a statement; null for a null text or a failed allocation.
QV_EXPORT WCHAR* WINAPI EscapeSqlLiteral(HANDLE pool, UINT64 tag, const WCHAR* text);

// The runtime's status of a request: nothing is pending any more (PendingState 0).
QV_EXPORT void WINAPI ResetRequestStatus(void* request);

// The runtime's 16-byte decimal: a 96-bit magnitude, a scale of 0 to 28 and a sign. FromText
// accepts blanks, a sign, digits and one point and answers `decimal`, or null when the text is
// no number or does not fit; ToText writes at most 31 characters and the terminator.
QV_EXPORT void* WINAPI DecimalFromText(void* decimal, LPCWSTR text);
QV_EXPORT LPWSTR WINAPI DecimalToText(LPWSTR text, const void* decimal);
// Releases a list the runtime handed over with a request (its items) and clears the pointer.
QV_EXPORT void WINAPI ReleaseSessionHandle(void* request, void** handle);

// The runtime's own outer-join text for an ANSI session. MainText points to the join record of
// five pointers (first, second, third, fourth text, output buffer); syntax is {OJSyntax, 0}.
// The stand-in writes "first third JOIN second" (single blanks). FALSE without a join record.
QV_EXPORT BOOL WINAPI RuntimeJoinText(void* request, const LONG syntax[2]);

// Stored connection values. The stand-in's handle is the address of a QvStoredConnection;
// the nine buffers receive its nine texts (a missing one as an empty text), each cut to its
// buffer: 260 characters, the third 7800. FALSE for a null handle.
struct QvStoredConnection {
  LPCWSTR Values[9];
};
QV_EXPORT BOOL WINAPI GetStoredConnectionValues(UINT64 handle, WCHAR* v1, WCHAR* v2, WCHAR* v3, WCHAR* v4, WCHAR* v5,
                                                WCHAR* v6, WCHAR* v7, WCHAR* v8, WCHAR* v9);

// The runtime's list of database interfaces: one REG_SZ value per interface id, its data the
// description, under HKEY_LOCAL_MACHINE\<key>; a null key is kDbInterfacesKey. Answers S_OK or
// the registry's error as an HRESULT.
QV_EXPORT HRESULT WINAPI RegisterDbInterface(LPCWSTR id, LPCWSTR description, LPCWSTR key);
QV_EXPORT HRESULT WINAPI UnregisterDbInterface(LPCWSTR id, LPCWSTR key);

}  // extern "C"

namespace qv::request {
inline constexpr const WCHAR* kDbInterfacesKey = u"Software\\Kelmar\\Quivane\\25.0\\Database Interfaces";
}

// ---- lists, continued: the item at the cursor is taken out (its record is answered, the cursor
// moves to the next item); a destroy with items frees each record too, in `pool` (HeapFreeIn) or,
// for a null pool, with HostFree.
extern "C" {
QV_EXPORT void* WINAPI ListRemoveCurrent(QvList* list);
QV_EXPORT void WINAPI ListDestroyWithItems(QvList* list, HANDLE pool);
// Frees a result a request handed over (a block of the request's RequestHeap); FALSE for null.
QV_EXPORT BOOL WINAPI FreeRequestResult(void* request, void* result);
}

namespace qv::request {
inline constexpr size_t kRequestHeapOffset = 0x9f0;  // handle: the request's pool
}

// ---- property items of the environment's property grid (the objects editors hand over) and
// the environment's text handles.
// Kinds of CreatePropertyItem: 1 an edited text, 3 a single choice among "a|b|c".
class IQvPropertyItem {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;  // at 0 the item is freed
  // The value text (for a choice the current choice), null when there is none.
  virtual const WCHAR* GetValue() = 0;
  virtual void SetValue(const WCHAR* text) = 0;
  // The choices ("|" between them) and the current one (null: none).
  virtual void SetChoices(const WCHAR* choices, const WCHAR* current) = 0;
  virtual LONG Kind() = 0;
  virtual const WCHAR* Name() = 0;
  virtual const WCHAR* Descriptor() = 0;
  virtual const WCHAR* Choices() = 0;  // "" for none

 protected:
  ~IQvPropertyItem() = default;
};

// Where an editor's items go: the environment's property grid takes a reference to each.
class IQvPropertyTarget {
 public:
  virtual void AddItem(IQvPropertyItem* item) = 0;

 protected:
  ~IQvPropertyTarget() = default;
};

struct QvString;
typedef QvString* QvStringHandle;

extern "C" {
// A new item with one reference; null on a failed allocation.
QV_EXPORT IQvPropertyItem* WINAPI CreatePropertyItem(LONG kind, LPCWSTR name, LPCWSTR descriptor);
// Hands `count` items to the target (each gets a reference from it; null items are skipped);
// FALSE for a null target.
QV_EXPORT BOOL WINAPI StorePropertyItems(IQvPropertyTarget* target, IQvPropertyItem* const* items, int count);
// A text handle holding a copy of `text` (null stands for ""); null on a failed allocation.
QV_EXPORT QvStringHandle WINAPI CreateStringHandle(LPCWSTR text);
QV_EXPORT LPCWSTR WINAPI StringHandleText(QvStringHandle handle);  // "" for null
QV_EXPORT void WINAPI FreeStringHandle(QvStringHandle handle);
}

#ifndef QV_KERNEL_ONLY
// ---- the runtime's modal dialogs. ShowModalDialog runs dialog template `templateId` of the
// module that holds `procedure` modally over `owner` and answers EndDialog's result (-1 when the
// template cannot be found). FinishDialogInit is a dialog's last step of WM_INITDIALOG: it
// centres the dialog over its owner, or over the screen without one.
extern "C" {
QV_EXPORT INT_PTR WINAPI ShowModalDialog(UINT templateId, DLGPROC procedure, HWND owner, LPARAM parameter);
QV_EXPORT void WINAPI FinishDialogInit(HWND dialog);
}

// ---- the open-file dialog. ShowOpenFileDialog shows a file name edit (filled from lpstrFile) and
// the files of the folder (lpstrInitialDir when it names one, else the current folder) that match
// the first filter pair's patterns; the hook, with OFN_ENABLEHOOK, sees WM_INITDIALOG with the
// record as lParam and every later message first. OK with a name writes the full path to lpstrFile
// and the name to lpstrFileTitle (the default extension added to a name without one) and answers
// TRUE; a name with '*' or '?' becomes the pattern instead. Cancel, or a path that does not fit,
// answers FALSE. InitDialogWindow is the runtime's standard WM_INITDIALOG set-up (centring).
#define OFN_ENABLEHOOK 0x00000020
#define QV_OFN_NAME_EDIT 1152
#define QV_OFN_FILE_LIST 1120
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
static_assert(sizeof(void*) != 8 || (sizeof(OPENFILENAMEW) == 152 && offsetof(OPENFILENAMEW, lpstrFile) == 48 &&
                                     offsetof(OPENFILENAMEW, Flags) == 96 && offsetof(OPENFILENAMEW, lpfnHook) == 120));
extern "C" {
QV_EXPORT BOOL WINAPI ShowOpenFileDialog(LPOPENFILENAMEW record);
QV_EXPORT void WINAPI InitDialogWindow(HWND dialog);
}
#endif
