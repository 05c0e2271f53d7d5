// Device-dependent bitmaps, DIBs (every reader bounds-checked), DIB sections and palettes.
#include "internal.h"
#include "window_surface.h"
#include "win32/resources.h"

#include <cstring>
#include <limits>

namespace qv::gdi {

// Bytes in one scan line of one plane, rounded up to 16 bits. A 1-bit line of 17 pixels takes (17
// + 15) / 16 = 2 words, 4 bytes; a 24-bit line of 3 pixels takes 5 words, 10 bytes.
int BitmapObj::WidthBytes() const { return ((width * bpp + 15) / 16) * 2; }

namespace {

// Colours of the 4- and 8-bit device formats: the 16 VGA colours, and for 8 bits the twenty
// static colours at both ends around a 6x6x6 cube.
uint32_t VgaColour(unsigned index) {
  // Colours are 0xRRGGBB, the layout of surface pixels, not the red-low order of a COLORREF.
  static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  return vga[index & 15];
}

// Fills the 256 slots as 10 static colours, 216 cube colours, 20 greys and 10 more static colours.
// The stock default palette supplies the static ones and must therefore hold at least 20 entries.
std::vector<RGBQUAD> SystemPalette256() {
  std::vector<RGBQUAD> table(256);
  const auto& def = Find<PaletteObj>(StockObject(DEFAULT_PALETTE), OBJ_PAL)->entries;
  for (int i = 0; i < 10; ++i) {
    table[size_t(i)] = RGBQUAD{def[size_t(i)].peBlue, def[size_t(i)].peGreen, def[size_t(i)].peRed, 0};
    table[size_t(246 + i)] =
        RGBQUAD{def[size_t(10 + i)].peBlue, def[size_t(10 + i)].peGreen, def[size_t(10 + i)].peRed, 0};
  }
  // Blue changes fastest and red slowest, in steps of 51. For i = 215 the three digits are 5, 5,
  // 5, so slot 225 is white.
  for (int i = 0; i < 216; ++i)
    table[size_t(10 + i)] = RGBQUAD{BYTE((i % 6) * 51), BYTE((i / 6 % 6) * 51), BYTE((i / 36) * 51), 0};
  // The 20 slots left between the cube and the upper static colours become a grey ramp from 0 to
  // 228 in steps of 12.
  for (int i = 226; i < 246; ++i)
    table[size_t(i)] = RGBQUAD{BYTE((i - 226) * 12), BYTE((i - 226) * 12), BYTE((i - 226) * 12), 0};
  return table;
}

uint32_t QuadPixel(const RGBQUAD& q) { return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue; }

// Picks the smallest squared distance over red, green and blue. The strict comparison lets the
// lowest index win a tie, and an empty table gives 0. Between black and white, 0x808080 is 3 * 128
// * 128 = 49152 from black and 3 * 127 * 127 = 48387 from white, so it becomes white.
unsigned Nearest(const std::vector<RGBQUAD>& table, uint32_t p) {
  unsigned best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (unsigned i = 0; i < table.size(); ++i) {
    long dr = long((p >> 16) & 0xFF) - table[i].rgbRed, dg = long((p >> 8) & 0xFF) - table[i].rgbGreen,
         db = long(p & 0xFF) - table[i].rgbBlue;
    long d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      // Nothing can beat an exact match, so the search ends there.
      if (!d) break;
    }
  }
  return best;
}

// Colour table for a device depth. Index 0 is black and 1 is white at 1 bit, matching DdbColour;
// depths other than 1 and 4 get the 256-colour table.
std::vector<RGBQUAD> DeviceTable(int bits) {
  if (bits == 1) return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  if (bits == 4) {
    std::vector<RGBQUAD> t;
    for (unsigned i = 0; i < 16; ++i) {
      uint32_t c = VgaColour(i);
      // RGBQUAD starts with blue, which is the low byte of c.
      t.push_back(RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0});
    }
    return t;
  }
  return SystemPalette256();
}

// One scan line's pixel value at x for 1..32 bits per pixel.
uint32_t ReadBits(const uint8_t* row, int x, int bits) {
  // The leftmost pixel sits in the highest bits of its byte: at 1 bit, x = 10 is byte 1 shifted
  // right by 5. Wider values are little-endian. There is no bounds check here, so callers must
  // have made sure that the whole row is present.
  switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> ((x % 2) ? 0 : 4)) & 15;
    case 8: return row[x];
    case 16: return uint32_t(row[2 * x] | row[2 * x + 1] << 8);
    case 24: return uint32_t(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
    default: return uint32_t(row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 | uint32_t(row[4 * x + 3]) << 24);
  }
}

// The inverse of ReadBits. Below 8 bits it replaces just the pixel's own bits and keeps its
// neighbours in the same byte; bits of v above the pixel size are dropped.
void WriteBits(uint8_t* row, int x, int bits, uint32_t v) {
  switch (bits) {
    case 1: row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8))); break;
    case 4:
      row[x / 2] = uint8_t((x % 2) ? ((row[x / 2] & 0xF0) | (v & 15)) : ((row[x / 2] & 0x0F) | (v & 15) << 4));
      break;
    case 8: row[x] = uint8_t(v); break;
    case 16:
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
      break;
    case 24:
      row[3 * x] = uint8_t(v);
      row[3 * x + 1] = uint8_t(v >> 8);
      row[3 * x + 2] = uint8_t(v >> 16);
      break;
    default:
      row[4 * x] = uint8_t(v);
      row[4 * x + 1] = uint8_t(v >> 8);
      row[4 * x + 2] = uint8_t(v >> 16);
      row[4 * x + 3] = uint8_t(v >> 24);
      break;
  }
}

