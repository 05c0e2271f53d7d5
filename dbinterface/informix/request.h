// The runtime's request record of QV_DB_Rout: one per transaction object, owned by the runtime.
// Byte-exact little-endian layout; fields at offsets their type does not align to are byte
// arrays read and written through Load/Store.
#pragma once

#include <cstddef>
#include <cstring>

#include "qvbase_db.h"
#include "windows.h"

struct SessionBlock;

template <size_t N>
using Bytes = unsigned char[N];

template <typename T, size_t N>
T Load(const Bytes<N>& field) {
  static_assert(sizeof(T) == N);
  T value;
  std::memcpy(&value, field, N);
  return value;
}

template <typename T, size_t N>
void Store(Bytes<N>& field, T value) {
  static_assert(sizeof(T) == N);
  std::memcpy(field, &value, N);
}

// The request codes, named as in request_codes.inc.
enum RequestCode : DWORD {
#define QV_REQUEST(code, name, handler) name = code,
#define QV_ANSWER(code, name, value) name = code,
#define QV_NOOP(code, name) name = code,
#define QV_NOT_BUILT(code, name) name = code,
#include "request_codes.inc"
};

enum : DWORD { PENDING_NONE = 0, PENDING_SERVER = 1, PENDING_RETURN = 2, PENDING_ROWS = 3 };

inline constexpr int kMessageChars = 1024;

struct RequestBlock {
  WCHAR MessageText[kMessageChars];  // 0x000
  DWORD FunctionCode;                // 0x800
  LONG ReturnCode;                   // 0x804
  INT64 ConnectionCount;             // 0x808
  INT64 ResultValue;                 // 0x810
  Bytes<0x18> reserved818;
  WCHAR DbmsName[128];  // 0x830
  WCHAR* DefaultOwner;  // 0x930
  WCHAR* ServerName;    // 0x938
  WCHAR* DbParm;        // 0x940 the transaction object's DBParm text
  void* MainText;       // 0x948
  WCHAR* Database;      // 0x950
  WCHAR* LogPassword;   // 0x958
  WCHAR* LogId;         // 0x960
  WCHAR* Lock;          // 0x968
  Bytes<8> reserved970;
  INT64 IntArgument;       // 0x978
  INT64 SecondArgument;    // 0x980
  void* ThirdArgument;     // 0x988
  void* FourthArgument;    // 0x990
  void* FifthArgument;     // 0x998
  INT64 ObjectKind;        // 0x9a0
  UINT64 BlobTag;          // 0x9a8
  void* ResultColumnList;  // 0x9b0
  LONG ColumnCount;        // 0x9b8
  Bytes<8> ColumnArray;    // 0x9bc
  Bytes<8> reserved9c4;
  Bytes<8> TableOwner;        // 0x9cc
  Bytes<8> FormatDictionary;  // 0x9d4
  Bytes<8> reserved9dc;
  Bytes<8> EditStyleDictionary;  // 0x9e4
  LONG FinalSqlCode;             // 0x9ec
  HANDLE RequestHeap;            // 0x9f0
  SessionBlock* Session;         // 0x9f8
  void* StatementList;           // 0xa00
  Bytes<8> reserveda08;
  DWORD PendingState;  // 0xa10
  DWORD AsyncAllowed;  // 0xa14
  LONG KeepTypeIds;    // 0xa18
  Bytes<3> reserveda1c;
  BYTE QuoteOwner;  // 0xa1f
  Bytes<2> reserveda20;
  BYTE RowCountSaved;        // 0xa22
  BYTE SkipCatalogCreation;  // 0xa23
  BYTE SkipDictionaryRead;   // 0xa24
  Bytes<4> reserveda25;
  Bytes<8> LastSerialText;  // 0xa29
  Bytes<12> reserveda31;
  Bytes<8> AllocTag;  // 0xa3d
  Bytes<8> reserveda45;
  Bytes<8> KeepConnection;  // 0xa4d
  Bytes<10> reserveda55;
  BYTE CompactStatements;  // 0xa5f
  Bytes<0x37> reserveda60;
  Bytes<2> DecimalSeparator;  // 0xa97
  Bytes<8> reserveda99;
  BYTE GenerateEqualsNull;  // 0xaa1
  Bytes<0x20> reservedaa2;
  Bytes<4> PostConnectAlways;  // 0xac2
  Bytes<4> reservedac6;
  Bytes<4> ForceProcedureCall;  // 0xaca
  Bytes<0x5e> reservedace;
  Bytes<8> StoredConnectionHandle;  // 0xb2c
  DWORD UseStoredConnection;        // 0xb34
};

