// Cursors over real rows (sequential and scroll), the SQL codes callers react to, procedures,
// positioned updates, large objects and cancel.
#include <sqlite3.h>

#include <iterator>
#include <string>
#include <vector>

#include "client.h"
#include "fixture.h"

class CursorTest : public ClientTest {
 protected:
  // The base class has to connect first, since MakeDatabase needs a connection. The serial column
  // numbers the rows 1 to 4 in the order of the labels. Every price is 1.50, and doc and memo stay
  // NULL.
  void SetUp() override {
    ClientTest::SetUp();
    MakeDatabase();
    Run("create table items (id serial, label varchar(20), price decimal(8,2), doc byte, memo text)");
    for (const char* label : {"one", "two", "three", "four"})
      Run(std::string("insert into items (label, price) values ('") + label + "', 1.5)");
  }
  // Prepares s1, declares c1 over it and opens it; kind 0 makes a sequential cursor and 32 a
  // scroll cursor. A failed ASSERT leaves only this helper, not the test that called it, so a
  // later fetch can fail as a result of an error here.
  void Declare(const char* text, int kind) {
    ASSERT_EQ(EsqlPrepare(1, "s1", text, 0, 0, -1, 0, 0), 0) << EsqlSqlca()->sqlcode;
    ASSERT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, "c1", 0), "c1", EsqlFindCursor(1, "s1", 1), kind, 0), 0);
    ASSERT_EQ(EsqlOpenCursor(1, Cursor(), nullptr, nullptr, nullptr, 0, 0), 0);
  }
  // The cursor is looked up by name on each use and the pointer is never kept, because closing the
  // database or freeing the cursor makes an earlier one stale.
  void* Cursor() { return EsqlFindCursor(1, "c1", 256); }
  // Each fetch stores through out_. A test that wants other host variables changes vars_ or
  // out_.sqld before it calls this.
  int Fetch(const ifx_fetchspec_t& fetch) { return EsqlFetch(1, Cursor(), nullptr, &out_, 0, &fetch); }

  int32_t id_ = 0;
  // Room for the 20 characters of the column and the closing NUL.
  char label_[21] = {};
  ifx_sqlvar_t vars_[2] = {Var(SQLINT, &id_, 4), Var(SQLVCHAR, label_, 21)};
  ifx_sqlda_t out_{2, vars_};
};

TEST_F(CursorTest, SequentialToTheEndAndPastIt) {
  Declare("select id, label from items order by id", 0);
  std::vector<std::string> labels;
  while (Fetch(kNext) == 0) labels.push_back(label_);
  EXPECT_EQ(labels, (std::vector<std::string>{"one", "two", "three", "four"}));
  // The loop stops at any code other than 0, so this confirms that it stopped at the end of the
  // rows and not at an error.
  EXPECT_EQ(EsqlSqlca()->sqlcode, 100);
  EXPECT_EQ(Fetch(kNext), 100);
  EXPECT_EQ(Fetch(kPrior), -201);  // not a scroll cursor
  EXPECT_EQ(EsqlCloseCursor(1, Cursor()), 0);
  // The codes tell three states apart: closing a closed cursor gives -259, fetching from it gives
  // -400, and once it is freed both closing and freeing give -404. The statement s1 outlives its
  // cursor and is freed separately.
  EXPECT_EQ(EsqlCloseCursor(1, Cursor()), -259);
  EXPECT_EQ(Fetch(kNext), -400);
  EXPECT_EQ(EsqlFreeCursor("c1"), 0);
  EXPECT_EQ(EsqlFreeCursor("c1"), -404);
  EXPECT_EQ(EsqlCloseCursor(1, EsqlFindCursor(1, "c1", 256)), -404);
  EXPECT_EQ(EsqlFreeCursor("s1"), 0);
}

// The cursor a fetch found last is forgotten with the cursors a closed database drops.
TEST_F(CursorTest, ClosedDatabaseForgetsTheLastCursorFound) {
  Declare("select id, label from items order by id", 0);
  ASSERT_EQ(Fetch(kNext), 0);
  ASSERT_NE(Cursor(), nullptr);
  Run("close database");
  EXPECT_EQ(Cursor(), nullptr);
}

TEST_F(CursorTest, ScrollFirstLastPrior) {
  Declare("select id, label from items order by id", 32);
  EXPECT_EQ(Fetch(kLast), 0);
  EXPECT_STREQ(label_, "four");
  EXPECT_EQ(Fetch(kPrior), 0);
  EXPECT_STREQ(label_, "three");
  EXPECT_EQ(Fetch(kFirst), 0);
  EXPECT_EQ(id_, 1);
  // Going back from the first row finds nothing but moves the cursor to before that row, so the
  // next fetch returns "one" again and not "two".
  EXPECT_EQ(Fetch(kPrior), 100);
  EXPECT_EQ(Fetch(kNext), 0);
  EXPECT_STREQ(label_, "one");
  // Rows are counted from 1 and the present position does not matter: from "one", 3 leads to the
  // third row, not three rows further on.
  ifx_fetchspec_t absolute{3, 5, 0, 0};
  EXPECT_EQ(Fetch(absolute), 0);
  EXPECT_STREQ(label_, "three");
}

