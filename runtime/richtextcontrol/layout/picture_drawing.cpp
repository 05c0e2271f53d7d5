/*
 * Converts pictures between bitmaps, packed DIBs, metafiles and .BMP files, and draws picture
 * objects into their line. DIB handles passed in are read through one scoped lock that checks
 * header and size first, so a block that fails the check gives null, zero or plain background.
 * Drawing a segment places the picture's box on the line, narrows the clip, paints a DIB, metafile
 * or placeholder, fills what the picture leaves free and puts the clip back. The clip region lives
 * in the edit state and is reused by each segment, so clipping and restoring must come in pairs,
 * in that order.
 */
#include "picture_drawing.h"

#include "engine_shared.h"
#include "pictures.h"
#include "qvbase.h"
#include "sizing_frame.h"
#include "text_heap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace richpane {

namespace {

// The drawing layer's bitmap limits.
constexpr LONGLONG kMaxSide = 65536, kMaxPixels = LONGLONG(1) << 28;
constexpr DWORD kCoreHeader = 12, kInfoHeader = 40;
constexpr UINT kBmpPiece = 32768;
constexpr WORD kPlaceholders = 0x0800;

// Depths above 8 bits carry their colours in the pixels and get 0 entries here.
DWORD EntriesByBits(WORD bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// The rows of a DIB: 4-byte aligned, 64-bit so that no size wraps.
ULONGLONG ImageBytes(LONGLONG width, LONGLONG height, WORD bits) {
  // Rounds each row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) >> 5
  // is 8 units, so 32 bytes with 2 of padding.
  return ULONGLONG((bits * width + 31) >> 5) * 4 * ULONGLONG(height);
}

// What a packed DIB's header says, whatever its form.
struct DibShape {
  DWORD headerSize;
  LONGLONG width, height;
  WORD planes, bits;
  DWORD compression, colours;
  DWORD bitsOffset;  // header, masks and colour table
};

// Reads only what `size` covers and leaves `out` untouched on failure. It settles where the bits
// begin; whether they fit in the block is left to ShapeFits.
bool ReadShape(const BYTE* p, SIZE_T size, DibShape* out) {
  if (size < sizeof(DWORD)) return false;
  DibShape s{};
  std::memcpy(&s.headerSize, p, sizeof(DWORD));
  if (s.headerSize == kCoreHeader && size >= kCoreHeader) {
    BITMAPCOREHEADER h;
    std::memcpy(&h, p, sizeof h);
    s = {kCoreHeader, h.bcWidth, h.bcHeight, h.bcPlanes, h.bcBitCount, BI_RGB, EntriesByBits(h.bcBitCount), 0};
    // Core colour entries are 3 bytes, not 4: a 4-bit image has its bits at 12 + 3 * 16 = 60.
    s.bitsOffset = kCoreHeader + 3 * s.colours;
  } else if (s.headerSize >= kInfoHeader && s.headerSize <= size) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    s = {s.headerSize,
         h.biWidth,
         h.biHeight,
         h.biPlanes,
         h.biBitCount,
         h.biCompression,
         h.biClrUsed ? h.biClrUsed : EntriesByBits(h.biBitCount),
         0};
    // With a plain 40-byte header the three colour masks follow it as 12 extra bytes; longer
    // headers hold them inside their own size.
    DWORD masks = s.compression == BI_BITFIELDS && s.headerSize == kInfoHeader ? 12 : 0;
    // Bounding the entry count before the multiplication keeps the table small: a 4-bit image may
    // name at most 16 colours, deeper ones 256.
    if (s.colours > std::min<DWORD>(256, s.bits < 9 ? 1u << s.bits : 256)) return false;
    s.bitsOffset = s.headerSize + masks + 4 * s.colours;
  } else {
    return false;
  }
  *out = s;
  return true;
}

bool ValidDepth(WORD bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The extent is tested before ImageBytes is called, so only positive, bounded sides reach its
// unsigned arithmetic. A negative height, which marks a top-down DIB, is refused; the code that
// flips source rows relies on bottom-up images.
bool ShapeFits(const DibShape& s, SIZE_T size) {
  bool depth = ValidDepth(s.bits);
  bool compression = s.compression == BI_RGB || (s.compression == BI_BITFIELDS && (s.bits == 16 || s.bits == 32));
  bool extent =
      s.width >= 1 && s.height >= 1 && s.width <= kMaxSide && s.height <= kMaxSide && s.width * s.height <= kMaxPixels;
  return s.planes == 1 && depth && compression && extent &&
         ULONGLONG(s.bitsOffset) + ImageBytes(s.width, s.height, s.bits) <= size;
}

// A checked DIB, locked for the scope.
class LockedDib {
 public:
  // A null handle, a failed lock and a failed check all end with a null pointer, which the bool
  // operator reports. The block is unlocked at once when the check fails, so the destructor
  // unlocks only what is still held.
  explicit LockedDib(HGLOBAL dib) : dib_(dib) {
    if (!dib) return;
    SIZE_T size = GlobalSize(dib);
    p_ = static_cast<BYTE*>(GlobalLock(dib));
    if (p_ && !(ReadShape(p_, size, &shape_) && ShapeFits(shape_, size))) {
      GlobalUnlock(dib);
      p_ = nullptr;
    }
  }
  ~LockedDib() {
    if (p_) GlobalUnlock(dib_);
  }
  LockedDib(const LockedDib&) = delete;
  LockedDib& operator=(const LockedDib&) = delete;
  explicit operator bool() const { return p_ != nullptr; }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(p_); }
  // Valid only while the object lives and tests true; without a lock there is no base pointer to
  // add to.
  const BYTE* Bits() const { return p_ + shape_.bitsOffset; }
  const DibShape& Shape() const { return shape_; }

 private:
  HGLOBAL dib_;
  BYTE* p_ = nullptr;
  DibShape shape_{};
};

}  // namespace

