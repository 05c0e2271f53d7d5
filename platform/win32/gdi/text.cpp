// Text on a DC: the realised font, metrics and extents in logical units, output, DrawTextW,
// GrayStringW and font enumeration.
#include "internal.h"
#include "win32/settings.h"
#include "win32/strings.h"
#include "window_surface.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <cwctype>

namespace qv::gdi {

// Each provider is made on first use and kept for good, so a change of setting never invalidates a
// returned reference or the fonts a provider has cached. Callers may already hold Lock(), as
// WithText does, so the lock has to allow the same thread to take it again.
FontProvider& Fonts() {
  static std::unique_ptr<FontProvider> synthetic, freetype;
  static FontProvider* chosen = nullptr;
  static unsigned long chosenAt = 0;
  std::lock_guard guard(Lock());
  // The setting is read again only once settings changed.
  unsigned long generation = settings::Generation();
  if (chosen && generation == chosenAt) return *chosen;
  // Stored before the name is read: a change that comes in between carries a newer generation and
  // is picked up by the next call.
  chosenAt = generation;
  if (FontProviderName() == "synthetic") {
    if (!synthetic) synthetic = MakeSyntheticProvider();
    chosen = synthetic.get();
  } else {
    if (!freetype) freetype = MakeFreeTypeProvider();
    chosen = freetype.get();
  }
  return *chosen;
}

// Everything in front of the face name is copied as raw bytes. The name is copied only up to its
// terminator, so leftover characters behind it are not carried into the key.
FontKey::FontKey(const LOGFONTW& f, int deviceHeight) : height(deviceHeight) {
  std::memcpy(&font, &f, offsetof(LOGFONTW, lfFaceName));
  for (size_t i = 0; i < LF_FACESIZE && f.lfFaceName[i]; ++i) font.lfFaceName[i] = f.lfFaceName[i];
}

// The device height is part of the key because one logical font needs different sizes under
// different mapping modes. A failed realisation leaves a null entry, and the next call tries
// again.
std::shared_ptr<RealFont> FontProvider::Realise(const LOGFONTW& font, int deviceHeight) {
  std::shared_ptr<RealFont>& known = realised_[FontKey(font, deviceHeight)];
  if (!known) known = RealiseAnew(font, deviceHeight);
  return known;
}

// Draws the glyph once at the origin, collects its pixels and turns them into horizontal runs with
// an exclusive right end. Pixels 2, 3 and 5 of a row become the runs 2 to 4 and 5 to 6.
const GlyphMask& RealFont::Mask(char16_t c) const {
  auto [it, added] = masks_.try_emplace(c);
  GlyphMask& mask = it->second;
  // A blank glyph such as a space is remembered too, as an empty mask, so it is not drawn again to
  // find that out.
  if (!added) return mask;
  std::vector<POINT> set;
  // Wide enough not to clip a glyph, yet far enough from the integer limits to leave room for
  // arithmetic on the edges.
  constexpr LONG kFar = 1 << 28;
  DrawGlyph(c, 0, 0, RECT{-kFar, -kFar, kFar, kFar}, [&](int x, int y) { set.push_back(POINT{x, y}); });
  if (set.empty()) return mask;
  // Row by row and left to right. The merging below looks only at the latest run, and the box
  // takes its top from the first pixel and its bottom from the last.
  std::sort(set.begin(), set.end(), [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  mask.box = RECT{set[0].x, set[0].y, set[0].x + 1, set[0].y + 1};
  for (POINT p : set) {
    mask.box.left = std::min(mask.box.left, p.x);
    mask.box.right = std::max(mask.box.right, p.x + 1);
    mask.box.bottom = p.y + 1;
    GlyphMask::Run* last = mask.runs.empty() ? nullptr : &mask.runs.back();
    // Touching pixels extend the run, since right is exclusive: 2 to 3 becomes 2 to 4 when pixel 3
    // follows. A pixel reported twice is absorbed, and max keeps it from shortening the run.
    if (last && last->y == p.y && last->right >= p.x) last->right = std::max<int>(last->right, p.x + 1);
    else mask.runs.push_back(GlyphMask::Run{p.y, p.x, p.x + 1});
  }
  return mask;
}

// Any value but "synthetic", an unset one included, selects FreeType, so the result is always one
// of two names.
std::string FontProviderName() {
  std::string name = settings::Get("FontProvider");
  return name == "synthetic" ? name : "freetype";
}

// Falls back to the system font if the DC's handle names no font. The result is also kept in the
// font object, so repeated output with an unchanged scale skips the provider's lookup.
std::shared_ptr<RealFont> RealiseFor(Dc& dc) {
  FontObj* f = Find<FontObj>(dc.s.font, OBJ_FONT);
  if (!f) f = Find<FontObj>(StockObject(SYSTEM_FONT), OBJ_FONT);
  int height = ScaleY(dc, f->font.lfHeight);
  // The sign carries meaning: a negative lfHeight asks for a character height, a positive one for
  // a cell height including the internal leading.
  if (f->font.lfHeight < 0) height = -height;
  FontProvider& provider = Fonts();
  // The font object remembers one realisation only. If it is used in turn by DCs of different
  // scale, this entry is replaced each time, and the provider's own cache supplies the font.
  if (!f->realised || f->realisedHeight != height || f->realisedProvider != &provider) {
    f->realised = provider.Realise(f->font, height);
    f->realisedHeight = height;
    f->realisedProvider = &provider;
  }
  return f->realised;
}

namespace {

// Looks up the DC and its font and runs f while Lock() is held, or returns fail for an unknown
// handle. The local shared_ptr keeps the font alive until f is done, even if the font object drops
// it meanwhile.
template <class F>
auto WithText(HDC hdc, F f, decltype(f(std::declval<Dc&>(), std::declval<const RealFont&>())) fail) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc) return fail;
  std::shared_ptr<RealFont> font = RealiseFor(*dc);
  return f(*dc, *font);
}

// Scaled once to whole device pixels, so every character in a line gets the same addition.
int CharExtraDevice(const Dc& dc) { return dc.s.charExtra ? ScaleX(dc, dc.s.charExtra) : 0; }

// Device advances of each character.
std::vector<int> Advances(const Dc& dc, const RealFont& font, const WCHAR* text, int count) {
  std::vector<int> out;
  int extra = CharExtraDevice(dc);
  for (int i = 0; i < count; ++i) out.push_back(font.Advance(text[i]) + extra);
  return out;
}

int Sum(const std::vector<int>& v) {
  int total = 0;
  for (int a : v) total += a;
  return total;
}

// Each character gives exactly one byte, with a question mark for codes above 255. The byte count
// therefore equals the character count that MetaText writes.
std::string Ansi(const WCHAR* text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(text[i] < 256 ? char(text[i]) : '?');
  return out;
}

// Packs two bytes to a word, the first in the low half, and fills an odd end with zero: "Hi!"
// becomes 0x6948, 0x0021. The casts to uint8_t stop bytes from 0x80 up from being sign-extended
// into the other half.
void PushString(std::vector<uint16_t>& words, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); i += 2)
    words.push_back(uint16_t(uint8_t(bytes[i]) | (i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) << 8 : 0)));
}

