// The handle table of drawing objects, stock objects, pens, brushes, fonts and selection.
#include "internal.h"
#include "window_surface.h"

#include <cstring>
#include <map>
#include <unordered_map>

namespace qv::gdi {
namespace {

// Keeps drawing objects and DCs behind numeric handles and creates stock objects, pens, brushes
// and fonts. The tables own what they hold, so a pointer from FindObject or FindDc lasts until its
// handle is removed, and code that uses one should hold the recursive lock meanwhile. SelectObject
// stores a handle in the DC's current state; DeleteObject searches current and saved states, and a
// pen, brush or font still in use goes on a pending list instead. SweepPendingDeletes empties that
// list as selections change and DCs go away.
struct Table {
  std::unordered_map<uintptr_t, std::unique_ptr<Object>> objects;  // looked up on every call, never walked
  std::map<uintptr_t, std::unique_ptr<Dc>> dcs;
  // Stock index to handle, filled on first request; the objects themselves are in the table above.
  std::map<int, HGDIOBJ> stock;
  // Handles whose deletion was accepted while a DC still had them selected.
  std::vector<uintptr_t> pendingDelete;
  // Starts far above kSysBrushLimit, so no handle can be taken for a (COLOR_* + 1) value. It just
  // counts up, so a deleted handle's number is not given out again.
  uintptr_t next = 0x10000;
};

Table& TheTable() {
  static Table t;
  return t;
}

// The system colour brushes as handles: FillRect also takes (HBRUSH)(COLOR_* + 1).
constexpr uintptr_t kSysBrushLimit = 0x100;

// Indexed by COLOR_* number, so the order is fixed. SysColour falls back on it while no source is
// set.
const COLORREF kDefaultSysColours[] = {RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
                                       RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
                                       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
                                       RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
                                       RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
                                       RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
                                       RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
                                       RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};

// Null until SetSysColourSource installs a function.
SysColourSource& SysSource() {
  static SysColourSource source = nullptr;
  return source;
}

LOGFONTW MakeLogFont(LONG height, LONG weight, const char16_t* face, BYTE pitch) {
  LOGFONTW f{};
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfCharSet = ANSI_CHARSET;
  f.lfPitchAndFamily = pitch;
  // Stops one short of the array, so the zeroed structure leaves a terminator even after a long
  // name.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f.lfFaceName[i] = face[i];
  return f;
}

// Builds the object for a stock index, or gives null for an index that has none. StockObject adds
// the stock mark and the handle.
std::unique_ptr<Object> MakeStock(int index) {
  static const COLORREF brushColours[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                          RGB(0, 0, 0)};
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) {
    auto b = std::make_unique<BrushObj>();
    b->brush.lbStyle = index == NULL_BRUSH ? BS_NULL : BS_SOLID;
    // The null brush comes right after the five coloured ones, so its index would read past the
    // end of the array.
    b->brush.lbColor = index == NULL_BRUSH ? 0 : brushColours[index];
    return b;
  }
  if (index == DC_BRUSH) {
    auto b = std::make_unique<BrushObj>();
    b->brush.lbColor = RGB(255, 255, 255);
    return b;
  }
  if ((index >= WHITE_PEN && index <= NULL_PEN) || index == DC_PEN) {
    auto p = std::make_unique<PenObj>();
    p->pen.lopnStyle = index == NULL_PEN ? PS_NULL : PS_SOLID;
    p->pen.lopnWidth = {1, 0};
    p->pen.lopnColor = index == WHITE_PEN ? RGB(255, 255, 255) : 0;
    return p;
  }
  if (index == DEFAULT_PALETTE) {
    auto p = std::make_unique<PaletteObj>();
    static const BYTE def[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                    {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                    {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (auto& e : def) p->entries.push_back(PALETTEENTRY{e[0], e[1], e[2], 0});
    return p;
  }
  if (index >= kSysBrushBase) {
    auto b = std::make_unique<BrushObj>();
    // The index is stored instead of a colour, so the brush follows a later change of the colour
    // source.
    b->sysColour = index - kSysBrushBase;
    return b;
  }
  if (index == kStockBitmap) {
    auto b = std::make_unique<BitmapObj>();
    // The one-pixel bitmap that a new memory DC has selected until it is given a real one.
    b->width = b->height = 1;
    b->surface = std::make_shared<Surface>(1, 1, 0);
    return b;
  }
  auto f = std::make_unique<FontObj>();
  switch (index) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: f->font = MakeLogFont(-13, FW_NORMAL, u"Courier New", FIXED_PITCH | FF_MODERN); break;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT: f->font = MakeLogFont(-11, FW_NORMAL, u"MS Shell Dlg", VARIABLE_PITCH | FF_SWISS); break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: f->font = MakeLogFont(16, FW_BOLD, u"System", VARIABLE_PITCH | FF_SWISS); break;
    default: return nullptr;
  }
  return f;
}

bool SelectedIn(const DcState& s, HGDIOBJ h) {
  return s.pen == h || s.brush == h || s.font == h || s.bitmap == h || s.palette == h;
}

}  // namespace

// Recursive because locked functions call each other: DeleteObject holds it while calling
// FindObject, IsSelectedAnywhere and RemoveObject.
std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}

HGDIOBJ AddObject(std::unique_ptr<Object> object) {
  std::lock_guard guard(Lock());
  Table& t = TheTable();
  uintptr_t h = t.next++;
  t.objects[h] = std::move(object);
  return HGDIOBJ(h);
}

// A type of 0 accepts any object; otherwise a handle of another type is treated like an unknown
// one. The table keeps ownership of the result.
Object* FindObject(HGDIOBJ handle, DWORD type) {
  std::lock_guard guard(Lock());
  auto it = TheTable().objects.find(uintptr_t(handle));
  if (it == TheTable().objects.end()) return nullptr;
  if (type && it->second->type != type) return nullptr;
  return it->second.get();
}

// Destroys the object at once without asking whether it is selected; that check is up to the
// caller. An unknown handle is ignored.
void RemoveObject(HGDIOBJ handle) {
  std::lock_guard guard(Lock());
  TheTable().objects.erase(uintptr_t(handle));
}

HDC AddDc(std::unique_ptr<Dc> dc) {
  std::lock_guard guard(Lock());
  Table& t = TheTable();
  // The number is taken before SelectDefaults, which may create stock objects and use up further
  // numbers from the same counter.
  uintptr_t h = t.next++;
  dc->handle = HDC(h);
  SelectDefaults(*dc);
  t.dcs[h] = std::move(dc);
  return HDC(h);
}

Dc* FindDc(HDC dc) {
  std::lock_guard guard(Lock());
  auto it = TheTable().dcs.find(uintptr_t(dc));
  return it == TheTable().dcs.end() ? nullptr : it->second.get();
}

void RemoveDc(HDC dc) {
  std::lock_guard guard(Lock());
  // Extracting takes the DC out of the map, so the sweep no longer counts its selections and can
  // free objects that it alone was holding. The DC itself is destroyed on return, still under the
  // lock.
  auto node = TheTable().dcs.extract(uintptr_t(dc));
  SweepPendingDeletes();
}

HGDIOBJ StockObject(int index) {
  std::lock_guard guard(Lock());
  Table& t = TheTable();
  auto it = t.stock.find(index);
  if (it != t.stock.end()) return it->second;
  std::unique_ptr<Object> obj = MakeStock(index);
  // A failed index is not remembered, so each request for it tries again and gets null.
  if (!obj) return nullptr;
  // The mark that makes DeleteObject report success and leave the object alone.
  obj->stock = true;
  HGDIOBJ h = AddObject(std::move(obj));
  t.stock[index] = h;
  return h;
}

// The function runs under the lock and in the middle of the walk, so it must not add or remove
// DCs.
void ForEachDc(const std::function<void(Dc&)>& f) {
  std::lock_guard guard(Lock());
  for (auto& [h, dc] : TheTable().dcs) f(*dc);
}

bool IsSelectedAnywhere(HGDIOBJ object) {
  std::lock_guard guard(Lock());
  for (auto& [h, dc] : TheTable().dcs) {
    if (SelectedIn(dc->s, object)) return true;
    // Saved states count too: RestoreDC would otherwise bring back a handle whose object is gone.
    for (const DcState& s : dc->saved)
      if (SelectedIn(s, object)) return true;
  }
  return false;
}

// Takes no lock itself; DeleteObject already holds it. A handle deleted twice is listed twice,
// which is harmless, as the second erase finds nothing.
void MarkPendingDelete(HGDIOBJ object) { TheTable().pendingDelete.push_back(uintptr_t(object)); }

void SweepPendingDeletes() {
  std::lock_guard guard(Lock());
  auto& pending = TheTable().pendingDelete;
  for (size_t i = 0; i < pending.size();) {
    if (IsSelectedAnywhere(HGDIOBJ(pending[i]))) {
      ++i;
      continue;
    }
    TheTable().objects.erase(pending[i]);
    // The index stays put here, because the next entry has moved into this position.
    pending.erase(pending.begin() + i);
  }
}

void SelectDefaults(Dc& dc) {
  dc.s.pen = StockObject(BLACK_PEN);
  dc.s.brush = StockObject(WHITE_BRUSH);
  dc.s.font = StockObject(SYSTEM_FONT);
  dc.s.palette = StockObject(DEFAULT_PALETTE);
  // Other kinds of DC get no bitmap, and SelectObject refuses to give them one.
  if (dc.type == DcType::Memory) dc.s.bitmap = StockObject(kStockBitmap);
}

void SetSysColourSource(SysColourSource source) { SysSource() = source; }

COLORREF SysColour(int index) {
  // An installed source answers for any index, even one outside the table. Without it such an
  // index gives 0, which is black.
  if (SysSource()) return SysSource()(index);
  if (index >= 0 && index < int(std::size(kDefaultSysColours))) return kDefaultSysColours[index];
  return 0;
}

BrushObj* BrushOf(HGDIOBJ brush) {
  uintptr_t value = uintptr_t(brush);
  // Small values stand for a system colour plus one: (HBRUSH)6 means index 5, COLOR_WINDOW. Zero
  // goes to the normal lookup, which finds nothing.
  if (value > 0 && value < kSysBrushLimit) return Find<BrushObj>(GetSysColorBrush(int(value - 1)), OBJ_BRUSH);
  return Find<BrushObj>(brush, OBJ_BRUSH);
}

uint32_t BrushColour(const BrushObj& b) { return ToPixel(b.sysColour >= 0 ? SysColour(b.sysColour) : b.brush.lbColor); }

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

QV_EXPORT HGDIOBJ WINAPI GetStockObject(int index) { return StockObject(index); }

QV_EXPORT HBRUSH WINAPI GetSysColorBrush(int index) {
  // Accepts 0 to 254, which matches the values 1 to 255 that BrushOf turns back into an index.
  if (index < 0 || index >= int(kSysBrushLimit) - 1) return nullptr;
  return HBRUSH(StockObject(kSysBrushBase + index));
}

QV_EXPORT HPEN WINAPI CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  auto p = std::make_unique<PenObj>();
  p->pen = *pen;
  return HPEN(AddObject(std::move(p)));
}

