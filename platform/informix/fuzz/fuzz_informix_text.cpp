// Texts from outside the client: statement texts (tokens) and the text forms of values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client.h"
#include "values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    ifx::Tokenize(text, size % 2 == 0);
  } catch (const ifx::SqlError&) {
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
  return 0;
}
