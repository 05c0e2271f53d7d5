// The statements callers send, through the dialect translator: catalog reads, the product
// catalog's tables and the painter's data definition.
#include <vector>

#include "fixture.h"

// Sends SQL text through the client entry points against a new database for each test and checks
// rows, catalog contents and error codes. SetUp builds that database with one table, orders,
// holding one row, so the first table a test creates is expected under tabid 101. Open takes the
// route of an embedded SQL program: prepare, declare a cursor, open it with bound inputs, then
// release both names. The other tests hand whole statements to Run, Rows and Code, and later lines
// of a test build on the data and schema changes of earlier ones.
class TranslatorTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    MakeDatabase();
    // The columns cover a serial, a blank-padded char, a small integer, a date and a datetime, so
    // that literals and built-in functions can be tried against each kind.
    Run("create table orders (id serial, name char(10), qty smallint, placed date, stamp datetime year to second)");
    // The date is written month first: 03/05/2024 is 5 March, the same day as the stamp. Later
    // comparisons between placed and stamp depend on this.
    Run("insert into orders (name, qty, placed, stamp) values ('a', 1, '03/05/2024', '2024-03-05 10:00:00')");
    Run("create index ix_o on orders (qty)");
  }
  // Prepares and opens a query with every "?" bound to the same text; returns the SQL code.
  int Open(const std::string& text, const char* value) {
    // The text is prepared first because the cursor declared below is tied to the prepared
    // statement, not to the text.
    int code = EsqlPrepare(1, "t_stmt", text.c_str(), 0, 0, -1, 0, 0);
    if (code) return code;
    size_t markers = 0;
    // Each marker needs an input of its own, so the question marks are counted. The count takes in
    // quoted ones too, so a text passed here must not have a question mark inside a literal.
    for (char c : text) markers += c == '?';
    std::vector<std::string> values(markers, value);
    std::vector<ifx_sqlvar_t> vars;
    // The descriptors point into the strings held by values and copy nothing here. The vector must
    // not grow or go out of scope until the cursor has been opened.
    for (std::string& v : values) vars.push_back(Var(CVCHARTYPE, v.data(), int(v.size())));
    ifx_sqlda_t inputs{int16_t(vars.size()), vars.data()};
    code = EsqlDeclareCursor(1, EsqlFindCursor(1, "t_cur", 0), "t_cur", EsqlFindCursor(1, "t_stmt", 1), 0, 0);
    // The inputs go in at the open, and only if the declare succeeded. Opening is what runs the
    // query with its bound values, so errors that a prepare lets through still come out here.
    if (!code) code = EsqlOpenCursor(1, EsqlFindCursor(1, "t_cur", 256), &inputs, nullptr, nullptr, 1, 0);
    // Both names are released whether or not the open worked, which lets the next text reuse them.
    // The code was saved beforehand and is not changed by the releases.
    EsqlFreeCursor("t_cur");
    EsqlFreeCursor("t_stmt");
    return code;
  }
};