// A DIB's geometry and colours, from either header form.
struct DibFormat {
  // Height is kept positive, with the direction of the rows in topDown.
  int width = 0, height = 0, bits = 0;
  bool topDown = false, core = false;
  DWORD compression = BI_RGB;
  // Red, green and blue masks. These 5-5-5 values are what 16-bit BI_RGB uses; ParseFormat
  // replaces them for 32 bits or for explicit masks.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  std::vector<RGBQUAD> colours;
  size_t headerBytes = 0;  // header plus colour table
  // DIB rows are padded to 32 bits, unlike the 16 bits of WidthBytes: 3 pixels at 24 bits take (72
  // + 31) / 32 = 3 units, 12 bytes.
  size_t Stride() const { return ((size_t(width) * bits + 31) / 32) * 4; }
};

// Callers of the Windows API vouch that their DIB holds what its header describes.
constexpr size_t kAsDescribed = std::numeric_limits<size_t>::max() / 2;
// The smallest header that holds the colour masks itself.
constexpr size_t kMaskedHeader = 52;

bool ValidBits(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Validates a header and its colour table against the bytes available and fills f. The pixel data
// is not covered; callers bound that themselves. Pass a fresh f, because colours are appended and
// the default masks are relied on. After a false return f may be half filled.
bool ParseFormat(const BITMAPINFO* info, size_t available, UINT usage, const Dc* palDc, DibFormat& f) {
  if (!info || available < sizeof(DWORD)) return false;
  DWORD size;
  // The leading size field tells the header forms apart. It is copied out first, since the data
  // may be too short for any full header.
  std::memcpy(&size, info, sizeof(size));
  size_t tableCount = 0;
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(info);
  if (size == sizeof(BITMAPCOREHEADER)) {
    if (available < size) return false;
    BITMAPCOREHEADER h;
    std::memcpy(&h, info, sizeof(h));
    f.core = true;
    f.width = h.bcWidth;
    f.height = h.bcHeight;
    f.bits = h.bcBitCount;
    tableCount = f.bits <= 8 ? size_t(1) << f.bits : 0;
  } else if (size >= sizeof(BITMAPINFOHEADER)) {
    if (available < size) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, info, sizeof(h));
    f.width = h.biWidth;
    f.topDown = h.biHeight < 0;
    // The absolute value is taken in 64 bits because the most negative 32-bit height has no
    // positive int. The result is capped to fit an int and then fails the 65536 limit below.
    f.height = int(std::min<int64_t>(std::llabs(int64_t(h.biHeight)), INT32_MAX));
    f.bits = h.biBitCount;
    f.compression = h.biCompression;
    // Zero colours used means a full table, and a larger count than the depth can index is cut: at
    // 4 bits, 0 and 300 both become 16.
    if (f.bits <= 8)
      tableCount = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << f.bits) : size_t(1) << f.bits;
    if (f.compression == BI_BITFIELDS) {
      // The masks follow a 40-byte header; the larger header forms hold them from byte 40 on.
      if ((f.bits != 16 && f.bits != 32) || (size > sizeof(h) && size < kMaskedHeader)) return false;
      // Masks behind the plain header count as header bytes, so what follows starts at 52 instead
      // of 40.
      if (size == sizeof(h)) size += 12;
      if (available < size) return false;
      std::memcpy(f.masks, raw + sizeof(h), 12);
    } else if (f.compression != BI_RGB) {
      return false;
    } else if (f.bits == 32) {
      // Plain 32-bit pixels hold 8 bits per channel, so the 5-5-5 defaults must not stay in place.
      f.masks[0] = 0xFF0000;
      f.masks[1] = 0xFF00;
      f.masks[2] = 0xFF;
    }
  } else {
    return false;
  }
  // Bounds each side and the pixel count before sizes are computed from them. 16384 by 16384 is
  // exactly 1 << 28 and passes; 65536 by 65536 passes the side limits but fails here.
  if (f.width <= 0 || f.height <= 0 || f.width > 65536 || f.height > 65536 ||
      int64_t(f.width) * f.height > (int64_t(1) << 28) || !ValidBits(f.bits))
    return false;
  // Table entries are 2-byte palette indices, 3-byte colours behind a core header, or 4-byte
  // colours. A full 8-bit table is thus 512, 768 or 1024 bytes.
  size_t entry = usage == DIB_PAL_COLORS ? 2 : f.core ? 3 : 4;
  if (available < size + tableCount * entry) return false;
  const PaletteObj* pal = palDc ? Find<PaletteObj>(palDc->s.palette, OBJ_PAL) : nullptr;
  for (size_t i = 0; i < tableCount; ++i) {
    const uint8_t* e = raw + size + i * entry;
    if (usage == DIB_PAL_COLORS) {
      // Indices refer to the palette selected in the DC. Without a palette, or past its end, the
      // colour is black, so the table keeps its length and pixel values keep their meaning.
      WORD index = WORD(e[0] | e[1] << 8);
      PALETTEENTRY pe = pal && index < pal->entries.size() ? pal->entries[index] : PALETTEENTRY{0, 0, 0, 0};
      f.colours.push_back(RGBQUAD{pe.peBlue, pe.peGreen, pe.peRed, 0});
    } else {
      f.colours.push_back(RGBQUAD{e[0], e[1], e[2], 0});
    }
  }
  // Also the offset of the pixels in a packed DIB: 40 + 256 * 4 = 1064 for a plain 8-bit one with
  // a full table.
  f.headerBytes = size + tableCount * entry;
  return true;
}

// Position of the lowest set bit, 10 for 0x7C00. A zero mask ends the loop at once and gives 0.
int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Scales a masked channel to 0..255, rounding down. With mask 0x7C00, a channel value of 16
// becomes 16 * 255 / 31 = 131, and 31 becomes exactly 255.
uint32_t Expand(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  uint32_t part = (v & mask) >> Shift(mask);
  uint32_t max = mask >> Shift(mask);
  return max ? part * 255 / max : 0;
}

