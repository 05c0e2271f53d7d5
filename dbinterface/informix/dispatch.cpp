// QV_DB_Rout: the entry of every request, its gate, the connection switch, the routing of the
// function codes and the final code; and the requests answered here.
#include <algorithm>
#include <cstring>
#include <string>

#include "qvbase_db.h"
#include "records.h"
#include "session.h"
#include "types.h"

namespace {

const WCHAR* const kAggregateFunctions[] = {u"avg( )", u"max( )", u"min( )", u"sum( )", u"count(*)", u"count( )", u""};
const WCHAR* const kSqlFunctions[] = {u"date()", u"day()", u"extend()", u"mdy()", u"month()", u"weekday()",
                                      u"year()", u"length()", u"hex()", u"round()", u"trunc()", u"user",
                                      u"dbservername", u"current", u"current datetime", u"today", u""};
const WCHAR* const kIntoKeywords[] = {u"into", u""};
const WCHAR* const kAliasKeywords[] = {u"as", u""};
const WCHAR* const kOuterKeywords[] = {u"outer", u""};
const WCHAR* const kDefaultKeywords[] = {u"CURRENT", u"DBSERVERNAME", u"NULL", u"SITENAME", u"TODAY", u"USER", u""};

void Result(RequestBlock* request, INT64 value) { request->ResultValue = value; }
void ResultAddress(RequestBlock* request, const void* address) {
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(address));
}

template <typename T>
T* Argument(INT64 value) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(value));
}

// Requests whose handlers come with later work.
void NotBuilt(RequestBlock* request) {
  WCHAR text[128];
  swprintf(text, 128, u"This request is not built yet in the Informix interface (function code %u).",
           unsigned(request->FunctionCode));
  Fail999(request, text);
}

WORD Flags(const RequestBlock* request) { return request->Session ? request->Session->SessionFlags : 0; }
int ServerMajor(const RequestBlock* request) { return request->Session ? request->Session->ServerMajor : 0; }
bool AtLeastMajor5(const RequestBlock* request) { return ServerMajor(request) >= 5; }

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
    session->ProcedureExecuted = 0;
  } else {
    Result(request, rows[2]);
  }
}

void IsSystemTable(RequestBlock* request) {
  auto* table = Argument<const WCHAR>(request->SecondArgument);
  auto* owner = static_cast<const WCHAR*>(request->ThirdArgument);
  bool system = owner && _wcsicmp(owner, u"system") == 0;
  for (const WCHAR* name : {u"qvcattbl", u"qvcatcol", u"qvcatvld", u"qvcatedt", u"qvcatfmt"})
    system = system || (table && std::u16string_view(table) == name);
  Result(request, system ? 1 : 0);
}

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
  std::memcpy(join[4], out.c_str(), (out.size() + 1) * sizeof(WCHAR));
}

void CatalogOwner(RequestBlock* request) {
  WCHAR* buffer = StatementBufferOf(request);
  if (!buffer) return;
  const WCHAR* owner = request->Session->CatalogOwner;
  if (request->QuoteOwner) swprintf(buffer, size_t(request->Session->StatementCapacity), u"'%s'", owner);
  else lstrcpyW(buffer, owner);
  ResultAddress(request, buffer);
}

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
  ResultAddress(request, buffer);
  auto* text = Argument<const WCHAR>(request->SecondArgument);
  if (!text) return;
  std::u16string_view view(text);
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
    if (item == list->tail) break;
  }
}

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
  request->SecondArgument = list;
  if (request->ReturnCode == 0) BindInputParams(request, true);
}

void BindParams(RequestBlock* request) {
  BindInputParams(request, false);
  if (request->Session) request->Session->ParamsPending = 1;
}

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

