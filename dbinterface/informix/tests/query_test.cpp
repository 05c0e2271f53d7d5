// The query path through QV_DB_Rout: prepare, describe, execute, parameters, fetch and the
// conversion of fetched values, against a database of the client.
#include <sqlite3.h>

#include <array>
#include <string>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "session.h"

namespace {

// No column is declared not null, so a test inserts just the columns it needs and the others read
// back as NULL. The serial id is left out as well and counts from 1 by itself.
constexpr const char* kCreateOrders =
    "create table orders (id serial, name varchar(20), qty smallint, price decimal(16,2), placed date, "
    "stamp datetime year to second, at datetime hour to minute, big int8, flag boolean, amount money(10,2), "
    "f float, r smallfloat, span interval day to second, code nchar(5), note lvarchar(400), n integer)";

// Each test starts with a connected session and an empty orders table. The usual order of codes is
// 2 (or 224 with parameters) to prepare, 53, 54 and 55 to describe, map and bind the result, 5 to
// execute, 56 for each row and 71 to close.
class Query : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    MakeDatabase("shop", "");
    Connect(u"shop");
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
    Exec(kCreateOrders);
  }
  // The described columns' list is the caller's.
  void TearDown() override {
    ListDestroy(static_cast<QvList*>(request_->ResultColumnList));
    RequestTest::TearDown();
  }
  // Goes straight to the client on the session's connection and so leaves the request block as it
  // is. The assertion leaves only this helper, so the calling test runs on after a failure.
  void Exec(const char* sql) { ASSERT_EQ(EsqlExecuteImmediate(sql), 0) << sql << ": " << EsqlSqlca()->sqlerrm; }
  // Answers the block itself, so that ReturnCode or ResultValue can be read in the expression that
  // made the call.
  static RequestBlock* Run(RequestBlock* r, DWORD code) {
    r->FunctionCode = code;
    QV_DB_Rout(r);
    return r;
  }
  RequestBlock* Prepare(const std::u16string& text, RequestBlock* r = nullptr, DWORD code = 2) {
    r = r ? r : request_.get();
    // MainText points into the stored string, which must outlive the call. Adding a text may move
    // the earlier ones, and a short string carries its characters with it, so only the newest
    // pointer counts.
    texts_.push_back(text);
    r->MainText = texts_.back().data();
    return Run(r, code);
  }
  // Prepares and runs a statement without parameters; answers the return code.
  LONG Statement(const std::u16string& text, RequestBlock* r = nullptr) {
    r = r ? r : request_.get();
    Prepare(text, r);
    // A refused prepare is the answer; executing after it would replace its code and message.
    if (r->ReturnCode) return r->ReturnCode;
    return Run(r, 5)->ReturnCode;
  }
  // The statement as the session holds it, after any rewriting, not the caller's text.
  std::u16string Buffer(const RequestBlock* r = nullptr) const {
    return (r ? r : request_.get())->Session->StatementBuffer;
  }
  // A clone of the main session.
  std::unique_ptr<RequestBlock> Clone(LONG scroll) {
    auto clone = std::make_unique<RequestBlock>();
    std::memset(clone.get(), 0, sizeof(RequestBlock));
    clone->RequestHeap = heap_;
    // Code 116 takes the address of the main request here and gives the clone a session of its
    // own. Scroll can be set only after that call and has to be set before the statement is
    // prepared and opened.
    clone->SecondArgument = INT64(reinterpret_cast<intptr_t>(request_.get()));
    Run(clone.get(), 116);
    EXPECT_NE(clone->Session, nullptr);
    clone->Session->Scroll = scroll;
    return clone;
  }
  // Ends the clone's session with code 4. The tests do this while the clone's block and the main
  // session still exist.
  void EndClone(RequestBlock* clone) { Run(clone, 4); }
  // The integer a singleton select answers.
  static LONG Count(const char* sql) {
    // Starts at -1, so that a select that wrote nothing is not taken for a count of zero.
    LONG value = -1;
    // Both variable lists are begun anew for each select, even with no input variables, so that
    // nothing bound for an earlier statement is carried over.
    EsqlBeginInputVars();
    EsqlBeginOutputVars();
    EsqlAddOutputVar(CLONGTYPE, &value, 4, nullptr);
    EXPECT_EQ(EsqlSelectInto(sql), 0) << sql;
    return value;
  }

  std::vector<std::u16string> texts_;
};

// The runtime's side of the array protocol: the records and their buffers.
struct ArrayRows {
  // The request is given the addresses of these elements, of their buffers and of the indicators.
  // The vectors must therefore keep their size, and this object must live, until the last fetch.
  std::vector<ColumnBinding> columns;
  std::vector<std::vector<unsigned char>> buffers;
  std::vector<INT64> indicators;

  // Describe output, map, buffers, bind; `scales` in place of the mapped scales, where given.
  void Bind(RequestBlock* r, const std::vector<LONG>& scales = {}) {
    r->FunctionCode = 53;
    QV_DB_Rout(r);
    // Code 53 answers the number of columns; the array for code 54 is sized by it.
    size_t n = size_t(r->ResultValue);
    columns.assign(n, ColumnBinding{});
    buffers.assign(n, {});
    // 77 is neither 0 for a value nor -1 for NULL, so an indicator that no fetch wrote stands out.
    indicators.assign(n, 77);
    Store(r->ColumnArray, static_cast<void*>(columns.data()));
    r->ColumnCount = LONG(n);
    r->FunctionCode = 54;
    QV_DB_Rout(r);
    for (size_t i = 0; i < n; ++i) {
      // The scale is replaced after code 54 has filled the records and before code 55 binds them;
      // earlier, the mapping would overwrite it.
      if (i < scales.size()) columns[i].Scale = scales[i];
      if (columns[i].BufferSize == 0) columns[i].BufferSize = 16;  // numbers: the runtime's own size
      // The filler shows which bytes a fetch left alone, such as those of a NULL column.
      buffers[i].assign(columns[i].BufferSize, 0xcc);
      columns[i].ValuePointer = buffers[i].data();
      columns[i].IndicatorPointer = &indicators[i];
    }
    r->FunctionCode = 55;
    QV_DB_Rout(r);
  }
  // Reads up to the first NUL, so it is meant for a column that was fetched with a value: the
  // filler that a NULL leaves behind has no terminator.
  std::u16string Text(size_t i) const { return reinterpret_cast<const char16_t*>(buffers[i].data()); }
  // Copies the bytes out instead of casting the pointer. T must not be larger than the bound
  // buffer, which for numbers is 16 bytes.
  template <typename T>
  T Value(size_t i) const {
    T value;
    std::memcpy(&value, buffers[i].data(), sizeof value);
    return value;
  }
  // The scale of the value shows in the text: 12.5 fetched at scale 2 reads "12.50". Forty
  // characters hold the 29 digits of the largest value with its sign and point.
  std::u16string Decimal(size_t i) const {
    WCHAR text[40];
    return DecimalToText(text, buffers[i].data());
  }
};

TEST_F(Query, PrepareClassifiesAndRewritesProcedureCalls) {
  // A text that begins with execute and a name gains the word procedure, and parentheses if it has
  // none: "execute p" becomes "execute procedure p()". They go to the very end, so blanks after
  // the name stay before them. A text that already says execute procedure is left as it is, and so
  // is a lone "execute".
  struct Case {
    const char16_t* text;
    const char16_t* prepared;
    bool result, updateOrDelete;
  } cases[] = {
      {u"execute p", u"execute procedure p()", true, false},
      {u"  EXECUTE p(1)", u"execute procedure p(1)", true, false},
      {u"execute procedure p()", u"execute procedure p()", true, false},
      {u"EXECUTE PROCEDURE p  ", u"EXECUTE PROCEDURE p  ", true, false},
      {u"execute p  ", u"execute procedure p  ()", true, false},
      {u"execute", u"execute", true, false},
      {u"\r\n\tselect id from orders", u"\r\n\tselect id from orders", true, false},
      {u" update orders set qty = 1", u" update orders set qty = 1", false, true},
      {u"DELETE from orders", u"DELETE from orders", false, true},
      {u"insert into orders (qty) values (1)", u"insert into orders (qty) values (1)", false, false},
  };
  for (const Case& c : cases) {
    Prepare(c.text);
    // A failed prepare leaves the error text's frame in the buffer.
    if (request_->ReturnCode == 0) {
      EXPECT_EQ(Buffer(), c.prepared);
    }
    // The flags are checked whether or not the client accepted the statement, since the kind is
    // taken from its first word. Leading blanks, tabs and line ends do not count, and an insert is
    // neither of the two kinds.
    EXPECT_EQ(bool(request_->Session->SessionFlags & SESSION_RESULT_STATEMENT), c.result) << Message();
    EXPECT_EQ(request_->Session->UpdateOrDelete, c.updateOrDelete ? 1 : 0);
  }
  Prepare(u"selec id from orders");
  EXPECT_LT(request_->ReturnCode, 0);
  // The main session works under CursorNameB here, even after a refused prepare. In the clone
  // tests further down, the scroll cursor is CursorNameC and the positioned update refers to
  // CursorNameA.
  EXPECT_EQ(request_->Session->CurrentCursor, request_->Session->CursorNameB);
  // A missing text is refused by the library itself, with its own code 999 instead of a negative
  // code of the client.
  request_->MainText = nullptr;
  Run(request_.get(), 2);
  EXPECT_EQ(request_->ReturnCode, 999);
  EXPECT_EQ(Message(), "Internal Error. Attempt to parse an empty SQL statement.");
}

