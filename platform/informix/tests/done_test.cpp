// The whole path through the entry points: connect, create, insert, prepare, describe, cursor,
// fetch with conversion, catalog rows, disconnect.
#include <vector>

#include "fixture.h"

// Follows one row from insertion to both ways of reading it back. The values go in as typed host
// variables and literals through a prepared insert. A described select then checks the column
// types and fetches the row through a cursor with conversions, and static host variables read the
// matching catalog entries. The steps depend on each other: the insert supplies the fetched
// values, and the table name bound for the catalog cursor is used again by the last select.
TEST_F(ClientTest, CreateInsertDescribeFetchAndCatalog) {
  MakeDatabase();
  Run("create table orders (id serial, name char(10) not null, amount decimal(16,2), placed date, "
      "stamp datetime year to second, wait interval day(3) to day, flag boolean, qty smallint, big int8)");

  // Four markers take name, amount, placed and stamp; the other columns are literals. The 0 for
  // the serial column asks for a generated value, expected to be 1, and 9000000000 exceeds 32
  // bits, so it exercises int8.
  ASSERT_EQ(
      EsqlPrepare(1, "ins", "insert into orders values (0, ?, ?, ?, ?, '  5', 't', 7, 9000000000)", 0, 0, -1, 0, 0), 0);
  char name[] = "widget";
  dec_t amount;
  ASSERT_EQ(EsqlDecimalFromText("12.5", -1, &amount), 0);
  int32_t placed;
  ASSERT_EQ(EsqlDateFromFormattedText(&placed, "yyyymmdd", "2024-03-05"), 0);
  dtime_t stamp{};
  // The qualifier is set before the text is converted because the call receives no other
  // description of the fields. Nineteen digits are 14 for year to second plus 5 for the fraction.
  stamp.dt_qual = int16_t(TU_ENCODE(19, TU_YEAR, TU_F5));
  ASSERT_EQ(EsqlDatetimeFromText("2024-02-29 13:05:09.00000", &stamp), 0);
  int16_t ind[4] = {0, 0, 0, 0};
  // The length 6 counts the letters of "widget" without the terminator. The zero indicators mark
  // all four values as not null.
  ifx_sqlvar_t in[4] = {Var(CVCHARTYPE, name, 6, &ind[0]), Var(CDECIMALTYPE, &amount, 22, &ind[1]),
                        Var(CDATETYPE, &placed, 4, &ind[2]), Var(CDTIMETYPE, &stamp, 24, &ind[3])};
  ifx_sqlda_t inputs{4, in};
  ASSERT_EQ(EsqlExecutePrepared(1, EsqlFindCursor(1, "ins", 257), &inputs, nullptr, 0, 0), 0) << EsqlSqlca()->sqlerrm;
  EXPECT_EQ(EsqlSqlca()->sqlerrd[2], 1);
  EXPECT_EQ(uint32_t(EsqlSqlca()->sqlerrd[1]), 1u);  // the serial value
  ASSERT_EQ(EsqlFreeCursor("ins"), 0);

  ASSERT_EQ(EsqlPrepare(1, "sel", "select * from 'tester' . orders", 0, 0, -1, 0, 0), 0) << EsqlSqlca()->sqlcode;
  ifx_sqlda_t* described = nullptr;
  EXPECT_EQ(EsqlDescribe(1, EsqlFindCursor(1, "sel", 257), &described, 0), 0);
  ASSERT_NE(described, nullptr);
  // Must stop the test on a mismatch, since the loop below indexes nine entries without checking
  // again.
  ASSERT_EQ(described->sqld, 9);
  struct Expected {
    const char* name;
    int type;
    int len;
  };
  // Decimal lengths pack precision and scale: 16 * 256 + 2 = 4098. Datetime and interval lengths
  // pack digit count and field range the same way, and the catalog check further down expects
  // these same numbers in decimal.
  const Expected expected[] = {{"id", SQLSERIAL, 4},
                               {"name", SQLCHAR, 10},
                               {"amount", SQLDECIMAL, 16 * 256 + 2},
                               {"placed", SQLDATE, 4},
                               {"stamp", SQLDTIME, TU_ENCODE(14, TU_YEAR, TU_SECOND)},
                               {"wait", SQLINTERVAL, TU_ENCODE(3, TU_DAY, TU_DAY)},
                               {"flag", SQLBOOL, 1},
                               {"qty", SQLSMINT, 2},
                               {"big", SQLINT8, 10}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(described->sqlvar[i].sqlname, expected[i].name);
    EXPECT_EQ(described->sqlvar[i].sqltype, expected[i].type) << expected[i].name;
    EXPECT_EQ(described->sqlvar[i].sqllen, expected[i].len) << expected[i].name;
  }

  // Fetch in the caller's forms: texts, a decimal, a datetime extended to YEAR TO FRACTION(5).
  int32_t id = 0;
  // Character buffers include room for the terminator: nameOut holds "widget", 5 blanks and a
  // null, 12 bytes in all.
  char nameOut[12], placedOut[16], waitOut[16], flagOut[2], bigOut[24];
  dec_t amountOut;
  dtime_t stampOut{};
  int16_t qty = 0;
  int16_t outInd[9] = {};
  // Order must follow the select list, as entries are matched by position. The datetime's length
  // carries the wanted qualifier: 4879 = 19 * 256 + 15, year to fraction(5), so stampOut can start
  // zeroed.
  std::vector<ifx_sqlvar_t> out = {Var(SQLINT, &id, 80, &outInd[0]),
                                   Var(SQLCHAR, nameOut, 12, &outInd[1]),
                                   Var(SQLDECIMAL, &amountOut, 80 * 256 + 2, &outInd[2]),
                                   Var(CCHARTYPE, placedOut, 16, &outInd[3]),
                                   Var(SQLDTIME, &stampOut, 4879, &outInd[4]),
                                   Var(SQLVCHAR, waitOut, 16, &outInd[5]),
                                   Var(SQLCHAR, flagOut, 2, &outInd[6]),
                                   Var(SQLSMINT, &qty, 2, &outInd[7]),
                                   Var(SQLVCHAR, bigOut, 24, &outInd[8])};
  ifx_sqlda_t outputs{9, out.data()};
  ASSERT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, "cur", 0), "cur", EsqlFindCursor(1, "sel", 1), 0, 0), 0);
  ASSERT_EQ(EsqlOpenCursor(1, EsqlFindCursor(1, "cur", 256), nullptr, nullptr, nullptr, 0, 0), 0);
  ASSERT_EQ(EsqlFetch(1, EsqlFindCursor(1, "cur", 256), nullptr, &outputs, 0, &kNext), 0) << EsqlSqlca()->sqlcode;
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(nameOut, "widget     ");
  char text[80];
  // Two decimals are requested, so the stored 12.5 becomes "12.50". The limit of 79 leaves one
  // byte of text for a terminator.
  ASSERT_EQ(EsqlDecimalToText(&amountOut, text, 79, 2), 0);
  EXPECT_STREQ(text, "12.50");
  EXPECT_STREQ(placedOut, "03/05/2024     ");  // char host variables are blank-padded
  ASSERT_EQ(EsqlDatetimeToText(&stampOut, text), 0);
  EXPECT_STREQ(text, "2024-02-29 13:05:09.00000");
  // The varchar forms come back without blank padding, unlike the char ones, and the interval
  // keeps its leading blanks for three day digits.
  EXPECT_STREQ(waitOut, "  5");
  EXPECT_STREQ(flagOut, "t");
  EXPECT_EQ(qty, 7);
  EXPECT_STREQ(bigOut, "9000000000");
  // Only one row was inserted, so the second fetch must report 100, end of data.
  EXPECT_EQ(EsqlFetch(1, EsqlFindCursor(1, "cur", 256), nullptr, &outputs, 0, &kNext), 100);
  EXPECT_EQ(EsqlCloseCursor(1, EsqlFindCursor(1, "cur", 256)), 0);
  EXPECT_EQ(EsqlFreeCursor("sel"), 0);
  EXPECT_EQ(EsqlFreeCursor("cur"), 0);
  EsqlFreeSqlda(described, 3);

  // The catalog rows of the new table, read with static host variables.
  char tabname[129] = "orders";
  char colname[129];
  int32_t coltype = 0, collength = 0;
  // Static variables are registered in order: inputs for the markers, then outputs for the select
  // list. This is why the open and fetch calls below pass null descriptors.
  EsqlBeginInputVars();
  EsqlAddInputVar(CCHARTYPE, tabname, 129, nullptr, nullptr);
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CCHARTYPE, colname, 129, nullptr);
  EsqlAddOutputVar(CINTTYPE, &coltype, 4, nullptr);
  EsqlAddOutputVar(CINTTYPE, &collength, 4, nullptr);
  ASSERT_EQ(
      EsqlDeclareStaticCursor("colcursor",
                              "select colname , coltype , collength from 'informix' . syscolumns where tabid = "
                              "( select tabid from 'informix' . systables where 'informix' . systables . tabname = ? ) "
                              "order by colno"),
      0);
  ASSERT_EQ(EsqlOpenCursor(1, EsqlFindCursor(1, "colcursor", 256), nullptr, nullptr, nullptr, 0, 0), 0);
  struct Row {
    const char* name;
    int coltype;
    int collength;
  };
  // Rows follow colno, the order of the create statement. A coltype of 256 for name is char, type
  // 0, plus 256 for not null; 836 for wait is 3 * 256 + 4 * 16 + 4.
  const Row rows[] = {{"id", 6, 4},      {"name", 256, 10}, {"amount", 5, 4098}, {"placed", 7, 4}, {"stamp", 10, 3594},
                      {"wait", 14, 836}, {"flag", 45, 1},   {"qty", 1, 2},       {"big", 17, 10}};
  for (const Row& row : rows) {
    ASSERT_EQ(EsqlFetch(1, EsqlFindCursor(1, "colcursor", 256), nullptr, nullptr, 0, &kNext), 0);
    // colname arrives blank-padded, so trailing blanks are cut before comparing.
    EXPECT_EQ(std::string(colname).substr(0, std::string(colname).find_last_not_of(' ') + 1), row.name);
    EXPECT_EQ(coltype, row.coltype) << row.name;
    EXPECT_EQ(collength, row.collength) << row.name;
  }
  EXPECT_EQ(EsqlFetch(1, EsqlFindCursor(1, "colcursor", 256), nullptr, nullptr, 0, &kNext), 100);
  EXPECT_EQ(EsqlCloseCursor(1, EsqlFindCursor(1, "colcursor", 256)), 0);
  EXPECT_EQ(EsqlFreeCursor("colcursor"), 0);

  char owner[33];
  int16_t ncols = 0;
  // Only the output list is restarted. The marker in the next select still takes tabname from the
  // input list registered for the catalog cursor, so "orders" must stay in that buffer.
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CCHARTYPE, owner, 33, nullptr);
  EsqlAddOutputVar(CSHORTTYPE, &ncols, 2, nullptr);
  ASSERT_EQ(EsqlSelectInto("select owner , ncols from 'informix' . systables where tabname = ?"), 0);
  // Six letters and 26 blanks fill 32 characters, leaving the last of the 33 bytes for the
  // terminator.
  EXPECT_EQ(std::string(owner), "tester" + std::string(26, ' '));
  EXPECT_EQ(ncols, 9);

  EXPECT_EQ(EsqlDisconnect(0, "server", 0, 0), 0);
  // The name is gone after the first disconnect, so repeating it must fail with -1803.
  EXPECT_EQ(EsqlDisconnect(0, "server", 0, 0), -1803);
}