void MetaText(Dc& dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count, const INT* dx,
              bool textOut) {
  std::string bytes = Ansi(text, int(count));
  std::vector<uint16_t> words;
  // The two records order their fields differently: this one has the string before the position,
  // the other starts with the position. Coordinates stay logical and are cut to 16 bits, so -1 is
  // stored as 0xFFFF.
  if (textOut) {
    words.push_back(uint16_t(count));
    PushString(words, bytes);
    words.push_back(uint16_t(y));
    words.push_back(uint16_t(x));
    MetaWords(dc, 0x0521, words);
    return;
  }
  words = {uint16_t(y), uint16_t(x), uint16_t(count), uint16_t(options)};
  // The rectangle takes up words only when an option uses it. The options word written before
  // tells a reader whether to expect it.
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
    for (LONG v : {rect->left, rect->top, rect->right, rect->bottom}) words.push_back(uint16_t(v));
  PushString(words, bytes);
  if (dx)
    for (UINT i = 0; i < count; ++i) words.push_back(uint16_t(dx[i]));
  MetaWords(dc, 0x0A32, words);
}

}  // namespace

// The one text output path; x, y logical; dx logical advances or null.
bool DrawTextLine(Dc& dc, const char* call, int x, int y, UINT options, const RECT* rect, const WCHAR* text, int count,
                  const INT* dx) {
  // Holds a share of the font for the whole call, since the reference below depends on it.
  std::shared_ptr<RealFont> fontRef = RealiseFor(dc);
  const RealFont& font = *fontRef;
  // With TA_UPDATECP the passed position is ignored and the current position is both start and
  // result.
  bool updateCp = dc.s.textAlign & TA_UPDATECP;
  if (updateCp) {
    x = dc.s.curPos.x;
    y = dc.s.curPos.y;
  }
  // Device x of each character, following the advance array exactly when there is one.
  std::vector<int> adv = Advances(dc, font, text, count);
  std::vector<int> xs;
  int logicalWidth = 0;
  if (dx) {
    for (int i = 0; i < count; ++i) {
      // Converts the running logical sum rather than adding up converted advances, so rounding
      // does not accumulate. At 3 pixels per 2 units, four advances of 1 end at pixel 6; rounding
      // each 1.5 up to 2 would end at 8.
      xs.push_back(ToDevice(dc, POINT{x + logicalWidth, y}).x);
      logicalWidth += dx[i];
    }
  }
  int deviceWidth = dx ? ScaleX(dc, logicalWidth) : Sum(adv);
  if (!dx) logicalWidth = UnscaleX(dc, deviceWidth);
  POINT origin = ToDevice(dc, POINT{x, y});
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The masked values
  // are therefore compared as a whole; testing single bits would take centred text for
  // right-aligned.
  UINT horizontal = dc.s.textAlign & TA_CENTER, vertical = dc.s.textAlign & TA_BASELINE;
  // How far the line moves left of its reference point: for a width of 30 pixels it is 15 when
  // centred and 30 when right-aligned.
  int shift = horizontal == TA_CENTER ? deviceWidth / 2 : horizontal == TA_RIGHT ? deviceWidth : 0;
  int left = origin.x - shift;
  int top = vertical == TA_BASELINE ? origin.y - font.tm.tmAscent
            : vertical == TA_BOTTOM ? origin.y - font.tm.tmHeight
                                    : origin.y;
  if (!dx) {
    int pos = left;
    for (int a : adv) {
      xs.push_back(pos);
      pos += a;
    }
  } else {
    // These positions were computed from the reference point, so the alignment is applied to them
    // here. In the other branch left already includes it.
    for (int& v : xs) v -= shift;
  }
  RECT cell{left, top, left + deviceWidth, top + font.tm.tmHeight};
  RECT box = rect ? ToDevice(dc, *rect) : RECT{};
  // Comes before the branches for printer and surface, so the item is recorded whatever the DC
  // draws on. The first point is the top left of the line, and point i + 1 belongs to character i.
  if (dc.recording) {
    DrawnItem item;
    item.call = call;
    item.points.push_back(POINT{left, top});
    for (int i = 0; i < count; ++i) item.points.push_back(POINT{xs[size_t(i)], top});
    item.rect = rect ? box : cell;
    item.text.assign(text, text + count);
    item.colour = dc.s.textColour;
    Record(dc, std::move(item));
  }
  if (updateCp) {
    // Right-aligned text ends at the current position, so the next piece has to go to its left.
    // Centred text does not move it.
    int sign = horizontal == TA_RIGHT ? -1 : 1;
    if (horizontal != TA_CENTER) dc.s.curPos.x += sign * logicalWidth;
  }
  if (PrinterDrawing(dc)) {
    auto fill = [&](const RECT& r) {
      PdfFill(dc, {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}}, dc.s.bkColour, false);
    };
    // Backgrounds go in before the text, which would otherwise be covered by them.
    if ((options & ETO_OPAQUE) && rect) fill(box);
    if (dc.s.bkMode == OPAQUE) fill(cell);
    std::vector<int> advances;
    for (int i = 0; i < count; ++i)
      advances.push_back((i + 1 < count ? xs[size_t(i + 1)] : left + deviceWidth) - xs[size_t(i)]);
    PdfText(dc, font, xs.empty() ? left : xs[0], top + font.tm.tmAscent, std::u16string(text, text + count), advances,
            dc.s.textColour, (options & ETO_CLIPPED) && rect ? &box : nullptr);
    return true;
  }
  // A DC without pixels still counts as success: the current position has moved and the item is
  // recorded.
  if (!dc.surface) return true;
  Painter painter(dc);
  // Narrows only this painter's clip, so the clip region of the DC stays as the caller set it.
  if ((options & ETO_CLIPPED) && rect) painter.clip = Combine(painter.clip, Region::FromRect(box), RGN_AND);
  // R2_COPYPEN is fixed here, so text and background replace pixels whatever drawing mode the DC
  // has.
  Mix bk = painter.PenMix(ToPixel(NearestColour(dc, dc.s.bkColour)), R2_COPYPEN);
  auto fill = [&](const RECT& r) {
    // Cut to the box of the clip first, so that a huge rectangle costs only the rows that can be
    // visible.
    RECT part = Intersect(r, painter.clip.Box());
    for (LONG yy = part.top; yy < part.bottom; ++yy) painter.Span(part.left, part.right, yy, bk);
  };
  if ((options & ETO_OPAQUE) && rect) fill(box);
  RECT visible = painter.clip.Box();
  RECT shown = Intersect(cell, visible);
  if (dc.s.bkMode == OPAQUE) fill(shown);
  int extra = CharExtraDevice(dc);
  Mix fg = painter.PenMix(ToPixel(NearestColour(dc, dc.s.textColour)), R2_COPYPEN);
  for (int i = 0; i < count; ++i) {
    // Glyphs may overhang their cell: an em to each side is enough.
    int x0 = xs[size_t(i)], reach = font.tm.tmHeight;
    // Skips glyphs that cannot touch the clip box. With x0 100, an advance of 8 and a height of
    // 16, ink is expected between 84 and 124. The extra spacing is subtracted because it holds no
    // ink.
    if (x0 + reach + adv[size_t(i)] - extra < visible.left || x0 - reach >= visible.right ||
        cell.bottom + reach < visible.top || cell.top - reach >= visible.bottom)
      continue;
    painter.Glyph(font.Mask(text[i]), x0, top, fg);
  }
  int baseline = top + font.tm.tmAscent;
  // Lines are drawn over the visible part of the cell, not per glyph, so they run on through
  // spaces and extra spacing.
  if (font.underline) painter.Span(shown.left, shown.right, baseline + 1, fg);
  // A third of the ascent above the baseline: 4 rows up for an ascent of 12.
  if (font.strikeOut) painter.Span(shown.left, shown.right, baseline - font.tm.tmAscent / 3, fg);
  return true;
}