bool AnswersOne(DWORD code) {
  static const DWORD kCodes[] = {77,  78,  81,  85,  95,  103, 105, 109, 112, 115, 118, 127, 128, 129, 130, 131, 133,
                                 137, 158, 159, 163, 173, 174, 175, 187, 203, 280, 281, 282, 311, 316, 344, 381};
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

bool AnswersZero(DWORD code) {
  static const DWORD kCodes[] = {57, 79, 80, 82, 83, 86, 87, 100, 104, 108, 135, 156, 192};
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

bool IsNotBuilt(DWORD code) {
  static const DWORD kCodes[] = {7, 8, 9, 10, 19, 20, 30, 43, 45, 47, 60, 61, 64, 67, 70, 72, 73, 74, 75, 89, 90, 97,
                                 107, 110, 111, 120, 121, 139, 140, 141, 142, 143, 144, 145, 147,
                                 148, 153, 199, 200, 205, 206, 208, 209, 210, 215, 217, 218, 220,
                                 248, 298, 300, 301, 314, 386, 389};
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

void PainterDispatch(RequestBlock* request) {
  DWORD code = request->FunctionCode;
  if (code == 226) request->SecondArgument = static_cast<INT64>(reinterpret_cast<intptr_t>(request->Session));
  else if (code == 283) ResultAddress(request, kDefaultKeywords);
  else if (code == 299) Result(request, request->LogId && _wcsicmp(request->LogId, u"informix") == 0 ? 1 : 0);
  else if (AnswersOne(code)) Result(request, 1);
  else if (IsNotBuilt(code)) NotBuilt(request);
}

bool IsPainterCode(DWORD code) {
  static const DWORD kCodes[] = {280, 281, 282, 283, 298, 299, 300, 301, 311, 314, 344, 389,
                                 45,  60,  139, 140, 141, 142, 143, 144, 145, 147, 148, 153, 226};
  return code > 386 || std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// The first-level table: every code from 1 to 386 with a handler of its own.
void Route(RequestBlock* request) {
  DWORD code = request->FunctionCode;
  SessionBlock* session = request->Session;
  if (code == 0 || IsPainterCode(code)) return PainterDispatch(request);
  switch (code) {
    case 1: return CommitWork(request);
    case 3: return ConnectSession(request);
    case 4: return DisconnectSession(request);
    case 6: return RollbackWork(request);
    case 2:
    case 21:
    case 76: MarkAsync(request); return PrepareStatement(request);
    case 243: return PrepareStatement(request);
    case 5:
    case 102:
    case 245: return ExecuteStatement(request);
    case 26: return ExecuteStatementSync(request);
    case 88: return PrepareAndExecute(request);
    case 22:
    case 179: return DescribeStatement(request);
    case 53: return DescribeOutput(request);
    case 224: return PrepareWithParams(request);
    case 244: return BindParams(request);
    case 276: IdentityValue(request); return Result(request, 1);
    case 25: return BindResultColumns(request);
    case 54: return MapResultTypes(request);
    case 55: return BindResultArray(request);
    case 23: return FetchIntoHost(request);
    case 56: return FetchNext(request);
    case 164:
    case 165:
    case 168: return ScrollFetch(request);
    case 71: return CloseCursor(request);
    case 12: return ComboSetValue(request);
    case 13: return ComboGetValue(request);
    case 14: return TypeText(request);
    case 15: return ColtypeToTypeId(request);
    case 16: return ComboFill(request);
    case 17: return TypeMaxLength(request);
    case 37: return TypeIdToHostType(request);
    case 39: return TypeDefaultLength(request);
    case 49: return DateTimeLiteral(request);
    case 252: return ListTypes(request);
    case 28: return ResultAddress(request, kAggregateFunctions);
    case 29: return ResultAddress(request, kSqlFunctions);
    case 35: return ParseDbParm(request);
    case 38: return RowsAffected(request);
    case 42: return IsSystemTable(request);
    case 58: return BeginWork(request);
    case 59: return request->SecondArgument < 0 ? NotBuilt(request) : void();
    case 84: return JoinText(request);
    case 94: return CatalogOwner(request);
    case 96: request->ReturnCode = 3; return;
    case 101: return Result(request, (Flags(request) & SESSION_ANSI) ? 1 : 0);
    case 106: return Result(request, request->SecondArgument);
    case 116: return CloneSession(request);
    case 119: return Result(request, 30);
    case 122: return Result(request, 128);
    case 123: return Result(request, 8);
    case 124: return Result(request, 21);
    case 125: return Result(request, 16);
    case 126: return Result(request, session && session->ServerKind ? 16 : 8);
    case 132: return Result(request, session && session->ServerKind && (Flags(request) & SESSION_LOGGED) ? 1 : 0);
    case 136: return Result(request, AtLeastMajor5(request) ? 1 : 0);
    case 170: return ChangeDbParm(request);
    case 171:
    case 268: return CurrentUser(request);
    case 172: return QuoteDottedName(request);
    case 183:
    case 207: return Result(request, session && session->OJSyntax == 1 ? 1 : 0);
    case 184: return ResultAddress(request, kIntoKeywords);
    case 185: return ResultAddress(request, kAliasKeywords);
    case 186: return ResultAddress(request, kOuterKeywords);
    case 194: return Result(request, session && session->DATETIMEALLOWED == 1 ? 0 : 1);
    case 195:
    case 196:
    case 197:
    case 198:
    case 212: return Result(request, !session || AtLeastMajor5(request) ? 1 : 0);
    case 201: return ClearResult(request);
    case 223:
    case 242: return Result(request, session && !(session->SessionFlags & SESSION_DISABLEBIND) ? 2 : 0);
    case 246: return FreeStatement(request);
    case 249: return GetLimits(request);
    case 272: return Result(request, session && session->OJSyntax == 0 ? 1 : 0);
    case 273: return CheckOuterJoin(request);
    case 342: SwitchConnection(request); return;
    case 343: return SetConnectionDormant(request);
    default: break;
  }
  if (AnswersOne(code)) Result(request, 1);
  else if (AnswersZero(code)) Result(request, 0);
  else if (IsNotBuilt(code)) NotBuilt(request);
}

bool KeepsResults(DWORD code) { return code == 241 || code == 246 || code == 247; }

// Answers true when the request may go on.
bool PassesGate(RequestBlock* request) {
  DWORD code = request->FunctionCode;
  switch (request->PendingState) {
    case PENDING_RETURN: return false;
    case PENDING_ROWS:
      if (code == 23 || code == 52 || code == 56 || code == 71 || code == 112 || code == 241) return true;
      Fail999Text(request, 66);
      return false;
    case PENDING_SERVER:
      if (code == 71) return true;
      Fail999Text(request, 82);
      return false;
    default: return true;
  }
}

LONG FinalCode(LONG returnCode) {
  if (returnCode == 0) return 0;
  return returnCode == 1 || returnCode == 3 ? 100 : -1;
}

}  // namespace

extern "C" QV_EXPORT INT64 QV_DB_Rout(RequestBlock* request) {
  if (!request) return 0;
  DWORD code = request->FunctionCode;
  if (!KeepsResults(code)) {
    request->ReturnCode = 0;
    request->ResultValue = 0;
    request->MessageText[0] = 0;
  }
  if (!PassesGate(request)) return 0;
  SessionBlock* session = request->Session;
  if (!session || !session->ConnectionName || code == 241 || SwitchConnection(request)) Route(request);
  request->FinalSqlCode = FinalCode(request->ReturnCode);
  return 0;
}
