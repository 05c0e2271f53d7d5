// Statements: prepare, execute, describe and the serial value of the last insert.
#include <cstdio>
#include <cstring>

#include "codeset.h"
#include "records.h"
#include "session.h"

namespace {

// Positioned updates and deletes get a name of their own, so preparing one does not replace the
// statement of the cursor it refers to. The array is writable because statement names are passed
// around as char*.
char kPositionedName[] = "updstmtid2";
constexpr int kNotCursorStatement = -685;
constexpr int kCursorNotOpen = -259, kCursorNotDeclared = -404;
constexpr int kProcedureStatement = 56;
// Characters kept free behind the text, so that small additions such as those of
// RewriteProcedureCall need no new capacity check.
constexpr int kStatementHeadroom = 31;

enum : int { MODE_CURSOR = 0, MODE_STATEMENT = 1, MODE_OPEN = 256, MODE_PREPARED = 257, MODE_POSITIONED = 769 };
enum : int { CURSOR_SEQUENTIAL = 0, CURSOR_SCROLL = 32 };

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

const WCHAR* SkipBlanks(const WCHAR* text) {
  while (IsBlank(*text)) ++text;
  return text;
}

// `word` has to be lower-case ASCII, as just the text is lowered. This tests a prefix, not a whole
// word, and a text that ends early fails at its terminator. The test for 128 keeps the cast from
// turning a wide character into an ASCII letter.
bool BeginsWith(const WCHAR* text, const char* word) {
  for (; *word; ++word, ++text)
    if (*text >= 128 || std::tolower(static_cast<unsigned char>(*text)) != *word) return false;
  return true;
}

bool IsResultStatement(const SessionBlock* session) { return session->SessionFlags & SESSION_RESULT_STATEMENT; }
// A null answer means that no parameters were bound for this execution; the flag decides, not the
// contents of the descriptor.
ifx_sqlda_t* BoundInputs(SessionBlock* session) {
  return (session->SessionFlags & SESSION_PARAMS_BOUND) ? &session->InputDescriptor : nullptr;
}

// The cursor name of the session kind (slot 1, 2 or 3) and its statement (slot 4, 5 or 6).
char* KindCursor(SessionBlock* session) {
  // A session that is not cloned uses the B names. A cloned one uses C when scrolling and A
  // otherwise, and KindStatement follows the same choice so that cursor and statement stay paired.
  if (!IsCloned(session)) return session->CursorNameB;
  return session->Scroll ? session->CursorNameC : session->CursorNameA;
}
char* KindStatement(SessionBlock* session) {
  if (!IsCloned(session)) return session->StatementNameB;
  return session->Scroll ? session->StatementNameC : session->StatementNameA;
}
// The pair of the main cursor: slots 1 and 4 in a cloned session, 2 and 5 otherwise.
char* MainCursor(SessionBlock* session) { return IsCloned(session) ? session->CursorNameA : session->CursorNameB; }
// Unlike KindStatement this ignores Scroll, so in a cloned scrolling session the two give
// different names.
char* MainStatement(SessionBlock* session) {
  return IsCloned(session) ? session->StatementNameA : session->StatementNameB;
}

int SqlCode() { return *EsqlSqlCode(); }
// Frees a statement or cursor without losing the SQL code that decided it.
void FreeKeepingCode(const char* name) {
  int code = SqlCode();
  EsqlFreeCursor(name);
  *EsqlSqlCode() = code;
}

}  // namespace

bool EnsureStatementCapacity(RequestBlock* request, int length) {
  SessionBlock* session = request->Session;
  // With a capacity of 66536, lengths up to 66505 fit. A length of 66506 leads to a new buffer of
  // 66538 characters.
  if (length <= session->StatementCapacity - kStatementHeadroom) return true;
  int capacity = length + kStatementHeadroom + 1;
  // The new block is obtained before the old one is given up, so a failure leaves the session with
  // its buffer and text intact.
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, SIZE_T(capacity) * sizeof(WCHAR));
  auto* buffer = static_cast<WCHAR*>(handle ? GlobalLock(handle) : nullptr);
  if (!buffer) {
    if (handle) GlobalFree(handle);
    LibraryFailure(request, u"Not Enough Memory For Informix");
    return false;
  }
  // The current text moves along because PrepareStatement enlarges the buffer in order to append
  // to it. Pointers into the old buffer are invalid after this call.
  std::memcpy(buffer, session->StatementBuffer, SIZE_T(lstrlenW(session->StatementBuffer) + 1) * sizeof(WCHAR));
  if (session->StatementBufferHandle) {
    GlobalUnlock(session->StatementBufferHandle);
    GlobalFree(session->StatementBufferHandle);
  }
  session->StatementBufferHandle = handle;
  session->StatementBuffer = buffer;
  session->StatementCapacity = capacity;
  return true;
}

