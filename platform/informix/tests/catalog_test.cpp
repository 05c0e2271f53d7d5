// Catalog rows after each data-definition statement, compared with what Informix holds.
#include "catalog.h"
#include "fixture.h"

// Runs data-definition statements through the client and compares the catalog rows, the stored
// data and the error codes they leave. The fixture tests start from the same two tables, customer
// with tabid 100 and orders with 101, whose constraints use up ids 1 to 4. Later expectations
// count on from there, so a change to SetUp shifts generated names, tabids and constraint ids
// throughout. Many tests follow a catalog check with an insert or delete, to show that the rule is
// enforced as well as recorded.
class CatalogTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    MakeDatabase();
    // customer comes first because orders refers to it. Its NOT NULL on name takes constraint id 1
    // and cust_pk id 2, leaving 3 and 4 to the reference and the unique key of orders.
    Run("create table customer (id serial, name char(20) not null, city varchar(30,5) default 'Bern', "
        "credit money(8,2) default 100, since datetime year to day default current year to day, "
        "primary key (id) constraint cust_pk)");
    Run("create table orders (num serial(1000), cust integer references customer constraint ord_cust, "
        "qty smallint, unique (num, qty))");
  }
  // Ordering by colno makes the comparison cover column positions too. A coltype includes 256 when
  // the column is NOT NULL.
  Table Columns(const std::string& table) {
    return Rows(
        "select colname, coltype, collength from syscolumns where tabid = (select tabid from systables "
        "where tabname = '" +
        table + "') order by colno");
  }
};

TEST_F(CatalogTest, CreateTableRows) {
  EXPECT_EQ(
      Rows(
          "select tabname, owner, tabid, ncols, tabtype from 'informix' . systables where tabid >= 100 order by tabid"),
      (Table{{"customer", "tester", "100", "5", "T"}, {"orders", "tester", "101", "3", "T"}}));
  // The numbers are packed: 262 is SERIAL 6 + 256 for NOT NULL, 1310 is varchar(30,5) as 5 * 256 +
  // 30, 2050 is money(8,2) as 8 * 256 + 2, and 2052 is the qualifier year to day, 8 digits * 256 +
  // end unit 4.
  EXPECT_EQ(Columns("customer"), (Table{{"id", "262", "4"},
                                        {"name", "256", "20"},
                                        {"city", "13", "1310"},
                                        {"credit", "8", "2050"},
                                        {"since", "10", "2052"}}));
  // L marks a literal default and C the current time, which has no text. Columns without a
  // default, here 1 and 2, have no row.
  EXPECT_EQ(Rows("select colno, type, default from sysdefaults where tabid = 100 order by colno"),
            (Table{{"3", "L", "4 Bern"}, {"4", "L", "100.00 100"}, {"5", "C", "NULL"}}));
  // An unnamed constraint is named from a type letter, the tabid and its own id, as in u101_4. The
  // index behind a constraint is named the same way, but with a leading space for the letter; NOT
  // NULL has no index.
  EXPECT_EQ(Rows("select constrid, constrname, tabid, constrtype, idxname from sysconstraints order by constrid"),
            (Table{{"1", "n100_1", "100", "N", "NULL"},
                   {"2", "cust_pk", "100", "P", " 100_2"},
                   {"3", "ord_cust", "101", "R", " 101_3"},
                   {"4", "u101_4", "101", "U", " 101_4"}}));
  // Parts hold column numbers and 0 fills the unused ones, so unique (num, qty) gives 1, 3, 0. The
  // index of the foreign key is of type D, since many orders may name one customer.
  EXPECT_EQ(Rows("select idxname, tabid, idxtype, clustered, part1, part2, part3 from sysindexes order by idxname"),
            (Table{{" 100_2", "100", "U", "-", "1", "0", "0"},
                   {" 101_3", "101", "D", "-", "2", "0", "0"},
                   {" 101_4", "101", "U", "-", "1", "3", "0"}}));
  // Constraint 3, ord_cust, points to constraint 2, cust_pk, of table 100.
  EXPECT_EQ(Rows("select constrid, primary, ptabid, delrule from sysreferences"), (Table{{"3", "2", "100", "R"}}));
  // Capital letters are privileges held with the grant option, so the owner can pass them on and
  // public cannot.
  EXPECT_EQ(Rows("select grantor, grantee, tabid, tabauth from systabauth where tabid = 100 order by grantee"),
            (Table{{"tester", "public", "100", "su-idx---"}, {"tester", "tester", "100", "SU-IDXAR-"}}));
  EXPECT_EQ(Rows("select username, usertype from sysusers order by username"),
            (Table{{"public", "C"}, {"tester", "D"}}));
  EXPECT_EQ(Rows("select owner from 'informix' . systables where tabname = ' VERSION'"), (Table{{"14.10.FC1"}}));
  EXPECT_EQ(Code("create temp table scratch (n integer)"), -999);
}

