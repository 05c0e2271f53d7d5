// The native document format's record layer, shared by its writer and readers: tags, record heads,
// chains of long payloads, the version word, the stored font description and the DIB size.
#pragma once
#include "windows.h"

#include "document_records.h"
#include "file_stream.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace richpane {

enum : WORD {
  IWD_PROLOGUE0 = 0xC000,
  IWD_PROLOGUE = 0xC001,
  IWD_END = 0xC002,
  IWD_OLDLINE = 0xC003,
  IWD_OLDTEXTRUN = 0xC00A,
  IWD_PROLOGUE2 = 0xC010,
  IWD_FONTCOUNT = 0xC012,
  IWD_FONT = 0xC013,
  IWD_OLDFONT = 0xC014,
  IWD_OLDOBJECTRUN = 0xC018,
  IWD_PARAATTR = 0xC019,
  IWD_LINEKIND = 0xC01B,
  IWD_ENDLINE = 0xC01C,
  IWD_OLDDIB = 0xC01D,
  IWD_OLDFIELDDEF = 0xC021,
  IWD_REFRES = 0xC022,
  IWD_PAGE = 0xC023,
  IWD_OLDDIBCHAIN = 0xC024,
  IWD_COLORS = 0xC025,
  IWD_OLDFIELDNAME = 0xC026,
  IWD_UNITS = 0xC027,
  IWD_INFO = 0xC028,
  IWD_FIELDDEF = 0xC03E,
  IWD_FIELDNAME = 0xC03F,
  IWD_RUN = 0xC040,
  IWD_OBJECTRUN = 0xC041,
  IWD_LINE = 0xC042,
  IWD_AUXTABLE = 0xC043,
  IWD_OLDOBJECT = 0xC046,
  IWD_DIB = 0xC048,
  IWD_DIBCHAIN = 0xC049,
  IWD_PAGEHEADER = 0xC04B,
  IWD_PAGEHEADERCHAIN = 0xC04C,
  IWD_PAGEFOOTER = 0xC04D,
  IWD_PAGEFOOTERCHAIN = 0xC04E,
  IWD_METAFILE = 0xC04F,
  IWD_METAFILECHAIN = 0xC050,
  IWD_SCREENFONT = 0xC051,
  IWD_SCREENRES = 0xC052,
  IWD_OLDRUN = 0xC053,
  // The UTF-16LE form of the character field of the record before it, for characters above U+00FF.
  IWD_WIDETEXT = 0xC054,
  IWD_WIDETEXTCHAIN = 0xC055,
};
inline constexpr WORD IWD_INFOLAST = IWD_INFO + 8;
inline constexpr size_t kRecordMax = 0xFFFF;

// NativeVersion: major in bits 16-31, minor in 8-15, build in 0-7.
inline constexpr DWORD kNativeVersion = 0x000400DF;
constexpr DWORD NativeVersion(WORD major, BYTE minor, BYTE build = 0) {
  return DWORD(major) << 16 | DWORD(minor) << 8 | build;
}
constexpr WORD VersionMajor(DWORD version) { return WORD(version >> 16); }
constexpr BYTE VersionMinor(DWORD version) { return BYTE(version >> 8); }
constexpr BYTE VersionBuild(DWORD version) { return BYTE(version); }
// Field by field: a 1.x bound holds only for major 1; any other bound orders the whole word.
constexpr bool VersionBefore(DWORD version, WORD major, BYTE minor, BYTE build = 0) {
  if (major == 1 && VersionMajor(version) != 1) return false;
  return version < NativeVersion(major, minor, build);
}
enum class NativeReader { TooNew, V1, Current };
constexpr NativeReader ReaderForVersion(DWORD version) {
  if (VersionMajor(version) > 4) return NativeReader::TooNew;
  return VersionBefore(version, 1, 14) ? NativeReader::V1 : NativeReader::Current;
}

