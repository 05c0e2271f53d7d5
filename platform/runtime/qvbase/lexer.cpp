// The lexer of page-range texts: numbers, "," and "-", and runs of anything else.
#include <climits>
#include <cstring>

#include "qvbase.h"

namespace {

// One block from the host allocator: the state, then the copied text.
struct Lexer {
  INT position;
  INT length;
  // The token last handed out; a push-back replays it from here and leaves position alone.
  QV_TOKEN last;
  BOOL pushedBack;
  WCHAR text[1];
};

constexpr LONG kLargestValue = 0x7FFFFFFF;

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool IsOther(WCHAR c) { return !IsBlank(c) && !IsDigit(c) && c != u',' && c != u'-'; }

void SkipBlanks(Lexer* lexer) {
  while (lexer->position < lexer->length && IsBlank(lexer->text[lexer->position])) ++lexer->position;
}

LONG ReadNumber(Lexer* lexer) {
  LONG value = 0;
  for (; lexer->position < lexer->length && IsDigit(lexer->text[lexer->position]); ++lexer->position) {
    LONG digit = lexer->text[lexer->position] - u'0';
    // Stops at the largest value instead of overflowing: after 214748364 a 7 still fits and gives
    // 2147483647, while an 8 makes the limit 214748363 and the value sticks at 2147483647 for the
    // remaining digits.
    value = value > (kLargestValue - digit) / 10 ? kLargestValue : value * 10 + digit;
  }
  return value;
}

QV_TOKEN Scan(Lexer* lexer) {
  SkipBlanks(lexer);
  // Blanks are skipped first, so start is the token's first character, and at the end of the text
  // the END token has length 0.
  QV_TOKEN token{QV_TOKEN_END, lexer->position, 0, 0};
  if (lexer->position == lexer->length) return token;
  WCHAR c = lexer->text[lexer->position];
  if (IsDigit(c)) {
    token.kind = QV_TOKEN_NUMBER;
    token.value = ReadNumber(lexer);
  } else if (c == u',' || c == u'-') {
    token.kind = c == u',' ? QV_TOKEN_COMMA : QV_TOKEN_DASH;
    ++lexer->position;
  } else {
    token.kind = QV_TOKEN_OTHER;
    while (lexer->position < lexer->length && IsOther(lexer->text[lexer->position])) ++lexer->position;
  }
  token.length = lexer->position - token.start;
  return token;
}

}  // namespace

extern "C" {

HANDLE WINAPI LexerOpen(LPCWSTR text) {
  size_t length = text ? qv::text::Length(text) : 0;
  // Positions are INTs, so a longer text is refused.
  if (length > size_t(INT_MAX - 1)) return nullptr;
  // text[1] in the struct already has room for the terminator.
  auto* lexer = static_cast<Lexer*>(HostAlloc(sizeof(Lexer) + length * sizeof(WCHAR)));
  if (!lexer) return nullptr;
  lexer->position = 0;
  lexer->length = INT(length);
  lexer->last = QV_TOKEN{QV_TOKEN_END, 0, 0, 0};
  lexer->pushedBack = FALSE;
  if (length) std::memcpy(lexer->text, text, length * sizeof(WCHAR));
  lexer->text[length] = 0;
  return lexer;
}

INT WINAPI LexerNextToken(HANDLE handle, QV_TOKEN* token) {
  auto* lexer = static_cast<Lexer*>(handle);
  if (!lexer) return QV_TOKEN_END;
  // A pushed-back token is answered once more without scanning.
  if (lexer->pushedBack) lexer->pushedBack = FALSE;
  else lexer->last = Scan(lexer);
  if (token) *token = lexer->last;
  return lexer->last.kind;
}

BOOL WINAPI LexerPushBack(HANDLE handle) {
  auto* lexer = static_cast<Lexer*>(handle);
  // Only one token can wait. A fresh lexer has END in last, so nothing can be pushed back before
  // the first read.
  if (!lexer || lexer->pushedBack || lexer->last.kind == QV_TOKEN_END) return FALSE;
  lexer->pushedBack = TRUE;
  return TRUE;
}

BOOL WINAPI LexerAtEnd(HANDLE handle) {
  auto* lexer = static_cast<Lexer*>(handle);
  if (!lexer) return TRUE;
  // The waiting token still counts as unread, even when position has reached the end.
  if (lexer->pushedBack) return FALSE;
  SkipBlanks(lexer);
  return lexer->position == lexer->length;
}

void WINAPI LexerClose(HANDLE handle) { HostFree(handle); }

}  // extern "C"
