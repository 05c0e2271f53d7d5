// A query session through QV_DB_Rout beside the same work through the SQLite C API on the
// client's own database file: a 100,000-row fetch with the array protocol and a 100,000-row
// insert with parameters (one prepared statement on both sides, in one transaction).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "informix/esql.h"
#include "qvbase.h"
#include "qvbase_db.h"
#include "records.h"
#include "request.h"
#include "test_folders.h"
#include "win32/settings.h"
#include "win32/strings.h"

// Drives the client with one request block: a caller fills in its fields, sets a function code,
// calls QV_DB_Rout and reads the answer from the same block. One server object in a temporary
// folder supplies the database, and the SQLite side opens the file that this server wrote. The
// insert benchmarks recreate the table outside the timing before every iteration, while the fetch
// benchmarks share a table filled once. The server object has to exist before a session is opened,
// because its constructor sets the settings that lead the client to the folder.
extern "C" INT64 QV_DB_Rout(RequestBlock* request);

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr const char* kCreate = "create table bench (i integer, d decimal(12,2), v varchar(40), t date, f float)";
// The column order matters: the fetch loops pick columns by position, and RowParams lists its
// types in the same order.
constexpr const char16_t* kSelect = u"select i, d, v, t, f from bench";
constexpr const char* kSqliteSelect = "SELECT i, d, v, t, f FROM bench";

// A server folder under TMPDIR with the database "bench" (logged) and its table.
class Server {
 public:
  Server() {
    fs::create_directories(root_ + "/ol_bench");
    qv::settings::Override("InformixRoot", root_);
    qv::settings::Override("InformixDefaultServer", "ol_bench");
    qv::settings::Override("InformixDefaultUser", "bench");
  }
  // A new, empty table in a new database file.
  void Reset() {
    std::memset(EsqlLoginBlock(), 0, sizeof(ifx_login_t));
    EsqlConnect(1, 0, "@ol_bench", "setup", nullptr, 1);
    // On the first call there is no database to drop; the result is not looked at, so the same
    // sequence serves first and later calls.
    EsqlExecuteImmediate("drop database bench");
    EsqlExecuteImmediate("create database bench with log");
    EsqlExecuteImmediate(kCreate);
    EsqlDisconnect(0, "setup", 0, 0);
  }
  std::string File() const { return root_ + "/ol_bench/bench.sqlite"; }

 private:
  // Must stay declared before root_, whose initializer reads the folder's path.
  qv::test::TempFolder folder_{"qvifx-bench"};
  std::string root_ = folder_.Path().string();
};

Server& TheServer() {
  static Server server;
  return server;
}

// The runtime's side: one transaction object connected to the database.
class Session {
 public:
  // The block keeps raw pointers into this object's own strings, so a Session must stay where it
  // was built and not be copied. It does not create the server itself; callers reach TheServer()
  // first, through Reset or FillOnce.
  Session() {
    heap_ = HostHeapCreate(0);
    std::memset(&request_, 0, sizeof request_);
    request_.RequestHeap = heap_;
    Store(request_.AllocTag, UINT64(HeapTagCreate(heap_)));
    request_.DbParm = dbparm_.data();
    Rout(35);
    request_.ServerName = server_.data();
    request_.Database = database_.data();
    Rout(3);
  }
  // The heap goes last, since the block passed to the final call still refers to it.
  ~Session() {
    Rout(4);
    HostHeapDestroy(heap_);
  }
  // Answers the block rather than the routine's own return value, so that a caller can test
  // ReturnCode in the same expression.
  RequestBlock* Rout(DWORD code) {
    request_.FunctionCode = code;
    QV_DB_Rout(&request_);
    return &request_;
  }
  // Keeps its own copy of the text because MainText is only a pointer and has to stay valid after
  // this call returns.
  void Prepare(const char16_t* text) {
    text_ = text;
    request_.MainText = text_.data();
    Rout(2);
  }
  RequestBlock& request() { return request_; }
  HANDLE heap() const { return heap_; }

 private:
  RequestBlock request_;
  HANDLE heap_;
  std::u16string dbparm_ = u"", server_ = u"ol_bench", database_ = u"bench", text_;
};

struct Row {
  LONG i;
  unsigned char d[16];
  std::u16string v;
  DateTimeValue t;
  double f;
};

