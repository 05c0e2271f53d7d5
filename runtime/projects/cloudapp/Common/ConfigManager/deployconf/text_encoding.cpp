#include "text_encoding.h"

#include "win32/codepages.h"

#include <climits>

namespace deployconf {

std::string Utf16ToUtf8(const std::u16string& text) {
  if (text.size() > size_t(INT_MAX)) return {};
  const int length = int(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string result(size_t(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), size, nullptr, nullptr) != size)
    result.clear();
  return result;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  if (text.size() > size_t(INT_MAX)) return {};
  const int length = int(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::u16string result(size_t(size), u'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), size) != size) result.clear();
  return result;
}

std::string Utf16ToAnsi(const std::u16string& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::string buffer(size_t(size) + 1, '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer.data(), size, nullptr, nullptr);
  return buffer.c_str();
}

std::u16string AnsiToUtf16(const char* text) {
  if (!text || !*text) return {};
  const int count = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (count == 0) return {};
  std::u16string buffer(size_t(count) + 1, u'\0');
  const int converted = MultiByteToWideChar(CP_ACP, 0, text, -1, buffer.data(), count);
  if (converted > 0) buffer[size_t(converted)] = 0;
  return buffer.c_str();
}

}  // namespace deployconf
