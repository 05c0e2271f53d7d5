#include "launcher.h"

#include "win32/secure_files.h"
#include "win32/settings.h"

#include <algorithm>
#include <new>
#include <optional>

namespace {

// C-locale classes on UTF-16 code units; units above 255 belong to none.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Nesting deeper than this ends the element being read; such a file is not a launcher file.
constexpr int kMaxDepth = 256;

size_t Remaining(const XmlDocument& d) { return d.cursor < d.text.size() ? d.text.size() - d.cursor : 0; }
char16_t At(const XmlDocument& d, size_t offset = 0) {
  return d.cursor + offset < d.text.size() ? d.text[d.cursor + offset] : u'\0';
}
// Every cursor move is clamped to the end of the text.
void Advance(XmlDocument& d, size_t count) { d.cursor = std::min(d.text.size(), d.cursor + count); }
void SkipSpace(XmlDocument& d) {
  while (Remaining(d) && IsSpace(At(d))) ++d.cursor;
}
bool StartsWith(const XmlDocument& d, std::u16string_view prefix) {
  return Remaining(d) >= prefix.size() && std::u16string_view(d.text).substr(d.cursor, prefix.size()) == prefix;
}
// Moves past the next occurrence of marker; false when there is none.
bool SkipPast(XmlDocument& d, std::u16string_view marker) {
  size_t found = d.text.find(marker, d.cursor);
  if (found == std::u16string::npos) return false;
  d.cursor = found + marker.size();
  return true;
}

void ReadAttribute(XmlDocument& d, XmlNode& node) {
  std::u16string name = ReadAttributeName(d);
  SkipSpace(d);
  Advance(d, 1);  // the "="
  SkipSpace(d);
  std::u16string value;
  if (At(d) == u'"' && Remaining(d)) {
    size_t close = d.text.find(u'"', d.cursor + 1);
    if (close == std::u16string::npos) {
      value = d.text.substr(d.cursor + 1);
      d.cursor = d.text.size();
    } else {
      value = d.text.substr(d.cursor + 1, close - d.cursor - 1);
      d.cursor = close + 1;
    }
  }
  node.attributes[name] = value;
}

void ReadText(XmlDocument& d, XmlNode& node) {
  size_t end = d.text.find(u'<', d.cursor);
  if (end == std::u16string::npos) end = d.text.size();
  node.text = d.text.substr(d.cursor, end - d.cursor);
  TrimTrailingSpace(node.text);
  d.cursor = end;
}

}  // namespace

void TrimTrailingSpace(std::u16string& text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
}

namespace {

// The file's content as the C run time's text mode reads it (CR LF as LF, Ctrl+Z ends it); false
// when it is no regular file, cannot be read, is larger than the setting LauncherXmlLimit or
// yields nothing.
bool ReadTextMode(const std::u16string& path, std::string& bytes) {
  qv::files::OpenedFile file(qv::files::OpenRegularFile(qv::paths::ToPosix(path)));
  if (!file) return false;
  std::optional<std::vector<uint8_t>> raw =
      qv::files::ReadWhole(file.Descriptor(), size_t(std::max(0L, qv::settings::GetInt("LauncherXmlLimit"))));
  if (!raw) return false;
  bytes.clear();
  bytes.reserve(raw->size());
  for (size_t i = 0; i < raw->size() && (*raw)[i] != 0x1A; ++i)
    if (!((*raw)[i] == '\r' && i + 1 < raw->size() && (*raw)[i + 1] == '\n')) bytes += char((*raw)[i]);
  return !bytes.empty();
}

}  // namespace