// Turns a raw DIB value into a surface pixel. An index beyond a short colour table is black.
uint32_t DecodePixel(const DibFormat& f, uint32_t v) {
  if (f.bits <= 8) return v < f.colours.size() ? QuadPixel(f.colours[v]) : 0;
  if (f.bits == 24) return v & 0xFFFFFF;
  uint32_t p = Expand(v, f.masks[0]) << 16 | Expand(v, f.masks[1]) << 8 | Expand(v, f.masks[2]);
  // Plain 32-bit values keep their top byte, so it survives a round trip through EncodePixel.
  if (f.bits == 32 && f.compression == BI_RGB) p |= v & 0xFF000000;
  return p;
}

// The reverse of DecodePixel. Indexed formats take the nearest table colour, so a colour missing
// from the table changes, and of duplicate entries the first is chosen.
uint32_t EncodePixel(const DibFormat& f, uint32_t p) {
  if (f.bits <= 8) return Nearest(f.colours, p & 0xFFFFFF);
  if (f.bits == 24) return p & 0xFFFFFF;
  if (f.bits == 32 && f.compression == BI_RGB) return p;
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    uint32_t mask = f.masks[i], max = mask >> Shift(mask);
    uint32_t channel = (p >> (16 - 8 * i)) & 0xFF;
    // Rounds to nearest, which undoes the rounding down in Expand: 131 at 5 bits gives (131 * 31 +
    // 127) / 255 = 16. A zero mask contributes nothing.
    out |= ((channel * max + 127) / 255) << Shift(mask);
  }
  return out;
}

// Common creation step for plain bitmaps and sections; null when the shape or depth is not
// supported. The surface is the same kind at any depth, and bpp and planes matter when bits are
// converted in or out.
HBITMAP MakeBitmap(int width, int height, int planes, int bpp) {
  if (width <= 0 || height <= 0 || planes <= 0 || planes * bpp > 32 || !ValidBits(bpp) || width > 65536 ||
      height > 65536 || int64_t(width) * height > (int64_t(1) << 28))
    return nullptr;
  auto b = std::make_unique<BitmapObj>();
  b->width = width;
  b->height = height;
  b->planes = planes;
  b->bpp = bpp;
  b->surface = std::make_shared<Surface>(width, height, 0);
  b->surface->mono = b->Mono();
  return HBITMAP(AddObject(std::move(b)));
}

// Device-dependent bits: scan lines top-down, 16-bit aligned, the planes of a line one after
// the other; pixel values through the device formats above.
uint32_t DdbColour(const BitmapObj& b, uint32_t index) {
  // The index spans all planes, so 4 planes of 1 bit select from the 16 colours just as 1 plane of
  // 4 bits does.
  int depth = b.planes * b.bpp;
  if (depth == 1) return index ? 0xFFFFFF : 0;
  if (depth <= 4) return VgaColour(index);
  if (depth <= 8) return QuadPixel(SystemPalette256()[index & 255]);
  // 16-bit device pixels are 5-5-5.
  if (b.bpp == 16) return Expand(index, 0x7C00) << 16 | Expand(index, 0x03E0) << 8 | Expand(index, 0x1F);
  return index & 0xFFFFFF;
}

// Converts caller bits into surface pixels. It stops at the first line that is not complete in
// size bytes, and the lines from there down keep their old pixels.
void SetDdbBits(BitmapObj& b, const uint8_t* bits, size_t size) {
  size_t planeRow = size_t(b.WidthBytes()), row = planeRow * size_t(b.planes);
  for (int y = 0; y < b.height; ++y) {
    if ((size_t(y) + 1) * row > size) break;
    for (int x = 0; x < b.width; ++x) {
      uint32_t index = 0;
      // Plane p supplies the bits from p * bpp upwards. With 4 planes of 1 bit reading 1, 0, 1, 0
      // the index is 5, colour 0x800080.
      for (int p = 0; p < b.planes; ++p)
        index |= ReadBits(bits + size_t(y) * row + size_t(p) * planeRow, x, b.bpp) << (p * b.bpp);
      b.surface->At(x, y) = DdbColour(b, index);
    }
  }
}

// The reverse of SetDdbBits. Only whole lines that fit in size are written, and the result is the
// number of bytes they take.
LONG GetDdbBits(const BitmapObj& b, uint8_t* bits, size_t size) {
  size_t planeRow = size_t(b.WidthBytes()), row = planeRow * size_t(b.planes);
  int depth = b.planes * b.bpp;
  // Built once, ahead of the pixel loop, because Nearest needs it for each indexed pixel. Depths
  // above 8 do not use it.
  std::vector<RGBQUAD> table = depth == 1 ? DeviceTable(1) : DeviceTable(depth <= 4 ? 4 : 8);
  int y = 0;
  for (; y < b.height && (size_t(y) + 1) * row <= size; ++y) {
    // WriteBits leaves the padding at the end of a line alone, so it is zeroed here and the caller
    // gets defined bytes.
    std::memset(bits + size_t(y) * row, 0, row);
    for (int x = 0; x < b.width; ++x) {
      uint32_t p = b.surface->At(x, y) & 0xFFFFFF, index;
      // At 16 bits each channel keeps its top five bits: 0xFF8000 becomes 31 << 10 | 16 << 5 =
      // 0x7E00.
      if (depth <= 8) index = Nearest(table, p);
      else if (b.bpp == 16) index = ((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31);
      else index = p;
      // Splits the index back over the planes. The 32-bit case passes it whole because shifting 1u
      // by 32 is undefined.
      for (int pl = 0; pl < b.planes; ++pl)
        WriteBits(bits + size_t(y) * row + size_t(pl) * planeRow, x, b.bpp,
                  b.bpp >= 32 ? index : (index >> (pl * b.bpp)) & ((1u << b.bpp) - 1));
    }
  }
  return LONG(size_t(y) * row);
}

}  // namespace

