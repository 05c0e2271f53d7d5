// Stored procedures in the catalog: the list, a procedure's source text, and the parameters and
// return type its declaration gives.
#include <cstring>
#include <string>

#include "codeset.h"
#include "records.h"
#include "session.h"
#include "types.h"

namespace {

// 128 characters and the terminator.
constexpr int kNameField = 129;
constexpr int kPieceBytes = 257;  // sysprocbody.data is char(256)
constexpr int MODE_OPEN = 256;
const ifx_fetchspec_t kFetchNext = {0, 1, 0, 0};

// Each statement text has a cursor name of its own; the two lists differ in their columns and so
// do not share one.
char kListCursor[] = "proccursor";
char kListCursorWithKind[] = "proccursor1";
char kIdCursor[] = "procidcursor";
char kTextCursor[] = "proctextcursor";

int SqlCode() { return *EsqlSqlCode(); }

// Runs a static cursor over its rows; `row` is called for each; answers the ending code (100
// after the last row, the cursor closed and freed then).
template <typename Row>
int EachRow(const char* cursor, const char* text, Row row) {
  // Host variables must be registered before the call. Each fetch overwrites the same output
  // buffers, so `row` has to copy what it wants to keep.
  int declared = EsqlDeclareStaticCursor(cursor, text);
  void* handle = declared == 0 ? EsqlFindCursor(1, cursor, MODE_OPEN) : nullptr;
  if (declared != 0 || EsqlOpenCursor(1, handle, nullptr, nullptr, nullptr, 0, 0) != 0) {
    // Read before the cleanup below, whose own calls may set another code.
    int code = SqlCode();
    if (declared == 0) EsqlFreeCursor(cursor);
    ForgetHostVariables();
    return code;
  }
  int code;
  while ((code = EsqlFetch(1, handle, nullptr, nullptr, 0, &kFetchNext)) == 0) row();
  KeepingStatus([=] {
    if (EsqlCloseCursor(1, handle) == 0) EsqlFreeCursor(cursor);
  });
  // The registered variables are addresses of the calling function's locals, so they must be
  // dropped before that function returns.
  ForgetHostVariables();
  return code;
}

// The end of a catalog read: 100 is no error; others are reported. The read transaction ends.
void EndRead(RequestBlock* request, int code) {
  // Puts the loop's ending code back first, since MapNativeError gets no code as an argument and
  // closing the cursor came in between.
  if (code != 0 && code != 100) {
    *EsqlSqlCode() = code;
    MapNativeError(request);
  }
  // CommitWork works on the same request and may overwrite ReturnCode. An error of the read is put
  // back; without one, the commit's own result stands.
  LONG reported = request->ReturnCode;
  CommitWork(request);
  if (reported != 0) request->ReturnCode = reported;
}

// The copy lives in the request's heap and is released with RequestFree.
WCHAR* RequestCopy(RequestBlock* request, const WCHAR* text) {
  return HeapStrDup(request->RequestHeap, RequestTag(request), text);
}

const WCHAR* TableOwnerOf(const RequestBlock* request) { return Load<const WCHAR*>(request->TableOwner); }

// The text rebuilt with CR LF after every line, the last one too.
std::u16string WithCrLf(const std::u16string& text) {
  // "a\nb\r\n" becomes "a\r\nb\r\n": the first pass ends at the lone LF, the second at the pair,
  // and then the text is used up. An empty text still gives one CR LF, as the loop body runs
  // before its test.
  std::u16string out;
  size_t at = 0;
  do {
    size_t end = text.find_first_of(u"\r\n", at);
    out += text.substr(at, end == text.npos ? text.npos : end - at);
    out += u"\r\n";
    if (end == text.npos) break;
    // CR LF counts as one line end; taken singly it would add an empty line.
    at = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
  } while (at < text.size());
  return out;
}

std::u16string ProcedureSource(RequestBlock* request, const std::string& narrow) {
  WCHAR* wide = ToWideN(request->Session->Converter, narrow.c_str(), -1, 0);
  std::u16string text = wide ? wide : u"";
  FreeConverted(request->Session->Converter, wide);
  // Only the end of the whole text is trimmed: a blank that ends a piece belongs to the text.
  while (!text.empty() && text.back() == u' ') text.pop_back();
  size_t last = text.find_last_not_of(u" \t\r\n");
  // The closing semicolon is replaced by a blank instead of being removed, so the line ends behind
  // it keep their places.
  if (last != text.npos && text[last] == u';') text[last] = u' ';
  return WithCrLf(text);
}

// ---- the declaration ---------------------------------------------------------------------------

bool IsBlank(WCHAR c) { return c == u' '; }
// Skips spaces alone. The declaration's tabs and line ends are turned into spaces by
// ScanDeclaration before this is used on it.
const WCHAR* SkipBlanks(const WCHAR* text) {
  while (IsBlank(*text)) ++text;
  return text;
}
bool EndsTypeWord(WCHAR c) { return !c || c == u' ' || c == u'(' || c == u')' || c == u','; }

// The type rule: a type word, and a length after an opening parenthesis.
void ReadType(const WCHAR* text, LONG* hostType, LONG* length) {
  // For "char (20)" the word is "char" and the length 20; for "decimal(10,2)" the digits stop at
  // the comma and the length is 10; "integer" has none.
  const WCHAR* end = text;
  while (!EndsTypeWord(*end)) ++end;
  std::u16string word(text, size_t(end - text));
  while (*end && *end != u'(' && *end != u')' && *end != u',') ++end;
  LONG read = 0;
  if (*end == u'(')
    for (const WCHAR* digit = SkipBlanks(end + 1); *digit >= u'0' && *digit <= u'9'; ++digit)
      read = read * 10 + (*digit - u'0');
  *length = 0;
  TypeNameToHostType(word.c_str(), hostType, length);
  // A length written in the declaration replaces the one TypeNameToHostType gave; without one, or
  // with zero, that one stays.
  if (read) *length = read;
}

// Answers the position behind the word, or null. It is a plain search that also matches inside a
// longer word, and it compares exact case, which is why the text is made lower case first.
const WCHAR* FindWord(const WCHAR* text, const char16_t* word) {
  std::u16string_view view(text);
  size_t at = view.find(word);
  return at == view.npos ? nullptr : text + at + std::char_traits<char16_t>::length(word);
}

void ReadReturnType(const WCHAR* clause, ProcedureRecord* record) {
  const WCHAR* type = FindWord(clause, u"returning ");
  if (!type) type = FindWord(clause, u"returns ");
  if (!type) return;
  // "returning references text" moves on to "text", so the type is read and not the keyword.
  if (const WCHAR* referenced = FindWord(type, u"references ")) type = referenced;
  LONG length;
  ReadType(SkipBlanks(type), &record->ReturnHostType, &length);
}

// The parameter list split at its commas outside parentheses.
std::vector<std::u16string> SplitParameters(const WCHAR* list) {
  // Starts with one part, so even an empty list gives one. "a char(5), b decimal(10,2)" gives two
  // parts, because the comma in (10,2) is met at level 1.
  std::vector<std::u16string> parts(1);
  int level = 0;
  for (const WCHAR* c = list; *c; ++c) {
    if (*c == u'(') ++level;
    if (*c == u')' && level > 0) --level;
    if (*c == u',' && level == 0) parts.emplace_back();
    else parts.back() += *c;
  }
  return parts;
}

// Moves the caller's position behind the word; an empty answer means the text has ended.
std::u16string NextWord(const WCHAR*& at) {
  at = SkipBlanks(at);
  const WCHAR* start = at;
  while (*at && !IsBlank(*at)) ++at;
  return std::u16string(start, size_t(at - start));
}

bool BeginsWithReferences(const WCHAR* text) {
  const char* word = "references ";
  // Setting bit 0x20 turns an ASCII capital into its small letter and leaves a space as it is, so
  // the trailing blank is compared as well.
  for (; *word; ++word, ++text)
    if (!*text || (*text | 0x20) != *word) return false;
  return true;
}

// One parameter into `record`; false on a syntax error.
bool ParseParameter(RequestBlock* request, const std::u16string& text, int number, ColumnRecord* record) {
  const WCHAR* at = text.c_str();
  std::u16string name = NextWord(at);
  if (name.empty()) return false;
  if (name == u"in" || name == u"out" || name == u"inout") {
    // "out" and "inout" both count as output. With no mode word, the first word is already the
    // name and IsOutput is left alone.
    record->IsOutput = name != u"in";
    name = NextWord(at);
    if (name.empty()) return false;
  }
  // The copy is made before the checks below can fail, so after a false answer the caller has to
  // free Name.
  record->Name = RequestCopy(request, name.c_str());
  record->ColumnNumber = number;
  at = SkipBlanks(at);
  if (BeginsWithReferences(at)) {
    // 11 is the length of "references " with its blank.
    at = SkipBlanks(at + 11);
    if (!*at) return false;
  }
  if (!*at) return false;
  ReadType(at, &record->HostType, &record->Length);
  return true;
}

void SyntaxError(RequestBlock* request) {
  ResetRequestStatus(request);
  LibraryFailure(request, u"Invalid procedure syntax.");
}

// Relies on ScanDeclaration having put a zero in place of the closing parenthesis; what follows
// the opening one is then exactly the parameter list. With nothing in it no list is created.
void ParseParameters(RequestBlock* request, const WCHAR* text) {
  const WCHAR* open = std::u16string_view(text).find(u'(') == std::u16string_view::npos
                          ? nullptr
                          : text + std::u16string_view(text).find(u'(');
  if (!open || !*SkipBlanks(open + 1)) return;
  auto* list = ListCreate();
  // The list is hung on the request before it is filled, so the parameters read ahead of a syntax
  // error remain reachable there.
  request->ResultColumnList = list;
  int number = 0;
  for (const std::u16string& part : SplitParameters(open + 1)) {
    auto* record = static_cast<ColumnRecord*>(RequestAlloc(request, sizeof(ColumnRecord)));
    if (!record) return LibraryFailure(request, u"Not Enough Memory For Informix");
    if (!ParseParameter(request, part, ++number, record)) {
      // This record has not joined the list yet, so it and its name are freed here.
      RequestFree(request, record->Name);
      RequestFree(request, record);
      return SyntaxError(request);
    }
    ListAppend(list, record);
  }
}

}  // namespace

