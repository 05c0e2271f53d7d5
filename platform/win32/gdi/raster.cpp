// Raster drawing with GDI's exact semantics: ROP2 for pens, ternary raster operations for
// brushes and blits, no anti-aliasing, everything clipped to the DC's region.
#include "internal.h"
#include "window_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv::gdi {

// Carries out GDI drawing calls on a DC: lines, polygons, ellipses, fills, blits, blends and
// scrolling. An exported call holds the lock, finds its DC and then either writes a metafile
// record, draws to the PDF printer, or hands device coordinates to a Painter that writes pixels. A
// Painter takes the clip region when it is built and brackets the drawing with the DIB sync, so
// clip changes must come before it. Raster operations are truth tables, reduced to a Mix wherever
// the pattern is constant. Surfaces hold 0xRRGGBB while COLORREF holds 0xBBGGRR, so colours cross
// over through ToPixel and ToColour.
uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

COLORREF ToColour(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// Keeps the overlapping top left part and makes new pixels white. Growing 4x3 to 6x2 copies two
// rows of four pixels, from offsets 0 and 4 to offsets 0 and 6, and leaves columns 4 and 5 white.
void Surface::Resize(int w, int h) {
  std::vector<uint32_t> old = std::move(px);
  px.assign(size_t(w) * h, 0xFFFFFF);
  for (int y = 0; y < std::min(h, height); ++y)
    std::copy_n(old.begin() + ptrdiff_t(size_t(y) * width), std::min(w, width), px.begin() + ptrdiff_t(size_t(y) * w));
  // Set only after the copy, which still needs the old width as the stride of the old pixels.
  width = w;
  height = h;
}

// Bit i of the table is the result for a pen bit of i / 2 and a destination bit of i % 2, applied
// to all 24 colour bits at once. R2_COPYPEN is 13, so the table is 12 (binary 1100): entries 2 and
// 3 are set, which together give the pen whatever the destination holds.
uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst) {
  unsigned table = unsigned(rop2 - 1) & 0xF;
  uint32_t out = 0;
  for (unsigned i = 0; i < 4; ++i) {
    if (!((table >> i) & 1)) continue;
    out |= ((i & 2) ? pen : ~pen) & ((i & 1) ? dst : ~dst);
  }
  return out & 0xFFFFFF;
}

// Same scheme with eight entries, indexed by pattern (4), source (2) and destination (1). The
// table is bits 16 to 23 of the code: SRCCOPY has 0xCC there, entries 2, 3, 6 and 7, which are
// exactly those where the source bit is 1.
uint32_t Rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst) {
  unsigned table = (rop >> 16) & 0xFF;
  uint32_t out = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((table >> i) & 1)) continue;
    out |= ((i & 4) ? pat : ~pat) & ((i & 2) ? src : ~src) & ((i & 1) ? dst : ~dst);
  }
  return out & 0xFFFFFF;
}

// A ternary operation depends on S when swapping S's bits changes its table.
bool RopUsesSource(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  // Compares entries 2, 3, 6 and 7 with 0, 1, 4 and 5, their twins with S clear. SRCCOPY (0xCC)
  // gives 0x33 against 0, so it needs a source; PATCOPY (0xF0) gives 0x30 on both sides, so it
  // does not.
  return ((t >> 2) & 0x33) != (t & 0x33);
}

// A bitwise operation with a fixed pen is known completely from what it makes of a destination of
// all ones and of all zeros. Keeping those two results spares the table walk for each pixel.
// R2_XORPEN with a white pen gives 0 and 0xFFFFFF, an inversion.
Mix Rop2Mix(int rop2, uint32_t pen) { return Mix{Rop2(rop2, pen, 0xFFFFFF), Rop2(rop2, pen, 0)}; }

Mix Rop3Mix(DWORD rop, uint32_t pat, uint32_t src) {
  return Mix{Rop3(rop, pat, src, 0xFFFFFF), Rop3(rop, pat, src, 0)};
}

