// Stored procedures through QV_DB_Rout: the rewritten execute text, calls with literal
// arguments and their results, the procedure list and text, and the declaration parser.
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "session.h"

namespace {

// One argument record of a call with its own value buffer.
struct Argument {
  ParamRecord record = {};
  // Holds the bytes that record.Value points to. A copied Argument would still point to the buffer
  // of its source, so the tests pass pointers instead.
  std::vector<unsigned char> buffer;
  // The size is what the callee may fill. Text arguments can start with 0 bytes, since Text makes
  // the buffer fit.
  Argument(LONG hostType, size_t bytes, bool output = false) : buffer(bytes, 0) {
    record.HostType = hostType;
    record.ByteLength = INT64(bytes);
    record.IsOutput = output ? 1 : 0;
    record.Value = buffer.data();
  }
  template <typename T>
  Argument& Set(T value) {
    // Copies the full size of T, so the buffer must have been created at least that large: 4 bytes
    // for a LONG, 12 for a DateTimeValue.
    std::memcpy(buffer.data(), &value, sizeof value);
    return *this;
  }
  Argument& Text(const std::u16string& text) {
    // Two bytes for each character and a terminator: "O'Neil's" has 8 characters and takes 18
    // bytes.
    buffer.assign((text.size() + 1) * 2, 0);
    std::memcpy(buffer.data(), text.c_str(), text.size() * 2);
    // The assignment may have moved the buffer, so the pointer and the length are set again.
    record.Value = buffer.data();
    record.ByteLength = INT64(buffer.size());
    return *this;
  }
  template <typename T>
  T Get() const {
    T value;
    // Copying the bytes avoids any demand on the alignment of the buffer.
    std::memcpy(&value, record.Value, sizeof value);
    return value;
  }
  // Reads up to the first zero character, so it suits terminated text results only.
  std::u16string Wide() const { return static_cast<const char16_t*>(record.Value); }
};

class Procedures : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    MakeDatabase("shop", "");
    Connect(u"shop");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // connection.
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
  }
  void TearDown() override {
    // Both lists are released here, before the base class takes down the request they were used
    // with.
    ListDestroy(list_);
    ListDestroy(static_cast<QvList*>(request_->ResultColumnList));
    RequestTest::TearDown();
  }
  static void Exec(const std::string& sql) {
    // Goes straight to the ESQL layer, not through a request, so request_ is left as it was. A
    // failed assertion leaves only this helper; the test itself continues.
    ASSERT_EQ(EsqlExecuteImmediate(sql.c_str()), 0) << sql << ": " << EsqlSqlca()->sqlcode;
  }
  // Request 248 takes the procedure name as third argument, the argument list as second and an
  // optional result record as fourth.
  RequestBlock* Call(const char16_t* name, std::vector<Argument*> arguments, Argument* result = nullptr) {
    ListDestroy(list_);
    list_ = ListCreate();
    // The list refers to the records inside the Argument objects, so values the call writes appear
    // in the caller's objects.
    for (Argument* a : arguments) ListAppend(list_, &a->record);
    // Kept in the fixture, because the request holds only a pointer to the text.
    name_ = name;
    request_->ThirdArgument = name_.data();
    request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(list_));
    request_->FourthArgument = result ? &result->record : nullptr;
    return Rout(248);
  }
  // A procedure row written straight into the catalog, for texts the client need not run.
  void StoreProcedure(int procid, const std::string& name, const std::string& text, bool function) {
    // Opens the database file on a second connection of its own, beside the one the requests use.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ + "/ol_test/shop.sqlite").c_str(), &db), SQLITE_OK);
    std::string sql = "INSERT INTO sysprocedures VALUES ('" + name + "', 'tester', " + std::to_string(procid) +
                      ", 'O', 0, 0, 0, 0, 0, '" + (function ? "f" : "t") + "')";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The body is cut into rows of 256 bytes, numbered from 0: 603 bytes give pieces of 256, 256
    // and 91. An empty text gives no row at all.
    for (size_t at = 0, seqno = 0; at < text.size(); at += 256, ++seqno) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO sysprocbody VALUES (?, 'T', ?, ?)", -1, &stmt, nullptr);
      sqlite3_bind_int(stmt, 1, procid);
      sqlite3_bind_int(stmt, 2, int(seqno));
      std::string piece = text.substr(at, 256);
      sqlite3_bind_text(stmt, 3, piece.c_str(), int(piece.size()), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
  }
  // Request 74 returns the address of the text as a number in ResultValue. A 0 becomes "<null>",
  // so that a comparison fails with a readable value and no null pointer is read.
  std::u16string Text(ProcedureRecord* record) {
    request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(record));
    Rout(74);
    auto* text = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(request_->ResultValue));
    return text ? text : u"<null>";
  }
  static ProcedureRecord Named(const char16_t* name, bool function = false) {
    ProcedureRecord record = {};
    // The extra character copies the terminator along; the name has to fit the record's array.
    std::memcpy(record.Name, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
    // -1 stands for no return type, so any other value seen later was set by the request.
    record.ReturnHostType = -1;
    record.IsFunction = function ? 1 : 0;
    return record;
  }

  QvList* list_ = nullptr;
  // Own the characters that request_ points to, so they have to stay unchanged until the request
  // has run.
  std::u16string name_, text_;
};

