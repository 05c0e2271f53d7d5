/*
 * Maps string numbers to the names of resource texts for printer papers and bins.
 * BuildPaperKeyTable fills one process-wide table from the two name lists, and PaperKeyName only
 * looks up in it, so before the build every lookup gives an empty string.
 */
#include "paper_keys.h"

#include "host_string.h"

namespace richpane {

namespace {

// The order is the numbering: a name's place, counted from 1, is added to 3659, so A4 in ninth
// place gets 3668. Inserting or removing a name shifts all that follow.
constexpr const char16_t* kPapers[] = {u"LETTER",
                                       u"LETTERSMALL",
                                       u"TABLOID",
                                       u"LEDGER",
                                       u"LEGAL",
                                       u"STATEMENT",
                                       u"EXECUTIVE",
                                       u"A3",
                                       u"A4",
                                       u"A4SMALL",
                                       u"A5",
                                       u"B4",
                                       u"B5",
                                       u"FOLIO",
                                       u"QUARTO",
                                       u"10X14",
                                       u"11X17",
                                       u"NOTE",
                                       u"ENV_9",
                                       u"ENV_10",
                                       u"ENV_11",
                                       u"ENV_12",
                                       u"ENV_14",
                                       u"CSHEET",
                                       u"DSHEET",
                                       u"ESHEET",
                                       u"ENV_DL",
                                       u"ENV_C5",
                                       u"ENV_C3",
                                       u"ENV_C4",
                                       u"ENV_C6",
                                       u"ENV_C65",
                                       u"ENV_B4",
                                       u"ENV_B5",
                                       u"ENV_B6",
                                       u"ENV_ITALY",
                                       u"ENV_MONARCH",
                                       u"ENV_PERSONAL",
                                       u"FANFOLD_US",
                                       u"FANFOLD_STD_GERMAN",
                                       u"FANFOLD_LGL_GERMAN"};
// Numbered by place as well, not by the Windows DMBIN value: CASSETTE is twelfth here and gets
// 3715, while DMBIN_CASSETTE is 14.
constexpr const char16_t* kBins[] = {u"UPPER", u"LOWER",   u"MIDDLE",   u"MANUAL",   u"ENVELOPE",      u"ENVMANUAL",
                                     u"AUTO",  u"TRACTOR", u"SMALLFMT", u"LARGEFMT", u"LARGECAPACITY", u"CASSETTE"};

HostMap<DWORD, HostString>& Table() {
  static HostMap<DWORD, HostString> table;  // destroyed at process exit
  return table;
}

}  // namespace

void BuildPaperKeyTable() {
  auto& table = Table();
  // Clearing first lets the table be built again, but it ends the life of pointers that
  // PaperKeyName gave out earlier.
  table.clear();
  const HostString paper = u"IDS_RTC_DMPAPER_", bin = u"IDS_RTC_DMBIN_";
  table[kPaperKeyFirst] = paper + u"FIRST";
  DWORD id = kPaperKeyFirst + 1;
  for (const char16_t* name : kPapers) table[id++] = paper + name;
  // The 41 papers take 3660 to 3700, so this entry lands on 3701.
  table[id] = paper + u"LAST";
  // The jump leaves out 3702, which is kPaperUnknownText and has no entry here. The bins then take
  // 3704 to 3715 and LAST takes 3716.
  id = 3703;
  table[id++] = bin + u"FIRST";
  for (const char16_t* name : kBins) table[id++] = bin + name;
  table[id] = bin + u"LAST";
}

const WCHAR* PaperKeyName(DWORD id) {
  // find, unlike the index operator, adds no entry for an unknown number. The returned text
  // belongs to the table and must not be freed.
  auto found = Table().find(id);
  return found == Table().end() ? u"" : found->second.c_str();
}

}  // namespace richpane
