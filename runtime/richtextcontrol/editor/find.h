// The engine's search over its display lines: forward or backward, with or without case, whole
// words, and the star that stands for the rest of a word.
#pragma once
#include "engine_call.h"
#include "engine_context.h"

namespace richpane {

inline constexpr WORD kFindIgnoreCase = 0x02, kFindWholeWords = 0x04, kFindFromCaret = 0x08, kFindBackward = 0x10,
                      kFindFirst = 0x20;

// 1 found (the match selected), 0 not found, 2 only empty lines were searched.
int SearchText(const EngineContext& ctx, SearchState* search, const PageMetrics* metrics, WORD options,
               const WCHAR* text);

// The core was found at `match` in the searched text that begins at `start`: the start of the
// whole match, with the characters added before it and the match's length.
const WCHAR* MatchWildcard(const WCHAR* match, const WCHAR* pattern, const WCHAR* start, LONG* back, LONG* length);
// As MatchWildcard for whole words, in a line's text from `start` to `end`; null when the match
// is not a whole word. Texts and pattern come lower-cased when the case is ignored.
const WCHAR* MatchWildcardWord(const WCHAR* match, const WCHAR* pattern, const WCHAR* start, const WCHAR* end,
                               LONG* back, LONG* length);
// The last match in [start, end) (a line's text before the caret), or `pattern` when there is none.
const WCHAR* CompareCandidate(SearchState* search, const WCHAR* end, const WCHAR* start, const WCHAR* pattern,
                              BOOL ignoreCase, BOOL wholeWords, LONG* back);

LRESULT FindMessage(const EngineCall& c);

}  // namespace richpane
