// The session of a transaction object, the process-wide state and the helpers the handlers share.
#pragma once

#include <atomic>

#include "informix/esql.h"
#include "qvbase.h"
#include "request.h"

struct CodeSetConverter;

// How a column of the array protocol is converted, made from its binding's host type and type id
// at its first fetch, and again once the runtime changed them.
struct ColumnPlan {
  UINT64 Types;  // the binding's HostType and TypeId as one word
  LONG Kind;     // 0 before it is made
};

enum : WORD {
  SESSION_PARAMS_TO_RELEASE = 0x1,
  SESSION_PARAMS_BOUND = 0x2,
  SESSION_CLONED = 0x4,
  SESSION_RESULT_STATEMENT = 0x8,
  SESSION_DISABLEBIND = 0x20,
  SESSION_NOT_DYNAMIC = 0x40,
  SESSION_LOGGED = 0x80,
  SESSION_ANSI = 0x100,
};

inline constexpr SIZE_T kStatementBufferBytes = 133072;
inline constexpr int kStatementCapacity = 66536;
inline constexpr int kNameBytes = 24;

// Zero-initialised in the request heap; fields in the order the runtime's own block has them.
struct SessionBlock {
  SHORT BoundColumnCount;
  void* RowBuffer;
  LONG Scroll;
  WCHAR InsertSerialText[20];
  char* ConnectionName;
  char CursorNameA[kNameBytes], CursorNameB[kNameBytes], CursorNameC[kNameBytes];
  char StatementNameA[kNameBytes], StatementNameB[kNameBytes], StatementNameC[kNameBytes];
  LONG DescribeTableId;
  ifx_login_t LoginBlock;
  void* ParamBlock;
  ifx_sqlda_t InputDescriptor;
  WORD SessionFlags;
  LONG TrimSpaces;
  LONG NoRuntimeTrimSpaces;
  LONG BinTxtBlob;
  LONG UpdateOrDelete;
  LONG ServerKind;
  WORD ServerMajor, ServerMinor;
  LONG CompatMode;
  WCHAR* StatementBuffer;
  HGLOBAL StatementBufferHandle;
  LONG StatementCapacity;
  ifx_sqlda_t OutputDescriptor;
  ifx_sqlda_t* OutputDescriptorPointer;
  LONG ColumnSlotSize;
  LONG DATETIMEALLOWED;
  ifx_sqlda_t* DescribedSqlda;
  char* CurrentCursor;
  char* CurrentStatement;
  LONG SavedRowCount;
  LONG Async;
  LONG DbGetTime;
  LONG AsyncMarked;
  LONG OJSyntax;
  LONG UnicodeMode;
  CodeSetConverter* Converter;
  char* ClientLocale;
  char* DbLocale;
  LONG ConnectSafe;
  LONG STRbyCharset;
  WCHAR CatalogOwner[129];
  LONG OnlineIndex;
  LONG StmtCache;
  WCHAR* EncryptionPass;
  WCHAR* Hint;
  LONG ProcedureExecuted;
  LONG ParamsPending;
  void* ParamList;
  ifx_sqlda_t DescribedVars;  // the described host-variable descriptors, kept for a bind
  LONG RowDataSize;
  LONG NullCell;
  char ConversionScratch[1016];
  LONG ClientDecimalComma;  // the client writes decimals with a comma (asked at each bind)
  // How the last fetch gave each column: texts and decimals stay in the client (EsqlFetchValues)
  // and are converted from there; one entry per described column of the bind.
  ifx_value_t* FetchedValues;
  LONG FetchedValueCount;
  ColumnPlan* ColumnPlans;  // as many, behind FetchedValues in its block
};

// ---- process-wide state (library.cpp, connect.cpp)
HINSTANCE LibraryInstance();
void LockProcess();
void UnlockProcess();
// The lock of the one asynchronous statement of the process (recursive for its thread).
void LockAsync();
void UnlockAsync();
// The client's CLIENT_LOCALE as it was at the first DBF_SET_DBPARM (null when it had none).
const char* ProcessClientLocale();

// ---- allocation in the request heap under its tag
UINT64 RequestTag(const RequestBlock* request);
void* RequestAlloc(RequestBlock* request, SIZE_T bytes);
void RequestFree(RequestBlock* request, void* block);
// Narrow texts that held secrets are zeroed before they are freed.
void WipeAndFree(RequestBlock* request, char* text);

// ---- sessions (dbparm.cpp)
void ParseDbParm(RequestBlock* request);
void ChangeDbParm(RequestBlock* request);
// Statement buffer and names of a new session; false after the "Load Error" box and 999.
bool AttachStatementBuffer(RequestBlock* request, SessionBlock* session);
void MakeStatementNames(SessionBlock* session);
// Runs a static statement with an empty input area; answers the SQL code.
int ExecuteStatic(const char* text);
// The session's statement buffer, or null after 999 when the session has none.
WCHAR* StatementBufferOf(RequestBlock* request);

