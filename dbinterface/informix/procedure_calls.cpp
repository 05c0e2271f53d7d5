// Stored procedure calls: the runtime's "execute" text rewritten into EXECUTE PROCEDURE, and a
// call built from argument records with literal values, run, and its results given back.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalog_support.h"
#include "codeset.h"
#include "records.h"
#include "session.h"
#include "types.h"

namespace {

// CallProcedure prepares the call under the first name, and FetchResults opens a cursor under the
// second over it. Both names are fixed, so they must be freed again before another call uses them.
char kCallStatement[] = "spid";
char kCallCursor[] = "sp_curs";
// The state in which EsqlFindCursor looks a name up: open for the cursor to be closed, prepared
// for the statement to be described or executed.
constexpr int MODE_OPEN = 256, MODE_PREPARED = 257;
// Stored in ResultKind by BindOutput while the described type is still known, because binding then
// overwrites sqltype. FinishText reads the interval and money kinds back.
constexpr LONG KIND_INTERVAL = 8, KIND_MONEY = 9, KIND_BOOLEAN = 19;

// A tab is no blank here, though it does end a group number below.
bool IsLineBlank(WCHAR c) { return c == u' ' || c == u'\r' || c == u'\n'; }
bool EndsGroupNumber(WCHAR c) { return !c || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Copies by memcpy, so the runtime's buffer needs no alignment. A null Value gives zero; otherwise
// sizeof(T) bytes are read whatever ByteLength says, so the buffer must hold that many.
template <typename T>
T ValueOf(const ParamRecord* p) {
  T value{};
  if (p->Value) std::memcpy(&value, p->Value, sizeof value);
  return value;
}

// ---- DBF_BUILD_EXEC_PROCEDURE ---------------------------------------------------------------

// The name, owner quoted: o.p -> 'o'.p.
std::u16string QuotedName(const std::u16string& name) {
  size_t dot = name.find(u'.');
  if (dot == name.npos) return name;
  return u"'" + name.substr(0, dot) + u"'" + name.substr(dot);
}

// Handles two forms. "execute o.p 1, 2" gives "execute procedure 'o'.p( 1, 2);", the name ending
// at the first space. "execute p;1 5" gives "execute procedure p( 5);", the name ending at the
// semicolon and the group number dropped.
std::u16string ExecuteProcedureText(const std::u16string& text) {
  size_t semicolon = text.find(u';');
  std::u16string head = semicolon == text.npos ? text : text.substr(0, semicolon);
  size_t at = 0;
  while (at < head.size() && IsLineBlank(head[at])) ++at;
  // Seven characters are skipped without a look at what they are; the minimum keeps the position
  // inside a shorter text.
  at = std::min(head.size(), at + 7);  // the word execute
  while (at < head.size() && IsLineBlank(head[at])) ++at;
  size_t end = semicolon == text.npos ? std::min(head.find(u' ', at), head.size()) : head.size();
  std::u16string rest;
  if (semicolon == text.npos) {
    rest = head.substr(end);
  } else {
    // The end of the text counts as an end mark, so "p;1" stops at the text's size, where substr
    // still answers an empty string.
    size_t after = semicolon + 1;
    while (!EndsGroupNumber(after < text.size() ? text[after] : 0)) ++after;
    rest = text.substr(after);
  }
  return u"execute procedure " + QuotedName(head.substr(at, end - at)) + u"(" + rest + u");";
}

// ---- DBF_CALL_PROCEDURE: the call text --------------------------------------------------------

struct CallText {
  // The first failed append sets `failed` and turns later ones into no-ops, so callers append
  // freely and CallProcedure tests once at the end. The text belongs to the request heap and
  // CallProcedure frees it.
  RequestBlock* request;
  WCHAR* text = nullptr;
  bool failed = false;
  void Append(const WCHAR* more) {
    if (failed) return;
    WCHAR* grown = TextAppendString(request->RequestHeap, RequestTag(request), text, more);
    if (grown) text = grown;
    else failed = true;
  }
  void Append(WCHAR c) {
    if (failed) return;
    WCHAR* grown = TextAppendChar(request->RequestHeap, RequestTag(request), text, c);
    if (grown) text = grown;
    else failed = true;
  }
  void AppendNarrow(const char* more) {
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // wide character.
    for (; *more; ++more) Append(WCHAR(static_cast<unsigned char>(*more)));
  }
};

// A double in the runtime's general display format.
void FormatDoubleText(RequestBlock* request, CallText& call, double value) {
  unsigned char compiled[kCompiledFormatBytes];
  // The session's statement buffer serves as scratch space here and in AppendDateTime. That works
  // because the call text grows in a block of its own and is never kept in this buffer.
  WCHAR* buffer = request->Session->StatementBuffer;
  if (!CompileDisplayFormat(u"[GENERAL]", compiled) ||
      FormatNumberText(compiled, value, buffer, request->Session->StatementCapacity) < 0)
    return;
  call.Append(buffer);
}

void AppendQuotedText(RequestBlock* request, CallText& call, const ParamRecord* p) {
  auto* text = static_cast<const WCHAR*>(p->Value);
  // ByteLength includes the terminator: 12 bytes give (12 - 1) / 2 = 5 characters. A zero or
  // negative length gives an empty literal.
  size_t characters = p->ByteLength > 0 ? size_t((p->ByteLength - 1) / 2) : 0;
  std::u16string value = text ? std::u16string(text, qv::text::Length(text)).substr(0, characters) : u"";
  call.Append(u'\'');
  call.Append(SqlLiteral(request, value.c_str()).c_str());
  call.Append(u'\'');
}

void AppendDateTime(RequestBlock* request, CallText& call, DateTimeValue value) {
  FormatDateTimeLiteral(value, request->Session->StatementBuffer, request->Session->StatementCapacity);
  call.Append(request->Session->StatementBuffer);
}

// Writes one argument as a literal chosen by its host type. The integer cases fill `number` and
// share the append at the end; the others append for themselves and return.
void AppendProcedureArgument(RequestBlock* request, CallText& call, const ParamRecord* p) {
  char number[32];
  // NULL is written as a bare keyword; in quotes it would be a four-letter string. The test comes
  // first, so Value is not read for a null argument.
  if (p->Indicator == -1) return call.Append(u"NULL");
  switch (p->HostType) {
    case 2:
      // Verbatim text goes in as it stands, without quotes and without the cut to ByteLength.
      if (p->Verbatim) return call.Append(p->Value ? static_cast<const WCHAR*>(p->Value) : u"");
      return AppendQuotedText(request, call, p);
    case 3: return FormatDoubleText(request, call, ValueOf<double>(p));
    // Reads four bytes as a float and then widens it; reading it as a double would take eight.
    case 21: return FormatDoubleText(request, call, ValueOf<float>(p));
    case 5:
    // The casts here and below match the argument to its format letter, since the width of long
    // differs between platforms.
    case 22: std::snprintf(number, sizeof number, "%ld", long(ValueOf<int32_t>(p))); break;
    case 6: std::snprintf(number, sizeof number, "%d", int(ValueOf<int16_t>(p))); break;
    case 19: std::snprintf(number, sizeof number, "%u", unsigned(ValueOf<uint16_t>(p))); break;
    case 20: std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(ValueOf<uint32_t>(p))); break;
    case 23: std::snprintf(number, sizeof number, "%lld", static_cast<long long>(ValueOf<int64_t>(p))); break;
    case 7: {
      DateTimeValue value = ValueOf<DateTimeValue>(p);
      // A date argument may carry a leftover time of day; clearing it keeps that out of the
      // literal.
      value.Hour = value.Minute = value.Second = 0;
      value.Fraction = 0;
      return AppendDateTime(request, call, value);
    }
    case 8: {
      DateTimeValue value = ValueOf<DateTimeValue>(p);
      // A time argument gets a fixed date part for the same reason: whatever date the caller's
      // record holds is replaced.
      value.Year = 0;
      value.Month = 0;
      value.Day = 1;
      return AppendDateTime(request, call, value);
    }
    case 9: return AppendDateTime(request, call, ValueOf<DateTimeValue>(p));
    default: return;
  }
  call.AppendNarrow(number);
}

std::vector<ParamRecord*> Arguments(const RequestBlock* request) {
  std::vector<ParamRecord*> arguments;
  // The list's address travels as an integer in SecondArgument; zero means no arguments. Items
  // without a record are passed over and take no place in the call. The records stay the caller's.
  auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request->SecondArgument));
  for (QvListItem* item = list ? list->head : nullptr; item; item = item->next)
    if (item->record) arguments.push_back(static_cast<ParamRecord*>(item->record));
  return arguments;
}

