// The product catalog tables: their creation in whole or in part, in ANSI and other databases,
// the refusal of owner names, the catalog column names and the dictionaries read back.
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// SetUp opens no database here, because the tests need different options and catalog owners; each
// one calls Open and then request 43, which makes the five tables. The helpers read the server's
// own catalog through separate statements, so they show what was really created and leave request_
// as the last request left it.
class CatalogTables : public CatalogTest {
 protected:
  // The grants of the session's user (the creation's own come from the owner).
  size_t Grants() {
    // In the server's privilege string the letters stand for select, update, insert and delete,
    // and a dash marks a privilege not granted. The count is one per table granted to public by
    // tester, so 5 means the full set and 0 that no such grant was sent.
    return Count(
        "select 1 from systabauth a, systables t where a.tabid = t.tabid and t.tabname like 'qvcat%' and "
        "a.grantor = 'tester' and a.grantee = 'public' and a.tabauth = 'su-id----'");
  }
  Table Tables() {
    // Table ids grow as tables are created, so ordering by tabid shows the order in which request
    // 43 made them.
    return Rows("select tabname, owner, ncols from systables where tabname like 'qvcat%' order by tabid");
  }
  Table Indexes() {
    return Rows(
        "select i.idxname, t.tabname, i.idxtype from sysindexes i, systables t where i.tabid = t.tabid and "
        "t.tabname like 'qvcat%' order by t.tabid");
  }
};