namespace {
// Offered by EnumFontFamiliesExW only on printer DCs and only while the switch below is on.
constexpr char16_t kPrinterDeviceFace[] = u"Line Printer";
// Atomic because SetPrinterDeviceFace writes it without taking Lock().
std::atomic<bool>& PrinterDeviceFace() {
  static std::atomic<bool> on{false};
  return on;
}
}  // namespace

void SetPrinterDeviceFace(bool on) { PrinterDeviceFace() = on; }

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

// DrawTextW's lines: explicit breaks, then word breaks within the width.
std::vector<std::u16string> BreakLines(Dc& dc, const RealFont& font, const std::u16string& text, UINT format,
                                       int width) {
  std::vector<std::u16string> paragraphs;
  // Break characters are dropped without putting anything in their place, so "a\nb" becomes "ab".
  if (format & DT_SINGLELINE) {
    std::u16string one;
    for (char16_t c : text)
      if (c != u'\r' && c != u'\n') one.push_back(c);
    paragraphs.push_back(one);
  } else {
    std::u16string current;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' || text[i] == u'\n') {
        // A carriage return followed by a line feed is one break, not two.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        paragraphs.push_back(current);
        current.clear();
      } else {
        current.push_back(text[i]);
      }
    }
    // The rest is added even if it is empty: "a\n" gives two lines and an empty text gives one, so
    // there is always a line to measure.
    paragraphs.push_back(current);
  }
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return paragraphs;
  auto measure = [&](const std::u16string& s) {
    return UnscaleX(dc, Sum(Advances(dc, font, s.data(), int(s.size()))));
  };
  std::vector<std::u16string> lines;
  for (const std::u16string& para : paragraphs) {
    std::u16string line;
    size_t i = 0;
    // The comparison includes the end, so a space at the very end still yields an empty last word
    // and is kept: "ab " stays "ab ". An empty paragraph passes through once and stays an empty
    // line.
    while (i <= para.size()) {
      size_t end = para.find(u' ', i);
      if (end == std::u16string::npos) end = para.size();
      std::u16string word = para.substr(i, end - i);
      std::u16string candidate = line.empty() ? word : line + u' ' + word;
      // Measured in logical units like width. At 8 units a character, "ab cd" needs 40 and breaks
      // at a width of 30, losing the space. A single word that is too wide is not split, because
      // an empty line takes any word.
      if (!line.empty() && measure(candidate) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      i = end + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

// Turns "&File" into "File" and "A&&B" into "A&B".
std::u16string StripPrefix(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') out.push_back(u'&');
      if (i + 1 < text.size()) ++i;
      // Reached with an ampersand in two cases: the second of a pair, whose single copy is already
      // in out, or a lone one at the end of the text, which is dropped.
      if (text[i] == u'&') continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Replaces each tab with spaces up to the next stop, one every eight average character widths in
// device pixels.
std::u16string ExpandTabs(Dc& dc, const RealFont& font, const std::u16string& text) {
  std::u16string out;
  // The lower bound of 1 keeps the remainder below from dividing by zero.
  int stop = 8 * std::max<int>(1, font.tm.tmAveCharWidth);
  for (char16_t c : text) {
    if (c != u'\t') {
      out.push_back(c);
      continue;
    }
    int pos = Sum(Advances(dc, font, out.data(), int(out.size())));
    int space = std::max(1, font.Advance(u' '));
    // Adds at least one space and ends once less than a space past a stop, as spaces rarely hit it
    // exactly. With stops every 64, a space of 8 and a start at 27, the fifth space reaches 67 and
    // 67 % 64 = 3 ends the loop.
    do {
      out.push_back(u' ');
      pos += space;
    } while (pos % stop >= space);
  }
  return out;
}

}  // namespace

extern "C" {

// Null text is accepted with a count of 0, which lets a caller use ETO_OPAQUE just to fill the
// rectangle. A metafile DC stores the call and draws nothing.
QV_EXPORT BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                                  const INT* dx) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || dc->type == DcType::Info || (count && !text)) return FALSE;
  if (dc->meta) {
    MetaText(*dc, x, y, options, rect, text, count, dx, false);
    return TRUE;
  }
  return DrawTextLine(*dc, "ExtTextOutW", x, y, options, rect, text, int(count), dx);
}

// Differs from ExtTextOutW in that count is signed, so negative values are refused, and in the
// record a metafile receives.
QV_EXPORT BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || dc->type == DcType::Info || count < 0 || (count && !text)) return FALSE;
  if (dc->meta) {
    MetaText(*dc, x, y, 0, nullptr, text, UINT(count), nullptr, true);
    return TRUE;
  }
  return DrawTextLine(*dc, "TextOutW", x, y, 0, nullptr, text, count, nullptr);
}

