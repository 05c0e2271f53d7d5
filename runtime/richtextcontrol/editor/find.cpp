// The search runs line by line over the display lines and never wraps round. Candidate buffers
// come from the host allocator; when one cannot be had the search ends with nothing moved.
#include "find.h"

#include "cells.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "layout/view.h"
#include "qvbase.h"
#include "text_heap.h"

#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>

namespace richpane {

namespace {

// Byte offsets of the result inside SearchState: a four-byte line number, then the two-byte match
// length and column, packed without a gap up to byte 1568.
constexpr size_t kLineNumberAt = 1560, kMatchLengthAt = 1564, kMatchColumnAt = 1566;
constexpr LONG kWordPartLimit = 255;

// Only letters and digits make a word. An underscore ends one, so "foo" counts as a whole word in
// "foo_bar".
bool IsWordChar(WCHAR c) { return std::iswalnum(wint_t(c)) != 0; }
WCHAR Lower(WCHAR c) { return WCHAR(std::towlower(wint_t(c))); }

// The search text read: the first single star, the literal parts around it and the core's length.
struct Pattern {
  bool star = false;
  LONG prefix = 0;       // literal characters before the star
  std::u16string after;  // literal text after it
  LONG n = 0;            // the core's length
  // A lone "*" has no prefix and so counts as star first; StarLast needs a prefix, which keeps the
  // two cases apart.
  bool StarFirst() const { return star && prefix == 0; }
  bool StarLast() const { return star && prefix > 0 && after.empty(); }
};

// A doubled star or question mark stands for one literal character, and a single question mark is
// kept as it is. "ab*cd" gives prefix 2, after "cd" and n 4; "a**b" has no star and n 3.
Pattern Parse(const WCHAR* p) {
  Pattern r;
  for (size_t i = 0; p[i]; ++i) {
    // Pairs are taken from the left, so "***" reads as a literal star followed by the wildcard.
    // Looking one ahead stays in bounds because p[i] is not the terminator.
    bool doubled = (p[i] == u'*' || p[i] == u'?') && p[i + 1] == p[i];
    if (p[i] == u'*' && !doubled) {
      r.star = true;
      continue;
    }
    WCHAR c = p[i];
    if (doubled) ++i;
    ++r.n;
    if (r.star) r.after += c;
    else ++r.prefix;
  }
  return r;
}

const WCHAR* WordStart(const WCHAR* at, const WCHAR* start) {
  while (at > start && IsWordChar(at[-1])) --at;
  return at;
}
const WCHAR* WordEnd(const WCHAR* at, const WCHAR* end) {
  while (at < end && *at && IsWordChar(*at)) ++at;
  return at;
}
size_t Length(const WCHAR* text) { return std::char_traits<char16_t>::length(text); }

// Owns one host allocation and frees it on every way out of a scope. Copying is deleted because
// two owners would free the same block.
struct HostText {
  WCHAR* p = nullptr;
  HostText() = default;
  explicit HostText(WCHAR* q) : p(q) {}
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  ~HostText() { HostFree(p); }
};

void LowerAll(WCHAR* text) {
  for (; *text; ++text) *text = Lower(*text);
}

// The search text with its case as the options want (for the parts around a star).
std::u16string PatternFor(const WCHAR* text, bool ignoreCase) {
  std::u16string p(text);
  if (ignoreCase)
    for (WCHAR& c : p) c = Lower(c);
  return p;
}

// One line's text without the end mark, copied into a host buffer (lower-cased on request).
struct LineCopy {
  HostText text;
  LONG length = 0;
  bool ok = false;
};
void CopyLine(Document* d, TextHeap* heap, CellPos pos, LONG length, bool ignoreCase, LineCopy* out) {
  out->length = length;
  out->text.p = static_cast<WCHAR*>(HostAlloc(size_t(length + 1) * sizeof(WCHAR)));
  if (!out->text.p) return;
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  // A line without text, or whose text cannot be locked, becomes a buffer of zeros of the same
  // length. The search then finds nothing there and goes on, whereas a failed allocation leaves ok
  // false and ends it.
  const auto* chars = line.text ? static_cast<const WCHAR*>(TextHeapLock(heap, line.text)) : nullptr;
  if (chars) {
    std::memcpy(out->text.p, chars, size_t(length) * sizeof(WCHAR));
    TextHeapUnlock(heap, line.text);
  } else {
    std::memset(out->text.p, 0, size_t(length) * sizeof(WCHAR));
  }
  out->text.p[length] = 0;
  if (ignoreCase) LowerAll(out->text.p);
  out->ok = true;
}

// A line's searchable length: the last line's end mark is never part of a candidate.
LONG SearchableLength(const LineRecord& line, CellPos pos) {
  return pos == kLastLine ? std::max(0, line.charCount - 1) : line.charCount;
}

struct Match {
  LONG column = -1, length = 0;
};

// The first whole match in text[from, length) of the line copy.
Match FirstMatch(const LineCopy& line, LONG from, const WCHAR* core, const WCHAR* pattern, bool wholeWords) {
  // Takes candidates for the core from left to right and lets the wildcard matcher accept or widen
  // each one. The column returned counts from the start of the line, not from `from`; -1 means no
  // match.
  std::u16string_view text(line.text.p, size_t(line.length));
  const size_t n = Length(core);
  for (size_t at = text.find(core, size_t(from), n); at != std::u16string_view::npos; at = text.find(core, at + 1, n)) {
    LONG back = 0, length = 0;
    const WCHAR* found = line.text.p + at;
    // The whole-word test gets the whole line, as it must see the character before the candidate
    // even when that lies before `from`. The plain test is bounded at `from`, so a leading star
    // cannot reach back past it.
    const WCHAR* start = wholeWords
                             ? MatchWildcardWord(found, pattern, line.text.p, line.text.p + line.length, &back, &length)
                             : MatchWildcard(found, pattern, line.text.p + from, &back, &length);
    if (start) return {LONG(start - line.text.p), length};
    if (!wholeWords) break;
  }
  return {};
}

void PutSearchState(SearchState* search, DWORD line, WORD length, WORD column) {
  // Copied as bytes, so nothing depends on the type or alignment of the state's storage.
  std::memcpy(search->bytes + kLineNumberAt, &line, sizeof line);
  std::memcpy(search->bytes + kMatchLengthAt, &length, sizeof length);
  std::memcpy(search->bytes + kMatchColumnAt, &column, sizeof column);
}

struct Walk {
  CellPos pos;
  DWORD number;
  LONG column;  // forward: the first column searched; backward: the end of the candidate
};

// The lines form a ring: the one after the last is the first. Both walks therefore need their own
// stop test, or they would go round for ever.
CellPos FirstLine(Document* d, TextHeap* heap) { return ReadLineUnlocked(d, heap, kLastLine).Next(); }

// The search proper, line by line; `found` is filled on a match. 1, 0 or 2 as SearchText answers.
int Forward(Document* d, TextHeap* heap, SearchState* search, Walk walk, const WCHAR* core, const WCHAR* pattern,
            bool ignoreCase, bool wholeWords, Match* found) {
  // Tells the two failures apart: 0 when some text was searched in vain, 2 when no line on the way
  // had anything to search.
  bool searched = false;
  for (;;) {
    LineRecord line = ReadLineUnlocked(d, heap, walk.pos);
    LONG length = SearchableLength(line, walk.pos);
    // Stored before the line is searched, because SearchText takes the number of the matching line
    // from here.
    std::memcpy(search->bytes + kLineNumberAt, &walk.number, sizeof walk.number);
    // The start column may lie at or beyond the end of the caret's line; that line is then skipped
    // and the next one searched from column 0.
    if (length > walk.column) {
      LineCopy copy;
      CopyLine(d, heap, walk.pos, length, ignoreCase, &copy);
      if (!copy.ok) return 0;
      searched = true;
      *found = FirstMatch(copy, walk.column, core, pattern, wholeWords);
      if (found->column >= 0) return 1;
    }
    if (walk.pos == kLastLine) return searched ? 0 : 2;
    walk = Walk{line.Next(), walk.number + 1, 0};
  }
}

int Backward(Document* d, TextHeap* heap, SearchState* search, Walk walk, const WCHAR* pattern, bool ignoreCase,
             bool wholeWords, Match* found) {
  bool searched = false;
  const CellPos first = FirstLine(d, heap);
  for (;;) {
    LineRecord line = ReadLineUnlocked(d, heap, walk.pos);
    // Only text before walk.column is a candidate. With the caret at column 5 the first pass
    // covers columns 0 to 4, and each line above is then taken in full.
    LONG length = std::min(walk.column, SearchableLength(line, walk.pos));
    std::memcpy(search->bytes + kLineNumberAt, &walk.number, sizeof walk.number);
    if (length > 0) {
      LineCopy copy;
      // The case is left alone here since CompareCandidate lowers its own copy.
      CopyLine(d, heap, walk.pos, length, false, &copy);
      if (!copy.ok) return 0;
      searched = true;
      LONG back = 0;
      const WCHAR* start =
          CompareCandidate(search, copy.text.p + length, copy.text.p, pattern, ignoreCase, wholeWords, &back);
      // Three answers share one pointer: the pattern itself means no match, null means no buffer,
      // and anything else points into the copy at the match.
      if (start == pattern) {
        // nothing on this line
      } else if (!start) {
        return 0;  // no buffer
      } else {
        WORD matched;
        // CompareCandidate hands over the match length through the search state, so it must be
        // read before anything else writes there.
        std::memcpy(&matched, search->bytes + kMatchLengthAt, sizeof matched);
        *found = Match{LONG(start - copy.text.p), matched};
        return 1;
      }
    }
    if (walk.pos == first) return searched ? 0 : 2;
    CellPos previous = line.Previous();
    LineRecord above = ReadLineUnlocked(d, heap, previous);
    walk = Walk{previous, walk.number - 1, SearchableLength(above, previous)};
  }
}

// Where a forward search starts; false when the caret stands where nothing can follow.
bool ForwardStart(const EngineContext& ctx, WORD options, const WCHAR* text, Walk* walk) {
  EditState* s = ctx.state;
  if ((options & kFindFirst) && !(options & kFindFromCaret)) {
    *walk = Walk{FirstLine(ctx.document, ctx.heap), 0, 0};
    return true;
  }
  CellPos caret{s->caretLineBlock, s->caretLineOffset};
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, caret);
  LONG column = s->caretColumn;
  // At the end of the last line nothing can follow, and SearchText answers 0 without touching the
  // search state.
  if (caret == kLastLine && column >= SearchableLength(line, caret)) return false;
  // A repeated search moves past the caret's character so as not to start on it again, and one
  // further for a leading wildcard star. From column 4, "ing" starts at 5 and "*ing" at 6; "**" is
  // a literal star and adds only 1.
  if (!(options & kFindFirst)) column += 1 + (text[0] == u'*' && text[1] != u'*');
  *walk = Walk{caret, s->caretLine, column};
  return true;
}

bool BackwardStart(const EngineContext& ctx, WORD options, Walk* walk) {
  EditState* s = ctx.state;
  if ((options & kFindFirst) && !(options & kFindFromCaret)) {
    LineRecord last = ReadLineUnlocked(ctx.document, ctx.heap, kLastLine);
    *walk = Walk{kLastLine, s->lineCount - 1, SearchableLength(last, kLastLine)};
    return true;
  }
  CellPos caret{s->caretLineBlock, s->caretLineOffset};
  // Nothing precedes the very start of the text. Column 0 of a later line is allowed: its
  // candidate is empty and the walk goes on to the line above.
  if (s->caretColumn == 0 && s->caretLine == 0) return false;
  *walk = Walk{caret, s->caretLine, s->caretColumn};
  return true;
}

}  // namespace

