/*
 * Keeps a shared table of output devices, one reference-counted entry per key, with the page
 * metrics and cached printer contexts of each. CreateDeviceTable comes first; AcquireDeviceEntry
 * then hands out the index that the other calls take. SelectPrinter is the main path: it writes
 * new names and a device mode into the entry, creates contexts from them, measures the page and
 * adapts the text size in the edit state. The entries live in one locked global block that can
 * move when the table grows, so they are addressed by index between calls.
 */
#include "devices.h"

#include "containers.h"
#include "library.h"
#include "notify.h"
#include "qvbase.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace richpane {

namespace {

DeviceTable* table = nullptr;

// The entry of one step, null for an index the table does not have.
class EntryRef {
 public:
  // Holds a plain pointer into the locked block, so it must not be kept across a growth of the
  // table. A missing table or unlocked entries also give null.
  explicit EntryRef(WORD index) {
    if (table && index < table->count && table->locked) entry_ = table->locked + index;
  }
  DeviceEntry* operator->() const { return entry_; }
  DeviceEntry& operator*() const { return *entry_; }
  explicit operator bool() const { return entry_ != nullptr; }

 private:
  DeviceEntry* entry_ = nullptr;
};

// Gives the table `entries`, locked; false when they cannot be locked (no entry is then found).
bool HoldEntries(HGLOBAL entries) {
  table->entries = entries;
  table->locked = static_cast<DeviceEntry*>(GlobalLock(entries));
  return table->locked != nullptr;
}

// Takes the entries back from the table, unlocked.
HGLOBAL LetGoOfEntries() {
  // The block must be unlocked before it is resized or freed. A table without entries answers
  // null.
  if (table->locked) GlobalUnlock(table->entries);
  table->locked = nullptr;
  return table->entries;
}

void DeleteDc(HDC* dc) {
  if (*dc) DeleteDC(*dc);
  *dc = nullptr;
}

// Starts an entry with one reference. Handles are overwritten, not freed, so the slot must be new
// or already emptied by ReleaseDeviceEntry.
void ClearForKey(DeviceEntry& entry, void* key) {
  entry.key = key;
  entry.references = 1;
  entry.page = PageMetricsRecord{};
  entry.printerDc = entry.informationDc = nullptr;
}

// Creates a context from the names and device mode stored in the entry; the positions are offsets
// into the names buffer. Without a device mode the driver's defaults apply.
HDC CreateFor(DeviceEntry& entry, bool information) {
  const PageMetrics& m = entry.page.metrics;
  const DEVMODEW* mode = entry.page.devMode ? static_cast<const DEVMODEW*>(GlobalLock(entry.page.devMode)) : nullptr;
  const WCHAR *driver = m.names + m.driverPosition, *device = m.names + m.devicePosition,
              *port = m.names + m.portPosition;
  HDC dc = information ? CreateICW(driver, device, port, mode) : CreateDCW(driver, device, port, mode);
  if (mode) GlobalUnlock(entry.page.devMode);
  return dc;
}

HDC CachedOrCreated(WORD index, bool information) {
  EntryRef entry(index);
  if (!entry) return nullptr;
  // An override takes the place of both kinds of context and is never stored in the cache.
  if (entry->overrideDc) return entry->overrideDc;
  HDC& cached = information ? entry->informationDc : entry->printerDc;
  // A failed creation leaves null in the cache, so the next request tries again.
  if (!cached) cached = CreateFor(*entry, information);
  return cached;
}

// A name of the names block: its offset and its terminator lie inside the block, else null.
const WCHAR* NameAt(const WCHAR* text, size_t chars, WORD offset) {
  // Offsets count characters, and the first four are the header words of the names block.
  if (offset < 4 || offset >= chars) return nullptr;
  for (size_t i = offset; i < chars; ++i)
    if (text[i] == 0) return text + offset;
  return nullptr;
}

// Driver, device and port joined by commas and split in place; false when they do not fit the
// 80 characters of the names.
bool WriteNames(PageMetrics& m, const WCHAR* driver, const WCHAR* device, const WCHAR* port) {
  size_t d = lstrlenW(driver), v = lstrlenW(device), p = lstrlenW(port);
  if (d + v + p + 2 > 80) return false;
  // The zero fill supplies the separators: driver "winspool", device "printer" and port "Ne00:"
  // start at 0, 9 and 17.
  std::memset(m.names, 0, sizeof(m.names));
  std::memcpy(m.names, driver, d * 2);
  std::memcpy(m.names + d + 1, device, v * 2);
  std::memcpy(m.names + d + v + 2, port, p * 2);
  m.driverPosition = 0;
  m.devicePosition = WORD(d + 1);
  m.portPosition = WORD(d + v + 2);
  return true;
}

// A mode that does not state its orientation leaves the flag alone, which is why SelectPrinter
// clears it beforehand.
void ReadOrientation(const DEVMODEW* mode, PageMetrics& m) {
  if (!mode || !(mode->dmFields & DM_ORIENTATION)) return;
  if (mode->dmOrientation == DMORIENT_LANDSCAPE) m.flags |= kPageLandscape;
  else m.flags &= ~kPageLandscape;
}

// The printer's default device mode, read only for its orientation.
void ReadDefaultOrientation(const WCHAR* device, PageMetrics& m) {
  HANDLE printer = nullptr;
  // The printer calls take a writable name, so they get a copy.
  WCHAR name[81];
  lstrcpynW(name, device, 81);
  if (!OpenPrinterW(name, &printer, nullptr)) return;
  // The first call only asks for the size, since a driver may append private data after the
  // DEVMODEW structure.
  LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
  HGLOBAL block = size > 0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(size)) : nullptr;
  if (auto* mode = block ? static_cast<DEVMODEW*>(GlobalLock(block)) : nullptr) {
    if (DocumentPropertiesW(nullptr, printer, name, mode, nullptr, DM_OUT_BUFFER) == IDOK) ReadOrientation(mode, m);
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);
  ClosePrinter(printer);
}