// Compares the four entries with P set to the four with P clear. DSTINVERT (0x55) has 5 in both
// halves and ignores the brush; PATINVERT (0x5A) has 5 and 0xA and needs it.
bool RopUsesPattern(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

namespace {

// The default palette's twenty colours, for the palette screen mode.
const std::vector<PALETTEENTRY>& DefaultPalette() {
  return Find<PaletteObj>(StockObject(DEFAULT_PALETTE), OBJ_PAL)->entries;
}

// Smallest squared distance in RGB wins. The strict comparison keeps the earlier entry on a tie,
// and best = -1 marks that nothing has been looked at yet.
uint32_t NearestInPalette(int r, int g, int b) {
  long best = -1;
  uint32_t pick = 0;
  for (const PALETTEENTRY& e : DefaultPalette()) {
    long d =
        long(e.peRed - r) * (e.peRed - r) + long(e.peGreen - g) * (e.peGreen - g) + long(e.peBlue - b) * (e.peBlue - b);
    if (best < 0 || d < best) {
      best = d;
      pick = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
    }
  }
  return pick;
}

// Splits at an average channel value of 128, whatever the hue: grey 128 sums to 384 and becomes
// white, grey 127 sums to 381 and becomes black, and pure red sums to 255 and becomes black.
uint32_t MonoOf(uint32_t p) {
  int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
  return sum >= 384 ? 0xFFFFFF : 0;
}

// Sits just above the 24 colour bits, so it can travel in the same value as a colour without
// matching one. Test for it before storing a pattern value as a pixel.
constexpr uint32_t kTransparent = 0x01000000;

}  // namespace

// The top byte of the COLORREF is dropped first, so flag bits there never reach the comparison or
// the caller. Devices without a palette show the colour as it is.
COLORREF NearestColour(const Dc& dc, COLORREF c) {
  c &= 0xFFFFFF;
  if (!dc.device.palette) return c;
  return ToColour(NearestInPalette(GetRValue(c), GetGValue(c), GetBValue(c)));
}

// Construction and destruction form a pair around the drawing: DIB bits are pulled in here and
// pushed back by the destructor. A temporary such as Painter(dc).Plot(...) therefore finishes its
// sync at the end of that statement.
Painter::Painter(Dc& d) : dc(d), clip(EffectiveClip(d)) { BeforeDraw(d); }

Painter::~Painter() { AfterDraw(dc); }

// A DIB section's bits may have been written by its owner since the last operation.
void BeforeDraw(Dc& dc) {
  if (dc.type != DcType::Memory) return;
  if (auto* bitmap = Find<BitmapObj>(dc.s.bitmap, OBJ_BITMAP)) SyncFromDib(*bitmap);
}

// The other half of BeforeDraw: what was drawn on the surface goes back to the bitmap's own bits,
// where the owner can read it.
void AfterDraw(Dc& dc) {
  if (dc.type != DcType::Memory) return;
  if (auto* bitmap = Find<BitmapObj>(dc.s.bitmap, OBJ_BITMAP)) SyncToDib(*bitmap);
}

// Raster() is tested first so that dc.surface is not touched for a DC that has no raster. On a
// monochrome surface the pen is reduced to black or white before the operation, not after it.
Mix Painter::PenMix(uint32_t colour, int rop2) const {
  return Rop2Mix(rop2, Raster() && dc.surface->mono ? MonoOf(colour) : colour);
}

// Covers x0 up to but not including x1, in device coordinates. ForEachRun hands the callback a
// pointer to the first pixel of a visible run, that pixel's device x and the run's length.
void Painter::Span(int x0, int x1, int y, Mix mix) {
  if (mix.set == mix.clear) {  // the destination does not count: stores only
    uint32_t colour = mix.set;
    ForEachRun(x0, x1, y,
               [colour](uint32_t* p, int, int n) { MapPixels(p, n, [colour](uint32_t) { return colour; }); });
    return;
  }
  ForEachRun(x0, x1, y, [mix](uint32_t* p, int, int n) { MapPixels(p, n, mix); });
}

// Each clip rectangle is met once per glyph, each run once per rectangle it crosses; runs of a
// glyph inside one rectangle need no clipping of their own.
void Painter::Glyph(const GlyphMask& mask, int x, int top, Mix mix) {
  if (!Raster() || mask.runs.empty()) return;
  Surface& surface = *dc.surface;
  // The sums are made in 64 bits because a glyph position near the int limits plus its box offset
  // could overflow.
  RECT glyph{LONG(int64_t(x) + mask.box.left), LONG(int64_t(top) + mask.box.top), LONG(int64_t(x) + mask.box.right),
             LONG(int64_t(top) + mask.box.bottom)};
  // The surface's bounds expressed in device coordinates, since a surface column is device x plus
  // origin.x. With origin.x = 10 and a width of 100, device x runs from -10 up to 90.
  RECT on =
      Intersect(glyph, RECT{-dc.origin.x, -dc.origin.y, surface.width - dc.origin.x, surface.height - dc.origin.y});
  // Does no clipping of its own: callers must pass a run already known to lie inside both the
  // surface and a clip rectangle.
  auto fill = [&](int y, int left, int right) {
    uint32_t* p = &surface.At(left + dc.origin.x, y + dc.origin.y);
    if (mix.set == mix.clear) std::fill_n(p, right - left, mix.set);
    else
      for (int i = 0; i < right - left; ++i) p[i] = mix(p[i]);
  };
  for (const RECT& r : clip.rects) {
    RECT part = Intersect(on, r);
    if (IsEmpty(part)) continue;
    // The whole glyph box lies in this rectangle, so its runs can be drawn without a test for each
    // one. This relies on the runs staying inside mask.box.
    if (part.left == glyph.left && part.top == glyph.top && part.right == glyph.right && part.bottom == glyph.bottom) {
      for (const GlyphMask::Run& run : mask.runs) fill(top + run.y, x + run.left, x + run.right);
      continue;
    }
    for (const GlyphMask::Run& run : mask.runs) {
      int y = top + run.y;
      if (y < part.top) continue;
      // Stopping here, rather than skipping, relies on the runs being ordered by y.
      if (y >= part.bottom) break;
      int left = std::max<int>(x + run.left, part.left), right = std::min<int>(x + run.right, part.right);
      if (left < right) fill(y, left, right);
    }
  }
}

void Painter::Plot(int x, int y, uint32_t colour, int rop2) {
  // The span needs x + 1 as its exclusive end, which would overflow at INT32_MAX.
  if (x < INT32_MAX) Span(x, x + 1, y, PenMix(colour, rop2));
}

// Tells callers whether one value serves for the whole fill. An empty result means the colour
// varies by position, from a pattern or from palette dithering, and Pattern must be asked for each
// pixel. A null brush returns kTransparent, which callers must check before using the value as a
// colour.
std::optional<uint32_t> Painter::SolidPattern(const BrushObj& b) const {
  if (b.brush.lbStyle == BS_NULL) return kTransparent;
  if (b.pattern || (dc.device.palette && !dc.surface->mono)) return std::nullopt;
  return BrushColour(b);
}

uint32_t Painter::Pattern(const BrushObj& b, int x, int y) const {
  if (b.brush.lbStyle == BS_NULL) return kTransparent;
  uint32_t colour = BrushColour(b);
  if (b.pattern) {
    // The remainder of a negative number is negative in C++, so the width is added and the
    // remainder taken again. At x = -3 with origin 0 and width 8: -3, then 5, then 5, which keeps
    // the pattern continuous across zero.
    int px = ((x - dc.s.brushOrg.x) % b.pattern->width + b.pattern->width) % b.pattern->width;
    int py = ((y - dc.s.brushOrg.y) % b.pattern->height + b.pattern->height) % b.pattern->height;
    uint32_t v = b.pattern->At(px, py);
    // In a hatch bitmap 0 marks the lines, drawn in the brush colour. The gaps take the background
    // colour in OPAQUE mode and otherwise leave the destination alone.
    if (b.brush.lbStyle == BS_HATCHED) {
      if (v == 0) return colour;
      return dc.s.bkMode == OPAQUE ? ToPixel(dc.s.bkColour) : kTransparent;
    }
    // Monochrome patterns carry no colours of their own, so the DC's current text and background
    // colours are looked up at drawing time.
    if (b.patternMono) return v ? ToPixel(dc.s.bkColour) : ToPixel(dc.s.textColour);
    return v & 0xFFFFFF;
  }
  if (dc.device.palette && !dc.surface->mono) {
    // Colours outside the palette dither between palette colours (4x4 ordered).
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    uint32_t exact = NearestInPalette((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    // Colours the palette holds exactly stay flat; only the others are dithered.
    if (exact == colour) return colour;
    // The threshold shifts each channel by -64 to +56 before the nearest match. A channel of 160
    // becomes 96 at (0, 0), where the matrix holds 0, and 216 at x = 0, y = 3, where it holds 15.
    // Masking with 3 also works for negative coordinates.
    int t = (bayer[y & 3][x & 3] - 8) * 8;
    auto ch = [&](int shift) { return std::clamp(int((colour >> shift) & 0xFF) + t, 0, 255); };
    return NearestInPalette(ch(16), ch(8), ch(0));
  }
  return colour;
}

// Applies an operation that has no source to a device rectangle, using the DC's selected brush.
// The source input is fed as 0.
void Painter::Rop3Rect(const RECT& r, DWORD rop) {
  if (!Raster()) return;
  BrushObj* brush = BrushOf(dc.s.brush);
  bool usesPattern = RopUsesPattern(rop);
  // A missing or null brush only stops operations that read the pattern; DSTINVERT, for example,
  // goes ahead without one.
  if (usesPattern && (!brush || brush->brush.lbStyle == BS_NULL)) return;
  // With no pattern in the operation the optional holds 0 rather than being empty, so the fast
  // path is taken and the brush, which may be null here, is not dereferenced.
  std::optional<uint32_t> solid = usesPattern ? SolidPattern(*brush) : 0;
  bool mono = dc.surface->mono;
  RECT box = clip.Box();
  Mix mix = Rop3Mix(rop, solid ? (mono ? MonoOf(*solid) : *solid) : 0, 0);
  // Limiting the rows to the clip box keeps a huge rectangle from costing more than its visible
  // part.
  for (LONG y = std::max(r.top, box.top); y < std::min(r.bottom, box.bottom); ++y) {
    if (solid) {
      Span(r.left, r.right, y, mix);
      continue;
    }
    ForEachRun(r.left, r.right, y, [&](uint32_t* p, int x, int n) {
      for (int i = 0; i < n; ++i) {
        uint32_t pat = Pattern(*brush, x + i, y);
        // Hatch gaps in transparent mode leave the pixel as it was, whatever the operation.
        if (pat & kTransparent) continue;
        p[i] = Rop3(rop, mono ? MonoOf(pat) : pat, 0, p[i]);
      }
    });
  }
}

// Rop3Rect reads its brush from the DC, so the given one is swapped in for the call. The selected
// brush must be put back before returning, or the application would find its selection changed.
void Painter::FillRect(const RECT& r, HGDIOBJ brush) {
  HGDIOBJ old = dc.s.brush;
  dc.s.brush = brush;
  Rop3Rect(r, PATCOPY);
  dc.s.brush = old;
}

void Painter::HLine(int x0, int x1, int y, const BrushObj& b) {
  if (std::optional<uint32_t> solid = SolidPattern(b)) {
    // A null brush counts as solid but carries the flag, so the row is left untouched.
    if (!(*solid & kTransparent)) Span(x0, x1, y, PenMix(*solid, R2_COPYPEN));
    return;
  }
  ForEachRun(x0, x1, y, [&](uint32_t* p, int x, int n) {
    for (int i = 0; i < n; ++i) {
      uint32_t pat = Pattern(b, x + i, y);
      if (!(pat & kTransparent)) p[i] = dc.surface->mono ? MonoOf(pat) : pat;
    }
  });
}

// Source pixels converted to the destination's format: monochrome sources take the
// destination's text (0) and background (1) colours; colour sources going to a monochrome
// destination are white where they equal the source's background colour.
namespace {

// The source pixels one destination pixel takes along an axis: its centre's pixel, or when the
// axis shrinks under a mode that keeps eliminated pixels, every pixel it covers.
void SourceSpan(int pos, double dStart, double dLen, double sStart, double sLen, bool combine, int& first, int& last) {
  // Works from the centre of the destination pixel. A negative length mirrors by itself: with
  // dStart 10, dLen -10, sStart 0 and sLen 10, position 0 gives (0.5 - 10) / -10 * 10 = 9.5, so
  // the leftmost pixel reads source pixel 9.
  double centre = (pos + 0.5 - dStart) / dLen * sLen;
  // Clamping while still in double keeps the conversion to int defined for extreme scales.
  auto at = [&](double offset) { return int(std::clamp(sStart + offset, -1e9, 1e9)); };
  if (!combine || std::fabs(sLen) <= std::fabs(dLen)) {
    first = last = at(std::floor(centre));
    return;
  }
  // Both edges of the destination pixel are mapped, then ordered because mirroring can swap them.
  // Shrinking 4 source pixels to 2, position 0 covers 0 to 2; the ceil minus 1 makes the end
  // inclusive, so first is 0 and last is 1. The max keeps at least one pixel in the range.
  double a = (pos - dStart) / dLen * sLen, b = (pos + 1 - dStart) / dLen * sLen;
  first = at(std::floor(std::min(a, b)));
  last = std::max(first, at(std::ceil(std::max(a, b)) - 1));
}

// BLACKONWHITE keeps black (AND), WHITEONBLACK keeps white (OR), HALFTONE averages.
uint32_t Shrunk(const Surface& src, int x0, int x1, int y0, int y1, int mode) {
  uint32_t andAll = 0xFFFFFF, orAll = 0;
  uint64_t sum[3] = {0, 0, 0}, n = 0;
  // Pixels outside the source are left out of both the sum and the count, so they do not darken an
  // average at the border.
  for (int y = std::max(0, y0); y <= std::min(y1, src.height - 1); ++y)
    for (int x = std::max(0, x0); x <= std::min(x1, src.width - 1); ++x) {
      uint32_t p = src.At(x, y) & 0xFFFFFF;
      andAll &= p;
      orAll |= p;
      for (int c = 0; c < 3; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
      ++n;
    }
  if (mode == BLACKONWHITE) return andAll;
  if (mode == WHITEONBLACK) return orAll;
  uint32_t out = 0;
  // Averages each channel separately and rounds down: one white and one black pixel give 127 in
  // every channel. The test on n guards the division.
  for (int c = 0; c < 3; ++c) out |= uint32_t(n ? sum[c] / n : 0) << (8 * c);
  return out;
}

}  // namespace

// Source pixels converted to the destination's format: monochrome sources take the
// destination's text (0) and background (1) colours; colour sources going to a monochrome
// destination are white where they equal the source's background colour.
void StretchSurface(Dc& dest, const RECT& d, const Surface& src, const RECT& s, DWORD rop, bool monoSource,
                    COLORREF srcBk) {
  Painter painter(dest);
  if (!painter.Raster()) return;
  double dw = double(d.right) - d.left, dh = double(d.bottom) - d.top, sw = double(s.right) - s.left,
         sh = double(s.bottom) - s.top;
  if (!dw || !dh || !sw || !sh) return;
  BrushObj* brush = BrushOf(dest.s.brush);
  // An operation that wants a pattern still runs when no brush is found; the pattern is then taken
  // as 0.
  bool usesPattern = RopUsesPattern(rop) && brush;
  bool combine = dest.s.stretchMode != COLORONCOLOR;
  // The extents of `d` may be negative for a mirrored blit. Clipping needs them ordered, while the
  // mapping below still uses the signed originals.
  RECT area{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right), std::max(d.top, d.bottom)};
  RECT cover = Intersect(area, painter.clip.Box());
  if (IsEmpty(cover)) return;
  uint32_t fg = ToPixel(dest.s.textColour), bg = ToPixel(dest.s.bkColour), srcBkPx = ToPixel(srcBk);
  bool monoDest = dest.surface->mono;
  // Only a change of format alters a pixel. Between two monochrome or two colour surfaces the
  // value passes through unchanged.
  auto convert = [=](uint32_t sp) {
    if (monoSource && !monoDest) return sp ? bg : fg;
    if (!monoSource && monoDest) return sp == srcBkPx ? 0xFFFFFFu : 0u;
    return sp;
  };
  // Pixel centres map to the source; negative extents mirror. Each column's source pixels are
  // worked out once.
  std::vector<std::pair<int, int>> columns(size_t(cover.right - cover.left));
  for (LONG x = cover.left; x < cover.right; ++x) {
    auto& [x0, x1] = columns[size_t(x - cover.left)];
    SourceSpan(x, d.left, dw, s.left, sw, combine, x0, x1);
  }
  // The same test SourceSpan makes, so when it holds every column has equal first and last pixels
  // and only the first need be read.
  bool oneColumn = !combine || std::fabs(sw) <= std::fabs(dw);
  std::optional<uint32_t> solid = usesPattern ? painter.SolidPattern(*brush) : 0;
  uint32_t pat = solid ? *solid & 0xFFFFFF : 0;
  // The Mix for a source of all ones and the one for all zeros. Since the operation is bitwise,
  // each bit of a real source pixel just selects between the two results, which replaces the
  // eight-entry walk for each pixel.
  Mix withSource = Rop3Mix(rop, pat, 0xFFFFFF), withoutSource = Rop3Mix(rop, pat, 0);
  for (LONG y = cover.top; y < cover.bottom; ++y) {
    int y0, y1;
    SourceSpan(y, d.top, dh, s.top, sh, combine, y0, y1);
    // Rows mapped wholly outside the source leave the destination as it is; they are not filled.
    if (y1 < 0 || y0 >= src.height) continue;
    const uint32_t* sourceRow = src.px.data() + size_t(y0) * size_t(src.width);
    painter.ForEachRun(cover.left, cover.right, y, [&](uint32_t* p, int x, int n) {
      const std::pair<int, int>* from = columns.data() + (x - cover.left);
      // sourceRow is read only in this branch. Here y0 equals y1, and the test above has already
      // placed that row inside the source.
      if (oneColumn && y0 == y1 && solid) {
        for (int i = 0; i < n; ++i) {
          int sx = from[i].first;
          if (sx < 0 || sx >= src.width) continue;
          uint32_t sp = convert(sourceRow[sx] & 0xFFFFFF);
          // Bits set in sp take the first result and clear bits take the second. For SRCCOPY these
          // are all ones and all zeros, so the pixel becomes sp.
          p[i] = (sp & withSource(p[i])) | (~sp & withoutSource(p[i]));
        }
        return;
      }
      for (int i = 0; i < n; ++i) {
        auto [x0, x1] = from[i];
        if (x1 < 0 || x0 >= src.width) continue;
        uint32_t sp =
            (x0 == x1 && y0 == y1) ? src.At(x0, y0) & 0xFFFFFF : Shrunk(src, x0, x1, y0, y1, dest.s.stretchMode);
        // An empty `solid` implies usesPattern, which in turn required a brush, so the dereference
        // holds.
        uint32_t pattern = solid ? pat : painter.Pattern(*brush, x + i, y) & 0xFFFFFF;
        p[i] = Rop3(rop, pattern, convert(sp), p[i]);
      }
    });
  }
}

namespace {

// Lengths in pixels, alternately drawn and skipped, starting with drawn. A zero count and null
// pointer mean the line is unbroken.
const int* DashPattern(UINT style, int* count) {
  static const int dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style & PS_STYLE_MASK) {
    case PS_DASH: *count = 2; return dash;
    case PS_DOT: *count = 2; return dot;
    case PS_DASHDOT: *count = 4; return dashDot;
    case PS_DASHDOTDOT: *count = 6; return dashDotDot;
    default: *count = 0; return nullptr;
  }
}

// Steps k of a line along its major axis whose minor coordinate can fall in [low, high).
void MinorRange(int64_t from, int64_t dMinor, int64_t dMajor, int64_t low, int64_t high, int64_t& k0, int64_t& k1) {
  // The minor coordinate never changes, so either all steps qualify or none do. Setting k1 to k0
  // is how an empty range is reported.
  if (dMinor == 0) {
    if (from < low || from >= high) k1 = k0;
    return;
  }
  // minor(k) = from + sign * floor((2 k |dMinor| + dMajor) / (2 dMajor)), monotonic in k.
  int64_t ad = dMinor < 0 ? -dMinor : dMinor;
  // Distances are measured in the direction of travel, so one formula serves for rising and
  // falling lines.
  int64_t lowDistance = dMinor > 0 ? low - from : from - (high - 1);
  int64_t highDistance = dMinor > 0 ? high - 1 - from : from - low;
  if (highDistance < 0) {
    k1 = k0;
    return;
  }
  // The slack of one step before and two after absorbs rounding: too wide a range costs a few
  // clipped steps, too narrow a one would lose pixels. With from 0, dMinor 5, dMajor 10, low 2 and
  // high 4, first is 3 and last is 8, while steps 3 to 6 are the ones that land on 2 or 3.
  int64_t first = lowDistance <= 0 ? 0 : (lowDistance * dMajor) / ad - 1;
  int64_t last = (highDistance * dMajor) / ad + 2;
  k0 = std::max(k0, first);
  k1 = std::min(k1, last);
}

// One pen stroke from a to b, device coordinates, the last pixel left out as LineTo does.
// Only the steps that can reach the clip box are walked, so a huge line costs what shows.
void Stroke(Painter& painter, POINT a, POINT b, const LOGPEN& pen) {
  Dc& dc = painter.dc;
  int style = int(pen.lopnStyle & PS_STYLE_MASK);
  if (style == PS_NULL) return;
  int count = 0;
  const int* dashes = DashPattern(pen.lopnStyle, &count);
  // Dashed styles are drawn one pixel wide whatever width the pen asks for. Other pens are scaled
  // to the device and kept between 1 and 256, so a width of 0 still draws.
  int width = dashes ? 1 : std::clamp(ScaleX(dc, pen.lopnWidth.x), 1, 256);
  uint32_t colour = ToPixel(NearestColour(dc, pen.lopnColor));
  int period = 0;
  for (int i = 0; i < count; ++i) period += dashes[i];
  int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  bool xMajor = std::llabs(dx) >= std::llabs(dy);
  int64_t dMajor = std::llabs(xMajor ? dx : dy), dMinor = xMajor ? dy : dx;
  int64_t majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
  int64_t majorFrom = xMajor ? a.x : a.y, minorFrom = xMajor ? a.y : a.x;
  RECT box = painter.clip.Box();
  // A wide pen can show while its centre is outside the clip box, so the box is widened by the
  // pen's width before steps are discarded.
  int64_t margin = width;
  int64_t majorLow = (xMajor ? box.left : box.top) - margin, majorHigh = (xMajor ? box.right : box.bottom) + margin;
  int64_t minorLow = (xMajor ? box.top : box.left) - margin, minorHigh = (xMajor ? box.bottom : box.right) + margin;
  // Stopping before dMajor is what leaves the end point out. It also makes a line of no length an
  // empty loop, so the division by dMajor further down is not reached with zero.
  int64_t k0 = 0, k1 = dMajor;
  // Turns the box's edges into step numbers. When the line runs backwards the order flips, hence
  // the min and max: from 100 going left with majorLow -1 and majorHigh 51, toLow is 101 and
  // toHigh is 50, so walking starts at step 50.
  int64_t toLow = (majorLow - majorFrom) * majorSign, toHigh = (majorHigh - 1 - majorFrom) * majorSign;
  k0 = std::max(k0, std::min(toLow, toHigh));
  k1 = std::min(k1, std::max(toLow, toHigh) + 1);
  if (dMajor) MinorRange(minorFrom, dMinor, dMajor, minorLow, minorHigh, k0, k1);
  int64_t ad = std::llabs(dMinor), minorSign = dMinor < 0 ? -1 : 1;
  Mix penMix = painter.PenMix(colour, dc.s.rop2), bkMix = painter.PenMix(ToPixel(dc.s.bkColour), dc.s.rop2);
  for (int64_t k = k0; k < k1; ++k) {
    bool on = true;
    if (dashes) {
      // The phase comes from the step number, not from the first visible pixel, so clipping does
      // not shift the dashes. For PS_DASH step 20 passes the 18 drawn pixels and falls in part 1,
      // a gap.
      int pos = int(k % period), part = 0;
      while (pos >= dashes[part]) pos -= dashes[part++];
      on = (part % 2) == 0;
    }
    // Gaps are painted in the background colour in OPAQUE mode, with the same ROP2 as the pen, and
    // are skipped otherwise.
    if (!on && dc.s.bkMode != OPAQUE) continue;
    int64_t major = majorFrom + k * majorSign;
    // Rounds to the nearest minor position in whole numbers. For dMajor 4 and ad 2, steps 0 to 3
    // give offsets 0, 1, 1 and 2.
    int64_t minor = minorFrom + minorSign * ((2 * k * ad + dMajor) / (2 * dMajor));
    int x = int(xMajor ? major : minor), y = int(xMajor ? minor : major);
    const Mix& mix = on ? penMix : bkMix;
    // An even width puts its extra pixel to the right and below: width 4 covers x - 1 to x + 2.
    int half = (width - 1) / 2;
    // A wide pen's square, as far as it reaches into the clip box.
    int left = std::max<int>(x - half, box.left), right = std::min<int>(x - half + width, box.right);
    int top = std::max<int>(y - half, box.top), bottom = std::min<int>(y - half + width, box.bottom);
    for (int py = top; py < bottom; ++py) painter.Span(left, right, py, mix);
  }
}

// A DC without a valid pen reports a PS_NULL one, which Stroke skips, so callers need no separate
// check.
LOGPEN CurrentPen(const Dc& dc) {
  PenObj* p = Find<PenObj>(dc.s.pen, OBJ_PEN);
  return p ? p->pen : LOGPEN{PS_NULL, {0, 0}, 0};
}

// Does nothing unless the DC is recording. Callers pass device coordinates, after their metafile
// branch has returned.
void RecordCall(Dc& dc, const char* call, std::vector<POINT> points, RECT rect, COLORREF colour, DWORD rop) {
  if (!dc.recording) return;
  DrawnItem item;
  item.call = call;
  item.points = std::move(points);
  item.rect = rect;
  item.colour = colour;
  item.rop = rop;
  Record(dc, std::move(item));
}

// Scan conversion at pixel centres: top and left edges are in, bottom and right are out.
void FillPolygons(Painter& painter, const std::vector<std::vector<POINT>>& polys, const BrushObj& brush, bool winding) {
  // The reversed limits make the row loop empty when there are no points.
  LONG top = INT32_MAX, bottom = INT32_MIN;
  for (auto& poly : polys)
    for (POINT p : poly) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  RECT box = painter.clip.Box();
  top = std::max(top, box.top);
  bottom = std::min(bottom, box.bottom);
  for (LONG y = top; y < bottom; ++y) {
    double cy = y + 0.5;
    std::vector<std::pair<double, int>> crossings;
    for (auto& poly : polys)
      for (size_t i = 0; i < poly.size(); ++i) {
        // The modulo joins the last point to the first, so polygons close without a repeated
        // point.
        POINT p = poly[i], q = poly[(i + 1) % poly.size()];
        if (p.y == q.y) continue;
        bool down = q.y > p.y;
        double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
        // Vertices are whole numbers and cy ends in .5, so a scanline never passes exactly through
        // a vertex and no crossing is counted twice.
        if (cy < y0 || cy >= y1) continue;
        double x = p.x + (cy - p.y) * (double(q.x) - p.x) / (double(q.y) - p.y);
        crossings.push_back({x, down ? 1 : -1});
      }
    std::sort(crossings.begin(), crossings.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      // Winding adds the edge's direction and fills while the total is not zero; the alternate
      // rule counts crossings and fills after odd ones. Two nested squares drawn the same way
      // round are solid under the first and have a hole under the second.
      wind += winding ? crossings[i].second : 1;
      bool inside = winding ? wind != 0 : (wind % 2) == 1;
      if (!inside) continue;
      // Rounds to the first pixel whose centre is at or right of the crossing. Crossings at 2.0
      // and 5.0 give 2 and 5, so pixels 2, 3 and 4 are filled and a neighbouring shape starting at
      // 5 neither overlaps nor leaves a gap.
      double x0 = std::ceil(crossings[i].first - 0.5), x1 = std::ceil(crossings[i + 1].first - 0.5);
      // Clamped to the box while still in double, before the conversion to int.
      painter.HLine(int(std::max<double>(x0, box.left)), int(std::min<double>(x1, box.right)), y, brush);
    }
  }
}

std::vector<POINT> DevicePoints(const Dc& dc, const POINT* points, int count) {
  std::vector<POINT> out;
  for (int i = 0; i < count; ++i) out.push_back(ToDevice(dc, points[i]));
  return out;
}

template <class F>
BOOL Draw(HDC hdc, F f) {
  // The lock is held for the whole of f, and some callbacks call other exported functions on the
  // same thread, as FillRect does with PatBlt. Lock() must therefore allow re-entry.
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  // Information DCs can be queried but not drawn on, so drawing calls fail for them.
  if (!dc || dc->type == DcType::Info) return FALSE;
  return f(*dc) ? TRUE : FALSE;
}

void Outline(Dc& dc, const std::vector<POINT>& pts, bool closed) {
  LOGPEN pen = CurrentPen(dc);
  if (PrinterDrawing(dc)) {
    std::vector<POINT> path = pts;
    if (closed && !pts.empty()) path.push_back(pts.front());
    PdfLine(dc, path, pen);
    return;
  }
  Painter painter(dc);
  // Each stroke leaves out its last pixel and the next one starts there, so a thin XOR pen does
  // not hit a joint twice. The closing stroke ends just short of the first point for the same
  // reason.
  for (size_t i = 0; i + 1 < pts.size(); ++i) Stroke(painter, pts[i], pts[i + 1], pen);
  if (closed && pts.size() > 1) Stroke(painter, pts.back(), pts.front(), pen);
}

void FillShape(Dc& dc, const std::vector<std::vector<POINT>>& polys) {
  BrushObj* brush = BrushOf(dc.s.brush);
  if (!brush || brush->brush.lbStyle == BS_NULL) return;
  if (PrinterDrawing(dc)) {
    PdfFill(dc, polys, ToColour(BrushColour(*brush)), dc.s.polyFill == WINDING);
    return;
  }
  Painter painter(dc);
  FillPolygons(painter, polys, *brush, dc.s.polyFill == WINDING);
}

// Builds the record's parameters: the count, then x and y for each point. Only the low 16 bits of
// each coordinate are kept.
std::vector<uint16_t> PointWords(const POINT* points, int count) {
  std::vector<uint16_t> words{uint16_t(count)};
  for (int i = 0; i < count; ++i) {
    words.push_back(uint16_t(points[i].x));
    words.push_back(uint16_t(points[i].y));
  }
  return words;
}

}  // namespace

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

QV_EXPORT BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  return Draw(hdc, [&](Dc& dc) {
    // The position is kept in logical units and converted only when a line is drawn, so a mapping
    // change between the two calls affects the start point as well.
    if (old) *old = dc.s.curPos;
    // Here and in the other Meta calls the parameters are listed in reverse, last argument first.
    if (dc.meta) Meta(dc, 0x0214, {y, x});
    dc.s.curPos = POINT{x, y};
    return true;
  });
}

QV_EXPORT BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  return Draw(hdc, [&](Dc& dc) {
    POINT from = dc.s.curPos;
    // The position moves in the metafile case too, so a later MoveToEx returns the right old
    // point.
    dc.s.curPos = POINT{x, y};
    if (dc.meta) {
      Meta(dc, 0x0213, {y, x});
      return true;
    }
    POINT a = ToDevice(dc, from), b = ToDevice(dc, POINT{x, y});
    LOGPEN pen = CurrentPen(dc);
    RecordCall(dc, "LineTo", {a, b}, RECT{}, pen.lopnColor, DWORD(dc.s.rop2));
    Outline(dc, {a, b}, false);
    return true;
  });
}