// Takes the header at its word, as there is no size to check against, and gives 0 for one that
// ParseFormat refuses.
size_t DibHeaderSize(const BITMAPINFO* info) {
  DibFormat f;
  return ParseFormat(info, kAsDescribed, DIB_RGB_COLORS, nullptr, f) ? f.headerBytes : 0;
}

// Size of a packed DIB (header, colours, bits) when it fits in the bytes available, else 0.
size_t DibTotalSize(const void* packed, size_t available) {
  DibFormat f;
  if (!ParseFormat(static_cast<const BITMAPINFO*>(packed), available, DIB_RGB_COLORS, nullptr, f)) return 0;
  size_t total = f.headerBytes + f.Stride() * size_t(f.height);
  return total <= available ? total : 0;
}

// Rows start..start+lines of a DIB into a top-down surface of the DIB's full size.
bool DibToSurface(const BITMAPINFO* info, size_t infoSize, const void* bits, size_t bitsSize, UINT start, UINT lines,
                  Surface& out, const Dc* palDc) {
  // A non-null palDc is itself the sign that the colour table holds palette indices.
  DibFormat f;
  if (!ParseFormat(info, infoSize, palDc ? DIB_PAL_COLORS : DIB_RGB_COLORS, palDc, f) || !bits) return false;
  // Replaces whatever the caller passed in. Rows the data does not cover keep the fill value 0.
  out = Surface(f.width, f.height, 0);
  size_t stride = f.Stride();
  const uint8_t* data = static_cast<const uint8_t*>(bits);
  for (UINT i = 0; i < lines; ++i) {
    UINT line = start + i;
    // Stops at the DIB's last row or at the first one that bitsSize does not hold whole. Short
    // data still counts as success.
    if (line >= UINT(f.height) || (size_t(i) + 1) * stride > bitsSize) break;
    int y = f.topDown ? int(line) : f.height - 1 - int(line);
    // The caller's data begins with row start, so the offset uses i and not line.
    const uint8_t* row = data + size_t(i) * stride;
    for (int x = 0; x < f.width; ++x) out.At(x, y) = DecodePixel(f, ReadBits(row, x, f.bits));
  }
  return true;
}

// Walks a DIB section's rows with the surface row each one shows.
template <typename RowFn>
void ForEachDibRow(BitmapObj& b, RowFn fn) {
  // Bitmaps that are not sections have no dibBits. That makes both sync functions do nothing for
  // them, and callers need not ask which kind they hold.
  if (!b.dibBits) return;
  DibFormat f;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(b.dibInfo.data());
  if (!ParseFormat(info, b.dibInfo.size(), DIB_RGB_COLORS, nullptr, f)) return;
  size_t stride = f.Stride();
  for (int line = 0; line < f.height; ++line)
    fn(f, b.dibBits + size_t(line) * stride, f.topDown ? line : f.height - 1 - line);
}

// Both directions run before and after every drawing operation on a section, over all of it:
// neighbouring pixels mostly repeat, so the last conversion is kept (finding the nearest table
// colour is the costly part).
void SyncFromDib(BitmapObj& b) {
  ForEachDibRow(b, [&](const DibFormat& f, uint8_t* row, int y) {
    uint32_t* out = &b.surface->At(0, y);
    // Converting the first pixel up front seeds the cache; ParseFormat has ensured a width of at
    // least 1.
    uint32_t lastValue = ReadBits(row, 0, f.bits), lastPixel = DecodePixel(f, lastValue);
    for (int x = 0; x < f.width; ++x) {
      uint32_t v = ReadBits(row, x, f.bits);
      if (v != lastValue) {
        lastValue = v;
        lastPixel = DecodePixel(f, v);
      }
      out[x] = lastPixel;
    }
  });
}

// Run after the surface has changed. Without it the caller's view of the section would be stale,
// and the next SyncFromDib would overwrite the new drawing. Padding bytes at the row ends are not
// touched.
void SyncToDib(BitmapObj& b) {
  ForEachDibRow(b, [&](const DibFormat& f, uint8_t* row, int y) {
    const uint32_t* in = &b.surface->At(0, y);
    uint32_t lastPixel = in[0], lastValue = EncodePixel(f, lastPixel);
    for (int x = 0; x < f.width; ++x) {
      if (in[x] != lastPixel) {
        lastPixel = in[x];
        lastValue = EncodePixel(f, lastPixel);
      }
      WriteBits(row, x, f.bits, lastValue);
    }
  });
}

