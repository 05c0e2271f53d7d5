// The RTF reader: tokens, the keyword table, and one event per construct it recognises.
#include "converter.h"

#include "qvbase.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace richpane {

namespace {

// The kind of a table row picks the branch in Reader::Keyword. Rows of kWordHandled go on to
// Reader::Handled, which switches on the keyword itself.
enum WordKind {
  kWordHandled,
  kWordSymbol,
  kWordEvent,
  kWordNumberEvent,
  kWordFlag,
  kWordDestination,
  kWordInfoText,
  kWordDatePart,
  kWordFont,
  kWordAlignment,
  kWordPicture,
  kWordIgnored,
  kWordSkipped,
};

// What value holds depends on kind: an event number, a style flag, a character, a font family, an
// alignment from 1, or an index into the date parts.
struct WordRow {
  std::u16string_view word;
  WordKind kind;
  int value;
};

// The table and the Keyword enumeration below expand the same list, so row i belongs to enumerator
// i. Rows must stay sorted by word, because the search halves the table.
constexpr WordRow kWords[kRtfKeywordCount] = {
#define RTF_WORD(word, name, kind, value) {word, kind, value},
#include "rtf_words.inc"
#undef RTF_WORD
};

// Each enumerator is the index of its row in kWords. Destinations, field parts and date kinds are
// stored as these same numbers.
enum Keyword {
#define RTF_WORD(word, name, kind, value) k##name,
#include "rtf_words.inc"
#undef RTF_WORD
};

// Token kinds share one integer with the keyword indices, so they must stay outside 0 to
// kRtfKeywordCount - 1. kUnknown has to be -1, the answer of a keyword search that finds nothing.
enum Kind {
  kEnd = 2000,
  kOpen = 2001,
  kClose = 2002,
  kSemicolon = 2003,
  kSymbolText = 2004,
  kText = -2,
  kUnknown = -1
};

// Destinations are the indices of the words that open them; a font-table entry is that of `f`.
enum Destination { kBody = 0, kFontEntry = kF };

// Library-wide: the keyword lengths, refilled before every read, and the \txfielddef nesting.
std::array<BYTE, kRtfKeywordCount> keywordLengths;
// Zero outside a \txfielddef group. The word sets it to 1, OpenGroup adds one and CloseGroup takes
// one off, so the brace that closes the definition's own group brings it back to 0.
int txfielddefNesting;

// Must run before any lookup: RtfCompareKeyword and Parameter take lengths from this array, and
// while they are zero no word of letters is found.
void RefillKeywordLengths() {
  for (int i = 0; i < kRtfKeywordCount; ++i) keywordLengths[i] = BYTE(kWords[i].word.size());
}

bool IsDigit(WCHAR c) { return c >= '0' && c <= '9'; }
bool IsLetter(WCHAR c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Answers 0 for anything that is not a digit, so callers that must tell a zero from a stray
// character ask IsHexDigit first.
int HexDigitValue(WCHAR c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
bool IsHexDigit(WCHAR c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 0 equal, 1 the token's word sorts after the keyword, 2 before.
int RtfCompareKeyword(const WCHAR* word, int count, int keyword) {
  std::u16string_view k = kWords[keyword].word;
  int length = keywordLengths[keyword];
  for (int i = 0; i < length; ++i) {
    // A word that ends inside the keyword sorts before it, as a prefix does in the table's own
    // order.
    if (i >= count || word[i] < k[i]) return 2;
    if (word[i] > k[i]) return 1;
  }
  if (count == length) return 0;
  // The loop has already answered 2 for a word shorter than the keyword, so this unit lies inside
  // the token.
  WCHAR c = word[length];
  // These units end a control word. For "fs24" the keyword "f" is followed by "s" and gives 1, so
  // the search moves up; "fs" is followed by "2" and matches.
  if (c == ' ' || c == '-' || c == ';' || c == '\\' || c == '{' || c == '}' || IsDigit(c)) return 0;
  return 1;
}

// The keywords of each first unit below 128, as a range of the table (first > last: none). The
// table is sorted, so a keyword that matches a word starts with the word's first unit and lies in
// that range: the search there finds what a search of the whole table finds.
constexpr bool Ascending() {
  // The comparison is strict, so a duplicated word stops the build just as a misplaced one does.
  for (int i = 1; i < kRtfKeywordCount; ++i)
    if (!(kWords[i - 1].word < kWords[i].word)) return false;
  return true;
}
static_assert(Ascending());

// The defaults describe an empty range: with first 0 and last -1 the loop in RtfBinarySearch does
// not run and the answer is -1.
struct KeywordRange {
  int16_t first = 0, last = -1;
};
constexpr std::array<KeywordRange, 128> kByFirstUnit = [] {
  std::array<KeywordRange, 128> ranges{};
  // Walking down from the end, the first row met for a unit fixes last, and each further row with
  // that unit lowers first.
  for (int i = kRtfKeywordCount - 1; i >= 0; --i) {
    KeywordRange& r = ranges[kWords[i].word[0]];
    if (r.last < 0) r.last = int16_t(i);
    r.first = int16_t(i);
  }
  return ranges;
}();

// Both bounds are inclusive. Order 1 means the word lies above the middle row, and order 2 means
// it lies below.
int RtfBinarySearch(int first, int last, const WCHAR* word, int count) {
  while (first <= last) {
    int middle = (first + last) / 2;
    int order = RtfCompareKeyword(word, count, middle);
    if (order == 0) return middle;
    if (order == 1) first = middle + 1;
    else last = middle - 1;
  }
  return -1;
}

int RtfFindKeyword(const WCHAR* word, int count) {
  // The range table has 128 entries, so a unit from 128 on must be turned away before it is used
  // as an index.
  if (count <= 0 || word[0] >= 128) return -1;
  const KeywordRange& range = kByFirstUnit[word[0]];
  return RtfBinarySearch(range.first, range.last, word, count);
}

// Decides from the first unit alone unless it is a backslash. lastIndex is the index of the last
// unit, which is also the number of units after the backslash, so it serves as the count for the
// lookup.
int RtfClassifyToken(const WCHAR* text, int lastIndex) {
  switch (text[0]) {
    case ';': return kSemicolon;
    case '{': return kOpen;
    case '}': return kClose;
    case '\\': break;
    default: return kText;
  }
  // Tested before the search because text may follow directly: in "\-ation" the unit after the
  // hyphen is a letter, which RtfCompareKeyword does not accept as the end of a word.
  if (lastIndex >= 1 && text[1] == '-') return kHyphen;
  return RtfFindKeyword(text + 1, lastIndex);
}

// The characters of a code page's 256 bytes: a page without lead bytes converts byte by byte, so
// its table gives what converting a run gives.
struct ByteTable {
  // made tells a filled slot from an unused one. bytewise stays false for pages with lead bytes
  // and for pages the system cannot convert, and DecodeCharsetText then converts run by run.
  bool made = false, bytewise = false;
  UINT page = 0;
  std::array<WCHAR, 256> chars{};
};

// One Reader serves one read. NextToken fills the token buffer and Interpret acts on it, changing
// the run record and raising events. The references point into the ConverterState, so the window's
// handlers see the same run, font, style and picture records.
struct Reader {
  HWND window;
  ConverterState* s;
  ReaderState& r;
  ConverterRunRecord& run;
  std::vector<ConverterRunRecord>* formats;
  std::array<uint8_t, kMaxGroupDepth / 8 + 1> ucInGroup;

  // Fetched anew each time because GrowTokenBuffer may move the block. A pointer taken from here
  // does not outlive an Append.
  WCHAR* Text() const { return s->text; }
  int Length() const { return r.lastIndex + 1; }
  int skipEnd = -1;        // the depth that ends a skipped group: no text, tabs or breaks come from it
  bool afterStar = false;  // the token before was \*
  bool codePageGiven = false;
  std::u16string heldBlanks{};  // the blanks after the last opening brace
  // DecodeCharsetText's buffers and code page tables, kept from run to run.
  mutable std::vector<char> decodeBytes{};
  mutable std::vector<WCHAR> decodeWide{};
  mutable std::array<ByteTable, 4> byteTables{};
  mutable size_t nextByteTable = 0;

  // Inside a skipped group only content events are held back; fonts, fields and other structure
  // still reach the window, so begin and end events stay paired. A suppressed event answers 0.
  LRESULT Raise(WORD event, LPARAM value = 0) const {
    if (skipEnd >= 0 && IsContent(event)) return 0;
    return RaiseConverterEvent(window, event, s, value);
  }
  static bool IsContent(WORD event) {
    return event == CVE_TEXT || event == CVE_TAB || event == CVE_PAR || event == CVE_LINE || event == CVE_PAGE ||
           event == CVE_PAGEBB;
  }

  // --- input -----------------------------------------------------------------------------
  int ReadSource(WCHAR* out) {
    if (r.fromFile) return ConverterFile::ReadChar(&s->file, out);
    // Memory input ends at its size or at the first null character, whichever comes first.
    if (r.memoryPosition >= r.memorySize || r.memory[r.memoryPosition] == 0) return 0;
    out[0] = r.memory[r.memoryPosition++];
    return 1;
  }
  // The next character: one read ahead first. A double-byte character comes as two units.
  int Next(WCHAR* out) {
    if (r.pendingCount > 0) {
      ReadAhead& first = r.pending[0];
      out[0] = first.units[0];
      out[1] = first.units[1];
      int count = first.count;
      // Mostly one character waits (a token's ending backslash or brace): nothing to move up.
      if (--r.pendingCount > 0) std::memmove(r.pending, r.pending + 1, sizeof(ReadAhead) * size_t(r.pendingCount));
      return count;
    }
    return ReadSource(out);
  }
  // Puts a character back in front of the ones read ahead.
  void Unread(const WCHAR* units, int count) {
    // Later calls land in front of earlier ones, so several characters are put back last one
    // first: the character after a backslash, then the backslash.
    if (r.pendingCount > 0) std::memmove(r.pending + 1, r.pending, sizeof(ReadAhead) * size_t(r.pendingCount));
    ++r.pendingCount;
    r.pending[0] = {{units[0], count == 2 ? units[1] : WCHAR(0)}, count};
  }
  void Unread(WCHAR unit) { Unread(&unit, 1); }

  // Answers false when the buffer is full and cannot grow. The loop in NextToken then ends the
  // token with what it holds.
  bool Append(WCHAR c) {
    if (r.lastIndex + 1 >= s->bufferCapacity && !GrowTokenBuffer()) return false;
    Text()[++r.lastIndex] = c;
    return true;
  }
  bool GrowTokenBuffer() {
    // The block is unlocked so that it may move, and it is locked again below even when growing
    // fails, because the old block is still the token buffer then.
    GlobalUnlock(s->buffer);
    SIZE_T bytes = SIZE_T(s->bufferCapacity + 1024) * sizeof(WCHAR);
    HGLOBAL grown = GlobalReAlloc(s->buffer, bytes, GMEM_MOVEABLE);
    if (grown) {
      s->buffer = grown;
      s->bufferCapacity += 1024;
    }
    s->text = static_cast<WCHAR*>(GlobalLock(s->buffer));
    return grown != nullptr;
  }

  // Reads the next token into the buffer; line breaks are never text.
  void NextToken() {
    // A token is a brace, a semicolon or a control word together with the text that follows it, up
    // to the next brace, tab, control word or word-ending semicolon. Escapes inside that text are
    // already replaced by their characters, so later code sees no backslash sequences in it.
    WCHAR c[2];
    int got;
    r.lastIndex = -1;
    do got = Next(c);
    while (got == 1 && (c[0] == '\r' || c[0] == '\n'));
    if (got == 0) {
      r.kind = kEnd;
      // The end of input comes as a token of its own, after the last real one has been delivered.
      r.lastIndex = 0;
      r.endOfInput = TRUE;
      return;
    }
    // Set once the token has reached its text part. From then on a semicolon is an ordinary
    // character and line breaks are dropped without a trace.
    bool textMode = false;
    bool symbolFirst = false;  // a text token that begins with a control symbol's character
    // A raw tab is rewritten as the control word, so that Keyword treats both alike. The blank is
    // the separator that TrailingText skips.
    if (c[0] == '\t') {
      for (WCHAR t : u"\\tab ")
        if (t) Append(t);
      textMode = true;
    } else if (got == 1 && c[0] == '\\' && LineEndAfterBackslash()) {
      // A backslash before a line end is a paragraph end.
      for (WCHAR t : u"\\par ")
        if (t) Append(t);
      textMode = true;
    } else if (got == 1 && c[0] == '\\' && SymbolFollows()) {
      // The backslash goes back so that the loop below decodes the escape in one place. Without
      // symbolFirst, the token made from "\{a" would start with a brace and be classified as an
      // opening group.
      Unread('\\');
      symbolFirst = true;
    } else {
      Append(c[0]);
      if (got == 2) Append(c[1]);
    }
    bool control = c[0] == '\\' && !symbolFirst;
    while (!r.endOfInput) {
      TakePlainBytes(textMode);
      got = Next(c);
      if (got == 0) {
        r.endOfInput = TRUE;
        break;
      }
      // The second unit of a double-byte character can have the value of a backslash or brace, so
      // the pair is taken whole without looking at it.
      if (got == 2) {
        if (!Append(c[0]) || !Append(c[1])) break;
        continue;
      }
      WCHAR u = c[0];
      if (u == '\\') {
        WCHAR v[2];
        int escape = Next(v);
        if (escape == 0) {
          r.endOfInput = TRUE;
          break;
        }
        // The backslash starts another control word, which belongs to the next token.
        if (escape == 2 || !IsSymbol(v[0])) {
          Unread(v, escape);
          Unread('\\');
          break;
        }
        // A symbol ends a control word as a blank would: "\u8195\'20" has its fallback blank.
        if (control && OnlyControlWord()) {
          if (!Append(' ')) break;
          textMode = true;
        }
        if (v[0] == '\'') {
          // Only hexadecimal digits belong to the escape: "\'e}" keeps its brace.
          WCHAR h[2] = {0, 0};
          int value = 0;
          for (int i = 0, got = 0; i < 2 && (got = Next(h)) != 0; ++i) {
            if (got == 2 || !IsHexDigit(h[0])) {
              Unread(h, got);
              break;
            }
            // For "\'e9" the value goes from 0 to 14 and then to 14 * 16 + 9 = 233. It is still a
            // byte of the code page here; DecodeCharsetText turns it into a character later.
            value = value * 16 + HexDigitValue(h[0]);
          }
          textMode = true;
          if (!Append(WCHAR(value))) break;
        } else if (!Append(SymbolCharacter(v[0]))) {
          break;
        }
        continue;
      }
      // In "\blue0;" no blank has come, so the semicolon becomes its own token and is counted for
      // the colour index. In "\fswiss Arial;" the blank has started the text and the semicolon
      // stays with the name.
      if (u == '{' || u == '}' || u == '\t' || (u == ';' && !textMode)) {
        Unread(u);
        break;
      }
      if (u == '\r' || u == '\n') {
        if (textMode) continue;
        // Takes the line feed along with the carriage return, so the pair acts as one line break.
        if (u == '\r') TakeLineFeed();
        // A line break ends a control word like a blank.
        if (control && r.lastIndex >= 1) {
          if (!Append(' ')) break;
          textMode = true;
        }
        continue;
      }
      // The first blank ends the control word and begins its text. It stays in the buffer, and
      // TrailingText later skips that one blank.
      if (u == ' ') textMode = true;
      if (!Append(u)) break;
    }
    r.kind = symbolFirst ? kSymbolText : RtfClassifyToken(Text(), r.lastIndex);
    // Counts the units of tokens, not the bytes of the file, so dropped line breaks and shortened
    // escapes are missing from it. Progress is therefore an approximation.
    if (r.fromFile) r.consumed += Length();
  }

  // The printable bytes waiting in the file's buffer that the loop of NextToken would append one by
  // one (no escape, brace, or semicolon that ends a word), taken in one pass: most of a file is
  // such text. A byte from 128 on may lead a double-byte character, so it goes the long way.
  void TakePlainBytes(bool& textMode) {
    // Characters read ahead come before the file's buffer, so bytes may be taken directly only
    // when none are waiting.
    if (!r.fromFile || r.pendingCount > 0) return;
    ConverterFile& file = s->file;
    for (; file.position < file.valid; ++file.position) {
      BYTE b = file.buffer[file.position];
      // Stops without moving past the byte, so Next reads it again and the loop of NextToken
      // decides what it means.
      if (b < 0x20 || b >= 0x7F || b == '\\' || b == '{' || b == '}' || (b == ';' && !textMode)) return;
      if (r.lastIndex + 1 >= s->bufferCapacity) return;  // Append grows the buffer
      // Must follow the test above: the blank itself is taken first, and only later semicolons
      // count as text.
      textMode = textMode || b == ' ';
      Text()[++r.lastIndex] = b;
    }
  }

  // The token so far is a control word and its number, with nothing after them.
  bool OnlyControlWord() const {
    const WCHAR* t = Text();
    int i = 1;
    while (i <= r.lastIndex && IsLetter(t[i])) ++i;
    if (i <= r.lastIndex && t[i] == '-') ++i;
    while (i <= r.lastIndex && IsDigit(t[i])) ++i;
    return i > 1 && i > r.lastIndex;
  }

  // Control symbols that stand for a character: escaped characters, \~ and \_.
  static bool IsSymbol(WCHAR c) { return c == '\'' || c == '\\' || c == '{' || c == '}' || SymbolCharacter(c) != c; }
  // The character a one-character symbol word of the table stands for, else c itself.
  static WCHAR SymbolCharacter(WCHAR c) {
    // Built at compile time from the one-character symbol rows. Zero marks a unit that stands for
    // nothing special.
    static constexpr std::array<WCHAR, 128> kSymbols = [] {
      std::array<WCHAR, 128> symbols{};
      for (const WordRow& row : kWords)
        if (row.kind == kWordSymbol && row.word.size() == 1 && row.word[0] < 128)
          symbols[row.word[0]] = WCHAR(row.value);
      return symbols;
    }();
    // IsSymbol sees a symbol by the answer differing from c. The quote, backslash and braces are
    // therefore named there one by one, since they come back unchanged or have no row.
    return c < 128 && kSymbols[c] ? kSymbols[c] : c;
  }
  // Looks one character ahead and puts it back, so the input is unchanged either way.
  bool SymbolFollows() {
    WCHAR v[2];
    int got = Next(v);
    if (got) Unread(v, got);
    return got == 1 && IsSymbol(v[0]);
  }
  // A CR and the LF after it are one line end.
  void TakeLineFeed() {
    WCHAR after[2];
    int more = Next(after);
    if (more == 2 || (more == 1 && after[0] != '\n')) Unread(after, more);
  }
  // Takes the line end (CR, LF or CR LF) that follows a backslash.
  bool LineEndAfterBackslash() {
    WCHAR v[2];
    int got = Next(v);
    if (got != 1 || (v[0] != '\r' && v[0] != '\n')) {
      if (got) Unread(v, got);
      return false;
    }
    if (v[0] == '\r') TakeLineFeed();
    return true;
  }

  // --- parameters and text -----------------------------------------------------------------
  struct Word {
    int number;  // -1 without one
    bool hasNumber;
    int end;  // index after the word and its number
  };
  // Needs r.kind to be a keyword index. In "\fs24" the word has length 2, so the digits start at
  // index 3, the number is 24 and end is 5.
  Word Parameter() const {
    int position = 1 + keywordLengths[r.kind];
    Word w{-1, false, position};
    const WCHAR* t = Text();
    bool negative = position <= r.lastIndex && t[position] == '-';
    int p = position + (negative ? 1 : 0);
    int64_t value = 0;
    int digits = 0;
    // The value is held at INT32_MAX instead of overflowing, while all the digits are still passed
    // over, so none of them leaks into the text.
    for (; p <= r.lastIndex && IsDigit(t[p]); ++p, ++digits)
      value = std::min<int64_t>(value * 10 + (t[p] - '0'), INT32_MAX);
    // A minus without digits counts as a given number of 0. With neither, number stays -1, and
    // words whose default differs must look at hasNumber.
    if (digits == 0 && !negative) return w;
    w.hasNumber = true;
    w.number = int(negative ? -value : value);
    w.end = p;
    return w;
  }

  // A face name is in its own entry's character set, other text in its run's.
  UINT TextCodePage() const { return CodePageOf(r.destination == kFontEntry ? s->font.charset : run.charset); }
  // A font of no or the default character set takes the document's code page.
  UINT CodePageOf(int32_t charset) const {
    // The choices run from the most specific to the most general: the font's character set, a code
    // page given by \ansicpg, the page of the current language, the page set when the read began,
    // and the system's.
    if (charset != DEFAULT_CHARSET) {
      if (UINT page = CodePageOfCharset(charset)) return page;
    }
    if (codePageGiven) return UINT(r.codePage);
    if (r.language) {
      if (UINT page = qv::codepages::AnsiCodePageOf(LANGID(r.language))) return page;
    }
    return r.codePage > 0 ? UINT(r.codePage) : GetACP();
  }

  // Re-decodes bytes held as units (escapes, file bytes) in the code page of the run; units
  // above 255 are characters already and stay. Answers the new count.
  int DecodeCharsetText(WCHAR* text, int count) const {
    // Pure ASCII, the common case, returns before any code page is looked up.
    bool plain = std::all_of(text, text + count, [](WCHAR c) { return c < 0x80; });
    if (plain) return count;
    UINT page = TextCodePage();
    const ByteTable& table = ByteTableOf(page);
    if (!table.bytewise) return ConvertBytes(page, text, count);
#ifndef NDEBUG
    // Debug builds convert the text a second time through ConvertBytes, to prove that the table
    // gives the same result.
    std::u16string converted(text, size_t(count));
    converted.resize(size_t(ConvertBytes(page, converted.data(), count)));
#endif
    for (int i = 0; i < count; ++i)
      if (text[i] <= 0xFF) text[i] = table.chars[text[i]];
    assert(converted == std::u16string_view(text, size_t(count)));
    return count;
  }
  // The stretches of bytes converted by the code page.
  int ConvertBytes(UINT page, WCHAR* text, int count) const {
    // Works in place. wide has one unit per byte, so a conversion cannot write more units than it
    // consumed and out does not overtake i.
    std::vector<char>& bytes = decodeBytes;
    std::vector<WCHAR>& wide = decodeWide;
    int out = 0;
    for (int i = 0; i < count;) {
      if (text[i] > 0xFF) {
        text[out++] = text[i++];
        continue;
      }
      int start = i;
      while (i < count && text[i] <= 0xFF) ++i;
      bytes.assign(text + start, text + i);
      wide.resize(bytes.size());
      int made = MultiByteToWideChar(page, 0, bytes.data(), int(bytes.size()), wide.data(), int(wide.size()));
      if (made <= 0) {
        // When the conversion fails the units stay as they were. The ranges may overlap if earlier
        // stretches shrank, hence memmove.
        std::memmove(text + out, text + start, size_t(i - start) * sizeof(WCHAR));
        out += i - start;
      } else {
        std::memcpy(text + out, wide.data(), size_t(made) * sizeof(WCHAR));
        out += made;
      }
    }
    return out;
  }
  // The table of a code page, made once per page (a few kept).
  const ByteTable& ByteTableOf(UINT page) const {
    for (const ByteTable& t : byteTables)
      if (t.made && t.page == page) return t;
    // Slots are reused in turn, so a returned reference holds only until four more pages have been
    // asked for and built.
    ByteTable& t = byteTables[nextByteTable++ % byteTables.size()];
    t = ByteTable{true, false, page};
    CPINFO info{};
    // Only a page of single bytes without lead bytes can be tabulated. The conversion must also
    // give exactly 256 characters, or positions in the table would not match byte values.
    if (GetCPInfo(page, &info) && info.MaxCharSize == 1 && info.LeadByte[0] == 0) {
      char bytes[256];
      for (int b = 0; b < 256; ++b) bytes[b] = char(b);
      t.bytewise = MultiByteToWideChar(page, 0, bytes, 256, t.chars.data(), 256) == 256;
    }
    return t;
  }

  // The text that follows position: one separating blank is skipped.
  void TrailingText(int position) {
    // Leaves a null run when nothing follows or when only the separating blank does. In "\b bold"
    // position is 2, the blank there is skipped and the text begins at index 3.
    run.text = nullptr;
    run.count = 0;
    if (position > r.lastIndex) return;
    WCHAR c = Text()[position];
    if (c == ' ') {
      if (position == r.lastIndex) return;
      ++position;
    }
    SetRunText(position);
  }
  void SetRunText(int position) {
    run.text = Text() + position;
    // The run points into the token buffer, so it holds only until the next token is read.
    // Decoding may shorten the count.
    run.count = DecodeCharsetText(run.text, r.lastIndex + 1 - position);
  }

  // Text elsewhere, such as in the font table or document information, is handed over through
  // other records and must not be raised as CVE_TEXT.
  bool TextDestination() const {
    int d = r.destination;
    return d == kBody || d == kField || d == kFooter || d == kHeader || d == kPntext;
  }
  void RaiseTextIfAny() {
    if (run.count > 0) Raise(CVE_TEXT);
  }
  void RaiseTextInDestination() {
    if (run.count > 0 && TextDestination()) Raise(CVE_TEXT);
  }
  bool InStyleSheet() const { return r.destination == kStylesheet; }
  // Moves the trailing text from the run into the style record, so it is not raised as document
  // text. A word without text keeps the name found earlier.
  void StyleName(int position) {
    TrailingText(position);
    if (run.count > 0) {
      s->style.name = run.text;
      s->style.nameLength = run.count;
    }
    run.text = nullptr;
    run.count = 0;
  }

  // --- destinations ------------------------------------------------------------------------
  void PushDestination() {
    // Two enclosing destinations are remembered; a third push drops the oldest.
    r.saved[1] = r.saved[0];
    r.saved[0] = {r.destination, r.destinationEnd};
    r.savedCount = std::min(r.savedCount + 1, 2);
  }
  // With nothing saved the reader falls back to the body.
  void RestoreDestination() {
    if (r.savedCount == 0) {
      r.destination = kBody;
      return;
    }
    r.destination = r.saved[0].destination;
    r.destinationEnd = r.saved[0].endDepth;
    r.saved[0] = r.saved[1];
    --r.savedCount;
  }
  void OpenDestination(int destination) {
    r.destination = destination;
    // A destination word stands inside its own group, so the destination ends when the depth falls
    // one below the present one. For a word read at depth 2 that is 1, which CloseGroup compares
    // after counting the brace.
    r.destinationEnd = r.depth - 1;
  }

  static WORD EndEventOf(int destination) {
    switch (destination) {
      case kHeader: return CVE_PAGEHEADEREND;
      case kHeaderl: return CVE_PAGEHEADERLEND;
      case kHeaderr: return CVE_PAGEHEADERREND;
      case kHeaderf: return CVE_PAGEHEADERFEND;
      case kFooter: return CVE_PAGEFOOTEREND;
      case kFooterl: return CVE_PAGEFOOTERLEND;
      case kFooterr: return CVE_PAGEFOOTERREND;
      case kFooterf: return CVE_PAGEFOOTERFEND;
      default: return 0;
    }
  }

  // Raises the end event of the current destination and chooses what follows it: the font table
  // after a font entry, the saved destination after a field, picture or paragraph number text, and
  // the body in the other cases.
  void CloseDestination() {
    int d = r.destination;
    bool restored = false;
    switch (d) {
      case kColortbl: Raise(CVE_COLORTABLEEND); break;
      case kFontEntry:
        Raise(CVE_FONTENTRYEND);
        // For "{\fonttbl{\f0 Arial;}}" at depth 2 the table ends at 1 and the entry at 2, so only
        // the entry closes here. For "{\fonttbl\f0 Arial;}" both end at 1, and one brace closes
        // both.
        if (r.destinationEnd == r.fontTableEnd) {  // entries without groups end with the table
          Raise(CVE_FONTTABLEEND);
          break;
        }
        r.destination = kFonttbl;
        // The table's group is one level outside the entry's, so its end depth is one lower.
        --r.destinationEnd;
        return;
      case kField:
        Raise(CVE_FIELDEND);
        RestoreDestination();
        restored = true;
        break;
      case kFonttbl: Raise(CVE_FONTTABLEEND); break;
      case kInfo: Raise(CVE_INFOEND); break;
      case kPict:
        // The picture is raised before the destination is restored, so its event still falls
        // inside the picture.
        EndPicture();
        RestoreDestination();
        restored = true;
        break;
      case kPntext:
        Raise(CVE_PNTEXTEND);
        RestoreDestination();
        restored = true;
        break;
      case kStylesheet: Raise(CVE_STYLESHEETEND); break;
      default:
        if (WORD event = EndEventOf(d)) Raise(event);
        break;
    }
    if (!restored) r.destination = kBody;
  }

  // --- pictures ----------------------------------------------------------------------------
  void FreePictureData() {
    if (r.pictureData) GlobalFree(r.pictureData);
    r.pictureData = nullptr;
    r.pictureLength = 0;
  }
  // Hexadecimal digits from position become the picture's bytes.
  void PictureData(int position) {
    TrailingText(position);
    const WCHAR* t = run.text;
    int count = run.count;
    run.text = nullptr;
    run.count = 0;
    if (!t || count == 0) return;
    std::vector<BYTE> bytes;
    bytes.reserve(size_t(count) / 2);
    // Blanks between pairs are passed over and the first unit that is not hexadecimal ends the
    // data. "0100 09" gives the bytes 01, 00 and 09.
    for (int i = 0; i < count;) {
      if (t[i] == ' ') {
        ++i;
        continue;
      }
      if (!IsHexDigit(t[i])) break;
      int high = HexDigitValue(t[i]);
      // A single digit left at the end becomes the high half of a last byte: "a" gives A0.
      int low = i + 1 < count ? HexDigitValue(t[i + 1]) : 0;
      bytes.push_back(BYTE(high << 4 | low));
      i += 2;
    }
    // New data replace the earlier data rather than extend them. A word with nothing after it
    // returned above, so it leaves the earlier data alone.
    FreePictureData();
    if (bytes.empty()) return;
    r.pictureData = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!r.pictureData) return;
    std::memcpy(GlobalLock(r.pictureData), bytes.data(), bytes.size());
    GlobalUnlock(r.pictureData);
    r.pictureLength = int(bytes.size());
  }

  // Assembled byte by byte in little-endian order, so p need not be aligned.
  static uint16_t Word16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
  static uint32_t Word32(const BYTE* p) { return uint32_t(Word16(p)) | uint32_t(Word16(p + 2)) << 16; }

  // The window extent of a standard metafile: its first META_SETWINDOWEXT, walked inside the bytes.
  static void WindowExtent(const BYTE* bits, size_t length, int32_t* width, int32_t* height) {
    *width = *height = 0;
    // The header fields read below lie within these 18 bytes.
    if (length < 18) return;
    uint16_t type = Word16(bits), headerWords = Word16(bits + 2), version = Word16(bits + 4);
    if ((type != 1 && type != 2) || (version != 0x0100 && version != 0x0300)) return;
    // Sizes in a metafile count 16-bit words. The header's own figure is capped by the bytes at
    // hand, so a wrong header cannot lead the walk past them.
    size_t words = std::min<size_t>(Word32(bits + 6), length / 2);
    for (size_t at = headerWords; at + 3 <= words;) {
      size_t size = Word32(bits + at * 2);
      // A record holds at least its size and function, three words. Smaller sizes would stall the
      // walk, and one that reaches past the end stops it with the extent still 0.
      if (size < 3 || at + size > words) return;
      // The two parameters are words 3 and 4 of the record, height before width, so five words
      // must be present.
      if (Word16(bits + at * 2 + 4) == 0x020C && size >= 5) {
        *height = int16_t(Word16(bits + at * 2 + 6));
        *width = int16_t(Word16(bits + at * 2 + 8));
        return;
      }
      at += size;
    }
  }

  void RaiseMetafile(const BYTE* data, size_t length) {
    ConverterPictureRecord& p = s->picture;
    size_t skip = 0;
    // The placeable header goes into its own field of the picture record, and the block handed
    // over starts at the metafile proper.
    if (length >= 22 && Word32(data) == 0x9AC6CDD7u) {
      std::memcpy(p.placeableHeader, data, 22);
      skip = 22;
    }
    if (length == skip) return;  // a placeable header without a metafile is no picture
    p.bits = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length - skip);
    if (!p.bits) return;
    std::memcpy(GlobalLock(p.bits), data + skip, length - skip);
    GlobalUnlock(p.bits);
    WindowExtent(data + skip, length - skip, &p.width, &p.height);
    Raise(CVE_METAFILE);
    if (s->picture.bits) GlobalFree(s->picture.bits);  // the parent did not take it
    s->picture.bits = nullptr;
  }

  // A bitmap only from data that hold all of its rows.
  void RaiseBitmap(const BYTE* data, size_t length) {
    // Held in 64 bits so that the products of these values, which come from the document, are
    // compared without overflowing an int.
    int64_t width = r.bitmapWidth, height = r.bitmapHeight, widthBytes = r.bitmapWidthBytes;
    int64_t planes = r.bitmapPlanes, bitsPixel = r.bitmapBitsPixel;
    if (width <= 0 || height <= 0 || widthBytes <= 0 || planes <= 0 || bitsPixel <= 0) return;
    if (widthBytes * height * planes > int64_t(length)) return;
    HBITMAP bitmap = CreateBitmap(int(width), int(height), UINT(planes), UINT(bitsPixel), nullptr);
    if (!bitmap) return;
    LONG size = GetBitmapBits(bitmap, 0, nullptr);
    int64_t rows = height * planes;
    // The system pads rows in its own way, so rows are copied one at a time. A monochrome bitmap
    // 10 wide has rows of 2 bytes; if the file gives 4, the first 2 of each are copied and the
    // rest is stepped over.
    int64_t ownWidth = size / rows;
    // Starts as zeros, which fill the ends of rows when the file's rows are the shorter ones.
    std::vector<BYTE> bits(size_t(size), 0);
    for (int64_t row = 0; row < rows; ++row)
      std::memcpy(bits.data() + row * ownWidth, data + row * widthBytes, size_t(std::min(ownWidth, widthBytes)));
    SetBitmapBits(bitmap, DWORD(size), bits.data());
    s->picture.bitmap = bitmap;
    s->picture.width = int32_t(width);
    s->picture.height = int32_t(height);
    Raise(CVE_BITMAP);
    // The bitmap is deleted once the event returns, so a handler that wants to keep it has to make
    // its own copy.
    DeleteObject(bitmap);
    s->picture.bitmap = nullptr;
  }

  // A picture is raised only if both data and a kind were read. Kind 1 is a bitmap, any other a
  // metafile. Both are cleared here, so the next picture does not inherit them.
  void EndPicture() {
    if (r.pictureData && r.pictureKind) {
      auto* data = static_cast<const BYTE*>(GlobalLock(r.pictureData));
      if (r.pictureKind == 1) RaiseBitmap(data, size_t(r.pictureLength));
      else RaiseMetafile(data, size_t(r.pictureLength));
      GlobalUnlock(r.pictureData);
    }
    FreePictureData();
    r.pictureKind = 0;
  }

  // --- tokens ------------------------------------------------------------------------------
  void Progress() {
    // A step is a twentieth of the file, hence 5 per cent. The loop lets one long token raise
    // several steps.
    while (r.fromFile && r.consumed > r.progressStep) {
      r.consumed -= r.progressStep;
      // The step has been taken off already, so the loop still ends once 100 has been reported.
      if (r.percent >= 100) continue;
      r.percent += 5;
      Raise(CVE_PROGRESS, r.percent);
    }
  }

  // Depth 10 is bit 2 of byte 1. Depths outside the array are ignored here and read as unset by
  // UcBit.
  void SetUcBit(int depth, bool on) {
    if (depth < 0 || depth > kMaxGroupDepth) return;
    if (on) ucInGroup[size_t(depth) / 8] |= uint8_t(1u << (depth % 8));
    else ucInGroup[size_t(depth) / 8] &= uint8_t(~(1u << (depth % 8)));
  }
  bool UcBit(int depth) const {
    return depth >= 0 && depth <= kMaxGroupDepth && (ucInGroup[size_t(depth) / 8] >> (depth % 8) & 1);
  }

  void OpenGroup() {
    if (txfielddefNesting) ++txfielddefNesting;
    ++r.depth;
    // CloseGroup leaves the bit standing, so a group must clear what an earlier one at the same
    // depth set.
    SetUcBit(r.depth, false);
    r.semicolons = 0;
    if (InStyleSheet()) {
      ConverterStyleRecord& st = s->style;
      // Each group in the style sheet describes one style and starts from an empty record. -1
      // means based on, or followed by, no style.
      st = ConverterStyleRecord{};
      st.basedOn = st.next = -1;
      r.styleOpen = TRUE;
    }
    r.styleMask = 0;
    // Saves the character formatting as it stood outside the group. CloseGroup takes it back, and
    // this is what confines a group's formatting to the group.
    formats->push_back(run);
    if (r.lastIndex >= 1) {
      SetRunText(1);
      if (std::all_of(run.text, run.text + run.count, [](WCHAR c) { return c == ' '; })) {
        // Whether these blanks are text depends on the next token, so they are copied out of the
        // buffer before it is overwritten.
        heldBlanks.assign(run.text, size_t(run.count));
        run.text = nullptr;
        run.count = 0;
      } else {
        RaiseTextInDestination();
      }
    }
  }

  void CloseGroup() {
    if (txfielddefNesting) --txfielddefNesting;
    // Uses the depth of the group that is closing, so it must come before the depth is lowered.
    // The end depths tested further down are compared with the lowered value.
    if (UcBit(r.depth) && r.ucDepth > 0) --r.ucDepth;
    --r.depth;
    run.styleFlags &= ~r.styleMask;
    if (r.styleOpen) {
      Raise(CVE_GROUPPENDING);
      r.styleOpen = FALSE;
    }
    if (r.ignorable && r.depth == r.ignorableEnd) {
      r.ignorable = FALSE;
      run.styleFlags &= ~kRunHidden;
      Raise(CVE_IGNORABLEEND);
    }
    if (r.destination != kBody && r.depth == r.destinationEnd) CloseDestination();
    if (r.dateKind && r.depth == r.dateEnd) {
      Raise(r.dateKind == kCreatim ? CVE_CREATIM : r.dateKind == kPrintim ? CVE_PRINTIM : CVE_REVTIM);
      // Cleared after the event so that a later date with fewer parts does not show parts of this
      // one.
      s->date = ConverterDateRecord{};
      r.dateKind = 0;
    }
    if (r.fieldPart && r.depth == r.fieldPartEnd) {
      Raise(r.fieldPart == kFldinst ? CVE_FLDINSTEND : CVE_FLDRSLTEND);
      r.fieldPart = 0;
    }
    if (!formats->empty()) {
      // The end events above still saw the group's own run. The saved run's text pointer belongs
      // to an older token, so it is cleared.
      run = formats->back();
      formats->pop_back();
      run.text = nullptr;
      run.count = 0;
    }
    // Skipping ends before the text after the brace is looked at, because that text belongs to the
    // group outside.
    if (skipEnd >= 0 && r.depth == skipEnd) skipEnd = -1;
    if (r.lastIndex < 1) return;
    SetRunText(1);
    if (r.destination == kFontEntry) {
      // The face name may follow a group of the entry ({\*\panose ...}Arial;).
      if (!s->font.name || std::any_of(run.text, run.text + run.count, [](WCHAR c) { return c != ' ' && c != ';'; }))
        FontName();
    } else if (r.destination == kPict) {
      // Data can also follow a nested group inside the picture.
      PictureData(1);
    } else {
      RaiseTextInDestination();
    }
  }

  // Hands the name from the run to the font record and raises the entry. A name that is set also
  // tells CloseGroup that the entry has been raised.
  void FontName() {
    s->font.name = run.text ? run.text : Text() + r.lastIndex + 1;
    s->font.nameLength = run.count;
    run.text = nullptr;
    run.count = 0;
    Raise(CVE_FONTENTRY);
  }
  void FontNameFromTrailing(int position) {
    TrailingText(position);
    if (run.count > 0) FontName();
  }

  // An unrecognised word: skipped with its number; what follows is text.
  int SkipUnknownWord() const {
    // Starts after the backslash and runs over letters, digits and signs alike. In "\foo12 bar" it
    // stops at index 6, the blank, which TrailingText then skips.
    int p = 1;
    const WCHAR* t = Text();
    while (p <= r.lastIndex) {
      WCHAR c = t[p];
      if (c == ' ' || c == ';' || c == '\\' || c == '{' || c == '}' || c >= 129) break;
      ++p;
    }
    return p;
  }

  // Blanks that open a group are text unless its destination follows them ("{ \fonttbl").
  bool RaiseHeldBlanks() {
    std::u16string blanks;
    // The swap empties the member, so the blanks are dealt with once, whatever the answer.
    blanks.swap(heldBlanks);
    // Words that open a destination or a field part but are not marked so by their table kind.
    static constexpr int kOpening[] = {kFonttbl,     kPict,   kField,   kTxfielddef, kFldinst, kFldrslt, kTxfielddata,
                                       kTxfieldtext, kPntext, kCreatim, kRevtim,     kPrintim, kStar};
    bool word = r.kind >= 0 && r.kind < kRtfKeywordCount;
    if (word && (kWords[r.kind].kind == kWordDestination || kWords[r.kind].kind == kWordInfoText ||
                 std::find(std::begin(kOpening), std::end(kOpening), r.kind) != std::end(kOpening)))
      return false;
    run.text = blanks.data();
    run.count = int(blanks.size());
    RaiseTextInDestination();
    // The run points into the local string, which ends with this call.
    run.text = nullptr;
    run.count = 0;
    return true;
  }

  void Interpret() {
    Progress();
    // Comes before the token itself, since the blanks precede it in the document.
    bool heldText = !heldBlanks.empty() && RaiseHeldBlanks();
    // An ignorable group of an unknown word gives no text: its words and groups still count.
    if (r.kind == kUnknown && afterStar && skipEnd < 0) skipEnd = r.depth - 1;
    afterStar = r.kind == kStar;
    // Remembers whether the token before left text in the run, which \par and \tab ask about. It
    // must be read before the run is cleared.
    r.runHadText = run.count > 0 || heldText;
    run.text = nullptr;
    run.count = 0;
    switch (r.kind) {
      case kOpen: OpenGroup(); return;
      case kClose: CloseGroup(); return;
      // The count is the index of the next colour. In "{\colortbl;\red255\green0\blue0;" the first
      // semicolon makes it 1, so the red entry gets index 1.
      case kSemicolon: ++r.semicolons; return;
      case kEnd: return;
      case kHyphen:
        SetRunTextIfAfter(2);
        RaiseTextInDestination();
        return;
      case kText: SetRunText(0); return;
      case kSymbolText:
        SetRunText(0);
        RaiseTextInDestination();
        return;
      case kUnknown: UnknownWord(SkipUnknownWord()); return;
      default: Keyword(r.kind); return;
    }
  }
  void SetRunTextIfAfter(int position) {
    if (position <= r.lastIndex) SetRunText(position);
  }
  // The destination decides what the trailing text is: picture data, the name of an open style, or
  // document text.
  void UnknownWord(int position) {
    if (r.destination == kPict) {
      PictureData(position);
      return;
    }
    if (InStyleSheet() && r.styleOpen) {
      StyleName(position);
      return;
    }
    TrailingText(position);
    RaiseTextInDestination();
  }

  void SetFlag(int flag, const Word& w) {
    if (InStyleSheet()) {
      // In the style sheet the flag describes the style and leaves the run alone.
      s->style.styleFlags |= flag;
      StyleName(w.end);
      return;
    }
    // "\b" and "\b1" switch the flag on, "\b0" switches it off.
    bool on = !(w.hasNumber && w.number == 0);
    if (on) run.styleFlags |= flag;
    else run.styleFlags &= ~flag;
    // Collects the flags this group switched on, which CloseGroup clears. The outermost group
    // keeps no such record.
    if (r.depth > 1) {
      if (on) r.styleMask |= flag;
      else r.styleMask &= ~flag;
    }
    TrailingText(w.end);
    RaiseTextInDestination();
  }

  void Keyword(int k);
  void Symbol(WCHAR c, const Word& w);
  void CharacterAt(int at, WCHAR c);
  void Handled(int k, const Word& w);
  void InfoText(WORD event, const Word& w);
  void Alignment(int alignment, const Word& w);
  void Unicode(const Word& w);
  bool ReadDocument();
  void FontWord(int k, const Word& w);
  void PictureWord(int k, const Word& w);
};

void Reader::FontWord(int k, const Word& w) {
  if (int family = kWords[k].value) s->font.family = family;
  // The character set must be known before the name is taken below, because TextCodePage decodes
  // the name with it.
  if (k == kFcharset) s->font.charset = w.hasNumber ? w.number : 0;
  FontNameFromTrailing(w.end);
}

void Reader::PictureWord(int k, const Word& w) {
  ConverterPictureRecord& p = s->picture;
  int n = w.number;
  switch (k) {
    case kPicw:
      p.picw = n;
      // The same number serves twice: in the record for the window, and in the reader's state as
      // the bitmap's width in pixels for RaiseBitmap.
      r.bitmapWidth = n;
      break;
    case kPich:
      p.pich = n;
      r.bitmapHeight = n;
      break;
    case kWbmbitspixel: r.bitmapBitsPixel = w.hasNumber ? BYTE(n) : 255; break;
    case kWbmplanes: r.bitmapPlanes = w.hasNumber ? BYTE(n) : 255; break;
    case kWbmwidthbytes: r.bitmapWidthBytes = n; break;
    case kWbitmap:
      // Clears the record but not the reader's bitmap fields, so a width from an earlier \picw
      // still reaches RaiseBitmap.
      p = ConverterPictureRecord{};
      r.pictureKind = 1;
      r.bitmapType = n;
      break;
    case kWmetafile: r.pictureKind = 2; break;
    case kPicwgoal:
    case kPicwGoal: p.goalWidth = n; break;
    case kPichgoal:
    case kPichGoal: p.goalHeight = n; break;
    case kPicscalex: p.scaleX = n; break;
    case kPicscaley: p.scaleY = n; break;
    case kPiccropl: p.cropLeft = n; break;
    case kPiccropt: p.cropTop = n; break;
    case kPiccropr: p.cropRight = n; break;
    case kPiccropb: p.cropBottom = n; break;
    default: return;
  }
  // Writers put the data after whichever picture word comes last.
  PictureData(w.end);
}

// Cases that break share the ending below, which raises the text after the word. Cases that return
// have dealt with that text themselves or have none to raise.
void Reader::Keyword(int k) {
  Word w = Parameter();
  int n = w.number;
  const WordRow& row = kWords[k];
  switch (row.kind) {
    case kWordSymbol: Symbol(WCHAR(row.value), w); return;
    case kWordFlag: SetFlag(row.value, w); return;
    case kWordEvent: Raise(WORD(row.value)); break;
    case kWordNumberEvent: Raise(WORD(row.value), n); break;
    case kWordDestination:
      OpenDestination(k);
      Raise(WORD(row.value));
      return;
    case kWordInfoText: InfoText(WORD(row.value), w); return;
    case kWordDatePart: {
      // The order must match the values of the date rows in the word table, which index it.
      static constexpr int32_t ConverterDateRecord::*kParts[] = {
          &ConverterDateRecord::year, &ConverterDateRecord::month,  &ConverterDateRecord::day,
          &ConverterDateRecord::hour, &ConverterDateRecord::minute, &ConverterDateRecord::second};
      s->date.*kParts[row.value] = n;
      return;
    }
    case kWordFont: FontWord(k, w); return;
    case kWordAlignment: Alignment(row.value, w); return;
    case kWordPicture: PictureWord(k, w); return;
    case kWordIgnored: return;
    // Treated like an unknown word except after \*: Interpret starts skipping for kUnknown alone,
    // so this word does not silence its group.
    case kWordSkipped: UnknownWord(SkipUnknownWord()); return;
    case kWordHandled: Handled(k, w); return;
  }
  // Text is text wherever it stands in the body, right after a document or table word too.
  TrailingText(w.end);
  RaiseTextInDestination();
}

// A word that stands for a character: the character, then the text after the word's blank.
void Reader::Symbol(WCHAR c, const Word& w) {
  int position = w.end;
  if (position <= r.lastIndex && Text()[position] == ' ') ++position;
  // The character is written over the unit before the text, so nothing has to move. For a
  // six-letter word followed by " a", end is 7, the blank at 7 becomes the character and the run
  // is that character and "a".
  CharacterAt(position - 1, c);
}

// The token's text from at, its unit at replaced by a character, raised.
void Reader::CharacterAt(int at, WCHAR c) {
  WCHAR* t = Text();
  t[at] = c;
  // Only the rest is decoded. c is a character already, and a value below 256 would be taken for a
  // byte if it went through the code page.
  int rest = at + 1 <= r.lastIndex ? DecodeCharsetText(t + at + 1, r.lastIndex - at) : 0;
  run.text = t + at;
  run.count = 1 + rest;
  RaiseTextInDestination();
}

// Document information: the text after the word.
void Reader::InfoText(WORD event, const Word& w) {
  TrailingText(w.end);
  s->string.text = run.text;
  s->string.count = run.count;
  run.text = nullptr;
  run.count = 0;
  Raise(event);
}

void Reader::Alignment(int alignment, const Word& w) {
  if (InStyleSheet()) {
    s->style.alignment = alignment;
    StyleName(w.end);
    return;
  }
  // Relies on the alignment events being numbered in the same order as the alignments, which start
  // at 1.
  Raise(WORD(CVE_QL + alignment - 1));
  TrailingText(w.end);
  RaiseTextIfAny();
}

void Reader::Handled(int k, const Word& w) {
  int n = w.number;
  switch (k) {
    case kStar:
      // Only the outermost \* is tracked. One nested inside it must not move the end of the
      // ignorable group inward.
      if (!r.ignorable) {
        r.ignorable = TRUE;
        r.ignorableEnd = r.depth - 1;
        Raise(CVE_IGNORABLEBEGIN);
      }
      return;
    case kRtf:
      // Drops the run saved at the document's opening brace. ReadGroups stops at the matching
      // brace without interpreting it, so nothing would take it back.
      formats->clear();
      r.defaultFont = 0;
      break;
    case kFonttbl:
      OpenDestination(kFonttbl);
      // Kept apart from destinationEnd, which each font entry overwrites.
      r.fontTableEnd = r.destinationEnd;
      Raise(CVE_FONTTABLEBEGIN);
      return;
    case kPict:
      r.saved[0] = {r.destination, r.destinationEnd};
      r.savedCount = std::max(r.savedCount, 1);
      OpenDestination(kPict);
      s->picture = ConverterPictureRecord{};
      FreePictureData();
      Raise(CVE_PICTBEGIN);
      return;
    case kField:
      // Within a \txfielddef the definition is the field. A nested \field, \fldinst or \fldrslt is
      // passed over, and \txfielddata and \txfieldtext give the parts.
      if (txfielddefNesting) return;
      PushDestination();
      OpenDestination(kField);
      Raise(CVE_FIELDBEGIN);
      return;
    case kTxfielddef:
      PushDestination();
      // Opened as a plain field, so the group ends with CVE_FIELDEND like any other field.
      OpenDestination(kField);
      Raise(CVE_TXFIELDDEF);
      txfielddefNesting = 1;
      return;
    case kFldinst:
    case kTxfielddata:
    case kFldrslt:
    case kTxfieldtext: {
      bool instruction = k == kFldinst || k == kTxfielddata;
      if ((k == kFldinst || k == kFldrslt) && txfielddefNesting) return;
      // Both spellings are stored as one of two values, so CloseGroup has just two end events to
      // choose from.
      r.fieldPart = instruction ? kFldinst : kFldrslt;
      r.fieldPartEnd = r.depth - 1;
      Raise(instruction ? CVE_FLDINSTBEGIN : CVE_FLDRSLTBEGIN);
      TrailingText(w.end);
      RaiseTextIfAny();
      return;
    }
    case kPntext:
      PushDestination();
      OpenDestination(kPntext);
      Raise(CVE_PNTEXTBEGIN);
      return;
    case kCreatim:
    case kRevtim:
    case kPrintim:
      // The words that follow fill s->date, and CloseGroup raises the event when this group ends.
      r.dateKind = k;
      r.dateEnd = r.depth - 1;
      return;
    case kDeff:
      r.defaultFont = n;
      // Text that comes before any \f uses the default font.
      run.font = n;
      Raise(CVE_DEFF, n);
      break;
    case kDeflang: r.defaultLanguage = r.language = n; break;
    case kAnsicpg:
      r.codePage = n;
      // A missing number is -1 and, like 0, does not count as given, so CodePageOf goes on to the
      // language.
      codePageGiven = n > 0;
      break;
    case kLang:
      if (InStyleSheet()) {
        s->style.language = n;
        StyleName(w.end);
        return;
      }
      // Set before the trailing text is decoded, since the language may decide its code page.
      r.language = n;
      Raise(CVE_LANG);
      TrailingText(w.end);
      RaiseTextIfAny();
      return;
    case kS:
      s->style.number = n;
      if (!InStyleSheet()) break;
      StyleName(w.end);
      return;
    case kSbasedon:
    case kSnext:
      (k == kSbasedon ? s->style.basedOn : s->style.next) = n;
      if (InStyleSheet()) StyleName(w.end);
      return;
    case kPard:
      s->style.leftIndent = s->style.rightIndent = 0;
      // Of the character formatting only the hidden flag is reset; \plain resets the rest.
      run.styleFlags &= ~kRunHidden;
      Raise(CVE_SL, 0);
      Raise(CVE_QL);
      Raise(CVE_PARD);
      TrailingText(w.end);
      RaiseTextInDestination();
      return;
    case kLi:
    case kFi:
    case kRi: {
      // A right indent counts by its size: \ri-720 gives 720. \li and \fi keep their sign.
      if (k == kRi) n = n < 0 ? -n : n;
      if (InStyleSheet()) {
        (k == kRi ? s->style.rightIndent : s->style.leftIndent) = n;
        StyleName(w.end);
        return;
      }
      Raise(k == kLi ? CVE_LI : k == kFi ? CVE_FI : CVE_RI, n);
      TrailingText(w.end);
      RaiseTextIfAny();
      return;
    }
    case kSl:
    case kTx:
    case kAbsw:
      Raise(k == kSl ? CVE_SL : k == kTx ? CVE_TX : CVE_ABSW, n);
      TrailingText(w.end);
      RaiseTextInDestination();
      return;
    case kPar:
    case kTab: {
      bool text = TextDestination();
      // When no text came just before, an empty text event goes ahead of the break. Handlers of
      // CVE_TEXT must therefore accept a null run with count 0.
      if (!r.runHadText && text) Raise(CVE_TEXT);
      Raise(k == kPar ? CVE_PAR : CVE_TAB);
      TrailingText(w.end);
      // A paragraph end raises text even if none follows, a tab only if there is some.
      if (text && (k == kPar || run.count > 0)) Raise(CVE_TEXT);
      return;
    }
    case kLine:
    case kPage:
    case kPagebb:
      if (InStyleSheet()) {
        s->style.alignment = 1;
        StyleName(w.end);
        return;
      }
      Raise(k == kLine ? CVE_LINE : k == kPage ? CVE_PAGE : CVE_PAGEBB);
      TrailingText(w.end);
      RaiseTextIfAny();
      return;
    case kPlain:
      run.styleFlags = 0;
      // Sizes are in half points, so 24 is 12 points. The font and its character set stay as they
      // are.
      run.size = 24;
      run.colour = 0;
      run.raise = run.lower = 0;
      TrailingText(w.end);
      RaiseTextInDestination();
      return;
    case kF:
      // The same word defines an entry inside the font table and selects a font outside it.
      if (r.destination == kFonttbl || r.destination == kFontEntry) {
        s->font.number = n;
        s->font.charset = DEFAULT_CHARSET;
        // A null name marks an entry that has not been raised yet. CloseGroup uses this to raise
        // even an entry without a proper name.
        s->font.name = nullptr;
        s->font.nameLength = 0;
        OpenDestination(kFontEntry);
        FontNameFromTrailing(w.end);
        return;
      }
      run.font = n;
      // The window answers with the chosen font or 0. The character set must be in place before
      // the trailing text is decoded; with 0 the previous one stays.
      if (auto* font = reinterpret_cast<const LOGFONTW*>(Raise(CVE_FONTSELECT))) run.charset = font->lfCharSet;
      TrailingText(w.end);
      RaiseTextInDestination();
      return;
    case kFs:
      if (InStyleSheet()) {
        s->style.size = n;
        StyleName(w.end);
        return;
      }
      run.size = n;
      break;
    case kAf: run.font = n; break;
    case kCf: run.colour = n; break;
    case kUp:
      run.raise = n;
      if (n != 0) run.lower = 0;
      break;
    case kDn:
      run.lower = n;
      if (n != 0) run.raise = 0;
      break;
    case kSuper:
      // A third of the current size: 24 gives 8. A size too small to give a third leaves an
      // existing \dn in force.
      run.raise = run.size / 3;
      if (run.raise) run.lower = 0;
      break;
    case kSub:
      run.lower = run.size / 3;
      if (run.lower) run.raise = 0;
      break;
    case kLoch: run.charClass = 1; break;
    case kHich: run.charClass = 2; break;
    case kDbch: run.charClass = 3; break;
    case kUc:
      SetUcBit(r.depth, true);
      if (r.ucDepth < kUcStackSize) ++r.ucDepth;
      // On a full stack the top entry is overwritten. A negative or missing number becomes 0,
      // meaning no fallback characters.
      r.ucStack[r.ucDepth - 1] = uint16_t(std::clamp(n, 0, 0xFFFF));
      break;
    case kU: Unicode(w); return;
    case kRed: r.red = w.hasNumber ? n : 255; return;
    case kGreen: r.green = w.hasNumber ? n : 255; return;
    case kBlue: {
      int blue = w.hasNumber ? n : 255;
      // \red and \green are only stored; \blue completes the entry, so it has to come last.
      s->colour.index = r.semicolons;
      // Red is the lowest byte: 255, 128, 0 gives 0x0080FF.
      s->colour.colour = uint32_t(r.red & 0xFF) | uint32_t(r.green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
      Raise(CVE_COLORENTRY);
      return;
    }
    case kFldedit: break;
    default: return;
  }
  // Text is text wherever it stands in the body, right after a document or table word too.
  TrailingText(w.end);
  RaiseTextInDestination();
}

// \u: the character replaces the last of its fallback characters; the separating blank after
// the number is no fallback.
void Reader::Unicode(const Word& w) {
  int n = w.hasNumber ? w.number : 65535;
  // Values above 32767 are written as negative 16-bit numbers: -3913 becomes 61623.
  if (n < 0) n += 65536;
  if (n <= 0 || n > 0xFFFF) return;
  int position = w.end;
  if (position <= r.lastIndex && Text()[position] == ' ') ++position;
  int fallbacks = r.ucDepth > 0 ? r.ucStack[r.ucDepth - 1] : 1;
  // Only fallback characters inside this token can be skipped.
  int skipped = std::min(fallbacks, r.lastIndex + 1 - position);
  int at = skipped > 0 ? position + skipped - 1 : position - 1;
  CharacterAt(at, WCHAR(n));
}

// The walk over the document's groups: 3 when its closing brace was read, 2 when the input
// ended first or the groups nest too deep, 1 when it is no RTF.
bool Reader::ReadDocument() {
  // The input must open with a brace directly followed by \rtf; anything else is refused before a
  // keyword has been interpreted.
  NextToken();
  if (r.kind != kOpen) return false;
  Interpret();
  NextToken();
  if (r.kind != kRtf) return false;
  Interpret();
  return true;
}

int ReadGroups(Reader& rd) {
  ReaderState& r = rd.r;
  // Counts groups inside the document's own, so a closing brace at 0 is the document's and ends
  // the read without being interpreted.
  int open = 0;
  for (;;) {
    rd.NextToken();
    if (r.kind == kEnd) return 2;
    if (r.kind == kClose && open == 0) return 3;
    if (r.kind == kOpen && ++open > kMaxGroupDepth) return 2;
    if (r.kind == kClose) --open;
    rd.Interpret();
  }
}

bool BeginRead(ConverterState* s) {
  RefillKeywordLengths();
  txfielddefNesting = 0;
  s->buffer = GlobalAlloc(GMEM_MOVEABLE, 2048);
  if (!s->buffer) return false;
  // Counted in units: the 2048 bytes above hold 1024 of them. Append compares against this figure.
  s->bufferCapacity = 1024;
  s->text = static_cast<WCHAR*>(GlobalLock(s->buffer));
  ReaderState& r = s->reader;
  r.endOfInput = FALSE;
  r.pendingCount = 0;
  s->run.font = -1;
  s->run.charset = DEFAULT_CHARSET;
  s->run.text = nullptr;
  s->run.count = 0;
  return true;
}

void EndRead(ConverterState* s, Reader& rd) {
  // Frees the data of a picture that the input cut off before its group closed.
  rd.FreePictureData();
  GlobalUnlock(s->buffer);
  GlobalFree(s->buffer);
  s->buffer = nullptr;
  s->text = nullptr;
  s->bufferCapacity = 0;
  // The run pointed into the buffer just freed, so it must not keep that address.
  s->run.text = nullptr;
  s->run.count = 0;
}

int RunRead(HWND window, ConverterState* s) {
  std::vector<ConverterRunRecord> formats;
  Reader rd{window, s, s->reader, s->run, &formats, {}};
  int result = rd.ReadDocument() ? ReadGroups(rd) : 1;
  if (result == 3 && s->reader.ucDepth > 0) --s->reader.ucDepth;
  EndRead(s, rd);
  return result;
}

}  // namespace

// Answers 0 when the file cannot be opened, 1 when it is empty or no RTF, 2 when memory or input
// ran out or groups nest too deep, and 3 when the document was read to its closing brace.
int RtfReadFile(HWND converter, const WCHAR* name, ConverterState* s) {
  ReaderState& r = s->reader;
  s->run.size = 24;
  OFSTRUCTW record{};
  if (ConverterFile::Open(&s->file, name, &record, 64) == HFILE_ERROR) return 0;
  LONG size = _llseek(s->file.handle, 0, 2);
  _llseek(s->file.handle, 0, 0);
  // An empty file is settled before BeginRead, so no buffer is left to free on this path.
  if (size <= 0 || !BeginRead(s)) {
    ConverterFile::Close(&s->file);
    return size <= 0 ? 1 : 2;
  }
  r.fromFile = TRUE;
  r.inputSize = int32_t(size);
  // At least 1, because the loop in Progress would not end with a step of 0.
  r.progressStep = std::max<int32_t>(int32_t(size / 20), 1);
  r.consumed = r.percent = 0;
  // The starting code page, which holds until \ansicpg names another.
  r.codePage = int32_t(SystemAnsiCodePage());
  r.ucDepth = 0;
  r.defaultLanguage = r.language = 0;
  int result = RunRead(converter, s);
  ConverterFile::Close(&s->file);
  return result;
}

void RtfReadMemory(HWND converter, const WCHAR* text, size_t size, ConverterState* s) {
  if (!BeginRead(s)) return;
  ReaderState& r = s->reader;
  r.fromFile = FALSE;
  r.memory = text;
  r.memorySize = size;
  r.memoryPosition = 0;
  RunRead(converter, s);
  // The text belongs to the caller, so no pointer to it is kept after the read.
  r.memory = nullptr;
}

int RtfFindKeywordIndex(const WCHAR* word, int count) {
  // This may be called before any read has filled the lengths.
  RefillKeywordLengths();
  return RtfFindKeyword(word, count);
}

// The index is not checked, so it must be one that RtfFindKeywordIndex found. The answer points
// into the static table and is not to be freed.
const WCHAR* RtfKeyword(int index) { return kWords[index].word.data(); }

}  // namespace richpane
