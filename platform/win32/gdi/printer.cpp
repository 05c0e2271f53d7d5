// Printers: configured devices, printer DCs and information contexts, jobs whose pages cairo
// draws into a PDF file (text stays text, with its fonts embedded), and the winspool subset.
#include "internal.h"
#include "win32/files.h"
#include "win32/printers.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace qv::gdi {
namespace {

using PrinterDevice = qv::printers::Device;

// Paper sizes a DEVMODEW may ask for, in tenths of a millimetre, portrait.
struct Paper {
  SHORT id;
  const char16_t* name;
  LONG width, length;
};
const Paper kPapers[] = {
    {DMPAPER_LETTER, u"Letter", 2159, 2794}, {DMPAPER_LEGAL, u"Legal", 2159, 3556}, {DMPAPER_A4, u"A4", 2100, 2970}};

// The device's own paper first, then the standard ones it may be switched to.
std::vector<Paper> PapersOf(const PrinterDevice& p) {
  // The device's own measurements win over the standard ones for the same id, and no standard id
  // is listed twice. A device set to A4 gives A4, Letter, Legal, the first with the device's own
  // width and length.
  std::vector<Paper> papers{{p.paper, u"Custom", p.paperWidth, p.paperLength}};
  for (const Paper& paper : kPapers) {
    if (paper.id == p.paper) papers.front().name = paper.name;
    else papers.push_back(paper);
  }
  return papers;
}

// Case is ignored, and a null b matches nothing, so an omitted driver or device never counts as
// DISPLAY.
bool SameName(const std::u16string& a, const WCHAR* b) { return b && _wcsicmp(a.c_str(), b) == 0; }

std::optional<PrinterDevice> FindPrinter(const WCHAR* name) {
  if (!name) return std::nullopt;
  return printers::Find(std::u16string_view(name, text::Length(name)));
}

DEVMODEW DefaultMode(const PrinterDevice& p) {
  DEVMODEW m{};
  // At most CCHDEVICENAME - 1 UTF-16 units are copied; the zeroed structure supplies the
  // terminator.
  std::memcpy(m.dmDeviceName, p.name.data(), std::min<size_t>(p.name.size(), CCHDEVICENAME - 1) * 2);
  m.dmSpecVersion = DM_SPECVERSION;
  m.dmSize = sizeof(DEVMODEW);
  // These flags already cover each field that Merge may change, so Merge leaves dmFields alone.
  m.dmFields =
      DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE;
  m.dmOrientation = p.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  m.dmPaperSize = p.paper;
  m.dmCopies = 1;
  m.dmDefaultSource = SHORT(p.bins.empty() ? DMBIN_AUTO : p.bins.front().code);
  m.dmPrintQuality = SHORT(p.dpiX);
  m.dmYResolution = SHORT(p.dpiY);
  return m;
}

// The caller's DEVMODEW fields that it marks override the defaults.
DEVMODEW Merge(const PrinterDevice& p, const DEVMODEW* in) {
  // Starting from the defaults means an unmarked or refused field keeps a usable value. Resolution
  // is not taken from the caller: it stays the device's own.
  DEVMODEW m = DefaultMode(p);
  if (!in) return m;
  if ((in->dmFields & DM_ORIENTATION) &&
      (in->dmOrientation == DMORIENT_PORTRAIT || in->dmOrientation == DMORIENT_LANDSCAPE))
    m.dmOrientation = in->dmOrientation;
  // A size outside the device's list is ignored, because PrinterGeometry could not find its
  // measurements.
  if (in->dmFields & DM_PAPERSIZE)
    for (const Paper& paper : PapersOf(p))
      if (paper.id == in->dmPaperSize) m.dmPaperSize = in->dmPaperSize;
  if ((in->dmFields & DM_COPIES) && in->dmCopies > 0) m.dmCopies = in->dmCopies;
  if (in->dmFields & DM_DEFAULTSOURCE) m.dmDefaultSource = in->dmDefaultSource;
  if (in->dmFields & DM_COLLATE) m.dmCollate = in->dmCollate;
  return m;
}

// Device pixels of the page; the printable area leaves the offsets free on every side.
Device PrinterGeometry(const PrinterDevice& p, const DEVMODEW& m) {
  Device d;
  d.technology = DT_RASPRINTER;
  d.dpiX = p.dpiX;
  d.dpiY = p.dpiY;
  d.bitsPixel = 24;
  std::vector<Paper> papers = PapersOf(p);
  // The device's own paper is the fallback when no id matches, so paper is never null.
  const Paper* paper = &papers.front();
  for (const Paper& candidate : papers)
    if (candidate.id == m.dmPaperSize) paper = &candidate;
  // An inch is 254 tenths of a millimetre, and adding 127 rounds to the nearest pixel. A4's 2100
  // at 600 dpi gives 1260127 / 254 = 4961. The product is 64-bit so that large sizes do not
  // overflow.
  auto pixels = [](LONG tenths, LONG dpi) { return int((int64_t(tenths) * dpi + 127) / 254); };
  d.physWidth = pixels(paper->width, p.dpiX);
  d.physHeight = pixels(paper->length, p.dpiY);
  if (m.dmOrientation == DMORIENT_LANDSCAPE) std::swap(d.physWidth, d.physHeight);
  d.offsetX = p.offsetX;
  d.offsetY = p.offsetY;
  // The offset is taken off twice, once for each side: 4961 pixels with an offset of 100 leave
  // 4761. The minimum of 1 keeps the page from becoming empty or negative when the offsets exceed
  // it.
  d.width = std::max(1, d.physWidth - 2 * d.offsetX);
  d.height = std::max(1, d.physHeight - 2 * d.offsetY);
  return d;
}

HDC MakePrinterDc(const WCHAR* driver, const WCHAR* device, const DEVMODEW* mode, DcType type) {
  // DISPLAY in either argument selects the screen, and mode is then ignored.
  bool display = SameName(u"DISPLAY", driver) || SameName(u"DISPLAY", device);
  auto dc = std::make_unique<Dc>();
  if (display) {
    dc->type = type == DcType::Info ? DcType::Info : DcType::Screen;
    dc->device = ScreenDevice();
    dc->vis = Region::FromRect(RECT{0, 0, dc->device.width, dc->device.height});
    // An information context gets no surface, since it only answers questions about the device.
    if (type != DcType::Info) dc->surface = std::make_shared<Surface>(dc->device.width, dc->device.height);
    return AddDc(std::move(dc));
  }
  std::optional<PrinterDevice> p = FindPrinter(device);
  // Both resolutions are divisors in BeginPageTransform and StartDocW, so a device without them
  // gets no DC.
  if (!p || p->dpiX <= 0 || p->dpiY <= 0) return nullptr;
  dc->type = type;
  // The merge comes first because the geometry depends on the paper and orientation it settles.
  dc->devmode = Merge(*p, mode);
  dc->device = PrinterGeometry(*p, dc->devmode);
  dc->printOutput = p->output;
  dc->vis = Region::FromRect(RECT{0, 0, dc->device.width, dc->device.height});
  return AddDc(std::move(dc));
}

// Needs a job: callers check dc.job or PrinterDrawing first.
cairo_t* Cr(Dc& dc) { return static_cast<cairo_t*>(dc.job->cr); }

void SetColour(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Device pixels of the page: the printable area's origin is device (0, 0).
void BeginPageTransform(Dc& dc) {
  cairo_t* cr = Cr(dc);
  cairo_identity_matrix(cr);
  // PDF units are 1/72 inch. The translation follows the scale so that the offsets count in device
  // pixels: at 600 dpi an offset of 100 puts device (0, 0) at 12 points.
  cairo_scale(cr, 72.0 / dc.device.dpiX, 72.0 / dc.device.dpiY);
  cairo_translate(cr, dc.device.offsetX, dc.device.offsetY);
  // Clips in cairo only ever shrink, so the old one is dropped before the DC's current region is
  // applied. Clearing the path keeps leftovers out of the new clip.
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  for (const RECT& r : EffectiveClip(dc).rects) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);  // an empty region clips everything
}

std::string JobPath(const Dc& dc, const DOCINFOW* info, int job) {
  // An output file named by the caller is used as it stands, without the folder choice or name
  // cleaning below.
  if (info && info->lpszOutput)
    return paths::ToPosix(std::u16string_view(info->lpszOutput, text::Length(info->lpszOutput)));
  // The first folder that is not empty wins: the printer's own, then the two settings, then the
  // environment, then /tmp.
  std::string folder = dc.printOutput;
  if (folder.empty()) folder = settings::Get("PrintFolder");
  if (folder.empty()) folder = settings::Get("TempFolder");
  if (folder.empty()) folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  // For example, "../Q1: sales" first becomes ".._Q1_ sales" and then, without its leading dots,
  // "_Q1_ sales.pdf".
  std::string name =
      info && info->lpszDocName ? text::ToUtf8(std::u16string(info->lpszDocName, text::Length(info->lpszDocName))) : "";
  // The job name becomes a file name: no folders, no hidden files.
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) c = '_';
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  // Reached when there is no document name or it held nothing but dots.
  if (name.empty()) name = "job" + std::to_string(job);
  return folder + "/" + name + ".pdf";
}