// Works in place: comments, quoted text and line ends become blanks, and the parameter list's
// closing parenthesis becomes the terminator. "create function f(a int) returning int;" leaves
// "create function f(a int" and answers "returning int". For a procedure the answer is null,
// though the list is cut the same way.
WCHAR* ScanDeclaration(WCHAR* text, bool isFunction) {
  if (!text[0] || !text[1]) return nullptr;
  enum class Mode { Code, Block, Line, Brace, Quote } mode = Mode::Code;
  WCHAR quote = 0;
  WCHAR before = text[1];  // the character one back, as the text had it
  int level = 0;
  WCHAR* after = nullptr;  // behind the parameter list
  for (WCHAR* at = text + 2; *at; ++at) {
    // The loop writes blanks over the text, so two-character marks are recognised from this saved
    // original and not from at[-1].
    WCHAR back = before, c = *at;
    before = c;
    if (mode != Mode::Code) {
      *at = u' ';
      if ((mode == Mode::Block && back == u'*' && c == u'/') || (mode == Mode::Line && c == u'\n') ||
          (mode == Mode::Brace && c == u'}') || (mode == Mode::Quote && c == quote)) {
        mode = Mode::Code;
        before = 0;  // a closing mark opens nothing
      }
      continue;
    }
    if ((back == u'/' && c == u'*') || (back == u'-' && c == u'-')) {
      mode = c == u'*' ? Mode::Block : Mode::Line;
      // The mark's first character was passed as ordinary code one step earlier, so it is blanked
      // now.
      at[-1] = at[0] = u' ';
      before = 0;  // "/*/" is no comment of its own
    } else if (c == u'{') {
      mode = Mode::Brace, *at = u' ';
    } else if ((c == u'\'' || c == u'"') && at[-1] == u' ') {
      mode = Mode::Quote, quote = c, *at = u' ';
    } else if (c == u'\t' || c == u'\n' || c == u'\r') {
      *at = u' ';
    } else if (c == u'(') {
      ++level;
    } else if (c == u')' && (level > 1 || after)) {
      if (level > 0) --level;
    } else if (c == u')') {
      *at = 0;
      after = at + 1;
      level = 0;
      if (!isFunction) return nullptr;
    } else if ((c == u',' || c == u';') && after && level == 0) {
      *at = 0;
      return const_cast<WCHAR*>(SkipBlanks(after));
    }
  }
  // Without such an end mark the clause runs to the end of the text.
  return after ? const_cast<WCHAR*>(SkipBlanks(after)) : nullptr;
}

