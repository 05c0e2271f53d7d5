// The native format's record layer over arbitrary bytes held in a memory block: the head, then
// every record skipped or, for the chained kinds, joined across its chain into a block. Every
// read stays inside the block and the walk ends.
#include "native_records.h"

#include "win32/memory.h"

#include <cstdlib>
#include <cstring>

using namespace richpane;

namespace {

// The part of a chained payload before its data: picture record and size word, or a count.
size_t FixedPart(WORD tag) {
  switch (tag) {
    case IWD_DIB:
    case IWD_DIBCHAIN:
    case IWD_METAFILE:
    case IWD_METAFILECHAIN: return sizeof(PictureObject) + 4;
    case IWD_PAGEHEADER:
    case IWD_PAGEHEADERCHAIN:
    case IWD_PAGEFOOTER:
    case IWD_PAGEFOOTERCHAIN: return 4;
    default: return 0;
  }
}

bool Chained(WORD tag) {
  return tag == IWD_DIBCHAIN || tag == IWD_METAFILECHAIN || tag == IWD_PAGEHEADERCHAIN || tag == IWD_PAGEFOOTERCHAIN ||
         tag == IWD_WIDETEXTCHAIN;
}

bool Record(FileStream* stream, WORD tag, WORD length) {
  size_t fixed = FixedPart(tag);
  if (!fixed && !Chained(tag)) return SkipPayload(stream, length);
  bool header = tag >= IWD_PAGEHEADER && tag <= IWD_PAGEFOOTERCHAIN;
  ChainReader chain(stream, length, Chained(tag), header ? IWD_PAGEHEADERCHAIN : tag,
                    header ? IWD_PAGEFOOTERCHAIN : tag);
  BYTE head[sizeof(PictureObject) + 4];
  if (fixed && !chain.Read(head, fixed)) return false;
  DWORD count = 0;
  std::memcpy(&count, head + fixed - 4, fixed ? 4 : 0);
  HGLOBAL block = chain.ReadBlock(count);
  bool whole = block && chain.Ended();
  if (block) GlobalFree(block);
  return whole || chain.Skip();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t live = qv::memory::LiveBlocks();
  HGLOBAL source = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (size) std::memcpy(GlobalLock(source), data, size), GlobalUnlock(source);
  FileStream stream;
  NativeHead head;
  if (OpenNativeDocument(&stream, source, true, &head) == 0) {
    WORD tag, length;
    for (int records = 0; records < 100000 && ReadHead(&stream, &tag, &length) && tag != IWD_END; ++records)
      if (!Record(&stream, tag, length)) break;
    FileStream::Close(&stream);
  }
  GlobalFree(source);
  if (qv::memory::LiveBlocks() != live) std::abort();
  return 0;
}
