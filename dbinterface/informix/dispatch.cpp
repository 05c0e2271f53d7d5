// QV_DB_Rout: the entry of every request, its gate, the connection switch, the routing of the
// function codes and the final code; and the requests answered here.
#include <algorithm>
#include <cstring>
#include <string>

#include "catalog.h"
#include "catalog_support.h"
#include "dialogs.h"
#include "qvbase_db.h"
#include "records.h"
#include "session.h"
#include "types.h"

namespace {

// Takes each request through QV_DB_Rout and brings it to its handler. The entry clears the
// previous results, lets the pending state refuse the request, switches the connection if needed,
// routes by function code and reduces ReturnCode to a final code of 0, 100 or -1. Routing indexes
// a table built at compile time from request_codes.inc. Handlers answer through the request block,
// mostly in ResultValue, with trouble reported in ReturnCode. Many of them accept a request
// without a session and then give a fixed answer.
const WCHAR* const kAggregateFunctions[] = {u"avg( )", u"max( )", u"min( )", u"sum( )", u"count(*)", u"count( )", u""};
// The empty string ends the list. Only the array's address goes back in ResultValue, without a
// count, so a list lacking this entry would be read past its end.
const WCHAR* const kSqlFunctions[] = {u"date()",    u"day()",  u"extend()",     u"mdy()",   u"month()",
                                      u"weekday()", u"year()", u"length()",     u"hex()",   u"round()",
                                      u"trunc()",   u"user",   u"dbservername", u"current", u"current datetime",
                                      u"today",     u""};
const WCHAR* const kIntoKeywords[] = {u"into", u""};
const WCHAR* const kAliasKeywords[] = {u"as", u""};
const WCHAR* const kOuterKeywords[] = {u"outer", u""};
const WCHAR* const kDefaultKeywords[] = {u"CURRENT", u"DBSERVERNAME", u"NULL", u"SITENAME", u"TODAY", u"USER", u""};

void Result(RequestBlock* request, INT64 value) { request->ResultValue = value; }
void ResultAddress(RequestBlock* request, const void* address) {
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(address));
}

// Addresses travel in the request as 64-bit integers; a zero becomes a null pointer, which the
// handlers test for.
template <typename T>
T* Argument(INT64 value) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(value));
}

// Requests whose handlers come with later work.
void NotBuilt(RequestBlock* request) {
  WCHAR text[128];
  // Even with a ten-digit code the text is 83 characters, well within the 128.
  swprintf(text, 128, u"This request is not built yet in the Informix interface (function code %u).",
           unsigned(request->FunctionCode));
  LibraryFailure(request, text);
}

// A request without a session has no flags and major version 0, so the tests built on these
// helpers fail instead of reading a null pointer.
WORD Flags(const RequestBlock* request) { return request->Session ? request->Session->SessionFlags : 0; }
int ServerMajor(const RequestBlock* request) { return request->Session ? request->Session->ServerMajor : 0; }
bool AtLeastMajor5(const RequestBlock* request) { return ServerMajor(request) >= 5; }

// A saved count wins and is used up by one call. Otherwise the answer is sqlerrd[2], or sqlerrd[0]
// for result statements, procedures and statements under DISABLEBIND. Updates and deletes under
// DISABLEBIND are tested first because the next branch would catch them too: with counters {40, 0,
// 3} an update answers 3, another statement under that flag 40.
void RowsAffected(RequestBlock* request) {
  SessionBlock* session = request->Session;
  const int64_t* rows = EsqlSqlca()->sqlerrd;
  if (request->RowCountSaved) {
    Result(request, session ? session->SavedRowCount : 0);
    request->RowCountSaved = 0;
    if (session) session->SavedRowCount = 0;
  } else if (session && session->UpdateOrDelete && (session->SessionFlags & SESSION_DISABLEBIND)) {
    Result(request, rows[2]);
  } else if (session && ((session->SessionFlags & (SESSION_DISABLEBIND | SESSION_RESULT_STATEMENT)) ||
                         session->ProcedureExecuted)) {
    Result(request, rows[0]);
    // Cleared after one answer, so the next statement is not counted as a procedure.
    session->ProcedureExecuted = 0;
  } else {
    Result(request, rows[2]);
  }
}

void IsSystemTable(RequestBlock* request) {
  auto* table = Argument<const WCHAR>(request->SecondArgument);
  auto* owner = static_cast<const WCHAR*>(request->ThirdArgument);
  Result(request, IsSystemTableName(owner, table) ? 1 : 0);
}

