// Device contexts: creation, saved states, device capabilities, coordinates and clipping.
#include "internal.h"
#include "win32/settings.h"

#include <cmath>
#include <cstdlib>

namespace qv::gdi {

// Implements device contexts: how they are made and destroyed, and how their drawing state is set,
// queried, saved and restored. The exported calls mostly go through WithDc, which takes the global
// lock, turns the handle into a Dc and supplies a failure value if there is none. Mapping modes,
// origins and extents live in the DcState, and ToDevice and ToLogical read them to convert points.
// Clipping is kept in device units, so clip calls convert logical rectangles first and
// EffectiveClip then joins the result with the visible region. Setters on a DC that records a
// metafile also write a record through Meta.
Dc::Dc() = default;
Dc::~Dc() = default;

// Settings are read afresh on each call, so a changed setting reaches DCs created afterwards but
// not the Device already stored in an existing one. One DPI value serves both axes, and palette
// mode decides the depth: 8 bits with it, 32 without.
Device ScreenDevice() {
  Device d;
  d.width = int(settings::GetInt("ScreenWidth"));
  d.height = int(settings::GetInt("ScreenHeight"));
  d.dpiX = d.dpiY = int(settings::GetInt("ScreenDpi"));
  d.palette = settings::GetBool("ScreenPaletteMode");
  d.bitsPixel = d.palette ? 8 : 32;
  return d;
}

namespace {

// Linear mapping along one axis, used in both directions by swapping the "from" and "to"
// arguments. With extents 100 to -96 and zero origins, 50 becomes 50 * -96 / 100 = -48. The work
// is done in double because the 32-bit product could overflow.
LONG Map(LONG v, LONG fromOrg, LONG fromExt, LONG toExt, LONG toOrg) {
  // A zero source extent has no scale, so every input lands on the target origin instead of
  // dividing by zero.
  if (fromExt == 0) return toOrg;
  double mapped = std::round((double(v) - fromOrg) * toExt / fromExt) + toOrg;
  // Converting an out-of-range double to LONG is undefined, hence the clamp before the cast.
  return LONG(std::clamp(mapped, double(INT32_MIN), double(INT32_MAX)));
}

// In these two modes the caller chooses the extents. In the others SetMapMode fixes them, and the
// extent setters report success without changing anything unless the DC is recording a metafile.
bool Scalable(const Dc& dc) { return dc.s.mapMode == MM_ISOTROPIC || dc.s.mapMode == MM_ANISOTROPIC; }

// Makes both axes use the same scale by shrinking the viewport extent of the axis with the larger
// one; the window extents stay as given. For window 100 x 100 and viewport 200 x -100 the scales
// are 2 and 1, so the viewport becomes 100 x -100. It must run after any change of extents or a
// switch to MM_ISOTROPIC.
void FixIsotropic(DcState& s) {
  if (s.mapMode != MM_ISOTROPIC || !s.winExt.cx || !s.winExt.cy) return;
  double sx = std::fabs(double(s.vpExt.cx) / s.winExt.cx), sy = std::fabs(double(s.vpExt.cy) / s.winExt.cy);
  // The scales are compared as magnitudes, so the signs are kept aside and put back; losing them
  // would flip a mirrored axis.
  int signY = (s.vpExt.cy < 0) ? -1 : 1, signX = (s.vpExt.cx < 0) ? -1 : 1;
  if (sx < sy) s.vpExt.cy = signY * LONG(std::min(std::round(sx * std::fabs(double(s.winExt.cy))), double(INT32_MAX)));
  else if (sy < sx)
    s.vpExt.cx = signX * LONG(std::min(std::round(sy * std::fabs(double(s.winExt.cx))), double(INT32_MAX)));
}

// The whole plane, for a DC without a clip region of its own.
const RECT kEverything{-(1 << 26), -(1 << 26), 1 << 26, 1 << 26};

// Having no clip means "unlimited", not "empty". Turning it into a real region gives the combine
// modes something to intersect with or subtract from.
Region CurrentClip(const Dc& dc) { return dc.s.clip ? *dc.s.clip : Region::FromRect(kEverything); }

// The clip calls return the complexity of what can really be drawn, visible region included, not
// that of the application's clip alone.
int ClipResult(const Dc& dc) { return EffectiveClip(dc).Complexity(); }

// Runs f with the lock held for its whole duration, so the Dc reference must not be kept after it
// returns. The type of fail is taken from f's result, which is why callers can pass a plain 0 or
// FALSE. Lambdas with a BOOL result spell it out so that bool and int returns agree.
template <class F>
auto WithDc(HDC hdc, F f, decltype(f(std::declval<Dc&>())) fail) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  return dc ? f(*dc) : fail;
}

}  // namespace