void ListProcedures(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!session) return;
  request->ReturnCode = 0;
  QvList* list = ListCreate();
  bool withKind = session->ServerMajor > 8;
  char name[kNameField] = {}, owner[kNameField] = {}, kind[4] = {};
  LONG procid = 0;
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  // The output variables are matched to the selected columns by position, so this order and the
  // select below must change together.
  EsqlAddOutputVar(CCHARTYPE, name, kNameField, nullptr);
  EsqlAddOutputVar(CCHARTYPE, owner, kNameField, nullptr);
  EsqlAddOutputVar(CLONGTYPE, &procid, 4, nullptr);
  if (withKind) EsqlAddOutputVar(CCHARTYPE, kind, sizeof kind, nullptr);
  const char* text = withKind ? "select procname , owner , procid , isproc from 'informix' . sysprocedures"
                              : "select procname , owner , procid from 'informix' . sysprocedures";
  bool failed = false;
  int code = EachRow(withKind ? kListCursorWithKind : kListCursor, text, [&] {
    auto* record = static_cast<ProcedureRecord*>(RequestAlloc(request, sizeof(ProcedureRecord)));
    // Leaves the lambda and not the loop: the remaining rows are still fetched, and the failure is
    // reported after the read has ended.
    if (!record) return void(failed = true);
    ToWide(session->Converter, record->Name, name, kNameField, 0);
    TrimText(record->Name, 0);
    record->ProcId = procid;
    WCHAR wideOwner[kNameField] = {};
    ToWide(session->Converter, wideOwner, owner, kNameField, 0);
    record->Owner = RequestCopy(request, TrimText(wideOwner, 0));
    // `kind` is filled by the four-column select alone; with the shorter one it stays empty and
    // the answer is 0.
    record->IsFunction = session->ServerMajor > 7 && kind[0] == 'f' ? 1 : 0;
    ListAppend(list, record);
  });
  EndRead(request, code);
  if (failed) LibraryFailure(request, u"Not Enough Memory For Informix");
  // An empty list and a failed read both end in a zero ResultValue; ReturnCode tells them apart.
  if (!list->head || request->ReturnCode != 0) {
    ListDestroy(list);
    list = nullptr;
  }
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(list));
}