// Any non-zero OJSyntax goes to RuntimeJoinText; zero, or no session, is handled here. MainText is
// then an array of five pointers, the last being the output buffer. For {"t1", "t2", "outer",
// "t1"} the result is "t1  outer t2"; with a different fourth text it is "t1 outer t2 ".
void JoinText(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (session && session->OJSyntax) {
    const LONG syntax[2] = {session->OJSyntax, 0};
    RuntimeJoinText(request, syntax);
    return;
  }
  auto** join = static_cast<WCHAR**>(request->MainText);
  if (!join || !join[0] || !join[1] || !join[2] || !join[3] || !join[4]) return;
  std::u16string out = join[0];
  if (std::u16string_view(join[0]) == join[3]) out = out + u"  " + join[2] + u" " + join[1];
  else out = out + u" " + join[2] + u" " + join[1] + u" ";
  // Copied only when complete, so the output may be the same memory as an input. The buffer needs
  // room for the first three texts, three blanks and the terminator.
  std::memcpy(join[4], out.c_str(), (out.size() + 1) * sizeof(WCHAR));
}

// Gives 'informix' or informix depending on QuoteOwner. The address returned is the session's
// statement buffer, so the text lasts only until that buffer is used again.
void CatalogOwner(RequestBlock* request) {
  WCHAR* buffer = StatementBufferOf(request);
  if (!buffer) return;
  const WCHAR* owner = request->Session->CatalogOwner;
  if (request->QuoteOwner) swprintf(buffer, size_t(request->Session->StatementCapacity), u"'%s'", owner);
  else lstrcpyW(buffer, owner);
  ResultAddress(request, buffer);
}

// Puts each dotted part in its own quotes: owner.table becomes "owner"."table". A text of n
// characters with d dots needs n + 2d + 3 characters of output, here 11 + 2 + 3 = 16. An empty
// text gives two quotes.
void QuoteDottedName(RequestBlock* request) {
  auto* text = static_cast<const WCHAR*>(request->MainText);
  auto* out = Argument<WCHAR>(request->SecondArgument);
  if (!text || !out) return;
  *out++ = u'"';
  for (; *text; ++text) {
    if (*text == u'.') {
      *out++ = u'"';
      *out++ = u'.';
      *out++ = u'"';
    } else {
      *out++ = *text;
    }
  }
  *out++ = u'"';
  *out = 0;
}

void CheckOuterJoin(RequestBlock* request) {
  WCHAR* buffer = StatementBufferOf(request);
  if (!buffer) return;
  buffer[0] = 0;
  // Set before the search, so the caller gets a readable empty string when nothing is found.
  ResultAddress(request, buffer);
  auto* text = Argument<const WCHAR>(request->SecondArgument);
  if (!text) return;
  std::u16string_view view(text);
  // Matches the word only between blanks and in these two spellings.
  if (view.find(u" outer ") == view.npos && view.find(u" OUTER ") == view.npos) return;
  request->ReturnCode = 1;
  LoadText(81, buffer, request->Session->StatementCapacity);
}

void ClearResult(RequestBlock* request) {
  if (void* record = Argument<void>(request->SecondArgument)) std::memset(record, 0, 20);
}

// Parameter records whose value buffers are the request heap's, and their client-side copies.
void ReleaseParameterValues(RequestBlock* request, QvList* list) {
  for (QvListItem* item = list ? list->head : nullptr; item && item->record; item = item->next) {
    auto* param = static_cast<ParamRecord*>(item->record);
    for (void* buffer : {param->Value, static_cast<void*>(param->NarrowCopy)}) RequestFree(request, buffer);
    param->Value = nullptr;
    param->NarrowCopy = nullptr;
    // Stops at the list's own tail even if its next pointer is not null.
    if (item == list->tail) break;
  }
}

// Needs both the request's permission and the session's Async setting.
void MarkAsync(RequestBlock* request) {
  if (request->AsyncAllowed && request->Session && request->Session->Async) request->Session->AsyncMarked = 1;
}

void PrepareAndExecute(RequestBlock* request) {
  PrepareStatement(request);
  if (request->ReturnCode == 0) ExecuteStatementSync(request);
}

void PrepareWithParams(RequestBlock* request) {
  INT64 list = request->SecondArgument;
  MarkAsync(request);
  PrepareStatement(request);
  // Puts the parameter list back, so BindInputParams finds it whatever preparing left in this
  // field.
  request->SecondArgument = list;
  if (request->ReturnCode == 0) BindInputParams(request, true);
}

void BindParams(RequestBlock* request) {
  BindInputParams(request, false);
  // Tells FreeStatement that the parameter values have to be released with the statement.
  if (request->Session) request->Session->ParamsPending = 1;
}