// ---- DBF_CALL_PROCEDURE: results --------------------------------------------------------------

// Where one result of the call goes; `scratch` holds the client's form of the value when the
// runtime's buffer is not written by the client directly.
struct OutputBinding {
  // The record and the descriptor entry are borrowed; `scratch` is owned and goes back through
  // FreeBindings.
  ParamRecord* record;
  ifx_sqlvar_t* var;
  char* scratch = nullptr;
};

// The client's size of a value of a described type (text lengths with their terminator).
int ClientBytes(const ifx_sqlvar_t& var) {
  // SQLNONULL is a flag bit on top of the type, so it is masked off before any comparison; a NOT
  // NULL integer would otherwise land in the default case.
  switch (var.sqltype & ~SQLNONULL) {
    case SQLSMINT: return 2;
    case SQLINT:
    case SQLSERIAL:
    case SQLDATE:
    case SQLSMFLOAT: return 4;
    case SQLFLOAT:
    case SQLINT8:
    case SQLSERIAL8: return 8;
    case SQLDECIMAL:
    case SQLMONEY: return int(sizeof(dec_t));
    case SQLDTIME:
    case SQLINTERVAL: return int(sizeof(dtime_t));
    default: return var.sqllen + 1;
  }
}

bool IsTextType(int sqltype) {
  switch (sqltype & ~SQLNONULL) {
    case SQLCHAR:
    case SQLVCHAR:
    case SQLNCHAR:
    case SQLNVCHAR:
    case SQLLVARCHAR:
    // A boolean counts as text because the client delivers it in character form.
    case SQLBOOL: return true;
    default: return false;
  }
}