const WCHAR* MatchWildcard(const WCHAR* match, const WCHAR* pattern, const WCHAR* start, LONG* back, LONG* length) {
  const Pattern p = Parse(pattern);
  *back = 0;
  *length = p.n;
  if (!p.star) return match;
  // A leading star takes in the word characters before the match. For "*ing" in "walking" the
  // match is at 4, so back is 4 and length 3 + 4 = 7.
  if (p.StarFirst()) {
    const WCHAR* from = WordStart(match, start);
    *back = LONG(match - from);
    *length = p.n + *back;
    return from;
  }
  const WCHAR* starAt = match + p.prefix;
  if (p.StarLast()) {
    *length = LONG(WordEnd(starAt, starAt + Length(starAt)) - match);
    return match;
  }
  // A star in the middle runs to the nearest following text and may cross spaces. For "w*g" in
  // "walking" the rest is "alking" with "g" at 5, so length is 1 + 5 + 1 = 7.
  std::u16string_view rest(starAt);
  size_t at = rest.find(p.after);
  if (at != std::u16string_view::npos) *length = LONG(p.prefix + at + p.after.size());
  return match;
}

const WCHAR* MatchWildcardWord(const WCHAR* match, const WCHAR* pattern, const WCHAR* start, const WCHAR* end,
                               LONG* back, LONG* length) {
  const Pattern p = Parse(pattern);
  *back = 0;
  *length = p.n;
  // The edges of the buffer count as word boundaries, and testing them first avoids reading
  // outside it.
  const bool beginsWord = match == start || !IsWordChar(match[-1]);
  const WCHAR* coreEnd = match + p.n;
  const bool endsWord = coreEnd >= end || !IsWordChar(*coreEnd);
  if (!p.star) return beginsWord && endsWord ? match : nullptr;
  if (p.StarFirst()) {
    // A star frees only its own side from the boundary test: a leading one still needs the core to
    // end a word, a trailing one needs it to begin one.
    if (!endsWord) return nullptr;
    const WCHAR* from = WordStart(match, start);
    *back = LONG(match - from);
    *length = p.n + *back;
    return from;
  }
  if (!beginsWord) return nullptr;
  const WCHAR* starAt = match + p.prefix;
  const WCHAR* wordEnd = WordEnd(starAt, end);
  *length = LONG(wordEnd - match);
  if (p.StarLast()) return match;
  const size_t rest = size_t(wordEnd - starAt);
  // A middle star must stay within one word, and the word must end with the text after the star.
  // Either part longer than 255 characters is refused.
  if (rest > size_t(kWordPartLimit) || p.after.size() > size_t(kWordPartLimit) || rest < p.after.size()) return nullptr;
  return std::u16string_view(starAt, rest).ends_with(p.after) ? match : nullptr;
}