POINT ToDevice(const Dc& dc, POINT p) {
  const DcState& s = dc.s;
  return POINT{Map(p.x, s.winOrg.x, s.winExt.cx, s.vpExt.cx, s.vpOrg.x),
               Map(p.y, s.winOrg.y, s.winExt.cy, s.vpExt.cy, s.vpOrg.y)};
}

POINT ToLogical(const Dc& dc, POINT p) {
  const DcState& s = dc.s;
  return POINT{Map(p.x, s.vpOrg.x, s.vpExt.cx, s.winExt.cx, s.winOrg.x),
               Map(p.y, s.vpOrg.y, s.vpExt.cy, s.winExt.cy, s.winOrg.y)};
}

// Maps two opposite corners and sorts them, since a negative extent swaps top and bottom or left
// and right. The result always has left <= right and top <= bottom.
RECT ToDevice(const Dc& dc, const RECT& r) {
  POINT a = ToDevice(dc, POINT{r.left, r.top}), b = ToDevice(dc, POINT{r.right, r.bottom});
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

namespace {
// |v| * num / den, rounded, kept inside int's range; 0 when den is 0.
int Scaled(int v, LONG num, LONG den) {
  if (!den) return 0;
  // The sign is dropped because these are lengths such as widths, which must stay positive on a
  // mirrored axis. Origins play no part for the same reason.
  return int(std::min(std::round(std::fabs(double(v) * num / den)), double(INT32_MAX)));
}
}  // namespace

// Scale turns a logical length into device units, and Unscale swaps the extents to go back. With
// 1440 logical units to 96 pixels, ScaleX of 120 gives 8 and UnscaleX of 8 gives 120.
int ScaleX(const Dc& dc, int v) { return Scaled(v, dc.s.vpExt.cx, dc.s.winExt.cx); }
int ScaleY(const Dc& dc, int v) { return Scaled(v, dc.s.vpExt.cy, dc.s.winExt.cy); }
int UnscaleX(const Dc& dc, int v) { return Scaled(v, dc.s.winExt.cx, dc.s.vpExt.cx); }
int UnscaleY(const Dc& dc, int v) { return Scaled(v, dc.s.winExt.cy, dc.s.vpExt.cy); }

// The region drawing is limited to, in device units. Without an application clip this is the
// visible region itself; otherwise a clip can only narrow it, never widen it.
Region EffectiveClip(const Dc& dc) {
  if (!dc.s.clip) return dc.vis;
  return Combine(dc.vis, *dc.s.clip, RGN_AND);
}

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

QV_EXPORT HDC WINAPI CreateCompatibleDC(HDC hdc) {
  auto dc = std::make_unique<Dc>();
  dc->type = DcType::Memory;
  Dc* from = hdc ? FindDc(hdc) : nullptr;
  // A null handle asks for a screen-compatible DC, but a handle that is given and not found is an
  // error.
  if (hdc && !from) return nullptr;
  // A metafile DC is not used as a model for the device; the screen's properties are taken
  // instead.
  dc->device = from && from->type != DcType::Metafile ? from->device : ScreenDevice();
  dc->surface = std::make_shared<Surface>(1, 1, 0);
  dc->vis = Region::FromRect(RECT{0, 0, 1, 1});
  HDC h = AddDc(std::move(dc));
  // The DC is looked up again because its unique_ptr was moved into AddDc. It then takes the
  // surface of the stock bitmap in place of the 1 x 1 one set above.
  FindDc(h)->surface = Find<BitmapObj>(StockObject(kStockBitmap), OBJ_BITMAP)->surface;
  return h;
}

QV_EXPORT BOOL WINAPI DeleteDC(HDC hdc) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  // Window DCs cannot be deleted through this call.
  if (!dc || dc->type == DcType::Window) return FALSE;
  if (auto* bitmap = Find<BitmapObj>(dc->s.bitmap, OBJ_BITMAP)) {
    SyncToDib(*bitmap);
    // The bitmap outlives the DC, so its link to it has to be cleared or it would still count as
    // selected. Stock bitmaps are left alone.
    if (!bitmap->stock) bitmap->selectedInto = nullptr;
  }
  // Ending the printer DC needs the Dc object, so it comes before RemoveDc.
  if (dc->type == DcType::Printer) EndPrinterDc(*dc);
  RemoveDc(hdc);
  return TRUE;
}