TEST_F(Query, StatementBufferGrowsBeyondItsHeadroomOnly) {
  SessionBlock* session = request_->Session;
  int capacity = session->StatementCapacity;
  std::u16string text = u"select id from orders";
  // The longest text that still fits is 31 characters short of the capacity: with a capacity of
  // 1000, 969 characters stay and 970 make the buffer grow. Blanks at the end add length without
  // changing the statement.
  text.resize(size_t(capacity - 31), u' ');
  Prepare(text);
  EXPECT_EQ(session->StatementCapacity, capacity);
  text += u' ';
  Prepare(text);
  EXPECT_GT(session->StatementCapacity, capacity);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
}

TEST_F(Query, ExecuteSavesRowsAndSerialAndIdentity) {
  ASSERT_EQ(Statement(u"insert into orders (name, qty) values ('a', 1)"), 0) << Message();
  ASSERT_EQ(Statement(u"insert into orders (name, qty) values ('b', 1)"), 0) << Message();
  // The serial column was left out of both inserts, so the second row got 2.
  EXPECT_EQ(std::u16string(request_->Session->InsertSerialText), u"2");
  // Compares pointers: the request refers to the session's own text and gets no copy, so the text
  // lives only as long as the session.
  EXPECT_EQ(Load<WCHAR*>(request_->LastSerialText), request_->Session->InsertSerialText);
  LONG identity = -1;
  // Code 276 writes the identity through this address. With ObjectKind as it was it writes a LONG;
  // with 4, below, a 16-byte decimal, the same number that the parameter records use for decimals.
  request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(&identity));
  EXPECT_EQ(Run(request_.get(), 276)->ResultValue, 1);
  EXPECT_EQ(identity, 2);
  unsigned char decimal[16] = {};
  request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(decimal));
  request_->ObjectKind = 4;
  Run(request_.get(), 276);
  WCHAR text[40];
  EXPECT_EQ(std::u16string(DecimalToText(text, decimal)), u"2");
  ASSERT_EQ(Statement(u"update orders set qty = 3"), 0) << Message();
  // Code 38 answers the row count of the statement before it; the update had no condition and
  // touched both rows.
  EXPECT_EQ(Run(request_.get(), 38)->ResultValue, 2);
  EXPECT_EQ(Statement(u"delete from orders where qty = 99"), 1) << "no row: code 100";
}

TEST_F(Query, ProcedureWithoutValuesFallsBackToExecute) {
  // An execute is first taken for a statement that answers rows. This procedure returns none, so
  // the session has to drop SESSION_RESULT_STATEMENT and run it as a plain statement. The row
  // count of 1 is that of the insert inside it.
  Exec("create procedure touch() insert into orders (qty) values (7); end procedure");
  ASSERT_EQ(Statement(u"execute touch"), 0) << Message();
  EXPECT_FALSE(request_->Session->SessionFlags & SESSION_RESULT_STATEMENT);
  EXPECT_EQ(request_->RowCountSaved, 1);
  ArrayRows rows;
  Prepare(u"select qty from orders");
  rows.Bind(request_.get());
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  EXPECT_EQ(rows.Value<SHORT>(0), 7);
}

// Parameter records of every host type the runtime binds, inserted and read back.
struct Params {
  // The three vectors are filled in step: each record has an entry in values, and an empty entry
  // means that the value is the next of texts. Addresses are entered only in Finish, because the
  // vectors move their elements while they grow.
  std::vector<ParamRecord> records;
  std::vector<std::vector<unsigned char>> values;
  std::vector<std::u16string> texts;
  QvList* list = ListCreate();
  // The list belongs to this object until a statement prepared with code 224 is executed. That
  // execution releases it, even when it fails, so HandedOver must follow or the list would be
  // released twice. With codes 244 and 246 it stays here.
  ~Params() { ListDestroy(list); }
  // The execution released the list that code 224 handed over.
  void HandedOver() { list = nullptr; }

  template <typename T>
  void Add(LONG hostType, const T& value) {
    // The slot is 96 zero bytes, more than the largest host value used here, so the bytes after a
    // short value are known.
    values.emplace_back(96, 0);
    std::memcpy(values.back().data(), &value, sizeof value);
    ParamRecord record = {};
    record.HostType = hostType;
    records.push_back(record);
  }
  void AddText(LONG hostType, std::u16string text) {
    texts.push_back(std::move(text));
    values.emplace_back();
    ParamRecord record = {};
    record.HostType = hostType;
    records.push_back(record);
  }
  void AddNull(LONG hostType) {
    // The Indicator of -1 alone makes it NULL; the zero only gives the record a slot to point at.
    Add(hostType, INT64(0));
    records.back().Indicator = -1;
  }
  // To be called once, after the last Add. From then on the records and their values must stay
  // where they are, because the list refers to the records themselves: the library writes
  // ByteLength back into them. The result is the list's address in the form SecondArgument takes.
  INT64 Finish() {
    size_t t = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      // Texts are taken in the order they were added, so t moves on only at a record whose values
      // entry is empty.
      records[i].Value = values[i].empty() ? static_cast<void*>(texts[t++].data()) : values[i].data();
    }
    for (ParamRecord& record : records) ListAppend(list, &record);
    return INT64(reinterpret_cast<intptr_t>(list));
  }
};

// The runtime counts years from 1900 and months from 0, and an hour of 255 marks a date without a
// time. 29 February 2024 becomes year 124, month 1, day 29; a year before 1900 is negative.
DateTimeValue Date(int year, int month, int day) {
  return {0, SHORT(year - 1900), BYTE(month - 1), BYTE(day), 255, 0, 0, 0};
}

TEST_F(Query, ParametersOfEveryHostTypeRoundTrip) {
  unsigned char price[16], amount[16];
  ASSERT_TRUE(DecimalFromText(price, u"1234.56"));
  ASSERT_TRUE(DecimalFromText(amount, u"-7.5"));
  // Added in the order of the insert's column list below, as the question marks are matched by
  // position.
  Params p;
  p.AddText(2, u"Grüße");                                 // name
  p.Add(6, SHORT(-3));                                    // qty
  p.Add(4, price);                                        // price
  p.Add(7, Date(2024, 2, 29));                            // placed
  p.Add(9, DateTimeValue{0, 124, 1, 29, 13, 5, 9, 0});    // stamp
  p.Add(8, DateTimeValue{0, kNoDate, 0, 0, 7, 8, 0, 0});  // at
  // This is -(2^53 + 1), which a double cannot hold, so a detour through floating point would
  // change the last digit.
  p.Add(23, INT64(-9007199254740993));                    // big
  p.AddText(2, u"t");                                     // flag
  p.Add(4, amount);                                       // amount
  p.Add(3, 2.5);                                          // f
  p.Add(21, 0.25f);                                       // r
  p.AddText(1, u"AB");                                    // code
  p.AddText(2, std::u16string(300, u'x'));                // note
  p.Add(22, LONG(123456));                                // n
  // Must be set before the prepare, since code 224 reads the list and builds the input descriptor
  // in the same call.
  request_->SecondArgument = p.Finish();
  Prepare(
      u"insert into orders (name, qty, price, placed, stamp, at, big, flag, amount, f, r, code, note, n) "
      u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      nullptr, 224);
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  SessionBlock* session = request_->Session;
  ASSERT_EQ(session->InputDescriptor.sqld, 14);
  const ifx_sqlvar_t* vars = session->InputDescriptor.sqlvar;
  EXPECT_EQ(vars[0].sqltype, CVCHARTYPE);
  EXPECT_EQ(vars[1].sqltype, CSHORTTYPE);
  EXPECT_EQ(vars[2].sqltype, CDECIMALTYPE);
  EXPECT_EQ(vars[3].sqltype, CDATETYPE);
  EXPECT_EQ(vars[4].sqltype, CDTIMETYPE);
  // The 64-bit integer travels as its text.
  EXPECT_EQ(vars[6].sqltype, CVCHARTYPE);
  EXPECT_EQ(vars[7].sqltype, CFIXCHARTYPE) << "a single t is a fixed char";
  EXPECT_EQ(vars[12].sqltype, CLVCHARTYPE) << "300 characters of host type 2";
  EXPECT_EQ(vars[13].sqltype, CLONGTYPE);
  // "Grüße" has five characters and also five bytes in the client's single-byte code set; in UTF-8
  // it would be seven.
  EXPECT_EQ(INT64(p.records[0].ByteLength), 5) << "the length in the client code set";
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  p.HandedOver();
  // Execution drops the binding and the session's reference to the list, so that the next
  // statement starts without parameters.
  EXPECT_FALSE(session->SessionFlags & SESSION_PARAMS_BOUND);
  EXPECT_EQ(session->ParamList, nullptr);

  ArrayRows rows;
  Prepare(u"select name, qty, price, placed, stamp, at, big, flag, amount, f, r, code, note, n, span from orders");
  rows.Bind(request_.get());
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  EXPECT_EQ(rows.Text(0), u"Grüße");
  // A varchar(20) is mapped to 21 characters with the closing NUL, which makes 42 bytes of UTF-16.
  EXPECT_EQ(UINT64(rows.columns[0].BufferSize), 42u);
  EXPECT_EQ(UINT64(rows.columns[0].CharLength), 21u);
  EXPECT_EQ(rows.Value<SHORT>(1), -3);
  EXPECT_EQ(rows.Decimal(2), u"1234.56");
  DateTimeValue placed = rows.Value<DateTimeValue>(3);
  EXPECT_EQ(placed.Year, 124);
  EXPECT_EQ(placed.Month, 1);
  EXPECT_EQ(placed.Day, 29);
  EXPECT_EQ(placed.Hour, kNoTime);
  DateTimeValue stamp = rows.Value<DateTimeValue>(4);
  EXPECT_EQ(stamp.Year, 124);
  EXPECT_EQ(stamp.Month, 1);
  EXPECT_EQ(stamp.Day, 29);
  EXPECT_EQ(stamp.Hour, 13);
  EXPECT_EQ(stamp.Minute, 5);
  EXPECT_EQ(stamp.Second, 9);
  EXPECT_EQ(stamp.Fraction, 0);
  DateTimeValue at = rows.Value<DateTimeValue>(5);
  // A time without a date carries this marker in the year. It is compared unsigned because the
  // field is a SHORT, in which 32769 reads as -32767.
  EXPECT_EQ(WORD(at.Year), 32769);
  EXPECT_EQ(at.Hour, 7);
  EXPECT_EQ(at.Minute, 8);
  EXPECT_EQ(rows.Value<INT64>(6), -9007199254740993);
  // The boolean has a type number of its own but reaches the runtime as the text "t" or "f".
  EXPECT_EQ(rows.columns[7].TypeId, 19);
  EXPECT_EQ(rows.Text(7), u"t");
  EXPECT_EQ(rows.columns[8].HostType, 17);
  // The money column has two places, so -7.5 comes back with a second digit.
  EXPECT_EQ(rows.Decimal(8), u"-7.50");
  EXPECT_EQ(rows.Value<double>(9), 2.5);
  EXPECT_EQ(rows.Value<float>(10), 0.25f);
  // An nchar(5) is padded with blanks to its full width, and the blanks are kept.
  EXPECT_EQ(rows.Text(11), u"AB   ");
  // Not the 802 bytes that a length of 400 would give by the rule of the varchar above: the long
  // text is mapped to 2049 characters.
  EXPECT_EQ(UINT64(rows.columns[12].BufferSize), 4098u);
  EXPECT_EQ(rows.Text(12), std::u16string(300, u'x'));
  EXPECT_EQ(rows.Value<LONG>(13), 123456);
  EXPECT_EQ(rows.indicators[14], -1) << "span was not given";
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(rows.indicators[i], 0) << i;
  // Return code 1 means no more rows. That fetch also closes the cursor and frees the described
  // variables, and another fetch after it answers 1 again.
  EXPECT_EQ(Run(request_.get(), 56)->ReturnCode, 1);
  EXPECT_EQ(session->DescribedVars.sqlvar, nullptr) << "closed after the last row";
  EXPECT_EQ(Run(request_.get(), 56)->ReturnCode, 1);
}

