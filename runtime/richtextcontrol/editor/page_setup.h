// Page setup commands of a live document.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// The document unit changed to 1000, 1440 or 2540 per inch (any other value changes nothing):
// the unit forms of the measures and of every tab and indent follow, the pixel forms stay.
void ChangeMeasurementUnit(const EngineContext& ctx, WORD unitsPerInch);

// The standard tab distance in document units (0: 1500); IWN_NEWDOCUMENT follows, and the
// re-wrap when word wrap is on.
void SetStandardTab(const EngineContext& ctx, WORD distance);

// Re-wraps the whole document under a wait cursor with word wrap on; refused unless the window
// is ready, no input field is edited and protected-field mode is off. A failure leaves the
// window not ready and reports IWN_OUTOFMEMORY.
void ReformatAllWithWait(const EngineContext& ctx);

// The text area's width (0: as wide as the window) in document units, or in screen pixels with
// `screenPixels`; refused while a field is edited or in protected-field mode. The document is
// re-wrapped when word wrap is on and pagination starts again.
void SetTextWidth(const EngineContext& ctx, WORD width, BOOL screenPixels);
// As SetTextWidth in document units; a nonzero height sets the text area's height, and the
// document is marked modified.
void SetPageSize(const EngineContext& ctx, LONG width, LONG height);

// After the printer or the page setup changed: the page measures (converted when the printer
// changed, with the field widths and tab positions), the fonts measured again, margins out of the
// unprintable border, the text re-wrapped when wrapping, pagination from the start.
void ApplyPageSetup(const EngineContext& ctx);
void ReformatAllWithProgress(const EngineContext& ctx);

}  // namespace richpane