QV_EXPORT HPEN WINAPI CreatePen(int style, int width, COLORREF colour) {
  // LOGPEN holds the width as a point, of which just x counts.
  LOGPEN pen{UINT(style), POINT{width, 0}, colour};
  return CreatePenIndirect(&pen);
}

QV_EXPORT HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  auto b = std::make_unique<BrushObj>();
  b->brush = *brush;
  if (brush->lbStyle == BS_HATCHED) {
    // An 8 by 8 tile with black lines on white. The hatch colour is not drawn into it but stays in
    // lbColor, and the tile is marked as monochrome.
    b->pattern = std::make_shared<Surface>(8, 8, 0xFFFFFF);
    b->patternMono = true;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool on = false;
        switch (brush->lbHatch) {
          case HS_HORIZONTAL: on = y == 7; break;
          case HS_VERTICAL: on = x == 7; break;
          // Row 0 is the top, so x == y falls from left to right and x == 7 - y rises.
          case HS_FDIAGONAL: on = x == y; break;
          case HS_BDIAGONAL: on = x == 7 - y; break;
          case HS_CROSS: on = x == 7 || y == 7; break;
          // Covers the diagonal cross, and any unknown hatch number along with it.
          default: on = x == y || x == 7 - y; break;
        }
        if (on) b->pattern->At(x, y) = 0;
      }
  } else if (brush->lbStyle == BS_PATTERN) {
    // For this style lbHatch carries a bitmap handle, as CreatePatternBrush passes it.
    BitmapObj* bitmap = Find<BitmapObj>(HGDIOBJ(brush->lbHatch), OBJ_BITMAP);
    if (!bitmap) return nullptr;
    SyncFromDib(*bitmap);
    // The brush gets a surface of its own instead of sharing the bitmap's, so the bitmap can be
    // deleted afterwards. The sync comes first so that the copy is made from the updated surface.
    b->pattern = std::make_shared<Surface>(*bitmap->surface);
    b->patternMono = bitmap->Mono();
  } else if (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL) {
    return nullptr;
  }
  return HBRUSH(AddObject(std::move(b)));
}

