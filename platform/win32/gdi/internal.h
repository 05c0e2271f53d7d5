// Internal model of the drawing side: objects behind handles, regions, surfaces and DCs.
#pragma once

#include "win32/gdi.h"
#include "win32/gdi_test.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::gdi {

// A coordinate plus a length, kept inside LONG's range.
inline LONG Reach(LONG a, LONG b) { return LONG(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); }

// ---- regions: disjoint rectangles, device coordinates
struct Region {
  std::vector<RECT> rects;
  static Region FromRect(const RECT& r);
  RECT Box() const;
  bool Empty() const { return rects.empty(); }
  bool Contains(int x, int y) const;
  int Complexity() const;  // NULLREGION, SIMPLEREGION, COMPLEXREGION
  void Offset(int dx, int dy);
};
Region Combine(const Region& a, const Region& b, int mode);
RECT Intersect(const RECT& a, const RECT& b);
bool IsEmpty(const RECT& r);

// ---- pixel surfaces: 0x00RRGGBB per pixel
struct Surface {
  int width = 0, height = 0;
  bool mono = false;  // a monochrome bitmap: only black and white
  std::vector<uint32_t> px;
  Surface(int w, int h, uint32_t fill = 0xFFFFFF) : width(w), height(h), px(size_t(w) * h, fill) {}
  uint32_t& At(int x, int y) { return px[size_t(y) * width + x]; }
  uint32_t At(int x, int y) const { return px[size_t(y) * width + x]; }
  void Resize(int w, int h);
};
uint32_t ToPixel(COLORREF c);
COLORREF ToColour(uint32_t p);

// ---- fonts
// The pixels one glyph sets, as rendered once: runs of set pixels, rows top-down, relative to
// the top-left corner of the glyph's cell, and the box around them.
struct GlyphMask {
  struct Run {
    int y, left, right;  // right left out
  };
  std::vector<Run> runs;
  RECT box{0, 0, 0, 0};
};
struct RealFont {
  virtual ~RealFont() = default;
  std::u16string face;
  TEXTMETRICW tm{};
  int charHeight = 0;  // device pixels
  bool underline = false, strikeOut = false;
  virtual int Advance(char16_t c) const = 0;
  // Sets the pixels of one glyph whose cell starts at (x, top), device coordinates; pixels
  // outside box need not be set.
  virtual void DrawGlyph(char16_t c, int x, int top, const RECT& box,
                         const std::function<void(int, int)>& set) const = 0;
  // The font file for PDF output (fonts are embedded from it).
  virtual std::string FilePath() const = 0;
  // The glyph of c as DrawGlyph sets it, rendered on first use and kept with the font.
  const GlyphMask& Mask(char16_t c) const;

 private:
  mutable std::unordered_map<char16_t, GlyphMask> masks_;
};
// A font description and device height as plain bytes (the face cleared past its end), so that
// a lookup neither converts nor allocates.
struct FontKey {
  LOGFONTW font{};
  int height = 0;
  FontKey(const LOGFONTW& f, int deviceHeight);
  std::string_view Bytes() const { return {reinterpret_cast<const char*>(this), sizeof(*this)}; }
  bool operator==(const FontKey& other) const { return Bytes() == other.Bytes(); }
};
static_assert(sizeof(FontKey) == sizeof(LOGFONTW) + sizeof(int), "no padding: keys compare as bytes");
struct FontKeyHash {
  size_t operator()(const FontKey& key) const { return std::hash<std::string_view>()(key.Bytes()); }
};
class FontProvider {
 public:
  virtual ~FontProvider() = default;
  // A font is realised once for its description and height: every selection of it shares the
  // metrics and the advances measured so far.
  std::shared_ptr<RealFont> Realise(const LOGFONTW& font, int deviceHeight);
  virtual std::vector<std::u16string> Families() = 0;
  virtual DWORD FontType(const std::u16string& family) = 0;  // RASTER_/TRUETYPE_FONTTYPE

 protected:
  virtual std::shared_ptr<RealFont> RealiseAnew(const LOGFONTW& font, int deviceHeight) = 0;