// A text argument's buffer grown to `bytes`, keeping its content.
bool GrowTextBuffer(RequestBlock* request, ParamRecord* p, INT64 bytes) {
  // The new block is allocated before the old one is freed, so a failure leaves the record as it
  // was. `bytes` must not be below the old ByteLength, which is copied whole. Value must come from
  // the request's heap, as it is freed there.
  auto* grown = static_cast<char*>(RequestAlloc(request, SIZE_T(bytes)));
  if (!grown) return false;
  if (p->Value && p->ByteLength > 0) std::memcpy(grown, p->Value, SIZE_T(p->ByteLength));
  RequestFree(request, p->Value);
  p->Value = grown;
  p->ByteLength = bytes;
  return true;
}

// Decides the form in which the client delivers one column and where it lands: straight in the
// record's buffer, or in scratch memory. ConvertOutputValue later branches on the same HostType,
// so a change to a case here needs its counterpart there.
void BindOutput(RequestBlock* request, OutputBinding& out, bool argument) {
  ParamRecord* p = out.record;
  ifx_sqlvar_t& var = *out.var;
  int described = var.sqltype & ~SQLNONULL;
  // The client writes 16 bits at the start of the wider Indicator field. ConvertOutputValue must
  // widen them before anyone reads the field.
  var.sqlind = reinterpret_cast<int16_t*>(&p->Indicator);
  switch (p->HostType) {
    case 2:
      if (described == SQLINTERVAL) p->ResultKind = KIND_INTERVAL;
      if (described == SQLMONEY) p->ResultKind = KIND_MONEY;
      // An interval's text may need more room than the caller gave. An output argument's buffer is
      // enlarged for it; the return record's is left at its size.
      if (argument && described == SQLINTERVAL && p->ByteLength < var.sqllen) GrowTextBuffer(request, p, var.sqllen);
      if (described == SQLBOOL) {
        // One character and its terminator.
        var.sqltype = SQLCHAR, var.sqllen = 2, p->ResultKind = KIND_BOOLEAN;
      } else {
        // The narrow text is fetched into the buffer that will hold the wide one, so it may take
        // half the bytes: a ByteLength of 40 allows 20 narrow bytes, which become at most 19 wide
        // characters and a terminator.
        var.sqltype = SQLVCHAR, var.sqllen = int32_t(p->ByteLength / 2);
      }
      var.sqldata = static_cast<char*>(p->Value);
      return;
    // The client converts to the wanted floating type itself and writes the final value, so
    // nothing is left to do after the fetch.
    case 3: var.sqltype = SQLFLOAT, var.sqllen = 8, var.sqldata = static_cast<char*>(p->Value); return;
    case 21: var.sqltype = SQLSMFLOAT, var.sqllen = 4, var.sqldata = static_cast<char*>(p->Value); return;
    case 23: var.sqltype = SQLVCHAR, var.sqllen = 80, var.sqldata = static_cast<char*>(p->Value); return;
    default:
      // The described type, fetched aside: the client's form may not fit the runtime's buffer.
      if (IsTextType(var.sqltype)) var.sqllen += 1;
      // Text types have had one added to sqllen already: a CHAR(10) has 11 now, ClientBytes
      // answers 12, and 13 bytes are allocated.
      out.scratch = static_cast<char*>(RequestAlloc(request, SIZE_T(ClientBytes(var)) + 1));
      var.sqldata = out.scratch;
      return;
  }
}