TEST_F(Procedures, AnExecuteTextBecomesExecuteProcedure) {
  Exec("create procedure myproc(a int, b char(5)) insert into items values (a, b); end procedure");
  struct Case {
    const char16_t* text;
    // With 0 the rewriting is shown for the form with a semicolon and number; 1 also rewrites a
    // plain "execute name arguments".
    LONG force;
    const char16_t* buffer;
  } cases[] = {
      {u"execute myproc;1 1, 'a'", 0, u"execute procedure myproc( 1, 'a');"},
      {u"\r\n  execute\r\n tester.myproc;12\t2, 'b'", 0, u"execute procedure 'tester'.myproc(\t2, 'b');"},
      {u"execute myproc 3, 'c'", 1, u"execute procedure myproc( 3, 'c');"},
      {u"execute myproc;1", 0, u"execute procedure myproc();"},
      {u"select id from items", 0, u"select id from items"},
  };
  // The digits after the semicolon are dropped and what follows goes between parentheses as it
  // stands: ";12", a tab and "2, 'b'" leave the tab in front of the 2. An owner before the name is
  // quoted, and a text that is no execute statement passes unchanged.
  for (const Case& c : cases) {
    text_ = c.text;
    request_->MainText = text_.data();
    Store(request_->ForceProcedureCall, c.force);
    Rout(75);
    EXPECT_EQ(request_->ReturnCode, 0) << Message();
    EXPECT_EQ(std::u16string(request_->Session->StatementBuffer), c.buffer);
    // After the prepare, the session's current statement is the one named by StatementNameB.
    EXPECT_EQ(std::string(request_->Session->CurrentStatement), request_->Session->StatementNameB);
  }
  // The first text runs as it was prepared.
  text_ = cases[0].text;
  request_->MainText = text_.data();
  Store(request_->ForceProcedureCall, LONG(0));
  EXPECT_EQ(Rout(75)->ReturnCode, 0) << Message();
  // Request 75 only prepares; this request runs the statement, and the row is looked up
  // afterwards.
  EXPECT_EQ(Rout(26)->ReturnCode, 0) << Message();
  // Starts at a value the query cannot return here, so the 1 must have come from the row.
  LONG value = -1;
  // Both variable lists are started afresh, so nothing bound by an earlier statement takes part in
  // the query.
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CLONGTYPE, &value, 4, nullptr);
  EXPECT_EQ(EsqlSelectInto("select id from items where name = 'a'"), 0);
  EXPECT_EQ(value, 1);
}