QV_EXPORT BOOL WINAPI Polyline(HDC hdc, const POINT* points, int count) {
  return Draw(hdc, [&](Dc& dc) {
    if (!points || count < 2) return false;
    if (dc.meta) {
      MetaWords(dc, 0x0325, PointWords(points, count));
      return true;
    }
    std::vector<POINT> pts = DevicePoints(dc, points, count);
    RecordCall(dc, "Polyline", pts, RECT{}, CurrentPen(dc).lopnColor, DWORD(dc.s.rop2));
    Outline(dc, pts, false);
    return true;
  });
}

QV_EXPORT BOOL WINAPI PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  return Draw(hdc, [&](Dc& dc) {
    if (!points || !counts || polygons <= 0) return false;
    if (dc.meta) {
      // Layout: the number of polygons, then every point count, then all the points in one
      // sequence. That is why there are two passes, with k running on across polygons.
      std::vector<uint16_t> words{uint16_t(polygons)};
      for (int i = 0; i < polygons; ++i) words.push_back(uint16_t(counts[i]));
      for (int i = 0, k = 0; i < polygons; ++i)
        for (int j = 0; j < counts[i]; ++j, ++k) {
          words.push_back(uint16_t(points[k].x));
          words.push_back(uint16_t(points[k].y));
        }
      MetaWords(dc, 0x0538, words);
      return true;
    }
    std::vector<std::vector<POINT>> polys;
    std::vector<POINT> all;
    // k must advance by counts[i] before i does; the order inside the comma expression matters.
    for (int i = 0, k = 0; i < polygons; k += counts[i], ++i) {
      // One polygon of fewer than two points fails the whole call, and this happens before
      // anything is recorded or drawn.
      if (counts[i] < 2) return false;
      polys.push_back(DevicePoints(dc, points + k, counts[i]));
      all.insert(all.end(), polys.back().begin(), polys.back().end());
    }
    RecordCall(dc, polygons == 1 ? "Polygon" : "PolyPolygon", all, RECT{}, CurrentPen(dc).lopnColor, DWORD(dc.s.rop2));
    FillShape(dc, polys);
    // Outlines come after all the fills, so no interior covers a pen line.
    for (auto& poly : polys) Outline(dc, poly, true);
    return true;
  });
}