// Turns the client's narrow text into the record's wide text. `narrow` may be the record's own
// buffer, so the wide copy has to exist before that buffer is cleared.
void FinishText(RequestBlock* request, ParamRecord* p, const char* narrow) {
  SessionBlock* session = request->Session;
  auto* buffer = static_cast<WCHAR*>(p->Value);
  int characters = int(p->ByteLength / 2);
  if (!buffer || characters <= 0) return;
  WCHAR* wide = ToWideN(session->Converter, narrow, int(p->ByteLength) + 1, 0);
  std::memset(buffer, 0, SIZE_T(p->ByteLength));
  if (!wide) return;
  if (p->ResultKind == KIND_INTERVAL) ConvertTextCase(wide, 1);
  // Money text starts with a currency sign, which is skipped: "$12.50" becomes "12.50".
  const WCHAR* text = p->ResultKind == KIND_MONEY && wide[0] ? wide + 1 : wide;
  // Equal length is a cut too, as the terminator needs a place: 20 characters do not fit a 40-byte
  // buffer. lstrcpynW then copies 19 and ends the text.
  if (lstrlenW(text) >= characters) p->Indicator = p->ByteLength;  // cut to the buffer
  lstrcpynW(buffer, text, characters);
  // `text` points into `wide`, so this has to wait until the copy is done.
  FreeConverted(session->Converter, wide);
  if (session->TrimSpaces) TrimText(buffer, 0);
}

// The fixed-size runtime forms of the types the client's form is converted into.
SIZE_T RuntimeBytes(LONG hostType, int clientBytes) {
  switch (hostType) {
    case 4:
    case 17: return 16;
    case 7:
    case 8:
    case 9: return sizeof(DateTimeValue);
    default: return SIZE_T(clientBytes);
  }
}

// Second half of BindOutput, run after a successful fetch. Text and 64-bit integers are converted
// from the record's own buffer, floating values are already in place, and the rest come from
// scratch.
void ConvertOutputValue(RequestBlock* request, const OutputBinding& out) {
  ParamRecord* p = out.record;
  int16_t indicator;
  // Sign-extends the 16 bits the client wrote. Without this a null's -1 could be read as 65535 and
  // the test below would miss it.
  std::memcpy(&indicator, &p->Indicator, sizeof indicator);
  p->Indicator = indicator;
  if (indicator == -1) return;
  switch (p->HostType) {
    case 2: return FinishText(request, p, static_cast<const char*>(p->Value));
    case 3:
    case 21: return;
    case 23: {
      // The digits and the resulting number share p->Value, so the digits are copied out first.
      // The 81st byte stays zero and ends the string for strtoll.
      char digits[81] = {};
      if (p->Value) std::memcpy(digits, p->Value, 80);
      INT64 value = std::strtoll(digits, nullptr, 10);
      if (p->Value && p->ByteLength >= INT64(sizeof value)) std::memcpy(p->Value, &value, sizeof value);
      return;
    }
    default: break;
  }
  if (!out.scratch) return;
  if (p->HostType == 1) return FinishText(request, p, out.scratch);
  const ifx_sqlvar_t& var = *out.var;
  SIZE_T needed = RuntimeBytes(p->HostType, ClientBytes(var));
  SIZE_T room = p->ByteLength > 0 ? SIZE_T(p->ByteLength) : 0;
  // Never written past the runtime's buffer: a value that does not fit is cut and marked.
  if (needed > room) p->Indicator = p->ByteLength;
  if (!p->Value || room == 0) return;
  // The low byte of a decimal's sqllen is its scale: 0x1002 gives 2. 0xff marks a floating decimal
  // without a fixed scale and is passed on as -1.
  LONG scale = (var.sqllen & 0xff) == 0xff ? -1 : var.sqllen & 0xff;
  ConvertFetchedValue(request, p->Value, room, p->HostType, scale, var);
}

