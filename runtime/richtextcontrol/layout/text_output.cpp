/*
 * Draws the wrapped text of an input field, greys text through an output callback and chooses the
 * background brush and colour. DrawRunText breaks lines by printer widths but places them by
 * screen widths, and sends each line out directly or through DrawGrayText. DrawGrayText fills a
 * record on its stack, which GrayOutputFunc reads while GrayStringW runs. All that is kept between
 * calls is the brush in EditState, which GetBackgroundBrush replaces when the colour changes.
 */
#include "text_output.h"

#include "downward.h"

#include "devices.h"
#include "colour_table.h"
#include "font_table.h"
#include "qvbase.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace richpane {

namespace {

COLORREF BrushColour(HBRUSH brush) {
  // Zeroed first, so a handle that GetObjectW cannot read gives 0, which is black.
  LOGBRUSH lb{};
  GetObjectW(brush, sizeof lb, &lb);
  return lb.lbColor;
}

// Width of one character in one half: the table below 256, else measured with that half's font.
LONG CharWidth(const FontMetricsHalf& half, HDC dc, WCHAR c) {
  if (c < 256) return half.widths[c];
  HFONT font = CreateFontFromLogFont(&half.font);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, &c, 1, &size);
  SelectObject(dc, old);
  DeleteObject(font);
  // GDI can add an overhang to the extent of synthesized bold or italic text; without it, widths
  // of single characters can be summed.
  return size.cx - half.text.tmOverhang;
}

}  // namespace

extern "C" QV_EXPORT BOOL CALLBACK GrayOutputFunc(HDC memoryDc, LPARAM data, int count) {
  const auto* r = reinterpret_cast<const GrayTextRecord*>(data);
  // The memory context has its own alignment, so the source's is copied; otherwise y could mean
  // the top instead of the baseline.
  SetTextAlign(memoryDc, GetTextAlign(r->source));
  return ExtTextOutW(memoryDc, r->x, r->y, r->options, r->rect, r->text, UINT(count), r->spacing);
}

void DrawGrayText(HDC dc, LONG x, LONG y, UINT options, const RECT* rect, const WCHAR* text, int count) {
  RECT box{0, 0, rect->right - rect->left, rect->bottom - rect->top};
  // The callback draws in a bitmap whose origin is the corner of rect, so x 25 with a left edge of
  // 20 becomes 5.
  GrayTextRecord record{dc, SHORT(x - rect->left), SHORT(y - rect->top), WORD(options), &box, text, nullptr};
  GrayStringW(dc, HBRUSH(GetStockObject(GRAY_BRUSH)), GrayOutputFunc, LPARAM(&record), count, rect->left, rect->top,
              box.right, box.bottom);
}