TEST_F(TranslatorTest, CatalogReadsPrepareAndRun) {
  // Tokens stand apart, even around the dot, and the owner is in single quotes, so 'informix' .
  // systables has to be read as a qualified name and not as a string literal. Adjacent literals
  // are joined by the compiler: a comma ends a statement, a line end does not.
  const char* const reads[] = {
      "select owner , tabname , ncols , tabtype , tabid from 'informix' . systables WHERE 'informix' . systables . "
      "tabtype <> ''",
      "select owner , tabname , ncols , tabtype , tabid from 'informix' . systables where owner = ? and tabname = ?",
      "select colname , coltype , collength , colno , extended_id from 'informix' . syscolumns where tabid = ? order "
      "by colno",
      "select type , default from 'informix' . sysdefaults where tabid = ? and colno = ?",
      "select idxname , owner , idxtype , clustered , part1 , part2 , part3 , part4 , part5 , part6 , part7 , part8 , "
      "part9 , part10 , part11 , part12 , part13 , part14 , part15 , part16 from 'informix' . sysindexes where tabid = "
      "?",
      "select tabid , idxname , idxtype , part1 , part2 from 'informix' . sysindexes where tabid = ( select tabid from "
      "'informix' . systables where 'informix' . systables . tabname = ? and 'informix' . systables . owner = ? ) "
      "order by part1 asc",
      "select scon . constrname , si . part1 , si . part2 FROM 'informix' . sysconstraints scon , 'informix' . "
      "sysindexes si "
      "WHERE scon . constrtype = 'P' AND scon . tabid = ( SELECT stab . tabid FROM 'informix' . systables stab WHERE "
      "stab . tabname = ? AND stab . owner = ? ) AND si . idxname = scon . idxname",
      "SELECT r . constrid FROM 'informix' . sysreferences r WHERE r . ptabid = ?",
      "select f . owner , f . tabname , f . ncols , f . tabtype , f . tabid FROM 'informix' . systables f WHERE f . "
      "tabid = "
      "( SELECT scon . tabid FROM 'informix' . sysconstraints scon WHERE scon . constrid = ? )",
      "select prim . tabid FROM 'informix' . systables prim WHERE prim . owner = ? AND prim . tabname = ?",
      "select servername , dbname , owner , tabname , btabid from 'informix' . syssyntable where tabid = ?",
      "select seqno , viewtext from 'informix' . sysviews where tabid = ( select tabid from 'informix' . systables "
      "where "
      "'informix' . systables . tabname = ? and 'informix' . systables . owner = ? )",
      "select username from 'informix' . sysusers",
      "select usertype from 'informix' . sysusers where username = ?",
      "select tabauth , tabid from 'informix' . systabauth where grantor = ? and grantee = ? and tabid = ( select "
      "tabid "
      "from 'informix' . systables where 'informix' . systables . tabname = ? and 'informix' . systables . owner = ? )",
      "select colno , colauth from 'informix' . syscolauth where 'informix' . syscolauth . tabid = ?",
      "select colname from 'informix' . syscolumns where 'informix' . syscolumns . tabid = ? and 'informix' . "
      "syscolumns . colno = ?",
      "select coltype , extended_id from 'informix' . syscolumns where colname = ? and tabid = ( select tabid from "
      "'informix' . systables where 'informix' . systables . tabname = ? and 'informix' . systables . owner = ? )",
      "select procname , owner , procid , isproc from 'informix' . sysprocedures",
      "select data from 'informix' . sysprocbody where procid = ? and datakey = 'T'",
      "select tabid from 'informix' . systables where tabname = 'qvcattbl' and owner = ?",
      "select USER from 'informix' . systables where tabid = 1",
      "select * from 'tester'.orders",
      "select * from tester.orders o where o.qty > 0",
      "select tester.orders.name from tester.orders"};
  // The text 100 is bound to character columns such as owner as well as to integer ones such as
  // tabid, so the bound text has to suit both. Only the success of the open is checked, not the
  // rows; on failure the message shows the statement and the error text from the SQLCA.
  for (const char* text : reads) EXPECT_EQ(Open(text, "100"), 0) << text << " " << EsqlSqlca()->sqlerrm;
}