void FreeBindings(RequestBlock* request, std::vector<OutputBinding>& outputs) {
  for (OutputBinding& out : outputs) RequestFree(request, out.scratch);
}

void CloseCallCursor() {
  // A failed open leaves no open cursor to find, yet the name is still freed. KeepingStatus wraps
  // both calls because their outcome must not replace that of the call itself.
  KeepingStatus([] {
    if (void* cursor = EsqlFindCursor(1, kCallCursor, MODE_OPEN)) EsqlCloseCursor(1, cursor);
    EsqlFreeCursor(kCallCursor);
  });
}

// The call's results into the return record and the output arguments.
int FetchResults(RequestBlock* request, ifx_sqlda_t* area, const std::vector<ParamRecord*>& arguments) {
  // The return record takes the first column and the output arguments the next ones in order. With
  // four columns, a return record and two output arguments, columns 0 to 2 go to them and column 3
  // to a spare buffer. The caller has checked that there is at least one column.
  auto* result = static_cast<ParamRecord*>(request->FourthArgument);
  std::vector<OutputBinding> outputs;
  int next = 0;
  if (result) outputs.push_back({result, &area->sqlvar[next++]});
  for (ParamRecord* p : arguments)
    if (p->IsOutput && next < area->sqld) outputs.push_back({p, &area->sqlvar[next++]});
  for (size_t i = 0; i < outputs.size(); ++i) BindOutput(request, outputs[i], !(result && i == 0));
  // Described columns without a record of the caller still need somewhere to go.
  std::vector<std::vector<char>> spare;
  for (int i = next; i < area->sqld; ++i) {
    if (IsTextType(area->sqlvar[i].sqltype)) area->sqlvar[i].sqllen += 1;
    // Each inner vector keeps its block when `spare` grows, so the pointers put into the
    // descriptor stay valid. They must outlive the fetch below.
    spare.emplace_back(size_t(ClientBytes(area->sqlvar[i])) + 1);
    area->sqlvar[i].sqldata = spare.back().data();
    area->sqlvar[i].sqlind = nullptr;
  }
  int code = DeclareAndOpen(kCallCursor, kCallStatement);
  // One row is fetched. Finding none gives code 100, which is not zero, so it is reported like an
  // error and the return value becomes null.
  if (code == 0) code = FetchNextInto(kCallCursor, area);
  if (code != 0) {
    MapNativeError(request);
    if (result) result->Indicator = -1;
  }
  // Comes after MapNativeError, so the error is mapped before closing can disturb the client's
  // state.
  CloseCallCursor();
  if (code == 0)
    for (const OutputBinding& out : outputs) ConvertOutputValue(request, out);
  // Follows the conversion, which still reads the scratch buffers, and runs after a failed fetch
  // too.
  FreeBindings(request, outputs);
  return code;
}

}  // namespace

// Prepares the session's text without running it. The text is rewritten when it holds a semicolon
// or when ForceProcedureCall is set; otherwise it is prepared as given.
void BuildExecProcedure(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!StatementBufferOf(request)) return;
  session->ProcedureExecuted = 0;
  auto* mainText = static_cast<const WCHAR*>(request->MainText);
  std::u16string text = mainText ? mainText : u"";
  if (text.find(u';') != text.npos || Load<LONG>(request->ForceProcedureCall)) text = ExecuteProcedureText(text);
  if (!EnsureStatementCapacity(request, int(text.size()))) return;
  std::memcpy(session->StatementBuffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  char* name = IsCloned(session) ? session->StatementNameA : session->StatementNameB;
  char* narrow = ToNarrow(session->Converter, session->StatementBuffer, -1);
  EsqlPrepare(1, name, narrow ? narrow : "", 0, 0, -1, 0, 0);
  FreeConverted(session->Converter, narrow);
  if (SqlCode() != 0) MapNativeError(request);
  // Set after a failed prepare as well; the failure itself shows in the request's status.
  session->CurrentStatement = name;
}