// The same n gives the same row on every call. For n = 12345 the decimal is 86415.45 (12345 * 7 =
// 86415, 12345 % 100 = 45) and f is 6172.5. The largest n, 99999, gives 699993 before the
// remainder, well within int.
Row MakeRow(int n) {
  Row row{};
  row.i = n;
  WCHAR text[40];
  swprintf(text, 40, u"%d.%02d", n * 7 % 100000, n % 100);
  DecimalFromText(row.d, text);
  row.v = u"customer name number " + qv::text::FromUtf8(std::to_string(n));
  row.t = DateTimeValue{0, SHORT(100 + n % 30), BYTE(n % 12), BYTE(1 + n % 28), 255, 0, 0, 0};
  row.f = n * 0.5;
  return row;
}

// The runtime's parameter records of one row, their values in the request heap (freed by
// DBF_FREE_STATEMENT).
class RowParams {
 public:
  // The list is built once with the addresses of records_, and Fill later changes only the records
  // behind them. The object must therefore not be moved while the list is in use.
  explicit RowParams(HANDLE heap) : heap_(heap), list_(ListCreate()) {
    const LONG types[] = {22, 4, 2, 7, 3};
    for (int k = 0; k < 5; ++k) {
      records_[k] = ParamRecord{};
      records_[k].HostType = types[k];
      ListAppend(list_, &records_[k]);
    }
  }
  ~RowParams() { ListDestroy(list_); }
  // Copies all values into new buffers, so the row may be a temporary. The list's address is
  // returned as an integer, the form SecondArgument takes.
  INT64 Fill(UINT64 tag, const Row& row) {
    Put(0, tag, &row.i, sizeof row.i);
    Put(1, tag, row.d, sizeof row.d);
    Put(2, tag, row.v.c_str(), (row.v.size() + 1) * sizeof(WCHAR));
    Put(3, tag, &row.t, sizeof row.t);
    Put(4, tag, &row.f, sizeof row.f);
    return INT64(reinterpret_cast<intptr_t>(list_));
  }

 private:
  // The longest name, for n = 99999, has 26 characters and takes 54 bytes with its terminator, so
  // names too get the 96-byte minimum.
  void Put(int k, UINT64 tag, const void* value, size_t bytes) {
    // Decimals, dates and numbers are rewritten in place by the binding: room for 96 bytes.
    void* buffer = HeapAllocIn(heap_, tag, std::max<size_t>(bytes, 96));
    std::memcpy(buffer, value, bytes);
    records_[k].Value = buffer;
  }
  HANDLE heap_;
  QvList* list_;
  ParamRecord records_[5];
};

// Opening and closing the session is part of the measured time, as opening and closing the
// database is in InsertThroughSqlite. params is declared after session, so its list is destroyed
// while the session's heap still exists.
[[gnu::noinline]] void InsertThroughRout(int rows) {
  Session session;
  RequestBlock& r = session.request();
  RowParams params(session.heap());
  session.Rout(58);
  session.Prepare(u"insert into bench (i, d, v, t, f) values (?, ?, ?, ?, ?)");
  UINT64 tag = Load<UINT64>(r.AllocTag);
  for (int n = 0; n < rows; ++n) {
    r.SecondArgument = params.Fill(tag, MakeRow(n));
    session.Rout(244);
    session.Rout(5);
    // A failed row is only reported here; the loop carries on with the next one.
    if (r.ReturnCode != 0) std::fprintf(stderr, "insert: %s\n", qv::text::ToUtf8(r.MessageText).c_str());
    session.Rout(246);
  }
  session.Rout(1);
}