QV_EXPORT HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
  LOGBRUSH brush{BS_SOLID, colour, 0};
  return CreateBrushIndirect(&brush);
}

QV_EXPORT HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF colour) {
  LOGBRUSH brush{BS_HATCHED, colour, ULONG_PTR(hatch)};
  return CreateBrushIndirect(&brush);
}

QV_EXPORT HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap) {
  LOGBRUSH brush{BS_PATTERN, 0, ULONG_PTR(bitmap)};
  return CreateBrushIndirect(&brush);
}

QV_EXPORT HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto f = std::make_unique<FontObj>();
  f->font = *font;
  // The caller's array may be filled to the last character, so a terminator is forced here.
  f->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return HFONT(AddObject(std::move(f)));
}

QV_EXPORT HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                   DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                   DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW f{height,
             width,
             escapement,
             orientation,
             weight,
             BYTE(italic),
             BYTE(underline),
             BYTE(strikeOut),
             BYTE(charSet),
             BYTE(outPrecision),
             BYTE(clipPrecision),
             BYTE(quality),
             BYTE(pitchAndFamily),
             {}};
  // A null face leaves the name empty. Since the structure starts zeroed, stopping one short keeps
  // the terminator.
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) f.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&f);
}

QV_EXPORT DWORD WINAPI GetObjectType(HGDIOBJ object) {
  // DCs and objects draw numbers from one counter, so a handle is in at most one of the two tables
  // and the order of the lookups does not change the answer.
  if (Dc* dc = FindDc(HDC(object))) {
    if (dc->type == DcType::Metafile) return OBJ_METADC;
    return dc->type == DcType::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  Object* obj = FindObject(object);
  return obj ? obj->type : 0;
}

QV_EXPORT int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  std::lock_guard guard(Lock());
  // Values in this range are shorthand for system colour brushes, not objects, and give 0.
  Object* obj = uintptr_t(object) < kSysBrushLimit ? nullptr : FindObject(object);
  if (!obj) return 0;
  // A null buffer returns the size needed. Otherwise at most size bytes are copied and their
  // number returned, so a 4-byte buffer receives the first 4 bytes; a size of zero or less gives
  // 0.
  auto give = [&](const void* data, int bytes) {
    if (!buffer) return bytes;
    int n = std::min(size, bytes);
    if (n <= 0) return 0;
    std::memcpy(buffer, data, size_t(n));
    return n;
  };
  switch (obj->type) {
    case OBJ_PEN: return give(&static_cast<PenObj*>(obj)->pen, sizeof(LOGPEN));
    case OBJ_BRUSH: {
      auto* b = static_cast<BrushObj*>(obj);
      // Works on a copy, so the colour filled in for the caller does not end up in the brush.
      LOGBRUSH lb = b->brush;
      if (b->sysColour >= 0) lb.lbColor = SysColour(b->sysColour);
      return give(&lb, sizeof(LOGBRUSH));
    }
    case OBJ_FONT: return give(&static_cast<FontObj*>(obj)->font, sizeof(LOGFONTW));
    case OBJ_PAL: {
      // For a palette the answer is just the number of entries, in one WORD.
      WORD count = WORD(static_cast<PaletteObj*>(obj)->entries.size());
      return give(&count, sizeof(WORD));
    }
    case OBJ_BITMAP: {
      auto* b = static_cast<BitmapObj*>(obj);
      BITMAP bm{0, b->width, b->height, b->WidthBytes(), WORD(b->planes), WORD(b->bpp), b->dibBits};
      if (b->dibBits) {
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(b->dibInfo.data());
        // For bitmaps with DIB bits the row length follows the DIB's own depth, padded to four
        // bytes: 3 pixels at 8 bits are 24 bits, which makes 4 bytes.
        bm.bmWidthBytes = ((b->width * h->biBitCount + 31) / 32) * 4;
        bm.bmBitsPixel = h->biBitCount;
      }
      return give(&bm, sizeof(BITMAP));
    }
    default: return 0;
  }
}

