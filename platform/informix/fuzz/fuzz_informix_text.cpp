// Texts from outside the client: statement texts (tokens, the translator, SQLite's prepare) and
// the text forms of values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "client.h"
#include "test_folders.h"
#include "values.h"
#include "win32/settings.h"

namespace {

// A database with a table of every kind of column, made once per process.
void Prepare() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  static const qv::test::TempFolder folder("qvifx-fuzz");
  const std::string root = folder.Path().string();
  std::filesystem::create_directories(root + "/fuzz");
  qv::settings::Override("InformixRoot", root);
  EsqlConnect(1, 0, "@fuzz", "fuzz", nullptr, 1);
  EsqlExecuteImmediate("create database f");
  EsqlExecuteImmediate(
      "create table t (a serial, b char(10), c decimal(8,2), d date, e datetime year to second, "
      "f interval day(3) to day, g boolean, h byte, i varchar(20), primary key (a))");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    ifx::Tokenize(text, size % 2 == 0);
  } catch (const ifx::SqlError&) {
  }
  // Preparing translates and compiles; data definition runs only at EXECUTE.
  if (EsqlPrepare(1, "f", text.c_str(), 0, 0, -1, 0, 0) == 0) {
    ifx_sqlda_t* described = nullptr;
    EsqlDescribe(1, EsqlFindCursor(1, "f", 257), &described, 0);
    EsqlFreeSqlda(described, 3);
    EsqlFreeCursor("f");
  }
  if (auto d = ifx::ParseDecimal(text)) {
    dec_t packed;
    if (ifx::ToDec(*d, &packed)) ifx::FormatDecimal(ifx::FromDec(packed), int(size % 40) - 1);
  }
  for (int q : {4879, 2927, ifx::DatetimeQualifier(TU_YEAR, TU_DAY)}) {
    ifx::Fields f;
    if (ifx::ParseDatetimeText(text, q, &f)) {
      dtime_t dt;
      ifx::ToDtime(f, q, &dt);
      ifx::FromDtime(dt, &f);
    }
  }
  for (int q : {836, ifx::IntervalQualifier(TU_HOUR, TU_F5, 4), ifx::IntervalQualifier(TU_YEAR, TU_MONTH, 4)}) {
    ifx::Fields f;
    if (ifx::ParseIntervalText(text, q, &f)) ifx::IntervalFromUnits(ifx::IntervalUnits(f, q), q);
  }
  ifx::ParseQualifierText(text, true);
  ifx::ParseQualifierText(text, false);
  // A caller's datetime or interval of any content.
  if (size >= sizeof(dtime_t)) {
    dtime_t dt;
    std::memcpy(&dt, data, sizeof dt);
    char out[64];
    EsqlDatetimeToText(&dt, out);
    intrvl_t iv;
    std::memcpy(&iv, data, sizeof iv);
    EsqlIntervalToText(&iv, out);
  }
  return 0;
}