HBITMAP BitmapFromPackedDib(const void* dib, size_t size, bool map3dColours) {
  // Checking the packed size first bounds the copy below and rules out a failure of the second
  // ParseFormat.
  size_t total = DibTotalSize(dib, size);
  if (!total) return nullptr;
  // The colour table may be edited below, and resource data belongs to its module, so the work is
  // done on a copy.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(dib), static_cast<const uint8_t*>(dib) + total);
  auto* info = reinterpret_cast<BITMAPINFO*>(copy.data());
  DibFormat f;
  ParseFormat(info, total, DIB_RGB_COLORS, nullptr, f);
  if (map3dColours && f.bits <= 8 && !f.core) {
    // The classic greys of tool bitmaps become the current 3D colours.
    auto* table = reinterpret_cast<RGBQUAD*>(copy.data() + info->bmiHeader.biSize);
    // Limited to the entries ParseFormat accepted, since a table may be shorter than its depth
    // allows.
    for (size_t i = 0; i < f.colours.size(); ++i) {
      uint32_t p = QuadPixel(table[i]);
      // Just these exact greys are mapped; a near miss such as 0xC0C0C1 stays as it is.
      int index = p == 0x808080 ? 16 : p == 0xC0C0C0 ? 15 : p == 0xDFDFDF ? 22 : -1;
      if (index < 0) continue;
      COLORREF c = SysColour(index);
      // COLORREF and RGBQUAD order their channels differently, so the three are placed one by one.
      table[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
  }
  // Monochrome bitmaps stay monochrome (without a DC); the others take the screen's format.
  HDC screen = f.bits == 1 ? nullptr : AcquireWindowDc(nullptr, DcKind::Client, nullptr);
  // The DC decides the format of the new bitmap. The copy can go afterwards, because the pixels
  // have been converted by then.
  HBITMAP bitmap = PackedDibBitmap(screen, copy.data(), total);
  if (screen) ReleaseWindowDc(nullptr, screen);
  return bitmap;
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

// Whether new bitmaps of this DC are monochrome: a memory DC holding a monochrome bitmap.
bool MonoDc(Dc* dc) {
  // DCs of other types never count as monochrome, nor does a memory DC whose bitmap handle cannot
  // be found.
  if (!dc || dc->type != DcType::Memory) return false;
  BitmapObj* b = Find<BitmapObj>(dc->s.bitmap, OBJ_BITMAP);
  return b && b->Mono();
}

// A caller's rows of a DIB into a surface, with the DIB's format; palette indices go through the
// DC's palette where the usage says so.
bool ReadDibRows(const BITMAPINFO* info, size_t infoSize, const void* bits, size_t bitsSize, UINT start, UINT lines,
                 UINT usage, const Dc* dc, Surface& image, DibFormat& f) {
  if (!DibToSurface(info, infoSize, bits, bitsSize, start, lines, image, usage == DIB_PAL_COLORS ? dc : nullptr))
    return false;
  // DibToSurface keeps its parsed header to itself, so the header is read again for the caller.
  ParseFormat(info, infoSize, usage, dc, f);
  return true;
}

// A bitmap in the DC's format (monochrome without a DC or for a monochrome memory DC).
HBITMAP DeviceBitmap(HDC hdc, int width, int height) {
  // An unknown or null hdc gives a monochrome bitmap, which BitmapFromPackedDib relies on for
  // 1-bit DIBs.
  Dc* dc = FindDc(hdc);
  bool mono = !dc || MonoDc(dc);
  return CreateBitmap(width, height, 1, mono ? 1 : UINT(dc->device.bitsPixel), nullptr);
}

// Writes DIB rows into an existing bitmap at the same coordinates, without scaling, clipped to the
// smaller of the two sizes. Returns the number of rows gone through, including those below the
// bitmap's edge; 0 means a bad argument or header.
int SetDibRows(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, size_t bitsSize,
               const BITMAPINFO* info, size_t infoSize, UINT usage) {
  std::lock_guard guard(Lock());
  BitmapObj* b = Find<BitmapObj>(bitmap, OBJ_BITMAP);
  Dc* dc = FindDc(hdc);
  if (!b || !bits || !info) return 0;
  // A placeholder that DibToSurface replaces with one of the DIB's full size.
  Surface image(1, 1);
  DibFormat f;
  if (!ReadDibRows(info, infoSize, bits, bitsSize, start, lines, usage, dc, image, f)) return 0;
  // SyncToDib rewrites the whole section at the end, so pixels that this call leaves alone must
  // first be brought up to date from it.
  SyncFromDib(*b);
  int done = 0;
  for (UINT i = 0; i < lines && start + i < UINT(f.height); ++i, ++done) {
    // The same row mapping as in DibToSurface; y counts from the top of the DIB, so both images
    // line up at their top left corners.
    int y = f.topDown ? int(start + i) : f.height - 1 - int(start + i);
    if (y >= b->height) continue;
    for (int x = 0; x < std::min(b->width, f.width); ++x) {
      uint32_t p = image.At(x, y) & 0xFFFFFF;
      // Monochrome targets split at half brightness: 0x808080 sums to 384 and turns white,
      // 0x7F7F7F sums to 381 and turns black.
      int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
      b->surface->At(x, y) = b->Mono() ? (sum >= 384 ? 0xFFFFFF : 0) : p;
    }
  }
  SyncToDib(*b);
  return done;
}

// Copies source rows of a DIB to the DC: (sx, sy) counted from the DIB's first row in memory
// order (the bottom row of a bottom-up DIB).
int BlitDib(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh, UINT start, UINT lines,
            const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop, const char* call) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || !bits || !info) return 0;
  Surface image(1, 1);
  DibFormat f;
  if (!ReadDibRows(info, kAsDescribed, bits, kAsDescribed, start, lines, usage, dc, image, f)) return 0;
  // Converts a source origin counted from the bottom to a top-down row: height 100, sy 10 and sh
  // 20 give 100 - 10 - 20 = 70.
  int top = f.topDown ? sy : f.height - sy - sh;
  RECT src{sx, top, Reach(sx, sw), Reach(top, sh)};
  // A metafile DC is handed the caller's coordinates unconverted, so this comes before ToDevice.
  if (dc->meta) {
    MetaBlt(*dc, x, y, width, height, image, src, rop);
    return int(lines);
  }
  // Both corners are converted, not a corner and a size, so a negative extent or a flipping
  // mapping shows as b lying left of or above a.
  POINT a = ToDevice(*dc, POINT{x, y}), b = ToDevice(*dc, POINT{Reach(x, width), Reach(y, height)});
  if (dc->recording) {
    DrawnItem item;
    item.call = call;
    item.points.push_back(a);
    // The recorded rectangle is put in order, while the drawing calls below get the corners as
    // they came and so keep any mirroring.
    item.rect = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    item.rop = rop;
    // Recording does not replace the drawing; control goes on to the output below.
    Record(*dc, std::move(item));
  }
  if (PrinterDrawing(*dc)) PdfImage(*dc, RECT{a.x, a.y, b.x, b.y}, image, src);
  else StretchSurface(*dc, RECT{a.x, a.y, b.x, b.y}, image, src, rop, false, 0);
  return int(lines);
}

}  // namespace