TEST_F(Procedures, ACallWithoutResultsRunsWithLiteralArguments) {
  Exec("create procedure addrow(n int, t varchar(30), m int) insert into items values (n + m, t); end procedure");
  Argument n(5, 4), t(2, 0), m(2, 0), result(5, 4);
  n.Set(LONG(40));
  t.Text(u"O'Neil's");
  m.Text(u"1 + 1");
  // A verbatim text goes into the call without quotes, so the server evaluates 1 + 1, and 40 + 2
  // gives the id 42 looked up below.
  m.record.Verbatim = 1;
  // Marker values: a procedure that returns nothing must leave both the value and the indicator
  // alone.
  result.Set(LONG(77));
  result.record.Indicator = 5;
  EXPECT_EQ(Call(u"addrow", {&n, &t, &m}, &result)->ReturnCode, 0) << Message();
  EXPECT_EQ(result.Get<LONG>(), 77);  // untouched
  EXPECT_EQ(result.record.Indicator, 5);
  char name[21] = {};
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CCHARTYPE, name, 21, nullptr);
  EXPECT_EQ(EsqlSelectInto("select name from items where id = 42"), 0);
  // The 8 characters are padded with 12 blanks to the 20 that fit before the terminator, and the
  // doubled quotes of the literal are single again.
  EXPECT_EQ(std::string(name), "O'Neil's" + std::string(12, ' '));
  // A NULL argument is NULL; the procedure's error is reported.
  t.record.Indicator = -1;
  // The same three arguments run again, so the second row with id 42 differs from the first only
  // in its NULL name.
  EXPECT_EQ(Call(u"addrow", {&n, &t, &m})->ReturnCode, 0) << Message();
  LONG count = 0;
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CLONGTYPE, &count, 4, nullptr);
  EXPECT_EQ(EsqlSelectInto("select count(*) from items where id = 42 and name is null"), 0);
  EXPECT_EQ(count, 1);
  // An error from the server gives a negative code, unlike the 999 of a name refused beforehand.
  EXPECT_LT(Call(u"nosuch", {&n})->ReturnCode, 0);
  EXPECT_NE(Message().find("SQL Error"), std::string::npos);
}

// The name is checked before the call is built; a text argument is escaped in the form the
// server receives (a fullwidth apostrophe is a quote in the ANSI code page).
TEST_F(Procedures, TheNameIsCheckedAndTextsEscapedAsTheServerReceivesThem) {
  Exec("create procedure addrow(n int, t varchar(30)) insert into items values (n, t); end procedure");
  Argument n(5, 4), t(2, 0);
  n.Set(LONG(7));
  // The fullwidth apostrophe and the wide space turn into a plain quote and a blank. Quotes have
  // to be doubled after that conversion, or this text would end its literal early.
  t.Text(u"\uFF07); drop\u3000items --");
  // The spoiled names cover parentheses, fullwidth forms, blanks inside a name or owner, a quote
  // within an owner and an empty name.
  for (const char16_t* name : {u"addrow(1, 'x'); drop table items; --", u"addrow\uFF08", u"a b", u"",
                               u"o\uFF07x.addrow", u"'o\uFF07x'.addrow", u"o x.addrow"}) {
    EXPECT_EQ(Call(name, {&n, &t})->ReturnCode, 999) << qv::text::ToUtf8(name);
    EXPECT_NE(Message().find("is not a valid name"), std::string::npos) << Message();
  }
  // An owner may be given bare or in quotes, and trailing blanks are accepted.
  for (const char16_t* name : {u"addrow", u"tester.addrow", u"'tester'.addrow", u"addrow   "})
    EXPECT_EQ(Call(name, {&n, &t})->ReturnCode, 0) << qv::text::ToUtf8(name) << Message();
  char name[31] = {};
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CCHARTYPE, name, 31, nullptr);
  // The four accepted calls insert equal rows; distinct folds them into the single row this form
  // of query needs.
  EXPECT_EQ(EsqlSelectInto("select distinct name from items where id = 7"), 0);
  // 17 characters and 13 blanks fill the 30 places before the terminator.
  EXPECT_EQ(std::string(name), "'); drop items --" + std::string(13, ' '));
}

TEST_F(Procedures, OneResultOfEachNumberKind) {
  Exec(
      "create procedure twice(n int, f float, r smallfloat, s smallint, b int8) returning float; "
      "return n * 2 + f + r + s + b; end procedure");
  // Each size belongs to its host type: 5 takes a LONG, 3 a double, 21 a float, 6 a SHORT and 23
  // an INT64.
  Argument n(5, 4), f(3, 8), r(21, 4), s(6, 2), b(23, 8), result(3, 8);
  n.Set(LONG(10));
  f.Set(0.25);
  // The suffix matters: a plain 0.5 is a double, and Set would copy 8 bytes into the 4-byte
  // buffer.
  r.Set(0.5f);
  s.Set(SHORT(-3));
  b.Set(INT64(10000000000));
  EXPECT_EQ(Call(u"twice", {&n, &f, &r, &s, &b}, &result)->ReturnCode, 0) << Message();
  // 10 * 2 + 0.25 + 0.5 - 3 + 10000000000 = 10000000017.75, so a lost or misread argument changes
  // the sum.
  EXPECT_DOUBLE_EQ(result.Get<double>(), 10000000017.75);
  EXPECT_EQ(result.record.Indicator, 0);
}