QV_EXPORT int WINAPI SaveDC(HDC hdc) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        if (dc.meta) Meta(dc, 0x001E, {});
        dc.saved.push_back(dc.s);
        // The depth after the push is the level number to hand to RestoreDC, starting at 1. That
        // leaves 0 free to signal failure.
        return int(dc.saved.size());
      },
      0);
}

QV_EXPORT BOOL WINAPI RestoreDC(HDC hdc, int saved) {
  return WithDc(
      hdc,
      [&](Dc& dc) -> BOOL {
        int depth = int(dc.saved.size());
        // Negative values count back from the newest state and positive ones name a level. With
        // three saved states, -1 gives index 2 and 1 gives index 0, while 0 gives -1 and is
        // rejected below.
        int index = saved < 0 ? depth + saved : saved - 1;
        if (dc.meta) Meta(dc, 0x0127, {saved});  // a metafile is played on a DC with states of its own
        if (index < 0 || index >= depth) return dc.meta ? TRUE : FALSE;
        HGDIOBJ bitmap = dc.s.bitmap;
        dc.s = dc.saved[size_t(index)];
        // The restored level and all newer ones are dropped, so a level can be restored only once.
        dc.saved.resize(size_t(index));
        // Copying the state changed only the bitmap handle. The current bitmap is put back first
        // so that SelectObject sees a real change from it to the restored one and can do the whole
        // switch.
        if (dc.s.bitmap != bitmap && dc.type == DcType::Memory) {
          HGDIOBJ restored = dc.s.bitmap;
          dc.s.bitmap = bitmap;
          SelectObject(hdc, restored);
        }
        // Runs after the state has been replaced and the dropped levels are gone, when they no
        // longer hold on to their objects.
        SweepPendingDeletes();
        return TRUE;
      },
      FALSE);
}