namespace qv::gdi {

// Splits a packed DIB at headerBytes into its header and pixels and converts them to a bitmap in
// the DC's format. Null when the data is malformed or shorter than its header says. Lock() must
// allow the same thread in again, because CreateBitmap and SetDibRows take it too.
HBITMAP PackedDibBitmap(HDC hdc, const void* dib, size_t size) {
  size_t total = DibTotalSize(dib, size);
  if (!total) return nullptr;
  const auto* info = static_cast<const BITMAPINFO*>(dib);
  DibFormat f;
  ParseFormat(info, total, DIB_RGB_COLORS, nullptr, f);
  std::lock_guard guard(Lock());
  HBITMAP h = DeviceBitmap(hdc, f.width, f.height);
  if (h)
    SetDibRows(hdc, h, 0, UINT(f.height), static_cast<const uint8_t*>(dib) + f.headerBytes, total - f.headerBytes, info,
               f.headerBytes, DIB_RGB_COLORS);
  return h;
}

}  // namespace qv::gdi

extern "C" {

// The bits are taken to fill the whole bitmap at the WidthBytes stride, since the call has no size
// argument. Unsupported shapes give null.
QV_EXPORT HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  std::lock_guard guard(Lock());
  HBITMAP h = MakeBitmap(width, height, int(planes), int(bitsPerPixel));
  BitmapObj* b = Find<BitmapObj>(h, OBJ_BITMAP);
  if (!b) return nullptr;
  if (bits) SetDdbBits(*b, static_cast<const uint8_t*>(bits), size_t(b->WidthBytes()) * b->planes * b->height);
  return h;
}

// The line width stored in the BITMAP is not used; rows are read at the stride that CreateBitmap
// works out.
QV_EXPORT HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bitmap) {
  if (!bitmap) return nullptr;
  return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel, bitmap->bmBits);
}

QV_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc) return nullptr;
  // An empty size still gives a usable handle, a 1 by 1 monochrome bitmap.
  if (width <= 0 || height <= 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  // A memory DC holding a monochrome bitmap gives a monochrome result, so callers that want colour
  // must pass a window's DC or select a colour bitmap first.
  HBITMAP h = CreateBitmap(width, height, 1, MonoDc(dc) ? 1 : UINT(dc->device.bitsPixel), nullptr);
  if (BitmapObj* b = Find<BitmapObj>(h, OBJ_BITMAP); b && !b->Mono())
    std::fill(b->surface->px.begin(), b->surface->px.end(), 0);
  return h;
}

QV_EXPORT LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  std::lock_guard guard(Lock());
  BitmapObj* b = Find<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!b || size < 0) return 0;
  // A null buffer asks for the size in bytes of the full bitmap.
  if (!bits) return b->WidthBytes() * b->planes * b->height;
  // The program may have written to a section's memory directly, so the surface is refreshed
  // before it is read.
  SyncFromDib(*b);
  return GetDdbBits(*b, static_cast<uint8_t*>(bits), size_t(size));
}

QV_EXPORT LONG WINAPI SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  std::lock_guard guard(Lock());
  BitmapObj* b = Find<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!b || !bits) return 0;
  SetDdbBits(*b, static_cast<const uint8_t*>(bits), size);
  // Carries the new pixels into a section's memory; otherwise the next SyncFromDib would undo
  // them.
  SyncToDib(*b);
  return LONG(std::min<size_t>(size, size_t(b->WidthBytes()) * b->planes * b->height));
}

QV_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                        const BITMAPINFO* info, UINT usage) {
  std::lock_guard guard(Lock());
  if (!header) return nullptr;
  DibFormat f;
  // Only the width and height of this header shape the bitmap. Its depth comes from the DC, and
  // info describes the bits used to fill it.
  if (!ParseFormat(reinterpret_cast<const BITMAPINFO*>(header), kAsDescribed, DIB_RGB_COLORS, nullptr, f))
    return nullptr;
  HBITMAP h = DeviceBitmap(hdc, f.width, f.height);
  if (h && (init & CBM_INIT) && bits && info) SetDIBits(hdc, h, 0, UINT(f.height), bits, info, usage);
  return h;
}