TEST_F(CursorTest, TruncationWarningAndInputMarkers) {
  // Three bytes take two characters and the NUL, so "three" is stored as "th". The cut is no
  // error: the fetch returns 0, sets a warning flag and puts the uncut length into the indicator.
  char shortLabel[3];
  vars_[1] = Var(SQLVCHAR, shortLabel, 3);
  int16_t ind = 0;
  vars_[1].sqlind = &ind;
  char wanted[] = "three";
  // The length 5 is the number of characters without the NUL, and the value is compared with the
  // label at exactly that length.
  ifx_sqlvar_t in[1] = {Var(CVCHARTYPE, wanted, 5)};
  ifx_sqlda_t inputs{1, in};
  ASSERT_EQ(EsqlPrepare(1, "s1", "select id, label from items where label = ?", 0, 0, -1, 0, 0), 0);
  ASSERT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, "c1", 0), "c1", EsqlFindCursor(1, "s1", 1), 0, 0), 0);
  ASSERT_EQ(EsqlOpenCursor(1, Cursor(), &inputs, nullptr, nullptr, 1, 0), 0);
  ASSERT_EQ(Fetch(kNext), 0);
  EXPECT_EQ(id_, 3);
  EXPECT_STREQ(shortLabel, "th");
  EXPECT_EQ(EsqlSqlca()->sqlwarn[1], 'W');
  EXPECT_EQ(ind, 5);  // the full length
  EXPECT_EQ(Fetch(kNext), 100);
  // The statement has one marker and this descriptor has no values, so OPEN is refused with -254.
  ifx_sqlda_t none{0, nullptr};
  EXPECT_EQ(EsqlOpenCursor(1, Cursor(), &none, nullptr, nullptr, 0, 0), -254);
}

TEST_F(CursorTest, StatementErrors) {
  struct Case {
    const char* text;
    int code;
  };
  // An unknown table, an unknown column and text that cannot be parsed each have a code of their
  // own; an unclosed quote counts as a syntax error. An UPDATE or DELETE that matches no row gives
  // 100, the same code as the end of a fetch.
  const Case cases[] = {{"select * from nowhere", -206},
                        {"select nothing from items", -217},
                        {"selec * from items", -201},
                        {"select * from items where label = 'x", -201},
                        {"update items set label = 'x' where id = 99", 100},
                        {"delete from items where id = 99", 100}};
  for (const Case& c : cases) EXPECT_EQ(Code(c.text), c.code) << c.text;
  // Outside a transaction there is nothing to commit or roll back, so both give -255. A second
  // BEGIN inside one gives -535 and leaves the first open, as the rollback of the delete shows.
  EXPECT_EQ(EsqlCommitWork(), -255);
  EXPECT_EQ(EsqlRollbackWork(), -255);
  EXPECT_EQ(EsqlBeginWork(1), 0);
  EXPECT_EQ(EsqlBeginWork(1), -535);
  Run("delete from items where id = 1");
  EXPECT_EQ(EsqlRollbackWork(), 0);
  EXPECT_EQ(Rows("select count(*) from items"), (Table{{"4"}}));
  struct Described {
    const char* text;
    int code;
  };
  // DESCRIBE returns the kind of statement as its code, with 0 for a SELECT, so a positive result
  // here is not an error. The statements are only prepared and described, never run, so the items
  // table keeps its rows.
  const Described described[] = {{"select * from items", 0},
                                 {"insert into items (label) values ('x')", 6},
                                 {"update items set label = 'y'", 4},
                                 {"delete from items where id = 0", 5},
                                 {"create table more (n integer)", 14}};
  for (const Described& d : described) {
    ASSERT_EQ(EsqlPrepare(1, "d", d.text, 0, 0, -1, 0, 0), 0) << d.text;
    ifx_sqlda_t* area = nullptr;
    EXPECT_EQ(EsqlDescribe(1, EsqlFindCursor(1, "d", 257), &area, 0), d.code) << d.text;
    EXPECT_EQ(*EsqlSqlCode(), d.code);
    ASSERT_NE(area, nullptr);
    // The SELECT describes the five columns of items. The other kinds have no result columns, yet
    // they still get an area, which the caller has to free.
    EXPECT_EQ(area->sqld, d.code == 0 ? 5 : 0);
    EsqlFreeSqlda(area, 3);
  }
  EXPECT_EQ(EsqlDescribe(1, EsqlFindCursor(1, "never", 257), nullptr, 0), -404);
  int32_t* code = EsqlSqlCode();
  EXPECT_EQ(*code, -404);
  char message[1024];
  ASSERT_EQ(EsqlErrorMessage(-206, message, sizeof message), 0);
  // The message text keeps its %s; putting the table name in is left to the caller. A code without
  // a text gives -1.
  EXPECT_STREQ(message, "The specified table (%s) is not in the database.");
  EXPECT_EQ(EsqlErrorMessage(-31999, message, sizeof message), -1);
}