// Prefers the fixed DC, then the supplied one, and borrows from the window last. Each call needs a
// matching ReleaseDrawing.
HDC DrawingDc(HWND window, const EditState* s) {
  if ((s->windowFlags & kWindowFixedDc) && s->fixedPaintDc) return s->fixedPaintDc;
  return s->suppliedPaintDc ? s->suppliedPaintDc : GetDC(window);
}

void ReleaseDrawing(HWND window, const EditState* s, HDC dc) {
  // Only a DC that matches neither stored handle came from GetDC, so the state's two handles must
  // not change between the calls.
  if (dc != s->fixedPaintDc && dc != s->suppliedPaintDc) ReleaseDC(window, dc);
}

bool IsUsableDib(HGLOBAL dib) { return bool(LockedDib(dib)); }

// Counts header, masks, table and rows from the header, since GlobalSize may report a rounded-up
// block. The result is 0 for a DIB that fails the check.
SIZE_T CheckedDibSize(HGLOBAL dib) {
  LockedDib checked(dib);
  if (!checked) return 0;
  const DibShape& s = checked.Shape();
  return SIZE_T(s.bitsOffset + ImageBytes(s.width, s.height, s.bits));
}

// Bytes of the colour table alone, without bit masks. A zero biClrUsed means the full table of the
// depth, so 8 bits give 1024. The count is not bounded here; the callers in this file pass headers
// filled by GDI or already checked.
DWORD DibColorTableSize(const BITMAPINFOHEADER* header) {
  if (header->biSize == kCoreHeader) {
    BITMAPCOREHEADER core;
    std::memcpy(&core, header, sizeof core);
    return 3 * EntriesByBits(core.bcBitCount);
  }
  return 4 * (header->biClrUsed ? header->biClrUsed : EntriesByBits(header->biBitCount));
}