void LookupProcedureId(RequestBlock* request, ProcedureRecord* record) {
  SessionBlock* session = request->Session;
  request->ReturnCode = 0;
  char name[kNameField] = {}, owner[kNameField] = {};
  ToNarrowInto(session->Converter, name, record->Name, kNameField);
  // The owner set for the request comes first, the login name second. With neither, the owner
  // stays empty in the comparison.
  const WCHAR* wideOwner = TableOwnerOf(request) ? TableOwnerOf(request) : request->LogId;
  if (wideOwner) ToNarrowInto(session->Converter, owner, wideOwner, kNameField);
  LONG procid = 0;
  EsqlBeginInputVars();
  // Registered in the order of the question marks: name, then owner.
  EsqlAddInputVar(CCHARTYPE, name, kNameField, nullptr, nullptr);
  EsqlAddInputVar(CCHARTYPE, owner, kNameField, nullptr, nullptr);
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CLONGTYPE, &procid, 4, nullptr);
  // No matching row leaves ProcId as it was, and code 100 is not treated as an error by EndRead.
  int code = EachRow(kIdCursor, "select procid from 'informix' . sysprocedures where procname = ? and owner = ?",
                     [&] { record->ProcId = procid; });
  EndRead(request, code);
}

void ReadProcedureText(RequestBlock* request) {
  SessionBlock* session = request->Session;
  auto* record = reinterpret_cast<ProcedureRecord*>(static_cast<intptr_t>(request->SecondArgument));
  if (!session || !record) return;
  request->ResultValue = 0;
  if (record->ProcId == 0) {
    // An empty owner is stored as null, which makes LookupProcedureId fall back to the login name.
    Store(request->TableOwner, record->Owner && record->Owner[0] ? record->Owner : static_cast<WCHAR*>(nullptr));
    LookupProcedureId(request, record);
    if (request->ReturnCode != 0) return;
  }
  LONG procid = record->ProcId;
  char piece[kPieceBytes] = {};
  std::string narrow;
  bool anyRow = false;
  EsqlBeginInputVars();
  EsqlAddInputVar(CLONGTYPE, &procid, 4, nullptr, nullptr);
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CCHARTYPE, piece, kPieceBytes, nullptr);
  // The pieces in their order; the characters of a piece's end may continue in the next one.
  int code = EachRow(
      kTextCursor, "select data from 'informix' . sysprocbody where procid = ? and datakey = 'T' order by seqno", [&] {
        // Bytes are collected over all rows and converted once, because converting piece by piece
        // would break a character split between two rows.
        narrow += piece;
        anyRow = true;
      });
  // Code 100 without a row gives a text of one CR LF. Rows followed by an error give the part read
  // so far, and EndRead then reports the error.
  if (code == 100 || anyRow) {
    std::u16string text = ProcedureSource(request, narrow);
    WCHAR* result = RequestCopy(request, text.c_str());
    request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(result));
  }
  EndRead(request, code);
}

// Reads the source, lowers its case, lets ScanDeclaration cut it, and reads the return type and
// the parameters from the two halves. The results go into the record and into ResultColumnList.
void ParseProcedureDeclaration(RequestBlock* request) {
  auto* record = reinterpret_cast<ProcedureRecord*>(static_cast<intptr_t>(request->SecondArgument));
  ResetRequestStatus(request);
  ReadProcedureText(request);
  auto* text = reinterpret_cast<WCHAR*>(static_cast<intptr_t>(request->ResultValue));
  // The source text is a working copy here, freed below, so its address must not stay behind as
  // the request's result.
  request->ResultValue = 0;
  if (!text || !record) return;
  // Keywords are compared in small letters. Parameter names come from the same text and are
  // therefore stored in small letters too.
  for (WCHAR* c = text; *c; ++c)
    if (*c >= u'A' && *c <= u'Z') *c = WCHAR(*c - u'A' + u'a');
  // Has to run before ParseParameters, which depends on the terminator it writes. `clause` points
  // into `text`, so it is used before the text is freed.
  WCHAR* clause = ScanDeclaration(text, record->IsFunction != 0);
  if (clause) ReadReturnType(clause, record);
  ParseParameters(request, text);
  RequestFree(request, text);
}
