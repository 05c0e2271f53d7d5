// The buffered byte stream of one load or save, over a file or a movable global memory block.
// Numbers and records pass as raw bytes; text passes one byte per 16-bit character.
#pragma once
#include "windows.h"

#include "qvbase.h"

#include <cstdint>

namespace richpane {

struct FileStream {
  enum : uint32_t { kDirty = 0x1, kMemory = 0x2, kRelease = 0x4 };
  static constexpr int32_t kCapacity = 4096;

  HGLOBAL bufferBlock = nullptr;
  HGLOBAL sourceBlock = nullptr;
  int32_t file = 0;
  const void* target = nullptr;
  BYTE* buffer = nullptr;
  BYTE* source = nullptr;
  int32_t capacity = 0;
  uint16_t growthStep = 0;
  int32_t bytesHeld = 0;
  int32_t position = 0;
  int32_t bufferOffset = 0;
  uint32_t flags = 0;

  // target: the file name (const WCHAR*), the block to read (HGLOBAL), or the caller's
  // HGLOBAL slot of a written memory stream. Answers the file handle, 0 for memory, -1.
  static int32_t Open(FileStream* stream, const void* target, LPOFSTRUCTW record, uint16_t style, bool memory,
                      bool release);
  static int32_t Close(FileStream* stream);
  static int32_t Seek(FileStream* stream, int32_t offset, int origin);
  static int Read(FileStream* stream, void* destination, uint16_t n);
  static int ReadText(FileStream* stream, WCHAR* destination, uint16_t n);
  static int Write(FileStream* stream, const void* source, uint16_t n);
  static int WriteText(FileStream* stream, const WCHAR* source, uint16_t n);
  static int32_t Flush(FileStream* stream);
};

}  // namespace richpane