// The columns as the DDL texts make them, in order: names, types with NOT NULL, lengths.
TEST_F(CatalogTables, NoneThereAllAreMadeWithIndexesGrantsAndDefaultRows) {
  Open();
  Rout(43);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(+request_->SkipDictionaryRead, 0);
  EXPECT_EQ(Tables(), (Table{{"qvcattbl", "informix", "25"},
                             {"qvcatcol", "informix", "19"},
                             {"qvcatfmt", "informix", "4"},
                             {"qvcatvld", "informix", "5"},
                             {"qvcatedt", "informix", "7"}}));
  EXPECT_EQ(Indexes(), (Table{{"qvcattbl_idx", "qvcattbl", "U"},
                              {"qvccol_idx", "qvcatcol", "U"},
                              {"qvcatfmt_idx", "qvcatfmt", "U"},
                              {"qvcatvld_idx", "qvcatvld", "U"},
                              {"qvcatedt_idx", "qvcatedt", "U"}}));
  // Each column gives its name, type and length in column order. The server adds 256 to the type
  // number of a NOT NULL column: 256 is char (0), 257 smallint (1), 258 integer (2) and 269
  // varchar (13), each with NOT NULL, while a plain 13 is a varchar that may be null.
  auto columns = [&](const char* table) {
    Table rows =
        Rows(std::string("select c.colname, c.coltype, c.collength from syscolumns c, systables t where c.tabid = "
                         "t.tabid and t.tabname = '") +
             table + "' order by c.colno");
    std::string text;
    for (const auto& r : rows) text += r[0] + " " + r[1] + " " + r[2] + ",";
    return text;
  };
  EXPECT_EQ(
      columns("qvcattbl"),
      "qvt_tnam 256 128,qvt_tid 2 4,qvt_ownr 256 128,qvd_fhgt 1 2,qvd_fwgt 1 2,qvd_fitl 0 1,qvd_funl 0 1,qvd_fchr 1 2,"
      "qvd_fptc 1 2,qvd_ffce 0 18,qvh_fhgt 1 2,qvh_fwgt 1 2,qvh_fitl 0 1,qvh_funl 0 1,qvh_fchr 1 2,qvh_fptc 1 2,"
      "qvh_ffce 0 18,qvl_fhgt 1 2,qvl_fwgt 1 2,qvl_fitl 0 1,qvl_funl 0 1,qvl_fchr 1 2,qvl_fptc 1 2,qvl_ffce 0 18,"
      "qvt_cmnt 13 254,");
  EXPECT_EQ(
      columns("qvcatcol"),
      "qvc_tnam 256 128,qvc_tid 2 4,qvc_ownr 256 128,qvc_cnam 256 128,qvc_labl 13 254,qvc_lpos 1 2,qvc_hdr 13 254,"
      "qvc_hpos 1 2,qvc_jtfy 1 2,qvc_mask 0 30,qvc_case 1 2,qvc_hght 1 2,qvc_wdth 1 2,qvc_ptrn 0 31,qvc_bmap 0 1,"
      "qvc_init 13 254,qvc_edit 13 31,qvc_cmnt 13 254,qvc_tag 13 254,");
  EXPECT_EQ(columns("qvcatfmt"), "qvf_name 256 30,qvf_frmt 269 254,qvf_type 257 2,qvf_cntr 258 4,");
  EXPECT_EQ(columns("qvcatvld"), "qvv_name 256 30,qvv_vald 269 254,qvv_type 257 2,qvv_cntr 258 4,qvv_msg 13 254,");
  EXPECT_EQ(columns("qvcatedt"),
            "qve_name 256 30,qve_edit 13 254,qve_type 1 2,qve_cntr 2 4,qve_seqn 1 2,qve_flag 2 4,qve_work 0 32,");

  // The query has no order by, and the checks below go by position, so the rows are expected in
  // the order they were inserted. Rows() strips trailing blanks, which lets the padded char
  // columns compare with short texts.
  Table formats = Rows("select qvf_name, qvf_frmt, qvf_type, qvf_cntr from 'informix'.qvcatfmt");
  ASSERT_EQ(formats.size(), 20u);
  EXPECT_EQ(formats[0], (std::vector<std::string>{"[General]", "[General]", "81", "0"}));
  EXPECT_EQ(formats[8],
            (std::vector<std::string>{"$#,##0.00;[RED]($#,##0.00)", "$#,##0.00;[RED]($#,##0.00)", "81", "0"}));
  EXPECT_EQ(formats[12][0], "m/d/yy");
  EXPECT_EQ(formats[16][2], "83");
  EXPECT_EQ(formats[19], (std::vector<std::string>{"m/d/yy h:mm", "m/d/yy h:mm", "84", "0"}));
  Table styles =
      Rows("select qve_name, qve_edit, qve_type, qve_cntr, qve_seqn, qve_flag, qve_work from 'informix'.qvcatedt");
  ASSERT_EQ(styles.size(), 21u);
  EXPECT_EQ(styles[0], (std::vector<std::string>{"###,###.00", "###,###.00", "90", "1", "1", "32", "10"}));
  EXPECT_EQ(styles[2][6], "00");
  EXPECT_EQ(styles[9][0], "JJJ/YYYY");
  EXPECT_EQ(styles[12][6], "30");
  EXPECT_EQ(styles[20], (std::vector<std::string>{"DD/MM/YY HH:MM:SS:FFFFFF", "DD/MM/YY HH:MM:SS:FFFFFF", "90", "1",
                                                  "1", "32", "40"}));
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatvld"), 0u);
  EXPECT_EQ(Grants(), 5u);
}

// The extra row shows whether qvcatfmt was touched: 20 default rows and this one make 21, while a
// table made anew would have 20 and one filled twice 41. The 21 rows of qvcatedt mean something
// else: it was dropped, and 21 is its full set of default rows.
TEST_F(CatalogTables, PresentTablesAreLeftAloneAndAMissingOneIsMade) {
  Open();
  Rout(43);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  Exec("insert into 'informix'.qvcatfmt values ('mine', '0.000', 81, 3)");
  Exec("drop table 'informix'.qvcatedt");
  Rout(43);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatfmt"), 21u);
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatedt"), 21u);
  Rout(43);  // all there: nothing changes
  EXPECT_EQ(+request_->ReturnCode, 0);
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatfmt"), 21u);
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatedt"), 21u);
}