// A date parameter is stored as its day number; a date the client refuses is stored as day 0.
TEST_F(Query, DateParametersOfEveryYearAndRefusedDates) {
  Exec("create table dated (k integer, t date)");
  struct Case {
    int year, month, day;
    LONG stored;
  };
  // Day 0 is 31 December 1899, so 1 January 1900 is 1 and earlier dates are negative. 29 February
  // 2000 is 36525 for 1 January 2000 plus 59, which is 36584. 29 February 2001, month 13, year 0,
  // year 10000 and 31 April do not exist and store 0, and the insert still succeeds.
  const Case cases[] = {{2000, 2, 29, 36584},    {1899, 12, 31, 0}, {1900, 1, 1, 1},  {1, 1, 1, -693594},
                        {9999, 12, 31, 2958464}, {2001, 2, 29, 0},  {2000, 13, 1, 0}, {0, 1, 1, 0},
                        {10000, 1, 1, 0},        {1999, 4, 31, 0}};
  LONG k = 0;
  for (const Case& c : cases) {
    Params p;
    p.Add(22, k++);
    p.Add(7, Date(c.year, c.month, c.day));
    request_->SecondArgument = p.Finish();
    Prepare(u"insert into dated (k, t) values (?, ?)", nullptr, 224);
    ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << c.year << "-" << c.month << "-" << c.day << ": " << Message();
    p.HandedOver();
  }
  k = 0;
  // A date read into an integer variable arrives as its day number. Counting k from 0 again pairs
  // each row with its case.
  for (const Case& c : cases)
    EXPECT_EQ(Count(("select t from dated where k = " + std::to_string(k++)).c_str()), c.stored)
        << c.year << "-" << c.month << "-" << c.day;
}

// A decimal parameter reaches the client exactly, whatever its scale and sign.
TEST_F(Query, DecimalParametersReachTheClientExactly) {
  // Declared without a scale, so the column does not round a value to a fixed number of places.
  Exec("create table exact (k integer, d decimal(32))");
  // Builds the 16 bytes by hand, in the layout of the Windows DECIMAL: the scale in byte 2, the
  // sign in the top bit of byte 3, then the high 32 bits and the low 64 bits. 725 with scale 2 and
  // the sign set is -7.25. This way values can be made that no text would give, such as a negative
  // zero.
  auto raw = [](UINT64 low, DWORD high, BYTE scale, bool negative) {
    std::array<unsigned char, 16> out{};
    out[2] = scale;
    out[3] = negative ? 0x80 : 0;
    std::memcpy(out.data() + 4, &high, sizeof high);
    std::memcpy(out.data() + 8, &low, sizeof low);
    return out;
  };
  struct Case {
    std::array<unsigned char, 16> value;
    const char* stored;
  };
  // The edges are a zero with a sign, which loses it; 2^96 - 1, the largest number the 96 bits
  // hold; a scale of 29, one more than the runtime's 28 digits; and 10 at scale 3, whose last zero
  // is dropped.
  const Case cases[] = {
      {raw(0, 0, 2, true), "0"},
      {raw(100, 0, 0, false), "100"},
      {raw(5, 0, 2, false), "0.05"},
      {raw(12345, 0, 1, true), "-1234.5"},
      {raw(725, 0, 2, true), "-7.25"},
      {raw(~UINT64(0), ~DWORD(0), 0, false), "79228162514264337593543950335"},
      {raw(1, 0, 28, false), "0.0000000000000000000000000001"},
      {raw(7, 0, 29, false), "0.0000000000000000000000000007"},
      {raw(~UINT64(0), ~DWORD(0), 28, true), "-7.9228162514264337593543950335"},
      {raw(10, 0, 3, false), "0.01"},
  };
  LONG k = 0;
  for (const Case& c : cases) {
    Params p;
    p.Add(22, k++);
    p.Add(4, c.value);
    request_->SecondArgument = p.Finish();
    Prepare(u"insert into exact (k, d) values (?, ?)", nullptr, 224);
    ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << c.stored << ": " << Message();
    p.HandedOver();
  }
  k = 0;
  for (const Case& c : cases) {
    char text[64] = {};
    EsqlBeginInputVars();
    EsqlBeginOutputVars();
    // Read back as the client's own text and not as a runtime decimal, so that a digit lost on the
    // way in cannot be hidden by the way out.
    EsqlAddOutputVar(CVCHARTYPE, text, sizeof text, nullptr);
    ASSERT_EQ(EsqlSelectInto(("select d from exact where k = " + std::to_string(k++)).c_str()), 0);
    EXPECT_STREQ(text, c.stored);
  }
}

TEST_F(Query, DecimalSeparatorIsOfferedToTheClient) {
  Store(request_->DecimalSeparator, WCHAR(u','));
  unsigned char price[16];
  ASSERT_TRUE(DecimalFromText(price, u"12.5"));
  Params p;
  p.Add(4, price);
  request_->SecondArgument = p.Finish();
  // Code 244 binds the parameters without a statement, so the descriptor can be looked at before
  // anything is executed.
  Run(request_.get(), 244);
  const ifx_sqlvar_t& var = request_->Session->InputDescriptor.sqlvar[0];
  // This client reads only a full stop, so the decimal goes as its text.
  EXPECT_EQ(var.sqltype, CVCHARTYPE);
  EXPECT_STREQ(var.sqldata, "12,5");
  EXPECT_EQ(var.sqllen, 4);
  // The binding stays pending until code 246 below takes it back. That call leaves the list to its
  // owner, and so HandedOver is not called here.
  EXPECT_EQ(request_->Session->ParamsPending, 1);
  Run(request_.get(), 246);
}

TEST_F(Query, NullParametersAndNullColumns) {
  unsigned char price[16];
  ASSERT_TRUE(DecimalFromText(price, u"12.5"));
  Params p;
  p.Add(4, price);
  p.AddNull(7);
  p.AddNull(2);
  request_->SecondArgument = p.Finish();
  Prepare(u"insert into orders (price, placed, name) values (?, ?, ?)", nullptr, 224);
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  const ifx_sqlvar_t* vars = request_->Session->InputDescriptor.sqlvar;
  EXPECT_EQ(vars[0].sqltype, CDECIMALTYPE);
  // A NULL goes as an empty text whatever its host type, since no value has to be converted: the
  // date and the name look alike to the client.
  EXPECT_EQ(vars[1].sqltype, CVCHARTYPE);
  EXPECT_EQ(vars[1].sqllen, 0);
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  p.HandedOver();
  ArrayRows rows;
  Prepare(u"select price, placed, name from orders");
  rows.Bind(request_.get());
  Run(request_.get(), 5);
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  EXPECT_EQ(rows.Decimal(0), u"12.50");
  EXPECT_EQ(rows.indicators[1], -1);
  EXPECT_EQ(rows.buffers[1][0], 0xcc) << "a NULL leaves the buffer alone";
  EXPECT_EQ(rows.indicators[2], -1);
}