// Copies through two memory DCs and returns a bitmap the caller must delete, or null. The source
// must not be selected into another DC, because GDI allows a bitmap in only one at a time.
HBITMAP CopyBitmap(HWND window, const EditState* state, HBITMAP bitmap) {
  HDC drawing = DrawingDc(window, state);
  HDC source = CreateCompatibleDC(drawing), target = CreateCompatibleDC(drawing);
  ReleaseDrawing(window, state, drawing);
  HBITMAP copy = nullptr;
  BITMAP description{};
  if (source && target && GetObjectW(bitmap, sizeof description, &description)) {
    // Cleared so that the new bitmap is made from the dimensions alone; the pixels come from the
    // BitBlt.
    description.bmBits = nullptr;
    copy = CreateBitmapIndirect(&description);
    if (copy) {
      HGDIOBJ oldSource = SelectObject(source, bitmap), oldTarget = SelectObject(target, copy);
      BitBlt(target, 0, 0, description.bmWidth, description.bmHeight, source, 0, 0, SRCCOPY);
      SelectObject(source, oldSource);
      SelectObject(target, oldTarget);
    }
  }
  if (source) DeleteDC(source);
  if (target) DeleteDC(target);
  return copy;
}

// Asks GDI twice: first without a buffer to learn the image size, then, with the block grown to
// header, table and rows, for the pixels. The caller owns the returned block.
HGLOBAL DibFromBitmap(HBITMAP bitmap) {
  BITMAP description{};
  if (!bitmap || !GetObjectW(bitmap, sizeof description, &description)) return nullptr;
  WORD bits = WORD(description.bmPlanes * description.bmBitsPixel);
  // Header plus full colour table, such as 40 + 4 * 256 = 1064 for 8 bits.
  SIZE_T room = bits == 1 ? 48 : bits == 4 ? 104 : bits == 8 ? 1064 : 40;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, room);
  if (!block) return nullptr;
  HDC screen = GetDC(nullptr);
  HPALETTE previous = SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
  RealizePalette(screen);
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  *header = BITMAPINFOHEADER{kInfoHeader, description.bmWidth, description.bmHeight, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
  GetDIBits(screen, bitmap, 0, UINT(description.bmHeight), nullptr, reinterpret_cast<BITMAPINFO*>(header),
            DIB_RGB_COLORS);
  // If GDI left the size at zero it is worked out from the rows, with half as much again for a
  // compressed format.
  if (header->biSizeImage == 0) {
    ULONGLONG image = ImageBytes(header->biWidth, header->biHeight, header->biBitCount);
    header->biSizeImage = DWORD(header->biCompression ? image * 3 / 2 : image);
  }
  // The header is copied out because the block is unlocked and may move when it grows.
  BITMAPINFOHEADER filled = *header;
  GlobalUnlock(block);
  HGLOBAL grown = GlobalReAlloc(block, kInfoHeader + DibColorTableSize(&filled) + filled.biSizeImage,
                                GMEM_MOVEABLE | GMEM_ZEROINIT);
  bool done = false;
  // A failed GlobalReAlloc leaves the old block valid, so `block` still names what has to be freed
  // at the end.
  if (grown) {
    block = grown;
    auto* info = static_cast<BYTE*>(GlobalLock(block));
    done = GetDIBits(screen, bitmap, 0, UINT(filled.biHeight), info + kInfoHeader + DibColorTableSize(&filled),
                     reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS) != 0;
    GlobalUnlock(block);
  }
  SelectPalette(screen, previous, FALSE);
  ReleaseDC(nullptr, screen);
  if (done) return block;
  GlobalFree(block);
  return nullptr;
}