 private:
  std::unordered_map<FontKey, std::shared_ptr<RealFont>, FontKeyHash> realised_;
};
FontProvider& Fonts();
std::unique_ptr<FontProvider> MakeSyntheticProvider();
std::unique_ptr<FontProvider> MakeFreeTypeProvider();
// The installed font file fontconfig picks for a family and style (for PDF text and glyphs).
std::string MatchFontFile(const std::string& family, bool bold, bool italic, std::string* realFamily);
// Fills the parts of a TEXTMETRICW that follow from the LOGFONTW alone.
void FillStyleMetrics(TEXTMETRICW& tm, const LOGFONTW& font, bool fixedPitch, BYTE family);

// ---- objects
struct Object {
  DWORD type;
  bool stock = false;
  explicit Object(DWORD t) : type(t) {}
  virtual ~Object() = default;
};
struct PenObj : Object {
  LOGPEN pen{};
  PenObj() : Object(OBJ_PEN) {}
};
struct BitmapObj;
struct BrushObj : Object {
  LOGBRUSH brush{};
  std::shared_ptr<Surface> pattern;  // 8x8 or bitmap-sized pattern
  bool patternMono = false;
  int sysColour = -1;  // COLOR_* of GetSysColorBrush or (HBRUSH)(index + 1)
  BrushObj() : Object(OBJ_BRUSH) {}
};
struct FontObj : Object {
  LOGFONTW font{};
  // The font last realised from this one, with the device height and provider it was for.
  std::shared_ptr<RealFont> realised;
  int realisedHeight = 0;
  FontProvider* realisedProvider = nullptr;
  FontObj() : Object(OBJ_FONT) {}
};
struct BitmapObj : Object {
  int width = 0, height = 0, planes = 1, bpp = 1;
  std::shared_ptr<Surface> surface;
  // A DIB section keeps caller-visible bits; surface and bits are synchronised around drawing.
  std::vector<uint8_t> dibInfo;  // BITMAPINFO with colour table
  uint8_t* dibBits = nullptr;
  std::unique_ptr<uint8_t[]> dibStore;
  HDC selectedInto = nullptr;
  BitmapObj() : Object(OBJ_BITMAP) {}
  bool Mono() const { return planes * bpp == 1; }
  int WidthBytes() const;  // device-dependent scan line, padded to 16 bits
};
struct RegionObj : Object {
  Region rgn;
  RegionObj() : Object(OBJ_REGION) {}
};
struct PaletteObj : Object {
  std::vector<PALETTEENTRY> entries;
  PaletteObj() : Object(OBJ_PAL) {}
};
struct MetafileObj : Object {
  std::vector<uint8_t> bits;
  MetafileObj() : Object(OBJ_METAFILE) {}
};

struct Dc;
std::recursive_mutex& Lock();
HGDIOBJ AddObject(std::unique_ptr<Object> object);
Object* FindObject(HGDIOBJ handle, DWORD type = 0);
template <class T>
T* Find(HGDIOBJ handle, DWORD type) {
  return static_cast<T*>(FindObject(handle, type));
}
void RemoveObject(HGDIOBJ handle);
void MarkPendingDelete(HGDIOBJ object);
void SweepPendingDeletes();            // deletes marked objects no DC holds any more
constexpr int kStockBitmap = 21;       // the 1x1 monochrome bitmap of a new memory DC
constexpr int kSysBrushBase = 0x1000;  // stock brushes of the system colours
Dc* FindDc(HDC dc);
HGDIOBJ StockObject(int index);
bool IsSelectedAnywhere(HGDIOBJ object);

// ---- DCs
enum class DcType { Screen, Window, Memory, Printer, Info, Metafile };

struct DcState {
  int mapMode = MM_TEXT;
  POINT winOrg{0, 0}, vpOrg{0, 0};
  SIZE winExt{1, 1}, vpExt{1, 1};
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr, palette = nullptr;
  COLORREF textColour = 0, bkColour = 0xFFFFFF;
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, stretchMode = BLACKONWHITE, polyFill = ALTERNATE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int charExtra = 0;
  POINT brushOrg{0, 0}, curPos{0, 0};
  std::optional<Region> clip;  // device coordinates
};