TEST_F(CatalogTest, SerialsDefaultsAndReferences) {
  // With the serial column left out, the generated value is reported in sqlerrd[1].
  Run("insert into customer (name) values ('Ann')");
  EXPECT_EQ(uint32_t(EsqlSqlca()->sqlerrd[1]), 1u);
  // An explicit 10 moves the counter forward, and the 0 in the next insert asks for a generated
  // value, hence 11.
  Run("insert into customer values (10, 'Bob', 'Thun', 5, '2024-01-02')");
  Run("insert into customer (id, name) values (0, 'Cy')");
  EXPECT_EQ(uint32_t(EsqlSqlca()->sqlerrd[1]), 11u);
  Table customers = Rows("select id, name, city, credit from customer order by id");
  EXPECT_EQ(customers,
            (Table{{"1", "Ann", "Bern", "$100.00"}, {"10", "Bob", "Thun", "$5.00"}, {"11", "Cy", "Bern", "$100.00"}}));
  Run("insert into orders (cust, qty) values (10, 2)");
  EXPECT_EQ(uint32_t(EsqlSqlca()->sqlerrd[1]), 1000u);
  // No customer 99 exists, so the reference fails. The delete below fails from the other side,
  // because the order just inserted still names customer 10.
  EXPECT_EQ(Code("insert into orders (cust, qty) values (99, 1)"), -691);
  EXPECT_STREQ(EsqlSqlca()->sqlerrm, "ord_cust");
  EXPECT_EQ(Code("delete from customer where id = 10"), -692);
  EXPECT_EQ(Code("insert into customer (id, name) values (1, 'Dup')"), -268);
  // The name is missing and has no default, so NOT NULL rejects the row although the serial could
  // be generated.
  EXPECT_EQ(Code("insert into customer (id) values (0)"), -391);
  // An update that matches no row gives 100, not an error.
  EXPECT_EQ(Code("update customer set name = 'Zed' where id = 99"), 100);
}

TEST_F(CatalogTest, IndexesCreatedRenamedAndDropped) {
  Run("create unique cluster index ix_name on 'tester'.customer (name desc, city) online");
  // A descending column is stored as a negative number: name is column 2, so part1 is -2, while
  // the ascending city stays 3.
  EXPECT_EQ(Rows("select idxname, owner, idxtype, clustered, part1, part2 from sysindexes where idxname = 'ix_name'"),
            (Table{{"ix_name", "tester", "U", "C", "-2", "3"}}));
  // The second index is the one behind the primary key.
  EXPECT_EQ(Rows("select nindexes from systables where tabid = 100"), (Table{{"2"}}));
  // City falls back to its default Bern, so this row already holds the pair (Ann, Bern) that the
  // next insert repeats.
  Run("insert into customer (name) values ('Ann')");
  EXPECT_EQ(Code("insert into customer (name, city) values ('Ann', 'Bern')"), -268);
  Run("RENAME INDEX 'tester'.ix_name to ix_who");
  EXPECT_EQ(Rows("select idxname from sysindexes where tabid = 100 order by idxname"), (Table{{" 100_2"}, {"ix_who"}}));
  EXPECT_EQ(Code("create index ix_who on customer (city)"), -316);
  Run("drop index ix_who online");
  EXPECT_EQ(Code("drop index ix_who"), -319);
  // The same pair is accepted now, which shows that the drop removed the SQLite index along with
  // the catalog row.
  Run("insert into customer (name, city) values ('Ann', 'Bern')");
}