HBITMAP BitmapFromDib(HGLOBAL dib) {
  LockedDib locked(dib);
  if (!locked) return nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap =
      CreateDIBitmap(screen, &locked.Info()->bmiHeader, CBM_INIT, locked.Bits(), locked.Info(), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

int StretchDib(HDC dc, int x, int y, int width, int height, HGLOBAL dib, int sx, int sy, int sw, int sh) {
  LockedDib locked(dib);
  if (!locked) return 0;
  // `sy` counts from the top while the source rows of a bottom-up DIB count from the bottom:
  // height 100, sy 10 and sh 30 start at row 60.
  int fromBottom = int(locked.Shape().height) - sy - sh;
  return StretchDIBits(dc, x, y, width, height, sx, fromBottom, sw, sh, locked.Bits(), locked.Info(), DIB_RGB_COLORS,
                       SRCCOPY);
}

namespace {

// The window extent of the first META_SETWINDOWEXT record, walking only inside the bits.
SIZE WindowExtentOf(const std::vector<BYTE>& bits) {
  auto u16 = [&bits](size_t at) { return WORD(bits[at] | bits[at + 1] << 8); };
  auto u32 = [&u16](size_t at) { return DWORD(u16(at) | DWORD(u16(at + 2)) << 16); };
  // 18 bytes is the metafile header; anything shorter has no fields to read.
  if (bits.size() < 18) return {0, 0};
  // Metafile sizes are in 16-bit words, hence the doubling, and the stated size is cut to the
  // bytes really present.
  size_t end = std::min<size_t>(bits.size(), size_t(u32(6)) * 2);
  for (size_t at = size_t(u16(2)) * 2; at + 6 <= end;) {
    size_t record = size_t(u32(at)) * 2;
    // A record has at least 6 bytes, its size and function number. Stopping at less also ends the
    // walk on a zero size, which would never advance.
    if (record < 6 || at + record > end) break;
    // The parameters are stored y first, so the width is the later word.
    if (u16(at + 4) == 0x020C) return record >= 10 ? SIZE{u16(at + 8), u16(at + 6)} : SIZE{0, 0};
    at += record;
  }
  return {0, 0};
}

}  // namespace

// Builds a METAFILEPICT block around a copy of the metafile, leaving the original to the caller.
// On success the caller owns both the block and the new metafile inside it.
HGLOBAL RebuildMetafile(HMETAFILE metafile, LONG width, LONG height) {
  UINT size = metafile ? GetMetaFileBitsEx(metafile, 0, nullptr) : 0;
  std::vector<BYTE> bits(size);
  if (!size || GetMetaFileBitsEx(metafile, size, bits.data()) != size) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
  if (!block) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  LONG horzSize = GetDeviceCaps(memory, HORZSIZE), horzRes = GetDeviceCaps(memory, HORZRES);
  LONG vertSize = GetDeviceCaps(memory, VERTSIZE), vertRes = GetDeviceCaps(memory, VERTRES);
  DeleteDC(memory);
  SIZE extent{width, height};
  // One missing side is enough to replace both with the metafile's own window extent.
  if (!width || !height) extent = WindowExtentOf(bits);
  auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
  picture->mm = MM_ANISOTROPIC;
  // Turns pixels into the hundredths of a millimetre that METAFILEPICT expects: 192 pixels on a
  // device 508 mm and 1920 pixels wide give 5080. The 64-bit product cannot wrap before the
  // division.
  picture->xExt = horzRes ? LONG(LONGLONG(extent.cx) * horzSize * 100 / horzRes) : 0;
  picture->yExt = vertRes ? LONG(LONGLONG(extent.cy) * vertSize * 100 / vertRes) : 0;
  picture->hMF = SetMetaFileBitsEx(size, bits.data());
  bool made = picture->hMF != nullptr;
  GlobalUnlock(block);
  if (made) return block;
  GlobalFree(block);
  return nullptr;
}

namespace {

// The open .BMP file, closed at the end of the scope.
class BmpFile {
 public:
  explicit BmpFile(const WCHAR* path) {
    OFSTRUCTW record{};
    file_ = OpenFileWide(path, &record, 0);
    if (file_ == HFILE_ERROR) return;
    // The size is found by seeking to the end, so the old position is put back afterwards.
    LONG here = _llseek(file_, 0, 1);
    size_ = _llseek(file_, 0, 2);
    _llseek(file_, here, 0);
  }
  ~BmpFile() {
    if (file_ != HFILE_ERROR) _lclose(file_);
  }
  BmpFile(const BmpFile&) = delete;
  BmpFile& operator=(const BmpFile&) = delete;
  bool Open() const { return file_ != HFILE_ERROR; }
  // A short read counts as failure. A count of 0 succeeds, which images without a colour table
  // depend on.
  bool Read(void* to, UINT count) { return _lread(file_, to, count) == count; }
  LONG Position() { return _llseek(file_, 0, 1); }
  void Seek(LONG to) { _llseek(file_, to, 0); }
  LONG Size() const { return size_; }

 private:
  HFILE file_ = HFILE_ERROR;
  LONG size_ = 0;
};

// The info header of the file (a core header converted), checked; its colour entries.
bool ReadInfoHeader(BmpFile& file, BITMAPINFOHEADER* header, bool* core) {
  if (!file.Read(header, kInfoHeader)) return false;
  *core = header->biSize == kCoreHeader;
  if (*core) {
    BITMAPCOREHEADER c;
    std::memcpy(&c, header, sizeof c);
    DWORD entries = EntriesByBits(c.bcBitCount);
    *header = BITMAPINFOHEADER{kInfoHeader, c.bcWidth, c.bcHeight, c.bcPlanes, c.bcBitCount, BI_RGB,
                               0,           0,         0,          entries,    entries};
    // 40 bytes were read but a core header has only 12, so stepping back 28 puts the file at its
    // colour table.
    file.Seek(file.Position() - 28);
  } else if (header->biSize != kInfoHeader) {
    return false;
  }
  // From here on biClrUsed is the real entry count, 0 only where the depth has no table; the
  // caller sizes its block by it.
  if (header->biClrUsed == 0) header->biClrUsed = EntriesByBits(header->biBitCount);
  bool extent = header->biWidth >= 1 && header->biHeight >= 1 && header->biWidth <= kMaxSide &&
                header->biHeight <= kMaxSide && LONGLONG(header->biWidth) * header->biHeight <= kMaxPixels;
  DWORD most = header->biBitCount < 9 ? std::min<DWORD>(256, 1u << header->biBitCount) : 256;
  if (!extent || header->biClrUsed > most || header->biPlanes != 1 || !ValidDepth(header->biBitCount)) return false;
  // The size stored in the file is ignored. With at most 2^28 pixels of 32 bits the computed one
  // fits a DWORD.
  header->biSizeImage = DWORD(ImageBytes(header->biWidth, header->biHeight, header->biBitCount));
  return true;
}

// The block with header and colour table, the file at the bits; null on any fault.
HGLOBAL ReadDibHeader(BmpFile& file) {
  LONG start = file.Position();
  BITMAPFILEHEADER fileHeader{};
  if (!file.Read(&fileHeader, sizeof fileHeader)) return nullptr;
  // Without the "BM" mark the file is taken as a bare DIB: the read starts over and offset 0 means
  // the bits follow the table.
  if (fileHeader.bfType != 0x4D42) {
    fileHeader.bfOffBits = 0;
    file.Seek(start);
  }
  BITMAPINFOHEADER header{};
  bool core = false;
  if (!ReadInfoHeader(file, &header, &core)) return nullptr;
  DWORD entries = header.biClrUsed;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kInfoHeader + 4 * entries);
  auto* p = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, &header, kInfoHeader);
  auto* table = reinterpret_cast<RGBQUAD*>(p + kInfoHeader);
  bool read = file.Read(table, (core ? 3 : 4) * entries);
  // Core entries are widened from 3 to 4 bytes in place, last one first: entry 15 moves from byte
  // 45 to 60, so no triple is overwritten before it has been read.
  if (core)
    for (DWORD i = entries; i-- > 0;) {
      const BYTE* t = reinterpret_cast<const BYTE*>(table) + 3 * i;
      table[i] = RGBQUAD{t[0], t[1], t[2], 0};
    }
  GlobalUnlock(block);
  bool offsetInFile = fileHeader.bfOffBits == 0 || LONGLONG(start) + fileHeader.bfOffBits <= file.Size();
  if (!read || !offsetInFile) {
    GlobalFree(block);
    return nullptr;
  }
  // The stated offset counts from the file header, and there may be a gap between the table and
  // the bits.
  if (fileHeader.bfOffBits) file.Seek(start + LONG(fileHeader.bfOffBits));
  return block;
}

}  // namespace