// A printed document: pages drawn through cairo into a PDF file (cairo objects kept opaque here).
struct PrintJob {
  void* surface = nullptr;  // cairo_surface_t*
  void* cr = nullptr;       // cairo_t*
  std::string path;
  int pages = 0;
  bool inPage = false;
};
// A memory metafile being recorded: its records as 16-bit words, and the object slots in use.
struct MetaRecorder {
  std::vector<uint16_t> records;
  std::vector<HGDIOBJ> slots;  // null: free slot
  uint32_t maxRecord = 3;
};
struct Device {
  int width = 1920, height = 1080, dpiX = 96, dpiY = 96, bitsPixel = 32, technology = DT_RASDISPLAY;
  int physWidth = 0, physHeight = 0, offsetX = 0, offsetY = 0;  // printers
  bool palette = false;
};

struct Dc {
  DcType type = DcType::Memory;
  HDC handle = nullptr;
  DcState s;
  std::vector<DcState> saved;
  Device device;
  // Raster target: device (0,0) is surface (origin.x, origin.y); drawing is clipped to vis.
  std::shared_ptr<Surface> surface;
  POINT origin{0, 0};
  Region vis;
  HWND hwnd = nullptr;
  // Printer DCs
  std::unique_ptr<PrintJob> job;
  DEVMODEW devmode{};
  std::string printOutput;  // the device's output folder; empty: the PrintFolder setting
  ABORTPROC abortProc = nullptr;
  // Metafile DCs
  std::unique_ptr<MetaRecorder> meta;
  std::u16string metaFile;  // a disk metafile's Windows path, written at CloseMetaFile
  // Recording
  bool recording = false;
  std::shared_ptr<std::vector<DrawnItem>> record;  // shared by the DCs of a recorded window
  Dc();
  ~Dc();
};
HDC AddDc(std::unique_ptr<Dc> dc);
void RemoveDc(HDC dc);
void SelectDefaults(Dc& dc);
Device ScreenDevice();

// coordinates
POINT ToDevice(const Dc& dc, POINT p);
POINT ToLogical(const Dc& dc, POINT p);
RECT ToDevice(const Dc& dc, const RECT& r);  // normalised
int ScaleX(const Dc& dc, int logical);       // lengths, signless
int ScaleY(const Dc& dc, int logical);
int UnscaleX(const Dc& dc, int device);
int UnscaleY(const Dc& dc, int device);

// clipping: the region drawing may touch, device coordinates
Region EffectiveClip(const Dc& dc);

// raster helpers (raster.cpp)
uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst);
uint32_t Rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);
// A bitwise raster operation whose pen or pattern (and source) is fixed, as two masks: the bits
// it gives where the destination's bit is set and where it is clear.
struct Mix {
  uint32_t set = 0, clear = 0;
  uint32_t operator()(uint32_t dst) const { return (dst & set) | (~dst & clear); }
};
// Sets each of n pixels to f of itself; blocks of a fixed count so that the compiler keeps
// them in vector registers.
template <class F>
inline void MapPixels(uint32_t* p, int n, F f) {
  constexpr int kBlock = 8;
  int i = 0;
  for (; i + kBlock <= n; i += kBlock)
    for (int k = 0; k < kBlock; ++k) p[i + k] = f(p[i + k]);
  for (; i < n; ++i) p[i] = f(p[i]);
}
Mix Rop2Mix(int rop2, uint32_t pen);
Mix Rop3Mix(DWORD rop, uint32_t pat, uint32_t src);
struct Painter {
  Dc& dc;
  Region clip;
  explicit Painter(Dc& d);
  ~Painter();
  bool Raster() const { return dc.surface != nullptr; }
  // Calls run(pixels, x, count) for each part of row y from x0 to x1 (device coordinates, x1
  // left out) that the clip and the surface keep, pixels pointing at device x.
  template <class Run>
  void ForEachRun(int x0, int x1, int y, Run run);
  void Plot(int x, int y, uint32_t colour, int rop2);          // device coordinates
  Mix PenMix(uint32_t colour, int rop2) const;                 // in the surface's format
  void Span(int x0, int x1, int y, Mix mix);                   // a row, x1 left out
  void Glyph(const GlyphMask& mask, int x, int top, Mix mix);  // the cell's top-left corner
  void Rop3Rect(const RECT& r, DWORD rop);                     // with the selected brush, no source
  void FillRect(const RECT& r, HGDIOBJ brush);
  uint32_t Pattern(const BrushObj& b, int x, int y) const;
  // The brush's pattern where it is the same at every pixel.
  std::optional<uint32_t> SolidPattern(const BrushObj& b) const;
  void HLine(int x0, int x1, int y, const BrushObj& b);
};