struct PrinterHandle {
  // Only the name is kept, so each use of the handle looks the printer up again and sees its
  // current configuration.
  std::u16string name;
};
// Callers hold Lock() while they use the map.
std::map<uintptr_t, PrinterHandle>& OpenPrinters() {
  static std::map<uintptr_t, PrinterHandle> m;
  return m;
}

}  // namespace

// The Pdf functions below use dc.job unchecked, so this must hold before they are called.
bool PrinterDrawing(Dc& dc) { return dc.type == DcType::Printer && dc.job && dc.job->inPage; }

void PdfLine(Dc& dc, const std::vector<POINT>& pts, const LOGPEN& pen) {
  if ((pen.lopnStyle & PS_STYLE_MASK) == PS_NULL || pts.size() < 2) return;
  BeginPageTransform(dc);
  cairo_t* cr = Cr(dc);
  SetColour(cr, pen.lopnColor);
  // A pen of width zero still draws, one device pixel wide.
  double width = std::max(1, ScaleX(dc, pen.lopnWidth.x));
  cairo_set_line_width(cr, width);
  static const double dot[] = {3, 3}, dash[] = {18, 6};
  int style = int(pen.lopnStyle & PS_STYLE_MASK);
  // Lengths are in device pixels. A count of 0 turns dashing off, which also clears the pattern an
  // earlier line left in the context.
  cairo_set_dash(cr, style == PS_DOT ? dot : dash, style == PS_DOT || style == PS_DASH ? 2 : 0, 0);
  // The half pixel moves the line to pixel centres: a vertical line one pixel wide at x = 10 then
  // covers exactly 10 to 11.
  cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
  cairo_stroke(cr);
}