namespace {

// "execute p" becomes "execute procedure p()".
void RewriteProcedureCall(SessionBlock* session) {
  // "execute p" becomes "execute procedure p()", while "execute p(1)" already ends with a
  // parenthesis and gains just the keyword. This adds at most 13 characters, which the headroom of
  // 31 covers once EnsureStatementCapacity has accepted the original text.
  WCHAR* buffer = session->StatementBuffer;
  const WCHAR* start = SkipBlanks(buffer);
  if (!BeginsWith(start, "execute")) return;
  const WCHAR* word = SkipBlanks(start + 7);
  if (!*word || BeginsWith(word, "procedure")) return;
  // The new text is built apart from the buffer because `word` points into it.
  std::u16string text = u"execute procedure ";
  text += word;
  size_t last = text.find_last_not_of(u" \t\r\n");
  if (last != std::u16string::npos && text[last] != u')') text += u"()";
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

void Classify(SessionBlock* session) {
  const WCHAR* start = SkipBlanks(session->StatementBuffer);
  // An "execute" counts as a result statement because a procedure may return rows;
  // ExecuteStatement takes the flag back when it turns out not to. Classify sets marks but clears
  // none, so PrepareStatement resets them beforehand.
  if (BeginsWith(start, "select") || BeginsWith(start, "execute")) session->SessionFlags |= SESSION_RESULT_STATEMENT;
  if (BeginsWith(start, "update") || BeginsWith(start, "delete")) session->UpdateOrDelete = 1;
}

// Each byte becomes one character of the same value, which suits ASCII text such as cursor names.
// The caller must have made room for it.
void AppendWide(WCHAR* buffer, const char* text) {
  WCHAR* end = buffer + lstrlenW(buffer);
  while (*text) *end++ = static_cast<unsigned char>(*text++);
  *end = 0;
}

void SaveRowCount(RequestBlock* request) {
  // sqlerrd[2] is the number of rows processed. It must be saved before another client call
  // overwrites the status area.
  request->Session->SavedRowCount = LONG(EsqlSqlca()->sqlerrd[2]);
  request->RowCountSaved = 1;
}

void PointLastSerial(RequestBlock* request) { Store(request->LastSerialText, request->Session->InsertSerialText); }

void SaveInsertSerial(RequestBlock* request) {
  if (!request->Session) return;
  // Once per inserted row: the digits are written without a format.
  WCHAR digits[20];
  int n = 0;
  // The digits come out in reverse and are turned round below: 205 is collected as 5, 0, 2. The
  // test for n == 0 makes a serial of 0 give "0" instead of an empty text. A 32-bit value has at
  // most 10 digits, so the buffer has room.
  for (ULONG serial = ULONG(EsqlSqlca()->sqlerrd[1]); n == 0 || serial; serial /= 10)
    digits[n++] = WCHAR(u'0' + serial % 10);
  for (int k = 0; k < n; ++k) request->Session->InsertSerialText[k] = digits[n - 1 - k];
  request->Session->InsertSerialText[n] = 0;
  PointLastSerial(request);
}

void SaveInsertSerial8(RequestBlock* request) {
  if (!request->Session) return;
  swprintf(request->Session->InsertSerialText, 20, u"%lld", static_cast<long long>(EsqlLastSerial8()));
  PointLastSerial(request);
}

// EXECUTE of a prepared statement; freed after 0 or 100 when `freeAfter`.
void ExecuteNamed(RequestBlock* request, const char* name, int mode, ifx_sqlda_t* inputs, bool freeAfter) {
  EsqlExecutePrepared(1, EsqlFindCursor(1, name ? name : "", mode), inputs, nullptr, 0, 0);
  // The row count and the serial are taken from the status area before the statement is freed, as
  // freeing is a client call too.
  SaveRowCount(request);
  SaveInsertSerial(request);
  int code = SqlCode();
  // Code 100 means that no row was affected, which is a completed execution. After an error the
  // statement is kept. The code is preserved because FinishExecution still has to check it.
  if (freeAfter && (code == 0 || code == 100)) FreeKeepingCode(name ? name : "");
}

int Declare(const char* cursor, const char* statement, int kind) {
  return EsqlDeclareCursor(1, EsqlFindCursor(1, cursor, MODE_CURSOR), cursor,
                           EsqlFindCursor(1, statement, MODE_STATEMENT), kind, 0);
}

int Open(const char* cursor, ifx_sqlda_t* inputs) {
  return EsqlOpenCursor(1, EsqlFindCursor(1, cursor, MODE_OPEN), inputs, nullptr, nullptr, inputs ? 1 : 0, 0);
}

// Error report and the release of the runtime's parameter list after an execution.
void FinishExecution(RequestBlock* request) {
  SessionBlock* session = request->Session;
  // The outcome is mapped before the parameters are released, while the SQL code is still that of
  // the execution.
  CheckSqlCode(request);
  if ((session->SessionFlags & SESSION_PARAMS_TO_RELEASE) && session->ParamList) {
    ReleaseSessionHandle(request, &session->ParamList);
    session->ParamList = nullptr;
    session->SessionFlags &= WORD(~SESSION_PARAMS_TO_RELEASE);
  }
  // A binding holds for one execution; the next one runs without inputs unless the parameters are
  // bound again.
  session->SessionFlags &= WORD(~SESSION_PARAMS_BOUND);
}

void FreeDescribedVars(RequestBlock* request, SessionBlock* session) {
  RequestFree(request, session->DescribedVars.sqlvar);
  session->DescribedVars = {};
}

void KeepDescribedVars(RequestBlock* request) {
  SessionBlock* session = request->Session;
  FreeDescribedVars(request, session);
  const ifx_sqlda_t* area = session->DescribedSqlda;
  // A statement without described columns leaves DescribedVars empty, since the previous copy has
  // already been dropped.
  if (!area || area->sqld <= 0) return;
  SIZE_T bytes = SIZE_T(area->sqld) * sizeof(ifx_sqlvar_t);
  auto* vars = static_cast<ifx_sqlvar_t*>(RequestAlloc(request, bytes));
  if (!vars) return;
  // This copies the array entries but not what their pointers lead to; names and other pointed-to
  // data still belong to the described area.
  std::memcpy(vars, area->sqlvar, bytes);
  session->DescribedVars = {area->sqld, vars};
}

int DescribeNamed(RequestBlock* request, char* name) {
  SessionBlock* session = request->Session;
  // The session owns the area that the client allocates for a describe, so the previous one is
  // released before a new one is requested.
  if (session->DescribedSqlda) EsqlFreeSqlda(session->DescribedSqlda, 3);
  session->DescribedSqlda = nullptr;
  ifx_sqlda_t* area = nullptr;
  EsqlDescribe(1, EsqlFindCursor(1, name, MODE_PREPARED), &area, 0);
  session->DescribedSqlda = area;
  session->CurrentStatement = name;
  // The code is returned unfiltered: a positive one names the kind of statement, which
  // DescribeOutput needs to recognise a procedure.
  return SqlCode();
}

int DescribePrepared(RequestBlock* request) {
  int code = DescribeNamed(request, MainStatement(request->Session));
  // A positive code after a describe is a statement kind and not an error, so it is cleared both
  // here and in the client, where a later check would take it for a failure.
  if (code > 0) code = *EsqlSqlCode() = 0;
  return code;
}

bool IsIdentifierChar(WCHAR c, bool first) {
  // Characters from 128 up count as letters. Digits and the underscore are accepted after the
  // first character alone.
  bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 128;
  return first ? letter : letter || (c >= u'0' && c <= u'9') || c == u'_';
}

bool IsIdentifierPrefix(const WCHAR* name) {
  if (!name || !*name || *name == u'.') return false;
  // Only the part before the first dot is tested: "abc.x y" passes, "a b" and "9a" do not. A name
  // that fails is marked as needing quotes.
  for (const WCHAR* c = name; *c && *c != u'.'; ++c)
    if (!IsIdentifierChar(*c, c == name)) return false;
  return true;
}

struct DescribedType {
  LONG TypeId, HostType, NativeType;
};

// Type fields of a described column; Length, Scale and Precision by the column's type.
void SetDescribedType(ColumnRecord* record, const ifx_sqlvar_t& var) {
  int sqllen = var.sqllen;
  // For decimals and money sqllen packs the precision into the high byte and the scale into the
  // low one: DECIMAL(10,2) arrives as 2562, which is 10 * 256 + 2.
  int scale = sqllen & 0xff, precision = (sqllen >> 8) & 0xff;
  // These defaults stand for plain character columns and for types without a case below; the
  // length includes a terminator.
  DescribedType type = {1, 1, 1};
  LONG length = sqllen + 1;
  switch (static_cast<uint16_t>(var.sqltype)) {
    case SQLSMINT: type = {4, 6, 6}, length = sqllen, record->Precision = 5; break;
    case SQLINT: type = {3, 5, 5}, length = sqllen, record->Precision = 10; break;
    case SQLFLOAT: type = {14, 3, 3}, length = sqllen; break;
    case SQLSMFLOAT: type = {13, 21, 21}, length = sqllen; break;
    case SQLDECIMAL:
      length = 80;
      // A scale of 255 marks a decimal with a floating point, which has no fixed scale to report,
      // so it gets the same type ids as SQLFLOAT.
      if (scale == 255) {
        type = {14, 3, 3};
        break;
      }
      type = {2, 4, 4}, record->Scale = scale, record->Precision = precision;
      break;
    case SQLSERIAL: type = {12, 5, 5}, length = sqllen; break;
    case SQLDATE: type = {5, 7, 7}, length = 20; break;
    case SQLMONEY: type = {9, 17, 17}, length = 80, record->Scale = scale, record->Precision = precision; break;
    case SQLDTIME:
      // A qualifier that starts before the hour has a date part: YEAR TO SECOND becomes type 7,
      // HOUR TO SECOND type 6. Precision keeps the whole packed qualifier, not a number of digits.
      type = TU_START(sqllen) < TU_HOUR ? DescribedType{7, 9, 9} : DescribedType{6, 8, 8};
      length = 30, record->Precision = sqllen;
      break;
    case SQLBYTES: type = {16, 15, 34}, length = sqllen; break;
    case SQLTEXT: type = {17, 14, 14}, length = sqllen; break;
    case SQLVCHAR: type = {15, 2, 2}; break;
    case SQLINTERVAL: type = {8, 1, 37}, length = 30, record->Precision = sqllen; break;
    case SQLNCHAR: type = {10, 1, 26}; break;
    case SQLNVCHAR: type = {11, 2, 27}; break;
    case SQLINT8: type = {45, 23, 23}, length = 80; break;
    case SQLSERIAL8: type = {46, 23, 23}, length = 80; break;
    // At least 2049 characters are reported: a sqllen of 100 gives 2049, one of 5000 gives 5001.
    case SQLLVARCHAR: type = {18, 2, 2}, length = (sqllen > 2048 ? sqllen : 2048) + 1; break;
    case SQLBOOL: type = {19, 2, 16}, length = 2; break;
    default: break;
  }
  record->TypeId = type.TypeId;
  record->HostType = type.HostType;
  record->NativeType = type.NativeType;
  record->Length = length;
  record->IsSerial = type.TypeId == 12 || type.TypeId == 46;
}

// NOT NULL from the catalog; false when the probe failed.
bool ProbeNotNull(RequestBlock* request, const WCHAR* name, LONG* nulls) {
  SessionBlock* session = request->Session;
  char narrow[129] = {};
  ToNarrowInto(session->Converter, narrow, name, sizeof narrow);
  LONG tableId = session->DescribeTableId, coltype = 0;
  // The inputs are bound in the order of the placeholders, table id and then column name.
  EsqlBeginInputVars();
  EsqlAddInputVar(CLONGTYPE, &tableId, 4, nullptr, nullptr);
  EsqlAddInputVar(CCHARTYPE, narrow, sizeof narrow, nullptr, nullptr);
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CLONGTYPE, &coltype, 4, nullptr);
  // coltype is the type number plus 256 for a NOT NULL column: an INTEGER is 2 and gives 20, or
  // 258 and gives 21. Any nonzero code, a missing row included, counts as a failed probe and
  // leaves *nulls unchanged.
  if (EsqlSelectInto("select coltype from 'informix' . syscolumns where tabid = ? and colname = ?") != 0) return false;
  *nulls = coltype >= 256 ? 21 : 20;
  return true;
}

void AppendDescribedColumns(RequestBlock* request) {
  SessionBlock* session = request->Session;
  const ifx_sqlda_t* area = session->DescribedSqlda;
  auto* list = static_cast<QvList*>(request->ResultColumnList);
  for (int i = 0; area && i < area->sqld; ++i) {
    const ifx_sqlvar_t& var = area->sqlvar[i];
    auto* record = static_cast<ColumnRecord*>(RequestAlloc(request, sizeof(ColumnRecord)));
    // When memory runs out, the columns appended so far stay in the list.
    if (!record) return;
    record->Name = ToWideN(session->Converter, var.sqlname ? var.sqlname : "", 129, 0);
    record->NeedsQuotes = IsIdentifierPrefix(record->Name) ? 0 : 1;
    record->DescribeMarkA = 4;
    record->DescribeMarkB = 6;
    LONG nulls = 20;
    // The catalog is asked when a table id is known and the name is a plain identifier. One failed
    // probe clears the table id, so the remaining columns are not probed and keep the default of
    // 20.
    if (session->DescribeTableId && !Load<LONG>(request->PostConnectAlways) && !record->NeedsQuotes &&
        !ProbeNotNull(request, record->Name, &nulls)) {
      nulls = 20;
      session->DescribeTableId = 0;
    }
    record->Nulls = nulls;
    SetDescribedType(record, var);
    // The list is created with the first column, so a statement without columns does not create
    // one.
    if (!list) request->ResultColumnList = list = ListCreate();
    ListAppend(list, record);
  }
}

}  // namespace

