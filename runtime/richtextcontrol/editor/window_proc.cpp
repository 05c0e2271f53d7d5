/*
 * Runs the engine window: each message locks the window's data block, finds its route in a table
 * built at compile time, and is handled here, sent on to the active header or footer editor, or
 * handled here and then repeated to both. Messages nest and each call holds its own lock, so the
 * lock count tells which call is the outermost. That call frees a block marked for release. A thin
 * second procedure hands a few keys to the parent window and leaves the rest to the first.
 */
#include "window_proc.h"

#include "print_messages.h"

#include <algorithm>
#include <array>
#include <set>

namespace richpane {

namespace {

// Both ends are included, so a single message has its number twice.
struct Range {
  UINT first, last;
};

// Messages sent on to the active header or footer editor.
constexpr Range kForwarded[] = {
    {11, 14},     {22, 22},     {48, 49},     {258, 258},   {276, 277},   {768, 771},   {1044, 1046}, {1064, 1064},
    {1067, 1067}, {1069, 1071}, {1074, 1075}, {1084, 1086}, {1094, 1098}, {1101, 1106}, {1109, 1109}, {1112, 1122},
    {1125, 1131}, {1134, 1136}, {1138, 1138}, {1140, 1141}, {1143, 1144}, {1154, 1154}, {1159, 1160}, {1165, 1166},
    {1175, 1175}, {1186, 1186}, {1194, 1194}, {1208, 1208}, {1218, 1219}, {1221, 1225}, {1230, 1230}, {1234, 1234},
    {1236, 1236}, {1240, 1242}, {1244, 1245}, {1251, 1253}, {1264, 1265}, {1277, 1281}, {1288, 1288}, {1292, 1292},
    {1294, 1294}, {1296, 1299}, {1301, 1301}, {1313, 1315}, {1320, 1323}, {1331, 1331}, {1333, 1335}, {1337, 1339},
    {1341, 1345}, {1347, 1354}, {1357, 1358}, {1361, 1363}, {1366, 1372}, {1375, 1375}, {1378, 1378}, {1385, 1385},
    {1388, 1388}, {1391, 1400}, {1403, 1403}, {1412, 1414}, {1434, 1440}, {1444, 1444}, {1453, 1454}, {1464, 1465},
    {1471, 1471}, {1594, 1596}, {1605, 1611},
};
// Messages handled by the body and then sent to both child editors.
constexpr Range kMirrored[] = {
    {1065, 1065}, {1226, 1226}, {1228, 1229}, {1231, 1231}, {1233, 1233}, {1237, 1239}, {1243, 1243},
    {1246, 1250}, {1271, 1271}, {1274, 1274}, {1293, 1293}, {1295, 1295}, {1324, 1326}, {1329, 1329},
    {1355, 1355}, {1360, 1360}, {1364, 1364}, {1373, 1373}, {1376, 1376}, {1380, 1380}, {1383, 1384},
    {1386, 1386}, {1401, 1401}, {1404, 1404}, {1407, 1407}, {1410, 1410}, {1419, 1419}, {1604, 1604},
};

// Every message the window gets looks its routing up, so the ranges are spread into a table; a
// message listed in both is forwarded.
template <size_t N>
constexpr UINT LastOf(const Range (&ranges)[N]) {
  UINT last = 0;
  for (const Range& r : ranges) last = std::max(last, r.last);
  return last;
}
// By the lists above this is 1611, so the table has 1612 entries, counted from message 0.
constexpr UINT kLastRouted = std::max(LastOf(kForwarded), LastOf(kMirrored));

template <size_t N>
constexpr void Spread(std::array<Routing, kLastRouted + 1>& routes, const Range (&ranges)[N], Routing routing) {
  for (const Range& r : ranges)
    for (UINT m = r.first; m <= r.last; ++m) routes[m] = routing;
}

// Messages in neither list keep the zero value, Routing::kHere. The forwarded ranges are spread
// last because the later write wins.
constexpr std::array<Routing, kLastRouted + 1> kRoutes = [] {
  std::array<Routing, kLastRouted + 1> routes{};
  Spread(routes, kMirrored, Routing::kMirrored);
  Spread(routes, kForwarded, Routing::kForwarded);
  return routes;
}();

LRESULT HandleHere(HGLOBAL* slot, HWND window, UINT message, WPARAM wParam, LPARAM lParam, EditWindowData* data) {
  // No block yet (or no more): the context holds the window alone.
  const EngineContext context =
      data ? EngineContext{window, &data->document, &data->state, data->state.heap, &data->selection}
           : EngineContext{window};
  if (RefusedWhilePrinting(context.state, message)) return 0;
  if (message < WM_USER) return HandleStandardMessage(slot, context, message, wParam, lParam);
  return EngineMessageProc(context, message, wParam, lParam, data ? &data->search : nullptr,
                           data ? data->resultPair : nullptr);
}

HWND PaneEditor(const EditState* state, int pane) {
  return pane == 1 ? state->headerEditor : pane == 2 ? state->footerEditor : nullptr;
}

// Blocks whose windows are gone, waiting for their outermost message to return.
std::set<HGLOBAL>& PendingRelease() {
  static std::set<HGLOBAL> blocks;
  return blocks;
}

}  // namespace

// The bound test keeps larger message numbers, 1612 and up, from reading past the table.
Routing RoutingOf(UINT message) { return message <= kLastRouted ? kRoutes[message] : Routing::kHere; }

void MarkForRelease(HGLOBAL block) { PendingRelease().insert(block); }

extern "C" QV_EXPORT LRESULT CALLBACK InkweaveWndFn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HGLOBAL slot = HGLOBAL(GetWindowLongPtrW(window, 0));
  auto* data = slot ? static_cast<EditWindowData*>(GlobalLock(slot)) : nullptr;
  if (!data) slot = nullptr;
  EditState* state = data ? &data->state : nullptr;
  // Bits 3 and 4 hold the pane: flags of 0x08 give 1, the header, and 0x10 give 2, the footer.
  int pane = state ? (state->windowFlags >> 3) & 3 : 0;
  Routing routing = RoutingOf(message);
  // Mirroring needs a state and both child editors. Without them the message counts as forwarded,
  // and with no pane active it is then handled here.
  if (routing == Routing::kMirrored && !(state && (state->windowFlags & kWindowHeaderFooter)))
    routing = Routing::kForwarded;
  LRESULT result;
  if (routing == Routing::kForwarded && (pane == 1 || pane == 2)) {
    result = SendMessageW(PaneEditor(state, pane), message, wParam, lParam);
  } else if (routing == Routing::kMirrored) {
    // With the pane bits off, the handler works as if no pane were active. They are put back
    // before the children get the message.
    WORD bits = state->windowFlags & kWindowPaneBits;
    state->windowFlags &= ~kWindowPaneBits;
    result = HandleHere(&slot, window, message, wParam, lParam, data);
    state->windowFlags |= bits;
    SendMessageW(state->headerEditor, message, wParam, lParam);
    SendMessageW(state->footerEditor, message, wParam, lParam);
  } else {
    // The slot goes by address because the handler can fill or empty it, and the steps below go by
    // what it holds afterwards.
    result = HandleHere(&slot, window, message, wParam, lParam, data);
  }
  if (slot) {
    // Nearly always no block waits, so the lock count is asked only when one does.
    bool outermost = !PendingRelease().empty() && (GlobalFlags(slot) & GMEM_LOCKCOUNT) <= 1;
    // A lock count of 1 is this call's own lock. The erase both asks for this block's mark and
    // removes it, so the block is released once.
    if (outermost && PendingRelease().erase(slot)) {
      ReleaseEngineData(window, static_cast<EditWindowData*>(GlobalLock(slot)));
      while (GlobalFlags(slot) & GMEM_LOCKCOUNT) GlobalUnlock(slot);
      GlobalFree(slot);
    } else {
      GlobalUnlock(slot);
    }
  }
  return result;
}

extern "C" QV_EXPORT LRESULT CALLBACK ProtectEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // GetKeyState is negative while the key is down, so Enter goes to the parent only without Ctrl.
  bool toOwner = (message == WM_KEYDOWN &&
                  (wParam == VK_TAB || wParam == VK_ESCAPE || (wParam == VK_RETURN && GetKeyState(VK_CONTROL) >= 0))) ||
                 (message == WM_CHAR && wParam == 19);
  if (!toOwner) return InkweaveWndFn(window, message, wParam, lParam);
  SendMessageW(GetParent(window), message, wParam, lParam);
  return 0;
}

}  // namespace richpane