TEST_F(Procedures, LiteralArgumentsOfTheDateAndUnsignedKinds) {
  // Seven inputs, then six outputs passed as NULL; the results come back in column order.
  Exec(
      "create procedure echo(a date, b datetime year to second, c datetime hour to second, d int8, e int8, "
      "f int8, g int8, o1 int, o2 int, o3 int, o4 int, o5 int, o6 int) returning date, "
      "datetime year to second, datetime hour to second, int8, int8, int8, int8; "
      "return a, b, c, d, e, f, g; end procedure");
  Argument a(7, 12), b(9, 12), c(8, 12), d(19, 2), e(20, 4), f(22, 4), g(23, 8);
  a.Set(DateTimeValue{0, 124, 2, 5, 13, 14, 15, 0});  // the time of a date is not passed
  // Years count from 1900 and months from 0, so 124, 1, 29 is 29 February 2024, a leap day.
  b.Set(DateTimeValue{12345 * 100, 124, 1, 29, 13, 5, 9, 0});
  c.Set(DateTimeValue{0, 99, 7, 8, 7, 8, 9, 0});  // the date of a time is not passed
  // The largest unsigned 16-bit value; read as signed it would arrive as -1.
  d.Set(WORD(65535));
  // Lies above the range of a signed 32-bit number, so it also shows whether the value is taken as
  // unsigned.
  e.Set(ULONG(4000000000u));
  f.Set(LONG(-5));
  g.Set(INT64(-9000000000));
  // The first returned column goes to result and the other six to the outputs in list order. The
  // 64-bit values get buffers larger than the 8 bytes they fill.
  Argument result(7, 12), ob(9, 12, true), oc(8, 12, true), od(23, 80, true), oe(23, 80, true), of(23, 80, true),
      og(23, 80, true);
  // Marks the outputs as NULL on the way in, which fills the parameters o1 to o6 of the procedure.
  for (Argument* out : {&ob, &oc, &od, &oe, &of, &og}) out->record.Indicator = -1;
  ASSERT_EQ(Call(u"echo", {&a, &b, &c, &d, &e, &f, &g, &ob, &oc, &od, &oe, &of, &og}, &result)->ReturnCode, 0)
      << Message();
  DateTimeValue day = result.Get<DateTimeValue>();
  EXPECT_EQ(day.Year, 124);
  EXPECT_EQ(day.Month, 2);
  EXPECT_EQ(day.Day, 5);
  // A date comes back with this marker as its hour, because its time part was never sent.
  EXPECT_EQ(day.Hour, kNoTime);
  DateTimeValue stamp = ob.Get<DateTimeValue>();
  EXPECT_EQ(stamp.Month, 1);
  EXPECT_EQ(stamp.Day, 29);
  EXPECT_EQ(stamp.Hour, 13);
  EXPECT_EQ(stamp.Second, 9);
  DateTimeValue clock = oc.Get<DateTimeValue>();
  // The counterpart for a time: the date sent with it is gone and the year holds a marker.
  EXPECT_EQ(clock.Year, kNoDate);
  EXPECT_EQ(clock.Hour, 7);
  EXPECT_EQ(clock.Minute, 8);
  EXPECT_EQ(clock.Second, 9);
  EXPECT_EQ(od.Get<INT64>(), 65535);
  EXPECT_EQ(oe.Get<INT64>(), 4000000000);
  EXPECT_EQ(of.Get<INT64>(), -5);
  EXPECT_EQ(og.Get<INT64>(), -9000000000);
}

