// The registry of window surfaces that the window side drives (see window_surface.h).
#include "window_surface.h"

#include "internal.h"

#include <map>
#include <span>

namespace qv::gdi {

namespace {

// Keeps a tree of windows in which a parentless window owns a pixel surface and its descendants
// draw into that surface at an offset. Acquiring a DC aims it: the surface, origin and visible
// region are worked out from the tree at that moment. The screen has a surface of its own,
// composed from the top-level windows when a screen DC is acquired and copied back to them when it
// is released. The public functions take Lock() before touching this shared state; the helpers
// above them rely on that.
struct WindowEntry {
  HWND parent = nullptr;
  // A child's window rectangle is relative to its parent's client area, a top-level one's to the
  // screen. The client rectangle is relative to the window's own top-left corner.
  RECT window{}, client{};
  bool ownDc = false, visible = true;
  std::shared_ptr<Surface> surface;  // top-level windows only
  // The one DC of an ownDc window, created at the first acquire and kept until the window is
  // forgotten; other windows' DCs are listed in dcs until released.
  HDC own = nullptr;
  std::vector<HDC> dcs;
  std::shared_ptr<std::vector<DrawnItem>> record;  // while the window is recorded
};

// Map nodes do not move, so a WindowEntry pointer survives other windows coming and going and ends
// only when its own entry is erased.
std::map<HWND, WindowEntry>& Windows() {
  static std::map<HWND, WindowEntry> w;
  return w;
}

std::shared_ptr<Surface>& ScreenSurface() {
  static std::shared_ptr<Surface> s;
  return s;
}

WindowEntry* Entry(HWND hwnd) {
  auto it = Windows().find(hwnd);
  return it == Windows().end() ? nullptr : &it->second;
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// The top-level ancestor and the window's top-left corner in that surface's coordinates.
HWND TopLevel(HWND hwnd, POINT* offset) {
  POINT at{0, 0};
  HWND h = hwnd;
  while (WindowEntry* e = Entry(h)) {
    if (!e->parent || !Entry(e->parent)) break;
    WindowEntry* p = Entry(e->parent);
    // A child at window.left 10 in a parent whose client.left is 4 adds 14 to x.
    at.x += e->window.left + p->client.left;
    at.y += e->window.top + p->client.top;
    h = e->parent;
  }
  if (offset) *offset = at;
  return h;
}

RECT Offset(RECT r, POINT by) { return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// The part of the window (whole or client area) that shows, in surface coordinates.
RECT ShownArea(HWND hwnd, bool clientOnly) {
  WindowEntry* e = Entry(hwnd);
  POINT at;
  HWND top = TopLevel(hwnd, &at);
  WindowEntry* t = Entry(top);
  RECT area = clientOnly ? Offset(e->client, at) : RECT{at.x, at.y, at.x + Width(e->window), at.y + Height(e->window)};
  // Coordinates may lie outside the surface, so the area is clipped to it before the ancestors
  // narrow it further.
  area = Intersect(area, RECT{0, 0, t->surface->width, t->surface->height});
  // One hidden window anywhere up the chain empties the result. Ancestors clip to their client
  // areas, so a child never shows over a parent's frame.
  for (HWND h = hwnd; WindowEntry* w = Entry(h); h = w->parent) {
    if (!w->visible) return RECT{0, 0, 0, 0};
    if (h != hwnd) {
      POINT pa;
      TopLevel(h, &pa);
      area = Intersect(area, Offset(w->client, pa));
    }
    if (!w->parent) break;
  }
  return area;
}

const SurfaceDisplay*& Display() {
  static const SurfaceDisplay* display = nullptr;
  return display;
}

WindowClippingSource& ClippingSource() {
  static WindowClippingSource source = nullptr;
  return source;
}

// The whole window in its top-level surface's coordinates.
RECT SurfaceRect(HWND hwnd) {
  POINT at;
  TopLevel(hwnd, &at);
  WindowEntry* e = Entry(hwnd);
  return RECT{at.x, at.y, at.x + Width(e->window), at.y + Height(e->window)};
}

void ExcludeShown(Region& vis, std::span<const HWND> windows) {
  for (HWND h : windows)
    if (WindowEntry* e = Entry(h); e && e->visible) vis = Combine(vis, Region::FromRect(SurfaceRect(h)), RGN_DIFF);
}

// The pixels of the visible children of a window that clips them, and of the visible siblings
// above the window or any ancestor that clips its siblings, are not the window's to draw.
void ExcludeCovering(Region& vis, HWND hwnd) {
  // With no source installed nothing is excluded, and overlapping windows draw over each other.
  WindowClippingSource source = ClippingSource();
  if (!source) return;
  WindowClipping own = source(hwnd);
  if (own.clipChildren) ExcludeShown(vis, own.childrenTopFirst);
  bool clipSiblings = own.clipSiblings;
  for (HWND h = hwnd; WindowEntry* e = Entry(h); h = e->parent) {
    // Siblings are compared only below the top level, since top-level windows have separate
    // surfaces and cannot cover each other there.
    if (!e->parent || !Entry(e->parent)) break;
    WindowClipping parent = source(e->parent);
    if (clipSiblings) {
      const std::vector<HWND>& order = parent.childrenTopFirst;
      // The list runs from the top down, so the windows before h are the ones above it.
      ExcludeShown(vis, std::span(order.begin(), std::find(order.begin(), order.end(), h)));
    }
    // The flag belongs to the window that the next turn of the loop compares with its siblings.
    clipSiblings = parent.clipSiblings;
  }
}

void Aim(Dc& dc, HWND hwnd, DcKind kind, HRGN update) {
  WindowEntry* e = Entry(hwnd);
  POINT at;
  HWND top = TopLevel(hwnd, &at);
  // Every kind other than Window puts the origin at the client area's corner.
  bool client = kind != DcKind::Window;
  dc.surface = Entry(top)->surface;
  dc.origin = client ? POINT{at.x + e->client.left, at.y + e->client.top} : at;
  dc.recording = e->record != nullptr;
  // The DC shares the window's list, so items recorded through it show up in WindowRecorded.
  dc.record = e->record;
  RECT shown = ShownArea(hwnd, client);
  dc.vis = Region::FromRect(shown);
  ExcludeCovering(dc.vis, hwnd);
  // The region is built in surface coordinates and moved to the DC's own here. This must precede
  // the intersection below, because the update region is taken relative to the DC's origin.
  dc.vis.Offset(-dc.origin.x, -dc.origin.y);
  if (kind == DcKind::Paint)
    if (RegionObj* r = Find<RegionObj>(update, OBJ_REGION)) dc.vis = Combine(dc.vis, r->rgn, RGN_AND);
}

void Forget(HWND hwnd) {
  WindowEntry* e = Entry(hwnd);
  if (!e) return;
  // Children are collected first because each recursive call erases from the map being walked.
  std::vector<HWND> children;
  for (auto& [h, w] : Windows())
    if (w.parent == hwnd) children.push_back(h);
  for (HWND child : children) Forget(child);
  // Borrowed DCs stay in the table so that their handles still resolve, but with an empty visible
  // region and no window. A later release of one returns 0.
  for (HDC h : e->dcs)
    if (Dc* dc = FindDc(h)) {
      dc->vis = Region{};
      dc->hwnd = nullptr;
    }
  if (e->own) RemoveDc(e->own);
  if (!e->parent && Display()) Display()->forgotten(hwnd);
  Windows().erase(hwnd);
}

// The screen shows the top-level windows, later ones over earlier ones.
std::vector<WindowEntry*> ShownTopLevels() {
  // Map order is handle order, so the handle's value decides which window lies on top, not the
  // order of registering or showing.
  std::vector<WindowEntry*> shown;
  for (auto& [h, e] : Windows())
    if (!e.parent && e.visible && e.surface) shown.push_back(&e);
  return shown;
}

// The screen rows a window's surface holds (clipped to both): the screen's x from x0 to x1 on
// row y, and where the row starts in the window's surface.
template <typename Visit>
void ForEachShownRow(const Surface& screen, const WindowEntry& e, Visit visit) {
  RECT area = Intersect(e.window, RECT{0, 0, screen.width, screen.height});
  // The surface can differ in size from the window rectangle, being at least 1 by 1, so rows are
  // also held to what it contains.
  area = Intersect(
      area, RECT{e.window.left, e.window.top, e.window.left + e.surface->width, e.window.top + e.surface->height});
  // A window at left -20 starts its rows at screen x 0 and surface x 20.
  for (LONG y = area.top; y < area.bottom; ++y)
    visit(int(y), int(area.left), int(area.right), int(area.left - e.window.left), int(y - e.window.top));
}

void ComposeScreen(Surface& screen) {
  // Later windows overwrite earlier ones; pixels under no window keep what the screen surface
  // held.
  for (WindowEntry* e : ShownTopLevels())
    ForEachShownRow(screen, *e, [&](int y, int x0, int x1, int wx, int wy) {
      std::copy_n(&e->surface->At(wx, wy), x1 - x0, &screen.At(x0, y));
    });
}

// What was drawn on the screen goes to the windows it shows, each pixel to the topmost window.
void DistributeScreen(Surface& screen) {
  std::vector<WindowEntry*> shown = ShownTopLevels();
  for (size_t i = 0; i < shown.size(); ++i)
    ForEachShownRow(screen, *shown[i], [&](int y, int x0, int x1, int wx, int wy) {
      // The parts of the row that no window above covers.
      std::vector<std::pair<LONG, LONG>> open{{x0, x1}}, rest;
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const RECT& above = shown[j]->window;
        if (y < above.top || y >= above.bottom) continue;
        rest.clear();
        // Each window above cuts its span out of the open ones: [0,100) under a window covering
        // [30,60) leaves [0,30) and [60,100). The min and max keep a span whole when the window
        // lies entirely to one side.
        for (auto [l, r] : open) {
          if (above.left > l) rest.push_back({l, std::min(r, above.left)});
          if (above.right < r) rest.push_back({std::max(l, above.right), r});
        }
        open.swap(rest);
      }
      // l - x0 is how far the span starts into the row, which gives its place in the window's
      // surface.
      for (auto [l, r] : open)
        if (l < r) std::copy_n(&screen.At(int(l), y), r - l, &shown[i]->surface->At(wx + int(l - x0), wy));
    });
}

}  // namespace

void RegisterWindowSurface(HWND hwnd, HWND parent, const RECT& window, const RECT& client, bool ownDc) {
  std::lock_guard guard(Lock());
  // Registering a known handle again starts afresh: its descendants, own DC and old surface are
  // dropped first.
  Forget(hwnd);
  WindowEntry& e = Windows()[hwnd];
  e.parent = parent;
  e.window = window;
  e.client = client;
  e.ownDc = ownDc;
  if (!parent) {
    // An empty window still gets one pixel each way, so its surface is never zero-sized.
    e.surface = std::make_shared<Surface>(std::max<LONG>(1, Width(window)), std::max<LONG>(1, Height(window)));
    if (Display()) Display()->placed(hwnd, window, client);
  }
}

// Descendants need no update because their positions are relative. DCs already handed out are not
// aimed again here; that happens on acquire.
void MoveWindowSurface(HWND hwnd, const RECT& window, const RECT& client) {
  std::lock_guard guard(Lock());
  WindowEntry* e = Entry(hwnd);
  if (!e) return;
  e->window = window;
  e->client = client;
  if (!e->surface) return;
  e->surface->Resize(std::max<LONG>(1, Width(window)), std::max<LONG>(1, Height(window)));
  if (Display()) Display()->placed(hwnd, window, client);
}

void ShowWindowSurface(HWND hwnd, bool visible) {
  std::lock_guard guard(Lock());
  WindowEntry* e = Entry(hwnd);
  if (!e) return;
  // Only the flag changes, so the pixels are kept while hidden, and descendants are hidden through
  // ShownArea without their own flags changing.
  e->visible = visible;
  if (!e->parent && Display()) Display()->shown(hwnd, visible);
}

void SetSurfaceDisplay(const SurfaceDisplay* display) {
  std::lock_guard guard(Lock());
  // The pointer is kept as given, so the display must outlive its use here. Windows already
  // registered are not announced to it.
  Display() = display;
}

bool CopyWindowPixels(HWND hwnd, const RECT& area, std::vector<uint32_t>& out) {
  std::lock_guard guard(Lock());
  WindowEntry* e = Entry(hwnd);
  if (!e || !e->surface) return false;
  const Surface& s = *e->surface;
  // The area is in surface coordinates, frame included, and must lie wholly inside; on failure out
  // is left unchanged.
  if (area.left < 0 || area.top < 0 || area.right > s.width || area.bottom > s.height || IsEmpty(area)) return false;
  out.resize(size_t(Width(area)) * Height(area));
  // On a surface 100 wide, an area at left 10, top 2 starts reading at pixel 210, while the output
  // rows are packed to the area's width.
  for (LONG y = area.top; y < area.bottom; ++y)
    std::copy_n(s.px.begin() + (size_t(y) * s.width + area.left), Width(area),
                out.begin() + size_t(y - area.top) * Width(area));
  return true;
}

void SetWindowClippingSource(WindowClippingSource source) {
  std::lock_guard guard(Lock());
  // The source is called with Lock() held, each time a DC is aimed.
  ClippingSource() = source;
}

void UnregisterWindowSurface(HWND hwnd) {
  std::lock_guard guard(Lock());
  Forget(hwnd);
}

HDC AcquireWindowDc(HWND hwnd, DcKind kind, HRGN updateRegion) {
  std::lock_guard guard(Lock());
  if (!hwnd) {
    auto dc = std::make_unique<Dc>();
    dc->type = DcType::Screen;
    dc->device = ScreenDevice();
    // A changed screen size gets a new surface; screen DCs still held keep the old one alive
    // through their shared pointer.
    if (!ScreenSurface() || ScreenSurface()->width != dc->device.width || ScreenSurface()->height != dc->device.height)
      ScreenSurface() = std::make_shared<Surface>(dc->device.width, dc->device.height);
    dc->surface = ScreenSurface();
    ComposeScreen(*dc->surface);
    dc->vis = Region::FromRect(RECT{0, 0, dc->device.width, dc->device.height});
    return AddDc(std::move(dc));
  }
  WindowEntry* e = Entry(hwnd);
  if (!e) return nullptr;
  if (e->ownDc && e->own) {
    Dc* dc = FindDc(e->own);
    // The same handle is aimed again on each acquire, which picks up moves and a new kind or
    // update region while its other settings persist.
    Aim(*dc, hwnd, kind, updateRegion);
    return e->own;
  }
  auto dc = std::make_unique<Dc>();
  dc->type = DcType::Window;
  dc->device = ScreenDevice();
  dc->hwnd = hwnd;
  // Aiming comes before AddDc, which takes over the object.
  Aim(*dc, hwnd, kind, updateRegion);
  HDC h = AddDc(std::move(dc));
  if (e->ownDc) e->own = h;
  else e->dcs.push_back(h);
  return h;
}

int ReleaseWindowDc(HWND hwnd, HDC hdc) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  if (!hwnd && dc->type == DcType::Screen) {
    // Drawing on the screen reaches the windows only at this point.
    if (dc->surface) DistributeScreen(*dc->surface);
    RemoveDc(hdc);
    return 1;
  }
  WindowEntry* e = Entry(hwnd);
  if (dc->type != DcType::Window || dc->hwnd != hwnd || !e) return 0;
  // Releasing an own DC succeeds but leaves it in place for the next acquire.
  if (hdc == e->own) return 1;
  std::erase(e->dcs, hdc);
  RemoveDc(hdc);
  return 1;
}

HWND WindowOfDc(HDC hdc) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  return dc && dc->type == DcType::Window ? dc->hwnd : nullptr;
}

