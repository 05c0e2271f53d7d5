/*
 * Puts records on a stream and takes them off again: a four-byte head of tag and 16-bit length,
 * then that many payload bytes. Writers total their pieces first, because the length precedes the
 * data. A payload over 65535 bytes becomes a chain, in which a full record means that another
 * follows, and ChainReader relies on that rule to find the end. Failure is reported by return
 * value, and the stream may then stand inside a record.
 */
#include "native_records.h"

#include "win32/memory.h"

#include <algorithm>

namespace richpane {

// Keeps the low 16 bits of the five LONG fields, so a value outside -32768 to 32767 does not
// survive the round trip through FontOfDescription.
FontDescription DescribeFont(WORD size, const LOGFONTW& font) {
  FontDescription d{};
  d.size = size;
  d.height = SHORT(font.lfHeight);
  d.width = SHORT(font.lfWidth);
  d.escapement = SHORT(font.lfEscapement);
  d.orientation = SHORT(font.lfOrientation);
  d.weight = SHORT(font.lfWeight);
  d.italic = font.lfItalic;
  d.underline = font.lfUnderline;
  d.strikeOut = font.lfStrikeOut;
  d.charSet = font.lfCharSet;
  d.outPrecision = font.lfOutPrecision;
  d.clipPrecision = font.lfClipPrecision;
  d.quality = font.lfQuality;
  d.pitchAndFamily = font.lfPitchAndFamily;
  std::memcpy(d.face, font.lfFaceName, sizeof d.face);
  return d;
}

LOGFONTW FontOfDescription(const FontDescription& d) {
  LOGFONTW font{};
  font.lfHeight = d.height;
  font.lfWidth = d.width;
  font.lfEscapement = d.escapement;
  font.lfOrientation = d.orientation;
  font.lfWeight = d.weight;
  font.lfItalic = d.italic;
  font.lfUnderline = d.underline;
  font.lfStrikeOut = d.strikeOut;
  font.lfCharSet = d.charSet;
  font.lfOutPrecision = d.outPrecision;
  font.lfClipPrecision = d.clipPrecision;
  font.lfQuality = d.quality;
  font.lfPitchAndFamily = d.pitchAndFamily;
  std::memcpy(font.lfFaceName, d.face, sizeof d.face);
  // The stored face may fill all 32 characters without a terminator; this ends the name after at
  // most 31.
  font.lfFaceName[LF_FACESIZE - 1] = 0;
  return font;
}

// The 1.x bounds match major 1 alone: 1.20 gives 32 and 1.25 gives 40, while 4.0 and the version 0
// of a head without a version word give sizeof(PictureObject).
size_t PictureRecordSize(DWORD version) {
  if (VersionBefore(version, 1, 22)) return 32;
  return VersionBefore(version, 1, 28) ? 40 : sizeof(PictureObject);
}

bool WriteHead(FileStream* stream, WORD tag, WORD length) {
  WORD head[2] = {tag, length};
  return FileStream::Write(stream, head, sizeof head) == 1;
}

namespace {

size_t Total(std::initializer_list<Piece> pieces) {
  size_t total = 0;
  for (const Piece& piece : pieces) total += piece.size;
  return total;
}

// The WORD cast loses nothing because callers have checked the total against kRecordMax. Empty
// pieces are passed over, so a piece of size 0 may have a null pointer.
bool WritePieces(FileStream* stream, std::initializer_list<Piece> pieces) {
  for (const Piece& piece : pieces)
    if (piece.size && FileStream::Write(stream, piece.data, WORD(piece.size)) != 1) return false;
  return true;
}

// Writes `n` bytes in calls the 16-bit count allows.
bool WriteBytes(FileStream* stream, const BYTE* bytes, size_t n) {
  while (n) {
    WORD part = WORD(std::min<size_t>(n, 0xF000));
    if (FileStream::Write(stream, bytes, part) != 1) return false;
    bytes += part, n -= part;
  }
  return true;
}

}  // namespace

bool WriteRecord(FileStream* stream, WORD tag, std::initializer_list<Piece> pieces) {
  size_t total = Total(pieces);
  return total <= kRecordMax && WriteHead(stream, tag, WORD(total)) && WritePieces(stream, pieces);
}

bool WriteChained(FileStream* stream, WORD tag, WORD chainTag, std::initializer_list<Piece> pieces) {
  size_t total = Total(pieces);
  if (total <= kRecordMax) return WriteRecord(stream, tag, pieces);
  const Piece* piece = pieces.begin();
  size_t used = 0;  // of *piece
  // Ends on the first record that is not full. 65536 bytes give records of 65535 and 1; 131070
  // give two full ones and an empty third, without which a reader would expect more.
  for (size_t left = total;;) {
    WORD length = WORD(std::min(left, kRecordMax));
    if (!WriteHead(stream, chainTag, length)) return false;
    for (size_t part = length; part;) {
      size_t take = std::min(part, piece->size - used);
      if (!WriteBytes(stream, static_cast<const BYTE*>(piece->data) + used, take)) return false;
      part -= take, used += take;
      if (used == piece->size) ++piece, used = 0;
      while (piece != pieces.end() && piece->size == 0) ++piece;
    }
    left -= length;
    if (length < kRecordMax) return true;
  }
}

bool WriteTextRecord(FileStream* stream, WORD tag, std::initializer_list<Piece> head, const WCHAR* text, size_t count,
                     size_t tail) {
  size_t total = Total(head) + count + tail;
  if (total > kRecordMax || !WriteHead(stream, tag, WORD(total)) || !WritePieces(stream, head)) return false;
  if (count && FileStream::WriteText(stream, text, WORD(count)) != 1) return false;
  static constexpr WCHAR zeros[2] = {};
  // `zeros` holds two characters, so tail must not exceed 2.
  if (tail && FileStream::WriteText(stream, zeros, WORD(tail)) != 1) return false;
  // Characters above U+00FF do not fit the byte form, so the whole text follows again in 16 bits,
  // without the tail. At 40000 characters that is 80000 bytes, a chain of 65535 and 14465.
  if (std::none_of(text, text + count, [](WCHAR c) { return c > 0xFF; })) return true;
  return WriteChained(stream, IWD_WIDETEXT, IWD_WIDETEXTCHAIN, {{text, count * sizeof(WCHAR)}});
}

bool ReadHead(FileStream* stream, WORD* tag, WORD* length) {
  WORD head[2];
  if (FileStream::Read(stream, head, sizeof head) != 1) return false;
  *tag = head[0], *length = head[1];
  return true;
}

bool ReadPayload(FileStream* stream, WORD length, std::vector<BYTE>* payload) {
  payload->resize(length);
  return length == 0 || FileStream::Read(stream, payload->data(), length) == 1;
}

bool SkipPayload(FileStream* stream, WORD length) {
  int32_t at = FileStream::Seek(stream, 0, 1);
  return at >= 0 && FileStream::Seek(stream, length, 1) == at + length;
}

namespace {

DWORD ReadPrologue(FileStream* stream, WORD length, NativeHead* head) {
  std::vector<BYTE> payload;
  // The line group count is required; the other fields depend on the payload's length, so an
  // 8-byte head has a version but no counter.
  if (!ReadPayload(stream, length, &payload) || !FieldAt(payload, 0, &head->lineGroups)) return kReadFailed;
  head->hasVersion = FieldAt(payload, 4, &head->version);
  if (!head->hasVersion) head->version = 0;
  if (VersionMajor(head->version) > 4) return kTooNew;
  WORD major = VersionMajor(head->version);
  if (major > 1 || (major == 1 && VersionMinor(head->version) >= 9))
    head->hasCounter = FieldAt(payload, 8, &head->saveCounter);
  return 0;
}

}  // namespace

DWORD OpenNativeDocument(FileStream* stream, const void* source, bool memory, NativeHead* head) {
  OFSTRUCTW record{};
  *head = NativeHead{};
  if (FileStream::Open(stream, source, &record, OF_READ | OF_SHARE_DENY_NONE, memory, false) == -1) return kReadFailed;
  WORD tag, length;
  DWORD result = kReadFailed;
  if (ReadHead(stream, &tag, &length)) {
    if (tag == IWD_PROLOGUE0) result = SkipPayload(stream, length) ? 0 : kReadFailed;
    else if (tag == IWD_PROLOGUE || tag == IWD_PROLOGUE2) result = ReadPrologue(stream, length, head);
    else result = kNotNative;
  }
  if (result) FileStream::Close(stream);
  return result;
}

// A record outside a chain ends at its own length, even at exactly 65535 bytes; in a chain that
// length promises a successor.
ChainReader::ChainReader(FileStream* stream, WORD length, bool chained, WORD tag, WORD otherTag)
    : stream_(stream), left_(length), more_(chained && length == kRecordMax), tag_(tag), otherTag_(otherTag) {}

// Call it with left_ at 0, or unread bytes would be taken for a head. On failure more_ keeps its
// value, which ReadRest uses to tell a broken chain from a finished one.
bool ChainReader::Next() {
  WORD tag, length;
  if (!more_ || !ReadHead(stream_, &tag, &length) || (tag != tag_ && tag != otherTag_)) return false;
  left_ = length;
  more_ = length == kRecordMax;
  return true;
}

bool ChainReader::Read(void* destination, size_t n) {
  BYTE* into = static_cast<BYTE*>(destination);
  // A field may straddle records: 12 bytes with 5 left take 5, open the next record and take 7.
  // After a failure the destination may be partly filled.
  while (n) {
    if (left_ == 0 && !Next()) return false;
    WORD part = WORD(std::min(n, left_));
    if (part && FileStream::Read(stream_, into, part) != 1) return false;
    into += part, n -= part, left_ -= part;
  }
  return true;
}

HGLOBAL ChainReader::ReadBlock(uint64_t n) {
  if (n > kPictureBytesMax) return nullptr;
  // Never more than the records delivered so far: a hostile size cannot make a large block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(std::clamp<uint64_t>(n, 1, kRecordMax)));
  for (uint64_t done = 0; block && done < n;) {
    if (left_ == 0 && !Next()) break;
    size_t part = size_t(std::min<uint64_t>(n - done, left_));
    if (GlobalSize(block) < done + part) {
      uint64_t size = std::min<uint64_t>(n, std::max<uint64_t>(done + part, 2 * GlobalSize(block)));
      HGLOBAL grown = GlobalReAlloc(block, SIZE_T(size), GMEM_MOVEABLE);
      // The old block stays valid when growing fails, and is freed below.
      if (!grown) break;
      block = grown;
    }
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    bool read = Read(bytes + done, part);
    GlobalUnlock(block);
    if (!read) break;
    done += part;
    if (done == n) return block;
  }
  // A request for 0 bytes skips the loop and succeeds with the one-byte block, because null means
  // failure.
  if (block && n == 0) return block;
  if (block) GlobalFree(block);
  return nullptr;
}

HGLOBAL ChainReader::ReadRest() {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1);
  for (uint64_t done = 0; block;) {
    // A chain that breaks off leaves more_ set, so that case and an empty rest both end in null.
    if (left_ == 0 && (!more_ || !Next())) {
      if (more_ || done == 0) break;
      return block;
    }
    if (done + left_ > kPictureBytesMax) break;
    HGLOBAL grown = GlobalReAlloc(block, SIZE_T(done + left_), GMEM_MOVEABLE);
    if (!grown) break;
    block = grown;
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    size_t part = left_;
    bool read = Read(bytes + done, part);
    GlobalUnlock(block);
    if (!read) break;
    done += part;
  }
  if (block) GlobalFree(block);
  return nullptr;
}

// After a full record the end is proved by an empty one, whose head this call consumes; call it
// once, after the last read.
bool ChainReader::Ended() {
  if (left_ != 0) return false;
  if (!more_) return true;
  return Next() && left_ == 0;
}

bool ChainReader::Skip() {
  for (;;) {
    if (left_ && !SkipPayload(stream_, WORD(left_))) return false;
    left_ = 0;
    if (!more_) return true;
    if (!Next()) return false;
  }
}

}  // namespace richpane
