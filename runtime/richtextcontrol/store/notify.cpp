/*
 * Reports engine events to the parent window as WM_COMMAND, with the values left in the edit
 * state's record for the parent to read during the send. NotifyParent first passes codes 16 to 91
 * through Store, which writes the values and decides whether the code goes out now; for a code
 * held back it returns 0. Other codes, and every code when the state is null, are sent with
 * nothing stored.
 */
#include "notify.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// Codes 70 and 71 lie between the two ranges and so pass without the host's opt-in; IWN_MODIFIED
// (91) stands apart from them but needs it too.
bool IsInputOffer(UINT code) {
  return (code >= 64 && code <= 69) || (code >= 72 && code <= 82) || code == IWN_MODIFIED;
}

// 0 means no latch in transientFlags. IWN_TABSCHANGED is deferrable as well, but its latch is in
// stateFlags and Store sets it.
WORD LatchOf(UINT code) {
  switch (code) {
    case IWN_ALIGNMENT: return kLatchAlignment;
    case IWN_SPACING: return kLatchSpacing;
    case IWN_CHARFORMAT: return kLatchCharFormat;
    case IWN_FONTFACE: return kLatchFontFace;
    case IWN_FONTSIZE: return kLatchFontSize;
    default: return 0;
  }
}

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }

// The status text keeps at most 79 characters; a longer text is cut there, before a surrogate
// pair that would be split.
void StoreStatusText(NotificationRecord& record, LONG_PTR text, LONG_PTR length) {
  size_t given = size_t(std::max<LONG_PTR>(length, 0));
  size_t n = std::min<size_t>(given, std::size(record.statusText) - 1);
  // Only a cut text can end in half a pair: with 100 characters given and a high surrogate at
  // index 78, n drops from 79 to 78.
  if (text && n < given && n > 0 && IsHighSurrogate(reinterpret_cast<const WCHAR*>(text)[n - 1])) --n;
  // With a null text the record's own characters stay, and only the terminator and the length are
  // set.
  if (text && n) std::memcpy(record.statusText, reinterpret_cast<const WCHAR*>(text), n * sizeof(WCHAR));
  record.statusText[n] = 0;
  record.textLength = WORD(n);
}

// Stores the code's values; false when the code is not to be sent now (latched, parked, gated).
bool Store(UINT code, EditState& state, const LONG_PTR (&v)[6]) {
  NotificationRecord& r = state.notification;
  bool deferred = state.stateFlags & kStateDeferred;
  // While deferred only a bit is kept, so repeated reports merge into one. The values of these
  // codes are never stored, even when the code is sent.
  if (WORD latch = LatchOf(code)) {
    if (!deferred) return true;
    state.transientFlags |= latch;
    return false;
  }
  if (IsInputOffer(code)) {
    if (!(state.modeFlags & kModeInputNotifications)) return false;
    // IWN_MODIFIED has no values, so the record keeps those of an earlier report.
    if (code != IWN_MODIFIED) {
      r.value = WORD(v[0]);
      r.longValue = LONG(v[1]);
    }
    return true;
  }
  switch (code) {
    case IWN_LOWRESOURCES: r.value = WORD(v[0]); break;
    case IWN_FIELDEDITDONE:
    case IWN_FIELDVALUE: r.pointerPayload = ULONG_PTR(v[0]); break;
    case IWN_HSCROLLED:
      r.horizontalPosition = WORD(v[0]);
      r.bandRight = WORD(v[1]);
      r.horizontalDelta = SHORT(v[2]);
      break;
    case IWN_KILLFOCUS:
    case IWN_SETFOCUS:
      r.value = WORD(v[0]);
      r.longValue = LONG(v[1]);
      break;
    case IWN_SETHSCROLLPOS: r.horizontalPosition = WORD(v[0]); break;
    case IWN_HSCROLLRANGE: r.horizontalRange = WORD(v[0]); break;
    case IWN_VSCROLLRANGE: r.verticalRange = WORD(v[0]); break;
    case IWN_SETVSCROLLPOS: r.verticalPosition = WORD(v[0]); break;
    case IWN_FIELDWIDTH: r.fieldWidth = WORD(v[0]); break;
    case IWN_TABSCHANGED:
      r.tabTable = ULONG_PTR(v[0]);
      if (deferred) {
        state.stateFlags |= kStateTabLatched;
        return false;
      }
      break;
    case IWN_VSCROLLED:
      r.verticalPosition = WORD(v[0]);
      r.bandBottom = WORD(v[1]);
      r.verticalDelta = SHORT(v[2]);
      break;
    case IWN_CARETPOSITION: state.modeFlags |= kModeSelectionChanged; break;
    case IWN_STATUSTEXT: StoreStatusText(r, v[0], v[1]); break;
    case IWN_ITEMINFO:
      r.itemKind = SHORT(v[0]);
      r.pointerPayload = ULONG_PTR(v[1]);
      r.textLength = WORD(v[2]);
      r.itemRunKind = WORD(v[3]);
      break;
    case IWN_TAGGEDLINE:
    case IWN_QUERYTAGGEDLINE:
      r.pointerPayload = ULONG_PTR(v[0]);
      r.textLength = WORD(v[1]);
      // The line number is the fifth value; the third and fourth are ignored for these codes.
      r.lineNumber = DWORD(v[4]);
      r.pairWord = 0;
      break;
    case IWN_PAGINATEPAGE:
    case IWN_PAGECHANGED: r.page = WORD(v[0]); break;
    default: break;
  }
  return true;
}

}  // namespace

LRESULT NotifyParent(HWND window, UINT code, EditState* state, LONG_PTR value1, LONG_PTR value2, LONG_PTR value3,
                     LONG_PTR value4, LONG_PTR value5, LONG_PTR value6) {
  const LONG_PTR values[6] = {value1, value2, value3, value4, value5, value6};
  if (state && code >= 16 && code <= 91 && !Store(code, *state, values)) return 0;
  HANDLE id = GetPropW(window, u"RTC_WindowID");
  if (!id) return 0;
  // An id of 5 with code 91 gives 0x005B0005.
  WPARAM wParam = WPARAM(LONG_PTR(LONG(MAKELONG(LOWORD(id), code))));
  return SendMessageW(GetParent(window), WM_COMMAND, wParam, LPARAM(window));
}

void MarkModified(HWND window, EditState* state) {
  // The modified bit is set after the send, so it is still clear while the parent handles the
  // report.
  if ((state->modeFlags & kModeInputNotifications) && !(state->stateFlags & kStateModified))
    NotifyParent(window, IWN_MODIFIED, state);
  state->stateFlags |= kStateModified;
}

}  // namespace richpane
