/*
 * Answers questions about the page and printer by converting between stored document units,
 * printer pixels and the packed words or global memory blocks a host exchanges. Page metrics are
 * fetched as a fresh record by device index, and pixel sizes pass through PackedUnits. Right and
 * bottom margins are derived from the printable extent, the left and top margins and the text
 * size. Choosing a printer by name goes through a temporary names block, and only a reported
 * change is announced to the engine windows of the instance.
 */
#include "printer_messages.h"

#include "containers.h"
#include "devices.h"
#include "library.h"
#include "page_setup.h"

#include "win32/printers.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace richpane {

using namespace engine_ids;

namespace {

// Byte offsets into EditState, read with StateField; the type given there must match the width of
// the field.
constexpr size_t kPreviewOutputDc = 824, kPrintColumn = 788, kPrintLine = 796;
// The size and kNamesAt are in bytes, kNameChars is in characters. The names start right behind
// the four header words.
constexpr size_t kDevNamesSize = 332, kNamesAt = 8, kNameChars = 80;

using Call = EngineCall;

template <class T>
T StateField(const EditState* s, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const BYTE*>(s) + offset, sizeof value);
  return value;
}

PageMetricsRecord Page(const EditState* s) {
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  return record;
}

// Each axis is converted with its own resolution, as dpiX and dpiY may differ. The vertical value
// is passed to PackWords first, as in GetRightBottomMargins.
LRESULT PackedUnits(const EditState* s, LONG x, LONG y) {
  const PageMetrics m = Page(s).metrics;
  return PackWords(WORD(DeviceToUnits(y, s->unitsPerInch, m.dpiY)), WORD(DeviceToUnits(x, s->unitsPerInch, m.dpiX)));
}

// A DEVNAMES block for the device and driver, with the port the printer of that name is configured on.
HGLOBAL NamesBlock(const WCHAR* device, const WCHAR* driver) {
  std::optional<qv::printers::Device> configured = qv::printers::Find(device);
  std::u16string names[3] = {driver, device, configured ? configured->port : u""};
  // Offsets count characters and the four header words take the first 4. For driver "winspool",
  // device "Laser" and port "LPT1:" the names start at 4, 13 and 19, and the block holds 25
  // characters. The copy writes no terminators; they come from the zeroed allocation.
  size_t chars = 4;
  for (const auto& n : names) chars += n.size() + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(WCHAR));
  auto* words = block ? static_cast<WORD*>(GlobalLock(block)) : nullptr;
  if (!words) return GlobalFree(block), nullptr;
  WORD at = 4;
  for (int i = 0; i < 3; ++i) {
    words[i] = at;
    std::copy(names[i].begin(), names[i].end(), reinterpret_cast<WCHAR*>(words) + at);
    at = WORD(at + names[i].size() + 1);
  }
  GlobalUnlock(block);
  // The caller owns the block; SetPrinter frees it once SelectPrinter has returned.
  return block;
}

// Every engine window of the same module instance re-reads its page setup. The list holds 32-bit
// window values; it is copied under its lock, as a window may go while it is told.
void AnnouncePageSetup(HWND window) {
  GlobalArray* list = Library().engineWindows;
  const auto* values = list && list->block ? static_cast<const DWORD*>(GlobalLock(list->block)) : nullptr;
  if (!values) return;
  ++list->lockCount;
  std::vector<DWORD> windows(values, values + list->count);
  --list->lockCount;
  GlobalUnlock(list->block);
  const LONG_PTR instance = GetWindowLongPtrW(window, GWLP_HINSTANCE);
  for (DWORD value : windows) {
    HWND w = reinterpret_cast<HWND>(ULONG_PTR(value));
    // An earlier recipient may have destroyed this window, so the handle is tested just before the
    // send.
    if (IsWindow(w) && GetWindowLongPtrW(w, GWLP_HINSTANCE) == instance) SendMessageW(w, IWM_PAGESETUPCHANGED, 0, 0);
  }
}

}  // namespace

HDC PreviewOutputDc(const EditState* s) { return StateField<HDC>(s, kPreviewOutputDc); }

LRESULT GetTextWidth(const Call& c) { return c.state->textWidthUnits; }
LRESULT GetPrintableSize(const Call& c) { return GetPrintableExtent(c.state, nullptr); }

// The margins asked for are turned into a text size: a printable width of 12000 with a left margin
// of 1000 and a right margin of 1500 leaves 9500.
LRESULT SetRightBottomMargins(const Call& c) {
  EditState* s = c.state;
  DWORD printable = GetPrintableExtent(s, nullptr);
  LONG width = LONG(LOWORD(printable)) - s->leftMarginUnits - LOWORD(c.lParam);
  LONG height = LONG(HIWORD(printable)) - s->topMarginUnits - HIWORD(c.lParam);
  SetPageSize(c, width, height);
  return 0;
}