static_assert(offsetof(RequestBlock, FunctionCode) == 0x800);
static_assert(offsetof(RequestBlock, ConnectionCount) == 0x808);
static_assert(offsetof(RequestBlock, ResultValue) == 0x810);
static_assert(offsetof(RequestBlock, DbmsName) == 0x830);
static_assert(offsetof(RequestBlock, ServerName) == 0x938);
static_assert(offsetof(RequestBlock, MainText) == qv::request::kMainTextOffset);
static_assert(offsetof(RequestBlock, Lock) == 0x968);
static_assert(offsetof(RequestBlock, IntArgument) == 0x978);
static_assert(offsetof(RequestBlock, FifthArgument) == 0x998);
static_assert(offsetof(RequestBlock, ColumnCount) == 0x9b8);
static_assert(offsetof(RequestBlock, ColumnArray) == 0x9bc);
static_assert(offsetof(RequestBlock, TableOwner) == 0x9cc);
static_assert(offsetof(RequestBlock, EditStyleDictionary) == 0x9e4);
static_assert(offsetof(RequestBlock, FinalSqlCode) == 0x9ec);
static_assert(offsetof(RequestBlock, RequestHeap) == 0x9f0);
static_assert(offsetof(RequestBlock, Session) == 0x9f8);
static_assert(offsetof(RequestBlock, StatementList) == 0xa00);
static_assert(offsetof(RequestBlock, PendingState) == qv::request::kPendingStateOffset);
static_assert(offsetof(RequestBlock, KeepTypeIds) == 0xa18);
static_assert(offsetof(RequestBlock, QuoteOwner) == 0xa1f);
static_assert(offsetof(RequestBlock, RowCountSaved) == 0xa22);
static_assert(offsetof(RequestBlock, SkipDictionaryRead) == 0xa24);
static_assert(offsetof(RequestBlock, LastSerialText) == 0xa29);
static_assert(offsetof(RequestBlock, AllocTag) == 0xa3d);
static_assert(offsetof(RequestBlock, KeepConnection) == 0xa4d);
static_assert(offsetof(RequestBlock, CompactStatements) == 0xa5f);
static_assert(offsetof(RequestBlock, DecimalSeparator) == 0xa97);
static_assert(offsetof(RequestBlock, GenerateEqualsNull) == 0xaa1);
static_assert(offsetof(RequestBlock, PostConnectAlways) == 0xac2);
static_assert(offsetof(RequestBlock, ForceProcedureCall) == 0xaca);
static_assert(offsetof(RequestBlock, StoredConnectionHandle) == 0xb2c);
static_assert(offsetof(RequestBlock, UseStoredConnection) == 0xb34);
static_assert(sizeof(RequestBlock) == 0xb38);

// Writes a message, cut to 1023 characters and a NUL.
void SetMessage(RequestBlock* request, const WCHAR* text);
// The return code of a failure the library finds itself.
inline constexpr LONG kLibraryFailure = 999;
// The library's string resources that its failures load.
enum FailureText : UINT {
  kRowsPendingText = 66,
  kOneDatabaseText = 68,
  kEmptyStatementText = 77,
  kCursorNotOpenText = 80,
  kServerPendingText = 82,
  kDecimalDigitsText = 1211,
};
// A library failure: ReturnCode kLibraryFailure and the message.
void LibraryFailure(RequestBlock* request, const WCHAR* text);
// Resource string `id` of this library into `buffer` (at most capacity - 1 characters).
int LoadText(UINT id, WCHAR* buffer, int capacity);
// kLibraryFailure with resource string `id` as the message.
void LibraryFailureText(RequestBlock* request, UINT id);
