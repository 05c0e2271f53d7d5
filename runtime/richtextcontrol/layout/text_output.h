// Small drawing services shared by painting and measuring: greyed text, the wrapped text of an
// input field, colour indexes and the background brush.
#pragma once
#include "document_records.h"

namespace richpane {

// The marks shown for a paragraph end and for a blank.
inline constexpr WCHAR kPilcrow = 182, kMiddleDot = 183;

// Read by GrayOutputFunc during one GrayStringW call.
struct GrayTextRecord {
  HDC source;
  SHORT x, y;
  WORD options;
  const RECT* rect;
  const WCHAR* text;
  const INT* spacing;  // always null
};
static_assert(sizeof(GrayTextRecord) == 40 && offsetof(GrayTextRecord, options) == 12 &&
              offsetof(GrayTextRecord, rect) == 16 && offsetof(GrayTextRecord, spacing) == 32);

void DrawGrayText(HDC dc, LONG x, LONG y, UINT options, const RECT* rect, const WCHAR* text, int count);
extern "C" QV_EXPORT BOOL CALLBACK GrayOutputFunc(HDC memoryDc, LPARAM record, int count);

void DrawRunText(Document* document, EditState* state, const FontMetrics* metrics, LONG boxWidth, LONG maxLineWidth,
                 HDC dc, LONG left, LONG top, const RECT* clip, WCHAR* text, int count, LONG lineHeight, BOOL grey,
                 BOOL rightAligned);

void GetBackgroundBrush(HWND window, HDC dc, EditState* state, HBRUSH* brush, COLORREF* colour);

}  // namespace richpane