// The reverse of SetRightBottomMargins: 12000 - 1000 - 9500 gives 1500 again.
LRESULT GetRightBottomMargins(const Call& c) {
  const EditState* s = c.state;
  DWORD printable = GetPrintableExtent(c.state, nullptr);
  return PackWords(WORD(HIWORD(printable) - s->topMarginUnits - s->textHeightUnits),
                   WORD(LOWORD(printable) - s->leftMarginUnits - s->textWidthUnits));
}

LRESULT GetPrintingOffset(const Call& c) {
  HDC information = GetPrinterIC(c.state->deviceIndex);
  if (!information) return 0;
  // Starts at zero, so an escape that writes nothing is answered as no offset.
  POINT offset{};
  Escape(information, GETPRINTINGOFFSET, 0, nullptr, &offset);
  return PackedUnits(c.state, offset.x, offset.y);
}

LRESULT GetClipSize(const Call& c) {
  HDC printer = GetPrinterDC(c.state->deviceIndex);
  if (!printer) return 0;
  RECT clip{};
  GetClipBox(printer, &clip);
  return PackedUnits(c.state, clip.right - clip.left, clip.bottom - clip.top);
}

// lParam: {device name, driver name}, or 0 for the default printer.
LRESULT SetPrinter(const Call& c) {
  EditState* s = c.state;
  BOOL changed = FALSE;
  if (const auto* names = reinterpret_cast<const WCHAR* const*>(c.lParam)) {
    if (!names[0] || !names[1]) return 0;
    HGLOBAL block = NamesBlock(names[0], names[1]);
    if (!block) return 0;
    int selected = SelectPrinter(c, block, nullptr, s->deviceIndex, FALSE, &changed);
    GlobalFree(block);
    if (!selected) return 0;
  } else {
    SetDefaultPrinter(c, s->deviceIndex, &changed);
  }
  // The answer is 1 even when the selection changed nothing; 0 means a missing name, a failed
  // block or a failed selection.
  if (changed) AnnouncePageSetup(c.window);
  return 1;
}

// Slot 0: the device names (read as DEVNAMES); slot 1: a copy of the device mode, or 0.
LRESULT GetDevMode(const Call& c) {
  auto* slots = reinterpret_cast<HGLOBAL*>(c.lParam);
  if (!slots) return 0;
  const PageMetricsRecord record = Page(c.state);
  const PageMetrics& m = record.metrics;
  slots[0] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kDevNamesSize);
  if (auto* block = slots[0] ? static_cast<BYTE*>(GlobalLock(slots[0])) : nullptr) {
    // The record counts positions from the start of its names, the block from its own start, so 4
    // characters are added: position 0 becomes 4.
    const WORD head[4] = {WORD(m.driverPosition + kNamesAt / 2), WORD(m.devicePosition + kNamesAt / 2),
                          WORD(m.portPosition + kNamesAt / 2), WORD((m.flags & kPageScreenAllowed) ? 1 : 0)};
    std::memcpy(block, head, sizeof head);
    std::memcpy(block + kNamesAt, m.names, kNameChars * sizeof(WCHAR));
    // Character 80 follows the 80 copied above, so the names fill bytes 8 to 169 and the rest
    // stays zero.
    std::memcpy(block + kNamesAt + kNameChars * sizeof(WCHAR), &m.names[kNameChars], sizeof(WCHAR));
    GlobalUnlock(slots[0]);
  }
  slots[1] = nullptr;
  if (record.devMode) {
    SIZE_T size = GlobalSize(record.devMode);
    const void* source = GlobalLock(record.devMode);
    // The host gets its own copy, not the handle the page metrics keep using.
    slots[1] = source ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (void* target = slots[1] ? GlobalLock(slots[1]) : nullptr) {
      std::memcpy(target, source, size);
      GlobalUnlock(slots[1]);
    }
    if (source) GlobalUnlock(record.devMode);
  }
  // The same value comes back when an allocation failed, so the host must look for null in the
  // slots.
  return c.lParam;
}

LRESULT GetPrintPos(const Call& c) {
  return AnswerPair(c, StateField<WORD>(c.state, kPrintColumn), StateField<DWORD>(c.state, kPrintLine));
}

LRESULT SetActivePane(const Call& c) {
  EditState* s = c.state;
  WORD previous = WORD((s->windowFlags & kWindowPaneBits) >> 3);
  // The pane number takes two bits starting at bit 3, and higher bits of wParam are dropped: 2 is
  // stored as 16, and 5 is stored like 1.
  s->windowFlags = WORD((s->windowFlags & ~kWindowPaneBits) | ((c.wParam & 3) << 3));
  return previous;
}
LRESULT GetActivePane(const Call& c) { return (c.state->windowFlags & kWindowPaneBits) >> 3; }

}  // namespace richpane