TEST_F(TranslatorTest, BuiltInValuesAndLiterals) {
  // TODAY and CURRENT with a qualifier have to become values comparable with the stored forms. The
  // row of 2024 lies in the past, so it is counted.
  EXPECT_EQ(Rows("select count(*) from orders where placed < TODAY and stamp < CURRENT YEAR TO SECOND"),
            (Table{{"1"}}));
  EXPECT_EQ(Rows("select name from orders where stamp = DATETIME (2024-03-05 10:00:00) YEAR TO SECOND"),
            (Table{{"a"}}));
  // A literal that stops at the day still compares with a stamp to the second: 10:00 on 5 March is
  // later than the bare day, so the row matches.
  EXPECT_EQ(Rows("select name from orders where stamp > DATETIME (2024-03-05) YEAR TO DAY"), (Table{{"a"}}));
  // A date column takes year-first text as well as the month-first form used on insert.
  EXPECT_EQ(Rows("select name from orders where placed = '2024-03-05'"), (Table{{"a"}}));
  // The two bounds are in different forms, so each has to be turned into a date by itself.
  // Compared as plain text, 01/01/2024 and 2024-12-31 would not order by day.
  EXPECT_EQ(Rows("select name from orders where placed between '01/01/2024' and '2024-12-31'"), (Table{{"a"}}));
  EXPECT_EQ(Rows("select name from orders where placed between '2024-03-06' and '2024-12-31'"), Table{});
  // List elements are converted one by one too: the second names 5 March in the other form and is
  // the one that matches.
  EXPECT_EQ(Rows("select name from orders where placed in ('2024-03-04', '03/05/2024')"), (Table{{"a"}}));
  EXPECT_EQ(Rows("select name from orders where placed not in ('2024-03-05')"), Table{});
  // USER is the session's user name, here tester, as the ordered query below shows.
  Run("insert into orders (name, qty) values (USER, 2)");
  // Double quotes enclose a string here, not a column name.
  Run("insert into orders (name, qty) values (\"quoted\", 3)");
  // Ordering comes before the limit: of the quantities 3, 2 and 1 the two highest stay, and the
  // row named a falls out.
  EXPECT_EQ(Rows("select first 2 name from orders order by qty desc"), (Table{{"quoted"}, {"tester"}}));
  // MATCHES uses * as its wildcard, where LIKE uses %.
  EXPECT_EQ(Rows("select name from orders where name matches 'q*'"), (Table{{"quoted"}}));
  // Month 13 gives the datetime error -1263, while the bad date text on the next line gives the
  // date conversion error -1218.
  EXPECT_EQ(Code("select name from orders where stamp = DATETIME (2024-13-05) YEAR TO DAY"), -1263);
  EXPECT_EQ(Code("insert into orders (placed) values ('31/31/2024')"), -1218);
  // A second statement behind a semicolon makes the whole text a syntax error, so neither part
  // runs. The count at the end of the test confirms that orders is still there.
  EXPECT_EQ(Code("select * from orders; drop table orders"), -201);
  // Tables of the storage underneath are answered as if they did not exist, with -206, whether
  // they are updated, read directly or named in a subquery.
  EXPECT_EQ(Code("update ifx_properties set value = '1' where name = 'ansi'"), -206);
  EXPECT_EQ(Code("select * from sqlite_schema"), -206);
  EXPECT_EQ(Code("select * from orders where name = (select value from ifx_properties)"), -206);
  EXPECT_EQ(Code("pragma writable_schema = 1"), -201);
  // One row from SetUp and the two inserts make three; the refused statements, the insert with the
  // bad date among them, left nothing behind.
  EXPECT_EQ(Rows("select count(*) from orders"), (Table{{"3"}}));
}