TEST_F(CursorTest, PositionedUpdateThroughTheCursor) {
  Declare("select id, label from items order by id", 0);
  // Two fetches put the cursor on the row with id 2, the row that CURRENT OF then means.
  ASSERT_EQ(Fetch(kNext), 0);
  ASSERT_EQ(Fetch(kNext), 0);
  ASSERT_EQ(EsqlPrepare(1, "updstmtid2", "update items set label = 'TWO' where current of c1", 0, 0, -1, 0, 0), 0);
  ASSERT_EQ(EsqlExecutePrepared(1, EsqlFindCursor(1, "updstmtid2", 769), nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(EsqlSqlca()->sqlerrd[2], 1);
  EsqlCloseCursor(1, Cursor());
  // The prepared update finds its row through the cursor each time it runs, so after the close it
  // fails with -259 although it worked a moment ago.
  EXPECT_EQ(EsqlExecutePrepared(1, EsqlFindCursor(1, "updstmtid2", 769), nullptr, nullptr, 0, 0), -259);
  EXPECT_EQ(Rows("select label from items where id = 2"), (Table{{"TWO"}}));
}

TEST_F(CursorTest, ProcedureWithAndWithoutResults) {
  // The body runs both statements in order. For bump(2, 'five') the insert stores price 2 and the
  // update adds 2 to it, which gives the 4.00 checked below.
  Run("create procedure bump(n integer, t varchar(20)) insert into items (label, price) values (t, n); "
      "update items set price = price + n where label = t; end procedure");
  Run("create function pricey(limit decimal(8,2)) returning integer, varchar(20); "
      "return (select count(*) from items where price > limit), 'items'; end function");
  EXPECT_EQ(Rows("select procname, isproc, numargs from sysprocedures order by procid"),
            (Table{{"bump", "t", "2"}, {"pricey", "f", "1"}}));
  EXPECT_EQ(Rows("select datakey, seqno from sysprocbody where procid = 1"), (Table{{"T", "0"}}));
  // A cursor cannot be declared for a procedure without results; EXECUTE runs it instead.
  ASSERT_EQ(EsqlPrepare(1, "sp", "execute procedure bump(2, 'five')", 0, 0, -1, 0, 0), 0);
  ifx_sqlda_t* described = nullptr;
  // A procedure without results is described with a code of its own, 56, and no columns. That
  // tells a caller to execute it and not to declare a cursor.
  EXPECT_EQ(EsqlDescribe(1, EsqlFindCursor(1, "sp", 257), &described, 0), 56);
  EXPECT_EQ(described->sqld, 0);
  EsqlFreeSqlda(described, 3);
  EXPECT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, "sp_curs", 0), "sp_curs", EsqlFindCursor(1, "sp", 1), 0, 0), -685);
  ASSERT_EQ(EsqlExecutePrepared(1, EsqlFindCursor(1, "sp", 257), nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(Rows("select price from items where label = 'five'"), (Table{{"4.00"}}));

  Declare("execute procedure pricey(3)", 0);
  EXPECT_EQ(Fetch(kNext), 0);
  // Only "five", at 4.00, costs more than 3; the four rows from SetUp cost 1.50. The two returned
  // values arrive as the two columns of a single row.
  EXPECT_EQ(id_, 1);
  EXPECT_STREQ(label_, "items");
  EXPECT_EQ(Fetch(kNext), 100);
  EXPECT_EQ(Code("execute procedure missing()"), -674);
  EXPECT_EQ(Code("execute procedure bump(1)"), -674);  // no routine takes one argument
  // A call ends at its argument list: text after it is refused, and nothing runs.
  for (const char* text :
       {"execute procedure bump(2, 'x') garbage here", "execute procedure bump(1, 'x'); drop table items; --(7);",
        "execute procedure bump(1, 'x'", "execute procedure bump(1, 'x'))", "execute procedure bump garbage"})
    EXPECT_EQ(Code(text), -201) << text;
  // No row labelled x shows that the part before the bad text was not run either. The query would
  // also fail if the DROP TABLE in the second text had been carried out.
  EXPECT_EQ(Rows("select count(*) from items where label = 'x'"), (Table{{"0"}}));
  // A single closing semicolon is accepted, unlike the text after one in the list above.
  EXPECT_EQ(Code("execute procedure bump(1, 'y');"), 0);

  Run("create procedure twice(a integer) returning integer, varchar(20); define x integer; define t varchar(20); "
      "let x = a * 2; let t = 'got ' || x; return x, t; end procedure");
  EsqlFreeCursor("c1");
  EsqlFreeCursor("s1");
  Declare("execute procedure twice(21)", 0);
  ASSERT_EQ(Fetch(kNext), 0);
  EXPECT_EQ(id_, 42);
  EXPECT_STREQ(label_, "got 42");
  // The name may carry its owner, quoted or not.
  EsqlFreeCursor("c1");
  EsqlFreeCursor("s1");
  // The owner is read from the catalog, so the test does not depend on which user the fixture
  // connects as.
  std::string owner = Rows("select owner from sysprocedures where procname = 'twice'")[0][0];
  Declare(("execute procedure '" + owner + "'.twice(4);").c_str(), 0);
  ASSERT_EQ(Fetch(kNext), 0);
  EXPECT_EQ(id_, 8);
  EXPECT_EQ(Code("execute procedure " + owner + ".bump(1, 'six')"), 0);
}

TEST_F(CursorTest, ProcedureArgumentsTakeTheirParametersTypes) {
  // The arguments come as full YEAR TO FRACTION(5) literals. The date parameter drops the time,
  // the HOUR TO SECOND parameter drops the day 1900-01-01, and the integer 3 becomes 3.00 through
  // decimal(8,2).
  Run("create procedure day(d date, t datetime hour to second, n decimal(8,2)) returning date, "
      "datetime hour to second, decimal(8,2); return d, t, n; end procedure");
  EXPECT_EQ(Rows("execute procedure day(DATETIME (2024-03-05 00:00:00.00000) YEAR TO FRACTION(5), "
                 "DATETIME (1900-01-01 07:08:09.00000) YEAR TO FRACTION(5), 3)"),
            (Table{{"03/05/2024", "07:08:09", "3.00"}}));
}

TEST_F(CursorTest, MoneyAsTextCarriesTheCurrencySymbol) {
  Run("create table till (amount money(8,2), plain decimal(8,2))");
  Run("insert into till values (12.5, 12.5)");
  EXPECT_EQ(Rows("select amount, plain from till"), (Table{{"$12.50", "12.50"}}));
}

TEST_F(CursorTest, SimpleLargeObjectsThroughLocators) {
  // The value has a NUL inside: 6 bytes, the NUL and 4 more make 11. It can only come through
  // whole if the length goes by the locator and not by the first zero byte.
  char bytes[] = "binary\0data";
  ifx_loc_t in{};
  in.loc_loctype = 1;
  in.loc_buffer = bytes;
  in.loc_bufsize = in.loc_size = 11;
  in.loc_type = SQLBYTES;
  ifx_sqlvar_t inVar = Var(CLOCATORTYPE, &in, sizeof in);
  ifx_sqlda_t inputs{1, &inVar};
  ASSERT_EQ(EsqlPrepare(1, "qblob", "update items set doc = ? where id = 2", 0, 0, -1, 0, 0), 0);
  ASSERT_EQ(EsqlExecutePrepared(1, EsqlFindCursor(1, "qblob", 257), &inputs, nullptr, 0, 0), 0);

  // A one-byte buffer gives -451 with the needed size; a buffer of that size takes the value.
  char one[1];
  ifx_loc_t out{};
  out.loc_loctype = 1;
  out.loc_buffer = one;
  out.loc_bufsize = 1;
  out.loc_size = -1;
  // The first host variable is replaced by the locator and the count cut to one, to match the
  // single column selected below.
  vars_[0] = Var(CLOCATORTYPE, &out, sizeof out);
  out_.sqld = 1;
  Declare("select doc from items where id = 2", 0);
  EXPECT_EQ(Fetch(kNext), -451);
  EXPECT_EQ(out.loc_indicator, 11);
  std::vector<char> room(size_t(out.loc_indicator));
  out.loc_buffer = room.data();
  out.loc_bufsize = out.loc_indicator;
  // The failed fetch has already moved this sequential cursor, which cannot go back, so it is
  // closed and opened again to read the same row. The host variable still points to the locator,
  // so the new buffer needs no new binding.
  ASSERT_EQ(EsqlCloseCursor(1, Cursor()), 0);
  ASSERT_EQ(EsqlOpenCursor(1, Cursor(), nullptr, nullptr, nullptr, 0, 0), 0);
  ASSERT_EQ(Fetch(kNext), 0);
  EXPECT_EQ(out.loc_size, 11);
  EXPECT_EQ(std::string(room.data(), 11), std::string(bytes, 11));
}

TEST_F(CursorTest, SmartLargeObjectsThroughHandles) {
  Run("create table docs (id integer, body clob)");
  Run("insert into docs values (1, NULL)");
  ifx_lo_create_spec_t* created = nullptr;
  ASSERT_EQ(ifx_lo_def_create_spec(&created), 0);
  ifx_lo_t handle;
  int error = 0;
  int fd = ifx_lo_create(created, 2, &handle, &error);
  ASSERT_GE(fd, 0);
  const char text[] = "a clob value";
  // The closing NUL is left out, so the object holds 12 bytes, the same number its status reports
  // later.
  EXPECT_EQ(ifx_lo_write(fd, text, int(sizeof text - 1), &error), int(sizeof text - 1));
  EsqlLoClose(fd);
  EsqlLoSpecFree(created);
  EsqlBeginInputVars();
  // The host variable is announced with the type name "clob" before the statement is prepared. The
  // execute below gets the handle again through its own descriptor.
  EsqlAddInputVar(CFIXBINTYPE, &handle, sizeof handle, nullptr, "clob");
  ASSERT_EQ(EsqlPrepare(1, "lobupid", "update docs set body = ? where id = 1", 0, 0, -1, 0, 0), 0);
  ifx_sqlvar_t var = Var(CFIXBINTYPE, &handle, sizeof handle);
  ifx_sqlda_t inputs{1, &var};
  ASSERT_EQ(EsqlExecutePrepared(1, EsqlFindCursor(1, "lobupid", 257), &inputs, nullptr, 0, 0), 0);

  ifx_lo_t fetched{};
  // What the column yields is a handle of fixed size and not the text. The content is read
  // afterwards by opening that handle, which also shows that it came through the table unchanged.
  vars_[0] = Var(SQLUDTFIXED, &fetched, sizeof fetched);
  out_.sqld = 1;
  ASSERT_EQ(EsqlPrepare(1, "s1", "select body from docs where id = 1", 0, 0, -1, 0, 0), 0);
  ifx_sqlda_t* described = nullptr;
  EsqlDescribe(1, EsqlFindCursor(1, "s1", 257), &described, 0);
  EXPECT_EQ(described->sqlvar[0].sqltype, SQLUDTFIXED);
  EXPECT_EQ(described->sqlvar[0].sqllen, 72);
  EXPECT_EQ(described->sqlvar[0].sqlxid, 11);
  EsqlFreeSqlda(described, 3);
  ASSERT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, "c1", 0), "c1", EsqlFindCursor(1, "s1", 1), 0, 0), 0);
  ASSERT_EQ(EsqlOpenCursor(1, Cursor(), nullptr, nullptr, nullptr, 0, 0), 0);
  ASSERT_EQ(Fetch(kNext), 0);
  fd = EsqlLoOpen(&fetched, 4, &error);
  ASSERT_GE(fd, 0);
  ifx_lo_stat_t* stat = nullptr;
  ASSERT_EQ(ifx_lo_stat(fd, &stat), 0);
  ifx_int8_t size;
  // The size comes in the eight-byte integer structure and has to be converted before it can be
  // used as a length.
  ASSERT_EQ(ifx_lo_stat_size(stat, &size), 0);
  int32_t length = 0;
  ASSERT_EQ(ifx_int8tolong(&size, &length), 0);
  EXPECT_EQ(length, int32_t(sizeof text - 1));
  std::vector<char> back(static_cast<size_t>(length));
  EXPECT_EQ(ifx_lo_read(fd, back.data(), length, &error), length);
  EXPECT_EQ(std::string(back.data(), back.size()), text);
  EsqlLoStatFree(stat);
  EsqlLoClose(fd);
  // A handle of zeros names no object, so opening it returns -1 and fills in the error code.
  ifx_lo_t bogus{};
  EXPECT_EQ(EsqlLoOpen(&bogus, 4, &error), -1);
  EXPECT_NE(error, 0);
}

