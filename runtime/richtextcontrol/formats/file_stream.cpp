/*
 * Provides one buffered byte stream over either a file or a movable global memory block. Reads
 * pass through Deliver and writes through Append, and both share a single buffer whose place in
 * the file is bufferOffset, so the stream position is always bufferOffset plus position. For a
 * file, WriteBack empties that buffer before it is refilled or moved; for memory the block itself
 * is the buffer and bufferOffset stays 0. A stream must be opened before use, and closed so that
 * pending file bytes are written.
 */
#include "file_stream.h"

#include "win32/files.h"
#include "win32/memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace richpane {

namespace {

bool IsMemory(const FileStream* stream) { return stream->flags & FileStream::kMemory; }

// Where delivered bytes go: raw bytes, or one zero-extended character per byte.
struct Sink {
  BYTE* raw;
  WCHAR* text;
  void Put(const BYTE* bytes, int32_t count, int32_t at) const {
    // One of the two pointers is set, and raw decides. The index at counts bytes for raw and
    // characters for text, so byte 0xE9 becomes U+00E9.
    if (raw) {
      std::memcpy(raw + at, bytes, size_t(count));
      return;
    }
    for (int32_t i = 0; i < count; ++i) text[at + i] = WCHAR(bytes[i]);
  }
};

// Writes a dirty buffer at its offset and empties it, keeping the stream position; the file is
// left positioned there. False when the write was short.
bool WriteBack(FileStream* stream) {
  // Computed before the fields are reset. With offset 1000, 50 bytes held and position 20, the 50
  // bytes go to 1000 and the file is then placed at 1020. If only 30 were written, it is placed at
  // 1030 and the result is false.
  int32_t at = stream->bufferOffset + stream->position;
  bool whole = true;
  if (stream->flags & FileStream::kDirty) {
    if (_llseek(stream->file, stream->bufferOffset, 0) != stream->bufferOffset) return false;
    UINT written = _lwrite(stream->file, reinterpret_cast<LPCSTR>(stream->buffer), UINT(stream->bytesHeld));
    whole = written == UINT(stream->bytesHeld);
    if (!whole) at = stream->bufferOffset + int32_t(written == UINT(HFILE_ERROR) ? 0 : written);
    stream->flags &= ~FileStream::kDirty;
  }
  stream->bufferOffset = at;
  stream->bytesHeld = 0;
  stream->position = 0;
  // Needed for a clean buffer too: filling it moved the file pointer past the bytes held, not to
  // the stream position.
  return _llseek(stream->file, at, 0) == at && whole;
}

// Empties the buffer (writing it back when dirty) and places the file at `at`.
int32_t SeekFile(FileStream* stream, int32_t at, int origin) {
  // Must come first, since writing back moves the file pointer itself.
  if (!WriteBack(stream)) return -1;
  LONG answer = _llseek(stream->file, at, origin);
  if (answer < 0) return -1;
  stream->bufferOffset = answer;
  return answer;
}

int Deliver(FileStream* stream, Sink sink, int32_t wanted) {
  int32_t done = 0;
  while (done < wanted) {
    if (stream->position < stream->bytesHeld) {
      int32_t take = std::min(wanted - done, stream->bytesHeld - stream->position);
      sink.Put(stream->buffer + stream->position, take, done);
      stream->position += take;
      done += take;
      continue;
    }
    // A memory block has nothing to refill from, so running out fails the read. Bytes delivered
    // before that stay in the destination and the position stays advanced.
    if (IsMemory(stream)) return 0;
    if (!WriteBack(stream)) return 0;
    int32_t rest = wanted - done;
    // A large remainder bypasses the buffer. Text needs a temporary array because each byte widens
    // to a character; raw bytes go straight to their destination.
    if (rest >= FileStream::kCapacity) {
      std::vector<BYTE> widened(sink.raw ? 0 : size_t(rest));
      BYTE* into = sink.raw ? sink.raw + done : widened.data();
      UINT got = _lread(stream->file, into, UINT(rest));
      if (got != UINT(rest)) return 0;
      if (!sink.raw) sink.Put(into, rest, done);
      stream->bufferOffset += rest;
      return 1;
    }
    // Fewer bytes than asked are accepted near the end of the file; the loop delivers them and
    // fails only when a further read brings none.
    UINT got = _lread(stream->file, stream->buffer, FileStream::kCapacity);
    if (got == 0 || got == UINT(HFILE_ERROR)) return 0;
    stream->bytesHeld = int32_t(got);
  }
  return 1;
}

// Grows a written memory block so that n more bytes fit at the position.
bool GrowMemory(FileStream* stream, int32_t n) {
  // With capacity 100, step 100, position 90 and n 300, the choice is between 200 and 390, so 390.
  // bytesHeld keeps data beyond a position that was moved back.
  int32_t size = std::max({stream->capacity + int32_t(stream->growthStep), stream->position + n, stream->bytesHeld});
  // Unlocked so that the block may move, which makes the old buffer pointer invalid. The handle
  // may change as well, so it is stored again in the caller's slot, and the block is locked anew
  // even after a failure, when the old one remains.
  GlobalUnlock(stream->bufferBlock);
  HGLOBAL grown = GlobalReAlloc(stream->bufferBlock, SIZE_T(size), GMEM_MOVEABLE);
  if (grown) stream->bufferBlock = grown;
  *static_cast<HGLOBAL*>(const_cast<void*>(stream->target)) = stream->bufferBlock;
  stream->buffer = static_cast<BYTE*>(GlobalLock(stream->bufferBlock));
  stream->capacity = grown ? size : 0;
  return grown != nullptr;
}

int Append(FileStream* stream, const BYTE* bytes, int32_t n) {
  if (n == 0) return 1;
  // An exact fit already counts as full. A file then takes the bytes directly, after SeekFile has
  // written the earlier ones, which keeps them in order.
  if (n >= stream->capacity - stream->position) {
    if (!IsMemory(stream)) {
      // Straight to the file at the stream position.
      int32_t at = stream->bufferOffset + stream->position;
      if (SeekFile(stream, at, 0) != at) return 0;
      if (_lwrite(stream->file, reinterpret_cast<LPCSTR>(bytes), UINT(n)) != UINT(n)) return 0;
      stream->bufferOffset += n;
      return 1;
    }
    if (!GrowMemory(stream, n)) return 0;
  }
  std::memcpy(stream->buffer + stream->position, bytes, size_t(n));
  stream->position += n;
  // Overwriting in the middle must not shorten the data: with 200 held and position 10, writing 4
  // gives position 14 and still 200 held.
  stream->bytesHeld = std::max(stream->bytesHeld, stream->position);
  stream->flags |= FileStream::kDirty;
  return 1;
}

int32_t OpenMemory(FileStream* stream, uint16_t style) {
  // The mask ignores the sharing bits and the value 2, so 0x42 reads an existing block, whose
  // handle is target itself. Style 1 or OF_CREATE makes a new block, and target is then the
  // address of a handle slot.
  if ((style & 0xFF0D) == 0) {
    HGLOBAL block = static_cast<HGLOBAL>(const_cast<void*>(stream->target));
    BYTE* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (!bytes) return -1;
    stream->sourceBlock = stream->bufferBlock = block;
    stream->source = stream->buffer = bytes;
    // GlobalSize can exceed the size once requested, so a reader may find extra bytes after the
    // real data.
    stream->capacity = stream->bytesHeld = int32_t(std::min<SIZE_T>(GlobalSize(block), INT32_MAX));
    return 0;
  }
  stream->bufferBlock = GlobalAlloc(GMEM_MOVEABLE, FileStream::kCapacity);
  stream->buffer = stream->bufferBlock ? static_cast<BYTE*>(GlobalLock(stream->bufferBlock)) : nullptr;
  if (!stream->buffer) {
    if (stream->bufferBlock) GlobalFree(stream->bufferBlock);
    stream->bufferBlock = nullptr;
    return -1;
  }
  *static_cast<HGLOBAL*>(const_cast<void*>(stream->target)) = stream->bufferBlock;
  return 0;
}

// Opens the file by style; the buffer is already allocated.
bool OpenFileByStyle(FileStream* stream, LPOFSTRUCTW record, uint16_t style, bool release) {
  const WCHAR* name = static_cast<const WCHAR*>(stream->target);
  switch (style & 0xFF0F) {
    case 0:
    case 2: {
      stream->file = OpenFileWide(name, record, style);
      if (stream->file == HFILE_ERROR) return false;
      // The first four bytes are mandatory, so a shorter file does not open; the rest of the
      // buffer may come back partly filled or empty.
      if (_lread(stream->file, stream->buffer, 4) != 4) return false;
      UINT more = _lread(stream->file, stream->buffer + 4, FileStream::kCapacity - 4);
      stream->bytesHeld = 4 + int32_t(more == UINT(HFILE_ERROR) ? 0 : more);
      return true;
    }
    case 4: {
      if (release) return false;
      stream->file = OpenFileWide(name, record, OF_READWRITE);
      if (stream->file == HFILE_ERROR) return false;
      // Starts four bytes before the end, so new output replaces the last four: a file of 1000
      // bytes continues at 996. A shorter file than four bytes makes the seek fail.
      LONG at = _llseek(stream->file, -4, 2);
      stream->bufferOffset = at;
      return at >= 0;
    }
    default: stream->file = OpenFileWide(name, record, style); return stream->file != HFILE_ERROR;
  }
}

}  // namespace

