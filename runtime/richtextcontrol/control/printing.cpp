#include "printing.h"

#include "qvbase.h"

namespace richpane {
namespace {

// The number that has to come next, or false.
bool NextNumber(HANDLE lexer, LONG* value) {
  QV_TOKEN token;
  if (LexerNextToken(lexer, &token) != QV_TOKEN_NUMBER) return false;
  *value = token.value;
  return true;
}

// One range at the lexer's position: false when the text does not go on as a range list.
bool ReadRange(HANDLE lexer, PageRange* range) {
  if (!NextNumber(lexer, &range->first)) return false;
  range->last = range->first;
  QV_TOKEN token;
  INT kind = LexerNextToken(lexer, &token);
  if (kind == QV_TOKEN_COMMA || kind == QV_TOKEN_END) return true;
  if (kind != QV_TOKEN_DASH) return LexerPushBack(lexer), true;
  if (!NextNumber(lexer, &range->last)) return false;
  kind = LexerNextToken(lexer, &token);
  return kind == QV_TOKEN_COMMA || kind == QV_TOKEN_END;
}

}  // namespace

BOOL ParsePageRanges(RtcControlRecord* record, const WCHAR* text, PageRangeList* list) {
  *list = PageRangeList{nullptr, 0};
  size_t length = text ? qv::text::Length(text) : 0;
  if (!length) return TRUE;
  list->ranges = static_cast<PageRange*>(HeapAllocIn(record->pool, record->poolTag, length * sizeof(PageRange)));
  HANDLE lexer = list->ranges ? LexerOpen(text) : nullptr;
  if (!lexer) return FALSE;
  BOOL whole = TRUE;
  while (!LexerAtEnd(lexer)) {
    PageRange range;
    if (!ReadRange(lexer, &range)) {
      whole = FALSE;
      break;
    }
    list->ranges[list->count++] = range;
  }
  LexerClose(lexer);
  return whole;
}

void FreePageRanges(RtcControlRecord* record, PageRangeList* list) {
  if (list->ranges) HeapFreeIn(record->pool, list->ranges);
  *list = PageRangeList{nullptr, 0};
}

bool PageInRanges(const PageRangeList& list, LONG page) {
  if (!list.count) return true;
  for (LONG i = 0; i < list.count; ++i)
    if (list.ranges[i].first <= page && page <= list.ranges[i].last) return true;
  return false;
}

}  // namespace richpane