// Frees the cursor only if parameters were bound and the last SQL code was 0 or 100 (no more
// rows). The descriptor's array and the pending parameter values are released in either case, and
// the cleared fields keep a second call from freeing them again.
void FreeStatement(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!session) return;
  int code = *EsqlSqlCode();
  if ((session->SessionFlags & SESSION_PARAMS_BOUND) && (code == 0 || code == 100) && session->CurrentStatement)
    EsqlFreeCursor(session->CurrentStatement);
  if (session->InputDescriptor.sqld != 0 && session->InputDescriptor.sqlvar) {
    session->InputDescriptor.sqld = 0;
    RequestFree(request, session->InputDescriptor.sqlvar);
    session->InputDescriptor.sqlvar = nullptr;
  }
  if (session->ParamsPending) ReleaseParameterValues(request, Argument<QvList>(request->SecondArgument));
  session->ParamsPending = 0;
}

// Below version 5 the record is untouched and the result stays 0. Otherwise it receives 4 bytes at
// 0, 8 at 4, 2 at 12 and 8 at 16, so it must hold 24 bytes; bytes 14 and 15 are left as they were.
void GetLimits(RequestBlock* request) {
  auto* record = Argument<unsigned char>(request->SecondArgument);
  if (!AtLeastMajor5(request) || !record) return;
  Result(request, 1);
  const LONG zero32 = 0;
  const INT64 bytes = 0x10000, columns = 0x7fff;
  const SHORT zero16 = 0;
  std::memcpy(record, &zero32, 4);
  std::memcpy(record + 4, &bytes, 8);
  std::memcpy(record + 12, &zero16, 2);
  std::memcpy(record + 16, &columns, 8);
}

void PrepareMarked(RequestBlock* request) {
  MarkAsync(request);
  PrepareStatement(request);
}

void IdentityResult(RequestBlock* request) {
  IdentityValue(request);
  Result(request, 1);
}

// Drops the answer of SwitchConnection so that the function fits the table's handler type.
void SwitchConnectionRequest(RequestBlock* request) { SwitchConnection(request); }
void NoRowsAnswer(RequestBlock* request) { request->ReturnCode = 3; }
void AggregateFunctions(RequestBlock* request) { ResultAddress(request, kAggregateFunctions); }
void SqlFunctions(RequestBlock* request) { ResultAddress(request, kSqlFunctions); }
void IntoKeywords(RequestBlock* request) { ResultAddress(request, kIntoKeywords); }
void AliasKeywords(RequestBlock* request) { ResultAddress(request, kAliasKeywords); }
void OuterKeywords(RequestBlock* request) { ResultAddress(request, kOuterKeywords); }
void DefaultKeywords(RequestBlock* request) { ResultAddress(request, kDefaultKeywords); }
void EchoArgument(RequestBlock* request) { Result(request, request->SecondArgument); }
// Unlike the other queries, this one answers in SecondArgument and leaves ResultValue at 0.
void GetSession(RequestBlock* request) {
  request->SecondArgument = static_cast<INT64>(reinterpret_cast<intptr_t>(request->Session));
}
void IsDbaLogin(RequestBlock* request) {
  Result(request, request->LogId && _wcsicmp(request->LogId, u"informix") == 0 ? 1 : 0);
}
void IsAnsiDatabase(RequestBlock* request) { Result(request, (Flags(request) & SESSION_ANSI) ? 1 : 0); }
void ServerKindWidth(RequestBlock* request) {
  Result(request, request->Session && request->Session->ServerKind ? 16 : 8);
}
void LoggedOnServer(RequestBlock* request) {
  Result(request, request->Session && request->Session->ServerKind && (Flags(request) & SESSION_LOGGED) ? 1 : 0);
}
void AtLeastVersionFive(RequestBlock* request) { Result(request, AtLeastMajor5(request) ? 1 : 0); }
// Differs from AtLeastVersionFive only without a session, where this answers 1 and the other 0.
void NoSessionOrVersionFive(RequestBlock* request) {
  Result(request, !request->Session || AtLeastMajor5(request) ? 1 : 0);
}
void OuterJoinIsAnsi(RequestBlock* request) {
  Result(request, request->Session && request->Session->OJSyntax == 1 ? 1 : 0);
}
// Not the plain opposite of OuterJoinIsAnsi: without a session both answer 0.
void OuterJoinIsNative(RequestBlock* request) {
  Result(request, request->Session && request->Session->OJSyntax == 0 ? 1 : 0);
}
void DateTimeNotAllowed(RequestBlock* request) {
  Result(request, request->Session && request->Session->DATETIMEALLOWED == 1 ? 0 : 1);
}
void BindingAllowed(RequestBlock* request) {
  Result(request, request->Session && !(request->Session->SessionFlags & SESSION_DISABLEBIND) ? 2 : 0);
}

// The code table as a dense array: one slot per code up to the highest, each a handler, a
// constant answer, nothing, or not built.
enum class Answer : BYTE { None, Handler, Constant, NotBuilt };

