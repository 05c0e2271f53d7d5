// The product's five catalog tables in the user's database: their layout, their creation with
// indexes, grants and default rows, and the names of their columns.
#include <cstring>
#include <string>

#include "catalog_support.h"
#include "catalog.h"

namespace {

// Run takes this code as success only where its caller tolerates it: for the grant, and for an
// index whose table entry says so.
constexpr int kNoPermission = -302;
// Counted in bytes of the narrow owner, not in characters; IndexName and IsNameSuffix must cut at
// the same place.
constexpr size_t kIndexSuffixBytes = 8;

// `columns` and `indexColumns` are appended as they stand to the statement's beginning, so they
// carry their own parentheses.
struct CatalogTableText {
  const char* name;
  const char* indexName;
  const char* columns;
  const char* indexColumns;
  bool indexMayLackPermission;
};

// The rows stand in the order of the enum below, which indexes them. Column order matters too: the
// default rows are inserted without a column list, so moving a column of qvcatfmt or qvcatedt
// means changing the matching INSERT.
const CatalogTableText kCatalogTables[] = {
    {"qvcattbl", "qvcattbl_idx",
     " (qvt_tnam char(128) not null, qvt_tid  int,  qvt_ownr char(128)  not null,  qvd_fhgt smallint,"
     " qvd_fwgt smallint, qvd_fitl char(1), qvd_funl char(1), qvd_fchr smallint, qvd_fptc smallint,"
     " qvd_ffce char(18), qvh_fhgt smallint, qvh_fwgt smallint, qvh_fitl char(1), qvh_funl char(1),"
     " qvh_fchr smallint, qvh_fptc smallint, qvh_ffce char(18), qvl_fhgt smallint, qvl_fwgt smallint,"
     " qvl_fitl char(1), qvl_funl char(1), qvl_fchr smallint, qvl_fptc smallint, qvl_ffce char(18), qvt_cmnt "
     "varchar(254))",
     "(qvt_tnam, qvt_ownr)", false},
    {"qvcatcol", "qvccol_idx",
     " (qvc_tnam char(128) not null, qvc_tid int, qvc_ownr char(128) not null, qvc_cnam char(128) not null,"
     " qvc_labl varchar(254), qvc_lpos smallint, qvc_hdr varchar(254), qvc_hpos smallint, qvc_jtfy smallint,"
     " qvc_mask char(30), qvc_case smallint, qvc_hght smallint, qvc_wdth smallint, qvc_ptrn char(31),"
     " qvc_bmap char(1), qvc_init varchar(254), qvc_edit varchar(31), qvc_cmnt varchar(254), qvc_tag varchar(254))",
     "(qvc_tnam, qvc_ownr,  qvc_cnam)", false},
    {"qvcatfmt", "qvcatfmt_idx",
     " (qvf_name char(30) not null, qvf_frmt varchar(254) not null,"
     " qvf_type smallint  not null, qvf_cntr int  not null)",
     "(qvf_name)", false},
    {"qvcatvld", "qvcatvld_idx",
     " (\tqvv_name char(30)  not null, qvv_vald varchar(254) not null,"
     " qvv_type smallint not null, qvv_cntr int  not null, qvv_msg varchar(254))",
     "(qvv_name)", true},
    {"qvcatedt", "qvcatedt_idx",
     " (qve_name char(30) not null, qve_edit varchar(254), qve_type  smallint,"
     " qve_cntr int, qve_seqn smallint, qve_flag int, qve_work  char(32))",
     "(qve_name,qve_seqn)", false},
};
// The order is also the order of creation, and BuildCatalog compares against FMT to split the
// tables into two groups.
enum { TBL, COL, FMT, VLD, EDT };

struct DisplayFormat {
  unsigned type;
  const char* text;
};
// The text serves as both name and format, so it must fit char(30), hold no single quote and occur
// once: the unique index on qvf_name already exists when the rows go in.
const DisplayFormat kDefaultDisplayFormats[] = {
    {81, "[General]"},
    {81, "0"},
    {81, "0.00"},
    {81, "#,##0"},
    {81, "#,##0.00"},
    {81, "$#,##0;($#,##0)"},
    {81, "$#,##0;[RED]($#,##0)"},
    {81, "$#,##0.00;($#,##0.00)"},
    {81, "$#,##0.00;[RED]($#,##0.00)"},
    {81, "0%"},
    {81, "0.00%"},
    {81, "0.00E+00"},
    {82, "m/d/yy"},
    {82, "d-mmm-yy"},
    {82, "d-mmm"},
    {82, "mmm-yy"},
    {83, "h:mm AM/PM"},
    {83, "h:mm:ss AM/PM"},
    {83, "h:mm:ss"},
    {84, "m/d/yy h:mm"},
};
static_assert(std::size(kDefaultDisplayFormats) == 20);

struct EditStyle {
  const char* work;
  const char* mask;
};
// The mask is also the style's name. Since these rows share one sequence number, the unique index
// on name and sequence demands that the masks differ.
const EditStyle kDefaultEditStyles[] = {
    {"10", "###,###.00"},
    {"10", "#####"},
    {"00", "###-##-####"},
    {"20", "MM/DD/YY"},
    {"20", "DD/MM/YY"},
    {"20", "MM/DD/YYYY"},
    {"20", "DD/MM/YYYY"},
    {"20", "DD/MMM/YY"},
    {"20", "JJJ/YY"},
    {"20", "JJJ/YYYY"},
    {"30", "HH:MM:SS"},
    {"30", "HH:MM:SS:FFF"},
    {"30", "HH:MM:SS:FFFFFF"},
    {"40", "MM/DD/YY HH:MM:SS"},
    {"40", "DD/MM/YY HH:MM:SS"},
    {"40", "MM/DD/YYYY HH:MM:SS"},
    {"40", "DD/MM/YYYY HH:MM:SS"},
    {"40", "DD/MMM/YY HH:MM:SS"},
    {"40", "JJJ/YY HH:MM:SS"},
    {"40", "JJJ/YYYY HH:MM:SS"},
    {"40", "DD/MM/YY HH:MM:SS:FFFFFF"},
};
static_assert(std::size(kDefaultEditStyles) == 21);
constexpr unsigned kEditStyleType = 90, kEditStyleSequence = 1;
constexpr long kEditStyleFlag = 32;

struct CatalogColumnName {
  const char16_t* column;
  const char16_t* table;
};
// Kept apart from the CREATE TABLE texts above: a column added there is recognised by
// IsCatalogColumnName only once its pair is added here too.
const CatalogColumnName kCatalogColumnTable[] = {
    {u"qvt_tnam", u"qvcattbl"}, {u"qvt_tid", u"qvcattbl"},  {u"qvt_ownr", u"qvcattbl"}, {u"qvd_fhgt", u"qvcattbl"},
    {u"qvd_fwgt", u"qvcattbl"}, {u"qvd_fitl", u"qvcattbl"}, {u"qvd_funl", u"qvcattbl"}, {u"qvd_fchr", u"qvcattbl"},
    {u"qvd_fptc", u"qvcattbl"}, {u"qvd_ffce", u"qvcattbl"}, {u"qvh_fhgt", u"qvcattbl"}, {u"qvh_fwgt", u"qvcattbl"},
    {u"qvh_fitl", u"qvcattbl"}, {u"qvh_funl", u"qvcattbl"}, {u"qvh_fchr", u"qvcattbl"}, {u"qvh_fptc", u"qvcattbl"},
    {u"qvh_ffce", u"qvcattbl"}, {u"qvl_fhgt", u"qvcattbl"}, {u"qvl_fwgt", u"qvcattbl"}, {u"qvl_fitl", u"qvcattbl"},
    {u"qvl_funl", u"qvcattbl"}, {u"qvl_fchr", u"qvcattbl"}, {u"qvl_fptc", u"qvcattbl"}, {u"qvl_ffce", u"qvcattbl"},
    {u"qvt_cmnt", u"qvcattbl"}, {u"qvc_tnam", u"qvcatcol"}, {u"qvc_ownr", u"qvcatcol"}, {u"qvc_cnam", u"qvcatcol"},
    {u"qvc_labl", u"qvcatcol"}, {u"qvc_lpos", u"qvcatcol"}, {u"qvc_hdr", u"qvcatcol"},  {u"qvc_hpos", u"qvcatcol"},
    {u"qvc_jtfy", u"qvcatcol"}, {u"qvc_mask", u"qvcatcol"}, {u"qvc_case", u"qvcatcol"}, {u"qvc_hght", u"qvcatcol"},
    {u"qvc_wdth", u"qvcatcol"}, {u"qvc_ptrn", u"qvcatcol"}, {u"qvc_bmap", u"qvcatcol"}, {u"qvc_init", u"qvcatcol"},
    {u"qvc_edit", u"qvcatcol"}, {u"qvc_cmnt", u"qvcatcol"}, {u"qvc_tag", u"qvcatcol"},  {u"qvf_name", u"qvcatfmt"},
    {u"qvf_frmt", u"qvcatfmt"}, {u"qvf_cntr", u"qvcatfmt"}, {u"qvv_name", u"qvcatvld"}, {u"qvv_vald", u"qvcatvld"},
    {u"qvv_cntr", u"qvcatvld"}, {u"qvv_msg", u"qvcatvld"},  {u"qve_name", u"qvcatedt"}, {u"qve_edit", u"qvcatedt"},
    {u"qve_type", u"qvcatedt"}, {u"qve_cntr", u"qvcatedt"}, {u"qve_seqn", u"qvcatedt"}, {u"qve_flag", u"qvcatedt"},
    {u"qve_work", u"qvcatedt"},
};
static_assert(std::size(kCatalogColumnTable) == 57);

// The first pass measures, the second writes; the extra byte is the terminator, which falls on the
// string's own. Values go through C varargs, so strings must be passed as c_str().
std::string Printf(const char* format, auto... values) {
  int length = std::snprintf(nullptr, 0, format, values...);
  std::string text(size_t(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// One run of the creation: the owner's texts and the statements that build each table.
class CatalogBuilder {
 public:
  // Both owner forms are copied, so the caller may pass temporaries.
  CatalogBuilder(const std::string& owner, const std::string& quoted, bool ansi, bool grant)
      : owner_(owner), quoted_(quoted), ansi_(ansi), grant_(grant) {}

  // The existence query: a row means the table is there.
  bool Exists(int table) const {
    // Only receives the selected column; the answer comes from the SQL code.
    int32_t tabid = 0;
    BeginHostVars();
    OutInt(&tabid);
    // The owner is bound as a value, so it goes in its plain form; the quoted form would look for
    // doubled quotes.
    InText(owner_.c_str());
    std::string text = Printf("select tabid from 'informix' . systables where tabname = '%s' and owner = ?",
                              kCatalogTables[table].name);
    // Any other code, an error included, counts as absent, and a lasting error then shows up in
    // the CREATE TABLE.
    return EsqlSelectInto(text.c_str()) == 0;
  }

  // CREATE TABLE, its index, its default rows and its grant; false at the first failure.
  bool Create(int table) const {
    const CatalogTableText& t = kCatalogTables[table];
    std::string name = TableText(table);
    // A failure here returns without DropPartial: nothing was created, and a drop could hit a
    // table that was already there.
    if (!Run("create table " + name + t.columns)) return false;
    if (Complete(table, name)) return true;
    DropPartial(name);
    return false;
  }

 private:
  // Runs after the table exists. The index comes before the rows, so a duplicate default row fails
  // its insert and the table is dropped again.
  bool Complete(int table, const std::string& name) const {
    const CatalogTableText& t = kCatalogTables[table];
    std::string index =
        Printf("create unique index %s on %s ", IndexName(table).c_str(), name.c_str()) + t.indexColumns;
    // For qvcatvld a missing permission is accepted, and the table then stays in use without its
    // unique index.
    if (!Run(index, t.indexMayLackPermission)) return false;
    if (table == FMT && !InsertDisplayFormats(name)) return false;
    if (table == EDT && !InsertEditStyles(name)) return false;
    // Without `grant_` the table is complete once its rows are in. A grant refused for permission
    // does not undo the table either.
    return !grant_ || Run(Printf("grant select, update, insert, delete on %s to PUBLIC", name.c_str()), true);
  }
  // A table whose index, rows or grant failed goes again, so that the next run builds it whole;
  // the failure stays the one reported.
  static void DropPartial(const std::string& name) {
    // The DROP overwrites the SQL communication area, so the first error is copied out and put
    // back for MapNativeError to report.
    ifx_sqlca_t saved = *EsqlSqlca();
    EsqlExecuteImmediate(("drop table " + name).c_str());
    *EsqlSqlca() = saved;
  }
  std::string TableText(int table) const { return "'" + quoted_ + "'." + kCatalogTables[table].name; }
  // In an ANSI database owner "administrator" gives 'administrator'.qvcattbl_idx_administ;
  // otherwise the name ends at _idx.
  std::string IndexName(int table) const {
    std::string name = "'" + quoted_ + "'." + kCatalogTables[table].indexName;
    if (ansi_) name += "_" + owner_.substr(0, kIndexSuffixBytes);
    return name;
  }
  static bool Run(const std::string& text, bool permissionTolerated = false) {
    int code = EsqlExecuteImmediate(text.c_str());
    return code == 0 || (permissionTolerated && code == kNoPermission);
  }
  static bool InsertDisplayFormats(const std::string& name) {
    // The texts go in through %s, so the percent sign of "0.00%" is not read as a format. The
    // closing 0 fills qvf_cntr.
    for (const DisplayFormat& f : kDefaultDisplayFormats)
      if (!Run(Printf("insert into %s values ('%s', '%s', %u, 0)", name.c_str(), f.text, f.text, f.type))) return false;
    return true;
  }
  static bool InsertEditStyles(const std::string& name) {
    // The seven values follow the columns of qvcatedt: name, edit, type 90, counter 1, sequence 1,
    // flag 32 and work.
    for (const EditStyle& e : kDefaultEditStyles)
      if (!Run(Printf("insert into %s values ('%s', '%s', %u, 1, %u, %ld, '%s')", name.c_str(), e.mask, e.mask,
                      kEditStyleType, kEditStyleSequence, kEditStyleFlag, e.work)))
        return false;
    return true;
  }

  std::string owner_, quoted_;  // as bound, and with its quotes doubled
  bool ansi_, grant_;
};

// The index names carry the owner's first bytes in an ANSI database: they must form a name.
bool IsNameSuffix(const std::string& owner) {
  // Only the part that IndexName uses is tested: "dba_main x" passes, as its first 8 bytes are
  // "dba_main", while "a b" fails. The cast keeps bytes above 127 within the range isalnum
  // accepts.
  for (char c : owner.substr(0, kIndexSuffixBytes))
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) return false;
  return true;
}

// Builds only what is absent, so a repeated run fills gaps and leaves existing tables and their
// rows alone. The first failure ends it, and later tables are not tried.
bool BuildCatalog(const CatalogBuilder& builder) {
  // The first two tables are looked up before anything is created, the other three just before
  // their own turn.
  bool present[5] = {builder.Exists(TBL), builder.Exists(COL)};
  for (int table = TBL; table <= EDT; ++table) {
    if (table >= FMT) present[table] = builder.Exists(table);
    if (present[table]) continue;
    if (!builder.Create(table)) return false;
  }
  return true;
}

}  // namespace

void CreateCatalogTables(RequestBlock* request) {
  SessionBlock* session = request->Session;
  // Either flag makes the call do nothing, and no error is set.
  if (!session || request->SkipDictionaryRead || request->SkipCatalogCreation) return;
  std::u16string quoted;
  if (!CheckOwnerName(request, session->CatalogOwner, &quoted)) return;
  std::string owner = NarrowText(request, session->CatalogOwner);
  // Only ANSI index names carry the owner, unquoted, so a quotable owner can still be unfit here
  // and is refused before any statement runs.
  if (IsAnsi(request) && !IsNameSuffix(owner)) {
    LibraryFailure(request,
                   u"The catalog owner cannot end the names of the catalog's indexes; nothing was sent to the server.");
    return;
  }
  // Set before the build and cleared only on success: after a failure it stays 1, and another call
  // with this request returns at the check above.
  request->SkipDictionaryRead = 1;
  // The catalog is opened to PUBLIC only when CompatMode is 0.
  CatalogBuilder builder(owner, NarrowText(request, quoted), IsAnsi(request), session->CompatMode == 0);
  if (BuildCatalog(builder)) {
    request->SkipDictionaryRead = 0;
    CommitWork(request);
    return;
  }
  // The error is mapped before the rollback, whose own outcome would replace the SQL code of the
  // failed statement.
  MapNativeError(request);
  RollbackWork(request);
}

void IsCatalogColumn(RequestBlock* request) {
  auto* table = MainTextOf(request);
  // The column name arrives as a pointer carried in an integer argument; a null in either name
  // gives 0.
  auto* column = reinterpret_cast<const WCHAR*>(static_cast<intptr_t>(request->SecondArgument));
  request->ResultValue = IsCatalogColumnName(column, table) ? 1 : 0;
}

// Both names must match one pair exactly, case included: qvc_hdr with qvcatcol is true, with
// qvcattbl false.
bool IsCatalogColumnName(const WCHAR* column, const WCHAR* table) {
  if (!column || !table) return false;
  for (const CatalogColumnName& pair : kCatalogColumnTable)
    if (std::u16string_view(column) == pair.column && std::u16string_view(table) == pair.table) return true;
  return false;
}
