// Lists of records and the DBParm lists built on them.
#include "qvbase.h"
#include "qvbase_db.h"

#include <cstring>
#include <string>

extern "C" {

QvList* WINAPI ListCreate(void) {
  auto* list = static_cast<QvList*>(HostAlloc(sizeof(QvList)));
  // The cursor starts null and ListAppend does not set it, so ListRemoveCurrent takes nothing
  // until the caller places the cursor on an item.
  if (list) *list = QvList{};
  return list;
}

QvListItem* WINAPI ListAppend(QvList* list, void* record) {
  if (!list) return nullptr;
  auto* item = static_cast<QvListItem*>(HostAlloc(sizeof(QvListItem)));
  // On failure the list is unchanged and the record stays with the caller.
  if (!item) return nullptr;
  *item = QvListItem{nullptr, list->tail, record};
  (list->tail ? list->tail->next : list->head) = item;
  list->tail = item;
  return item;
}

void WINAPI ListDestroy(QvList* list) {
  if (!list) return;
  for (QvListItem* item = list->head; item;) {
    // The link is read before its item is freed.
    QvListItem* next = item->next;
    HostFree(item);
    item = next;
  }
  HostFree(list);
}

void* WINAPI ListRemoveCurrent(QvList* list) {
  QvListItem* item = list ? list->cursor : nullptr;
  if (!item) return nullptr;
  (item->prev ? item->prev->next : list->head) = item->next;
  (item->next ? item->next->prev : list->tail) = item->prev;
  // Repeated calls therefore drain the list from the cursor to its end; after the last item the
  // cursor is null.
  list->cursor = item->next;
  void* record = item->record;
  HostFree(item);
  return record;
}

void WINAPI ListDestroyWithItems(QvList* list, HANDLE pool) {
  // Only the records are freed in this walk. The items must survive it because their links are
  // still followed; ListDestroy frees them afterwards and also takes a null list.
  for (QvListItem* item = list ? list->head : nullptr; item; item = item->next) {
    if (pool) HeapFreeIn(pool, item->record);
    else HostFree(item->record);
  }
  ListDestroy(list);
}

}  // extern "C"

namespace {

// A view has no terminator of its own, so the length is copied and the terminator added.
WCHAR* HostText(std::u16string_view text) {
  auto* copy = static_cast<WCHAR*>(HostAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  copy[text.size()] = 0;
  return copy;
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && qv::text::IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && qv::text::IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

LONG LeadingNumber(std::u16string_view text) {
  size_t i = 0;
  // The i++ steps over either sign, but only '-' makes the number negative.
  bool negative = i < text.size() && (text[i] == u'-' || text[i] == u'+') && text[i++] == u'-';
  long long value = 0;
  // The loop ends as soon as the value passes the LONG range, so the long long cannot overflow
  // however many digits follow. "-12ab" gives -12, and "-9999999999" is cut to -2147483647.
  for (; i < text.size() && qv::text::IsDigit(text[i]) && value <= 0x7fffffff; ++i)
    value = value * 10 + (text[i] - u'0');
  if (value > 0x7fffffff) value = 0x7fffffff;
  return LONG(negative ? -value : value);
}

// One entry's value from `at` on: quoted (a doubled quote stands for itself) up to the closing
// quote, else up to the next comma. `at` ends behind the entry's comma.
std::u16string ReadValue(std::u16string_view text, size_t& at) {
  while (at < text.size() && qv::text::IsSpace(text[at])) ++at;
  std::u16string value;
  if (at < text.size() && (text[at] == u'\'' || text[at] == u'"')) {
    WCHAR quote = text[at++];
    for (; at < text.size(); ++at) {
      if (text[at] != quote) {
        value += text[at];
      } else if (at + 1 < text.size() && text[at + 1] == quote) {
        // Takes the first quote of the pair; the loop's own step skips the second, so 'a''b'
        // becomes a'b.
        value += text[at++];
      } else {
        // Behind the closing quote, anything up to the next comma is dropped.
        ++at;
        break;
      }
    }
    while (at < text.size() && text[at] != u',') ++at;
  } else {
    size_t end = std::min(text.find(u',', at), text.size());
    value = Trimmed(text.substr(at, end - at));
    at = end;
  }
  if (at < text.size()) ++at;
  return value;
}

void FreeEntry(DbParmEntry* entry) {
  HostFree(entry->Keyword);
  HostFree(entry->Value);
  HostFree(entry);
}

// Copies both texts, so the list does not depend on the caller's DBParm text. If a copy or the
// append fails, the half-built entry is freed here and the list stays as it was.
bool AppendEntry(QvList* list, std::u16string_view keyword, const std::u16string* value) {
  auto* entry = static_cast<DbParmEntry*>(HostAlloc(sizeof(DbParmEntry)));
  if (!entry) return false;
  *entry = DbParmEntry{HostText(keyword), value ? HostText(*value) : nullptr, value ? LeadingNumber(*value) : 0};
  if (!entry->Keyword || (value && !entry->Value) || !ListAppend(list, entry)) {
    FreeEntry(entry);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

QvList* WINAPI OpenDbParmList(LPCWSTR dbParm) {
  if (!dbParm || !*dbParm) return nullptr;
  QvList* list = ListCreate();
  if (!list) return nullptr;
  std::u16string_view text(dbParm);
  size_t at = 0;
  while (at < text.size()) {
    // In "Host='a,b',Trace" the keyword ends at 4 and ReadValue starts at 5, takes a,b with its
    // comma and leaves `at` at 11. "Trace" then runs to the end of the text and gets a null Value.
    size_t end = std::min(text.find_first_of(u"=,", at), text.size());
    std::u16string_view keyword = Trimmed(text.substr(at, end - at));
    bool hasValue = end < text.size() && text[end] == u'=';
    at = end + 1;
    std::u16string value = hasValue ? ReadValue(text, at) : std::u16string();
    // The value was read before this test, so an entry without a keyword is passed over whole:
    // "=5,B=2" keeps only B. A failed append gives up the entire list rather than answering a
    // partial one.
    if (!keyword.empty() && !AppendEntry(list, keyword, hasValue ? &value : nullptr)) {
      CloseDbParmList(list);
      return nullptr;
    }
  }
  return list;
}

DbParmEntry* WINAPI FindDbParmValue(QvList* list, LPCWSTR keyword) {
  if (!list || !keyword) return nullptr;
  DbParmEntry* found = nullptr;
  // The walk does not stop at a match, so a later entry overrides an earlier one: for "A=1,a=2"
  // the keyword A finds the entry with 2.
  for (QvListItem* item = list->head; item; item = item->next) {
    auto* entry = static_cast<DbParmEntry*>(item->record);
    if (entry && _wcsicmp(entry->Keyword, keyword) == 0) found = entry;
  }
  return found;
}

void WINAPI CloseDbParmList(QvList* list) {
  if (!list) return;
  // The entries go first, while the items that point to them still exist.
  for (QvListItem* item = list->head; item; item = item->next)
    if (item->record) FreeEntry(static_cast<DbParmEntry*>(item->record));
  ListDestroy(list);
}

BOOL WINAPI DbParmValueToBool(const DbParmEntry* entry) {
  if (!entry || !entry->Value) return FALSE;
  for (const WCHAR* word : {u"yes", u"true", u"on"})
    if (_wcsicmp(entry->Value, word) == 0) return TRUE;
  // Number is only the leading integer, so "5 rows" counts as true and "no", with 0, as false.
  return entry->Number != 0;
}

}  // extern "C"