namespace {
// The wait callback is a plain function that gets only the phase, so what it sees has to be kept
// in globals.
int g_phases[3];
int g_nested = 0;
// Phase 1 marks the start of a request, 2 means it is still running, and 0 marks its end. The
// other phases are only counted; the refused call and the cancel happen while the query is
// running.
void CancelWhileWaiting(int phase) {
  ++g_phases[phase];
  if (phase != 2) return;
  g_nested = EsqlExecuteImmediate("delete from items");  // refused while the query runs
  EsqlCancelRequest();
}
}  // namespace

TEST_F(CursorTest, CancelOfALongQuery) {
  EsqlSetWaitCallback(1, CancelWhileWaiting);
  // Fourteen copies of a table of 4 rows give 4 to the power 14, or 268,435,456 combinations, so
  // the query runs long enough for the callback to be called while it waits.
  int code = Code(
      "select count(*) from items a, items b, items c, items d, items e, items f, items g, items h, "
      "items i, items j, items k, items l, items m, items n where a.label < n.label");
  // The callback has to go before the count below, which is a request too and would otherwise be
  // open to the same cancel.
  EsqlSetWaitCallback(-1, nullptr);
  EXPECT_EQ(code, -213);
  EXPECT_EQ(g_phases[1], 1);
  // The query may reach another waiting call before it stops, so the number of these is open.
  // Start and end come exactly once, even for a cancelled request.
  EXPECT_GE(g_phases[2], 1);
  EXPECT_EQ(g_phases[0], 1);
  EXPECT_EQ(g_nested, -1807);
  EXPECT_EQ(Rows("select count(*) from items"), (Table{{"4"}}));  // the connection works on
}