// The product is formed in 64 bits to avoid overflow; a zero source dpi leaves the value unscaled.
LONG Scale(LONG value, LONG to, LONG from) { return from ? LONG(INT64(value) * to / from) : value; }

// Page width and height of the edit state follow a new physical page. The unit forms are
// recomputed with the dpi the pixel forms are expressed in, the old one.
void AdjustPage(EditState& s, const PageMetrics& old, const PageMetrics& now, BOOL* changed) {
  // Both pages are compared at the old dpi: an old Letter page of 5100 by 6600 at 600 dpi and a
  // new page of 2480 by 3508 at 300 dpi, which becomes 4960 by 7016. The text then gets 140
  // narrower and 416 taller, so the margins keep their size.
  LONG newWidthInOld = Scale(now.physicalWidth, old.dpiX, now.dpiX);
  LONG newHeightInOld = Scale(now.physicalHeight, old.dpiY, now.dpiY);
  LONG compareWidth = old.physicalWidth, compareHeight = old.physicalHeight;
  // The old page is turned together with the text, so a mere rotation shows no size difference
  // below.
  if ((old.flags ^ now.flags) & kPageLandscape) {
    std::swap(s.textWidth, s.textHeight);
    std::swap(s.textWidthUnits, s.textHeightUnits);
    std::swap(compareWidth, compareHeight);
    *changed = TRUE;
  }
  // When the old dpi and page size are still 0, the scaled sizes are 0 too and the text size
  // stays.
  if (newWidthInOld == compareWidth && newHeightInOld == compareHeight) return;
  s.textWidth = WORD(s.textWidth + newWidthInOld - compareWidth);
  s.textHeight = WORD(s.textHeight + newHeightInOld - compareHeight);
  s.textWidthUnits = WORD(DeviceToUnits(s.textWidth, s.unitsPerInch, old.dpiX));
  s.textHeightUnits = WORD(DeviceToUnits(s.textHeight, s.unitsPerInch, old.dpiY));
  *changed = TRUE;
}

// Without any printer the page is a Letter page with the usual printable area, given at 600 dpi
// and scaled to the dpi in use (the screen's stands in): at 96 dpi 600-dpi values would make the
// text area 6.25 times too wide.
void ForceLetterPage(PageMetrics& m) {
  // At 96 dpi the page becomes 816 by 1056 with offsets 24 and 16 and a printable area of 768 by
  // 1024.
  auto x = [&m](LONG v) { return LONG(v * LONG(m.dpiX) / 600); };
  auto y = [&m](LONG v) { return LONG(v * LONG(m.dpiY) / 600); };
  m.physicalWidth = x(5100);
  m.physicalHeight = y(6600);
  m.offsetX = x(150);
  m.offsetY = y(100);
  m.printable = RECT{0, 0, x(4800), y(6400)};
}