TEST_F(CatalogTest, AlterAddModifyDrop) {
  Run("insert into customer (name, city) values ('Ann', 'Chur')");
  // phone takes position 3 and moves city, credit and since up by one; rank goes to the end. The
  // default rows must follow, so those of columns 3, 4 and 5 are expected under 4, 5 and 6.
  Run("ALTER TABLE 'tester'.customer ADD (phone char(12) before city, rank integer default 3)");
  EXPECT_EQ(Columns("customer"), (Table{{"id", "262", "4"},
                                        {"name", "256", "20"},
                                        {"phone", "0", "12"},
                                        {"city", "13", "1310"},
                                        {"credit", "8", "2050"},
                                        {"since", "10", "2052"},
                                        {"rank", "2", "4"}}));
  EXPECT_EQ(Rows("select colno, type, default from sysdefaults where tabid = 100 order by colno"),
            (Table{{"4", "L", "4 Bern"}, {"5", "L", "100.00 100"}, {"6", "C", "NULL"}, {"7", "L", "3 3"}}));
  // MODIFY restates the whole column. name loses its NOT NULL because the new definition omits it,
  // while city gains one (13 + 256 = 269) and drops the reserved size, so its length is a plain
  // 40.
  Run("ALTER TABLE 'tester'.customer MODIFY (name char(30), city varchar(40) not null)");
  Run("ALTER TABLE 'tester'.customer DROP (since, phone)");
  EXPECT_EQ(Columns("customer"), (Table{{"id", "262", "4"},
                                        {"name", "0", "30"},
                                        {"city", "269", "40"},
                                        {"credit", "8", "2050"},
                                        {"rank", "2", "4"}}));
  // Ann was inserted before rank existed, so the 3 shows that existing rows receive the new
  // column's default.
  EXPECT_EQ(Rows("select id, name, city, rank from customer"), (Table{{"1", "Ann", "Chur", "3"}}));
  // The constraint on name, n100_1, is gone. The new one on city takes id 5, as 1 to 4 were used
  // by the two tables.
  EXPECT_EQ(Rows("select constrname, constrtype from sysconstraints where tabid = 100 order by constrtype"),
            (Table{{"n100_5", "N"}, {"cust_pk", "P"}}));
  EXPECT_EQ(Rows("select ncols from systables where tabid = 100"), (Table{{"5"}}));
  // The reference into the rebuilt table still holds.
  EXPECT_EQ(Code("insert into orders (cust, qty) values (42, 1)"), -691);
  Run("insert into orders (cust, qty) values (1, 1)");
}

TEST_F(CatalogTest, ConstraintsAddedAndDropped) {
  Run("ALTER TABLE orders ADD CONSTRAINT (PRIMARY KEY (num) CONSTRAINT ord_pk)");
  EXPECT_EQ(Rows("select constrname, constrtype, idxname from sysconstraints where tabid = 101 order by constrid"),
            (Table{{"ord_cust", "R", " 101_3"}, {"u101_4", "U", " 101_4"}, {"ord_pk", "P", " 101_5"}}));
  // Dropping the reference must also remove its sysreferences row and its index, leaving the
  // indexes of the unique and primary keys.
  Run("ALTER TABLE orders DROP CONSTRAINT ord_cust");
  EXPECT_EQ(Rows("select count(*) from sysreferences"), (Table{{"0"}}));
  EXPECT_EQ(Rows("select idxname from sysindexes where tabid = 101 order by idxname"), (Table{{" 101_4"}, {" 101_5"}}));
  // Customer 77 does not exist, so this insert succeeds only if the reference is no longer
  // enforced.
  Run("insert into orders (cust, qty) values (77, 1)");
  Run("ALTER TABLE 'tester'.orders ADD CONSTRAINT ( FOREIGN KEY (cust) REFERENCES 'tester'.customer CONSTRAINT ord_c2 "
      ")");
  EXPECT_EQ(Code("ALTER TABLE orders ADD CONSTRAINT ( FOREIGN KEY (qty) REFERENCES nowhere CONSTRAINT x )"), -206);
  EXPECT_EQ(Code("ALTER TABLE orders DROP CONSTRAINT nothing"), -623);
}