template <class Run>
void Painter::ForEachRun(int x0, int x1, int y, Run run) {
  if (!Raster()) return;
  Surface& surface = *dc.surface;
  int sy = y + dc.origin.y;
  if (sy < 0 || sy >= surface.height) return;
  int64_t low = int64_t(0) - dc.origin.x, high = int64_t(surface.width) - dc.origin.x;
  uint32_t* row = surface.px.data() + size_t(sy) * size_t(surface.width);
  for (const RECT& r : clip.rects) {
    if (y < r.top || y >= r.bottom) continue;
    int64_t left = std::max<int64_t>({x0, r.left, low}), right = std::min<int64_t>({x1, r.right, high});
    if (left < right) run(row + (left + dc.origin.x), int(left), int(right - left));
  }
}
BrushObj* BrushOf(HGDIOBJ brush);
uint32_t BrushColour(const BrushObj& b);
COLORREF NearestColour(const Dc& dc, COLORREF c);
void SyncFromDib(BitmapObj& b);
void SyncToDib(BitmapObj& b);
void BeforeDraw(Dc& dc);
void AfterDraw(Dc& dc);

// recording (record.cpp)
void Record(Dc& dc, DrawnItem item);
// The area of the surface as a PNG file (png.cpp).
bool WriteSurfacePng(const Surface& surface, const RECT& area, const std::string& path);

// fonts on a DC (text.cpp)
std::shared_ptr<RealFont> RealiseFor(Dc& dc);
bool DrawTextLine(Dc& dc, const char* call, int x, int y, UINT options, const RECT* rect, const WCHAR* text, int count,
                  const INT* dx);

// printing (printer.cpp)
bool PrinterDrawing(Dc& dc);
void PdfLine(Dc& dc, const std::vector<POINT>& devicePoints, const LOGPEN& pen);
void PdfFill(Dc& dc, const std::vector<std::vector<POINT>>& polygons, COLORREF colour, bool winding);
void PdfText(Dc& dc, const RealFont& font, int x, int baseline, const std::u16string& text,
             const std::vector<int>& advances, COLORREF colour, const RECT* clip);
void PdfImage(Dc& dc, const RECT& dest, const Surface& image, const RECT& src);
void EndPrinterDc(Dc& dc);

// metafiles (metafile.cpp)
// Appends one record; params as 16-bit values in file order.
void Meta(Dc& dc, WORD function, std::initializer_list<int> params);
void MetaWords(Dc& dc, WORD function, const std::vector<uint16_t>& params);
void MetaSelect(Dc& dc, HGDIOBJ object);
void MetaForget(HGDIOBJ object);  // a deleted object leaves the metafiles being recorded
void ForEachDc(const std::function<void(Dc&)>& f);
bool IsMetaDc(HDC dc);
// A blit into a metafile: the source pixels become a DIB record.
void MetaBlt(Dc& dc, int x, int y, int width, int height, const Surface& src, const RECT& srcRect, DWORD rop);

// DIBs (dib.cpp)
bool DibToSurface(const BITMAPINFO* info, size_t infoSize, const void* bits, size_t bitsSize, UINT start, UINT lines,
                  Surface& out, const Dc* palDc);
size_t DibHeaderSize(const BITMAPINFO* info);
size_t DibTotalSize(const void* packed, size_t available);
void StretchSurface(Dc& dest, const RECT& d, const Surface& src, const RECT& s, DWORD rop, bool monoSource,
                    COLORREF srcBk);

}  // namespace qv::gdi