// Adds up device advances and converts each running total, so the last entry of dx agrees with the
// width in size. The size covers the whole text, however little of it fits.
QV_EXPORT BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx,
                                            LPSIZE size) {
  return WithText(
      hdc,
      [&](Dc& dc, const RealFont& font) -> BOOL {
        if (count < 0 || (count && !text)) return FALSE;
        int extra = CharExtraDevice(dc), pos = 0, fits = 0;
        for (int i = 0; i < count; ++i) {
          pos += font.Advance(text[i]) + extra;
          int logical = UnscaleX(dc, pos);
          if (dx) dx[i] = logical;
          // With advances of 8 and a maximum of 20 the totals are 8, 16 and 24, so two characters
          // fit.
          if (logical <= maxExtent) fits = i + 1;
        }
        if (fit) *fit = fits;
        if (size) *size = SIZE{UnscaleX(dc, pos), UnscaleY(dc, font.tm.tmHeight)};
        return TRUE;
      },
      FALSE);
}

QV_EXPORT BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

// Fills last - first + 1 entries. The limit of 0xFFFF keeps the conversion to a 16-bit character
// from wrapping, and the DC's extra spacing is not included.
QV_EXPORT BOOL WINAPI GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) {
  return WithText(
      hdc,
      [&](Dc& dc, const RealFont& font) -> BOOL {
        if (!widths || last < first || last > 0xFFFF) return FALSE;
        for (UINT c = first; c <= last; ++c) widths[c - first] = UnscaleX(dc, font.Advance(char16_t(c)));
        return TRUE;
      },
      FALSE);
}