// Reads header and table into a small block, grows it for the rows, and passes the result through
// the same check as any other DIB. The caller owns the block; null means that opening, reading the
// header, allocating or the check failed.
HGLOBAL ReadBmpFile(const WCHAR* path) {
  BmpFile file(path);
  if (!file.Open()) return nullptr;
  HGLOBAL block = ReadDibHeader(file);
  if (!block) return nullptr;
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  DWORD table = DibColorTableSize(header), image = header->biSizeImage;
  GlobalUnlock(block);
  HGLOBAL grown = GlobalReAlloc(block, kInfoHeader + table + image, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (!grown) {
    GlobalFree(block);
    return nullptr;
  }
  auto* bits = static_cast<BYTE*>(GlobalLock(grown)) + kInfoHeader + table;
  for (DWORD done = 0; done < image;) {
    UINT piece = UINT(std::min<DWORD>(kBmpPiece, image - done));
    // Missing rows do not fail the load: the grown part was zeroed, so what a short file lacks
    // mostly stays zero. An image of 70000 bytes is read as 32768, 32768 and 4464.
    if (!file.Read(bits + done, piece)) break;
    done += piece;
  }
  GlobalUnlock(grown);
  if (IsUsableDib(grown)) return grown;
  GlobalFree(grown);
  return nullptr;
}

namespace {

// `box` shrunk to the aspect ratio of (width, height), per mille; a zero-sized box stays.
RECT KeepRatio(RECT box, LONG width, LONG height) {
  LONG bw = box.right - box.left, bh = box.bottom - box.top;
  if (bw <= 0 || bh <= 0 || width <= 0 || height <= 0) return box;
  // The side with the larger quotient fills the box and the other shrinks: a 100 x 100 picture in
  // a 200 x 100 box gives 500 and 1000, so the width becomes 100 * 1000 / 1000 = 100.
  LONGLONG fx = LONGLONG(width) * 1000 / bw, fy = LONGLONG(height) * 1000 / bh;
  if (fy < fx && fx) box.bottom = box.top + LONG(LONGLONG(height) * 1000 / fx);
  if (fx < fy && fy) box.right = box.left + LONG(LONGLONG(width) * 1000 / fy);
  return box;
}

// Four strips that do not overlap, for an `inner` lying within `box`: top and bottom take the full
// width, the sides only the height between them.
void FillOutside(const PaintContext& c, HDC dc, const RECT& box, const RECT& inner, HBRUSH brush) {
  FillBackground(c, dc, {box.left, box.top, box.right, inner.top}, brush);
  FillBackground(c, dc, {box.left, inner.bottom, box.right, box.bottom}, brush);
  FillBackground(c, dc, {box.left, inner.top, inner.left, inner.bottom}, brush);
  FillBackground(c, dc, {inner.right, inner.top, box.right, inner.bottom}, brush);
}

void FrameRect1(HDC dc, const RECT& r) {
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN)), brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, pen);
  SelectObject(dc, brush);
}