void PdfFill(Dc& dc, const std::vector<std::vector<POINT>>& polygons, COLORREF colour, bool winding) {
  BeginPageTransform(dc);
  cairo_t* cr = Cr(dc);
  SetColour(cr, colour);
  cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  // All polygons go into one path before the single fill, so that they interact: under the
  // even-odd rule a polygon inside another cuts a hole, which separate fills would paint over.
  for (auto& poly : polygons) {
    if (poly.empty()) continue;
    cairo_move_to(cr, poly[0].x, poly[0].y);
    for (size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr, poly[i].x, poly[i].y);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
}

void PdfText(Dc& dc, const RealFont& font, int x, int baseline, const std::u16string& text,
             const std::vector<int>& advances, COLORREF colour, const RECT* clip) {
  // Faces are cached by font file and stay open, because the cairo face draws through its FT_Face
  // and needs it for as long as it is used.
  static std::map<std::string, std::pair<FT_Face, cairo_font_face_t*>> faces;
  std::string file = font.FilePath();
  if (file.empty() || text.empty()) return;
  auto& entry = faces[file];
  if (!entry.first) {
    static FT_Library library = [] {
      FT_Library l = nullptr;
      FT_Init_FreeType(&l);
      return l;
    }();
    if (FT_New_Face(library, file.c_str(), 0, &entry.first) != 0) return;
    entry.second = cairo_ft_font_face_create_for_ft_face(entry.first, 0);
  }
  BeginPageTransform(dc);
  cairo_t* cr = Cr(dc);
  // This must follow BeginPageTransform, which resets the clip; the rectangle then narrows the
  // DC's own region instead of replacing it.
  if (clip) {
    cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
    cairo_clip(cr);
  }
  SetColour(cr, colour);
  cairo_set_font_face(cr, entry.second);
  cairo_set_font_size(cr, font.charHeight);
  std::vector<cairo_glyph_t> glyphs;
  // Glyphs are placed by the caller's advances, not the font's, so the printed text keeps the
  // layout already computed. With x = 100 and advances 10 and 12 they stand at 100, 110 and 122; a
  // missing advance counts as 0.
  double pos = x;
  for (size_t i = 0; i < text.size(); ++i) {
    glyphs.push_back(cairo_glyph_t{FT_Get_Char_Index(entry.first, text[i]), pos, double(baseline)});
    pos += i < advances.size() ? advances[i] : 0;
  }
  cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
}

void PdfImage(Dc& dc, const RECT& dest, const Surface& image, const RECT& src) {
  RECT s = Intersect(src, RECT{0, 0, image.width, image.height});
  int w = s.right - s.left, h = s.bottom - s.top;
  // An empty destination would give a zero scale, which cairo treats as an error. A non-empty s
  // also means src is not empty, so the divisions below are by non-zero values.
  if (w <= 0 || h <= 0 || dest.right == dest.left || dest.bottom == dest.top) return;
  cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(pixels);
  int stride = cairo_image_surface_get_stride(pixels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = image.At(s.left + x, s.top + y) & 0xFFFFFF;
      std::memcpy(data + size_t(y) * size_t(stride) + size_t(x) * 4, &p, 4);
    }
  // Cairo has to be told that its pixels were written directly.
  cairo_surface_mark_dirty(pixels);
  BeginPageTransform(dc);
  cairo_t* cr = Cr(dc);
  cairo_save(cr);
  cairo_translate(cr, dest.left, dest.top);
  // The scale uses the whole src, not the part inside the image, so clipping does not stretch the
  // picture. With src from -50 to 150, an image 100 wide and a destination 400 wide, the scale is
  // 2 and the image fills 100 to 300 of the destination. A destination with swapped edges gives a
  // negative scale and mirrors it.
  cairo_scale(cr, double(dest.right - dest.left) / (src.right - src.left),
              double(dest.bottom - dest.top) / (src.bottom - src.top));
  cairo_set_source_surface(cr, pixels, s.left - src.left, s.top - src.top);
  // Enlarged pixels keep hard edges instead of being blended.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, s.left - src.left, s.top - src.top, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(pixels);
}

void EndPrinterDc(Dc& dc) {
  // Does nothing for a DC without a job.
  if (!dc.job) return;
  cairo_destroy(Cr(dc));
  // Finishing the surface writes the rest of the PDF and closes it, so it comes after the drawing
  // context is gone and before the last reference is released.
  cairo_surface_finish(static_cast<cairo_surface_t*>(dc.job->surface));
  cairo_surface_destroy(static_cast<cairo_surface_t*>(dc.job->surface));
  dc.job.reset();
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

template <class F>
int WithPrinter(HDC hdc, F f) {
  // The lock is held throughout f, so the DC cannot be removed by another thread that respects the
  // lock. Screen DCs and information contexts get SP_ERROR.
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || dc->type != DcType::Printer) return SP_ERROR;
  return f(*dc);
}

int EndPageOf(Dc& dc) {
  if (!dc.job || !dc.job->inPage) return SP_ERROR;
  // Emits the page and leaves the context ready for the next one. With inPage cleared,
  // PrinterDrawing then refuses output until StartPage.
  cairo_show_page(Cr(dc));
  dc.job->inPage = false;
  ++dc.job->pages;
  return 1;
}

// The job ends without its file.
int AbortJob(Dc& dc) {
  if (!dc.job) return SP_APPABORT;
  // The path is copied first because EndPrinterDc destroys the job that owns it. The file is
  // removed last, since finishing the surface still writes to it.
  std::string path = dc.job->path;
  EndPrinterDc(dc);
  std::remove(path.c_str());
  return SP_APPABORT;
}

ABORTPROC AbortProcOf(HDC hdc) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  // The pointer is returned by value, so the lock is already released when EndPage calls it.
  return dc ? dc->abortProc : nullptr;
}

