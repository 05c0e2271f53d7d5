// The runtime's font services: fonts the caller owns and deletes with DeleteObject.
#include "qvbase.h"

extern "C" {

// Makes GDI fonts from a filled LOGFONTW or from separate values, handing the description on
// unchanged. Both forms return what GDI answers, null on failure included.
QV_EXPORT HFONT WINAPI CreateFontFromLogFont(const LOGFONTW* font) { return CreateFontIndirectW(font); }

QV_EXPORT HFONT WINAPI CreateFontFromFields(int height, int width, int escapement, int orientation, int weight,
                                            DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                                            DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                                            DWORD pitchAndFamily, LPCWSTR face) {
  // The values keep the order of CreateFontW; most are plain integers, so the compiler would not
  // notice two swapped.
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                     outPrecision, clipPrecision, quality, pitchAndFamily, face);
}

}  // extern "C"
