// The document's font table: entries of face, size, style and character set, each with a
// metrics record of its screen and printer realisation, measured on demand.
#pragma once
#include "document_records.h"
#include "engine_context.h"

#include <cstdint>

namespace richpane {

// Measuring modes (the low four bits of the format masks).
inline constexpr WORD kMeasureScreen = 0;
inline constexpr WORD kMeasurePrinter = 1;
inline constexpr WORD kMeasureQuarterPoints = 2;
inline constexpr WORD kNoFont = 0xFFFF;

struct WideWidthMemo;

struct FontTable {
  HGLOBAL entries;
  Document* document;
  EditState* state;
  TextHeap* heap;
  FontEntry* locked;
  SHORT count;
  HWND window;
  LONG measuring;             // 0: GetMetrics hands records out unmeasured
  WideWidthMemo* wideWidths;  // extents of characters above 255, made on first use
  // While the entries are held: each entry's metrics record locked so far, which stays locked
  // until they are released, so that the many reads of a group lock each record once.
  FontMetrics** heldRecords;
  SHORT heldCount;

  // Empty, measuring on.
  static FontTable* Create(const EngineContext& ctx);
  // Gives back every entry's atom and metrics piece and the table.
  void Release();

  SHORT AddEntry(const WCHAR* face, SHORT size, BYTE style, DWORD charSet);
  SHORT AppendEntry(const WCHAR* face, SHORT size, BYTE style, DWORD charSet);
  WORD FindOrAdd(CharFormat* description, BYTE style, WORD mode);
  // Locked; the caller unlocks with UnlockMetrics.
  FontMetrics* GetMetrics(WORD index);
  void UnlockMetrics(WORD index);
  void MeasureFont(FontMetrics* record, const CharFormat* description, WORD mode);
  void MeasurePrinterFont(const FontMetrics* source, FontMetrics* target, BYTE style);
  BOOL RebuildMetrics();
  void ReleaseMetrics();
  HFONT CreateFontChecked(const LOGFONTW* font);
  int CompareEntries(WORD a, WORD b);

  // Entry 0 from the font's LOGFONT, applied to a selection and to every line's height; with
  // `redraw` the view is repainted. Mode bit 0x1 sizes it on the printer's context.
  void SetDefaultFont(Selection* selection, HFONT font, BOOL redraw, WORD mode);

  // The extent of `c` in `font` remembered for one half on the engine's own context of that
  // half (`device`: 0 the screen, else the printer's device index + 1); -1 when not known. Every
  // measuring of the table's fonts forgets them, as the contexts may have changed.
  LONG RememberedExtent(const LOGFONTW& font, int half, WORD device, WCHAR c);
  void RememberExtent(const LOGFONTW& font, int half, WORD device, WCHAR c, LONG extent);
  void ForgetExtents();

  // In place while the entries are held.
  FontEntry EntryAt(WORD index);
  // Keeps the entries locked for a group of operations; false when they were held already or
  // there are none yet (then there is nothing to release).
  bool HoldEntries();
  void ReleaseEntries();
  WORD FindOrAddStyle(BYTE style);
  // The entry's metrics record unmeasured, locked; the caller unlocks with UnlockMetrics.
  FontMetrics* LockRecord(WORD index);
  // One half measured again from the entry's size; the realised face goes to `realisedFace`.
  void MeasurePrinterHalf(FontMetrics* record, SHORT size, HDC context, WCHAR* realisedFace);
  void MeasureScreenHalf(FontMetrics* record, SHORT size, HDC screen);
  // The face the half's context realises for `font`, written into its face name.
  void RealisedFace(LOGFONTW* font, int half);
};

// TEXTMETRIC and advance widths of one half, measured with the font selected into `dc`.
void GetFontTextMetrics(HDC dc, FontMetrics* record, int half);

LONG QuarterPointsToDevice(HDC dc, LONG value);
LONG ScaleBetweenDCs(HDC first, HDC second, LONG value);
// Device height to quarter points, rounding the hundredths of a point from .38 up.
SHORT SizeFromHeight(LONG height, LONG dpi);
// The most negative height (a pasted or loaded record may hold it) saturates, so that its negation
// is defined too.
inline LONG AbsValue(LONG v) { return v >= 0 ? v : v == INT32_MIN ? INT32_MAX : -v; }

// The screen context of a window's store: the fixed paint DC, the supplied one or the window's.
class ScreenDc {
 public:
  ScreenDc(HWND window, const EditState* state);
  ~ScreenDc();
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
  bool owned_;
};

extern "C" QV_EXPORT int CALLBACK EnumFuncFontsFamExX(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                                                      LPARAM lParam);
extern "C" QV_EXPORT int CALLBACK EnumFuncFontsX(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                                                 LPARAM lParam);

}  // namespace richpane