QV_EXPORT HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  std::lock_guard guard(Lock());
  DibFormat f;
  Dc* dc = FindDc(hdc);
  // The DC is needed for palette usage, where the indices are turned into colours at this point;
  // selecting another palette later does not change the section.
  if (!ParseFormat(info, kAsDescribed, usage, dc, f)) return nullptr;
  HBITMAP handle = MakeBitmap(f.width, f.height, 1, f.bits);
  BitmapObj* b = Find<BitmapObj>(handle, OBJ_BITMAP);
  if (!b) return nullptr;
  // MakeBitmap marks 1-bit surfaces monochrome, but the two colours of a section come from its
  // table and need not be black and white.
  b->surface->mono = false;
  // The section keeps its own header with RGB colours, whatever the caller's usage was.
  b->dibInfo.assign(sizeof(BITMAPINFOHEADER) + (f.compression == BI_BITFIELDS ? 12 : 0) + f.colours.size() * 4, 0);
  // The size just reserved matches what ParseFormat will demand on each sync: an 8-bit section
  // with 16 colours has 40 + 64 = 104 bytes.
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biWidth = f.width;
  // The sign carries the row order, which ForEachDibRow reads back.
  h.biHeight = f.topDown ? -f.height : f.height;
  h.biPlanes = 1;
  h.biBitCount = WORD(f.bits);
  h.biCompression = f.compression;
  // Needed for tables shorter than the depth allows; a zero would make ParseFormat expect a full
  // one and refuse the stored header.
  h.biClrUsed = DWORD(f.colours.size());
  std::memcpy(b->dibInfo.data(), &h, sizeof(h));
  size_t at = sizeof(h);
  if (f.compression == BI_BITFIELDS) {
    std::memcpy(b->dibInfo.data() + at, f.masks, 12);
    at += 12;
  }
  if (!f.colours.empty()) std::memcpy(b->dibInfo.data() + at, f.colours.data(), f.colours.size() * 4);
  size_t image = f.Stride() * size_t(f.height);
  // The bitmap owns this memory, and the address given to the caller is valid no longer than the
  // bitmap is.
  b->dibStore = std::make_unique<uint8_t[]>(image);
  std::memset(b->dibStore.get(), 0, image);
  b->dibBits = b->dibStore.get();
  // Zeroed pixels select the first table colour, which need not be black, so the surface is filled
  // by decoding them.
  SyncFromDib(*b);
  if (bits) *bits = b->dibBits;
  return handle;
}

// The caller gives no sizes, so the header's description is taken as the extent of the data.
QV_EXPORT int WINAPI SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                               const BITMAPINFO* info, UINT usage) {
  return SetDibRows(hdc, bitmap, start, lines, bits, kAsDescribed, info, kAsDescribed, usage);
}

QV_EXPORT int WINAPI GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
                               UINT usage) {
  std::lock_guard guard(Lock());
  BitmapObj* b = Find<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!b || !info || !FindDc(hdc)) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) && h.biSize != sizeof(BITMAPCOREHEADER)) return 0;
  if (h.biSize == sizeof(BITMAPCOREHEADER)) return 0;
  const auto* section = b->dibBits ? reinterpret_cast<const BITMAPINFOHEADER*>(b->dibInfo.data()) : nullptr;
  // A zero bit count asks for a description of the bitmap. If a buffer is given as well, the call
  // goes on and copies rows in the format just filled in.
  if (h.biBitCount == 0) {
    // Header pass: describe the bitmap.
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    // A section reports the depth of its own header, other bitmaps their planes times bits.
    h.biBitCount = WORD(section ? section->biBitCount : b->planes * b->bpp);
    h.biCompression = BI_RGB;
    // Rows are padded to 32 bits: 5 pixels at 8 bits and 2 rows give (40 + 31) / 32 * 4 * 2 = 16
    // bytes.
    h.biSizeImage = DWORD(((b->width * h.biBitCount + 31) / 32) * 4 * b->height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    if (!bits) return 1;
  }
  if (!ValidBits(h.biBitCount) || h.biWidth <= 0 || h.biHeight == 0) return 0;
  h.biPlanes = 1;
  // Explicit masks stay, and the rows are then encoded with them; other compression values are
  // replaced by plain RGB.
  if (h.biCompression != BI_BITFIELDS) h.biCompression = BI_RGB;
  int tableBits = h.biBitCount <= 8 ? h.biBitCount : 0;
  std::vector<RGBQUAD> table;
  if (tableBits) {
    // At equal depth a section hands out its own table, so its colours are matched against the
    // entries they came from.
    if (section && section->biBitCount == h.biBitCount) {
      DibFormat sf;
      ParseFormat(reinterpret_cast<const BITMAPINFO*>(b->dibInfo.data()), b->dibInfo.size(), DIB_RGB_COLORS, nullptr,
                  sf);
      table = sf.colours;
    } else {
      table = DeviceTable(tableBits == 1 ? 1 : tableBits == 4 ? 4 : 8);
    }
    // Filled up with black to the full count, so the caller must leave room for it: 256 entries,
    // or 1024 bytes, at 8 bits.
    table.resize(size_t(1) << tableBits, RGBQUAD{0, 0, 0, 0});
    std::memcpy(info->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
    // Zero stands for a full table, which is what was just written and what ParseFormat reads back
    // below.
    h.biClrUsed = 0;
  }
  if (h.biWidth > 65536 || h.biHeight > 65536 || h.biHeight < -65536) return 0;
  h.biSizeImage = DWORD(((h.biWidth * h.biBitCount + 31) / 32) * 4 * std::abs(h.biHeight));
  // Without a buffer the caller gets the completed header and colour table and no rows.
  if (!bits) return 1;
  (void)usage;
  SyncFromDib(*b);
  DibFormat f;
  // Parses the header as completed above, so pixels are encoded against the same table that the
  // caller receives.
  if (!ParseFormat(info, kAsDescribed, DIB_RGB_COLORS, nullptr, f)) return 0;
  size_t stride = f.Stride();
  int done = 0;
  for (UINT i = 0; i < lines && start + i < UINT(f.height); ++i, ++done) {
    int y = f.topDown ? int(start + i) : f.height - 1 - int(start + i);
    uint8_t* row = static_cast<uint8_t*>(bits) + size_t(i) * stride;
    // Clears the row's padding, which WriteBits would leave as it found it.
    std::memset(row, 0, stride);
    for (int x = 0; x < f.width; ++x) {
      // The requested size may exceed the bitmap; the area outside is encoded as black.
      uint32_t p = (x < b->width && y < b->height) ? b->surface->At(x, y) : 0;
      WriteBits(row, x, f.bits, EncodePixel(f, p));
    }
  }
  return done;
}

QV_EXPORT int WINAPI StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                                   const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  DibFormat f;
  // Parsed here just for the height: the call has no row range, so BlitDib is told to read the
  // entire DIB, even for a small source rectangle.
  if (!ParseFormat(info, kAsDescribed, DIB_RGB_COLORS, nullptr, f)) return 0;
  int lines =
      BlitDib(hdc, x, y, width, height, sx, sy, sw, sh, 0, UINT(f.height), bits, info, usage, rop, "StretchDIBits");
  return lines ? height : 0;
}

