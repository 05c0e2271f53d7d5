/*
 * Calls the library's entry point QV_DB_Rout with one function code after another and checks the
 * answers in the request record. The tests fill the argument fields by hand, call Rout and read
 * the return code, result, message and final SQL code from the same record, so what one call
 * leaves is the starting state of the next. Requests that need a session come after SetDbParm; no
 * test here connects to a server. The last tests turn request_codes.inc into a table and hold the
 * rows without a handler against the library's answers.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "session.h"
#include "win32/msgbox.h"

namespace {

using Dispatch = RequestTest;

TEST_F(Dispatch, NullRequestReturnsAtOnce) { EXPECT_EQ(QV_DB_Rout(nullptr), 0); }

// MAKEINTRESOURCEA makes GetProcAddress look up a number instead of a name. Callers that link by
// ordinal depend on these numbers, so they must not move when exports are added.
TEST(Exports, ByTheirOrdinals) {
  HMODULE library = GetModuleHandleW(u"qvifx.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(1))),
            reinterpret_cast<void*>(&QV_DB_Rout));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(9))),
            reinterpret_cast<void*>(&DllRegisterServer));
  EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCEA(8)), nullptr);
  EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCEA(10)), nullptr);
}

TEST_F(Dispatch, EntryClearsTheResultFieldsExceptForTheKeepingCodes) {
  // Codes 241, 246 and 247 keep the return code, result and message of the call before; the others
  // start from cleared fields.
  struct Case {
    DWORD code;
    bool kept;
  } cases[] = {{0, false}, {500, false}, {11, false}, {241, true}, {246, true}, {247, true}};
  for (const Case& c : cases) {
    request_->ReturnCode = 5;
    request_->ResultValue = 7;
    lstrcpyW(request_->MessageText, u"earlier");
    request_->FinalSqlCode = 42;
    Rout(c.code);
    EXPECT_EQ(request_->ReturnCode, c.kept ? 5 : 0) << c.code;
    EXPECT_EQ(request_->ResultValue, c.kept ? 7 : 0) << c.code;
    EXPECT_EQ(Message(), c.kept ? "earlier" : "") << c.code;
    // The final code is worked out anew even for the keeping codes: a kept return code of 5 gives
    // -1 and a cleared one gives 0, so the 42 never survives.
    EXPECT_EQ(request_->FinalSqlCode, c.kept ? -1 : 0) << c.code;
  }
}

TEST_F(Dispatch, PendingGate) {
  // Pending rows let code 52 through but not 1, and a pending server refuses 52 as well. The last
  // row expects an empty message straight after a refusal, so the result fields are cleared before
  // the gate decides.
  struct Case {
    DWORD pending, code;
    LONG returnCode;
    const char* message;
  } cases[] = {
      {PENDING_ROWS, 52, 0, ""},
      {PENDING_ROWS, 1, 999, "Only the cancel command is allowed when the rows are pending."},
      {PENDING_SERVER, 52, 999, "Only the cancel command is allowed when the response from the server is pending."},
      {PENDING_SERVER, 56, 999, "Only the cancel command is allowed when the response from the server is pending."},
      {PENDING_RETURN, 119, 0, ""},
  };
  for (const Case& c : cases) {
    request_->PendingState = c.pending;
    request_->FinalSqlCode = 42;
    Rout(c.code);
    EXPECT_EQ(request_->ReturnCode, c.returnCode) << c.pending << "/" << c.code;
    EXPECT_EQ(Message(), c.message) << c.pending << "/" << c.code;
    // Only the first case reaches its handler, which shows in the 42 being replaced. Code 119
    // would otherwise answer 30.
    bool dispatched = c.pending == PENDING_ROWS && c.code == 52;
    EXPECT_EQ(request_->FinalSqlCode, dispatched ? 0 : 42) << "refusals keep the final code";
    EXPECT_EQ(request_->ResultValue, 0) << "code 119 is not answered while returning";
  }
}

// The final code follows the return code: 0 gives 0, 3 gives 100, the SQL code for no more rows,
// and 999 gives -1.
TEST_F(Dispatch, FinalCodeFromTheReturnCode) {
  Rout(96);
  EXPECT_EQ(request_->ReturnCode, 3);
  EXPECT_EQ(request_->FinalSqlCode, 100);
  Rout(DBF_LIST_DATABASES);  // without a session: 999
  EXPECT_EQ(request_->ReturnCode, 999);
  EXPECT_EQ(request_->FinalSqlCode, -1);
}

TEST_F(Dispatch, ConstantAnswers) {
  struct Case {
    DWORD code;
    INT64 result;
  } cases[] = {{119, 30}, {122, 128}, {123, 8}, {124, 21}, {125, 16}, {77, 1}, {131, 1}, {381, 1},
               {280, 1},  {344, 1},   {57, 0},  {192, 0},  {11, 0},   {52, 0}, {247, 0}, {195, 1}};
  for (const Case& c : cases) {
    Rout(c.code);
    EXPECT_EQ(request_->ResultValue, c.result) << c.code;
    EXPECT_EQ(request_->ReturnCode, 0) << c.code;
  }
  // Request 106 hands its second argument back as the result.
  request_->SecondArgument = 1234;
  EXPECT_EQ(Rout(106)->ResultValue, 1234);
}

// The lists are arrays of text pointers that end with a pointer to an empty text, not with a null
// pointer. That is why the loop looks at the first character of each text.
std::vector<std::u16string> StaticList(INT64 address) {
  std::vector<std::u16string> texts;
  for (const WCHAR* const* text = reinterpret_cast<const WCHAR* const*>(address); **text; ++text)
    texts.push_back(*text);
  return texts;
}

TEST_F(Dispatch, StaticTextLists) {
  using L = std::vector<std::u16string>;
  EXPECT_EQ(StaticList(Rout(28)->ResultValue),
            (L{u"avg( )", u"max( )", u"min( )", u"sum( )", u"count(*)", u"count( )"}));
  EXPECT_EQ(StaticList(Rout(29)->ResultValue).size(), 16u);
  EXPECT_EQ(StaticList(Rout(283)->ResultValue),
            (L{u"CURRENT", u"DBSERVERNAME", u"NULL", u"SITENAME", u"TODAY", u"USER"}));
  EXPECT_EQ(StaticList(Rout(184)->ResultValue), (L{u"into"}));
  EXPECT_EQ(StaticList(Rout(186)->ResultValue), (L{u"outer"}));
}

TEST_F(Dispatch, SystemTableRule) {
  // Owner SYSTEM is enough by itself, whatever the table. The table name is compared with regard
  // to case: qvcattbl counts and QVCATTBL does not.
  struct Case {
    const char16_t *table, *owner;
    INT64 result;
  } cases[] = {
      {u"orders", u"SYSTEM", 1}, {u"qvcattbl", u"sales", 1}, {u"QVCATTBL", u"sales", 0}, {u"orders", u"sales", 0}};
  for (const Case& c : cases) {
    request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(c.table));
    request_->ThirdArgument = const_cast<char16_t*>(c.owner);
    EXPECT_EQ(Rout(42)->ResultValue, c.result) << qv::text::ToUtf8(c.table);
  }
}

TEST_F(Dispatch, QuoteDottedName) {
  // The caller supplies the output buffer, which must be larger than the name: a.b has 3
  // characters and its quoted form has 7 plus the terminator.
  WCHAR out[32];
  std::u16string name = u"a.b";
  request_->MainText = name.data();
  request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(out));
  Rout(172);
  EXPECT_EQ(std::u16string(out), u"\"a\".\"b\"");
}

TEST_F(Dispatch, NativeJoinText) {
  SetDbParm(u"OJSyntax='QV'");
  WCHAR out[64];
  struct Case {
    const char16_t* fourth;
    const char16_t* expected;
  } cases[] = {{u"t1", u"t1  outer t2"}, {u"t3", u"t1 outer t2 "}};
  for (const Case& c : cases) {
    // The request takes five pointers: two tables, the join word, a further table name and the
    // buffer for the result. When the fourth equals the first, the spare blank comes before the
    // join word, otherwise at the end. The blanks are part of the expected text.
    const WCHAR* join[5] = {u"t1", u"t2", u"outer", c.fourth, out};
    request_->MainText = join;
    Rout(84);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
}

TEST_F(Dispatch, AnsiJoinTextGoesToTheRuntime) {
  // An empty text leaves OJSyntax at 1, so the same request 84 now writes the standard form, with
  // the given words in front of JOIN.
  SetDbParm(u"");
  WCHAR out[64] = {};
  const WCHAR* join[5] = {u"t1", u"t2", u"left outer", u"t1", out};
  request_->MainText = join;
  Rout(84);
  EXPECT_EQ(std::u16string(out), u"t1 left outer JOIN t2");
}

TEST_F(Dispatch, OuterJoinCheck) {
  SetDbParm(u"");
  // The word is caught in lower or upper case with a blank on both sides. A comma directly before
  // it, or the spelling Outer, lets the text pass.
  struct Case {
    const char16_t* text;
    LONG returnCode;
  } cases[] = {{u"select * from a,outer b", 0},
               {u"select * from a, Outer b ", 0},
               {u"from a, outer b where", 1},
               {u"from a, OUTER b where", 1}};
  for (const Case& c : cases) {
    request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(c.text));
    Rout(273);
    EXPECT_EQ(request_->ReturnCode, c.returnCode) << qv::text::ToUtf8(c.text);
    auto* buffer = reinterpret_cast<const WCHAR*>(request_->ResultValue);
    // The answer is the session's own statement buffer and not a copy, so it holds only until that
    // buffer is written again.
    EXPECT_EQ(buffer, request_->Session->StatementBuffer);
    EXPECT_EQ(std::u16string(buffer).rfind(u"Cannot convert Outer Join syntax.\n", 0) == 0, c.returnCode == 1);
  }
}

TEST_F(Dispatch, LimitsOnlyFromVersionFive) {
  SetDbParm(u"");
  unsigned char record[24];
  request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(record));
  for (WORD major : {4, 5}) {
    // The 0xee filling shows which bytes were written: for version 4 the record must come back
    // untouched.
    std::memset(record, 0xee, sizeof record);
    request_->Session->ServerMajor = major;
    Rout(249);
    EXPECT_EQ(request_->ResultValue, major >= 5 ? 1 : 0);
    INT64 bytes = 0, columns = 0;
    // The 8-byte value at offset 4 is not aligned for an INT64, so it is copied out instead of
    // being read through a pointer.
    std::memcpy(&bytes, record + 4, 8);
    std::memcpy(&columns, record + 16, 8);
    EXPECT_EQ(record[0], major >= 5 ? 0 : 0xee);
    EXPECT_EQ(bytes, major >= 5 ? 0x10000 : INT64(0xeeeeeeeeeeeeeeeeull));
    if (major >= 5) {
      EXPECT_EQ(columns, 0x7fff);
    }
  }
}

// DelimitIdentifier=Yes clears QuoteOwner, and the owner then comes back without its single
// quotes.
TEST_F(Dispatch, CatalogOwnerQuotedUnlessIdentifiersAreDelimited) {
  SetDbParm(u"QVCatalogOwner=dbo");
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(Rout(94)->ResultValue)), u"'dbo'");
  SetDbParm(u"QVCatalogOwner=dbo,DelimitIdentifier=Yes");
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(Rout(94)->ResultValue)), u"dbo");
}

TEST_F(Dispatch, SessionAnswers) {
  EXPECT_EQ(Rout(195)->ResultValue, 1) << "no session";
  EXPECT_EQ(Rout(194)->ResultValue, 1);
  SetDbParm(u"DATETIMEALLOWED=1,DISABLEBIND=1,OJSyntax=ansi");
  request_->Session->ServerMajor = 4;
  EXPECT_EQ(Rout(195)->ResultValue, 0);
  EXPECT_EQ(Rout(194)->ResultValue, 0);
  EXPECT_EQ(Rout(223)->ResultValue, 0);
  EXPECT_EQ(Rout(183)->ResultValue, 1);
  EXPECT_EQ(Rout(272)->ResultValue, 0);
  // Request 226 answers through SecondArgument, not ResultValue.
  Rout(226);
  EXPECT_EQ(request_->SecondArgument, INT64(reinterpret_cast<intptr_t>(request_->Session)));
  SetDbParm(u"");
  EXPECT_EQ(Rout(223)->ResultValue, 2);
}

TEST_F(Dispatch, RowsAffectedPrefersTheSavedCount) {
  SetDbParm(u"");
  // A saved count is used once: the flag is in the request, the number in the session, and reading
  // clears both. After that the count comes from sqlerrd[2], or from sqlerrd[0] when a procedure
  // has just run, and that mark is also cleared by the reading.
  request_->RowCountSaved = 1;
  request_->Session->SavedRowCount = 17;
  EXPECT_EQ(Rout(38)->ResultValue, 17);
  EXPECT_EQ(request_->RowCountSaved, 0);
  EXPECT_EQ(request_->Session->SavedRowCount, 0);
  EsqlSqlca()->sqlerrd[0] = 5;
  EsqlSqlca()->sqlerrd[2] = 9;
  EXPECT_EQ(Rout(38)->ResultValue, 9);
  request_->Session->ProcedureExecuted = 1;
  EXPECT_EQ(Rout(38)->ResultValue, 5);
  EXPECT_EQ(request_->Session->ProcedureExecuted, 0);
}

TEST_F(Dispatch, FreeStatementReleasesPendingParameterValues) {
  SetDbParm(u"");
  // The records live on the test's stack and only their values come from the request heap. The
  // second record has nothing to release and must be passed over. The request frees the values and
  // leaves the list itself to the caller.
  ParamRecord first = {}, second = {};
  first.Value = HeapAllocIn(heap_, 0, 16);
  first.NarrowCopy = static_cast<char*>(HeapAllocIn(heap_, 0, 8));
  QvList* list = ListCreate();
  ListAppend(list, &first);
  ListAppend(list, &second);
  request_->Session->ParamsPending = 1;
  request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(list));
  Rout(246);
  EXPECT_EQ(first.Value, nullptr);
  EXPECT_EQ(static_cast<char*>(first.NarrowCopy), nullptr);
  EXPECT_EQ(request_->Session->ParamsPending, 0);
  ListDestroy(list);
}

struct Row {
  DWORD code;
  const char* name;
  enum Kind { Handler, Constant, Nothing, NotBuilt } kind;
  INT64 value;
};

// Each macro turns a line of the table into a Row. The handler argument is dropped, so no handler
// has to be declared here.
const Row kRows[] = {
#define QV_REQUEST(code, name, handler) {code, #name, Row::Handler, 0},
#define QV_ANSWER(code, name, value) {code, #name, Row::Constant, value},
#define QV_NOOP(code, name) {code, #name, Row::Nothing, 0},
#define QV_NOT_BUILT(code, name) {code, #name, Row::NotBuilt, 0},
#include "request_codes.inc"
};

TEST(RequestCodes, AscendAndAreNamedAfterTheirCodeWhereTheyHaveNoNameOfTheirOwn) {
  // Strictly rising codes also rule out duplicates.
  for (size_t i = 1; i < std::size(kRows); ++i) EXPECT_LT(kRows[i - 1].code, kRows[i].code) << kRows[i].name;
  for (const Row& row : kRows) {
    std::string name = row.name;
    if (name.find("DBF_QUERY_") == 0 || name.find("DBF_NOOP_") == 0) {
      // The number after the last underscore must be the code itself: a name ending in _119 has to
      // stand at code 119.
      EXPECT_EQ(name.substr(name.rfind('_') + 1), std::to_string(row.code));
    }
    if (row.kind == Row::Constant) {
      EXPECT_EQ(name.find("DBF_QUERY_"), 0u) << name;
    }
  }
  // Two codes are pinned by value, because the checks above would still pass if named rows were
  // renumbered in order.
  EXPECT_EQ(DBF_FETCH_NEXT, 56u);
  EXPECT_EQ(DBF_RENAME_INDEX, 389u);
}

TEST_F(Dispatch, EveryRowWithoutAHandlerAnswersAsTheTableSays) {
  for (const Row& row : kRows) {
    // Handlers need arguments and often a session, so they have tests of their own.
    if (row.kind == Row::Handler) continue;
    request_->ReturnCode = 0;  // 241 and 247 keep what an earlier row left
    request_->ResultValue = 0;
    Rout(row.code);
    bool notBuilt = row.kind == Row::NotBuilt;
    EXPECT_EQ(request_->ReturnCode, notBuilt ? 999 : 0) << row.name;
    EXPECT_EQ(request_->FinalSqlCode, notBuilt ? -1 : 0) << row.name;
    if (notBuilt) {
      EXPECT_NE(Message().find("(function code " + std::to_string(row.code) + ")"), std::string::npos) << row.name;
    }
    if (row.kind == Row::Constant) {
      EXPECT_EQ(request_->ResultValue, row.value) << row.name;
    }
  }
}

TEST_F(Dispatch, CodesWithoutARowDoNothing) {
  for (DWORD code : {18u, 24u, 250u, 385u, 390u, 1000u, 0xffffffffu}) {
    // Checks the test's own list first: a code that later gets a row fails here, not in the
    // answers below.
    ASSERT_FALSE(std::any_of(std::begin(kRows), std::end(kRows), [&](const Row& row) { return row.code == code; }));
    request_->ResultValue = 7;
    Rout(code);
    EXPECT_EQ(request_->ReturnCode, 0) << code;
    EXPECT_EQ(request_->ResultValue, 0) << code;
    EXPECT_EQ(request_->FinalSqlCode, 0) << code;
  }
}

}  // namespace
