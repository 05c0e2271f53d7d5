// A cursor over the tokens of one statement, shared by the translator and the DDL executor.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "client.h"

namespace ifx {

struct QualifiedName {
  std::string owner;  // empty: not given
  std::string name;
  bool ownerQuoted = false;
};

class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens, size_t at = 0) : t_(tokens), i_(at) {}
  // A parser of a statement whose source text the tokens' offsets point into.
  Parser(const std::vector<Token>& tokens, const std::string& source) : t_(tokens), i_(0), source_(&source) {}

  const Token& Peek(size_t ahead = 0) const {
    size_t at = i_ + ahead;
    return at < t_.size() ? t_[at] : t_.back();
  }
  bool AtEnd() const { return Peek().kind == Tok::End || IsSymbol(";"); }
  bool Is(const char* word, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Tok::Word && t.lower == word;
  }
  bool IsSymbol(const char* symbol, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Tok::Symbol && t.text == symbol;
  }
  bool Accept(const char* word) {
    if (!Is(word)) return false;
    ++i_;
    return true;
  }
  bool AcceptSymbol(const char* symbol) {
    if (!IsSymbol(symbol)) return false;
    ++i_;
    return true;
  }
  // The end of the text, after at most one semicolon: a second statement or trailing words
  // would otherwise pass unseen.
  void ExpectEnd() {
    AcceptSymbol(";");
    if (Peek().kind != Tok::End) Syntax();
  }
  void Expect(const char* word) {
    if (!Accept(word)) Syntax();
  }
  void ExpectSymbol(const char* symbol) {
    if (!AcceptSymbol(symbol)) Syntax();
  }
  const Token& Next() {
    const Token& t = Peek();
    if (t.kind != Tok::End) ++i_;
    return t;
  }
  // An identifier: a word (lower-cased) or a delimited identifier (kept as written).
  std::string Identifier() {
    const Token& t = Peek();
    if (t.kind == Tok::Word) {
      ++i_;
      return t.lower;
    }
    if (t.kind == Tok::Ident) {
      ++i_;
      return t.text;
    }
    Syntax();
  }
  // [owner .] name, the owner a quoted text (trimmed), a word or a delimited identifier.
  QualifiedName Name() {
    QualifiedName out;
    if (Peek().kind == Tok::String && IsSymbol(".", 1)) {
      out.owner = Trim(Next().text);
      out.ownerQuoted = true;
      ++i_;
    } else if ((Peek().kind == Tok::Word || Peek().kind == Tok::Ident) && IsSymbol(".", 1) &&
               (Peek(2).kind == Tok::Word || Peek(2).kind == Tok::Ident)) {
      const Token& owner = Next();
      out.owner = owner.text;
      out.ownerQuoted = owner.kind == Tok::Ident;
      ++i_;
    }
    out.name = Identifier();
    return out;
  }
  long Integer() {
    const Token& t = Peek();
    if (t.kind != Tok::Number || t.text.size() > 9 || t.text.find_first_not_of("0123456789") != std::string::npos)
      Syntax();
    ++i_;
    return std::strtol(t.text.c_str(), nullptr, 10);
  }
  size_t Position() const { return i_; }
  // The statement's source text; empty when the parser was not given one.
  const std::string& Source() const {
    static const std::string none;
    return source_ ? *source_ : none;
  }
  // The text of the source from token `from` to the last token read.
  std::string TextSince(size_t from) const {
    if (from >= i_ || i_ > t_.size()) return "";
    const std::string& source = Source();
    const Token& last = t_[i_ - 1];
    size_t end = last.offset + (last.kind == Tok::String ? last.text.size() + 2 : last.text.size());
    return source.substr(t_[from].offset, std::min(end, source.size()) - t_[from].offset);
  }
  void Seek(size_t at) { i_ = at; }
  [[noreturn]] static void Syntax() { throw SqlError{-201, "", 0}; }
  static std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }

 private:
  const std::vector<Token>& t_;
  size_t i_;
  const std::string* source_ = nullptr;
};

inline std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
inline std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A column type from its Informix text; throws on a type this client does not know.
ColumnType ParseColumnType(Parser& p);
// The SQLite declared type and column constraints that store a column of this type.
std::string StorageDeclaration(const ColumnType& type);

}  // namespace ifx