TEST_F(Query, ListProtocolDescribesBindsAndFetches) {
  Exec(
      "insert into orders (name, qty, price, placed, big, span) values "
      "('x1', 4, 16.25, '03/05/2024', 42, interval (1 02:03:04) day to second)");
  Exec("insert into orders (name, qty) values ('x2', 5)");
  Prepare(u"select name, qty, price, placed, big, span from orders order by qty");
  // With 1 the description is kept in the session for the bind with code 25. With 0 the columns
  // are only described and nothing is kept.
  request_->IntArgument = 1;
  Run(request_.get(), 22);
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  auto* list = static_cast<QvList*>(request_->ResultColumnList);
  std::vector<ColumnRecord*> records;
  // This protocol hands the columns over as a linked list in select order, where the array
  // protocol fills the caller's records.
  for (QvListItem* item = list->head; item; item = item->next)
    records.push_back(static_cast<ColumnRecord*>(item->record));
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(std::u16string(records[0]->Name), u"name");
  EXPECT_EQ(records[0]->TypeId, 15);
  EXPECT_EQ(records[0]->Length, 21);
  EXPECT_EQ(records[1]->Precision, 5);
  EXPECT_EQ(records[2]->TypeId, 2);
  EXPECT_EQ(records[2]->Precision, 16);
  EXPECT_EQ(records[2]->Scale, 2);
  EXPECT_EQ(records[3]->HostType, 7);
  EXPECT_EQ(records[4]->HostType, 23);
  EXPECT_EQ(records[5]->TypeId, 8);
  EXPECT_EQ(records[5]->NativeType, 37);
  EXPECT_EQ(records[0]->DescribeMarkA, 4);
  EXPECT_EQ(records[0]->Nulls, 20);
  std::vector<std::vector<unsigned char>> buffers;
  std::vector<INT64> indicators(records.size(), 77);
  for (size_t i = 0; i < records.size(); ++i) {
    ColumnRecord* r = records[i];
    bool text = r->HostType == 1 || r->HostType == 2;
    // Length counts characters for text and bytes for the rest. The varchar(20) has 21, so its
    // buffer is 21 * 2 + 2 = 44 bytes.
    buffers.emplace_back(size_t(r->Length) * (text ? 2 : 1) + 2, 0);
    r->ValuePointer = buffers[i].data();
    r->IndicatorPointer = &indicators[i];
  }
  Run(request_.get(), 25);
  // The client packs precision and scale into one length, precision times 256 plus scale:
  // decimal(16,2) gives 4098.
  EXPECT_EQ(request_->Session->DescribedVars.sqlvar[2].sqllen, 16 * 256 + 2);
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  ASSERT_EQ(Run(request_.get(), 23)->ReturnCode, 0) << Message();
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffers[0].data())), u"x1");
  SHORT qty;
  std::memcpy(&qty, buffers[1].data(), 2);
  EXPECT_EQ(qty, 4);
  WCHAR text[40];
  EXPECT_EQ(std::u16string(DecimalToText(text, buffers[2].data())), u"16.25");
  DateTimeValue placed;
  std::memcpy(&placed, buffers[3].data(), sizeof placed);
  EXPECT_EQ(placed.Day, 5);
  EXPECT_EQ(placed.Month, 2);
  INT64 big;
  std::memcpy(&big, buffers[4].data(), 8);
  EXPECT_EQ(big, 42);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffers[5].data())), u" 1 02:03:04")
      << "the client's text, untrimmed";
  ASSERT_EQ(Run(request_.get(), 23)->ReturnCode, 0) << Message();
  // The second row was inserted without a price.
  EXPECT_EQ(indicators[2], -1);
  EXPECT_EQ(Run(request_.get(), 23)->ReturnCode, 1);
  Run(request_.get(), 71);
  EXPECT_EQ(request_->ReturnCode, 0) << "a closed cursor closes again without a word";
}

TEST_F(Query, DescribeMarksNamesThatNeedQuotesAndProbesNotNull) {
  Exec("create table strict (must integer not null, may integer)");
  Prepare(u"select must, may from strict");
  request_->Session->DescribeTableId = 0;
  // The table id lets the describe look up which columns may be NULL. It serves one describe only
  // and is back at 0 afterwards.
  request_->Session->DescribeTableId = Count("select tabid from 'informix' . systables where tabname = 'strict'");
  request_->IntArgument = 0;
  Run(request_.get(), 22);
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  auto* list = static_cast<QvList*>(request_->ResultColumnList);
  auto* must = static_cast<ColumnRecord*>(list->head->record);
  auto* may = static_cast<ColumnRecord*>(list->head->next->record);
  // 21 marks a column that refuses NULL, 20 one that takes it.
  EXPECT_EQ(must->Nulls, 21);
  EXPECT_EQ(may->Nulls, 20);
  EXPECT_EQ(request_->Session->DescribeTableId, 0);
  EXPECT_EQ(request_->Session->DescribedSqlda, nullptr) << "describe only";
}

TEST_F(Query, ScrollCursorOfAClone) {
  for (int i = 1; i <= 3; ++i) Exec(("insert into orders (qty, name) values (" + std::to_string(i) + ", 'n')").c_str());
  auto clone = Clone(1);
  Prepare(u"select qty from orders order by qty", clone.get());
  ASSERT_EQ(clone->ReturnCode, 0);
  ArrayRows rows;
  rows.Bind(clone.get());
  ASSERT_EQ(Run(clone.get(), 26)->ReturnCode, 0);
  EXPECT_EQ(clone->Session->CurrentCursor, clone->Session->CursorNameC);
  // From before the first of the rows 1, 2 and 3, code 56 goes forward to 1 and 2, 168 reaches 3,
  // 165 steps back to 2 and 164 arrives at 1. One more 165 then leaves the rows and answers 1.
  struct Step {
    DWORD code;
    SHORT qty;
  } steps[] = {{56, 1}, {56, 2}, {168, 3}, {165, 2}, {164, 1}};
  for (const Step& s : steps) {
    ASSERT_EQ(Run(clone.get(), s.code)->ReturnCode, 0) << s.code << ": " << qv::text::ToUtf8(clone->MessageText);
    EXPECT_EQ(rows.Value<SHORT>(0), s.qty) << s.code;
  }
  EXPECT_EQ(Run(clone.get(), 165)->ReturnCode, 1) << "before the first row";
  ASSERT_NE(clone->Session->DescribedVars.sqlvar, nullptr) << "a scroll cursor stays open at the end";
  Run(clone.get(), 71);
  EXPECT_EQ(clone->ReturnCode, 0);
  EXPECT_EQ(clone->Session->DescribedVars.sqlvar, nullptr);
  EndClone(clone.get());
}

TEST_F(Query, PositionedUpdateOfAClone) {
  Exec("insert into orders (qty, name) values (1, 'a')");
  Exec("insert into orders (qty, name) values (2, 'b')");
  auto clone = Clone(0);
  Prepare(u"select qty from orders order by qty", clone.get());
  ArrayRows rows;
  rows.Bind(clone.get());
  ASSERT_EQ(Run(clone.get(), 5)->ReturnCode, 0);
  // The update below applies to the row the cursor stands on, so a row has to be fetched first.
  ASSERT_EQ(Run(clone.get(), 56)->ReturnCode, 0);
  // Kept for the comparison after the second prepare: the open cursor still needs its select, so
  // the update must not take the place of the clone's current statement.
  char* statement = clone->Session->CurrentStatement;
  Prepare(u"  update orders set qty = 9", clone.get());
  ASSERT_EQ(clone->ReturnCode, 0) << qv::text::ToUtf8(clone->MessageText);
  // An update without a condition, prepared while the clone has its cursor, is tied to the
  // cursor's row by the added clause. Without it both rows would become 9; the count at the end
  // finds only the first.
  EXPECT_EQ(Buffer(clone.get()),
            u"  update orders set qty = 9 where current of " + qv::text::FromUtf8(clone->Session->CursorNameA));
  EXPECT_EQ(clone->Session->CurrentStatement, statement);
  ASSERT_EQ(Run(clone.get(), 26)->ReturnCode, 0) << qv::text::ToUtf8(clone->MessageText);
  Run(clone.get(), 71);
  EndClone(clone.get());
  EXPECT_EQ(Count("select count(*) from orders where qty = 9 and name = 'a'"), 1);
}

TEST_F(Query, TextParametersByLengthAndLetter) {
  Params empty;
  request_->SecondArgument = empty.Finish();
  Prepare(u"insert into orders (qty) values (1)", nullptr, 224);
  // The two flags differ here: there is nothing to bind, but the list itself still has to be
  // released by the execution.
  EXPECT_TRUE(request_->Session->SessionFlags & SESSION_PARAMS_TO_RELEASE) << "an empty list is still released";
  EXPECT_FALSE(request_->Session->SessionFlags & SESSION_PARAMS_BOUND);
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  EXPECT_EQ(request_->Session->ParamList, nullptr);
  empty.HandedOver();
  // A single T, t, F or f of host type 1 or 2 may be a boolean and goes as a fixed char; other
  // single letters and longer texts do not. Host type 5 is left out of both special cases: its T
  // stays a varchar, and so do its 300 characters, where type 1 changes to the long text type.
  struct Case {
    LONG hostType;
    std::u16string text;
    int16_t sqltype;
    int32_t sqllen;
  } cases[] = {{2, u"T", CFIXCHARTYPE, 1},
               {1, u"f", CFIXCHARTYPE, 1},
               {2, u"TT", CVCHARTYPE, 2},
               {2, u"x", CVCHARTYPE, 1},
               {5, u"T", CVCHARTYPE, 1},
               {1, std::u16string(300, u'a'), CLVCHARTYPE, 300},
               {5, std::u16string(300, u'a'), CVCHARTYPE, 300}};
  for (const Case& c : cases) {
    Params p;
    p.AddText(c.hostType, c.text);
    request_->SecondArgument = p.Finish();
    Run(request_.get(), 244);
    const ifx_sqlvar_t& var = request_->Session->InputDescriptor.sqlvar[0];
    EXPECT_EQ(var.sqltype, c.sqltype) << c.hostType << "/" << c.text.size();
    EXPECT_EQ(var.sqllen, c.sqllen) << c.hostType << "/" << c.text.size();
    // Takes the binding back before p and its list are destroyed at the end of the round.
    Run(request_.get(), 246);
  }
}