QV_EXPORT BOOL WINAPI GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT widths) {
  return GetCharWidth32W(hdc, first, last, widths);
}

QV_EXPORT BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
  return WithText(
      hdc,
      [&](Dc& dc, const RealFont& font) -> BOOL {
        if (!metrics) return FALSE;
        *metrics = font.tm;
        // The font's metrics are in device pixels. Heights go back through the vertical scale and
        // widths through the horizontal one; fields such as weight are no lengths and stay as
        // copied.
        for (LONG* v : {&metrics->tmHeight, &metrics->tmAscent, &metrics->tmDescent, &metrics->tmInternalLeading,
                        &metrics->tmExternalLeading})
          *v = UnscaleY(dc, *v);
        for (LONG* v : {&metrics->tmAveCharWidth, &metrics->tmMaxCharWidth, &metrics->tmOverhang})
          *v = UnscaleX(dc, *v);
        return TRUE;
      },
      FALSE);
}

// Without a buffer it returns the size needed, terminator included. "Arial" with a count of 4 is
// cut to "Ari" and returns 4.
QV_EXPORT int WINAPI GetTextFaceW(HDC hdc, int count, LPWSTR face) {
  return WithText(
      hdc,
      [&](Dc&, const RealFont& font) {
        int length = int(font.face.size());
        if (!face) return length + 1;
        if (count <= 0) return 0;
        int n = std::min(count - 1, length);
        std::memcpy(face, font.face.data(), size_t(n) * sizeof(WCHAR));
        face[n] = 0;
        return n + 1;  // the characters copied, the terminator included
      },
      0);
}