namespace {
int g_openPhases[3];
bool g_cancelOpen = false;
// The refused call is made in every phase, the end included, so its -1807 is the last thing
// written to the status area before the request finishes. Only a waiting call may cancel, and only
// while g_cancelOpen is set.
void RefuseAndMaybeCancel(int phase) {
  ++g_openPhases[phase];
  EsqlExecuteImmediate("delete from items");  // refused: -1807 in the area while the callback runs
  if (phase == 2 && g_cancelOpen) EsqlCancelRequest();
}
}  // namespace

// OPEN runs the query to its first row, so a long query waits (and can be cancelled) there; what
// the callback's refused calls leave behind is not the request's status.
TEST_F(CursorTest, OpenWaitsForTheFirstRowAndKeepsItsStatus) {
  const char* longQuery =
      "select count(*) from items a, items b, items c, items d, items e, items f, items g, items h, "
      "items i, items j, items k, items l, items m, items n where a.label < n.label";
  ASSERT_EQ(EsqlPrepare(1, "s1", longQuery, 0, 0, -1, 0, 0), 0);
  ASSERT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, "c1", 0), "c1", EsqlFindCursor(1, "s1", 1), 0, 0), 0);
  EsqlSetWaitCallback(1, RefuseAndMaybeCancel);
  g_cancelOpen = true;
  // The cancel reaches OPEN itself, before any fetch. Both the returned code and the status area
  // have to say -213, not the -1807 of the callback's own calls.
  EXPECT_EQ(EsqlOpenCursor(1, Cursor(), nullptr, nullptr, nullptr, 0, 0), -213);
  EXPECT_EQ(EsqlSqlca()->sqlcode, -213);
  EXPECT_GE(g_openPhases[2], 1);
  g_cancelOpen = false;
  // The short query runs with the cancel switched off but the callback still in place, so its
  // refused calls at the start and end could still spoil a successful status.
  EsqlSetWaitCallback(1000, RefuseAndMaybeCancel);
  Declare("select id, label from items order by id", 0);
  EXPECT_EQ(EsqlSqlca()->sqlcode, 0);
  EXPECT_EQ(Fetch(kNext), 0);
  // OPEN has already run the query as far as this row, and the first fetch must still deliver it
  // and not go on to "two".
  EXPECT_STREQ(label_, "one");
  EXPECT_EQ(Fetch(kNext), 0);
  EXPECT_STREQ(label_, "two");
  EsqlSetWaitCallback(-1, nullptr);
  EXPECT_EQ(Code("update items set label = 'x' where id = 1"), 0);
}