// The frame shows where the picture would be: the visible part for size option 0, the fitted
// rectangle for a DIB with option 2, otherwise the whole box.
void DrawPlaceholder(const PaintContext& c, HDC dc, const RECT& box, const RECT& visible, const PictureObject* p,
                     HBRUSH brush) {
  FillBackground(c, dc, box, brush);
  RECT frame = box;
  if (p->sizeOption == 0) frame = visible;
  if (p->sizeOption == 2 && !p->Metafile()) {
    LockedDib dib(p->Dib());
    if (dib) frame = KeepRatio(box, LONG(dib.Shape().width), LONG(dib.Shape().height));
  }
  FrameRect1(dc, frame);
}

void DrawDib(const PaintContext& c, HDC dc, const RECT& box, const RECT& visible, const PictureObject* p, HBRUSH brush,
             LONG cx, LONG cy) {
  LockedDib dib(p->Dib());
  if (!dib) {
    FillBackground(c, dc, box, brush);
    return;
  }
  LONG w = LONG(dib.Shape().width), h = LONG(dib.Shape().height);
  if (p->sizeOption == 0) {
    FillOutside(c, dc, box, visible, brush);
    LONG vw = visible.right - visible.left, vh = visible.bottom - visible.top;
    // Option 0 draws pixel for pixel. The source y counts from the bottom row, so with h 100, cy
    // 10 cropped from the top and vh 30 it is 60.
    SetDIBitsToDevice(dc, visible.left, visible.top, DWORD(vw), DWORD(vh), cx, h - cy - vh, 0, UINT(h), dib.Bits(),
                      dib.Info(), DIB_RGB_COLORS);
    return;
  }
  RECT target = p->sizeOption == 2 ? KeepRatio(box, w, h) : box;
  FillOutside(c, dc, box, target, brush);
  // COLORONCOLOR drops surplus rows and columns instead of combining them. The old mode is put
  // back because the DC may belong to the caller.
  int mode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, 0, 0, w, h,
                dib.Bits(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, mode);
}