const WCHAR* CompareCandidate(SearchState* search, const WCHAR* end, const WCHAR* start, const WCHAR* pattern,
                              BOOL ignoreCase, BOOL wholeWords, LONG* back) {
  // Searches the text between start and end for its last match. It works on a private copy, so the
  // caller's buffer keeps its case.
  const size_t length = size_t(end - start);
  HostText copy(static_cast<WCHAR*>(HostAlloc((length + 1) * sizeof(WCHAR))));
  HostText core(HostPatternCore(pattern));
  if (!copy.p || !core.p) return nullptr;
  std::memcpy(copy.p, start, length * sizeof(WCHAR));
  copy.p[length] = 0;
  // The matcher compares the text after the star with the copy, so the pattern needs the same
  // lowering.
  const std::u16string cased = PatternFor(pattern, ignoreCase);
  if (ignoreCase) LowerAll(copy.p), LowerAll(core.p);
  std::u16string_view text(copy.p, length);
  const size_t n = Length(core.p);
  // An empty core would match everywhere, so it is answered as no match.
  if (n == 0) return pattern;
  for (size_t at = text.rfind(core.p, std::u16string_view::npos, n); at != std::u16string_view::npos;) {
    LONG matched = 0;
    const WCHAR* found = copy.p + at;
    const WCHAR* from = wholeWords ? MatchWildcardWord(found, cased.c_str(), copy.p, copy.p + length, back, &matched)
                                   : MatchWildcard(found, cased.c_str(), copy.p, back, &matched);
    if (from) {
      WORD stored = WORD(matched);
      std::memcpy(search->bytes + kMatchLengthAt, &stored, sizeof stored);
      // Carries the offset in the private copy, which is freed on return, over to the caller's
      // buffer.
      return start + (from - copy.p);
    }
    if (!wholeWords || at == 0) break;
    // Only the view shrinks, so the next candidate starts at least one character earlier: with at
    // 6 and n 3, 8 characters remain and the last possible start is 5. The boundary tests still
    // see the full copy.
    text = text.substr(0, at + n - 1);
    at = text.rfind(core.p, std::u16string_view::npos, n);
  }
  return pattern;
}