// Prefixes are removed before tabs are expanded, and both before lines are broken, so all
// measuring is done on the text that is finally drawn.
QV_EXPORT int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || !text || !rect) return 0;
  std::u16string s(text, count < 0 ? qv::text::Length(text) : size_t(count));
  std::shared_ptr<RealFont> fontRef = RealiseFor(*dc);
  const RealFont& font = *fontRef;
  if (!(format & DT_NOPREFIX)) s = StripPrefix(s);
  if (format & DT_EXPANDTABS) s = ExpandTabs(*dc, font, s);
  int width = rect->right - rect->left;
  std::vector<std::u16string> lines = BreakLines(*dc, font, s, format, width);
  int lineHeight = UnscaleY(*dc, font.tm.tmHeight + ((format & DT_EXTERNALLEADING) ? font.tm.tmExternalLeading : 0));
  int total = lineHeight * int(lines.size());
  auto measure = [&](const std::u16string& line) {
    return UnscaleX(*dc, Sum(Advances(*dc, font, line.data(), int(line.size()))));
  };
  // Only measures: the rectangle is fitted to the widest line and the total height, and nothing is
  // drawn.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (auto& line : lines) widest = std::max(widest, measure(line));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  int firstY = y;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single lines only. With the top at 10, a height of 40 and a
    // line of 16, y is 10 + 12 = 22 and the function returns 12 + 16 = 28.
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
    firstY = y;
  }
  UINT align = dc->s.textAlign;
  // The loop works out each x itself, so the DC's own alignment would shift the lines a second
  // time. This also clears TA_UPDATECP, which would make DrawTextLine ignore x and y.
  dc->s.textAlign = TA_LEFT | TA_TOP;
  for (const std::u16string& line : lines) {
    int w = measure(line);
    int x = (format & DT_CENTER) ? rect->left + (width - w) / 2 : (format & DT_RIGHT) ? rect->right - w : rect->left;
    if (dc->meta)
      MetaText(*dc, x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, rect, line.data(), UINT(line.size()), nullptr, false);
    else
      DrawTextLine(*dc, "DrawTextW", x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, rect, line.data(), int(line.size()),
                   nullptr);
    y += lineHeight;
  }
  dc->s.textAlign = align;
  // With vertical centring or bottom alignment: the offset from the top to the text's bottom.
  return firstY - rect->top + total;
}