void DrawMetafile(const PaintContext& c, HDC dc, const RECT& box, const RECT& visible, const PictureObject* p,
                  HBRUSH brush, LONG cx, LONG cy) {
  FillBackground(c, dc, box, brush);
  // A zero width or height would make an unusable window extent, so such bounds are left out and
  // the metafile's own records decide.
  bool bounds = p->placeable[2] != p->placeable[0] && p->placeable[3] != p->placeable[1];
  auto setBounds = [&] {
    if (!bounds) return;
    SetWindowOrgEx(dc, p->placeable[0], p->placeable[1], nullptr);
    SetWindowExtEx(dc, p->placeable[2] - p->placeable[0], p->placeable[3] - p->placeable[1], nullptr);
  };
  POINT origin{};
  // SetViewportOrgEx replaces the origin, so the one set for this pass is read first and added to
  // each new origin.
  GetViewportOrgEx(dc, &origin);
  // Playing a metafile can change mapping, clip and selected objects; the saved state undoes all
  // of that at once.
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  if (p->sizeOption == 0) {
    // Clip coordinates are logical, so this must come before the viewport is moved.
    IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
    // The origin moves back by the cropped part: visible.left 20 with cx 8 starts the picture at
    // 12, and its first 8 units fall outside the visible part.
    SetViewportOrgEx(dc, origin.x + visible.left - cx, origin.y + visible.top - cy, nullptr);
    SetViewportExtEx(dc, p->naturalWidth, p->naturalHeight, nullptr);
    setBounds();
  } else if (p->sizeOption == 1) {
    SetViewportOrgEx(dc, origin.x + box.left, origin.y + box.top, nullptr);
    SetViewportExtEx(dc, box.right - box.left, box.bottom - box.top, nullptr);
    setBounds();
  } else if (p->sizeOption == 2) {
    RECT v = bounds ? KeepRatio(visible, p->placeable[2] - p->placeable[0], p->placeable[3] - p->placeable[1])
                    : KeepRatio(visible, p->naturalWidth, p->naturalHeight);
    SetViewportOrgEx(dc, origin.x + v.left, origin.y + v.top, nullptr);
    SetViewportExtEx(dc, v.right - v.left, v.bottom - v.top, nullptr);
    setBounds();
  }
  PlayMetaFile(dc, p->Metafile());
  RestoreDC(dc, saved);
}

void DrawPictureClipped(const PaintContext& c, HDC dc, const RECT& box, const PictureObject* p, LONG x, LONG y,
                        HBRUSH brush) {
  // A negative offset is the amount cropped at the left or top, so -15 gives 15; a positive one
  // crops nothing.
  LONG cx = p->offsetX < 0 ? -p->offsetX : 0, cy = p->offsetY < 0 ? -p->offsetY : 0;
  RECT visible = PictureObjectRect(box, p, x, y);
  if (c.state->displayFlags & kPlaceholders) {
    DrawPlaceholder(c, dc, box, visible, p, brush);
    return;
  }
  HPALETTE palette = DefaultPalette();
  HPALETTE previous = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(dc);
  if (p->Metafile()) DrawMetafile(c, dc, box, visible, p, brush, cx, cy);
  else DrawDib(c, dc, box, visible, p, brush, cx, cy);
  if (palette) SelectPalette(dc, previous, FALSE);
}

}  // namespace