namespace {
std::string g_phaseTrail;
bool g_dropCallback = false;
void NoteEachPhase(int phase) {
  // Adds the phase as a digit, so the trail shows the order of the calls as well as their number.
  g_phaseTrail += char('0' + phase);
  if (g_dropCallback) EsqlSetWaitCallback(-1, nullptr);
}
}  // namespace

// Each fetch that reaches SQLite is a request: the wait callback sees its start and its end. A
// callback that removes itself at the start sees no end, and nothing after it calls one.
TEST_F(CursorTest, EachFetchTellsTheWaitCallbackItsStartAndEnd) {
  Declare("select id, label from items order by id", 0);
  // The cursor was opened before the callback was set and the trail is emptied here, so only
  // fetches are counted.
  g_phaseTrail.clear();
  EsqlSetWaitCallback(1000, NoteEachPhase);
  while (Fetch(kNext) == 0) {
  }
  EXPECT_EQ(Fetch(kNext), 100);  // past the end: SQLite is not asked again
  // Four rows and the fetch that finds the end make five pairs of start and end. The sixth fetch
  // adds nothing.
  EXPECT_EQ(g_phaseTrail, "1010101010");
  g_phaseTrail.clear();
  // OPEN is a request as well. The callback removes itself at its start, which leaves a single 1;
  // the close before it and the two fetches after it add nothing.
  g_dropCallback = true;
  ASSERT_EQ(EsqlCloseCursor(1, Cursor()), 0);
  ASSERT_EQ(EsqlOpenCursor(1, Cursor(), nullptr, nullptr, nullptr, 0, 0), 0);
  g_dropCallback = false;
  EXPECT_EQ(Fetch(kNext), 0);
  EXPECT_EQ(Fetch(kNext), 0);
  EXPECT_STREQ(label_, "two");
  EXPECT_EQ(g_phaseTrail, "1");
}

// A fetch that leaves texts and decimals in the client does so only where the host variable
// would take them unchanged or exactly; the rest it writes as EsqlFetch does, through either kind
// of cursor.
TEST_F(CursorTest, FetchValuesLeavesOnlyWhatTheHostVariableTakesAsItIs) {
  // The query orders by v, so row 0 is the one with 'abc' and row 1 the one with 'abcdefghij' and
  // the NULLs. The forms in the table of cases follow that order.
  Run("create table kinds (v varchar(10), c char(4), d decimal(32,2), w decimal(32,0), n integer)");
  Run("insert into kinds values ('abc', 'xy', 12.5, 12345678901234567890123456789012, 7)");
  Run("insert into kinds values ('abcdefghij', null, -0.25, null, null)");
  struct Case {
    const char* column;
    int sqltype, length;
    int forms[2];  // of the two rows
  };
  constexpr int kHost = IFX_VALUE_IN_HOST, kText = IFX_VALUE_TEXT, kDecimal = IFX_VALUE_DECIMAL;
  const Case cases[] = {{"v", SQLVCHAR, 11, {kText, kText}},
                        {"v", CSTRINGTYPE, 11, {kText, kText}},
                        {"v", SQLVCHAR, 4, {kText, kHost}},  // the second text is cut
                        {"v", SQLVCHAR, 3, {kHost, kHost}},  // no room for the first one's NUL
                        {"v", CFIXCHARTYPE, 11, {kHost, kHost}},
                        {"v", SQLCHAR, 11, {kHost, kHost}},   // padded
                        {"c", SQLVCHAR, 11, {kHost, kHost}},  // a fixed column's text is padded
                        {"d", SQLDECIMAL, 22, {kDecimal, kDecimal}},
                        {"d", CMONEYTYPE, 22, {kDecimal, kDecimal}},
                        {"w", SQLDECIMAL, 22, {kHost, kHost}},  // 32 digits; then NULL
                        {"n", SQLINT, 4, {kHost, kHost}},
                        {"d", SQLFLOAT, 8, {kHost, kHost}}};
  for (int kind : {0, 32})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.column) + " as " + std::to_string(c.sqltype) + (kind ? ", scroll" : ""));
      char written[40], left[40];
      int16_t writtenIndicator = 0, leftIndicator = 0;
      ifx_sqlvar_t var = Var(c.sqltype, written, c.length, &writtenIndicator);
      ifx_sqlvar_t other = Var(c.sqltype, left, c.length, &leftIndicator);
      ifx_sqlda_t plain{1, &var}, kept{1, &other};
      std::string query = std::string("select ") + c.column + " from kinds order by v";
      // Two cursors over the same query move in step: "plain" gives what EsqlFetch writes, and
      // "kept" is compared with it.
      for (const char* cursor : {"plain", "kept"}) {  // each over a statement of its own
        ASSERT_EQ(EsqlPrepare(1, cursor, query.c_str(), 0, 0, -1, 0, 0), 0);
        void* statement = EsqlFindCursor(1, cursor, 1);
        ASSERT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, cursor, 0), cursor, statement, kind, 0), 0);
        ASSERT_EQ(EsqlOpenCursor(1, EsqlFindCursor(1, cursor, 256), nullptr, nullptr, nullptr, 0, 0), 0);
      }
      for (int row = 0; row < 2; ++row) {
        // Both buffers start with the same mark, so comparing all 40 bytes also finds a write past
        // the end of the value. The indicator 99 and the form -1 show in the same way whether they
        // were set.
        std::memset(written, 0x5a, sizeof written);
        std::memset(left, 0x5a, sizeof left);
        writtenIndicator = leftIndicator = 99;
        ifx_value_t value{-1, 0, nullptr};
        ASSERT_EQ(EsqlFetch(1, EsqlFindCursor(1, "plain", 256), nullptr, &plain, 0, &kNext), 0);
        ASSERT_EQ(EsqlFetchValues(1, EsqlFindCursor(1, "kept", 256), &kept, &kNext, &value), 0);
        ASSERT_EQ(value.form, c.forms[row]) << "row " << row;
        // The value went into the host variable, so it has to equal what EsqlFetch wrote, byte for
        // byte. There is no text to look at in this form, hence the continue.
        if (value.form == kHost) {
          EXPECT_EQ(leftIndicator, writtenIndicator);
          EXPECT_EQ(std::memcmp(left, written, sizeof left), 0) << "row " << row;
          continue;
        }
        EXPECT_EQ(leftIndicator, 0);
        EXPECT_EQ(writtenIndicator, 0);
        EXPECT_EQ(left[0], 0x5a) << "nothing is written into the host variable";
        EXPECT_EQ(value.text[value.length], 0);
        if (value.form == kText) {
          EXPECT_EQ(std::string(value.text), std::string(written));
        } else {
          dec_t read;
          // A decimal left as text must lose nothing: turned into a decimal here, it has to give
          // the same bytes that EsqlFetch stored.
          ASSERT_EQ(EsqlDecimalFromText(value.text, value.length, &read), 0) << value.text;
          EXPECT_EQ(std::memcmp(&read, written, sizeof read), 0) << value.text;
        }
      }
      for (const char* cursor : {"plain", "kept"}) {
        EsqlFreeCursor(cursor);  // the cursor, then the statement of the same name
        EsqlFreeCursor(cursor);
      }
    }
}