TEST_F(Procedures, OutputArgumentsOfEveryHostType) {
  std::string parameters;
  for (int i = 1; i <= 15; ++i) parameters += (i > 1 ? ", p" : "p") + std::to_string(i) + " int";
  // Carries on the same parameter list, p16 to p19, so that the declaration matches the 19
  // arguments below.
  for (int i = 16; i <= 19; ++i) parameters += ", p" + std::to_string(i) + " int";
  Exec("create procedure kinds(" + parameters +
       ") returning int, varchar(20), float, smallfloat, int8, date, "
       "datetime year to second, datetime hour to second, decimal(16,2), money(8,2), interval day to second, "
       "boolean, smallint, char(10), int, money(8,2), smallint, int, int; "
       "return 7, 'some text', 1.5, 2.5, 1234567890123, '2024-03-05', '2024-02-29 13:05:09', '13:05:09', 12.5, "
       "12.5, '5 10:20:30', 't', -3, 'abcdefghij', null, -7.25, 30000, 123456, -654321; end procedure");
  Argument result(5, 4), text(2, 42, true), dbl(3, 8, true), flt(21, 4, true), big(23, 80, true), date(7, 12, true),
      stamp(9, 12, true), time(8, 12, true), dec(4, 16, true), money(2, 42, true), span(2, 60, true), flag(2, 8, true),
      small(6, 2, true), cut(1, 8, true), none(5, 4, true), input(5, 4), cash(17, 16, true), unsigned16(19, 2, true),
      unsigned32(20, 4, true), long32(22, 4, true);
  // The one true input among the outputs. It takes no returned column: text and dbl get the second
  // and third, and flt, which follows it, gets the fourth, 2.5.
  input.Set(LONG(1));
  std::vector<Argument*> arguments = {&text, &dbl,  &input,      &flt,        &big,   &date,  &stamp,
                                      &time, &dec,  &money,      &span,       &flag,  &small, &cut,
                                      &none, &cash, &unsigned16, &unsigned32, &long32};
  for (Argument* a : arguments)
    if (a->record.IsOutput) a->record.Indicator = -1;  // passed as NULL
  ASSERT_EQ(Call(u"kinds", arguments, &result)->ReturnCode, 0) << Message();
  EXPECT_EQ(result.Get<LONG>(), 7);
  EXPECT_EQ(text.Wide(), u"some text");
  EXPECT_EQ(dbl.Get<double>(), 1.5);
  EXPECT_EQ(flt.Get<float>(), 2.5f);
  EXPECT_EQ(big.Get<INT64>(), 1234567890123);
  DateTimeValue d = date.Get<DateTimeValue>();
  EXPECT_EQ(d.Year, 124);
  EXPECT_EQ(d.Month, 2);
  EXPECT_EQ(d.Day, 5);
  DateTimeValue st = stamp.Get<DateTimeValue>();
  EXPECT_EQ(st.Year, 124);
  EXPECT_EQ(st.Month, 1);
  EXPECT_EQ(st.Day, 29);
  EXPECT_EQ(st.Hour, 13);
  EXPECT_EQ(st.Second, 9);
  DateTimeValue t = time.Get<DateTimeValue>();
  EXPECT_EQ(t.Year, kNoDate);
  EXPECT_EQ(t.Hour, 13);
  EXPECT_EQ(t.Minute, 5);
  // Room for the text form of both decimal results checked below.
  WCHAR decimal[40];
  // The value 12.5 comes back with the two decimals of decimal(16,2).
  EXPECT_EQ(std::u16string(DecimalToText(decimal, dec.buffer.data())), u"12.50");
  EXPECT_EQ(money.Wide(), u"12.50");  // the currency sign dropped
  EXPECT_EQ(money.record.ResultKind, 9);
  // Results received as text keep a mark of their server type in ResultKind: 9 for the money
  // value, 8 for the interval and 19 for the boolean.
  EXPECT_EQ(span.record.ResultKind, 8);
  EXPECT_NE(span.Wide().find(u"5 10:20:30"), std::u16string::npos) << qv::text::ToUtf8(span.Wide());
  EXPECT_EQ(flag.Wide(), u"t");
  EXPECT_EQ(flag.record.ResultKind, 19);
  EXPECT_EQ(small.Get<SHORT>(), -3);
  // Never written past a buffer: a longer text is cut and marked with the buffer's size.
  EXPECT_EQ(cut.Wide(), u"abc");
  EXPECT_EQ(cut.record.Indicator, 8);
  EXPECT_EQ(none.record.Indicator, -1);
  // It went in as -1, so the 0 shows that the call marked the value as present.
  EXPECT_EQ(text.record.Indicator, 0);
  // Here the money value goes to a decimal buffer, not to a text, and keeps its sign and two
  // decimals.
  EXPECT_EQ(std::u16string(DecimalToText(decimal, cash.buffer.data())), u"-7.25");
  EXPECT_EQ(unsigned16.Get<WORD>(), 30000);
  EXPECT_EQ(unsigned32.Get<ULONG>(), 123456u);
  EXPECT_EQ(long32.Get<LONG>(), -654321);
}