// Returns the bounding box of the clip found, in logical units, so RestoreSegmentClip must run
// under the same mapping.
RECT ClipSegmentToLine(const PaintContext& c, HDC dc, const RECT& rect) {
  RECT found{};
  GetClipBox(dc, &found);
  HRGN& region = c.state->clipRegion;  // one region for every object segment
  RECT device = rect;
  // Regions are in device units, unlike the rectangles used for drawing.
  LPtoDP(dc, reinterpret_cast<POINT*>(&device), 2);
  if (!region) region = CreateRectRgnIndirect(&device);
  else SetRectRgn(region, device.left, device.top, device.right, device.bottom);
  SelectClipRgn(dc, region);
  // Selecting the region replaced the old clip altogether, so the view's limits have to be applied
  // again.
  IntersectClipRect(dc, 0, 0, c.state->viewRect.right, c.state->viewRect.bottom);
  return found;
}

// Needs the region created by ClipSegmentToLine. It can be reused at once because SelectClipRgn
// works on a copy.
void RestoreSegmentClip(const PaintContext& c, HDC dc, const RECT& found) {
  RECT restore = found;
  LPtoDP(dc, reinterpret_cast<POINT*>(&restore), 2);
  SetRectRgn(c.state->clipRegion, restore.left, restore.top, restore.right, restore.bottom);
  SelectClipRgn(dc, c.state->clipRegion);
}

SegmentWidths DrawPictureSegment(const PaintContext& c, HDC dc, const RECT& rect, const LineRecord& line,
                                 const PictureObject* p, LONG x, LONG y, HBRUSH brush, bool lastRun) {
  // Lowers a picture that is shorter than the line so that both share the baseline: 20 above in a
  // line with 30 above, at y 100, starts at 110.
  LONG top = p->heightAbove < line.heightAbove ? y + line.heightAbove - p->heightAbove : y;
  RECT box{x, top, x + p->displayWidth, top + p->heightAbove + p->heightBelow};
  RECT visible = PictureObjectRect(rect, p, x, top);
  // Takes the picture's area out of the window's update region.
  ValidateRect(c.window, &visible);
  RECT found = ClipSegmentToLine(c, dc, rect);
  DrawPictureClipped(c, dc, box, p, x, top, brush);
  LONG bottom = y + line.heightAbove + line.heightBelow;
  // The strips above and below the picture, and after the last run the rest of the line, are
  // filled while the segment clip still applies.
  if (p->heightAbove < line.heightAbove) FillBackground(c, dc, {x, rect.top, box.right, top}, brush);
  if (p->heightBelow < line.heightBelow) FillBackground(c, dc, {x, box.bottom, box.right, bottom}, brush);
  if (lastRun) FillBackground(c, dc, {box.right, rect.top, rect.right, rect.bottom}, brush);
  // The picture being sized is recognised by its top left corner matching the stored frame.
  bool framed = (c.state->transientFlags & kTransientPictureSizing) && c.state->pictureFrame.left == box.left &&
                c.state->pictureFrame.top == box.top;
  if (framed) DrawPictureFrame(dc, c.state);
  RestoreSegmentClip(c, dc, found);
  // The second width is scaled per mille by the page ratio: 200 with a ratio of 1500 gives 300.
  return {p->displayWidth, LONG(LONGLONG(p->displayWidth) * c.page->ratioX / 1000)};
}

void DrawLineDrawingParts(HDC dc, TextHeap* heap, const LineDrawingRecord& object,
                          const std::function<POINT(LONG x, LONG y)>& at) {
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  TextHandle part = object.FirstPart();
  // The step limit ends the walk even if the parts link back to themselves.
  for (size_t steps = 0; part && steps < 0x10000; ++steps) {
    const auto* line = static_cast<const LineDrawingPart*>(TextHeapLock(heap, part));
    if (!line) break;
    if (line->kind == 0) {
      POINT from = at(line->x1, line->y1), to = at(line->x2, line->y2);
      MoveToEx(dc, from.x, from.y, nullptr);
      LineTo(dc, to.x, to.y);
    }
    // The link is read before unlocking, since the pointer holds only while the part is locked.
    TextHandle next = line->next;
    TextHeapUnlock(heap, part);
    part = next;
  }
  SelectObject(dc, pen);
}

}  // namespace richpane