TEST_F(CatalogTables, AnAnsiDatabaseEndsIndexNamesWithTheOwnersFirstEightBytes) {
  // The name catalogers is longer than eight bytes, so index names end in cataloge while the
  // tables keep the full owner. In a database that is not ANSI the index names have no such
  // ending.
  Open("with log mode ansi", u"QVCatalogOwner='catalogers'");
  Rout(43);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Tables()[0], (std::vector<std::string>{"qvcattbl", "catalogers", "25"}));
  EXPECT_EQ(Indexes(), (Table{{"qvcattbl_idx_cataloge", "qvcattbl", "U"},
                              {"qvccol_idx_cataloge", "qvcatcol", "U"},
                              {"qvcatfmt_idx_cataloge", "qvcatfmt", "U"},
                              {"qvcatvld_idx_cataloge", "qvcatvld", "U"},
                              {"qvcatedt_idx_cataloge", "qvcatedt", "U"}}));
  EXPECT_EQ(Count("select 1 from 'catalogers'.qvcatedt"), 21u);
}

TEST_F(CatalogTables, CompatibilityModeSendsNoGrant) {
  Open();
  // The flag belongs to the session, so it is set after Open has connected and before request 43
  // reads it. The creation itself still succeeds; only the grants are missing.
  request_->Session->CompatMode = 1;
  Rout(43);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Grants(), 0u);
}

// A failure part-way is reported, skips the catalog reads, and leaves no half-made table, so
// that a later run completes the set.
TEST_F(CatalogTables, AFailurePartWayIsReportedAndALaterRunCompletesTheSet) {
  Open();
  Exec("create table 'informix'.blocker (x integer)");
  // An index of this name already exists, so creating qvcatfmt's index fails at the third of the
  // five tables. By then qvcattbl and qvcatcol are complete, qvcatfmt is taken back, and the last
  // two are not tried, which leaves 2. The table blocker does not match qvcat% and is not counted.
  Exec("create index 'informix'.qvcatfmt_idx on 'informix'.blocker (x)");
  Rout(43);
  EXPECT_LT(+request_->ReturnCode, 0);
  EXPECT_NE(Message().find("SQL Error"), std::string::npos) << Message();
  EXPECT_EQ(+request_->SkipDictionaryRead, 1);
  EXPECT_EQ(Tables().size(), 2u) << "qvcatfmt is not left without its index and rows; qvcatvld and qvcatedt wait";
  Rout(89);
  EXPECT_EQ(+request_->ResultValue, 0) << "reads are skipped after the failure";
  Rout(43);
  EXPECT_EQ(Tables().size(), 2u) << "nothing runs again in the same request";

  Exec("drop index 'informix'.qvcatfmt_idx");
  // The flag stays set until the caller clears it, and while it is set both the dictionary reads
  // and a new creation are held back. After it is cleared, the run keeps the two finished tables
  // and adds the other three.
  request_->SkipDictionaryRead = 0;
  Rout(43);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Tables().size(), 5u);
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatfmt"), 20u);
}

TEST_F(CatalogTables, SkipFlagsAndRefusedOwnersSendNothing) {
  Open("", u"QVCatalogOwner='o; drop table items'");
  Rout(43);
  EXPECT_EQ(+request_->ReturnCode, 999);
  EXPECT_NE(Message().find("not a valid name"), std::string::npos) << Message();
  // A refused owner differs from a failed statement: the flag stays 0, so request 89 below does
  // run and refuses the owner itself with 999.
  EXPECT_EQ(+request_->SkipDictionaryRead, 0);
  EXPECT_EQ(Tables().size(), 0u);
  Rout(89);
  EXPECT_EQ(+request_->ReturnCode, 999);
  EXPECT_EQ(+request_->ResultValue, 0);
  // The table is empty, so 0 rows is the normal count. The proof lies in Rows(), which expects the
  // prepare to succeed and would report a failure if items were gone.
  EXPECT_EQ(Count("select 1 from items"), 0u) << "the table is still there";

  request_->SkipCatalogCreation = 1;
  // A valid owner is put in first, so that the missing tables and the return code 0 can only come
  // from SkipCatalogCreation and not from another refusal.
  lstrcpyW(request_->Session->CatalogOwner, u"informix");
  Rout(43);
  EXPECT_EQ(+request_->ReturnCode, 0);
  EXPECT_EQ(Tables().size(), 0u);
}