TEST_F(CatalogTest, RenameTableAndColumn) {
  Run("insert into customer (name) values ('Ann')");
  Run("RENAME TABLE 'tester'.customer TO client");
  Run("RENAME COLUMN 'tester'.client.city TO town");
  EXPECT_EQ(Rows("select tabname from systables where tabid = 100"), (Table{{"client"}}));
  EXPECT_EQ(Rows("select name, town from client"), (Table{{"Ann", "Bern"}}));
  EXPECT_EQ(Code("select city from client"), -217);
  // orders was created against customer, so this failure shows that its reference followed the
  // table to the new name.
  EXPECT_EQ(Code("insert into orders (cust, qty) values (5, 1)"), -691);
  Run("insert into client (name) values ('Bo')");
  // The serial counter survives the rename: Ann had 1, so Bo gets 2 and not 1 again.
  EXPECT_EQ(uint32_t(EsqlSqlca()->sqlerrd[1]), 2u);
  EXPECT_EQ(Code("RENAME TABLE client TO orders"), -310);
}

TEST_F(CatalogTest, DropTableRemovesEveryRow) {
  // The extra index and grant give the drop more rows to clear than the table's own definition
  // made.
  Run("create index ix_qty on orders (qty)");
  Run("grant select on orders to bob");
  Run("DROP TABLE 'tester'.orders");
  // The tabid is written out because the name can no longer be looked up once systables has lost
  // its row.
  for (const char* table : {"systables", "syscolumns", "sysindexes", "sysconstraints", "systabauth", "syscolauth"})
    EXPECT_EQ(Rows(std::string("select count(*) from ") + table + " where tabid = 101"), (Table{{"0"}})) << table;
  EXPECT_EQ(Rows("select count(*) from sysreferences"), (Table{{"0"}}));
  EXPECT_EQ(Code("select * from orders"), -206);
  Run("delete from customer");
}

TEST_F(CatalogTest, ViewsAndSynonyms) {
  Run("insert into customer (name) values ('Ann')");
  Run("insert into orders (cust, qty) values (1, 9)");
  Run("insert into orders (cust, qty) values (1, 2)");
  Run("create view big_orders (num, q) as select num, qty from orders where qty > 5");
  EXPECT_EQ(Rows("select tabtype, ncols from systables where tabname = 'big_orders'"), (Table{{"V", "2"}}));
  // num is a serial in orders but shows here as type 2, a plain integer without the NOT NULL flag,
  // and the view's own column names replace those of the query.
  EXPECT_EQ(Columns("big_orders"), (Table{{"num", "2", "4"}, {"q", "1", "2"}}));
  // The statement text is stored in pieces of 64 characters numbered from 0, so the first piece
  // ends inside the word where. Joined in seqno order the pieces give the text back.
  EXPECT_EQ(Rows("select seqno, viewtext from sysviews where tabid = (select tabid from systables where tabname = "
                 "'big_orders')"),
            (Table{{"0", "create view big_orders (num, q) as select num, qty from orders w"}, {"1", "here qty > 5"}}));
  // The orders are 1000 with quantity 9 and 1001 with quantity 2; the condition qty > 5 keeps the
  // first.
  EXPECT_EQ(Rows("select * from big_orders"), (Table{{"1000", "9"}}));
  Run("create synonym cust for customer");
  // For a table in the same database the server and database are NULL, and btabid leads to the
  // base table.
  EXPECT_EQ(Rows("select servername, dbname, owner, tabname, btabid from syssyntable"),
            (Table{{"NULL", "NULL", "tester", "customer", "100"}}));
  EXPECT_EQ(Rows("select tabtype from systables where tabname = 'cust'"), (Table{{"S"}}));
  EXPECT_EQ(Rows("select name from cust"), (Table{{"Ann"}}));
  Run("create synonym far for remote@elsewhere:owner9.things");
  char server[129], owner[129];
  int32_t btabid = 0;
  // Tabids run on in order of creation: the two tables have 100 and 101, big_orders 102, cust 103
  // and far 104.
  int32_t tabid = 104;
  // Host variables are registered before the statement runs and matched by position: the input to
  // the question mark, the outputs to the select list.
  EsqlBeginInputVars();
  EsqlAddInputVar(CLONGTYPE, &tabid, 4, nullptr, nullptr);
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CCHARTYPE, server, 129, nullptr);
  EsqlAddOutputVar(CCHARTYPE, owner, 129, nullptr);
  EsqlAddOutputVar(CLONGTYPE, &btabid, 4, nullptr);
  ASSERT_EQ(EsqlSelectInto("select servername , owner , btabid from 'informix' . syssyntable where tabid = ?"), 0);
  // A buffer of 129 bytes holds 128 characters and a NUL: 9 for elsewhere, then 119 blanks.
  EXPECT_EQ(std::string(server), "elsewhere" + std::string(119, ' '));  // char host variables are padded
  // No indicator was passed for btabid, so the NULL can be recognised only by the value left in
  // the variable itself.
  EXPECT_EQ(EsqlIsNull(CLONGTYPE, &btabid), 1);
  EXPECT_EQ(Rows("select tabid, tabtype from systables where tabname = 'far'"), (Table{{"104", "S"}}));
  // The catalog knows far, but no SQLite view stands behind it, so reading it fails like an
  // unknown table.
  EXPECT_EQ(Code("select * from far"), -206);
  Run("drop synonym cust");
  EXPECT_EQ(Code("DROP VIEW 'tester'.big_orders"), 0);
  EXPECT_EQ(Rows("select count(*) from sysviews"), (Table{{"0"}}));
  EXPECT_EQ(Code("drop view customer"), -206);
}