// The defaults describe a code that does nothing, which is what gaps between the listed codes get.
struct RequestSlot {
  Answer answer = Answer::None;
  void (*handler)(RequestBlock*) = nullptr;
  INT64 value = 0;
};

// Each row overwrites the value, so the last one remains. That is the highest because
// MakeRequestTable accepts only ascending rows.
constexpr DWORD HighestCode() {
  DWORD highest = 0;
#define QV_REQUEST(code, name, handler) highest = code;
#define QV_ANSWER(code, name, value) highest = code;
#define QV_NOOP(code, name) highest = code;
#define QV_NOT_BUILT(code, name) highest = code;
#include "request_codes.inc"
  return highest;
}

struct RequestTable {
  RequestSlot slots[HighestCode() + 1];
};

// Rows out of order or given twice do not compile.
constexpr RequestTable MakeRequestTable() {
  RequestTable table{};
  DWORD last = 0;
  auto put = [&](DWORD code, RequestSlot slot) {
    // During constant evaluation a throw is a compile error. Since last starts at 0, code 0 is
    // refused as well.
    if (code <= last) throw "request codes must ascend";
    last = code;
    table.slots[code] = slot;
  };
#define QV_REQUEST(code, name, handler) put(code, {Answer::Handler, handler, 0});
#define QV_ANSWER(code, name, value) put(code, {Answer::Constant, nullptr, value});
#define QV_NOOP(code, name) put(code, {});
#define QV_NOT_BUILT(code, name) put(code, {Answer::NotBuilt, nullptr, 0});
#include "request_codes.inc"
  return table;
}

constexpr RequestTable kRequestTable = MakeRequestTable();

void Route(RequestBlock* request) {
  DWORD code = request->FunctionCode;
  // A code beyond the table is ignored and, with its results already cleared, ends as a success
  // with result 0.
  if (code >= std::size(kRequestTable.slots)) return;
  const RequestSlot& slot = kRequestTable.slots[code];
  // Handlers first: the rows of a fetch come one request each.
  if (slot.answer == Answer::Handler) return slot.handler(request);
  if (slot.answer == Answer::Constant) return Result(request, slot.value);
  if (slot.answer == Answer::NotBuilt) NotBuilt(request);
}

// For these codes the previous request's return code, result and message stay in place, so freeing
// a statement after a failed one does not erase the failure.
bool KeepsResults(DWORD code) { return code == DBF_NOOP_241 || code == DBF_FREE_STATEMENT || code == DBF_NOOP_247; }

// Answers true when the request may go on.
bool PassesGate(RequestBlock* request) {
  DWORD code = request->FunctionCode;
  if (request->PendingState == PENDING_NONE) return true;
  switch (request->PendingState) {
    // Refused without a message, whereas the two states below record one.
    case PENDING_RETURN: return false;
    case PENDING_ROWS:
      // While rows are pending, only these codes may pass; anything else is answered with the
      // rows-pending text.
      if (code == DBF_FETCH_INTO_HOST || code == DBF_NOOP_52 || code == DBF_FETCH_NEXT || code == DBF_CLOSE_CURSOR ||
          code == DBF_QUERY_112 || code == DBF_NOOP_241)
        return true;
      LibraryFailureText(request, kRowsPendingText);
      return false;
    case PENDING_SERVER:
      if (code == DBF_CLOSE_CURSOR) return true;
      LibraryFailureText(request, kServerPendingText);
      return false;
    default: return true;
  }
}

// Codes 1 and 3 mean a warning or no rows and become 100; any other non-zero code becomes -1.
// NoRowsAnswer, for example, sets 3 and ends as 100.
LONG FinalCode(LONG returnCode) {
  if (returnCode == 0) return 0;
  return returnCode == 1 || returnCode == 3 ? 100 : -1;
}

}  // namespace

// The function value is 0 on every path, so callers must read the outcome from the request block.
extern "C" QV_EXPORT INT64 QV_DB_Rout(RequestBlock* request) {
  if (!request) return 0;
  DWORD code = request->FunctionCode;
  if (!KeepsResults(code)) {
    request->ReturnCode = 0;
    request->ResultValue = 0;
    request->MessageText[0] = 0;
  }
  if (!PassesGate(request)) return 0;
  // DBF_NOOP_241 is routed without touching the connection. For the rest a failed switch skips the
  // handler, and the final code below is still set from ReturnCode.
  if (code == DBF_NOOP_241 || !SwitchesConnection(request->Session) || SwitchConnection(request)) Route(request);
  // Must be taken before the reset below, or a failed key list would end with final code 0.
  request->FinalSqlCode = FinalCode(request->ReturnCode);
  // The key lists answer success whatever happened; the final code and the message tell.
  if (code == DBF_PRIMARY_KEY || code == DBF_FOREIGN_KEYS) request->ReturnCode = 0;
  return 0;
}