// Answers from the Device stored in the DC, apart from a few fixed values. An index that is not
// listed gives 0, the same as an unknown DC.
QV_EXPORT int WINAPI GetDeviceCaps(HDC hdc, int index) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        const Device& d = dc.device;
        bool printer = d.technology == DT_RASPRINTER;
        switch (index) {
          case DRIVERVERSION: return 0x4000;
          case TECHNOLOGY: return dc.type == DcType::Metafile ? DT_METAFILE : d.technology;
          // Size in millimetres from pixels and DPI: 1920 pixels at 96 DPI give 1920 * 25.4 / 96 =
          // 508.
          case HORZSIZE: return int(std::lround(d.width * 25.4 / d.dpiX));
          case VERTSIZE: return int(std::lround(d.height * 25.4 / d.dpiY));
          case HORZRES: return d.width;
          case VERTRES: return d.height;
          case LOGPIXELSX: return d.dpiX;
          case LOGPIXELSY: return d.dpiY;
          case BITSPIXEL: return d.bitsPixel;
          case PLANES: return 1;
          case NUMBRUSHES:
          case NUMPENS: return -1;
          case NUMFONTS: return 0;
          // -1 is the usual answer for devices with more than 8 bits per pixel, where the colours
          // are not counted.
          case NUMCOLORS: return d.palette ? 20 : -1;
          case SIZEPALETTE: return d.palette ? 256 : 0;
          case NUMRESERVED: return d.palette ? 20 : 0;
          case COLORRES: return d.palette ? 18 : 24;
          case ASPECTX:
          case ASPECTY: return 36;
          // The diagonal of the two values above: the square root of 36² + 36² is about 50.9.
          case ASPECTXY: return 51;
          // Paper size and unprintable margins exist only for printers; other devices report 0.
          case PHYSICALWIDTH: return printer ? d.physWidth : 0;
          case PHYSICALHEIGHT: return printer ? d.physHeight : 0;
          case PHYSICALOFFSETX: return printer ? d.offsetX : 0;
          case PHYSICALOFFSETY: return printer ? d.offsetY : 0;
          case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
                   (d.palette ? RC_PALETTE : 0) | (printer ? RC_BANDING : 0);
          case TEXTCAPS:
            return TC_OP_CHARACTER | TC_CP_STROKE | TC_SA_DOUBLE | TC_SA_INTEGER | TC_SA_CONTIN | TC_UA_ABLE |
                   TC_SO_ABLE | TC_RA_ABLE;
          default: return 0;
        }
      },
      0);
}

// Returns the previous mode, or 0 for a bad mode or DC, in which case nothing is changed or
// recorded. Origins are kept across a change of mode.
QV_EXPORT int WINAPI SetMapMode(HDC hdc, int mode) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
        if (dc.meta) Meta(dc, 0x0103, {mode});
        int old = dc.s.mapMode;
        DcState& s = dc.s;
        s.mapMode = mode;
        // Logical units per inch for the modes with a fixed physical scale. It stays 0 for the
        // others, which skips the shared extent setup below.
        LONG units = 0;
        switch (mode) {
          case MM_TEXT:
            s.winExt = {1, 1};
            s.vpExt = {1, 1};
            break;
          case MM_LOMETRIC: units = 254; break;
          case MM_HIMETRIC: units = 2540; break;
          case MM_LOENGLISH: units = 100; break;
          case MM_HIENGLISH: units = 1000; break;
          case MM_TWIPS: units = 1440; break;
          // The extents already in place are kept but evened out. MM_ANISOTROPIC keeps them
          // exactly as they are.
          case MM_ISOTROPIC: FixIsotropic(s); break;
          default: break;
        }
        if (units) {
          s.winExt = {units, units};
          // One inch of logical units spans one inch of device pixels, and the negative y extent
          // makes y grow upwards. In MM_TWIPS at 96 DPI, y = 720 maps to 720 * -96 / 1440 = -48.
          s.vpExt = {dc.device.dpiX, -dc.device.dpiY};
        }
        return old;
      },
      0);
}

QV_EXPORT int WINAPI GetMapMode(HDC hdc) {
  return WithDc(
      hdc, [](Dc& dc) { return dc.s.mapMode; }, 0);
}

// The old value is stored before anything changes, so an offset call reports the origin from
// before the move. Metafile parameters are passed last argument first, hence {y, x}.
#define QV_POINT_SETTER(Name, field, function, offset)             \
  QV_EXPORT BOOL WINAPI Name(HDC hdc, int x, int y, LPPOINT old) { \
    return WithDc(                                                 \
        hdc,                                                       \
        [&](Dc& dc) -> BOOL {                                      \
          if (old) *old = dc.s.field;                              \
          if (offset) {                                            \
            x += dc.s.field.x;                                     \
            y += dc.s.field.y;                                     \
          }                                                        \
          if (dc.meta) Meta(dc, function, {y, x});                 \
          dc.s.field = POINT{x, y};                                \
          return TRUE;                                             \
        },                                                         \
        FALSE);                                                    \
  }