QV_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ object) {
  std::lock_guard guard(Lock());
  Object* obj = FindObject(object);
  if (!obj) return FALSE;
  if (obj->stock) return TRUE;
  // Metafiles are deleted through DeleteMetaFile, not here.
  if (obj->type == OBJ_METAFILE) return FALSE;
  // Recorders keep the bare handle, so they must drop it before the object can disappear.
  MetaForget(object);
  if (IsSelectedAnywhere(object)) {
    // A bitmap stays while a memory DC draws into it; pens, brushes and fonts go when deselected.
    if (obj->type == OBJ_BITMAP) return FALSE;
    // The object remains in the table and can still be drawn with until a sweep finds it
    // deselected everywhere.
    MarkPendingDelete(object);
    return TRUE;
  }
  RemoveObject(object);
  return TRUE;
}

QV_EXPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  Object* obj = FindObject(object);
  if (!dc || !obj) return nullptr;
  // A region has no slot in the DC state. It becomes the clip region, and the value returned is
  // SelectClipRgn's result code, not an earlier handle.
  if (obj->type == OBJ_REGION) return HGDIOBJ(intptr_t(SelectClipRgn(hdc, HRGN(object))));
  HGDIOBJ* slot = nullptr;
  switch (obj->type) {
    case OBJ_PEN: slot = &dc->s.pen; break;
    case OBJ_BRUSH: slot = &dc->s.brush; break;
    case OBJ_FONT: slot = &dc->s.font; break;
    case OBJ_BITMAP: {
      auto* bitmap = static_cast<BitmapObj*>(obj);
      if (dc->type != DcType::Memory) return nullptr;
      // A bitmap can be in one memory DC at a time. The stock bitmap is exempt because each new
      // memory DC starts out with it.
      if (bitmap->selectedInto && bitmap->selectedInto != hdc && !bitmap->stock) return nullptr;
      // The old bitmap is released before the new one is claimed; in the other order, selecting
      // the same bitmap again would leave it marked as free.
      if (auto* old = Find<BitmapObj>(dc->s.bitmap, OBJ_BITMAP)) old->selectedInto = nullptr;
      bitmap->selectedInto = hdc;
      SyncFromDib(*bitmap);
      // The DC shares the bitmap's surface, so drawing goes straight into the bitmap, and the
      // visible region becomes its full size.
      dc->surface = bitmap->surface;
      dc->vis = Region::FromRect(RECT{0, 0, bitmap->width, bitmap->height});
      slot = &dc->s.bitmap;
      break;
    }
    default: return nullptr;
  }
  // Placed after the checks, so a refused selection leaves no record.
  if (dc->meta) MetaSelect(*dc, object);
  HGDIOBJ old = *slot;
  *slot = object;
  // Must follow the write to the slot: until then the replaced object still counts as selected. If
  // its deletion was pending it goes now, and the handle returned no longer names an object.
  SweepPendingDeletes();
  return old;
}

QV_EXPORT HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->s.pen;
    case OBJ_BRUSH: return dc->s.brush;
    case OBJ_FONT: return dc->s.font;
    case OBJ_BITMAP: return dc->s.bitmap;
    case OBJ_PAL: return dc->s.palette;
    default: return nullptr;
  }
}

QV_EXPORT BOOL WINAPI UnrealizeObject(HGDIOBJ object) { return FindObject(object) != nullptr; }

}  // extern "C"