void StartWindowRecording(HWND hwnd) {
  std::lock_guard guard(Lock());
  // DCs take the list when aimed, so those already held do not join here. Starting again replaces
  // the list with an empty one.
  if (WindowEntry* e = Entry(hwnd)) e->record = std::make_shared<std::vector<DrawnItem>>();
}

std::vector<DrawnItem> WindowRecorded(HWND hwnd) {
  std::lock_guard guard(Lock());
  WindowEntry* e = Entry(hwnd);
  return e && e->record ? *e->record : std::vector<DrawnItem>{};
}

void StopWindowRecording(HWND hwnd) {
  std::lock_guard guard(Lock());
  WindowEntry* e = Entry(hwnd);
  if (!e) return;
  e->record.reset();
  // Held DCs carry their own copy of the flag, so it is cleared on each as well as on the own DC.
  for (HDC h : e->dcs)
    if (Dc* dc = FindDc(h)) dc->recording = false;
  if (Dc* dc = FindDc(e->own)) dc->recording = false;
}

bool WriteWindowPng(HWND hwnd, const std::string& path) {
  std::lock_guard guard(Lock());
  if (!hwnd) {
    // The screen is written as last composed and drawn on; if no screen DC was ever acquired, a
    // new surface is made for it.
    if (!ScreenSurface()) {
      Device d = ScreenDevice();
      ScreenSurface() = std::make_shared<Surface>(d.width, d.height);
    }
    return WriteSurfacePng(*ScreenSurface(), RECT{0, 0, ScreenSurface()->width, ScreenSurface()->height}, path);
  }
  WindowEntry* e = Entry(hwnd);
  if (!e) return false;
  POINT at;
  HWND top = TopLevel(hwnd, &at);
  // A child is cut out of its top-level surface, so whatever else was drawn over that area appears
  // too.
  return WriteSurfacePng(*Entry(top)->surface, RECT{at.x, at.y, at.x + Width(e->window), at.y + Height(e->window)},
                         path);
}

}  // namespace qv::gdi