int SearchText(const EngineContext& ctx, SearchState* search, const PageMetrics* metrics, WORD options,
               const WCHAR* text) {
  EditState* s = ctx.state;
  // Refused while a field is being edited. Otherwise the answer is 1 with the match selected, or 0
  // or 2 with caret and selection unchanged.
  if ((s->stateFlags & kStateFieldEditing) || !text) return 0;
  const bool ignoreCase = options & kFindIgnoreCase, wholeWords = options & kFindWholeWords;
  Match found;
  int result;
  Walk walk;
  if (options & kFindBackward) {
    if (!BackwardStart(ctx, options, &walk)) return 0;
    result = Backward(ctx.document, ctx.heap, search, walk, text, ignoreCase, wholeWords, &found);
  } else {
    if (!ForwardStart(ctx, options, text, &walk)) return 0;
    HostText core(HostPatternCore(text));
    // Tested here because Forward and FirstMatch have no check of their own for an empty core.
    if (!core.p || !core.p[0]) return 0;
    if (ignoreCase) LowerAll(core.p);
    const std::u16string cased = PatternFor(text, ignoreCase);
    result = Forward(ctx.document, ctx.heap, search, walk, core.p, cased.c_str(), ignoreCase, wholeWords, &found);
  }
  if (result != 1) return result;
  DWORD line;
  std::memcpy(&line, search->bytes + kLineNumberAt, sizeof line);
  PutSearchState(search, line, WORD(found.length), WORD(found.column));
  // The old selection is dropped and the view repainted before the caret moves, since the new
  // selection is built from the caret's position.
  if (s->stateFlags & (kStateSelection | kStateColumnBlock)) {
    DropSelection(s, ctx.selection);
    s->selectionMode = 0;
    RepaintView(ctx.window, s, 0);
  }
  // The context is rebuilt only to put the caller's metrics in it; the caret must stand on the
  // match before SelectFromCaret extends over its length.
  SetCaretPosition(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics}, WORD(found.column),
                   LONG(line));
  SelectFromCaret(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics}, SHORT(found.length), 0);
  return 1;
}

LRESULT FindMessage(const EngineCall& c) {
  EditState* s = c.state;
  int result = SearchText(c, c.search, nullptr, WORD(c.wParam), reinterpret_cast<const WCHAR*>(c.lParam));
  // The child windows of an open preview are repainted at once, whatever the result of the search.
  if (s->previewWindow) {
    for (HWND page = GetWindow(s->previewWindow, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT)) {
      InvalidateRect(page, nullptr, TRUE);
      UpdateWindow(page);
    }
  }
  return result;
}

}  // namespace richpane