int32_t FileStream::Open(FileStream* stream, const void* target, LPOFSTRUCTW record, uint16_t style, bool memory,
                         bool release) {
  *stream = FileStream{};
  stream->target = target;
  stream->capacity = kCapacity;
  stream->growthStep = kCapacity;
  stream->flags = (memory ? uint32_t(kMemory) : 0u) | (release ? uint32_t(kRelease) : 0u);
  if (memory) return OpenMemory(stream, style);
  stream->bufferBlock = GlobalAlloc(GMEM_MOVEABLE, kCapacity);
  stream->buffer = stream->bufferBlock ? static_cast<BYTE*>(GlobalLock(stream->bufferBlock)) : nullptr;
  // Marks that no file is open yet, so the cleanup below closes a handle only if OpenFileByStyle
  // obtained one before failing.
  stream->file = HFILE_ERROR;
  if (stream->buffer && OpenFileByStyle(stream, record, style, release)) return stream->file;
  if (stream->file != HFILE_ERROR) _lclose(stream->file);
  if (stream->bufferBlock) GlobalFree(stream->bufferBlock);
  *stream = FileStream{};
  return -1;
}

int32_t FileStream::Close(FileStream* stream) {
  int32_t result = 0;
  if (!IsMemory(stream)) {
    result = Flush(stream);
    if (_lclose(stream->file) == HFILE_ERROR) result = -1;
    GlobalUnlock(stream->bufferBlock);
    GlobalFree(stream->bufferBlock);
  } else {
    GlobalUnlock(stream->bufferBlock);
    // kDirty is never cleared on a memory stream, so a block that was written survives for the
    // caller. An unwritten one is freed, and the slot is nulled only if the stream allocated the
    // block, since otherwise target is the handle itself.
    if ((stream->flags & kRelease) && !(stream->flags & kDirty)) {
      GlobalFree(stream->bufferBlock);
      if (!stream->sourceBlock) *static_cast<HGLOBAL*>(const_cast<void*>(stream->target)) = nullptr;
    }
  }
  // The count outlives the reset so that the caller can still learn how many bytes a memory block
  // holds.
  int32_t held = stream->bytesHeld;
  *stream = FileStream{};
  stream->bytesHeld = held;
  return result;
}