// The procedure's name as the call writes it: a name, or its owner, bare or quoted, a full stop
// and the name, each checked as every name that goes into a statement. Trailing blanks, as a
// name of a CHAR column has them, are dropped.
bool CallName(RequestBlock* request, const WCHAR* given, std::u16string* out) {
  std::u16string name = given ? given : u"";
  // For a name of blanks alone find_last_not_of answers npos, and npos + 1 is 0, so the whole name
  // is erased.
  name.erase(name.find_last_not_of(u' ') + 1);
  // Searching for the last full stop keeps one inside a quoted owner with the owner: 'a.b'.p
  // splits into 'a.b' and p.
  size_t dot = name.rfind(u'.');
  std::u16string procedure = dot == name.npos ? name : name.substr(dot + 1);
  if (!CheckName(request, u"procedure name", procedure.c_str())) return false;
  if (dot == name.npos) {
    *out = procedure;
    return true;
  }
  std::u16string owner = name.substr(0, dot), quoted;
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  bool inQuotes = owner.size() >= 2 && owner.front() == u'\'' && owner.back() == u'\'';
  if (inQuotes) {
    // The owner is checked without its quotes, and the form CheckQuotableName gives back is what
    // goes between new ones.
    if (!CheckQuotableName(request, u"owner name", owner.substr(1, owner.size() - 2).c_str(), &quoted)) return false;
    *out = u"'" + quoted + u"'." + procedure;
    return true;
  }
  if (!CheckName(request, u"owner name", owner.c_str())) return false;
  *out = owner + u"." + procedure;
  return true;
}

// Builds the call with literal arguments, prepares and describes it, then takes one of two ways:
// through a cursor when columns are described, or a plain execute when there are none. The
// statement and its descriptor are freed at the end of both.
void CallProcedure(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!StatementBufferOf(request)) return;
  // Set before the name is checked, so it holds after a rejected name too.
  session->ProcedureExecuted = 1;
  std::u16string name;
  if (!CallName(request, static_cast<const WCHAR*>(request->ThirdArgument), &name)) return;
  std::vector<ParamRecord*> arguments = Arguments(request);
  CallText call{request};
  call.Append(u"execute procedure ");
  call.Append(name.c_str());
  call.Append(u'(');
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) call.Append(u',');
    AppendProcedureArgument(request, call, arguments[i]);
  }
  call.Append(u")");
  call.Append(u';');
  char* narrow = call.failed ? nullptr : ToNarrow(session->Converter, call.text, -1);
  // Freed whether or not the narrow copy succeeded; from here on `narrow` alone is used.
  RequestFree(request, call.text);
  if (!narrow) return LibraryFailure(request, u"Not Enough Memory For Informix");
  EsqlPrepare(1, kCallStatement, narrow, 0, 0, -1, 0, 0);
  FreeConverted(session->Converter, narrow);
  if (SqlCode() != 0) return MapNativeError(request);
  ifx_sqlda_t* area = nullptr;
  EsqlDescribe(1, EsqlFindCursor(1, kCallStatement, MODE_PREPARED), &area, 0);
  // After a describe a positive code names the kind of statement and is no error. It is cleared so
  // that the tests below take it as success.
  if (SqlCode() > 0) *EsqlSqlCode() = 0;
  int code = SqlCode();
  if (code == 0 && area && area->sqld > 0) {
    // FetchResults reports its own errors, so this branch does not map them again.
    code = FetchResults(request, area, arguments);
  } else if (code == 0) {
    EsqlExecutePrepared(1, EsqlFindCursor(1, kCallStatement, MODE_PREPARED), nullptr, nullptr, 0, 0);
    code = SqlCode();
    if (code != 0) MapNativeError(request);
  } else {
    MapNativeError(request);
  }
  // A failure to free the statement is reported when the call went well; otherwise the call's own
  // error stays.
  if (EsqlFreeCursor(kCallStatement) != 0 && code == 0) MapNativeError(request);
  if (area) EsqlFreeSqlda(area, 3);
}