QV_EXPORT int WINAPI SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT start,
                                       UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  // Source and destination have the same size, so the mapping mode is the one source of scaling.
  // The bits begin at row start, while sy counts within the full DIB.
  return BlitDib(hdc, x, y, int(width), int(height), sx, sy, int(width), int(height), start, lines, bits, info, usage,
                 SRCCOPY, "SetDIBitsToDevice");
}

QV_EXPORT HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
  // An unknown version or an empty palette is refused before the entries behind the structure are
  // read.
  if (!palette || palette->palVersion != 0x300 || !palette->palNumEntries) return nullptr;
  auto p = std::make_unique<PaletteObj>();
  p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return HPALETTE(AddObject(std::move(p)));
}

QV_EXPORT HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || !Find<PaletteObj>(palette, OBJ_PAL)) return nullptr;
  HGDIOBJ old = dc->s.palette;
  // The DC stores just the handle. Later DIB calls with palette usage look their indices up in
  // this palette.
  dc->s.palette = palette;
  if (dc->meta) MetaSelect(*dc, palette);
  return HPALETTE(old);
}

// True colour has nothing to realise; the palette mode maps into its fixed colours.
QV_EXPORT UINT WINAPI RealizePalette(HDC hdc) { return FindDc(hdc) ? 0 : UINT(-1); }

QV_EXPORT UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
  std::lock_guard guard(Lock());
  PaletteObj* p = Find<PaletteObj>(palette, OBJ_PAL);
  if (!p) return 0;
  // A null buffer asks for the number of entries.
  if (!entries) return UINT(p->entries.size());
  UINT n = 0;
  // Copies the part of the range that exists: with 20 entries, start 15 and count 10 give 5.
  for (; n < count && start + n < p->entries.size(); ++n) entries[n] = p->entries[start + n];
  return n;
}

QV_EXPORT UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  // Devices without a palette report no system entries.
  if (!dc || !dc->device.palette) return 0;
  std::vector<RGBQUAD> table = SystemPalette256();
  if (!entries) return 256;
  UINT n = 0;
  for (; n < count && start + n < 256; ++n) {
    const RGBQUAD& q = table[start + n];
    entries[n] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  return n;
}

QV_EXPORT UINT WINAPI GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  std::lock_guard guard(Lock());
  PaletteObj* p = Find<PaletteObj>(palette, OBJ_PAL);
  if (!p) return CLR_INVALID;
  std::vector<RGBQUAD> table;
  // Rebuilt in the layout Nearest expects, with the order unchanged so that the result is an index
  // into the palette itself.
  for (const PALETTEENTRY& e : p->entries) table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  return Nearest(table, ToPixel(colour));
}

}  // extern "C"

namespace qv::gdi {
namespace {
// The single slot that SetCursorIconLoader writes and LoadImageW reads, null until a loader is
// set.
ImageLoader& CursorIconLoader() {
  static ImageLoader loader = nullptr;
  return loader;
}

HBITMAP LoadBitmapResource(HINSTANCE instance, LPCWSTR name, UINT flags) {
  HRSRC found = FindResourceW(instance, name, RT_BITMAP);
  if (!found) return nullptr;
  const void* data = LockResource(LoadResource(instance, found));
  // The resource size bounds the parsing, so a truncated bitmap gives null.
  return data ? BitmapFromPackedDib(data, SizeofResource(instance, found), flags & LR_LOADMAP3DCOLORS) : nullptr;
}

// Takes over the bitmap: it returns either the same handle or a new one after deleting the old, so
// the caller must use just the result.
HBITMAP Resized(HBITMAP bitmap, int cx, int cy) {
  BITMAP bm{};
  GetObjectW(bitmap, sizeof(bm), &bm);
  // If either size is zero or negative, the bitmap keeps its own size in both directions.
  if (cx <= 0 || cy <= 0 || (cx == bm.bmWidth && cy == bm.bmHeight)) return bitmap;
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HBITMAP sized = CreateBitmap(cx, cy, 1, bm.bmBitsPixel, nullptr);
  HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, sized);
  // COLORONCOLOR drops surplus rows and columns rather than combining them, so a reduced image
  // gains no mixed colours.
  SetStretchBltMode(to, COLORONCOLOR);
  StretchBlt(to, 0, 0, cx, cy, from, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // The old bitmaps go back in first, because GDI does not expect a bitmap to be deleted while a
  // DC still holds it.
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  DeleteObject(bitmap);
  return sized;
}
}  // namespace

void SetCursorIconLoader(ImageLoader loader) { CursorIconLoader() = loader; }
}  // namespace qv::gdi

extern "C" {

QV_EXPORT HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) { return LoadBitmapResource(instance, name, 0); }

QV_EXPORT HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP) {
    // Icons and cursors are left to the registered loader; until one is set, such requests give
    // null.
    ImageLoader loader = CursorIconLoader();
    return loader ? loader(instance, name, type, cx, cy, flags) : nullptr;
  }
  HBITMAP bitmap = LoadBitmapResource(instance, name, flags);
  return bitmap ? Resized(bitmap, cx, cy) : nullptr;
}

}  // extern "C"