TEST_F(CatalogTest, DatabaseAndTablePrivileges) {
  Run("GRANT CONNECT  TO bob");
  Run("GRANT RESOURCE  TO bob");
  Run("GRANT DBA  TO carol");
  // A user has one row holding one level: bob's RESOURCE replaced his CONNECT. Revoking RESOURCE
  // below takes him back to C, and only revoking CONNECT removes the row.
  EXPECT_EQ(Rows("select username, usertype from sysusers order by username"),
            (Table{{"bob", "R"}, {"carol", "D"}, {"public", "C"}, {"tester", "D"}}));
  Run("REVOKE RESOURCE  FROM bob");
  EXPECT_EQ(Rows("select usertype from sysusers where username = 'bob'"), (Table{{"C"}}));
  Run("GRANT SELECT, UPDATE ( qty, cust )  ON tester.orders TO bob, amy");
  // An update privilege limited to columns appears as a star in the third place of tabauth. The
  // columns themselves are in syscolauth, one row for each grantee and column: two users and two
  // columns make four rows.
  EXPECT_EQ(Rows("select grantee, tabauth from systabauth where tabid = 101 and grantor = 'tester' order by grantee"),
            (Table{{"amy", "s-*------"}, {"bob", "s-*------"}, {"public", "su-idx---"}, {"tester", "SU-IDXAR-"}}));
  EXPECT_EQ(Rows("select grantee, colno, colauth from syscolauth order by grantee, colno"),
            (Table{{"amy", "2", "-u-"}, {"amy", "3", "-u-"}, {"bob", "2", "-u-"}, {"bob", "3", "-u-"}}));
  Run("REVOKE ALL ON tester.orders FROM bob");
  EXPECT_EQ(Rows("select count(*) from systabauth where grantee = 'bob'"), (Table{{"0"}}));
  EXPECT_EQ(Rows("select count(*) from syscolauth where grantee = 'bob'"), (Table{{"0"}}));
  Run("REVOKE CONNECT  FROM bob");
  EXPECT_EQ(Rows("select count(*) from sysusers where username = 'bob'"), (Table{{"0"}}));

  // A user without the grant option cannot pass a privilege on; nor grant database levels.
  std::strcpy(EsqlLoginBlock()->User, "amy");
  // The connection takes its user from the login block, so the name must be set before connecting.
  // From here the statements run as amy, until the switch back to the first connection.
  ASSERT_EQ(EsqlConnect(1, 0, "shop", "second", nullptr, 1), 0);
  EXPECT_EQ(Code("grant select on orders to bob"), -302);
  EXPECT_EQ(Code("grant connect to bob"), -389);
  ASSERT_EQ(EsqlSetConnection(0, "server", 0), 0);
  // The first user grants this, then the second connection becomes current again so that amy can
  // pass it on. The row for bob names her as grantor, and its small i means that he may not grant
  // it further.
  Run("grant insert on orders to amy with grant option");
  ASSERT_EQ(EsqlSetConnection(0, "second", 0), 0);
  Run("grant insert on orders to bob");
  EXPECT_EQ(Rows("select grantor, tabauth from systabauth where grantee = 'bob'"), (Table{{"amy", "---i-----"}}));
}