void PrepareStatement(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!StatementBufferOf(request)) return;
  // The marks of the previous statement go first, because Classify can just add to them.
  session->SessionFlags &= WORD(~SESSION_RESULT_STATEMENT);
  session->UpdateOrDelete = 0;
  session->ProcedureExecuted = 0;
  session->ParamsPending = 0;
  auto* text = static_cast<const WCHAR*>(request->MainText);
  if (!text) return LibraryFailureText(request, kEmptyStatementText);
  if (!EnsureStatementCapacity(request, lstrlenW(text))) return;
  lstrcpyW(session->StatementBuffer, text);
  Classify(session);
  RewriteProcedureCall(session);
  // In a cloned session an update or delete applies to the current row of the session's cursor:
  // with cursor c, "delete from t" is prepared as "delete from t where current of c".
  bool positioned = IsCloned(session) && session->UpdateOrDelete;
  char* name = KindStatement(session);
  if (positioned) {
    // The suffix must fit as well as the text.
    int length = lstrlenW(session->StatementBuffer) + 18 + int(std::strlen(session->CursorNameA));
    if (!EnsureStatementCapacity(request, length)) return;
    AppendWide(session->StatementBuffer, " where current of ");
    AppendWide(session->StatementBuffer, session->CursorNameA);
    name = kPositionedName;
  }
  char* narrow = ToNarrow(session->Converter, session->StatementBuffer, -1);
  EsqlPrepare(1, name, narrow ? narrow : "", 0, 0, -1, 0, 0);
  FreeConverted(session->Converter, narrow);
  if (SqlCode() != 0) {
    // The error is mapped before the names are freed, since freeing can replace the SQL code.
    MapNativeError(request);
    if (positioned) {
      EsqlFreeCursor(kPositionedName);
    } else {
      EsqlFreeCursor(KindCursor(session));
      session->CurrentCursor = KindCursor(session);
    }
  }
  // A positioned statement leaves CurrentStatement alone, so the session goes on pointing at the
  // statement behind its open cursor.
  if (!positioned) session->CurrentStatement = name;
}