int32_t FileStream::Seek(FileStream* stream, int32_t offset, int origin) {
  // Origin 1 counts from the stream position, not the file pointer, which may be ahead of it. An
  // unknown origin leaves -1 and fails.
  int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(stream->bufferOffset) + stream->position : -1;
  if (origin == 2) {
    if (!IsMemory(stream)) return SeekFile(stream, offset, 2);
    base = stream->bytesHeld;
  }
  if (base < 0) return -1;
  int64_t at = base + offset;
  if (at < 0 || at > INT32_MAX) return -1;
  // Inside the buffer only position moves and nothing is written. With offset 1000 and 50 held,
  // 1050 still qualifies and 1051 goes to SeekFile.
  if (IsMemory(stream) || (at >= stream->bufferOffset && at <= int64_t(stream->bufferOffset) + stream->bytesHeld)) {
    stream->position = int32_t(at - stream->bufferOffset);
    return int32_t(at);
  }
  return SeekFile(stream, int32_t(at), 0);
}

int FileStream::Read(FileStream* stream, void* destination, uint16_t n) {
  return Deliver(stream, Sink{static_cast<BYTE*>(destination), nullptr}, n);
}

int FileStream::ReadText(FileStream* stream, WCHAR* destination, uint16_t n) {
  // Writes exactly n characters on success and adds no terminator.
  return Deliver(stream, Sink{nullptr, destination}, n);
}

int FileStream::Write(FileStream* stream, const void* source, uint16_t n) {
  return Append(stream, static_cast<const BYTE*>(source), n);
}

int FileStream::WriteText(FileStream* stream, const WCHAR* source, uint16_t n) {
  // Character fields hold one byte per character; a character above U+00FF has no byte.
  std::vector<BYTE> bytes(n);
  // U+0041 is stored as 0x41, but U+20AC becomes a question mark and reads back as one.
  for (uint16_t i = 0; i < n; ++i) bytes[i] = source[i] > 0xFF ? BYTE('?') : BYTE(source[i]);
  return Append(stream, bytes.data(), n);
}

int32_t FileStream::Flush(FileStream* stream) {
  // Memory has no file behind it and its kDirty must stay set for Close, so it is left alone.
  if (IsMemory(stream) || !(stream->flags & kDirty)) return 0;
  return WriteBack(stream) ? 0 : -1;
}

}  // namespace richpane
