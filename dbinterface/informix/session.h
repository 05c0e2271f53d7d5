// The session of a transaction object, the process-wide state and the helpers the handlers share.
#pragma once

#include "informix/esql.h"
#include "qvbase.h"
#include "request.h"

struct CodeSetConverter;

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
};

// ---- process-wide state (library.cpp, connect.cpp)
HINSTANCE LibraryInstance();
void LockProcess();
void UnlockProcess();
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
bool IsCloned(const SessionBlock* session);

// ---- statements (statement.cpp)
enum : WORD { SESSION_PROCEDURE_CALL = 0x10 };
void PrepareStatement(RequestBlock* request);
void ExecuteStatement(RequestBlock* request);
void ExecuteStatementSync(RequestBlock* request);
void DescribeStatement(RequestBlock* request);
void DescribeOutput(RequestBlock* request);
void IdentityValue(RequestBlock* request);
void CloseMainCursor(RequestBlock* request);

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
void ConvertRowToArray(RequestBlock* request);
void ConvertRowToList(RequestBlock* request);

// ---- errors (errors.cpp)
void MapNativeError(RequestBlock* request);
// The client's SQL code; a nonzero one is mapped into the request. Answers it.
int CheckSqlCode(RequestBlock* request);