void DrawRunText(Document*, EditState* state, const FontMetrics* metrics, LONG boxWidth, LONG maxLineWidth, HDC dc,
                 LONG left, LONG top, const RECT* clip, WCHAR* given, int givenCount, LONG lineHeight, BOOL grey,
                 BOOL rightAligned) {
  // A line feed anywhere shows nothing ("ab\ncd" draws "abcd"); a carriage return ends a line.
  std::u16string kept;
  std::copy_if(given, given + givenCount, std::back_inserter(kept), [](WCHAR c) { return c != 10; });
  // Marks are written into this copy, so the caller's text stays as it was.
  WCHAR* text = kept.data();
  int count = int(kept.size());
  HDC printer = GetPrinterIC(state->deviceIndex);
  // Used only for characters from 256 up; lower ones come from the width table.
  HDC measuring = printer ? printer : dc;
  // The opaque fill covers all of clip, so drawLine drops that bit after the first line; otherwise
  // each line would wipe out the ones above it.
  UINT options = ETO_OPAQUE | ETO_CLIPPED;
  LONG y = top;
  auto drawLine = [&](int start, int end, LONG screenWidth) {
    LONG x = rightAligned ? left + boxWidth - screenWidth : left;
    if (grey) DrawGrayText(dc, x, y, options, clip, text + start, end - start);
    else ExtTextOutW(dc, x, y, options, clip, text + start, UINT(end - start), nullptr);
    options &= ~UINT(ETO_OPAQUE);
    y += lineHeight;
  };
  int start = 0;
  LONG printerWidth = 0, screenWidth = 0;
  int breakAt = -1;        // just after the last blank or hyphen
  LONG screenAtBreak = 0;  // the screen width up to the break, without a blank there
  for (int i = 0; i < count; ++i) {
    WCHAR c = text[i];
    if (c == 13) {
      // A shown mark takes the return's place while the line is drawn, and its width counts for
      // right alignment. An empty line also goes through drawLine, because that moves y down.
      bool pilcrow = state->displayFlags & kDisplayReturnsShown;
      if (pilcrow) text[i] = kPilcrow;
      drawLine(start, pilcrow ? i + 1 : i,
               screenWidth + (pilcrow ? CharWidth(metrics->half[kScreenHalf], dc, kPilcrow) : 0));
      if (pilcrow) text[i] = 13;
      start = i + 1;
      printerWidth = screenWidth = 0;
      breakAt = -1;
      continue;
    }
    LONG p = CharWidth(metrics->half[kPrinterHalf], measuring, c);
    LONG s = CharWidth(metrics->half[kScreenHalf], dc, c);
    // i > start leaves at least one character on a line, even if it is wider than the limit, so
    // the loop gets on.
    if (printerWidth + p > maxLineWidth && i > start) {
      int cut = breakAt > start ? breakAt : i;
      drawLine(start, cut, breakAt > start ? screenAtBreak : screenWidth);
      start = cut;
      printerWidth = screenWidth = 0;
      breakAt = -1;
      // The characters after the cut begin the new line and are measured again: if "ab cd"
      // overflows at "d", "c" is counted here and "d" below.
      for (int j = start; j < i; ++j) {
        printerWidth += CharWidth(metrics->half[kPrinterHalf], measuring, text[j]);
        screenWidth += CharWidth(metrics->half[kScreenHalf], dc, text[j]);
      }
    }
    printerWidth += p;
    screenWidth += s;
    if (c == u' ' || c == u'-') {
      breakAt = i + 1;
      screenAtBreak = c == u' ' ? screenWidth - s : screenWidth;
    }
  }
  // After a final return start equals count, and no empty line is drawn.
  if (start < count) drawLine(start, count, screenWidth);
}

// The caller must not delete the brush it gets: it is a stock brush, the parent's, the class's or
// the one the state keeps.
void GetBackgroundBrush(HWND window, HDC dc, EditState* state, HBRUSH* brush, COLORREF* colour) {
  if (state->displayFlags & kDisplayGrayBackground) {
    *brush = HBRUSH(GetStockObject(LTGRAY_BRUSH));
    *colour = 0xC0C0C0;
    return;
  }
  auto parentBrush = HBRUSH(SendMessageW(GetParent(window), WM_CTLCOLORMSGBOX, WPARAM(dc), LPARAM(window)));
  if (!parentBrush) {
    *brush = HBRUSH(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
    *colour = BrushColour(*brush);
    return;
  }
  COLORREF asked = BrushColour(parentBrush);
  // If the device cannot show the colour as asked, a solid brush of the nearest one is used, so
  // brush and colour agree.
  COLORREF nearest = GetNearestColor(dc, asked);
  if (nearest == asked) {
    *brush = parentBrush;
    *colour = asked;
    return;
  }
  // The state owns at most one brush. A change of colour deletes the one handed out before, so it
  // should be fetched again for each use.
  if (!state->backgroundBrush || state->backgroundColour != nearest) {
    if (state->backgroundBrush) DeleteObject(state->backgroundBrush);
    state->backgroundBrush = CreateSolidBrush(nearest);
    state->backgroundColour = nearest;
  }
  *brush = state->backgroundBrush;
  *colour = nearest;
}

}  // namespace richpane
