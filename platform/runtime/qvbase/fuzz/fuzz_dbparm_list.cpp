// OpenDbParmList over arbitrary UTF-16 text: every entry has a keyword that FindDbParmValue finds
// again, and closing the list gives back every block.
#include "qvbase.h"
#include "qvbase_db.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  text.erase(std::find(text.begin(), text.end(), u'\0'), text.end());
  long before = qv::host::LiveAllocations();
  QvList* list = OpenDbParmList(text.c_str());
  for (QvListItem* item = list ? list->head : nullptr; item; item = item->next) {
    auto* entry = static_cast<DbParmEntry*>(item->record);
    if (!entry || !entry->Keyword || !*entry->Keyword || !FindDbParmValue(list, entry->Keyword)) std::abort();
    DbParmValueToBool(entry);
  }
  CloseDbParmList(list);
  if (qv::host::LiveAllocations() != before) std::abort();
  return 0;
}
