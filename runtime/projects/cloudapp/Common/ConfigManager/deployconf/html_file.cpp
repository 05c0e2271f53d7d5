// The HTML title rewriter: the page is decoded in the encoding its first bytes show, the title
// element replaced, and the page written back in that encoding. A page it cannot read exactly is
// left as it is, so a rewrite never loses text.
#include "html_file.h"

#include "file_access.h"
#include "text_encoding.h"

#include <optional>
#include <string>

namespace deployconf {
namespace {

enum class PageEncoding { Plain, Utf8, Utf16LE, Utf16BE, Refused };

struct Page {
  PageEncoding encoding = PageEncoding::Plain;
  bool ansi = false;  // a page without a mark that is not UTF-8
  std::u16string text;
};

std::optional<std::string> ReadWhole(const std::u16string& path) {
  files::InputFile file;
  if (!file.Open(path.c_str())) return std::nullopt;
  std::string bytes;
  char block[4096];
  while (const size_t n = file.Read(block, sizeof block)) bytes.append(block, n);
  return bytes;
}

PageEncoding Detect(std::string_view bytes, size_t* markLength) {
  struct Mark {
    std::string_view bytes;
    PageEncoding encoding = PageEncoding::Plain;
  };
  // The four-byte marks first: FF FE 00 00 is UTF-32, not UTF-16.
  static constexpr Mark kMarks[] = {
      {{"\xFF\xFE\0\0", 4}, PageEncoding::Refused}, {{"\0\0\xFE\xFF", 4}, PageEncoding::Refused},
      {"\xEF\xBB\xBF", PageEncoding::Utf8},         {"\xFF\xFE", PageEncoding::Utf16LE},
      {"\xFE\xFF", PageEncoding::Utf16BE},
  };
  for (const Mark& mark : kMarks) {
    if (bytes.substr(0, mark.bytes.size()) == mark.bytes) {
      *markLength = mark.bytes.size();
      return mark.encoding;
    }
  }
  *markLength = 0;
  return PageEncoding::Plain;
}

// Decoded text that encodes back to the same bytes, or nothing.
std::optional<std::u16string> FromUtf8(const std::string& bytes) {
  std::u16string text = Utf8ToUtf16(bytes);
  if (Utf16ToUtf8(text) != bytes) return std::nullopt;
  return text;
}
std::optional<std::u16string> FromAnsi(const std::string& bytes) {
  std::u16string text = AnsiToUtf16(bytes.c_str());
  if (bytes.find('\0') != std::string::npos || Utf16ToAnsi(text) != bytes) return std::nullopt;
  return text;
}
std::optional<std::u16string> FromUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2) return std::nullopt;
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto first = uint8_t(bytes[2 * i]), second = uint8_t(bytes[2 * i + 1]);
    text[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
  }
  return text;
}

std::string ToUtf16(const std::u16string& text, bool bigEndian) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (const char16_t c : text) {
    const char high = char(c >> 8), low = char(c & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::optional<Page> Decode(const std::string& bytes) {
  size_t markLength = 0;
  Page page;
  page.encoding = Detect(bytes, &markLength);
  const std::string body = bytes.substr(markLength);
  std::optional<std::u16string> text;
  switch (page.encoding) {
    case PageEncoding::Plain:
      text = FromUtf8(body);
      if (!text) {
        page.ansi = true;
        text = FromAnsi(body);
      }
      break;
    case PageEncoding::Utf8: text = FromUtf8(body); break;
    case PageEncoding::Utf16LE: text = FromUtf16(body, false); break;
    case PageEncoding::Utf16BE: text = FromUtf16(body, true); break;
    case PageEncoding::Refused: break;
  }
  // Text after a NUL would not be written back.
  if (!text || text->find(u'\0') != std::u16string::npos) return std::nullopt;
  page.text = std::move(*text);
  return page;
}

std::string Encode(const Page& page) {
  switch (page.encoding) {
    case PageEncoding::Plain: return page.ansi ? Utf16ToAnsi(page.text) : Utf16ToUtf8(page.text);
    case PageEncoding::Utf8: return "\xEF\xBB\xBF" + Utf16ToUtf8(page.text);
    case PageEncoding::Utf16LE: return "\xFF\xFE" + ToUtf16(page.text, false);
    case PageEncoding::Utf16BE: return "\xFE\xFF" + ToUtf16(page.text, true);
    case PageEncoding::Refused: break;
  }
  return {};
}

// Every occurrence, left to right; an inserted element is not searched again.
void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A failed write leaves the old file.
void WriteWhole(const std::u16string& path, const std::string& bytes) {
  if (files::ReplacingOutput::CheckReplaceable(path.c_str()) != 0) return;
  files::ReplacingOutput output;
  if (output.Begin(path.c_str()) == 0 && output.Write(bytes.data(), bytes.size())) output.Commit();
}

class CHtmlFile final : public IHtmlFile {
 public:
  void Release() override { delete this; }
  bool SetTitle(const char* path, const char* title) override;

 private:
  ~CHtmlFile() = default;
};

bool CHtmlFile::SetTitle(const char* path, const char* title) {
  if (!path || !*path) return false;
  const std::u16string file = AnsiToUtf16(path);
  const std::optional<std::string> bytes = ReadWhole(file);
  if (!bytes || bytes->empty()) return false;
  std::optional<Page> page = Decode(*bytes);
  if (!page) return false;

  static constexpr std::u16string_view kOpen = u"<title>", kClose = u"</title>";
  const size_t open = page->text.find(kOpen), close = page->text.find(kClose);
  if (open == std::u16string::npos || close == std::u16string::npos) return true;
  // An end tag before the start tag would make the old element reach the end of the page.
  if (close < open) return false;
  const std::u16string oldElement = page->text.substr(open, close + kClose.size() - open);
  const std::u16string newElement = std::u16string(kOpen) + AnsiToUtf16(title) + std::u16string(kClose);
  if (oldElement == newElement) return true;
  ReplaceAll(page->text, oldElement, newElement);
  // Only reading can fail the call: a page that cannot be written (read-only, a full disk) stays
  // as it was, and the caller still hears true.
  WriteWhole(file, Encode(*page));
  return true;
}

}  // namespace

IHtmlFile* NewHtmlFile() { return new CHtmlFile(); }

}  // namespace deployconf
