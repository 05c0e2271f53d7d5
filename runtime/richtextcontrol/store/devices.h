// The process-wide device table: one reference-counted entry per module instance that creates
// engine windows, holding the selected printer, its page metrics and cached device contexts.
#pragma once
#include "records.h"
#include "engine_context.h"

namespace richpane {

struct DeviceTable {
  WORD count;
  HGLOBAL entries;  // DeviceEntry records back to back
  // The entries stay locked while the table has them: every page and printer look-up reads one.
  DeviceEntry* locked;
};

inline constexpr WORD kNoDevice = 0xFFFF;

// Made at library load, freed at unload (device contexts still held are not released).
void CreateDeviceTable();
void FreeDeviceTable();
DeviceTable* TheDeviceTable();

// 0: an entry with the key exists (one more reference); 1: a new or reused entry (a printer must
// be selected for it); -1: no memory. The index is written in both successful cases.
int AcquireDeviceEntry(void* key, WORD* index);
// 1 when the last reference was released.
int ReleaseDeviceEntry(WORD index);
void DeleteDeviceDCs(WORD index);
void GetPageMetrics(WORD index, PageMetricsRecord* record);
void SetPageMetrics(WORD index, const PageMetricsRecord* record);
HDC GetPrinterDC(WORD index);
HDC GetPrinterIC(WORD index);
// The override DC that printing puts in place of both cached contexts (null removes it).
void SetOverrideDC(WORD index, HDC dc);

// `names` is a movable block in the DEVNAMES layout, `devMode` a movable DEVMODEW block or null.
// 1 when a printer information context was measured, 0 when the screen stood in or the
// selection failed; *changed is set when the printer or the page changed.
int SelectPrinter(const EngineContext& ctx, HGLOBAL names, HGLOBAL devMode, WORD index, BOOL screenAllowed,
                  BOOL* changed);
void SetDefaultPrinter(const EngineContext& ctx, WORD index, BOOL* changed);
// (height << 16) | width of the physical page in document units; 0 without an information context.
DWORD GetPrintableExtent(EditState* state, const PageMetricsRecord* metrics);

// Device units to document units: (v * units * 10 + 5) / (dpi * 10), mirrored for negative v.
LONG DeviceToUnits(LONG value, LONG unitsPerInch, LONG dpi);

}  // namespace richpane