TEST_F(CatalogTables, AnAnsiOwnerThatCannotEndTheIndexNamesIsRefused) {
  // In an ANSI database the owner's first bytes become part of each index name, where a quote has
  // no place, so doubling it as in a quoted owner would not help. The second owner has its quote
  // at the end, still within the first eight bytes.
  Open("with log mode ansi", u"QVCatalogOwner=\"o'k\"");
  Rout(43);
  EXPECT_EQ(+request_->ReturnCode, 999) << "the index names could not carry it";
  lstrcpyW(request_->Session->CatalogOwner, u"ok'");
  Rout(43);
  EXPECT_EQ(+request_->ReturnCode, 999);
}

TEST(CatalogColumnPairs, TheFiftySevenPairsCompareExactly) {
  struct Pair {
    const char16_t* column;
    const char16_t* table;
  };
  std::vector<Pair> pairs;
  for (const char16_t* c : {u"qvt_tnam", u"qvt_tid", u"qvt_ownr"}) pairs.push_back({c, u"qvcattbl"});
  static std::vector<std::u16string> fonts;
  for (const char16_t* prefix : {u"qvd_", u"qvh_", u"qvl_"})
    for (const char16_t* part : {u"fhgt", u"fwgt", u"fitl", u"funl", u"fchr", u"fptc", u"ffce"})
      fonts.push_back(std::u16string(prefix) + part);
  // The pointers are taken only after the list of names is complete. Taken while it was still
  // growing, they could be left dangling when the vector moved its strings.
  for (const auto& f : fonts) pairs.push_back({f.c_str(), u"qvcattbl"});
  pairs.push_back({u"qvt_cmnt", u"qvcattbl"});
  // The column qvc_tid is left out here, as are qvf_type and qvv_type below. The five tables have
  // 25 + 19 + 4 + 5 + 7 = 60 columns, and without these three 57 remain.
  for (const char16_t* c : {u"qvc_tnam", u"qvc_ownr", u"qvc_cnam", u"qvc_labl", u"qvc_lpos", u"qvc_hdr", u"qvc_hpos",
                            u"qvc_jtfy", u"qvc_mask", u"qvc_case", u"qvc_hght", u"qvc_wdth", u"qvc_ptrn", u"qvc_bmap",
                            u"qvc_init", u"qvc_edit", u"qvc_cmnt", u"qvc_tag"})
    pairs.push_back({c, u"qvcatcol"});
  for (const char16_t* c : {u"qvf_name", u"qvf_frmt", u"qvf_cntr"}) pairs.push_back({c, u"qvcatfmt"});
  for (const char16_t* c : {u"qvv_name", u"qvv_vald", u"qvv_cntr", u"qvv_msg"}) pairs.push_back({c, u"qvcatvld"});
  for (const char16_t* c : {u"qve_name", u"qve_edit", u"qve_type", u"qve_cntr", u"qve_seqn", u"qve_flag", u"qve_work"})
    pairs.push_back({c, u"qvcatedt"});
  ASSERT_EQ(pairs.size(), 57u);

  RequestBlock request{};
  // Request 47 is answered without a connected session, so a zeroed block is enough. The table
  // goes in as the main text and the column as the second argument; all the inputs are set again
  // on each call.
  auto ask = [&](const char16_t* column, const char16_t* table) {
    request.FunctionCode = 47;
    request.MainText = const_cast<char16_t*>(table);
    request.SecondArgument = INT64(reinterpret_cast<intptr_t>(column));
    QV_DB_Rout(&request);
    return request.ResultValue;
  };
  for (const Pair& p : pairs) EXPECT_EQ(ask(p.column, p.table), 1) << qv::text::ToUtf8(p.column);
  // These are the three columns left out above, a wrong letter case on either side, a listed
  // column paired with the wrong table, and empty names. They show that both halves of a pair must
  // match exactly.
  const Pair refused[] = {
      {u"qvf_type", u"qvcatfmt"}, {u"qvv_type", u"qvcatvld"}, {u"qvc_tid", u"qvcatcol"},  {u"QVF_NAME", u"qvcatfmt"},
      {u"qvf_name", u"QVCATFMT"}, {u"qvf_name", u"qvcattbl"}, {u"qvt_tnam", u"qvcatcol"}, {u"", u""}};
  for (const Pair& p : refused) EXPECT_EQ(ask(p.column, p.table), 0) << qv::text::ToUtf8(p.column);
  EXPECT_EQ(ask(nullptr, u"qvcatfmt"), 0);
}