int StartPageOf(Dc& dc) {
  if (!dc.job) return SP_ERROR;
  // Only the flag is needed: each drawing call sets up its own transform and clip. A repeated call
  // within a page does not start another.
  dc.job->inPage = true;
  return 1;
}

}  // namespace

extern "C" {

QV_EXPORT HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW* mode) {
  return MakePrinterDc(driver, device, mode, DcType::Printer);
}

QV_EXPORT HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW* mode) {
  return MakePrinterDc(driver, device, mode, DcType::Info);
}

QV_EXPORT int WINAPI StartDocW(HDC hdc, const DOCINFOW* info) {
  static int jobs = 0;
  return WithPrinter(hdc, [&](Dc& dc) {
    // One document at a time: a second start before EndDoc or AbortDoc fails and leaves the
    // running job as it was.
    if (dc.job) return SP_ERROR;
    // The number is both the returned job id and the fallback file name. It is used up even if
    // creating the file fails.
    int job = ++jobs;
    auto j = std::make_unique<PrintJob>();
    j->path = JobPath(dc, info, job);
    // The PDF page is the whole sheet in points, not just the printable area: 4961 pixels at 600
    // dpi make 595.32.
    double width = dc.device.physWidth * 72.0 / dc.device.dpiX, height = dc.device.physHeight * 72.0 / dc.device.dpiY;
    cairo_surface_t* surface = cairo_pdf_surface_create(j->path.c_str(), width, height);
    // Cairo reports failure through the surface's status, not a null pointer, and even a failed
    // surface must be destroyed. The DC gets its job only after this check.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return SP_ERROR;
    }
    j->surface = surface;
    j->cr = cairo_create(surface);
    dc.job = std::move(j);
    return job;
  });
}