void ExecuteStatement(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!StatementBufferOf(request)) return;
  session->ProcedureExecuted = 0;
  ifx_sqlda_t* inputs = BoundInputs(session);
  char* cursor = session->CurrentCursor;
  char* statement = session->CurrentStatement;
  if (!IsResultStatement(session)) {
    AsyncRegistration async = BeginAsyncCall(request);
    // A refused call returns before the cleanup, so the bound parameters and the AsyncMarked flag
    // stay as they were.
    if (async == AsyncRegistration::Refused) return;
    // With bound inputs the statement stays prepared after it has run; without them it is freed on
    // success.
    ExecuteNamed(request, statement, MODE_PREPARED, inputs, !inputs);
    EndAsyncCall(request, async);
  } else {
    cursor = MainCursor(session);
    statement = MainStatement(session);
    if (Declare(cursor, statement, CURSOR_SEQUENTIAL) == 0) {
      AsyncRegistration async = BeginAsyncCall(request);
      if (async == AsyncRegistration::Refused) return;
      if (Open(cursor, inputs) == 0) SaveRowCount(request);
      EndAsyncCall(request, async);
    }
    // This code can come from the declare or from the open. It means that the statement returns no
    // rows through a cursor, as with a procedure without results, so it is executed directly and
    // loses its result mark. DescribeOutput then answers 0 columns for it.
    if (SqlCode() == kNotCursorStatement) {
      ExecuteNamed(request, statement, MODE_PREPARED, nullptr, true);
      session->SessionFlags &= WORD(~SESSION_RESULT_STATEMENT);
    }
  }
  session->AsyncMarked = 0;
  FinishExecution(request);
  session->CurrentCursor = cursor;
  session->CurrentStatement = statement;
}