QV_EXPORT BOOL WINAPI Polygon(HDC hdc, const POINT* points, int count) {
  // A metafile gets a record of its own kind for a single polygon. Elsewhere the call becomes a
  // PolyPolygon of one, which records itself under the name "Polygon".
  if (IsMetaDc(hdc)) {
    return Draw(hdc, [&](Dc& dc) {
      if (!points || count < 2) return false;
      MetaWords(dc, 0x0324, PointWords(points, count));
      return true;
    });
  }
  INT counts[1] = {count};
  return PolyPolygon(hdc, points, counts, 1);
}

QV_EXPORT BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return Draw(hdc, [&](Dc& dc) {
    if (dc.meta) {
      Meta(dc, 0x041B, {bottom, right, top, left});
      return true;
    }
    RECT r = ToDevice(dc, RECT{left, top, right, bottom});
    LOGPEN pen = CurrentPen(dc);
    RecordCall(dc, "Rectangle", {}, r, pen.lopnColor, DWORD(dc.s.rop2));
    bool noPen = (pen.lopnStyle & PS_STYLE_MASK) == PS_NULL;
    // Without a pen the filled area is one pixel smaller to the right and below.
    RECT inner =
        noPen ? RECT{r.left, r.top, r.right - 1, r.bottom - 1} : RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // With a pen the fill keeps off the border pixels: for 0, 0, 10, 10 the interior is 1 to 8 and
    // the outline runs along 0 and 9. A rectangle too thin to have an interior is only outlined.
    if (!IsEmpty(inner))
      FillShape(dc, {{{inner.left, inner.top},
                      {inner.right, inner.top},
                      {inner.right, inner.bottom},
                      {inner.left, inner.bottom}}});
    // Outline points name the pixels themselves, so the exclusive right and bottom edges are
    // reduced by one.
    if (!noPen && !IsEmpty(r))
      Outline(dc, {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}}, true);
    return true;
  });
}