QV_EXPORT int WINAPI StartPage(HDC hdc) { return WithPrinter(hdc, StartPageOf); }
// The abort procedure runs without the lock and may delete the DC (its window going away while it
// pumps messages): the DC is looked up again after it.
QV_EXPORT int WINAPI EndPage(HDC hdc) {
  // The page is complete before the abort procedure is asked, so a zero answer from it discards
  // the whole job, not just this page.
  int result = WithPrinter(hdc, EndPageOf);
  if (result <= 0) return result;
  ABORTPROC proc = AbortProcOf(hdc);
  if (!proc || proc(hdc, 0)) return result;
  // If the DC has gone meanwhile, WithPrinter does not run AbortJob, and the caller is still told
  // of the abort.
  WithPrinter(hdc, AbortJob);
  return SP_APPABORT;
}

QV_EXPORT int WINAPI EndDoc(HDC hdc) {
  return WithPrinter(hdc, [](Dc& dc) {
    if (!dc.job) return SP_ERROR;
    // A page left open is finished here, so that it is counted and emitted like the others.
    if (dc.job->inPage) EndPageOf(dc);
    if (!dc.job) return SP_APPABORT;
    EndPrinterDc(dc);
    return 1;
  });
}

QV_EXPORT int WINAPI AbortDoc(HDC hdc) {
  return WithPrinter(hdc, [](Dc& dc) {
    if (!dc.job) return SP_ERROR;
    // Works like AbortJob but reports success with 1, as here the caller asked for the abort.
    std::string path = dc.job->path;
    EndPrinterDc(dc);
    std::remove(path.c_str());
    return 1;
  });
}

QV_EXPORT int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc) {
  return WithPrinter(hdc, [&](Dc& dc) {
    dc.abortProc = proc;
    return 1;
  });
}

QV_EXPORT int WINAPI Escape(HDC hdc, int escape, int, LPCSTR in, LPVOID out) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc) return SP_ERROR;
  // Tested by technology, not DC type, so printer information contexts can answer the page size
  // and offset queries too.
  bool printer = dc->device.technology == DT_RASPRINTER;
  switch (escape) {
    case QUERYESCSUPPORT: {
      int asked = 0;
      // The bytes are copied because a char pointer need not be aligned for an int.
      if (in) std::memcpy(&asked, in, sizeof(asked));
      return asked == NEWFRAME || asked == ABORTDOC || asked == SETABORTPROC || asked == GETPHYSPAGESIZE ||
             asked == GETPRINTINGOFFSET || asked == QUERYESCSUPPORT;
    }
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: {
      if (!printer || !out) return 0;
      POINT p = escape == GETPHYSPAGESIZE ? POINT{dc->device.physWidth, dc->device.physHeight}
                                          : POINT{dc->device.offsetX, dc->device.offsetY};
      std::memcpy(out, &p, sizeof(p));
      return 1;
    }
    // Here the input pointer is itself the procedure, not the address of one. SetAbortProc locks
    // again on this thread, so Lock() must allow nesting.
    case SETABORTPROC: return SetAbortProc(hdc, reinterpret_cast<ABORTPROC>(const_cast<char*>(in)));
    case NEWFRAME: {
      int result = EndPage(hdc);
      // The next page opens only if the last one ended well; after an abort there is no job to
      // open it in.
      if (result > 0) StartPage(hdc);
      return result;
    }
    case ABORTDOC: return AbortDoc(hdc);
    default: return 0;
  }
}

