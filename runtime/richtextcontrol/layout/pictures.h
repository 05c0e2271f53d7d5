// Picture records: the visible part of a picture, the unit conversions of the picture property
// operations and the registration of picture handles with the document.
#pragma once
#include "document_records.h"
#include "measures.h"

RECT PictureObjectRect(const RECT& box, const PictureObject* picture, LONG x, LONG y);
SIZE PictureVisibleExtent(const PictureObject* picture);

LONG UnitsToPrinter(LONG units, LONG dpi, LONG unitsPerInch);
LONG PrinterToUnits(LONG pixels, LONG dpi, LONG unitsPerInch);
LONG PrinterToScreen(LONG pixels, LONG ratio);
LONG ScreenToPrinter(LONG pixels, LONG ratio);

// Sorted arrays of 4-byte handle values held by the document, made on first use.
BOOL RegisterDocumentHandle(GlobalArray** array, const void* handle);
void UnregisterDocumentHandle(GlobalArray* array, const void* handle);
// Gives back an array made by RegisterDocumentHandle.
void ReleaseDocumentHandles(GlobalArray** array);