TEST_F(Query, TruncationMarksOnlyTheTruncatedColumn) {
  Exec("insert into orders (name, qty) values ('abcdefgh', 6)");
  Prepare(u"select name, qty from orders");
  ArrayRows rows;
  // Bind is not used here, because the sizes must be made smaller between the mapping and code 55.
  Run(request_.get(), 53);
  rows.columns.assign(2, ColumnBinding{});
  rows.indicators.assign(2, 77);
  rows.buffers.assign(2, std::vector<unsigned char>(64, 0));
  Store(request_->ColumnArray, static_cast<void*>(rows.columns.data()));
  request_->ColumnCount = 2;
  Run(request_.get(), 54);
  rows.columns[0].CharLength = 4;  // room for three characters
  rows.columns[0].BufferSize = 8;
  rows.columns[1].BufferSize = 8;
  for (size_t i = 0; i < 2; ++i) {
    rows.columns[i].ValuePointer = rows.buffers[i].data();
    rows.columns[i].IndicatorPointer = &rows.indicators[i];
  }
  Run(request_.get(), 55);
  Run(request_.get(), 5);
  // Return code 2 is a warning: the row was fetched, but a text was cut.
  EXPECT_EQ(Run(request_.get(), 56)->ReturnCode, 2);
  EXPECT_EQ(request_->FinalSqlCode, -1);
  // The indicator holds the full length of the text, 8 for "abcdefgh", which tells the caller how
  // much room it needed. The column that fits keeps its 0.
  EXPECT_EQ(rows.indicators[0], 8);
  EXPECT_EQ(rows.Text(0), u"abc");
  EXPECT_EQ(rows.indicators[1], 0);
  EXPECT_EQ(rows.Value<SHORT>(1), 6);
}

TEST_F(Query, BlobsAndOversizedDecimalsAreRefused) {
  Exec("create table wide (d decimal(32,0), b byte, q smallint)");
  // The column takes 32 digits, but the runtime's decimal ends within 29, so the value can be
  // stored and not fetched.
  Exec("insert into wide (d, q) values (12345678901234567890123456789012, 3)");
  ArrayRows rows;
  Prepare(u"select d, b, q from wide");
  rows.Bind(request_.get());
  Run(request_.get(), 5);
  Run(request_.get(), 56);
  EXPECT_EQ(request_->ReturnCode, 999);
  EXPECT_EQ(Message(), "Decimal conversion error. Quivane supports only 28 decimal digits.");
  EXPECT_EQ(rows.Value<SHORT>(2), 3) << "the walk goes on";
  // A fetch that fails does not close the cursor as the end of the rows does, so it is closed
  // before the table is emptied.
  Run(request_.get(), 71);
  Exec("delete from wide");
  Exec("insert into wide (d, b, q) values (1, '00ff', 4)");
  Prepare(u"select b, q from wide");
  rows.Bind(request_.get());
  Run(request_.get(), 5);
  Run(request_.get(), 56);
  // Here too the fetch as a whole fails while the column after the blob still gets its value.
  EXPECT_EQ(request_->ReturnCode, 999);
  EXPECT_EQ(Message(), "Select into Blob datatype error. Please use Selectblob() function.");
  EXPECT_EQ(rows.Value<SHORT>(1), 4);
}

TEST_F(Query, PositionedSuffixGetsRoomOfItsOwn) {
  auto clone = Clone(0);
  int capacity = clone->Session->StatementCapacity;
  std::u16string text = u"update orders set qty = 1";
  // Exactly the length that still fits an unchanged buffer in a plain prepare. Here the clause
  // added for the clone needs room as well, so the buffer has to grow before it is appended.
  text.resize(size_t(capacity - 31), u' ');
  Prepare(text, clone.get());
  std::u16string suffix = u" where current of " + qv::text::FromUtf8(clone->Session->CursorNameA);
  EXPECT_GT(clone->Session->StatementCapacity, capacity);
  EXPECT_EQ(Buffer(clone.get()), text + suffix);
  EndClone(clone.get());
}

TEST_F(Query, ACloneRunsItsOwnInsert) {
  auto clone = Clone(0);
  Prepare(u"insert into orders (qty, name) values (5, 'c')", clone.get());
  // Code 26 opens the cursor of a clone's select, but a statement without rows is executed
  // directly.
  ASSERT_EQ(Run(clone.get(), 26)->ReturnCode, 0) << qv::text::ToUtf8(clone->MessageText);
  EndClone(clone.get());
  EXPECT_EQ(Count("select count(*) from orders where qty = 5"), 1);
}

TEST_F(Query, FetchWithoutDescribeAndBindWithout) {
  // Without a described result both fetch codes answer as at the end of the rows, and only the
  // bind is an error.
  EXPECT_EQ(Run(request_.get(), 56)->ReturnCode, 1);
  EXPECT_EQ(Run(request_.get(), 23)->ReturnCode, 1);
  EXPECT_EQ(Run(request_.get(), 55)->ReturnCode, 999);
  EXPECT_EQ(Message(), "Cursor is not open.");
}

TEST_F(Query, TheCatalogAndTheStorageAreTheClientsOwn) {
  // The database underneath keeps its own tables, and their names must look as if they did not
  // exist: -206 is the answer for an unknown table. The catalog may be read but not written: an
  // insert gives -275, an update -273 and a delete -274.
  struct Case {
    const char16_t* text;
    LONG returnCode;
  } cases[] = {
      {u"select * from pragma_table_info('orders')", -206},
      {u"select o.id from orders o, pragma_database_list d", -206},
      {u"select sql from sqlite_master", -206},
      {u"select id from orders where id in (select rootpage from main.sqlite_schema)", -206},
      {u"select next from ifx_serial", -206},
      {u"insert into systables (tabname, tabid) values ('fake', 500)", -275},
      {u"update syscolumns set coltype = 0", -273},
      {u"update 'informix'.systables set ncols = 0 where tabname = 'orders'", -273},
      {u"delete from sysusers", -274},
      {u"select tabname from systables where tabid = 1", 0},
      {u"insert into orders (qty) values (1)", 0},
  };
  // Taken before the statements run, so that the count afterwards shows that the refused delete
  // removed nothing.
  LONG users = Count("select count(*) from sysusers");
  for (const Case& c : cases) {
    EXPECT_EQ(Statement(c.text), c.returnCode) << qv::text::ToUtf8(c.text) << ": " << Message();
    // A select that succeeded leaves its cursor open, so each round ends with a close.
    Run(request_.get(), 71);
  }
  EXPECT_EQ(Count("select count(*) from sysusers"), users);
  EXPECT_EQ(Count("select count(*) from systables where tabname = 'fake'"), 0);
}

TEST_F(Query, DataDefinitionWithTrailingTextIsASyntaxError) {
  const char16_t* cases[] = {u"create table second (a integer); drop table orders", u"drop table orders extra",
                             u"create table second (a integer) garbage",
                             u"grant select on orders to public; delete from sysusers",
                             u"create view v2 as select id from orders; drop table orders"};
  for (const char16_t* text : cases) {
    EXPECT_EQ(Statement(text), -201) << qv::text::ToUtf8(text) << ": " << Message();
  }
  // A refused statement has no effect at all: neither was the second part run nor the valid first
  // part carried out, so orders is still there and the new table and view are not.
  EXPECT_EQ(Count("select count(*) from systables where tabname in ('orders')"), 1);
  EXPECT_EQ(Count("select count(*) from systables where tabname in ('second', 'v2')"), 0);
  EXPECT_EQ(Statement(u"create table second (a integer);"), 0) << "one closing semicolon is fine: " << Message();
}