QV_EXPORT int WINAPI DeviceCapabilitiesW(LPCWSTR device, LPCWSTR, WORD capability, LPWSTR output, const DEVMODEW*) {
  // A null output asks only for the count. No buffer size is passed, so the caller must allocate
  // from that count: 64 characters for each paper name, 24 for each bin name.
  std::optional<PrinterDevice> p = FindPrinter(device);
  if (!p) return -1;
  std::vector<Paper> papers = PapersOf(*p);
  auto names = [&](const std::vector<std::u16string>& list, size_t width) {
    if (output)
      for (size_t i = 0; i < list.size(); ++i) {
        WCHAR* slot = output + i * width;
        // Slots have a fixed width and are zeroed first; copying at most width - 1 characters
        // keeps every name terminated.
        std::memset(slot, 0, width * sizeof(WCHAR));
        std::memcpy(slot, list[i].data(), std::min(width - 1, list[i].size()) * sizeof(WCHAR));
      }
    return int(list.size());
  };
  auto words = [&](const std::vector<WORD>& list) {
    if (output) std::memcpy(output, list.data(), list.size() * sizeof(WORD));
    return int(list.size());
  };
  std::vector<WORD> codes;
  std::vector<std::u16string> labels;
  switch (capability) {
    case DC_PAPERS:
      for (const Paper& paper : papers) codes.push_back(WORD(paper.id));
      return words(codes);
    case DC_PAPERSIZE:
      if (output)
        for (size_t i = 0; i < papers.size(); ++i) {
          // Sizes are portrait, in tenths of a millimetre, whatever the orientation. The offset is
          // in bytes because the output pointer is typed for characters.
          POINT size{papers[i].width, papers[i].length};
          std::memcpy(reinterpret_cast<BYTE*>(output) + sizeof(POINT) * i, &size, sizeof(POINT));
        }
      return int(papers.size());
    case DC_PAPERNAMES:
      for (const Paper& paper : papers) labels.push_back(paper.name);
      return names(labels, 64);
    case DC_BINS:
      for (const auto& bin : p->bins) codes.push_back(bin.code);
      return words(codes);
    case DC_BINNAMES:
      for (const auto& bin : p->bins) labels.push_back(bin.name);
      return names(labels, 24);
    default: return -1;
  }
}

QV_EXPORT BOOL WINAPI OpenPrinterW(LPWSTR name, HANDLE* printer, LPVOID) {
  static uintptr_t next = 0x7000;
  std::optional<PrinterDevice> p = FindPrinter(name);
  if (!p || !printer) return FALSE;
  std::lock_guard guard(Lock());
  // Handles count upwards and are not handed out again, so a closed one does not come to mean
  // another printer.
  uintptr_t h = next++;
  OpenPrinters()[h] = PrinterHandle{p->name};
  *printer = HANDLE(h);
  return TRUE;
}

QV_EXPORT BOOL WINAPI ClosePrinter(HANDLE printer) {
  std::lock_guard guard(Lock());
  // Closing an unknown handle, or the same one twice, erases nothing and returns FALSE.
  return OpenPrinters().erase(uintptr_t(printer)) ? TRUE : FALSE;
}

QV_EXPORT LONG WINAPI DocumentPropertiesW(HWND, HANDLE printer, LPWSTR device, DEVMODEW* out, DEVMODEW* in,
                                          DWORD mode) {
  std::lock_guard guard(Lock());
  std::optional<PrinterDevice> p;
  auto it = OpenPrinters().find(uintptr_t(printer));
  // The handle takes precedence; the device name is used when the handle is unknown or its printer
  // can no longer be found.
  if (it != OpenPrinters().end()) p = FindPrinter(it->second.name.c_str());
  if (!p && device) p = FindPrinter(device);
  if (!p) return -1;
  // Mode 0 asks how large a buffer the caller must provide.
  if (mode == 0) return sizeof(DEVMODEW);
  // The input counts only when DM_IN_BUFFER is set; otherwise the defaults are written. Merge
  // returns a finished copy, so in and out may be the same buffer.
  if (mode & DM_OUT_BUFFER) {
    if (!out) return -1;
    *out = Merge(*p, (mode & DM_IN_BUFFER) ? in : nullptr);
  }
  return IDOK;
}

}  // extern "C"