namespace {
struct HostType {
  int sqltype, length;
  // When false, the fetch gets a null data pointer and has only the indicator to fill.
  bool buffer = true;
};
// Every host type a fetch stores, some with the not-null flag, short texts that are cut, and
// host variables without a buffer.
const HostType kHostTypes[] = {
    {CSHORTTYPE, 2},  {SQLSMINT, 2},        {CINTTYPE, 4},          {CLONGTYPE, 4},           {SQLINT | SQLNONULL, 4},
    {SQLSERIAL, 4},   {SQLINT8, 8},         {SQLSERIAL8, 8},        {CFLOATTYPE, 4},          {SQLSMFLOAT, 4},
    {CDOUBLETYPE, 8}, {SQLFLOAT, 8},        {CDATETYPE, 4},         {SQLDATE | SQLNONULL, 4}, {CDECIMALTYPE, 22},
    {CMONEYTYPE, 22}, {SQLDECIMAL, 22},     {SQLMONEY, 22},         {CSTRINGTYPE, 6},         {CVCHARTYPE, 13},
    {SQLVCHAR, 40},   {CLVCHARTYPE, 40},    {CFIXCHARTYPE, 6},      {CCHARTYPE, 8},           {SQLCHAR, 8},
    {SQLNVCHAR, 4},   {CINTTYPE, 4, false}, {CSTRINGTYPE, 8, false}};
constexpr int kHostTypeCount = int(std::size(kHostTypes));

// One fetch's host variables over buffers filled with a mark, and what the fetch left.
struct HostRow {
  // One for each column that the query in the test below selects, s to c.
  static constexpr int kColumns = 9;
  char data[kColumns][40];
  int16_t indicator[kColumns];
  ifx_sqlvar_t vars[kColumns];
  ifx_value_t values[kColumns];
  // The area points to the vars of this same object, so a HostRow must not be copied: the copy
  // would still describe the buffers of the first one.
  ifx_sqlda_t area{kColumns, vars};
  int code = 0;
  std::string warnings;

  void Fetch(void* cursor, int row, bool withValues) {
    for (int c = 0; c < kColumns; ++c) {
      // The types move on by one place per row and wrap round. There are 28, so in row 27 column 2
      // gets entry 29 % 28 = 1. Over 28 rows in a run each column meets each type once.
      const HostType& type = kHostTypes[(row + c) % kHostTypeCount];
      std::memset(data[c], 0x5a, sizeof data[c]);
      indicator[c] = 99;
      values[c] = ifx_value_t{-1, -1, nullptr};
      vars[c] = Var(type.sqltype, type.buffer ? data[c] : nullptr, type.length, &indicator[c]);
    }
    code = withValues ? EsqlFetchValues(1, cursor, &area, &kNext, values)
                      : EsqlFetch(1, cursor, nullptr, &area, 0, &kNext);
    // Saved at once, because the next fetch, made by the other cursor, overwrites the shared
    // status area.
    warnings = std::string(EsqlSqlca()->sqlwarn, 2) + std::to_string(EsqlSqlca()->sqlerrd[2]);
  }
};

void ExpectSame(const HostRow& seen, const HostRow& expected) {
  EXPECT_EQ(seen.code, expected.code);
  EXPECT_EQ(seen.warnings, expected.warnings);
  for (int c = 0; c < HostRow::kColumns; ++c) {
    SCOPED_TRACE("column " + std::to_string(c) + " as " + std::to_string(seen.vars[c].sqltype));
    EXPECT_EQ(seen.indicator[c], expected.indicator[c]);
    // The whole buffer is compared and not just the length of the type, so bytes written past the
    // value or left unwritten show as a difference.
    EXPECT_EQ(std::memcmp(seen.data[c], expected.data[c], sizeof seen.data[c]), 0);
    EXPECT_EQ(seen.values[c].form, expected.values[c].form);
    // A text is there to compare only when the value was left with the client. The check for equal
    // forms keeps one side's text from being compared with a pointer that the other side never
    // set.
    if (seen.values[c].form > IFX_VALUE_IN_HOST && expected.values[c].form == seen.values[c].form) {
      EXPECT_EQ(std::string(seen.values[c].text, size_t(seen.values[c].length)),
                std::string(expected.values[c].text, size_t(expected.values[c].length)));
    }
  }
}
}  // namespace