void CompareRatio(LONG& previous, LONG current, BOOL* changed) {
  // Zero means no earlier ratio is known; the current one is then adopted without reporting a
  // change.
  if (previous == 0) previous = current;
  if (previous != current) *changed = TRUE;
}

}  // namespace

// Converts pixels to units, for example 100 pixels at 96 dpi and 1440 units per inch to 1500.
// Fractions are cut, and the sign is handled apart so that negative values mirror positive ones.
// An unknown dpi of 0 gives 0.
LONG DeviceToUnits(LONG value, LONG unitsPerInch, LONG dpi) {
  if (dpi == 0) return 0;
  INT64 v = value < 0 ? -INT64(value) : INT64(value);
  LONG result = LONG((v * unitsPerInch * 10 + 5) / (INT64(dpi) * 10));
  return value < 0 ? -result : result;
}

// If memory runs out the table stays null; acquiring then answers -1 and lookups find no entry.
void CreateDeviceTable() {
  if (!table) table = static_cast<DeviceTable*>(HostAlloc(sizeof(DeviceTable)));
  if (table) *table = DeviceTable{};
}

// Frees the array and the table but not the contexts and device modes held by entries, so those
// need ReleaseDeviceEntry first.
void FreeDeviceTable() {
  if (!table) return;
  if (HGLOBAL entries = LetGoOfEntries()) GlobalFree(entries);
  HostFree(table);
  table = nullptr;
}

DeviceTable* TheDeviceTable() { return table; }

// Answers 0 when the key already has an entry, which gains a reference, 1 for a newly set up entry
// and -1 on failure, with the index left at kNoDevice. The key must not be null, as null marks a
// free slot.
int AcquireDeviceEntry(void* key, WORD* index) {
  *index = kNoDevice;
  if (!table) return -1;
  WORD freeSlot = kNoDevice;
  for (WORD i = 0; i < table->count; ++i) {
    EntryRef entry(i);
    if (!entry) return -1;
    if (entry->key == key) {
      ++entry->references;
      *index = i;
      return 0;
    }
    // The search goes on past a free slot because the key may still follow.
    if (!entry->key) freeSlot = i;
  }
  if (freeSlot != kNoDevice) {
    EntryRef entry(freeSlot);
    ClearForKey(*entry, key);  // the override DC stays as it was
    *index = freeSlot;
    return 1;
  }
  // The table grows by one entry at a time, and existing indexes stay valid.
  size_t bytes = sizeof(DeviceEntry) * (table->count + 1u);
  HGLOBAL old = LetGoOfEntries();
  HGLOBAL grown = old ? GlobalReAlloc(old, bytes, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, bytes);
  if (!grown) {
    // A failed resize leaves the old block intact, so it is locked again for further use.
    if (old) HoldEntries(old);
    return -1;
  }
  if (!HoldEntries(grown)) return -1;
  // The count rises before the lookup, or EntryRef would reject the new index.
  WORD added = table->count++;
  EntryRef entry(added);
  *entry = DeviceEntry{};
  // New memory holds arbitrary bytes, so the whole entry, override included, was cleared before
  // the key is set.
  ClearForKey(*entry, key);
  *index = added;
  return 1;
}

// Answers 1 only when the last reference goes. The slot then stays in the table with a null key
// for reuse, so other indexes do not shift. The override context is not deleted.
int ReleaseDeviceEntry(WORD index) {
  EntryRef entry(index);
  if (!entry) return 0;
  if (entry->references >= 2) {
    --entry->references;
    return 0;
  }
  DeleteDc(&entry->printerDc);
  DeleteDc(&entry->informationDc);
  entry->key = nullptr;
  entry->references = 0;
  if (entry->page.devMode) GlobalFree(entry->page.devMode);
  entry->page.devMode = nullptr;
  return 1;
}

void DeleteDeviceDCs(WORD index) {
  if (EntryRef entry(index); entry) {
    DeleteDc(&entry->printerDc);
    DeleteDc(&entry->informationDc);
  }
}

// The copy shares the device mode handle with the entry, which remains its owner.
void GetPageMetrics(WORD index, PageMetricsRecord* record) {
  if (EntryRef entry(index); entry) *record = entry->page;
  else *record = PageMetricsRecord{};
}