// Decimals keep every digit on their way in (parameters and literals) and out (runtime
// decimals), and SQL still compares, orders and sums them as numbers.
TEST_F(Query, DecimalsKeepEveryDigit) {
  ASSERT_EQ(Statement(u"create table ledger (d decimal(30,2), m money(28,2))"), 0) << Message();
  unsigned char big[16];
  ASSERT_TRUE(DecimalFromText(big, u"1234567890123456789.12"));
  Params p;
  p.Add(4, big);
  request_->SecondArgument = p.Finish();
  Prepare(u"insert into ledger (d) values (?)", nullptr, 224);
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  p.HandedOver();
  // These values go as literals in the statement text, beside the one sent as a parameter above.
  // The first two large numbers of column d differ by a single hundredth, too little for a double.
  for (const char16_t* text : {u"insert into ledger values (1234567890123456789.11, 12345678901234567890123456.78)",
                               u"insert into ledger values (-3, -0.5)", u"insert into ledger (d) values (9.25)",
                               u"insert into ledger (d) values (100)", u"insert into ledger (d) values (10.5)"})
    ASSERT_EQ(Statement(text), 0) << qv::text::ToUtf8(text) << ": " << Message();

  ArrayRows rows;
  Prepare(u"select d, m from ledger order by d");
  rows.Bind(request_.get());
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  std::vector<std::u16string> ordered, money;
  while (Run(request_.get(), 56)->ReturnCode == 0) {
    ordered.push_back(rows.Decimal(0));
    // Only two rows have a value in m. For a NULL the buffer still holds what an earlier row
    // wrote, so the indicator is asked first.
    if (rows.indicators[1] == 0) money.push_back(rows.Decimal(1));
  }
  // The loop ends on any code but 0, so this tells the end of the rows from an error.
  EXPECT_EQ(request_->ReturnCode, 1) << Message();
  EXPECT_EQ(ordered, (std::vector<std::u16string>{u"-3.00", u"9.25", u"10.50", u"100.00", u"1234567890123456789.11",
                                                  u"1234567890123456789.12"}));
  EXPECT_EQ(money, (std::vector<std::u16string>{u"-0.50", u"12345678901234567890123456.78"}));

  EXPECT_EQ(Count("select count(*) from ledger where d > 1234567890123456789.11"), 1);
  // 10.5 and 100 lie in the range and 9.25 does not. Compared as texts, "100" would sort before
  // "9.5" and the count would differ.
  EXPECT_EQ(Count("select count(*) from ledger where d between 9.5 and 100"), 2);
  EXPECT_EQ(Count("select count(*) from ledger where d = -3"), 1);
  EXPECT_EQ(Count("select count(*) from ledger where m < 0"), 1);
  ArrayRows sum;
  Prepare(u"select sum(d), max(d), min(m) from ledger");
  sum.Bind(request_.get());
  Run(request_.get(), 5);
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  // The aggregates arrive as text. The two large values make 2469135780246913578.23, and -3, 9.25,
  // 100 and 10.5 add 116.75.
  EXPECT_EQ(sum.Text(0), u"2469135780246913694.98");
  EXPECT_EQ(sum.Text(1), u"1234567890123456789.12");
  EXPECT_EQ(sum.Text(2), u"-0.50");
}

TEST_F(Query, DecimalsOfThirtyTwoDigitsAndBeyondThePrecision) {
  ASSERT_EQ(Statement(u"create table wide32 (w decimal(32,0), d decimal(30,2))"), 0) << Message();
  Params p;
  // Sent as text because 32 digits do not fit the runtime's 96-bit decimal.
  p.AddText(2, u"12345678901234567890123456789012");
  request_->SecondArgument = p.Finish();
  Prepare(u"insert into wide32 (w) values (?)", nullptr, 224);
  ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
  p.HandedOver();
  EXPECT_EQ(Count("select count(*) from wide32 where w = 12345678901234567890123456789012"), 1);
  // Differs in the last digit only, so a comparison in floating point would find the row here too.
  EXPECT_EQ(Count("select count(*) from wide32 where w = 12345678901234567890123456789013"), 0);
  char text[64] = {};
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CVCHARTYPE, text, sizeof text, nullptr);
  ASSERT_EQ(EsqlSelectInto("select w from wide32"), 0);
  EXPECT_STREQ(text, "12345678901234567890123456789012");
  // The client's own decimal type holds all 32 digits, so reading through it must give the same
  // text as the direct read above.
  dec_t exact;
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CDECIMALTYPE, &exact, sizeof exact, nullptr);
  ASSERT_EQ(EsqlSelectInto("select w from wide32"), 0);
  char back[80];
  ASSERT_EQ(EsqlDecimalToText(&exact, back, 79, 0), 0);
  EXPECT_STREQ(back, "12345678901234567890123456789012");

  // 29 digits before the point do not fit a DECIMAL(30,2): refused, never rounded.
  EXPECT_EQ(Statement(u"insert into wide32 (d) values (12345678901234567890123456789.12)"), -1226) << Message();
  Params q;
  q.AddText(2, u"-12345678901234567890123456789");
  // The same limit holds for a parameter, where it shows only at execution. The list is released
  // in spite of the error.
  request_->SecondArgument = q.Finish();
  Prepare(u"insert into wide32 (d) values (?)", nullptr, 224);
  EXPECT_EQ(Run(request_.get(), 5)->ReturnCode, -1226) << Message();
  q.HandedOver();
  // The row inserted first is the only one: neither refused value left a row.
  EXPECT_EQ(Count("select count(*) from wide32"), 1);
}

// A fetched decimal is rounded half away from zero to the scale the runtime binds, and refused
// when it does not fit the runtime's 96 bits; dates reach the runtime's record for every year.
TEST_F(Query, FetchedDecimalsRoundToTheBoundScaleAndDatesKeepTheirYears) {
  Exec("create table rounded (k integer, d decimal(32,6), w decimal(32,3), t date)");
  struct Case {
    const char* stored;
    const char16_t* atTwo;
    const char16_t* atZero;
  };
  // 1.005 becomes 1.01 and -1.005 becomes -1.01, which binary floating point would miss, as it
  // holds 1.005 slightly too small. 2.004999 is rounded once, to 2.00, not digit by digit. 99.995
  // carries into a new digit, and -0.004 becomes a zero without a sign.
  const Case cases[] = {
      {"1.005", u"1.01", u"1"},
      {"-1.005", u"-1.01", u"-1"},
      {"2.004999", u"2.00", u"2"},
      {"-0.004", u"0.00", u"0"},
      {"0.995", u"1.00", u"1"},
      {"99.995", u"100.00", u"100"},
      {"123456.5", u"123456.50", u"123457"},
      {"-2.5", u"-2.50", u"-3"},
      {"0", u"0.00", u"0"},
      {"0.000001", u"0.00", u"0"},
      {"-0.4", u"-0.40", u"0"},
      {"12345678901234567890.123456", u"12345678901234567890.12", u"12345678901234567890"},
  };
  int k = 0;
  for (const Case& c : cases)
    Exec(("insert into rounded (k, d) values (" + std::to_string(k++) + ", " + c.stored + ")").c_str());
  // Each scale prepares and binds again, since the scale is set in the binding; the rows stay the
  // same.
  for (int scale : {2, 0}) {
    ArrayRows rows;
    Prepare(u"select d from rounded order by k");
    rows.Bind(request_.get(), {scale});
    ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
    for (const Case& c : cases) {
      ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << c.stored << ": " << Message();
      EXPECT_EQ(rows.Decimal(0), scale ? c.atTwo : c.atZero) << c.stored << " at scale " << scale;
    }
    Run(request_.get(), 71);
  }

  // 2^96 - 1 hundredths is the largest the runtime holds; rounding past it is refused.
  Exec("delete from rounded");
  Exec("insert into rounded (k, w) values (1, 792281625142643375935439503.35)");
  // At scale 2 this rounds up to 79228162514264337593543950336 hundredths, which is 2^96 and one
  // more than the runtime's 96 bits hold.
  Exec("insert into rounded (k, w) values (2, 792281625142643375935439503.355)");
  ArrayRows wide;
  Prepare(u"select w from rounded order by k");
  wide.Bind(request_.get(), {2});
  Run(request_.get(), 5);
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  EXPECT_EQ(wide.Decimal(0), u"792281625142643375935439503.35");
  EXPECT_EQ(Run(request_.get(), 56)->ReturnCode, 999);
  EXPECT_EQ(Message(), "Decimal conversion error. Quivane supports only 28 decimal digits.");
  Run(request_.get(), 71);

  Exec("delete from rounded");
  // Each date is month, day, year, the order mdy takes. The year also serves as k, so ordering by
  // k returns the rows in the order of this list.
  const int dates[][3] = {{1, 1, 1}, {12, 31, 1899}, {3, 1, 1900}, {2, 29, 2000}, {12, 31, 9999}};  // by year
  for (const auto& d : dates)
    Exec(("insert into rounded (k, t) values (" + std::to_string(d[2]) + ", mdy(" + std::to_string(d[0]) + ", " +
          std::to_string(d[1]) + ", " + std::to_string(d[2]) + "))")
             .c_str());
  ArrayRows days;
  Prepare(u"select t from rounded order by k");
  days.Bind(request_.get());
  Run(request_.get(), 5);
  for (const auto& d : dates) {
    ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
    auto v = days.Value<DateTimeValue>(0);
    // The record counts years from 1900 and months from 0, so year 1 arrives as -1899.
    EXPECT_EQ(v.Year + 1900, d[2]);
    EXPECT_EQ(v.Month + 1, d[0]);
    EXPECT_EQ(v.Day, d[1]);
    EXPECT_EQ(v.Hour, kNoTime);
  }
}