void ExecuteStatementSync(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!StatementBufferOf(request)) return;
  ifx_sqlda_t* inputs = BoundInputs(session);
  // Without a result the name depends on what PrepareStatement made: StatementNameB in a session
  // that is not cloned, the positioned name for a cloned update or delete, and otherwise
  // CurrentStatement, which runs without inputs. Each is freed after success.
  if (!IsResultStatement(session)) {
    if (!IsCloned(session)) ExecuteNamed(request, session->StatementNameB, MODE_PREPARED, inputs, true);
    else if (session->UpdateOrDelete && !(session->SessionFlags & SESSION_PROCEDURE_CALL))
      ExecuteNamed(request, kPositionedName, MODE_POSITIONED, inputs, true);
    else ExecuteNamed(request, session->CurrentStatement, MODE_PREPARED, nullptr, true);
  } else if (!IsCloned(session)) {
    if (Declare(session->CursorNameB, session->StatementNameB, CURSOR_SEQUENTIAL) == 0)
      Open(session->CursorNameB, inputs);
  } else {
    char* cursor = session->Scroll ? session->CursorNameC : session->CursorNameA;
    char* statement = session->Scroll ? session->StatementNameC : session->StatementNameA;
    // A failed declare leaves at once, so the current names and the parameter marks keep their
    // values; a failed open goes through FinishExecution below.
    if (Declare(cursor, statement, session->Scroll ? CURSOR_SCROLL : CURSOR_SEQUENTIAL) != 0) {
      MapNativeError(request);
      return;
    }
    Open(cursor, inputs);
    session->CurrentCursor = cursor;
    session->CurrentStatement = statement;
  }
  FinishExecution(request);
}