// The text drawn into a monochrome memory DC, then every other pixel of it painted with the
// brush (the text colour without one), so that the text looks grey.
QV_EXPORT BOOL WINAPI GrayStringW(HDC hdc, HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y,
                                  int width, int height) {
  // data is the string only when there is no output procedure. With one, it is passed on untouched
  // and its meaning is the procedure's affair.
  auto text = reinterpret_cast<LPCWSTR>(data);
  if (!output && !text) return FALSE;
  if (!output && count == 0) count = int(qv::text::Length(text));
  // Missing sizes can be measured only from a string. With an output procedure the caller has to
  // supply both, or the check below returns FALSE.
  if ((width == 0 || height == 0) && !output) {
    SIZE size{};
    GetTextExtentPoint32W(hdc, text, count, &size);
    if (!width) width = size.cx;
    if (!height) height = size.cy;
  }
  if (width <= 0 || height <= 0) return FALSE;
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP bitmap = CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  // White ground and black text make 0 the mark of a text pixel in the one-bit bitmap, which the
  // loop below tests for.
  PatBlt(mem, 0, 0, width, height, WHITENESS);
  Dc* src = FindDc(hdc);
  // Uses the font of the target, so that the text matches the size measured with it above.
  SelectObject(mem, src ? src->s.font : StockObject(SYSTEM_FONT));
  SetTextColor(mem, 0);
  SetBkMode(mem, TRANSPARENT);
  BOOL ok = output ? output(mem, data, count) : TextOutW(mem, 0, 0, text, count);
  if (ok) {
    // Taken only after the output procedure has returned, so the callback does not run under the
    // lock.
    std::lock_guard guard(Lock());
    Dc* dest = FindDc(hdc);
    Dc* m = FindDc(mem);
    BrushObj* b = BrushOf(brush);
    // Without a usable brush the text colour takes its place.
    uint32_t colour = b ? BrushColour(*b) : ToPixel(dest->s.textColour);
    POINT origin = ToDevice(*dest, POINT{x, y});
    if (dest->recording) {
      DrawnItem item;
      item.call = "GrayStringW";
      item.points.push_back(origin);
      item.rect = RECT{origin.x, origin.y, Reach(origin.x, width), Reach(origin.y, height)};
      if (!output) item.text.assign(text, text + count);
      item.colour = ToColour(colour);
      Record(*dest, std::move(item));
    }
    Painter painter(*dest);
    Mix mix = painter.PenMix(colour, R2_COPYPEN);
    for (int j = 0; j < height; ++j)
      painter.ForEachRun(origin.x, Reach(origin.x, width), Reach(origin.y, j), [&](uint32_t* p, int x, int n) {
        for (int k = 0; k < n; ++k) {
          // Runs arrive in device coordinates, with clipped parts left out, so the bitmap column
          // is recovered from the position.
          int i = x + k - origin.x;
          // Keeps text pixels where column plus row is even: columns 0, 2, 4 in row 0 and 1, 3, 5
          // in row 1. The pattern is tied to the bitmap, so the text looks the same wherever it is
          // drawn.
          if (m->surface->At(i, j) == 0 && ((i + j) & 1) == 0) p[k] = mix(p[k]);
        }
      });
  }
  // Selected out first, since a bitmap still in a DC cannot be deleted.
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  return ok;
}

