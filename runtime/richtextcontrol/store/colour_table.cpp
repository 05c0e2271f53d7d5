/*
 * Keeps a document's palette and converts between colours and byte indexes. The entries belong to
 * the document while their count sits in the edit state, so the two must change together; both
 * lookups treat a missing table as an empty one.
 */
#include "colour_table.h"

#include "font_table.h"
#include "qvbase.h"

namespace richpane {

namespace {

// COLORREF keeps blue in its high byte, so 0xFF0000 is blue and 0x0000FF is red.
constexpr COLORREF kDefaultColours[16] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF,
                                          0x00FFFF, 0xFFFFFF, 0x7F0000, 0x7F7F00, 0x007F00, 0x7F007F,
                                          0x00007F, 0x007F7F, 0x7F7F7F, 0xC0C0C0};

}  // namespace

BOOL InitColourTable(Document* document, EditState* state) {
  HostFree(document->colourTable);
  document->colourTable = static_cast<DWORD*>(HostAlloc(sizeof kDefaultColours));
  // Zeroed before the check, so a failed allocation leaves a null table with a count of 0.
  state->colourCount = 0;
  if (!document->colourTable) return 0;
  for (int i = 0; i < 16; ++i) document->colourTable[i] = kDefaultColours[i];
  state->colourCount = 16;
  return 1;
}

COLORREF ColourAt(const Document* document, const EditState* state, BYTE index) {
  if (!document->colourTable || state->colourCount == 0) return 0;
  return document->colourTable[index < state->colourCount ? index : 0];
}

BYTE ColorToIndex(const EngineContext& ctx, COLORREF colour) {
  const DWORD* table = ctx.document->colourTable;
  WORD count = table ? ctx.state->colourCount : 0;
  for (WORD i = 0; i < count; ++i)
    if (table[i] == colour) return BYTE(i);
  // The device is asked only after the exact pass found nothing.
  ScreenDc screen(ctx.window, ctx.state);
  COLORREF nearest = GetNearestColor(screen.get(), colour);
  for (WORD i = 0; i < count; ++i)
    if (GetNearestColor(screen.get(), table[i]) == nearest) return BYTE(i);
  return kNoColourEntry;
}

}  // namespace richpane