QV_EXPORT BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return Draw(hdc, [&](Dc& dc) {
    if (dc.meta) {
      Meta(dc, 0x0418, {bottom, right, top, left});
      return true;
    }
    RECT r = ToDevice(dc, RECT{left, top, right, bottom});
    RecordCall(dc, "Ellipse", {}, r, CurrentPen(dc).lopnColor, DWORD(dc.s.rop2));
    // Centre and radii are measured between the outermost pixels, the right and bottom edges being
    // exclusive. For left 0 and right 11 the centre is 5 and the radius 5, which reaches columns 0
    // to 10.
    double cx = (double(r.left) + r.right - 1) / 2, cy = (double(r.top) + r.bottom - 1) / 2;
    double rx = (double(r.right) - r.left - 1) / 2, ry = (double(r.bottom) - r.top - 1) / 2;
    std::vector<POINT> outline;
    // The number of sides grows with the size, from at least 16 so that small ellipses keep their
    // shape to at most 4096 so that huge ones stay affordable.
    int steps = int(std::clamp(2 * (rx + ry), 16.0, 4096.0));
    for (int i = 0; i < steps; ++i) {
      double a = 2 * M_PI * i / steps;
      outline.push_back(POINT{LONG(std::lround(cx + rx * std::cos(a))), LONG(std::lround(cy + ry * std::sin(a)))});
    }
    FillShape(dc, {outline});
    Outline(dc, outline, true);
    return true;
  });
}