// A sequential cursor stores each column straight from its statement by a plan kept per host
// type; a scroll cursor stores its copy of the row through the general conversion. For values
// of every storage class a column may hold, every host type, host types that change between
// fetches and fetches that alternate between both forms, both write the same bytes, indicators,
// codes and warnings.
TEST_F(CursorTest, SequentialCursorsStoreEachValueAsScrollCursorsDo) {
  Run("create table pairs (n integer, s smallint, i integer, b int8, f float, m smallfloat, d decimal(10,2), "
      "t date, v varchar(20), c char(5))");
  // Written past the client's conversions, so that the columns hold what the client would refuse.
  const char* sets[] = {"7, -7, 9000000000, 1.25, 0.5, '12.50', 45000, 'abc', 'xy'",
                        "40000, 3000000000, -1, -2.5e300, 1e39, '-0.25', -1, 'abcdefghijkl', 'abcde'",
                        "'abc', 1.5, '', 'x', x'01', '1e3', '2024-01-02', x'4142', 'a'",
                        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
                        "-32768, -2147483648, 32767, 0.0, -0.0, '99999999.99', 2958464, '', ''",
                        "32767, 2147483647, -9223372036854775808, 1e-310, 3.4e38, '+3', 0, '12.5', ' x'",
                        "-32767, -2147483647, 2147483648, 2.0, 7, '.5', 1e3, '-000012.340', '0012'",
                        "-1.75, 2.5e9, 9.5e18, 1, -3, 1.25, 45000.5, 1.5, 2"};
  // With 28 host types this is 112 rows per set. Each half has 56, enough for all 28 shifts of the
  // types at two rows each.
  constexpr int kRowsPerSet = 4 * kHostTypeCount;
  // The rows go in through the SQLite handle of the client's own current connection, so the
  // cursors below read the same database. One transaction around all 896 inserts saves a commit
  // for each.
  sqlite3* db = ifx::State().current->database->db;
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  int n = 0;
  for (const char* set : sets)
    for (int k = 0; k < kRowsPerSet; ++k) {
      std::string insert =
          "INSERT INTO pairs (n, s, i, b, f, m, d, t, v, c) VALUES (" + std::to_string(n++) + ", " + set + ")";
      ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << insert;
    }
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  const char* query = "select s, i, b, f, m, d, t, v, c from pairs order by n";
  for (const char* name : {"sequential", "scroll"}) {
    ASSERT_EQ(EsqlPrepare(1, name, query, 0, 0, -1, 0, 0), 0);
    void* statement = EsqlFindCursor(1, name, 1);
    // The second letter of the name picks the kind: c in "scroll" gives 32, and e in "sequential"
    // gives 0.
    ASSERT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, name, 0), name, statement, name[1] == 'c' ? 32 : 0, 0), 0);
    ASSERT_EQ(EsqlOpenCursor(1, EsqlFindCursor(1, name, 256), nullptr, nullptr, nullptr, 0, 0), 0);
  }
  HostRow sequential, scroll;
  for (int row = 0; row < n; ++row) {
    // The host types change every two rows; in the first half of a set one fetch in four leaves
    // values in place, in the second half three in four: plans are kept, made anew for a type
    // and made anew for the other form of fetch.
    int k = row % kRowsPerSet;
    // The two conditions are combined so that the second half turns the choice round: k = 3 is
    // fetched with values and k = 0 to 2 without, while k = 59 is fetched without and k = 56 to 58
    // with.
    bool withValues = (k % 4 == 3) != (k >= kRowsPerSet / 2);
    SCOPED_TRACE(std::string(sets[row / kRowsPerSet]) + ", host types from " + std::to_string(k / 2) +
                 (withValues ? " with values" : ""));
    // Halving k gives two rows in a run the same host types, so the second can use the plan made
    // for the first. Both cursors must get the same arguments, or the comparison means nothing.
    sequential.Fetch(EsqlFindCursor(1, "sequential", 256), k / 2, withValues);
    scroll.Fetch(EsqlFindCursor(1, "scroll", 256), k / 2, withValues);
    ExpectSame(sequential, scroll);
  }
  // One more fetch shows that the sequential cursor returned exactly n rows and then reports the
  // end.
  sequential.Fetch(EsqlFindCursor(1, "sequential", 256), 0, false);
  EXPECT_EQ(sequential.code, 100);
}