TEST_F(TranslatorTest, ProductCatalogTables) {
  Run("create table 'informix'.qvcattbl (qvt_tnam char(128) not null, qvt_tid  int,  qvt_ownr char(128)  not null,  "
      "qvd_fhgt smallint, qvd_fwgt smallint, qvd_fitl char(1), qvd_funl char(1), qvd_fchr smallint, qvd_fptc smallint, "
      "qvd_ffce char(18), qvt_cmnt varchar(254))");
  Run("create unique index 'informix'.qvcattbl_idx on 'informix'.qvcattbl (qvt_tnam, qvt_ownr)");
  Run("grant select, update, insert, delete on 'informix'.qvcattbl to PUBLIC");
  // The tab after the parenthesis and the double blanks are part of the statement text, so the
  // translator has to accept any such spacing between tokens.
  Run("create table 'informix'.qvcatvld (\tqvv_name char(30)  not null, qvv_vald varchar(254) not null, "
      "qvv_type smallint not null, qvv_cntr int  not null, qvv_msg varchar(254))");
  Run("create table 'informix'.qvcatfmt (qvf_name char(30) not null, qvf_frmt varchar(254) not null, "
      "qvf_type smallint  not null, qvf_cntr int  not null)");
  Run("insert into 'informix'.qvcatfmt values ('0.00', '0.00', 81, 0)");
  // The owner carries a trailing blank inside its quotes and must still find the table created
  // under 'informix'.
  EXPECT_EQ(Rows("select qvf_name, qvf_frmt, qvf_type, qvf_cntr from 'informix '.qvcatfmt"),
            (Table{{"0.00", "0.00", "81", "0"}}));
  Run("INSERT INTO 'informix'.qvcattbl (qvt_tnam, qvt_ownr, qvd_ffce) VALUES ('orders', 'tester', 'Tahoma')");
  // The pair orders and tester is already in the unique index, so the second insert fails with
  // -268 although its other columns differ.
  EXPECT_EQ(Code("INSERT INTO 'informix'.qvcattbl (qvt_tnam, qvt_ownr) VALUES ('orders', 'tester')"), -268);
  EXPECT_EQ(Rows("select qvt_tnam from 'informix'.qvcattbl where qvt_tnam = 'orders'  and qvt_ownr = 'tester'"),
            (Table{{"orders"}}));
  // The subquery takes qvt_tnam and qvt_ownr from the row being deleted. The only row describes
  // tester's orders, which is in systables, so it is kept and the count below stays 1.
  Run("DELETE FROM 'informix'.qvcattbl WHERE NOT EXISTS (SELECT * FROM 'informix'.systables WHERE "
      "'informix'.systables.tabname = qvt_tnam AND 'informix'.systables.owner = qvt_ownr)");
  EXPECT_EQ(Rows("select count(*) from 'informix'.qvcattbl"), (Table{{"1"}}));
  EXPECT_EQ(Rows("select tabid, owner from 'informix' . systables where tabname = 'qvcattbl'"),
            (Table{{"101", "informix"}}));
  // Letters stand for rights at fixed positions, in capitals where the holder may pass them on.
  // The grant above named select, update, insert and delete, which appear as su-id---- in the row
  // with tester as grantor; the rows granted by informix are separate and are not merged with it.
  EXPECT_EQ(Rows("select grantor, grantee, tabauth from systabauth where tabid = 101 order by grantor, grantee"),
            (Table{{"informix", "informix", "SU-IDXAR-"},
                   {"informix", "public", "su-idx---"},
                   {"tester", "public", "su-id----"}}));
}