// The Offset variants add the current origin before recording, so they write the same record
// number as the Set variants, with the absolute result.
QV_POINT_SETTER(SetWindowOrgEx, winOrg, 0x020B, false)
QV_POINT_SETTER(SetViewportOrgEx, vpOrg, 0x020D, false)
QV_POINT_SETTER(OffsetWindowOrgEx, winOrg, 0x020B, true)
QV_POINT_SETTER(OffsetViewportOrgEx, vpOrg, 0x020D, true)
#undef QV_POINT_SETTER

#define QV_EXTENT_SETTER(Name, field, function)                   \
  QV_EXPORT BOOL WINAPI Name(HDC hdc, int x, int y, LPSIZE old) { \
    return WithDc(                                                \
        hdc,                                                      \
        [&](Dc& dc) -> BOOL {                                     \
          if (old) *old = dc.s.field;                             \
          if (dc.meta) Meta(dc, function, {y, x});                \
          if (!Scalable(dc) && !dc.meta) return TRUE;             \
          if (x == 0 || y == 0) return FALSE;                     \
          dc.s.field = SIZE{x, y};                                \
          FixIsotropic(dc.s);                                     \
          return TRUE;                                            \
        },                                                        \
        FALSE);                                                   \
  }
QV_EXTENT_SETTER(SetWindowExtEx, winExt, 0x020C)
QV_EXTENT_SETTER(SetViewportExtEx, vpExt, 0x020E)
#undef QV_EXTENT_SETTER

QV_EXPORT BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT p) {
  // A null pointer gives FALSE, as in the three getters that follow.
  return WithDc(
      hdc, [&](Dc& dc) -> BOOL { return p ? (*p = dc.s.winOrg, TRUE) : FALSE; }, FALSE);
}
QV_EXPORT BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT p) {
  return WithDc(
      hdc, [&](Dc& dc) -> BOOL { return p ? (*p = dc.s.vpOrg, TRUE) : FALSE; }, FALSE);
}
QV_EXPORT BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE p) {
  return WithDc(
      hdc, [&](Dc& dc) -> BOOL { return p ? (*p = dc.s.winExt, TRUE) : FALSE; }, FALSE);
}
QV_EXPORT BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE p) {
  return WithDc(
      hdc, [&](Dc& dc) -> BOOL { return p ? (*p = dc.s.vpExt, TRUE) : FALSE; }, FALSE);
}

// Converts the array in place. A count of zero or less touches nothing and still succeeds.
QV_EXPORT BOOL WINAPI LPtoDP(HDC hdc, LPPOINT points, int count) {
  return WithDc(
      hdc,
      [&](Dc& dc) -> BOOL {
        for (int i = 0; i < count; ++i) points[i] = ToDevice(dc, points[i]);
        return TRUE;
      },
      FALSE);
}

// Rounding means a round trip need not return the starting value. In MM_TWIPS at 96 DPI, x = 20
// becomes pixel 1, which comes back as 15.
QV_EXPORT BOOL WINAPI DPtoLP(HDC hdc, LPPOINT points, int count) {
  return WithDc(
      hdc,
      [&](Dc& dc) -> BOOL {
        for (int i = 0; i < count; ++i) points[i] = ToLogical(dc, points[i]);
        return TRUE;
      },
      FALSE);
}

// The region is taken in device units and is not mapped.
QV_EXPORT int WINAPI ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        RegionObj* r = Find<RegionObj>(rgn, OBJ_REGION);
        if (!r) {
          if (mode != RGN_COPY) return ERROR;
          // RGN_COPY without a valid region removes the application clip, leaving only the visible
          // region. The other modes need a region and fail above.
          dc.s.clip.reset();
          return ClipResult(dc);
        }
        dc.s.clip = mode == RGN_COPY ? r->rgn : Combine(CurrentClip(dc), r->rgn, mode);
        return ClipResult(dc);
      },
      ERROR);
}