TEST_F(CatalogTest, CheckConstraintsKeptAndEnforced) {
  Run("create table stock (item char(8), qty integer check (qty >= 0) constraint qty_ok, "
      "low integer, check (low < 100))");
  // stock is the third table, tabid 102. Its checks take ids 5 and 6 after the four from SetUp,
  // which gives the unnamed one c102_6.
  EXPECT_EQ(Rows("select constrname, constrtype from sysconstraints where tabid = 102 order by constrid"),
            (Table{{"qty_ok", "C"}, {"c102_6", "C"}}));
  EXPECT_EQ(Rows("select c.checktext from syschecks c, sysconstraints s where s.constrname = 'qty_ok' and "
                 "c.constrid = s.constrid and c.type = 'T'"),
            (Table{{"(qty >= 0)"}}));
  Run("insert into stock values ('bolt', 5, 1)");
  EXPECT_EQ(Code("insert into stock values ('nut', -1, 1)"), -530);
  EXPECT_STREQ(EsqlSqlca()->sqlerrm, "qty_ok");
  EXPECT_EQ(Code("update stock set low = 100"), -530);
  // The conditions survive a rename and a rebuild; a dropped one no longer holds.
  Run("RENAME COLUMN 'tester'.stock.qty TO amount");
  Run("ALTER TABLE stock ADD (note varchar(10))");
  // The condition was written for qty and must now test amount. low is left out and so NULL, which
  // a check lets pass, so the failure comes from the renamed column.
  EXPECT_EQ(Code("insert into stock (item, amount) values ('nut', -1)"), -530);
  Run("ALTER TABLE stock DROP CONSTRAINT qty_ok");
  Run("insert into stock (item, amount) values ('nut', -1)");
  Run("ALTER TABLE stock ADD CONSTRAINT CHECK (item <> 'x') CONSTRAINT no_x");
  EXPECT_EQ(Code("insert into stock (item) values ('x')"), -530);
  // bolt and the second nut; the rejected inserts left nothing behind.
  EXPECT_EQ(Rows("select count(*) from stock"), (Table{{"2"}}));
  Run("drop table stock");
  EXPECT_EQ(Rows("select count(*) from syschecks"), (Table{{"0"}}));
}

// The index part columns as every catalog text names them: the table's layout, lists, conditions.
TEST(IndexPartColumns, TextOfEachForm) {
  // The prefix goes before and the suffix after each of the sixteen names, while the separator
  // stands only between them, so none trails at the end.
  struct Case {
    const char* prefix;
    const char* suffix;
    const char* separator;
    const char* text;
  };
  for (const Case& c : {
           Case{"", "", ", ",
                "part1, part2, part3, part4, part5, part6, part7, part8, part9, part10, part11, part12, part13, "
                "part14, part15, part16"},
           Case{"i.", "", ", ",
                "i.part1, i.part2, i.part3, i.part4, i.part5, i.part6, i.part7, i.part8, i.part9, i.part10, "
                "i.part11, i.part12, i.part13, i.part14, i.part15, i.part16"},
           Case{"", " smallint", ", ",
                "part1 smallint, part2 smallint, part3 smallint, part4 smallint, part5 smallint, part6 smallint, "
                "part7 smallint, part8 smallint, part9 smallint, part10 smallint, part11 smallint, part12 smallint, "
                "part13 smallint, part14 smallint, part15 smallint, part16 smallint"},
           Case{"", " = ?", " AND ",
                "part1 = ? AND part2 = ? AND part3 = ? AND part4 = ? AND part5 = ? AND part6 = ? AND part7 = ? AND "
                "part8 = ? AND part9 = ? AND part10 = ? AND part11 = ? AND part12 = ? AND part13 = ? AND "
                "part14 = ? AND part15 = ? AND part16 = ?"},
       })
    EXPECT_EQ(ifx::IndexPartColumns(c.prefix, c.suffix, c.separator), c.text);
}