// A stored decimal text of eight characters (eight digits and a point, or a sign and seven) is read
// in one step: the point in every place, rounded to the bound scale as the digits are one by one.
TEST_F(Query, FetchedDecimalsOfEightCharacters) {
  // The three scales put the point in different places while each stored text keeps eight
  // characters: "12345678" has none, "1234.567" has three places and "1.234567" has six.
  Exec("create table eight (k integer, a decimal(16,0), b decimal(16,3), c decimal(16,6))");
  struct Case {
    const char* column;
    const char* stored;
    const char16_t* rounded[3];  // at scales 0, 2 and 4
  };
  // -9999.995 at scale 2 carries through all its digits to -10000.00, while at scale 4 it only
  // gains a zero. 0.004999 is 0.00 at scale 2 but 0.0050 at scale 4, and 1.234567 at scale 4
  // becomes 1.2346.
  const Case cases[] = {
      {"a", "12345678", {u"12345678", u"12345678.00", u"12345678.0000"}},
      {"a", "-1234567", {u"-1234567", u"-1234567.00", u"-1234567.0000"}},
      {"b", "1234.567", {u"1235", u"1234.57", u"1234.5670"}},
      {"b", "-123.456", {u"-123", u"-123.46", u"-123.4560"}},
      {"b", "-9999.995", {u"-10000", u"-10000.00", u"-9999.9950"}},
      {"b", "9999.500", {u"10000", u"9999.50", u"9999.5000"}},
      {"c", "1.234567", {u"1", u"1.23", u"1.2346"}},
      {"c", "-1.234565", {u"-1", u"-1.23", u"-1.2346"}},
      {"c", "9.999999", {u"10", u"10.00", u"10.0000"}},
      {"c", "0.004999", {u"0", u"0.00", u"0.0050"}},
  };
  int k = 0;
  for (const Case& c : cases)
    Exec(("insert into eight (k, " + std::string(c.column) + ") values (" + std::to_string(k++) + ", " + c.stored + ")")
             .c_str());
  const LONG scales[] = {0, 2, 4};
  for (size_t s = 0; s < 3; ++s) {
    k = 0;
    for (const Case& c : cases) {
      // The column changes from case to case, so each one has its own select and binding.
      ArrayRows rows;
      Prepare(qv::text::FromUtf8("select " + std::string(c.column) + " from eight where k = " + std::to_string(k++)));
      rows.Bind(request_.get(), {scales[s]});
      ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
      ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << c.stored << ": " << Message();
      EXPECT_EQ(rows.Decimal(0), c.rounded[s]) << c.stored << " at scale " << scales[s];
      Run(request_.get(), 71);
    }
  }
}

// The client of a comma locale writes the fraction of a decimal with a comma: without the DBParm
// DecimalSeparator that text is no runtime decimal, while whole numbers still are.
TEST_F(Query, DecimalCommaOfTheClientWithoutTheSeparatorSetting) {
  // Ends the session opened in SetUp, since the locale is fixed at connect. The orders table is in
  // the database and is still there for the new session.
  Rout(4);
  Connect(u"shop", u"Client_Locale='de_de.8859-1'");
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  Exec("insert into orders (price, qty) values (12.5, 1)");
  ArrayRows rows;
  Prepare(u"select price from orders");
  // At scale 0 the client writes 12.5 as "13", with no comma in it, so the text can be read as a
  // number.
  rows.Bind(request_.get(), {0});
  Run(request_.get(), 5);
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  EXPECT_EQ(rows.Decimal(0), u"13");
  Run(request_.get(), 71);
  Prepare(u"select price from orders");
  // Bound with the column's own two places, the same value is written as "12,50" and the
  // conversion is refused.
  rows.Bind(request_.get());
  Run(request_.get(), 5);
  EXPECT_EQ(Run(request_.get(), 56)->ReturnCode, 999);
}

// With a session whose locale writes numbers with a decimal comma, the decimals qvifx offers as
// "12,5" are the client's decimals, and fetched ones come back to the runtime's form.
TEST_F(Query, DecimalCommaOfTheSessionsLocale) {
  Rout(4);
  Connect(u"shop", u"DecimalSeparator=',',Client_Locale='de_de.8859-1'");
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  unsigned char price[16];
  ASSERT_TRUE(DecimalFromText(price, u"12.5"));
  Params p;
  p.Add(4, price);
  // A number given as text is passed on as it is, so it has to be in the form of the session's
  // locale.
  p.AddText(2, u"7,25");
  request_->SecondArgument = p.Finish();
  Prepare(u"insert into orders (price, amount) values (?, ?)", nullptr, 224);
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  // Here the client reads the comma itself, so the parameter goes as a decimal. In the session
  // with a full stop the same value had to go as a text.
  EXPECT_EQ(request_->Session->InputDescriptor.sqlvar[0].sqltype, CDECIMALTYPE);
  Run(request_.get(), 5);
  p.HandedOver();
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  ArrayRows rows;
  Prepare(u"select price, amount from orders");
  rows.Bind(request_.get());
  Run(request_.get(), 5);
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  EXPECT_EQ(rows.Decimal(0), u"12.50");
  EXPECT_EQ(rows.Decimal(1), u"7.25");
}

TEST_F(Query, DelimitedIdentifiersStayOnAfterConnect) {
  Rout(4);
  Connect(u"shop", u"DelimitIdentifier=Yes");
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  // The setting has gone to the connection by now, so clearing the block must not turn it off. The
  // statements below need it: without delimited identifiers a quoted name is a string.
  EXPECT_EQ(std::string(EsqlLoginBlock()->DelimIdent, 3), std::string(3, '\0')) << "the login block is cleared";
  ASSERT_EQ(Statement(u"create table \"Mixed Case\" (\"Col A\" integer)"), 0) << Message();
  ASSERT_EQ(Statement(u"insert into \"Mixed Case\" values (3)"), 0) << Message();
  ArrayRows rows;
  Prepare(u"select \"Col A\" from \"Mixed Case\" where \"Col A\" = 3");
  rows.Bind(request_.get());
  Run(request_.get(), 5);
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  EXPECT_EQ(rows.Value<LONG>(0), 3);
}

TEST_F(Query, MessagesNameTheConstraintAndTheIsamError) {
  ASSERT_EQ(Statement(u"create table codes (c integer, d integer, unique (c, d) constraint codes_once)"), 0)
      << Message();
  ASSERT_EQ(Statement(u"create unique index one_name on orders (name)"), 0) << Message();
  // Each insert runs twice. The first run succeeds and has to leave an empty message, and the
  // second violates the constraint. The name comes from the constraint in one table and from the
  // unique index in the other, and a missing table is named even when it stands in a subquery.
  struct Case {
    const char16_t* text;
    std::string message;
  } cases[] = {
      {u"insert into codes values (1, 2)", ""},
      {u"insert into codes values (1, 2)",
       "SQL Error -268 : Unique constraint (codes_once) violated. ISAM Error -100: ISAM error: duplicate value for a "
       "record with unique key. "},
      {u"insert into orders (name) values ('x')", ""},
      {u"insert into orders (name) values ('x')",
       "SQL Error -268 : Unique constraint (one_name) violated. ISAM Error -100: ISAM error: duplicate value for a "
       "record with unique key. "},
      {u"select * from nowhere",
       "SQL Error -206 : The specified table (nowhere) is not in the database. ISAM Error -111: ISAM error: no record "
       "found. "},
      {u"select n from orders o where exists (select 1 from gone g where g.x = o.n)",
       "SQL Error -206 : The specified table (gone) is not in the database. ISAM Error -111: ISAM error: no record "
       "found. "},
  };
  for (const Case& c : cases) {
    Statement(c.text);
    EXPECT_EQ(Message(), c.message) << qv::text::ToUtf8(c.text);
    Run(request_.get(), 71);
  }
}

// A runtime buffer smaller than the column's text: the copy stops at the buffer (the sanitizer
// build sees any read past it).
TEST_F(Query, TextIntoABufferSmallerThanTheColumn) {
  ASSERT_EQ(Statement(u"insert into orders (name, qty) values ('abcdefghijklmnopqrst', 9)"), 0) << Message();
  Prepare(u"select name, qty from orders");
  Run(request_.get(), 53);
  ASSERT_EQ(request_->ResultValue, 2);
  std::vector<ColumnBinding> columns(2);
  Store(request_->ColumnArray, static_cast<void*>(columns.data()));
  request_->ColumnCount = 2;
  Run(request_.get(), 54);
  // CharLength stays at 21 here while only the byte size is reduced, so the byte size alone has to
  // limit the copy. Where truncation is marked, above, both are made smaller.
  ASSERT_EQ(UINT64(columns[0].CharLength), 21u);
  columns[0].BufferSize = 8;  // four characters
  columns[1].BufferSize = 16;
  // Exactly as large as BufferSize says, so that a write beyond the fourth character leaves the
  // allocation.
  std::vector<unsigned char> name(8, 0xcc), qty(16, 0);
  INT64 indicators[2] = {};
  columns[0].ValuePointer = name.data();
  columns[1].ValuePointer = qty.data();
  columns[0].IndicatorPointer = &indicators[0];
  columns[1].IndicatorPointer = &indicators[1];
  Run(request_.get(), 55);
  Run(request_.get(), 5);
  Run(request_.get(), 56);
  // Three characters and the NUL fill the eight bytes.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.data())), u"abc");
  SHORT value;
  std::memcpy(&value, qty.data(), 2);
  EXPECT_EQ(value, 9);
}

// A declared length far beyond the text is no size to allocate, and the text is kept whole.
TEST_F(Query, DeclaredLengthBeyondTheTextKeepsTheText) {
  Params p;
  p.AddText(2, u"0123456789");
  // The text has ten characters, while this claims more than a thousand million. The length used
  // must come from the text itself.
  p.records.back().DeclaredLength = 0x55555556;
  request_->SecondArgument = p.Finish();
  Prepare(u"insert into orders (name) values (?)", nullptr, 224);
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  Run(request_.get(), 5);
  p.HandedOver();
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  ArrayRows rows;
  Prepare(u"select name from orders");
  rows.Bind(request_.get());
  Run(request_.get(), 5);
  ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
  EXPECT_EQ(rows.Text(0), u"0123456789");
}

}  // namespace

