// Refreshing the view, the caret display and the paint passes of an engine window. The paint
// passes fill the view with the background until the painting of lines exists; the caret and
// status display do nothing yet.
#pragma once
#include "document_records.h"

namespace richpane {

inline constexpr UINT IWM_PAINTRANGE = 1595;

void RepaintView(HWND window, EditState* state, BOOL whole);
void InvalidateLogicalRect(HWND window, EditState* state, const RECT* rect);

void UpdateCaret(HWND window, Document* document, EditState* state, TextHeap* heap);
void ShowCaretPosition(HWND window, EditState* state);
// The end of an operation: screen updates on again and the deferral of notifications ended.
void RefreshAfterEdit(HWND window, Document* document, EditState* state, TextHeap* heap, BOOL whole);
LRESULT TogglePreview(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                      void* none, void* record);
void ApplyPageSetup(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection);

void OnPaint(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection, HDC target);
void PaintIntoDc(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection, HDC dc);
void PaintSuppliedDc(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection);

// The library's 256-colour palette (a 3-3-2 colour cube), or null.
HPALETTE CreateDefaultPalette();
// The part of a background bitmap anchored at the document's origin that falls into `rect`,
// the rest filled with `brush`.
void DrawBackgroundBitmap(HDC dc, const RECT* rect, LONG xOffset, LONGLONG yPosition, HBITMAP bitmap, HBRUSH brush);

}  // namespace richpane