[[gnu::noinline]] void InsertThroughSqlite(int rows) {
  sqlite3* db = nullptr;
  // Opened without the create flag, so Reset must already have made the file.
  sqlite3_open_v2(TheServer().File().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO bench (i, d, v, t, f) VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
  for (int n = 0; n < rows; ++n) {
    Row row = MakeRow(n);
    WCHAR text[40];
    std::string decimal = qv::text::ToUtf8(DecimalToText(text, row.d));
    std::string name = qv::text::ToUtf8(row.v.c_str());
    sqlite3_bind_int(insert, 1, row.i);
    sqlite3_bind_text(insert, 2, decimal.c_str(), int(decimal.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    // The date is bound as an integer from 45000 to 54999 computed from n; row.t is not used on
    // this side.
    sqlite3_bind_int(insert, 4, 45000 + n % 10000);
    sqlite3_bind_double(insert, 5, row.f);
    sqlite3_step(insert);
    // Makes the statement ready to run again; the old bindings remain until the next round
    // overwrites all five.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void Insert_QvDbRout(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TheServer().Reset();
    state.ResumeTiming();
    InsertThroughRout(kRows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Insert_Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TheServer().Reset();
    state.ResumeTiming();
    InsertThroughSqlite(kRows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The fetch benchmarks share one filled table.
void FillOnce() {
  // Stays set when an insert benchmark resets the table; each of those iterations inserts kRows
  // rows again.
  static bool filled = false;
  if (filled) return;
  TheServer().Reset();
  InsertThroughRout(kRows);
  filled = true;
}

// One fetch of every row, answering the rows seen. Out of line, so that an instruction count can
// take these calls alone (callgrind's --toggle-collect).
[[gnu::noinline]] long FetchThroughRout(Session& session, long long* checksum) {
  RequestBlock& r = session.request();
  session.Prepare(kSelect);
  session.Rout(53);
  size_t n = size_t(r.ResultValue);
  // Sized once and never grown, because the block and the column records hold pointers into these
  // vectors during the fetch.
  std::vector<ColumnBinding> columns(n);
  std::vector<std::vector<unsigned char>> buffers(n);
  std::vector<INT64> indicators(n);
  Store(r.ColumnArray, static_cast<void*>(columns.data()));
  r.ColumnCount = LONG(n);
  session.Rout(54);
  for (size_t k = 0; k < n; ++k) {
    // A column reported with size 0 still needs a real buffer to point at.
    if (columns[k].BufferSize == 0) columns[k].BufferSize = 16;
    buffers[k].assign(columns[k].BufferSize, 0);
    columns[k].ValuePointer = buffers[k].data();
    columns[k].IndicatorPointer = &indicators[k];
  }
  session.Rout(55);
  session.Rout(5);
  long rows = 0;
  // Any nonzero code ends the loop, an error as well as the end of the rows, which is why the
  // caller compares the count with kRows.
  while (session.Rout(56)->ReturnCode == 0) {
    // Copied out because the buffer is plain bytes. The checksum only makes the loop use the
    // fetched values; SQLite's is computed differently, so the two are not comparable.
    LONG i;
    std::memcpy(&i, buffers[0].data(), sizeof i);
    *checksum += i + buffers[1][4] + buffers[2][0] + buffers[3][7];
    ++rows;
  }
  return rows;
}

[[gnu::noinline]] long FetchThroughSqlite(sqlite3* db, long long* checksum) {
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, kSqliteSelect, -1, &select, nullptr);
  long rows = 0;
  // Errors end this loop too, and show up as a short row count.
  while (sqlite3_step(select) == SQLITE_ROW) {
    *checksum += sqlite3_column_int(select, 0) + sqlite3_column_bytes(select, 1) + sqlite3_column_text(select, 2)[0] +
                 sqlite3_column_int(select, 3) + int(sqlite3_column_double(select, 4));
    ++rows;
  }
  sqlite3_finalize(select);
  return rows;
}

void Fetch_QvDbRout(benchmark::State& state) {
  FillOnce();
  // Connected once outside the loop, so only preparing, binding and fetching are timed, unlike in
  // the insert benchmarks.
  Session session;
  long long checksum = 0;
  for (auto _ : state)
    if (FetchThroughRout(session, &checksum) != kRows) state.SkipWithError("the fetch did not see every row");
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Fetch_Sqlite(benchmark::State& state) {
  FillOnce();
  sqlite3* db = nullptr;
  sqlite3_open_v2(TheServer().File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  long long checksum = 0;
  for (auto _ : state)
    if (FetchThroughSqlite(db, &checksum) != kRows) state.SkipWithError("the fetch did not see every row");
  sqlite3_close(db);
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Wall-clock time is used, so that time spent waiting on the database file counts as well as
// processor time.
BENCHMARK(Fetch_QvDbRout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Fetch_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Insert_QvDbRout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Insert_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