// Memory too short for the file's text is a file that cannot be read.
bool XmlDocument::Load(const std::u16string& path) try {
  cursor = 0;
  std::string bytes;
  if (!ReadTextMode(path, bytes)) return false;
  std::u16string converted(bytes.size() + 1, u'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), converted.data(), int(converted.size()));
  converted.resize(size_t(std::max(n, 0)));
  text = converted.substr(0, converted.find(u'\0'));
  cursor = 0;
  TrimTrailingSpace(text);
  return true;
} catch (const std::bad_alloc&) {
  text.clear();
  cursor = 0;
  return false;
}

bool SkipXmlComment(XmlDocument& document) {
  if (Remaining(document) < 3) return false;
  return SkipPast(document, u"-->");
}

std::u16string ReadAttributeName(XmlDocument& document) {
  SkipSpace(document);
  std::u16string name;
  if (!IsLetter(At(document)) && At(document) != u'_') return name;
  while (Remaining(document)) {
    char16_t c = At(document);
    if (!IsLetter(c) && !IsDigit(c) && c != u'_' && c != u'-' && c != u':') break;
    name += c;
    ++document.cursor;
  }
  return name;
}

XmlNode ScanToElement(XmlDocument& document) {
  for (;;) {
    SkipSpace(document);
    if (StartsWith(document, u"<?xml") && SkipPast(document, u"?>")) continue;
    if (StartsWith(document, u"<!--") && SkipXmlComment(document)) continue;
    char16_t next = At(document, 1);
    if (Remaining(document) < 2 || (!IsLetter(next) && next != u'_')) {
      document.cursor = document.text.size();
      return XmlNode{};
    }
    return ParseXmlElement(document);
  }
}

XmlNode ParseXmlElement(XmlDocument& document) {
  XmlDocument& d = document;
  XmlNode node;
  Advance(d, 1);  // the "<"
  while (Remaining(d)) {
    char16_t c = At(d);
    if (!IsLetter(c) && c != u':' && c != u'-' && c != u'_' && c != u'.') break;
    node.name += c;
    ++d.cursor;
  }
  if (++d.depth > kMaxDepth) {
    d.cursor = d.text.size();
    --d.depth;
    return node;
  }
  for (;;) {
    if (!Remaining(d)) break;
    SkipSpace(d);
    if (StartsWith(d, u"/>")) {
      Advance(d, 2);
      break;
    }
    if (StartsWith(d, u"</")) {
      // The closing tag's name is not compared: it is passed over by the opening name's length.
      Advance(d, node.name.size() + 2);
      SkipSpace(d);
      Advance(d, 1);
      break;
    }
    if (StartsWith(d, u"<!--") && SkipXmlComment(d)) continue;
    if (At(d) == u'<' && Remaining(d)) {
      node.children.push_back(ScanToElement(d));
      continue;
    }
    if (At(d) == u'>' && Remaining(d)) {
      Advance(d, 1);
      SkipSpace(d);
      if (At(d) != u'<' || !Remaining(d)) ReadText(d, node);
      continue;
    }
    if (!Remaining(d)) break;
    size_t before = d.cursor;
    ReadAttribute(d, node);
    // A character that begins no attribute name is passed over, so the reading always moves on.
    if (d.cursor == before) Advance(d, 1);
  }
  --d.depth;
  return node;
}

bool ReadRuntimePathFromXml(std::u16string& folder) {
  std::u16string path = OwnExecutablePath();
  size_t nameStart = path.find_last_of(u"\\/");
  nameStart = nameStart == std::u16string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind(u'.');
  // A Linux executable usually has no extension: then ".xml" is appended to the whole name.
  path = (dot != std::u16string::npos && dot >= nameStart ? path.substr(0, dot) : path) + u".xml";
  XmlDocument document;
  if (!document.Load(path)) return false;
  XmlNode root = ScanToElement(document);
  if (root.name != u"Application") return false;
  bool found = false;
  for (const XmlNode& child : root.children) {
    if (child.name != u"RuntimePath") continue;
    found = true;
    if (child.text.empty()) continue;
    // A folder that does not fit the 260-character buffer yields no folder, never a cut one.
    folder = child.text.size() < kFolderSize ? child.text : std::u16string();
  }
  return found;
}