// Replaces the record without freeing the device mode it held; the caller must have dealt with
// that handle.
void SetPageMetrics(WORD index, const PageMetricsRecord* record) {
  if (EntryRef entry(index); entry) entry->page = *record;
}

HDC GetPrinterDC(WORD index) { return CachedOrCreated(index, false); }
HDC GetPrinterIC(WORD index) { return CachedOrCreated(index, true); }

// Null returns the entry to its own cached contexts.
void SetOverrideDC(WORD index, HDC dc) {
  if (EntryRef entry(index); entry) entry->overrideDc = dc;
}

// Answers 1 when a printer's information context was obtained, else 0, even if the screen stood in
// and the metrics were stored. A names block that cannot be used is rejected before the entry is
// touched. The caller keeps both blocks, as names and mode are copied.
int SelectPrinter(const EngineContext& ctx, HGLOBAL names, HGLOBAL devMode, WORD index, BOOL screenAllowed,
                  BOOL* changed) {
  const auto* block = static_cast<const WORD*>(names ? GlobalLock(names) : nullptr);
  if (!block) return 0;
  size_t chars = GlobalSize(names) / 2;
  const auto* text = reinterpret_cast<const WCHAR*>(block);
  const WCHAR *driver = NameAt(text, chars, block[0]), *device = NameAt(text, chars, block[1]),
              *port = NameAt(text, chars, block[2]);
  // One copy stays as it was for comparison and for going back, the other is built up.
  PageMetricsRecord unchanged, working;
  GetPageMetrics(index, &unchanged);
  working = unchanged;
  bool fits = driver && device && port && WriteNames(working.metrics, driver, device, port);
  GlobalUnlock(names);
  if (!fits) return 0;
  HDC screen = GetDC(ctx.window);
  // The cached contexts belong to the previous printer; without this the calls below would return
  // them again.
  DeleteDeviceDCs(index);
  PageMetrics& m = working.metrics;
  const PageMetrics& old = unchanged.metrics;
  if (m.names[m.devicePosition] && m.names[m.driverPosition] &&
      (lstrcmpW(m.names + m.devicePosition, old.names + old.devicePosition) ||
       lstrcmpW(m.names + m.driverPosition, old.names + old.driverPosition)))
    *changed = TRUE;
  m.previousRatioX = m.ratioX;
  m.previousRatioY = m.ratioY;
  // Landscape is cleared here and set again only if the device mode says so.
  m.flags = WORD((screenAllowed ? m.flags | kPageScreenAllowed : m.flags & ~kPageScreenAllowed) & ~kPageLandscape);
  // The entry and the unchanged copy still carry this handle, so neither may use it from here on.
  if (working.devMode) GlobalFree(working.devMode);
  working.devMode = devMode ? DuplicateGlobalBlock(devMode) : nullptr;
  if (working.devMode) {
    ReadOrientation(static_cast<const DEVMODEW*>(GlobalLock(working.devMode)), m);
    GlobalUnlock(working.devMode);
  } else {
    ReadDefaultOrientation(m.names + m.devicePosition, m);
  }
  // Stored before measuring, because GetPrinterIC creates its context from the entry and not from
  // this local copy.
  SetPageMetrics(index, &working);
  HDC information = GetPrinterIC(index);
  if (!information && !screenAllowed) {
    if (working.devMode) GlobalFree(working.devMode);
    unchanged.devMode = nullptr;  // that block was freed above; the entry keeps none
    SetPageMetrics(index, &unchanged);
    ReleaseDC(ctx.window, screen);
    return 0;
  }
  if (information) {
    POINT size{};
    Escape(information, GETPHYSPAGESIZE, 0, nullptr, &size);
    m.physicalWidth = size.x;
    m.physicalHeight = size.y;
  }
  // With no printer context the screen supplies the dpi, and the physical size keeps its earlier
  // values.
  HDC measured = information ? information : screen;
  m.dpiX = WORD(GetDeviceCaps(measured, LOGPIXELSX));
  m.dpiY = WORD(GetDeviceCaps(measured, LOGPIXELSY));
  // Twelve points are a sixth of an inch, so 600 dpi gives 100.
  m.twelvePoints = WORD(m.dpiY / 6);
  LONG screenX = GetDeviceCaps(screen, LOGPIXELSX), screenY = GetDeviceCaps(screen, LOGPIXELSY);
  // Ratios are in thousandths: a 600 dpi printer on a 96 dpi screen gives 6250.
  m.ratioX = screenX ? LONG(m.dpiX) * 1000 / screenX : 0;
  m.ratioY = screenY ? LONG(m.dpiY) * 1000 / screenY : 0;
  if (HDC printer = GetPrinterDC(index)) {
    GetClipBox(printer, &m.printable);
    POINT offset{};
    Escape(printer, GETPRINTINGOFFSET, 0, nullptr, &offset);
    m.offsetX = offset.x;
    m.offsetY = offset.y;
    // The context is dropped after measuring unless print jobs are counted as running. Only the
    // cached one is deleted, not an override.
    if (RunningPrintJobs() <= 0) {
      EntryRef entry(index);
      DeleteDc(&entry->printerDc);
    }
  }
  ReleaseDC(ctx.window, screen);
  if (ctx.state) AdjustPage(*ctx.state, old, m, changed);
  CompareRatio(m.previousRatioX, m.ratioX, changed);
  CompareRatio(m.previousRatioY, m.ratioY, changed);
  // Comes after AdjustPage, so the text size was adapted to the measured page and not to this
  // substitute.
  if (!GetDefaultPrinterNames(nullptr, nullptr, nullptr, 0)) ForceLetterPage(m);
  // The first store carried names and mode for creating the contexts; this one adds the
  // measurements.
  SetPageMetrics(index, &working);
  return information ? 1 : 0;
}