// Read failures of the native readers: before anything changed, not a native document, too new,
// and failed after the document was changed.
inline constexpr DWORD kReadFailed = 0xFFFF, kNotNative = 0xFFFC, kTooNew = 0xFFFD, kReadBroken = 0x1FFFF;

// The head record of a native document.
struct NativeHead {
  DWORD lineGroups = 0;
  DWORD version = 0;
  bool hasVersion = false;
  DWORD saveCounter = 0;
  bool hasCounter = false;  // from 1.9 on
};
// Opens the source for reading (a file name, or with `memory` a movable block) and reads its
// head: 0, kReadFailed, kNotNative or kTooNew. On success the stream stands after the head;
// otherwise it is closed.
DWORD OpenNativeDocument(FileStream* stream, const void* source, bool memory, NativeHead* head);

// The font description of IWD_FONT (its first 84 bytes) and IWD_SCREENFONT.
struct FontDescription {
  WORD size;  // quarter points
  SHORT height, width, escapement, orientation, weight;
  BYTE italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  WCHAR face[LF_FACESIZE];
};
static_assert(sizeof(FontDescription) == 84 && offsetof(FontDescription, italic) == 12 &&
              offsetof(FontDescription, face) == 20);
FontDescription DescribeFont(WORD size, const LOGFONTW& font);
LOGFONTW FontOfDescription(const FontDescription& description);

// The 12-byte object head of IWD_OBJECTRUN is the field record's fixed part.
static_assert(sizeof(FieldRecord) == 12);
// Picture record sizes: before 1.22, 1.22 to 1.27, from 1.28.
size_t PictureRecordSize(DWORD version);

inline constexpr uint64_t kPictureBytesMax = 0x7FFFFFFF;

// A piece of a logical payload.
struct Piece {
  const void* data;
  size_t size;
};

bool WriteHead(FileStream* stream, WORD tag, WORD length);
bool WriteRecord(FileStream* stream, WORD tag, std::initializer_list<Piece> pieces);
// One record (at most 65535 bytes) under `tag`, else the chain under `chainTag`.
bool WriteChained(FileStream* stream, WORD tag, WORD chainTag, std::initializer_list<Piece> pieces);
// A record with a character field: binary head pieces, then the characters one byte each, then
// `tail` zero characters; followed by IWD_WIDETEXT when a character is above U+00FF.
bool WriteTextRecord(FileStream* stream, WORD tag, std::initializer_list<Piece> head, const WCHAR* text, size_t count,
                     size_t tail = 0);

bool ReadHead(FileStream* stream, WORD* tag, WORD* length);
bool ReadPayload(FileStream* stream, WORD length, std::vector<BYTE>* payload);
bool SkipPayload(FileStream* stream, WORD length);

// Little-endian fields of a payload, read by copy and bounded by its size.
template <class T>
bool FieldAt(const std::vector<BYTE>& payload, size_t offset, T* value) {
  if (offset > payload.size() || payload.size() - offset < sizeof(T)) return false;
  std::memcpy(value, payload.data() + offset, sizeof(T));
  return true;
}

// The logical payload of a record that may continue in a chain, read across its records.
class ChainReader {
 public:
  // `length` is that of the record whose head was read; continuations carry one of `tags`.
  ChainReader(FileStream* stream, WORD length, bool chained, WORD tag, WORD otherTag);
  bool Read(void* destination, size_t n);
  // The next n bytes into a new movable block that grows as the records arrive (null on failure).
  HGLOBAL ReadBlock(uint64_t n);
  // Everything left of the payload into a new movable block (null on failure or past the limit).
  HGLOBAL ReadRest();
  // True when the payload ended where it was read to; a chain's empty closing record is taken.
  bool Ended();
  // Everything left of the payload, for records that are skipped.
  bool Skip();

 private:
  bool Next();
  FileStream* stream_;
  size_t left_;
  bool more_;
  WORD tag_, otherTag_;
};

}  // namespace richpane