TEST_F(Procedures, TheListTheTextAndTheDeclaration) {
  Exec("create function half(a int, out b char(10)) returning decimal(16,2); return a / 2; end function");
  Exec("create procedure nothing() end procedure");
  // Cleared first, so that a request that delivers nothing is seen as a null list.
  request_->ResultValue = 0;
  Rout(73);
  // The address comes back as a number. Keeping it in list_ leaves the release to TearDown; half
  // points into this list and is used until the end of the declaration checks.
  list_ = reinterpret_cast<QvList*>(static_cast<intptr_t>(request_->ResultValue));
  ASSERT_NE(list_, nullptr) << Message();
  std::vector<std::u16string> names;
  ProcedureRecord* half = nullptr;
  for (QvListItem* item = list_->head; item; item = item->next) {
    auto* record = static_cast<ProcedureRecord*>(item->record);
    names.push_back(record->Name);
    if (names.back() == u"half") half = record;
    EXPECT_EQ(std::u16string(record->Owner), u"tester");
    EXPECT_GT(record->ProcId, 0);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"half", u"nothing"}));
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->IsFunction, 1);
  EXPECT_EQ(Text(half),
            u"create function half(a int, out b char(10)) returning decimal(16,2); return a / 2; end function\r\n");
  // Reset so that the 4 checked below, the host type of the decimal, can only come from the
  // parser.
  half->ReturnHostType = -1;
  request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(half));
  // Parses the declaration of the given procedure: the return type goes into the record, the
  // parameters into ResultColumnList.
  Rout(30);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(half->ReturnHostType, 4);
  auto* columns = static_cast<QvList*>(request_->ResultColumnList);
  ASSERT_NE(columns, nullptr);
  auto* a = static_cast<ColumnRecord*>(columns->head->record);
  auto* b = static_cast<ColumnRecord*>(columns->head->next->record);
  EXPECT_EQ(std::u16string(a->Name), u"a");
  EXPECT_EQ(a->HostType, 5);
  EXPECT_EQ(a->IsOutput, 0);
  EXPECT_EQ(std::u16string(b->Name), u"b");
  // Parameters are numbered from 1 in the order of the declaration.
  EXPECT_EQ(b->ColumnNumber, 2);
  EXPECT_EQ(b->HostType, 1);
  EXPECT_EQ(b->Length, 10);
  EXPECT_EQ(b->IsOutput, 1);
  // An empty database lists no procedures.
  Exec("drop procedure half");
  Exec("drop procedure nothing");
  Rout(73);
  // Having no procedures is no error: the list is 0 and the return code stays 0.
  EXPECT_EQ(request_->ResultValue, 0);
  EXPECT_EQ(request_->ReturnCode, 0);
}

TEST_F(Procedures, TheTextOfALongProcedureKeepsItsPiecesBlanks) {
  // 600 characters with a blank at character 512, where the third piece begins.
  std::string text = "create procedure long()\n  define x ";
  while (text.size() < 511) text += "a";
  // The loop stopped at 511 characters, so this blank has index 511, the last byte of the second
  // 256-byte piece. Trimming each piece would lose it.
  text += " int;";
  while (text.size() < 600) text += "b";
  ASSERT_EQ(text[511], ' ');
  // The three blanks added here do not appear in the expected text, so blanks at the very end are
  // cut.
  StoreProcedure(200, "long", text + "   ", false);
  ProcedureRecord record = Named(u"long");
  std::u16string user = u"tester";
  // The record carries no owner; this user is the owner that StoreProcedure writes into the
  // catalog row.
  request_->LogId = user.data();
  // The first line with its line feed has 24 characters. That line feed becomes CR LF, the rest
  // follows unchanged, and a closing CR LF is added.
  std::u16string expected = u"create procedure long()\r\n" + qv::text::FromUtf8(text.substr(24)) + u"\r\n";
  EXPECT_EQ(Text(&record), expected);
  // Reading the text also fills in the id of the procedure found.
  EXPECT_EQ(record.ProcId, 200);
  // A trailing ";" after the last word becomes a blank; lines end in CR LF.
  StoreProcedure(201, "semi", "line one\rline two\r\n\nend;  \n", false);
  ProcedureRecord semi = Named(u"semi");
  // A lone CR, a CR LF and a lone LF each end a line once. After "end" stand three blanks: one for
  // the semicolon and the two that followed it.
  EXPECT_EQ(Text(&semi), u"line one\r\nline two\r\n\r\nend   \r\n");
  // No body row is written for an empty text, and the result is just the closing line end.
  StoreProcedure(202, "empty", "", false);
  ProcedureRecord empty = Named(u"empty");
  EXPECT_EQ(Text(&empty), u"\r\n");
  ProcedureRecord missing = Named(u"missing");
  EXPECT_EQ(Text(&missing), u"\r\n");  // no procid: no piece
}