QV_EXPORT int WINAPI SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

// Returns 1 with the application clip stored in rgn, 0 if there is none, and -1 on error. The
// region must already exist, and it is left untouched when the result is 0. The visible region is
// not taken into account.
QV_EXPORT int WINAPI GetClipRgn(HDC hdc, HRGN rgn) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        RegionObj* r = Find<RegionObj>(rgn, OBJ_REGION);
        if (!r) return -1;
        if (!dc.s.clip) return 0;
        r->rgn = *dc.s.clip;
        return 1;
      },
      -1);
}

QV_EXPORT int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        if (dc.meta) Meta(dc, 0x0416, {bottom, right, top, left});
        // The rectangle is converted now and stored in device units, so later changes to the
        // mapping do not move the clip.
        dc.s.clip = Combine(CurrentClip(dc), Region::FromRect(ToDevice(dc, RECT{left, top, right, bottom})), RGN_AND);
        return ClipResult(dc);
      },
      ERROR);
}

QV_EXPORT int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        if (dc.meta) Meta(dc, 0x0415, {bottom, right, top, left});
        // Without an earlier clip the rectangle is cut out of the whole plane, leaving everything
        // around it drawable.
        dc.s.clip = Combine(CurrentClip(dc), Region::FromRect(ToDevice(dc, RECT{left, top, right, bottom})), RGN_DIFF);
        return ClipResult(dc);
      },
      ERROR);
}

QV_EXPORT int WINAPI GetClipBox(HDC hdc, LPRECT rect) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        if (!rect) return ERROR;
        Region clip = EffectiveClip(dc);
        RECT box = clip.Box();
        // The box goes back to logical units, where a mirrored axis swaps its edges, so they are
        // sorted again. In MM_LOENGLISH at 96 DPI, device rows 0 to 96 become 0 to -100, giving
        // top -100 and bottom 0.
        POINT a = ToLogical(dc, POINT{box.left, box.top}), b = ToLogical(dc, POINT{box.right, box.bottom});
        *rect = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        return clip.Complexity();
      },
      ERROR);
}

QV_EXPORT BOOL WINAPI RectVisible(HDC hdc, const RECT* rect) {
  return WithDc(
      hdc,
      [&](Dc& dc) -> BOOL {
        if (!rect) return FALSE;
        // Any overlap with the drawable area is enough; the rectangle need not be wholly inside.
        return !Combine(EffectiveClip(dc), Region::FromRect(ToDevice(dc, *rect)), RGN_AND).Empty();
      },
      FALSE);
}

QV_EXPORT BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
  return WithDc(
      hdc,
      [&](Dc& dc) -> BOOL {
        POINT p = ToDevice(dc, POINT{x, y});
        return EffectiveClip(dc).Contains(p.x, p.y);
      },
      FALSE);
}

// ---- colours and modes
#define QV_DC_FIELD(Type, Setter, Getter, field, function, fail)                                \
  QV_EXPORT Type WINAPI Setter(HDC hdc, Type value) {                                           \
    return WithDc(                                                                              \
        hdc,                                                                                    \
        [&](Dc& dc) {                                                                           \
          if (dc.meta && function) Meta(dc, function, {int(value & 0xFFFF), int(value >> 16)}); \
          Type old = dc.s.field;                                                                \
          dc.s.field = value;                                                                   \
          return old;                                                                           \
        },                                                                                      \
        Type(fail));                                                                            \
  }                                                                                             \
  QV_EXPORT Type WINAPI Getter(HDC hdc) {                                                       \
    return WithDc(                                                                              \
        hdc, [&](Dc& dc) { return dc.s.field; }, Type(fail));                                   \
  }