TEST_F(CatalogTest, SysindexesLayout) {
  // clustered is column 5, so part i sits at 5 + i: part1 at 6, part16 at 21, and levels follows
  // at 22.
  Table expected{{"5", "clustered", "0"}};
  for (int i = 1; i <= 16; ++i) expected.push_back({std::to_string(5 + i), "part" + std::to_string(i), "1"});
  expected.push_back({"22", "levels", "1"});
  EXPECT_EQ(Rows("select c.colno, c.colname, c.coltype from syscolumns c, systables t where t.tabname = 'sysindexes' "
                 "and c.tabid = t.tabid and c.colno between 5 and 22 order by c.colno"),
            expected);
}

// Keys of sixteen columns, the most an index holds: every part is read, renumbered and enforced.
TEST_F(CatalogTest, SixteenPartKeysKeptThroughAlter) {
  // values ends in a comma and a blank, so each insert can append its last value directly.
  std::string columns, key, values;
  for (int i = 1; i <= 16; ++i) {
    columns += "c" + std::to_string(i) + " integer, ";
    key += (i > 1 ? ", c" : "c") + std::to_string(i);
    values += std::to_string(i) + ", ";
  }
  Run("create table wide (" + columns + "extra integer not null, primary key (" + key + ") constraint wide_pk)");
  Run("create table leaf (" + columns + "note integer, foreign key (" + key +
      ") references wide constraint leaf_wide)");
  // Reads the first two and last two parts, enough to show a shift at either end. The constraint
  // leads to its index through idxname.
  auto keyParts = [&](const std::string& constraint) {
    return Rows(
        "select i.part1, i.part2, i.part15, i.part16 from sysindexes i, sysconstraints s "
        "where s.constrname = '" +
        constraint + "' and i.idxname = s.idxname");
  };
  EXPECT_EQ(keyParts("wide_pk"), (Table{{"1", "2", "15", "16"}}));
  EXPECT_EQ(keyParts("leaf_wide"), (Table{{"1", "2", "15", "16"}}));
  Run("ALTER TABLE wide ADD (first integer before c1)");
  // The new column stands before c1, so each key column moves up by one and the parts must be
  // renumbered, 16 becoming 17.
  EXPECT_EQ(keyParts("wide_pk"), (Table{{"2", "3", "16", "17"}}));
  // Only the column outside the key (extra) carries a NOT NULL constraint of its own.
  EXPECT_EQ(Rows("select count(*) from sysconstraints s, systables t where t.tabname = 'wide' and s.tabid = t.tabid "
                 "and s.constrtype = 'N'"),
            (Table{{"1"}}));
  Run("insert into wide values (0, " + values + "0)");
  // Rows that differ in the last key column alone are different keys, here and in the reference.
  Run("insert into wide values (0, " + values.substr(0, values.rfind("16, ")) + "99, 0)");
  // first and extra differ from the stored row, but they are outside the key; the sixteen key
  // values are the same, so it is a duplicate.
  EXPECT_EQ(Code("insert into wide values (7, " + values + "7)"), -268);
  EXPECT_STREQ(EsqlSqlca()->sqlerrm, "wide_pk");
  Run("insert into leaf values (" + values + "0)");
  EXPECT_EQ(Code("insert into leaf values (" + values.substr(0, values.rfind("16, ")) + "42, 0)"), -691);
  // leaf holds the key ending in 16, so that row cannot go. No leaf row names the key ending in
  // 99, so the next delete succeeds.
  EXPECT_EQ(Code("delete from wide where c16 = 16"), -692);
  Run("delete from wide where c16 = 99");
}