TEST_F(Procedures, TheDeclarationParserOnATableOfDeclarations) {
  struct Case {
    const char* text;
    bool function;
    // The host type of the first returned value. A procedure keeps -1 even when it declares
    // RETURNING, as the second case shows.
    LONG returnType;
    std::vector<std::tuple<std::u16string, LONG, LONG, LONG>> parameters;  // name, host type, length, output
    // Parameters read before the faulty one are still delivered. A type name that is not known is
    // no syntax error; it only gives host type -1.
    bool syntaxError;
  } cases[] = {
      {"create function f(a int, out b char(10)) returning decimal(16,2); return 1; end function",
       true,
       4,
       {{u"a", 5, 0, 0}, {u"b", 1, 10, 1}},
       false},
      {"CREATE PROCEDURE p(IN a SMALLINT, INOUT b VARCHAR(30)) RETURNING INT; end procedure",
       false,
       -1,
       {{u"a", 6, 0, 0}, {u"b", 2, 30, 1}},
       false},
      {"create function g( a int /* a, (comment) */, -- b, c\n b float) returns char(8); end function",
       true,
       1,
       {{u"a", 5, 0, 0}, {u"b", 3, 0, 0}},
       false},
      {"create function h(t references text, { x, y } d date) returning references byte; end function",
       true,
       15,
       {{u"t", 14, 0, 0}, {u"d", 7, 0, 0}},
       false},
      {"create function q(s char(5) default 'a,(b') returning varchar( 12 ), int; end function",
       true,
       2,
       {{u"s", 1, 5, 0}},
       false},
      {"create procedure e() end procedure", false, -1, {}, false},
      {"create procedure bad(a int, b) end procedure", false, -1, {{u"a", 5, 0, 0}}, true},
      {"create procedure bad2(out) end procedure", false, -1, {}, true},
      {"create procedure bad3(a int, ) end procedure", false, -1, {{u"a", 5, 0, 0}}, true},
      {"create procedure odd(a nosuchtype) end procedure", false, -1, {{u"a", -1, 0, 0}}, false},
  };
  std::u16string user = u"tester";
  request_->LogId = user.data();
  int procid = 300;
  // Commas and parentheses inside comments, braces or a quoted default must not split a parameter:
  // 'a,(b' stays within the default of s. OUT and INOUT both count as output, IN does not.
  for (const Case& c : cases) {
    // A name and an id of its own for each case, so the catalog rows do not meet.
    std::string name = "p" + std::to_string(procid);
    StoreProcedure(procid++, name, c.text, c.function);
    // The converted name lives only until the end of this statement, which is enough because Named
    // copies it.
    ProcedureRecord record = Named(qv::text::FromUtf8(name).c_str(), c.function);
    request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(&record));
    ListDestroy(static_cast<QvList*>(request_->ResultColumnList));
    // Without this a case could be judged by the list of the one before, and the released list
    // would be destroyed again.
    request_->ResultColumnList = nullptr;
    Rout(30);
    EXPECT_EQ(request_->ResultValue, 0);
    EXPECT_EQ(request_->ReturnCode, c.syntaxError ? 999 : 0) << c.text;
    EXPECT_EQ(Message(), c.syntaxError ? "Invalid procedure syntax." : "");
    EXPECT_EQ(record.ReturnHostType, c.returnType) << c.text;
    std::vector<std::tuple<std::u16string, LONG, LONG, LONG>> parameters;
    auto* list = static_cast<QvList*>(request_->ResultColumnList);
    // No list at all is accepted as well and compares equal to an empty set of parameters.
    for (QvListItem* item = list ? list->head : nullptr; item; item = item->next) {
      auto* p = static_cast<ColumnRecord*>(item->record);
      parameters.emplace_back(p->Name, p->HostType, p->Length, p->IsOutput);
      // The entry was just added, so the size is its position counted from 1.
      EXPECT_EQ(p->ColumnNumber, LONG(parameters.size()));
    }
    EXPECT_EQ(parameters, c.parameters) << c.text;
  }
}

}  // namespace