void CloseMainCursor(RequestBlock* request) {
  SessionBlock* session = request->Session;
  char* cursor = MainCursor(session);
  char* statement = MainStatement(session);
  int code = EsqlCloseCursor(1, EsqlFindCursor(1, cursor, MODE_OPEN));
  // A cursor that was never opened or declared is no obstacle, since the aim is to have it gone.
  // Any other error stops here with its SQL code in place for the caller.
  if (code != 0 && code != kCursorNotOpen && code != kCursorNotDeclared) return;
  if (EsqlFreeCursor(statement) != 0) return;
  code = EsqlFreeCursor(cursor);
  // The same two codes are cleared after the free, so that a later check does not report them.
  if (code == kCursorNotOpen || code == kCursorNotDeclared) *EsqlSqlCode() = 0;
  session->CurrentCursor = cursor;
  session->CurrentStatement = statement;
}

void DescribeStatement(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!StatementBufferOf(request)) return;
  ResetRequestStatus(request);
  int code = DescribePrepared(request);
  // IntArgument chooses between two uses. When it is nonzero, the description is kept for a later
  // bind and the statement stays prepared; when it is zero, the columns are listed and then
  // statement, cursor and description are released. The list must be filled before that release.
  if (code == 0) {
    if (session->DescribedSqlda && session->DescribedSqlda->sqld > 0) session->SessionFlags |= SESSION_RESULT_STATEMENT;
    if (request->IntArgument) KeepDescribedVars(request);
    AppendDescribedColumns(request);
  }
  if (!request->IntArgument) {
    CloseMainCursor(request);
    if (session->DescribedSqlda) EsqlFreeSqlda(session->DescribedSqlda, 3);
    session->DescribedSqlda = nullptr;
  }
  // The table id holds for one describe, so the next statement is not probed against this table.
  session->DescribeTableId = 0;
  if (code != 0) {
    *EsqlSqlCode() = code;
    MapNativeError(request);
  }
}