QV_EXPORT BOOL WINAPI PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  return Draw(hdc, [&](Dc& dc) {
    if (dc.meta) {
      Meta(dc, 0x061D, {int(rop & 0xFFFF), int(rop >> 16), height, width, y, x});
      return true;
    }
    RECT r = ToDevice(dc, RECT{x, y, Reach(x, width), Reach(y, height)});
    BrushObj* brush = BrushOf(dc.s.brush);
    RecordCall(dc, "PatBlt", {}, r, brush ? ToColour(BrushColour(*brush)) : 0, rop);
    // On a printer only PATCOPY, BLACKNESS and WHITENESS produce output. Other operations report
    // success and draw nothing.
    if (PrinterDrawing(dc)) {
      if (rop == PATCOPY && brush && brush->brush.lbStyle != BS_NULL)
        PdfFill(dc, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}},
                ToColour(BrushColour(*brush)), false);
      else if (rop == BLACKNESS || rop == WHITENESS)
        PdfFill(dc, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}},
                rop == BLACKNESS ? 0 : 0xFFFFFF, false);
      return true;
    }
    Painter(dc).Rop3Rect(r, rop);
    return true;
  });
}

}  // extern "C"

namespace {

// BitBlt and StretchBlt, recorded under the caller's name.
BOOL Blit(const char* call, HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
          DWORD rop) {
  // An operation that ignores the source must work without a valid source DC, so it leaves before
  // `src` is looked up.
  if (!RopUsesSource(rop)) return PatBlt(dest, x, y, width, height, rop);
  return Draw(dest, [&](Dc& dc) {
    Dc* from = FindDc(src);
    if (!from || !from->surface) return false;
    RECT srcDev;
    {
      POINT a = ToDevice(*from, POINT{sx, sy}), b = ToDevice(*from, POINT{Reach(sx, sw), Reach(sy, sh)});
      // Adding the origin gives surface coordinates, because the snapshot is indexed directly and
      // not through the DC.
      srcDev = RECT{a.x + from->origin.x, a.y + from->origin.y, b.x + from->origin.x, b.y + from->origin.y};
    }
    BeforeDraw(*from);
    // Source and destination may share one surface. Reading from a copy keeps an overlapping blit
    // from picking up pixels it has just written.
    Surface snapshot = *from->surface;
    if (dc.meta) {
      MetaBlt(dc, x, y, width, height, snapshot, srcDev, rop);
      return true;
    }
    POINT a = ToDevice(dc, POINT{x, y}), b = ToDevice(dc, POINT{Reach(x, width), Reach(y, height)});
    // Keeps the corners in the order given, since reversed ones mean mirroring to StretchSurface.
    // Only the recorded rectangle is put in order.
    RECT d{a.x, a.y, b.x, b.y};
    RecordCall(dc, call, {a}, RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, 0,
               rop);
    if (PrinterDrawing(dc)) {
      // PdfImage is not told the DC's colours, so monochrome pixels are turned into text and
      // background colours here, as StretchSurface does for the screen.
      if (snapshot.mono)
        for (uint32_t& p : snapshot.px) p = p ? ToPixel(dc.s.bkColour) : ToPixel(dc.s.textColour);
      PdfImage(dc, d, snapshot, srcDev);
      return true;
    }
    StretchSurface(dc, d, snapshot, srcDev, rop, snapshot.mono, from->s.bkColour);
    return true;
  });
}

// The pixels of `r` (surface coordinates; outside the surface white) in a surface of their own.
Surface CutSurface(const Surface& from, const RECT& r) {
  Surface cut(std::max(0, int(r.right - r.left)), std::max(0, int(r.bottom - r.top)));
  RECT inside = Intersect(r, RECT{0, 0, from.width, from.height});
  for (LONG sy = inside.top; sy < inside.bottom; ++sy)
    std::copy_n(from.px.begin() + ptrdiff_t(size_t(sy) * size_t(from.width) + size_t(inside.left)),
                inside.right - inside.left, &cut.At(inside.left - r.left, sy - r.top));
  cut.mono = from.mono;
  return cut;
}

}  // namespace

