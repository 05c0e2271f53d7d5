// Resource-text keys of the paper sizes and bins, by string number (3659 + paper code,
// 3703 + bin index), built when the library is loaded.
#pragma once
#include "windows.h"

namespace richpane {

inline constexpr DWORD kPaperKeyFirst = 3659;
inline constexpr DWORD kPaperUnknownText = 3702;  // "Unknown - %d", the key IDS_RTC_PRINT_UNKNOWN

void BuildPaperKeyTable();
// The key of a string number; "" when the table has none.
const WCHAR* PaperKeyName(DWORD id);

}  // namespace richpane