// A COLORREF is recorded as two 16-bit halves, low one first: 0x00FF8040 is passed as 0x8040 and
// 0x00FF. Failure gives CLR_INVALID, since 0 is a real colour, black.
QV_DC_FIELD(COLORREF, SetTextColor, GetTextColor, textColour, 0x0209, CLR_INVALID)
QV_DC_FIELD(COLORREF, SetBkColor, GetBkColor, bkColour, 0x0201, CLR_INVALID)
#undef QV_DC_FIELD

#define QV_DC_MODE(Setter, Getter, field, function, low, high) \
  QV_EXPORT int WINAPI Setter(HDC hdc, int value) {            \
    return WithDc(                                             \
        hdc,                                                   \
        [&](Dc& dc) {                                          \
          if (value < low || value > high) return 0;           \
          if (dc.meta) Meta(dc, function, {value});            \
          int old = dc.s.field;                                \
          dc.s.field = value;                                  \
          return old;                                          \
        },                                                     \
        0);                                                    \
  }                                                            \
  QV_EXPORT int WINAPI Getter(HDC hdc) {                       \
    return WithDc(                                             \
        hdc, [&](Dc& dc) { return dc.s.field; }, 0);           \
  }
QV_DC_MODE(SetBkMode, GetBkMode, bkMode, 0x0102, TRANSPARENT, OPAQUE)
QV_DC_MODE(SetROP2, GetROP2, rop2, 0x0104, R2_BLACK, R2_WHITE)
QV_DC_MODE(SetStretchBltMode, GetStretchBltMode, stretchMode, 0x0107, BLACKONWHITE, HALFTONE)
#undef QV_DC_MODE

QV_EXPORT int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        // Checked before recording, so a rejected mode leaves neither a record nor a change of
        // state.
        if (mode != ALTERNATE && mode != WINDING) return 0;
        if (dc.meta) Meta(dc, 0x0106, {mode});
        int old = dc.s.polyFill;
        dc.s.polyFill = mode;
        return old;
      },
      0);
}

// The flags are stored without a check. Failure is all bits set because 0 is a valid alignment,
// left and top.
QV_EXPORT UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        if (dc.meta) Meta(dc, 0x012E, {int(align)});
        UINT old = dc.s.textAlign;
        dc.s.textAlign = align;
        return old;
      },
      UINT(0xFFFFFFFF));
}

QV_EXPORT UINT WINAPI GetTextAlign(HDC hdc) {
  return WithDc(
      hdc, [&](Dc& dc) { return dc.s.textAlign; }, UINT(0xFFFFFFFF));
}

// Zero extra spacing is an ordinary value, so failure is reported as 0x80000000 here and in the
// getter.
QV_EXPORT int WINAPI SetTextCharacterExtra(HDC hdc, int extra) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        if (dc.meta) Meta(dc, 0x0108, {extra});
        int old = dc.s.charExtra;
        dc.s.charExtra = extra;
        return old;
      },
      int(0x80000000));
}

QV_EXPORT int WINAPI GetTextCharacterExtra(HDC hdc) {
  return WithDc(
      hdc, [&](Dc& dc) { return dc.s.charExtra; }, int(0x80000000));
}

// Changes only the DC's state; no metafile record is written for the brush origin.
QV_EXPORT BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return WithDc(
      hdc,
      [&](Dc& dc) -> BOOL {
        if (old) *old = dc.s.brushOrg;
        dc.s.brushOrg = POINT{x, y};
        return TRUE;
      },
      FALSE);
}

QV_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT point) {
  return WithDc(
      hdc, [&](Dc& dc) -> BOOL { return point ? (*point = dc.s.curPos, TRUE) : FALSE; }, FALSE);
}

}  // extern "C"

namespace qv::gdi {
// Gives false for an unknown handle as well as for a DC that is not recording.
bool IsMetaDc(HDC hdc) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  return dc && dc->meta;
}
}  // namespace qv::gdi