extern "C" {

QV_EXPORT BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                                 DWORD rop) {
  return Blit("StretchBlt", dest, x, y, width, height, src, sx, sy, sw, sh, rop);
}

QV_EXPORT BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  return Blit("BitBlt", dest, x, y, width, height, src, sx, sy, width, height, rop);
}

QV_EXPORT BOOL WINAPI AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                                 BLENDFUNCTION blend) {
  return Draw(dest, [&](Dc& dc) {
    Dc* from = FindDc(src);
    // Only positive extents are accepted, so there is no mirroring here and the divisions by width
    // and height below cannot be by zero.
    if (!from || !from->surface || !dc.surface || width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return false;
    BeforeDraw(*from);
    Surface snapshot = *from->surface;
    POINT a = ToDevice(dc, POINT{x, y});
    POINT s = ToDevice(*from, POINT{sx, sy});
    RecordCall(dc, "AlphaBlend", {a}, RECT{a.x, a.y, Reach(a.x, width), Reach(a.y, height)}, 0, 0);
    Painter painter(dc);
    for (int j = 0; j < height; ++j) {
      // Picks the nearest source row, rounding down: from 10 rows onto 4, j = 3 reads row 7. Rows
      // and columns outside the source leave the destination as it is.
      int py = s.y + from->origin.y + j * sh / height;
      if (py < 0 || py >= snapshot.height) continue;
      painter.ForEachRun(a.x, Reach(a.x, width), Reach(a.y, j), [&](uint32_t* p, int x, int n) {
        for (int k = 0; k < n; ++k) {
          int i = x + k - a.x;
          int px = s.x + from->origin.x + i * sw / width;
          if (px < 0 || px >= snapshot.width) continue;
          uint32_t sp = snapshot.At(px, py);
          unsigned constant = blend.SourceConstantAlpha;
          // With AC_SRC_ALPHA the pixel's own alpha, in its top byte, is scaled by the constant
          // one; without it the constant alone decides.
          unsigned alpha = (blend.AlphaFormat & AC_SRC_ALPHA) ? (sp >> 24) * constant / 255 : constant;
          uint32_t out = 0;
          for (int shift = 0; shift < 24; shift += 8) {
            unsigned sc = (sp >> shift) & 0xFF, dcv = (p[k] >> shift) & 0xFF;
            // Sources with their own alpha are already multiplied by it, so only the constant is
            // applied to them: source 100 with alpha 128 and constant 255 over 200 gives 100 + 99
            // = 199. Without it the source is weighted here: constant 128 gives (12800 + 25400) /
            // 255 = 149.
            unsigned v = (blend.AlphaFormat & AC_SRC_ALPHA) ? (sc * constant / 255 + dcv * (255 - alpha) / 255)
                                                            : (sc * alpha + dcv * (255 - alpha)) / 255;
            // A source channel larger than its alpha allows could pass 255, and without the limit
            // it would spill into the next channel.
            out |= std::min(v, 255u) << shift;
          }
          p[k] = out;
        }
      });
    }
    return true;
  });
}

QV_EXPORT COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || !dc->surface) return CLR_INVALID;
  POINT p = ToDevice(*dc, POINT{x, y});
  // A point outside the clip region has no readable colour, even when the surface has a pixel
  // there.
  if (!EffectiveClip(*dc).Contains(p.x, p.y)) return CLR_INVALID;
  int sx = p.x + dc->origin.x, sy = p.y + dc->origin.y;
  if (sx < 0 || sy < 0 || sx >= dc->surface->width || sy >= dc->surface->height) return CLR_INVALID;
  // No Painter is built for reading, so the DIB's current bits have to be fetched explicitly.
  BeforeDraw(*dc);
  return ToColour(dc->surface->At(sx, sy) & 0xFFFFFF);
}

QV_EXPORT COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  // Keeps this value when Draw refuses the DC or the call only goes into a metafile.
  COLORREF result = CLR_INVALID;
  Draw(hdc, [&](Dc& dc) {
    if (dc.meta) {
      Meta(dc, 0x041F, {int(colour & 0xFFFF), int(colour >> 16), y, x});
      return true;
    }
    POINT p = ToDevice(dc, POINT{x, y});
    result = NearestColour(dc, colour);
    RecordCall(dc, "SetPixel", {p}, RECT{}, colour, 0);
    Painter(dc).Plot(p.x, p.y, ToPixel(result), R2_COPYPEN);
    return true;
  });
  return result;
}

QV_EXPORT COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF colour) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  return dc ? NearestColour(*dc, colour) : CLR_INVALID;
}