void DescribeOutput(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!StatementBufferOf(request)) return;
  ResetRequestStatus(request);
  request->ResultValue = 0;
  if (!IsResultStatement(session)) return;
  int code;
  if (IsCloned(session)) {
    code = DescribeNamed(request, session->Scroll ? session->StatementNameC : session->StatementNameA);
    // This test has to precede the line that clears positive codes. A procedure loses the result
    // mark here and gets it back below if it describes columns. The procedure mark also keeps
    // ExecuteStatementSync from running the positioned statement.
    if (code == kProcedureStatement) {
      session->SessionFlags &= WORD(~SESSION_RESULT_STATEMENT);
      session->SessionFlags |= SESSION_PROCEDURE_CALL;
    }
    if (code > 0) code = *EsqlSqlCode() = 0;
  } else {
    code = DescribePrepared(request);
  }
  if (code != 0) return MapNativeError(request);
  int columns = session->DescribedSqlda ? session->DescribedSqlda->sqld : 0;
  if (columns > 0) session->SessionFlags |= SESSION_RESULT_STATEMENT;
  KeepDescribedVars(request);
  request->ResultValue = columns;
}

void IdentityValue(RequestBlock* request) {
  SessionBlock* session = request->Session;
  auto* out = reinterpret_cast<unsigned char*>(static_cast<intptr_t>(request->SecondArgument));
  if (!out) return;
  const LONG zero = 0;
  const WCHAR* text = session ? session->InsertSerialText : u"";
  // Without a saved serial the caller gets four zero bytes, whatever the ObjectKind.
  if (!(text[0] >= u'0' && text[0] <= u'9')) return (void)std::memcpy(out, &zero, 4);
  if (request->ObjectKind == 4) {
    // Saved digits have no leading zeros, so a first digit of 0 means that the 32-bit serial was
    // 0. The 64-bit serial is then fetched from the client into the same text, which is converted
    // next.
    if (text[0] == u'0') SaveInsertSerial8(request);
    unsigned char value[16];
    // A successful conversion writes 16 bytes, a failed one just four zero bytes, so for this kind
    // the output needs room for 16.
    if (DecimalFromText(value, session->InsertSerialText)) std::memcpy(out, value, 16);
    else std::memcpy(out, &zero, 4);
    return;
  }
  LONG number = 0;
  // "205" is built as 2, 20, 205. The arithmetic is unsigned, so a serial above 2147483647 wraps
  // instead of overflowing: 4294967295 is stored as -1.
  for (const WCHAR* c = text; *c >= u'0' && *c <= u'9'; ++c) number = LONG(ULONG(number) * 10 + ULONG(*c - u'0'));
  std::memcpy(out, &number, 4);
}
