/*
 * Gives a new document its page layout and caret font, and converts measures between document
 * units, device pixels and decimal text. Page lengths are kept twice in the state, in units and in
 * pixels, and InitDocumentDefaults derives the pixels from the units. RescalePageFields changes
 * only the units. The default font and the measures shown in dialogs both pass through
 * FormatMessageText.
 */
#include "document_defaults.h"

#include "devices.h"
#include "font_table.h"
#include "measures.h"
#include "notify.h"
#include "colour_table.h"

#include "win32/strings.h"

#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <initializer_list>
#include <cstring>
#include <string>

namespace richpane {

namespace {

constexpr LCID kStampLocale = 1031;

WORD Scaled(WORD v, LONG numerator, LONG denominator) { return WORD(ScaleMirrored(v, numerator, denominator)); }

// The default font description, read back from its text form field by field.
CharFormat DefaultCharFormat() {
  // The text becomes "Tahoma,40,18,0" and is split at the commas into four fields; the last is not
  // used. A size of 40 quarter points is 10 points.
  WCHAR text[64];
  FormatMessageText(text, std::size(text), u"%s,%u,%u,%u", u"Tahoma", 40u, 18u, 0u);
  std::u16string fields[4];
  int field = 0;
  for (const WCHAR* c = text; *c && field < 4; ++c) {
    if (*c == u',') ++field;
    else fields[field] += *c;
  }
  auto number = [](const std::u16string& digits, unsigned fallback) {
    if (digits.empty()) return fallback;
    unsigned value = 0;
    for (WCHAR digit : digits) value = value * 10 + unsigned(digit - u'0');
    return value;
  };
  std::u16string face = fields[0].empty() ? u"Tahoma" : fields[0];
  unsigned size = number(fields[1], 40);
  unsigned pitch = number(fields[2], 18);
  // Zeroed first, because copy() below writes no terminator: at most LF_FACESIZE - 1 characters
  // are copied and the last one stays 0.
  CharFormat f{};
  f.size = WORD(size);
  f.font.lfHeight = LONG(size);
  f.font.lfWeight = FW_NORMAL;
  f.font.lfCharSet = DEFAULT_CHARSET;
  f.font.lfOutPrecision = OUT_TT_PRECIS;
  f.font.lfPitchAndFamily = BYTE(pitch);
  face.copy(f.font.lfFaceName, LF_FACESIZE - 1);
  return f;
}

}  // namespace

LONG UnitsToDeviceX(const EditState* s, const PageMetrics* m, LONG v) {
  return ScaleMirrored(v, m->dpiX, s->unitsPerInch);
}
LONG DeviceToUnitsX(const EditState* s, const PageMetrics* m, LONG v) {
  return ScaleMirrored(v, s->unitsPerInch, m->dpiX);
}
LONG UnitsToDeviceY(const EditState* s, const PageMetrics* m, LONG v) {
  return ScaleMirrored(v, m->dpiY, s->unitsPerInch);
}

BOOL InitDocumentDefaults(const EngineContext& ctx, const PageMetricsRecord* metrics, BOOL reinitialise) {
  EditState* s = ctx.state;
  // The parent is told before the fields are read, so what it changes in the state during this
  // call enters the calculation.
  NotifyParent(ctx.window, IWN_INITDEFAULTS, s);
  if (reinitialise) {
    s->unitsPerInch = kDefaultUnitsPerInch;
    s->displayFlags = WORD((s->displayFlags & 0xE08B) | 0x8);
    return 1;
  }
  WORD old = s->unitsPerInch;
  PageMetricsRecord own;
  if (!metrics) {
    GetPageMetrics(s->deviceIndex, &own);
    metrics = &own;
  }
  const PageMetrics& m = metrics->metrics;
  s->displayFlags = WORD((s->displayFlags & 0xFF7F) | 0x3);
  s->unitsPerInch = kDefaultUnitsPerInch;
  s->defaultTabUnits = 1500;
  WORD* unitForms[] = {&s->leftMarginUnits, &s->topMarginUnits, &s->textWidthUnits, &s->textHeightUnits};
  // The pixel sizes are worked out from lengths at 2540 units per inch, so other units are
  // converted here and back again below. With 1440 per inch, a margin of 1440 becomes 2540, gives
  // 300 pixels at 300 dpi, and returns to 1440.
  if (old != kDefaultUnitsPerInch)
    for (WORD* v : unitForms) *v = Scaled(*v, kDefaultUnitsPerInch, old);
  s->leftMargin = Scaled(s->leftMarginUnits, m.dpiX, kDefaultUnitsPerInch);
  s->topMargin = Scaled(s->topMarginUnits, m.dpiY, kDefaultUnitsPerInch);
  s->textWidth = Scaled(s->textWidthUnits, m.dpiX, kDefaultUnitsPerInch);
  s->textHeight = Scaled(s->textHeightUnits, m.dpiY, kDefaultUnitsPerInch);
  s->defaultTab = WORD(std::max<LONG>(1, LONG(m.dpiX) * 15000 / 25400));
  if (old != kDefaultUnitsPerInch) {
    s->unitsPerInch = old;
    for (WORD* v : unitForms) *v = Scaled(*v, old, kDefaultUnitsPerInch);
    // The same tab distance in the old unit: 1440 * 15000 / 25400 gives 850, where 2540 per inch
    // has 1500.
    s->defaultTabUnits = WORD(LONG(old) * 15000 / 25400);
  }
  CharFormat font = DefaultCharFormat();
  WORD index = ctx.document->fontTable ? ctx.document->fontTable->FindOrAdd(&font, s->caretStyle, kMeasureQuarterPoints)
                                       : kNoFont;
  if (index == kNoFont) return 0;
  s->caretFont = index;
  if (s->transientFlags & kTransientClipboardViewer) s->caretColour = ColorToIndex(ctx, 0);
  return 1;
}

// unitsPerInch is read as the old unit and not updated, so the new value must be stored after this
// call, not before. The pixel fields stay as they are.
void RescalePageFields(EditState* s, WORD newUnits) {
  WORD old = s->unitsPerInch;
  for (WORD* v :
       {&s->textWidthUnits, &s->textHeightUnits, &s->defaultTabUnits, &s->leftMarginUnits, &s->topMarginUnits})
    *v = Scaled(*v, newUnits, old);
}

// "2.5" gives 2 and 500: one fraction digit is scaled by 100. Reading stops after three fraction
// digits, so further ones are cut off, not rounded. Characters that are neither digits nor the
// first separator are skipped, a minus sign included.
LONG ParseDecimalMeasure(const WCHAR* text, LONG* thousandths) {
  DWORD whole = 0, fraction = 0;
  int fractionDigits = 0;
  bool point = false;
  for (const WCHAR* c = text; *c && fractionDigits < 3; ++c) {
    if (*c >= u'0' && *c <= u'9') {
      if (point) fraction = fraction * 10 + DWORD(*c - u'0'), ++fractionDigits;
      else whole = whole * 10 + DWORD(*c - u'0');
    } else if ((*c == u',' || *c == u'.') && !point) {
      point = true;
    }
  }
  static constexpr DWORD kScale[] = {0, 100, 10, 1};
  *thousandths = LONG(fraction * kScale[fractionDigits]);
  return LONG(whole);
}

WCHAR* FormatMeasure(WCHAR* buffer, LONG whole, LONG thousandths) {
  float value = float(whole) + float(thousandths) / 1000.0f;
  WCHAR text[32];
  FormatMessageText(text, std::size(text), u"%.2f", double(value));
  std::u16string out = text;
  WCHAR separator[8] = {};
  GetProfileStringW(u"intl", u"sDecimal", u",", separator, 8);
  // Either character may stand as the decimal point in the formatted text. An empty profile
  // separator leaves it unchanged; of a longer one only the first character is used.
  size_t at = out.find(u'.');
  if (at == std::u16string::npos) at = out.find(u',');
  if (at != std::u16string::npos && separator[0]) out[at] = separator[0];
  out.copy(buffer, out.size());
  buffer[out.size()] = 0;
  return buffer;
}

void SetDlgItemMeasure(HWND dialog, int item, LONG thousandths) {
  WCHAR text[32];
  // Quotient and remainder both keep the sign, so -1500 is passed as -1 and -500 and shows as
  // -1.50 with a point as separator.
  SetDlgItemTextW(dialog, item, FormatMeasure(text, thousandths / 1000, thousandths % 1000));
}

int FormatMessageText(WCHAR* buffer, size_t size, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vswprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

BOOL StampSaveDate(TextHeap* heap, TextHandle* place) {
  WCHAR date[30], time[30];
  int dateLength = GetDateFormatW(kStampLocale, 0, nullptr, u"yyyy-MM-dd", date, 30);
  int timeLength = GetTimeFormatW(kStampLocale, 0, nullptr, u"hh.mm.ss", time, 30);
  if (dateLength <= 0 || timeLength <= 0) return 0;
  // Both lengths count their terminating null: 11 + 9 = 20 characters for a stamp of 10 + 1 + 8.
  // The two nulls make room for the dash and the final null, and 2 bytes are spare.
  DWORD bytes = DWORD(dateLength + timeLength) * 2 + 2;
  TextHandle handle = *place ? TextHeapRealloc(heap, *place, bytes) : TextHeapAlloc(heap, bytes);
  if (!handle && *place) TextHeapFree(heap, *place);  // the old stamp is not left behind
  *place = handle;
  auto* text = handle ? static_cast<WCHAR*>(TextHeapLock(heap, handle)) : nullptr;
  if (!text) return 0;
  std::u16string stamp = std::u16string(date) + u"-" + time;
  stamp.copy(text, stamp.size());
  text[stamp.size()] = 0;
  TextHeapUnlock(heap, handle);
  return 1;
}

}  // namespace richpane