void SetDefaultPrinter(const EngineContext& ctx, WORD index, BOOL* changed) {
  WCHAR driver[81] = u"winspool", device[81] = u"printer", port[81] = u"Ne00:";
  if (!GetDefaultPrinterNames(driver, device, port, 81)) {
    // Written again so that the fallback names hold whatever the failed call left in the buffers.
    lstrcpyW(driver, u"winspool");
    lstrcpyW(device, u"printer");
    lstrcpyW(port, u"Ne00:");
  }
  size_t d = lstrlenW(driver), v = lstrlenW(device), p = lstrlenW(port);
  // Eight bytes of header plus three names with their terminators.
  size_t bytes = std::max<size_t>(170, 8 + (d + v + p + 3) * 2);  // room for what the names hold
  HGLOBAL names = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* block = names ? static_cast<WORD*>(GlobalLock(names)) : nullptr;
  int selected = 0;
  if (block) {
    // Offsets count characters from the start of the block; for the fallback names they are 4, 13
    // and 21. The fourth word marks the names as the default printer's.
    block[0] = 4;
    block[1] = WORD(4 + d + 1);
    block[2] = WORD(4 + d + v + 2);
    block[3] = 1;
    WCHAR* text = reinterpret_cast<WCHAR*>(block);
    std::memcpy(text + block[0], driver, d * 2);
    std::memcpy(text + block[1], device, v * 2);
    std::memcpy(text + block[2], port, p * 2);
    GlobalUnlock(names);
    selected = SelectPrinter(ctx, names, nullptr, index, TRUE, changed);
  }
  // The parent is also told when the screen had to stand in, since SelectPrinter answers 0 then.
  if (!selected) NotifyParent(ctx.window, IWN_PRINTERERROR, ctx.state);
  if (names) GlobalFree(names);
}

// Packs the physical page size in units, height in the high word and width in the low: 5100 by
// 6600 pixels at 600 dpi and 1440 units per inch give 12240 and 15840. Each must fit 16 bits. Zero
// means no context was available.
DWORD GetPrintableExtent(EditState* state, const PageMetricsRecord* metrics) {
  HDC information = GetPrinterIC(state->deviceIndex);
  if (!information) return 0;
  PageMetricsRecord own;
  // The record supplies only the dpi; the size comes from the device itself.
  if (!metrics) {
    GetPageMetrics(state->deviceIndex, &own);
    metrics = &own;
  }
  POINT size{};
  Escape(information, GETPHYSPAGESIZE, 0, nullptr, &size);
  LONG width = DeviceToUnits(size.x, state->unitsPerInch, metrics->metrics.dpiX);
  LONG height = DeviceToUnits(size.y, state->unitsPerInch, metrics->metrics.dpiY);
  return (DWORD(WORD(height)) << 16) | WORD(width);
}

}  // namespace richpane