TEST_F(TranslatorTest, PainterDataDefinition) {
  Run("CREATE TABLE 'tester'.painted\n"
      "       (c1 DATETIME YEAR TO FRACTION(5) DEFAULT CURRENT YEAR TO FRACTION(5) ,\n"
      "       c2 INTERVAL DAY(3) to DAY, c3 SERIAL(1), c4 MONEY(16,2) NOT NULL, c5 BYTE, c6 TEXT,\n"
      "       c7 LVARCHAR, c8 BOOLEAN, c9 INT8, c10 SERIAL8, c11 DECIMAL(16,2), c12 VARCHAR(10), c13 NCHAR(4),\n"
      "       c14 DATETIME HOUR TO FRACTION(5), c15 SMALLFLOAT, c16 FLOAT, c17 DECIMAL(12), c18 BLOB)\n"
      " IN DBS1");
  // A NOT NULL column adds 256 to its type: money is 8, so c4 shows 264. Decimal lengths are
  // precision times 256 plus scale, 16 * 256 + 2 = 4098, with 255 for a floating scale, 12 * 256 +
  // 255 = 3327. Datetime and interval lengths are digits times 256, plus 16 times the first field,
  // plus the last: for c14, 11 * 256 + 6 * 16 + 15 = 2927.
  EXPECT_EQ(Rows("select colname, coltype, collength, extended_id from syscolumns where tabid = 101 order by colno"),
            (Table{{"c1", "10", "4879", "0"},
                   {"c2", "14", "836", "0"},
                   {"c3", "6", "4", "0"},
                   {"c4", "264", "4098", "0"},
                   {"c5", "11", "56", "0"},
                   {"c6", "12", "56", "0"},
                   {"c7", "43", "2048", "0"},
                   {"c8", "45", "1", "5"},
                   {"c9", "17", "10", "0"},
                   {"c10", "18", "8", "0"},
                   {"c11", "5", "4098", "0"},
                   {"c12", "13", "10", "0"},
                   {"c13", "15", "4", "0"},
                   {"c14", "10", "2927", "0"},
                   {"c15", "4", "4", "0"},
                   {"c16", "3", "8", "0"},
                   {"c17", "5", "3327", "0"},
                   {"c18", "41", "72", "10"}}));
  // Only c1 was declared with a default, and type C marks it as CURRENT instead of a literal.
  EXPECT_EQ(Rows("select colno, type from sysdefaults where tabid = 101"), (Table{{"1", "C"}}));
  Run("insert into painted (c4, c9) values (12.345, 5)");
  // The serial columns number themselves from 1 when left out of the insert. 12.345 is rounded to
  // the two decimals of the money column, which also brings its currency sign into the text.
  EXPECT_EQ(Rows("select c3, c4, c10, c2 from painted"), (Table{{"1", "$12.35", "1", "NULL"}}));
  // c1 was not in the insert either; the comparison holds only if its default was filled in, since
  // a null would not be counted.
  EXPECT_EQ(Rows("select count(*) from painted where c1 <= CURRENT"), (Table{{"1"}}));
  Run("ALTER TABLE 'tester'.painted\n       ADD (c19 CHAR(5) DEFAULT 'x',\n       c20 INTEGER)");
  Run("ALTER TABLE 'tester'.painted\n       MODIFY (c19 CHAR(8) DEFAULT 'y' NOT NULL)");
  Run("ALTER TABLE 'tester'.painted\n       DROP (c20,\n       c17)");
  // Of c17 to c20 only c18 and c19 are left. Type 256 for c19 is char, 0, plus the NOT NULL flag,
  // and its length is the new 8.
  EXPECT_EQ(Rows("select colname, coltype, collength from syscolumns where tabid = 101 and colno >= 17 order by colno"),
            (Table{{"c18", "41", "72"}, {"c19", "256", "8"}}));
  // The row was there before the column: adding c19 gave it the default x, and the later change of
  // the default to y leaves the stored value alone.
  EXPECT_EQ(Rows("select c19 from painted"), (Table{{"x"}}));
  Run("RENAME TABLE 'tester'.painted\n       TO drawn");
  // The column is addressed through the table's new name, so the rename before it has to have
  // taken effect.
  Run("RENAME COLUMN 'tester'.drawn.c19 TO label");
  Run("DROP TABLE 'tester'.drawn");
  // Dropping the table must clear its column entries from the catalog, under the tabid it kept
  // through both renames.
  EXPECT_EQ(Rows("select count(*) from syscolumns where tabid = 101"), (Table{{"0"}}));
}

TEST_F(TranslatorTest, FunctionsOfferedToThePainter) {
  // Weekdays count from Sunday as 0, so Tuesday 5 March 2024 gives 2.
  EXPECT_EQ(Rows("select day(placed), month(placed), year(placed), weekday(placed) from orders"),
            (Table{{"5", "3", "2024", "2"}}));
  EXPECT_EQ(Rows("select count(*) from orders where placed = mdy(3, 5, 2024) and date(stamp) = placed"),
            (Table{{"1"}}));
  // Extending can cut or fill: the stamp loses its time of day, and the date gains 00:00.
  EXPECT_EQ(Rows("select extend(stamp, year to day), extend(placed, year to minute) from orders"),
            (Table{{"2024-03-05", "2024-03-05 00:00"}}));
  // trunc cuts without rounding, 12.789 to 12.7, and length ignores the blanks that pad the
  // char(10) column, giving 1 for the name a.
  EXPECT_EQ(Rows("select hex(255), trunc(12.789, 1), nvl(NULL, 'x'), length(name) from orders"),
            (Table{{"0x000000FF", "12.7", "x", "1"}}));
  EXPECT_EQ(Rows("select count(*) from orders where name like 'A%'"), (Table{{"0"}}));  // case-sensitive
  // February has no day 30 even in the leap year 2024, so mdy reports -1206 and returns no row.
  EXPECT_EQ(Code("select mdy(2, 30, 2024) from orders"), -1206);
}