// ---- connections and transactions (connect.cpp)
void ConnectSession(RequestBlock* request);
void DisconnectSession(RequestBlock* request);
void CloneSession(RequestBlock* request);
// The connection the client has current, by its session's name: compared by identity; written
// under the process lock, read without it by the switch's quick test (a session that is current
// stays current until the lock holder changes it).
extern std::atomic<const char*> currentConnection;
inline bool SwitchesConnection(const SessionBlock* session) {
  return session && session->ConnectionName && session->ConnectionName != currentConnection.load();
}
BOOL SwitchConnection(RequestBlock* request);
void SetConnectionDormant(RequestBlock* request);
void CurrentUser(RequestBlock* request);
// The server connection closed for the database selection dialog, the session kept; the Last
// form reports every failure of its rollback.
void DialogDisconnect(RequestBlock* request);
void DialogDisconnectLast(RequestBlock* request);
LONG ConnectionCounter();
void CommitWork(RequestBlock* request);
void RollbackWork(RequestBlock* request);
void BeginWork(RequestBlock* request);
bool IsLogged(const SessionBlock* session);
inline bool IsCloned(const SessionBlock* session) { return session->SessionFlags & SESSION_CLONED; }

// ---- statements (statement.cpp)
enum : WORD { SESSION_PROCEDURE_CALL = 0x10 };
// Room in the statement buffer for `length` characters; false after 999 when it cannot be had.
bool EnsureStatementCapacity(RequestBlock* request, int length);
void PrepareStatement(RequestBlock* request);
void ExecuteStatement(RequestBlock* request);
void ExecuteStatementSync(RequestBlock* request);
void DescribeStatement(RequestBlock* request);
void DescribeOutput(RequestBlock* request);
void IdentityValue(RequestBlock* request);
void CloseMainCursor(RequestBlock* request);

// ---- asynchronous requests (async_requests.cpp)
enum class AsyncRegistration { None, Registered, Refused };
// Registers the wait callback around one EXECUTE or OPEN of a marked statement; Refused (999)
// while another asynchronous statement of this thread waits, whose registration stays.
AsyncRegistration BeginAsyncCall(RequestBlock* request);
void EndAsyncCall(RequestBlock* request, AsyncRegistration registration);
// DBF_CLOSE_CURSOR: under PENDING_SERVER the pending request is cancelled first.
void CloseCursorRequest(RequestBlock* request);

// ---- large objects (large_objects.cpp)
void SelectBlob(RequestBlock* request);
void UpdateBlob(RequestBlock* request);

// ---- stored procedures (procedure_calls.cpp, procedure_catalog.cpp)
void BuildExecProcedure(RequestBlock* request);
void CallProcedure(RequestBlock* request);
void ListProcedures(RequestBlock* request);
void ReadProcedureText(RequestBlock* request);
void ParseProcedureDeclaration(RequestBlock* request);
struct ProcedureRecord;
void LookupProcedureId(RequestBlock* request, ProcedureRecord* record);
// Blanks the comments and strings of a lower-cased declaration, ends it at its parameter
// list's closing parenthesis and, for a function, its return clause at the next "," or ";" of
// level 0; answers the text behind the parameter list (null for a procedure or without one).
WCHAR* ScanDeclaration(WCHAR* text, bool isFunction);

// ---- input parameters (params.cpp)
void BindInputParams(RequestBlock* request, bool keep);

// ---- cursors and fetch (cursor.cpp, convert.cpp)
void CloseCursor(RequestBlock* request);
void BindResultColumns(RequestBlock* request);
void BindResultArray(RequestBlock* request);
void MapResultTypes(RequestBlock* request);
void FetchNext(RequestBlock* request);
void FetchIntoHost(RequestBlock* request);
void ScrollFetch(RequestBlock* request);
// The fetch's forms of the output descriptor's columns, when it asks for them (null otherwise).
inline ifx_value_t* FetchedValues(const SessionBlock* session) {
  return session->FetchedValueCount >= session->OutputDescriptor.sqld ? session->FetchedValues : nullptr;
}
void ConvertRowToArray(RequestBlock* request);
void ConvertRowToList(RequestBlock* request);
// One fetched value (the client's form at var.sqldata) into a runtime buffer of `bytes` by the
// list protocol's rules: decimals, dates and times converted, other values copied.
void ConvertFetchedValue(RequestBlock* request, void* value, SIZE_T bytes, LONG hostType, LONG scale,
                         const ifx_sqlvar_t& var);

// The static host variables of the client point at a handler's locals: they are dropped once
// its statement has run (large_objects.cpp).
void ForgetHostVariables();
// Runs `release` (a close or a free) without changing the SQL status that decided the request.
template <typename Release>
void KeepingStatus(Release release) {
  ifx_sqlca_t status = *EsqlSqlca();
  release();
  *EsqlSqlca() = status;
}
// A cursor declared for a prepared statement and opened; a fetch of its next row. Answer the
// SQL code (large_objects.cpp).
int DeclareAndOpen(const char* cursor, const char* statement);
int FetchNextInto(const char* cursor, ifx_sqlda_t* area);

// ---- errors (errors.cpp)
void MapNativeError(RequestBlock* request);
// The client's SQL code; a nonzero one is mapped into the request. Answers it.
int CheckSqlCode(RequestBlock* request);