const WCHAR* ItemName(const DictionaryItem* item) { return item->Name; }

TEST_F(CatalogTables, DictionariesReadBack) {
  Open();
  Rout(43);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  Exec("insert into 'informix'.qvcatvld values ('positive', '> 0', 81, 2, 'Must be positive')");
  // The message is NULL in the table but must read back as an empty text, not as a null pointer.
  Exec("insert into 'informix'.qvcatvld values ('any', 'true', 82, 0, NULL)");
  Exec("insert into 'informix'.qvcatedt values ('codes', 'A', 86, 4, 3, 0, 'c')");
  Exec("insert into 'informix'.qvcatedt values ('codes', 'B', 86, 4, 1, 0, 'a')");
  Exec("insert into 'informix'.qvcatedt values ('codes', 'C', 86, 4, 2, 7, 'b')");

  Rout(89);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  auto* formats = Result<QvHash>();
  ASSERT_NE(formats, nullptr);
  int count = 0;
  // The next call takes only the hash, not a position, so the place in the walk is kept outside
  // this loop; a second walk of the same hash must not start inside it.
  for (void* item = HashIterFirst(formats); item; item = HashIterNext(formats)) ++count;
  EXPECT_EQ(count, 20);
  auto* general = static_cast<DictionaryItem*>(HashFindFirst(formats, u"[General]"));
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(Text(general->Text), "[General]");
  EXPECT_EQ(+general->Type, 81);
  EXPECT_EQ(Text(general->Extra), "");
  EXPECT_EQ(HashFindFirst(formats, u"[general]"), nullptr) << "format names compare exactly";
  EXPECT_EQ(+static_cast<DictionaryItem*>(HashFindFirst(formats, u"h:mm:ss"))->Type, 83);

  Rout(90);
  auto* rules = Result<QvHash>();
  auto* positive = static_cast<DictionaryItem*>(HashFindFirst(rules, u"positive"));
  ASSERT_NE(positive, nullptr);
  EXPECT_EQ(Text(positive->Text), "> 0");
  EXPECT_EQ(+positive->Counter, 2);
  EXPECT_EQ(Text(positive->Extra), "Must be positive");
  EXPECT_EQ(Text(static_cast<DictionaryItem*>(HashFindFirst(rules, u"any"))->Extra), "");

  Rout(215);
  auto* styles = Result<QvHash>();
  std::vector<std::string> codes;
  // Several items may share one name, and the find calls return them one by one. The rows went in
  // with sequences 3, 1, 2 and must come out as 1, 2, 3. Each text joins value, sequence, extra
  // text and flag, so C2b7 is the row C with sequence 2, text b and flag 7.
  for (void* item = HashFindFirst(styles, u"codes"); item; item = HashFindNext(styles)) {
    auto* style = static_cast<DictionaryItem*>(item);
    codes.push_back(Text(style->Text) + std::to_string(style->Sequence) + Text(style->Extra) +
                    std::to_string(style->Flag));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"B1a0", "C2b7", "A3c0"}));
  auto* date = static_cast<DictionaryItem*>(HashFindFirst(styles, u"MM/DD/YY"));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(ItemName(date), std::u16string(u"MM/DD/YY"));
  EXPECT_EQ(+date->Type, 90);
  EXPECT_EQ(+date->Flag, 32);
  EXPECT_EQ(Text(date->Extra), "20");
}

}  // namespace
