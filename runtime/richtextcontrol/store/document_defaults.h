// Document defaults of a new document, document units against printer pixels, and measures as
// decimal text.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

inline constexpr WORD kDefaultUnitsPerInch = 2540;

BOOL InitDocumentDefaults(const EngineContext& ctx, const PageMetricsRecord* metrics, BOOL reinitialise);
void RescalePageFields(EditState* state, WORD newUnitsPerInch);

LONG UnitsToDeviceX(const EditState* state, const PageMetrics* metrics, LONG value);
LONG DeviceToUnitsX(const EditState* state, const PageMetrics* metrics, LONG value);
LONG UnitsToDeviceY(const EditState* state, const PageMetrics* metrics, LONG value);

// The whole part; the fraction in thousandths goes to *thousandths.
LONG ParseDecimalMeasure(const WCHAR* text, LONG* thousandths);
// Two decimals with the [intl] decimal separator; `buffer` takes at least 32 characters.
WCHAR* FormatMeasure(WCHAR* buffer, LONG whole, LONG thousandths);
void SetDlgItemMeasure(HWND dialog, int item, LONG thousandths);
// Wide printf formatting into `buffer` of `size` characters (always terminated); the characters
// written, or -1 when the text did not fit or there was no buffer or format.
int FormatMessageText(WCHAR* buffer, size_t size, const WCHAR* format, ...);

// The text "yyyy-MM-dd-hh.mm.ss" of now in a heap piece whose handle goes to *place.
BOOL StampSaveDate(TextHeap* heap, TextHandle* place);

}  // namespace richpane