// Families are copied under the lock and the callback runs outside it, so proc can take its time
// without blocking other threads.
QV_EXPORT int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM data, DWORD) {
  if (!proc || !font) return 0;
  std::vector<std::u16string> families;
  bool deviceFace;
  {
    std::lock_guard guard(Lock());
    Dc* dc = FindDc(hdc);
    if (!dc) return 0;
    families = Fonts().Families();
    deviceFace = PrinterDeviceFace() && dc->device.technology == DT_RASPRINTER;
    if (deviceFace) families.push_back(kPrinterDeviceFace);
  }
  // An empty name asks for every family; any other is compared without regard to case.
  std::u16string asked(font->lfFaceName, qv::text::Length(font->lfFaceName));
  auto same = [](const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
  };
  // Also the result when no family matches and proc is never called.
  int result = 1;
  for (const std::u16string& family : families) {
    if (!asked.empty() && !same(asked, family)) continue;
    ENUMLOGFONTEXW elf{};
    elf.elfLogFont = *font;
    // Cleared first so that a short family name is not followed by the rest of the one asked for.
    // Copying at most LF_FACESIZE - 1 characters leaves the terminator in place.
    std::memset(elf.elfLogFont.lfFaceName, 0, sizeof(elf.elfLogFont.lfFaceName));
    std::memcpy(elf.elfLogFont.lfFaceName, family.data(), std::min<size_t>(family.size(), LF_FACESIZE - 1) * 2);
    std::memcpy(elf.elfFullName, elf.elfLogFont.lfFaceName, sizeof(elf.elfLogFont.lfFaceName));
    static const char16_t regular[] = u"Regular", western[] = u"Western";
    std::memcpy(elf.elfStyle, regular, sizeof(regular));
    std::memcpy(elf.elfScript, western, sizeof(western));
    elf.elfLogFont.lfCharSet = ANSI_CHARSET;
    NEWTEXTMETRICEXW ntm{};
    LOGFONTW probe = elf.elfLogFont;
    // The metrics passed to proc describe a sample of this size. Only the copy is changed, so the
    // LOGFONTW handed to proc keeps the caller's height.
    probe.lfHeight = -12;
    DWORD type;
    {
      std::lock_guard guard(Lock());
      std::shared_ptr<RealFont> real = Fonts().Realise(probe, -12);
      std::memcpy(&ntm.ntmTm, &real->tm, sizeof(TEXTMETRICW));
      type = deviceFace && family == kPrinterDeviceFace ? DEVICE_FONTTYPE : Fonts().FontType(family);
    }
    result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm), type, data);
    // A zero from proc ends the enumeration and becomes the result.
    if (!result) break;
  }
  return result;
}

}  // extern "C"