// A text bound as a host type whose value is its raw copy (TEXT, 14) reads the slot as the client
// left it: a shorter row's text and NUL over what the longer row before it wrote.
TEST_F(Query, ATextTakenRawIsTheSlotAsTheClientFilledIt) {
  Exec("create table notes (t varchar(20))");
  Exec("insert into notes values ('hello world')");
  Exec("insert into notes values ('hi')");
  // The order brings "hello world" first, so the shorter "hi" is written over the longer text in
  // the same slot.
  Prepare(u"select t from notes order by t");
  Run(request_.get(), 53);
  std::vector<ColumnBinding> columns(1);
  Store(request_->ColumnArray, static_cast<void*>(columns.data()));
  request_->ColumnCount = 1;
  Run(request_.get(), 54);
  ASSERT_EQ(UINT64(columns[0].CharLength), 21u);
  // The type is changed after the mapping and before the bind, so that code 55 already sees the
  // raw copy.
  columns[0].HostType = 14;
  columns[0].BufferSize = 16;
  std::vector<unsigned char> buffer(16, 0xcc);
  INT64 indicator = 77;
  columns[0].ValuePointer = buffer.data();
  columns[0].IndicatorPointer = &indicator;
  Run(request_.get(), 55);
  Run(request_.get(), 5);
  // "hi" and its NUL replace the first three bytes of "hello world" and the remaining "lo world"
  // stays. Each literal has 15 characters and its own NUL, the 16 bytes of the buffer. They are
  // single bytes, as a raw copy is not converted to UTF-16.
  const char* rows[] = {"hello world\0\0\0\0", "hi\0lo world\0\0\0\0"};
  for (const char* row : rows) {
    ASSERT_EQ(Run(request_.get(), 56)->ReturnCode, 0) << Message();
    EXPECT_EQ(std::memcmp(buffer.data(), row, 16), 0) << row;
    EXPECT_EQ(indicator, 0);
  }
}

// The runtime may change a binding's types or scale between two fetches: the second row converts
// as it does for a cursor bound that way from the start (a raw copy compared where the client
// wrote it, since the slot keeps what earlier rows put there).
TEST_F(Query, ABindingChangedBetweenFetchesConvertsAsTheNewBindingSays) {
  Exec("create table changes (k integer, v varchar(20), d decimal(12,2), t date, n integer)");
  Exec("insert into changes values (1, 'first row', 12345.67, mdy(1, 2, 2003), 7)");
  Exec("insert into changes values (2, 'second', -0.5, mdy(12, 31, 1999), 70000)");
  // Stands for a field that keeps what the mapping gave it; 0 would not do, because it is a scale
  // that one of the cases sets.
  constexpr LONG kMapped = -99;
  struct Types {
    LONG host = kMapped, type = kMapped, scale = kMapped;
  };
  struct Case {
    const char* what;
    size_t column;  // of v, d, t, n
    Types first, second;
    // For the raw text only "second" and its NUL count, 7 bytes: what follows depends on the rows
    // before. The raw date is 4 bytes long.
    size_t compared;  // bytes of the buffer, 0 for all
  };
  const Case cases[] = {
      {"a text then taken raw", 0, {}, {14}, 7},
      {"a raw text then converted", 0, {14}, {}, 0},
      {"a text then a boolean's", 0, {}, {kMapped, 19}, 0},
      {"a decimal then of more places than the runtime holds", 1, {}, {kMapped, kMapped, 29}, 0},
      {"a decimal of too many places then of two", 1, {kMapped, kMapped, 29}, {}, 0},
      {"a decimal then of no places", 1, {}, {kMapped, kMapped, 0}, 0},
      {"a date then copied raw", 2, {}, {5, 3}, 4},
      {"an integer then read as a date", 3, {}, {7, 5}, 0},
  };
  struct Seen {
    std::vector<unsigned char> bytes;
    INT64 indicator;
    LONG code;
    std::string message;
  };
  // Fetches the first row under one set of types and the second under c.second, and answers what
  // the second fetch left. The types are set after Bind has sent code 55, so they take effect only
  // if the fetch looks at the binding again.
  auto secondRow = [&](const Case& c, const Types& first) {
    ArrayRows rows;
    Prepare(u"select v, d, t, n from changes order by k");
    rows.Bind(request_.get());
    ColumnBinding& binding = rows.columns[c.column];
    auto apply = [&](const Types& t) {
      if (t.host != kMapped) binding.HostType = t.host;
      if (t.type != kMapped) binding.TypeId = t.type;
      if (t.scale != kMapped) binding.Scale = t.scale;
    };
    // Holds the mapped types so that they can be put back before the second set: an empty set
    // means the mapping, not what the first set changed.
    const ColumnBinding mapped = binding;
    apply(first);
    EXPECT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
    Run(request_.get(), 56);
    binding.HostType = mapped.HostType, binding.TypeId = mapped.TypeId, binding.Scale = mapped.Scale;
    apply(c.second);
    std::vector<unsigned char>& buffer = rows.buffers[c.column];
    // Buffer and indicator are marked again, so that nothing of the first row can pass for a
    // result of the second.
    std::fill(buffer.begin(), buffer.end(), 0xcc);
    rows.indicators[c.column] = 77;
    Run(request_.get(), 56);
    size_t n = c.compared ? c.compared : buffer.size();
    Seen seen{
        {buffer.begin(), buffer.begin() + ptrdiff_t(n)}, rows.indicators[c.column], request_->ReturnCode, Message()};
    Run(request_.get(), 71);
    return seen;
  };
  for (const Case& c : cases) {
    // The same function gives the expected result, with the final types in force from the first
    // row on. Code and message are compared too, because a scale of 29 may end in an error, which
    // then has to be the same one.
    Seen changed = secondRow(c, c.first), fromTheStart = secondRow(c, c.second);
    EXPECT_EQ(changed.bytes, fromTheStart.bytes) << c.what;
    EXPECT_EQ(changed.indicator, fromTheStart.indicator) << c.what;
    EXPECT_EQ(changed.code, fromTheStart.code) << c.what;
    EXPECT_EQ(changed.message, fromTheStart.message) << c.what;
  }
}

// Stored decimal texts of every plain shape (a sign, leading and trailing zeros, a point first or
// last, up to twenty digits) fetched at each scale: the runtime's decimal is what the client's text
// of that scale reads as, and a value beyond the runtime's 96 bits is refused.
TEST_F(Query, PlainDecimalTextsFetchAsTheirTextOfTheBoundScaleReads) {
  Exec("create table plain (k integer, d decimal(32,16))");
  std::vector<std::string> texts;
  // Three signs, twelve whole parts and eleven fractions make 396 texts. A lone sign, a lone point
  // and the empty text have no digit and are left out, which leaves 390.
  for (const char* sign : {"", "-", "+"})
    for (const char* whole : {"", "0", "7", "12", "000123", "99999", "1234567", "12345678", "99999999", "123456789012",
                              "1234567890123456789", "99999999999999999999"})
      for (const char* part :
           {"", ".", ".5", ".05", ".45", ".4999", ".5000", ".995", ".1234567", ".99999995", ".00000000005"})
        if (std::strpbrk((std::string(whole) + part).c_str(), "0123456789"))
          texts.push_back(std::string(sign) + whole + part);
  // Written into the client's storage as they are, since a literal would reach it normalised.
  sqlite3* db = nullptr;
  // A second connection to the database file, beside the client's. Each insert commits by itself
  // and the connection is closed before the client reads.
  ASSERT_EQ(sqlite3_open((root_ + "/ol_test/shop.sqlite").c_str(), &db), SQLITE_OK);
  for (size_t k = 0; k < texts.size(); ++k) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO plain (k, d) VALUES (?, ?)", -1, &insert, nullptr);
    sqlite3_bind_int(insert, 1, int(k));
    // Bound as text, so that signs, leading zeros and a point at the end are stored as they are
    // written.
    sqlite3_bind_text(insert, 2, texts[k].c_str(), int(texts[k].size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(insert);
  }
  sqlite3_close(db);
  // Finds the expected value by the long way: the client reads the text, writes it rounded to the
  // scale, and the runtime's decimal is made from that. If a step fails the value does not fit and
  // the fetch has to be refused.
  auto expected = [](const std::string& text, int scale, unsigned char out[16]) {
    dec_t value;
    char rounded[80] = {};
    return EsqlDecimalFromText(text.c_str(), int(text.size()), &value) == 0 &&
           EsqlDecimalToText(&value, rounded, 79, scale) == 0 &&
           DecimalFromText(out, qv::text::FromUtf8(rounded).c_str()) != nullptr;
  };
  // At scale 28 a number of twenty digits would need 48 in all, so the larger scales also cover
  // the refusals.
  for (LONG scale : {0, 1, 2, 3, 4, 6, 7, 8, 11, 12, 19, 28}) {
    ArrayRows rows;
    Prepare(u"select d from plain order by k");
    rows.Bind(request_.get(), {scale});
    ASSERT_EQ(Run(request_.get(), 5)->ReturnCode, 0) << Message();
    for (const std::string& text : texts) {
      unsigned char want[16] = {};
      bool fits = expected(text, int(scale), want);
      LONG code = Run(request_.get(), 56)->ReturnCode;
      // A refused row still counts as fetched: the next call goes on to the next row, which keeps
      // the rows in step with texts.
      ASSERT_EQ(code, fits ? 0 : 999) << text << " at scale " << scale << ": " << Message();
      if (!fits) continue;
      WCHAR wantText[40];
      // All 16 bytes are compared, so the scale and the sign have to agree and not just the
      // number: a zero with a sign would differ from one without.
      EXPECT_EQ(std::memcmp(rows.buffers[0].data(), want, 16), 0)
          << text << " at scale " << scale << ": " << qv::text::ToUtf8(rows.Decimal(0)) << " for "
          << qv::text::ToUtf8(DecimalToText(wantText, want));
    }
    Run(request_.get(), 71);
  }
}
