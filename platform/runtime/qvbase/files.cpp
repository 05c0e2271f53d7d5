// The file opener and the text reader and writer.
#include "qvbase.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Opens, probes and deletes files by name, and converts text between UTF-16 and a file's encoding
// piece by piece. The caller's DWORD is the only memory between pieces: the reader packs its
// encoding and a cut character's bytes into it, the writer a pending high surrogate. Reader and
// writer therefore need a state of their own, each starting at 0 and passed to successive calls on
// one file. The open paths answer through one helper, which fills the optional record and sets the
// last error only on failure.
HFILE Answer(LPOFSTRUCTW record, HFILE result, DWORD error, const std::u16string& path) {
  if (record) {
    std::memset(record, 0, sizeof *record);
    record->cBytes = BYTE(std::min<size_t>(sizeof *record, 255));
    record->fFixedDisk = 1;
    record->nErrCode = WORD(error);
    size_t count = std::min<size_t>(path.size(), MAX_PATH - 1);
    std::copy_n(path.begin(), count, record->szPathName);
  }
  if (error) SetLastError(error);
  return result;
}

// ---- the decoder state: bits 0-3 the encoding, 4-5 the count of held bytes, 8-31 the bytes

enum Encoding : DWORD { kUndetected = 0, kAnsi = 1, kUtf8 = 2, kUtf16 = 3 };

struct Decoder {
  Encoding encoding = kUndetected;
  std::string held;  // the start of a character that the last piece cut
};

Decoder Unpack(DWORD state) {
  Decoder d;
  d.encoding = Encoding(state & 0xF);
  for (DWORD i = 0; i < ((state >> 4) & 3); ++i) d.held += char((state >> (8 + 8 * i)) & 0xFF);
  return d;
}

// Two count bits and 24 data bits leave room for at most three held bytes. UTF-8 with E2 82 held
// packs to 2 | 2 << 4 | E2 << 8 | 82 << 16 = 0x0082E222.
DWORD Pack(const Decoder& d) {
  DWORD state = d.encoding | DWORD(d.held.size()) << 4;
  for (size_t i = 0; i < d.held.size(); ++i) state |= DWORD(static_cast<unsigned char>(d.held[i])) << (8 + 8 * i);
  return state;
}

std::string ReadBytes(HFILE file, size_t count) {
  std::string bytes(count, '\0');
  UINT read = count ? _lread(file, bytes.data(), UINT(count)) : 0;
  // A failed read yields no bytes, so the reader takes it for the end of the file.
  bytes.resize(read == UINT(HFILE_ERROR) ? 0 : read);
  return bytes;
}

// A byte-order mark at the start of the file chooses the encoding; other bytes stay data.
Encoding Detect(HFILE file, std::string& bytes) {
  bytes = ReadBytes(file, 3);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    bytes.erase(0, 3);
    return kUtf8;
  }
  if (bytes.rfind("\xFF\xFE", 0) == 0) {
    // The third byte read stays in the text: it is the first half of the first UTF-16 unit.
    bytes.erase(0, 2);
    return kUtf16;
  }
  return kAnsi;
}

// How many leading bytes hold whole characters; the rest waits for the next piece.
size_t WholeCharacters(Encoding encoding, const std::string& bytes) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (encoding == kUtf16) return bytes.size() & ~size_t(1);
  if (encoding == kUtf8) {
    // Steps back over continuation bytes to the last lead byte and compares the length it
    // announces with the bytes present. For a piece ending in E2 82 the lead is 2 back but needs
    // 3, so the piece is cut before E2.
    for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
      size_t at = bytes.size() - back;
      if ((byte(at) & 0xC0) == 0x80) continue;
      size_t length = byte(at) >= 0xF0 ? 4 : byte(at) >= 0xE0 ? 3 : byte(at) >= 0xC0 ? 2 : 1;
      return back < length ? at : bytes.size();
    }
    // Three continuation bytes at the end cannot belong to an unfinished character, so nothing is
    // held back.
    return bytes.size();
  }
  UINT codePage = GetACP();
  // Double-byte text is scanned from the front, because a trail byte can have the value of a lead
  // byte and only the position tells them apart.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (!IsDBCSLeadByteEx(codePage, byte(i))) continue;
    if (i + 1 == bytes.size()) return i;
    ++i;
  }
  return bytes.size();
}

INT Decode(Encoding encoding, const std::string& bytes, WCHAR* out, INT size) {
  if (bytes.empty()) return 0;
  if (encoding == kUtf16) {
    INT count = INT(std::min<size_t>(bytes.size() / 2, size_t(size)));
    std::memcpy(out, bytes.data(), size_t(count) * 2);
    if (bytes.size() % 2 && count < size) out[count++] = 0xFFFD;  // a last odd byte
    return count;
  }
  return MultiByteToWideChar(encoding == kUtf8 ? CP_UTF8 : CP_ACP, 0, bytes.data(), int(bytes.size()), out, size);
}

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }

std::string Encode(INT textCode, const std::u16string& text, bool atStart) {
  if (textCode == QV_TEXT_UTF16LE) {
    std::string bytes = atStart ? "\xFF\xFE" : "";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return bytes;
  }
  if (textCode == QV_TEXT_UTF8) return (atStart ? "\xEF\xBB\xBF" : "") + qv::text::ToUtf8(text);
  UINT codePage = textCode == QV_TEXT_OEM ? CP_OEMCP : CP_ACP;
  // The lengths are explicit, so no terminator is counted or written to the file.
  int size = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(std::max(size, 0)), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace

extern "C" {

HFILE WINAPI OpenFileWide(LPCWSTR fileName, LPOFSTRUCTW record, UINT style) {
  if (!fileName || !*fileName) return Answer(record, HFILE_ERROR, ERROR_INVALID_PARAMETER, u"");
  std::u16string path = qv::paths::FullPath(fileName);
  // Parsing comes before deleting and opening, so with OF_PARSE the file is not touched.
  if (style & OF_PARSE) return Answer(record, 0, 0, path);
  if (style & OF_DELETE)
    return DeleteFileW(path.c_str()) ? Answer(record, 1, 0, path) : Answer(record, HFILE_ERROR, GetLastError(), path);
  DWORD disposition = (style & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE file = CreateFileW(path.c_str(), qv::files::AccessOfStyle(style), qv::files::ShareOfStyle(style), nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Answer(record, HFILE_ERROR, GetLastError(), path);
  // The probe opens with the requested access and share modes, so a sharing conflict counts as a
  // failure too.
  if (style & OF_EXIST) {
    CloseHandle(file);
    return Answer(record, 1, 0, path);
  }
  return Answer(record, HFILE(reinterpret_cast<intptr_t>(file)), 0, path);
}

INT WINAPI ReadFileText(HANDLE, UINT64, HFILE file, WCHAR* buffer, INT maxChars, DWORD, DWORD* state, DWORD flags) {
  if (!buffer || !state || maxChars < 2) return 0;  // room for a surrogate pair
  Decoder d = Unpack(*state);
  std::string bytes = d.held;
  if (d.encoding == kUndetected) {
    std::string first;
    d.encoding = (flags & 1) ? Detect(file, first) : kAnsi;
    bytes += first;
  }
  // One byte gives at most one unit, two bytes for UTF-16.
  size_t wanted = size_t(maxChars) * (d.encoding == kUtf16 ? 2 : 1);
  bool atEnd = false;
  size_t whole = 0;
  // Goes on until there is a whole character, since an answer of 0 would tell the caller that the
  // file has ended.
  do {
    // At least one byte is requested even when enough are held, because only an empty read shows
    // the end.
    std::string more = ReadBytes(file, bytes.size() < wanted ? wanted - bytes.size() : 1);
    atEnd = more.empty();
    bytes += more;
    // At the end nothing can complete a cut character, so its bytes go to the decoder as they are.
    whole = atEnd ? bytes.size() : WholeCharacters(d.encoding, bytes);
  } while (whole == 0 && !atEnd);
  if (whole > wanted) {  // held and mark bytes came on top: keep to what the buffer takes
    size_t fits = WholeCharacters(d.encoding, bytes.substr(0, wanted));
    // With maxChars 2, held F0 9F 98 and a new 80 make four bytes, over the two wanted. The first
    // two hold no whole character, so all four are decoded, into one surrogate pair.
    if (fits) whole = fits;
  }
  d.held = bytes.substr(whole);
  bytes.resize(whole);
  *state = Pack(d);
  return Decode(d.encoding, bytes, buffer, maxChars);
}

BOOL WINAPI WriteFileText(HANDLE, HFILE file, const WCHAR* text, INT count, DWORD* state, DWORD, INT textCode) {
  if (textCode != QV_TEXT_ANSI && textCode != QV_TEXT_OEM && textCode != QV_TEXT_UTF16LE && textCode != QV_TEXT_UTF8)
    return FALSE;
  if (!text && count != 0) return FALSE;
  std::u16string units;
  if (state && IsHighSurrogate(WCHAR(*state))) units += WCHAR(*state);
  if (text) units.append(text, count < 0 ? qv::text::Length(text) : size_t(count));
  if (state) *state = 0;
  // A surrogate pair split between calls must be encoded together, so a final high surrogate waits
  // in the state: D83D at the end of one piece joins DE00 at the start of the next.
  if (state && !units.empty() && IsHighSurrogate(units.back())) {
    *state = units.back();
    units.pop_back();
  }
  // Nothing is written yet, not even a mark; the mark goes out with the first units.
  if (units.empty()) return TRUE;
  // Seeking by 0 from the current position reports the position without moving it.
  std::string bytes = Encode(textCode, units, _llseek(file, 0, FILE_CURRENT) == 0);
  return _lwrite(file, bytes.data(), UINT(bytes.size())) == bytes.size();
}

}  // extern "C"