QV_EXPORT int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  return Draw(hdc, [&](Dc& dc) {
    BrushObj* b = BrushOf(brush);
    if (!rect || !b) return false;
    if (dc.meta) {
      // The metafile gets the brush selection, a PatBlt and the selection of the old brush,
      // instead of a fill record. The order matters on playback, since PatBlt paints with whatever
      // is selected.
      HGDIOBJ old = dc.s.brush;
      SelectObject(hdc, brush);
      PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
      SelectObject(hdc, old);
      return true;
    }
    RECT r = ToDevice(dc, *rect);
    RecordCall(dc, "FillRect", {}, r, ToColour(BrushColour(*b)), PATCOPY);
    if (PrinterDrawing(dc)) {
      if (b->brush.lbStyle != BS_NULL)
        PdfFill(dc, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}},
                ToColour(BrushColour(*b)), false);
      return true;
    }
    // A handle below 0x100 is a system colour index plus one, as GDI allows: COLOR_WINDOW + 1 is 6
    // and turns into GetSysColorBrush(5). The Painter needs a real brush object.
    Painter(dc).FillRect(r, uintptr_t(brush) < 0x100 ? HGDIOBJ(GetSysColorBrush(int(uintptr_t(brush) - 1))) : brush);
    return true;
  });
}

QV_EXPORT int WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return FALSE;
  RECT r = *rect;
  // An empty rectangle counts as done, not as a failure.
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  // Four strips one logical unit thick. They overlap at the corners, which does no harm because
  // the fill copies the brush and does not combine with what is there.
  RECT sides[] = {{r.left, r.top, r.right, r.top + 1},
                  {r.left, r.bottom - 1, r.right, r.bottom},
                  {r.left, r.top, r.left + 1, r.bottom},
                  {r.right - 1, r.top, r.right, r.bottom}};
  for (const RECT& side : sides)
    if (!FillRect(hdc, &side, brush)) return FALSE;
  return TRUE;
}

QV_EXPORT BOOL WINAPI InvertRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  return PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

// Every other pixel of the frame, XORed, so that drawing it twice removes it.
QV_EXPORT BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rect) {
  return Draw(hdc, [&](Dc& dc) {
    if (!rect) return false;
    RECT r = ToDevice(dc, *rect);
    RecordCall(dc, "DrawFocusRect", {}, r, 0, R2_XORPEN);
    // A DC without a surface still has the call recorded and reports success.
    if (!dc.surface || IsEmpty(r)) return true;
    Painter painter(dc);
    Mix invert = painter.PenMix(0xFFFFFF, R2_XORPEN);
    auto dot = [&](int x, int y) {
      // The dots depend on the parity of the device position, not on the rectangle's corner, so a
      // second call with the same rectangle hits the same pixels and restores them.
      if (((x + y) & 1) == 0) painter.Span(x, x + 1, y, invert);
    };
    RECT box = painter.clip.Box();
    for (int x = std::max(r.left, box.left); x < std::min(r.right, box.right); ++x) {
      dot(x, r.top);
      // In a rectangle one pixel high the top and bottom rows coincide; drawing both would XOR the
      // same dots twice and erase them. The column loop makes the same check for width.
      if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    // Starts below the top row and ends above the bottom one, because the corners have already
    // been inverted.
    for (int y = std::max(r.top + 1, box.top); y < std::min(r.bottom - 1, box.bottom); ++y) {
      dot(r.left, y);
      if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    return true;
  });
}

QV_EXPORT BOOL WINAPI FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  RegionObj* r = Find<RegionObj>(rgn, OBJ_REGION);
  if (!r) return FALSE;
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  // Regions are in device coordinates; FillRect takes logical ones.
  for (const RECT& rect : r->rgn.rects) {
    // FillRect converts to device coordinates again, so the two conversions cancel out and the
    // region lands where it was defined.
    POINT a = ToLogical(*dc, POINT{rect.left, rect.top}), b = ToLogical(*dc, POINT{rect.right, rect.bottom});
    RECT logical{a.x, a.y, b.x, b.y};
    FillRect(hdc, &logical, brush);
  }
  return TRUE;
}

QV_EXPORT BOOL WINAPI PaintRgn(HDC hdc, HRGN rgn) {
  Dc* dc = FindDc(hdc);
  return dc ? FillRgn(hdc, rgn, HBRUSH(dc->s.brush)) : FALSE;
}

QV_EXPORT BOOL WINAPI InvertRgn(HDC hdc, HRGN rgn) {
  RegionObj* r = Find<RegionObj>(rgn, OBJ_REGION);
  if (!r) return FALSE;
  return Draw(hdc, [&](Dc& dc) {
    Painter painter(dc);
    // Region rectangles are already in device coordinates, as Rop3Rect expects, so no conversion
    // is made.
    for (const RECT& rect : r->rgn.rects) painter.Rop3Rect(rect, DSTINVERT);
    return true;
  });
}

// Moves the pixels of the scroll rectangle (logical units, clipped) by dx, dy device units, and
// reports what was uncovered in device (client) coordinates whatever the mapping. Only the
// rectangle that moves is copied.
QV_EXPORT BOOL WINAPI ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                               LPRECT updateRect) {
  return Draw(hdc, [&](Dc& dc) {
    RECT area = scroll ? *scroll : EffectiveClip(dc).Box();
    if (!scroll) {
      // The clip box is in device units. Converting it to logical ones lets both cases share the
      // conversion below.
      POINT a = ToLogical(dc, POINT{area.left, area.top}), b = ToLogical(dc, POINT{area.right, area.bottom});
      area = RECT{a.x, a.y, b.x, b.y};
    }
    RECT devArea = ToDevice(dc, area);
    RECT devClip = clip ? ToDevice(dc, *clip) : devArea;
    if (clip) devArea = Intersect(devArea, devClip);
    int ddx = dx, ddy = dy;
    RECT moved{devArea.left + ddx, devArea.top + ddy, devArea.right + ddx, devArea.bottom + ddy};
    // Pixels may only land inside the clip, which defaults to the scroll area itself, so whatever
    // moves past its edge is lost.
    RECT target = Intersect(moved, devClip);
    RecordCall(dc, "ScrollDC", {POINT{ddx, ddy}}, target, 0, SRCCOPY);
    if (dc.surface && !IsEmpty(target)) {
      // The target shifted back to where its pixels come from, plus the origin to reach surface
      // coordinates. Going backwards from the clipped target means nothing is copied that would
      // not show.
      RECT src{target.left - ddx + dc.origin.x, target.top - ddy + dc.origin.y, target.right - ddx + dc.origin.x,
               target.bottom - ddy + dc.origin.y};
      // Source and target overlap in most scrolls, so the moving pixels are taken out before any
      // are written.
      Surface moving = CutSurface(*dc.surface, src);
      std::optional<Region> keep = dc.s.clip;
      // Has to be set before StretchSurface builds its Painter, which takes its clip region at
      // that point. The application's own clip is put back straight afterwards.
      dc.s.clip = Combine(keep ? *keep : Region::FromRect(target), Region::FromRect(target), RGN_AND);
      StretchSurface(dc, target, moving, RECT{0, 0, moving.width, moving.height}, SRCCOPY, false, 0);
      dc.s.clip = keep;
    }
    // What is uncovered is the scroll area less the part that received moved pixels. Scrolling
    // rows 0 to 50 by dy = -10 fills 0 to 40 and reports 40 to 50. It is worked out even when
    // there is no surface to move.
    Region uncovered = Combine(Region::FromRect(Intersect(devArea, devClip)), Region::FromRect(target), RGN_DIFF);
    if (RegionObj* u = Find<RegionObj>(update, OBJ_REGION)) u->rgn = uncovered;
    if (updateRect) *updateRect = uncovered.Box();
    return true;
  });
}

}  // extern "C"
