// The tool button row: layout, the click rules of each row style, mouse and keyboard handling and
// painting. The window data is a movable local block whose handle sits in window extra bytes 0.
#include "tool_button_row.h"

#include "drawing.h"
#include "layout/view.h"
#include "qvbase.h"
#include "window_block.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace richpane {

namespace {

// The row owns the label but not the two bitmaps: FreeRowParts frees labels and leaves the images
// to whoever supplied them.
struct ToolButton {
  RECT rect;
  WORD state;
  HBITMAP image;
  HBITMAP disabledImage;
  HLOCAL label;  // own copy of the text, movable
  WORD imagePlacement;
  WORD labelPlacement;
};

// A block of variable length: BuildRow allocates the fields before buttons plus one ToolButton for
// each button. It must not be copied or sized with sizeof, which counts a single button.
struct ToolButtonRowData {
  WORD style;
  int count;
  int focus;            // -1 none
  // The button that takes the mark when the focus returns without an arrow or Tab key held down.
  int rememberedFocus;  // -1 none
  // The value of pressed before the latest accepted click. UndoPress and OnLeftUp need it to go
  // back when the pointer leaves the button.
  int previousPressed;
  // The button clicked last, or -1. It is not proof of a pressed look: a toggle clicked off stays
  // here while its TBB_PRESSED bit is clear.
  int pressed;
  WORD buttonWidth, buttonHeight;
  HFONT font;
  // Set while the button is held and the pointer is off it, so that crossing the edge undoes or
  // redoes the press once and not at each mouse move.
  int movedOut;
  // Written for TBRS_OPTIONALRADIO rows alone, where the earlier button may have been up already
  // and must then stay up on undo.
  int keptState;  // state of the button pressed before the current click
  int columns, rows;
  int spaceDown;  // a push row's button went down by Space
  ToolButton buttons[1];
};

constexpr COLORREF kGrey = RGB(128, 128, 128);

// ---- layout

// Looks for a grid whose cells are close to 5:4.
void FillGrid(int W, int H, int N, ButtonGrid& grid) {
  if (N <= 0 || H <= 0) return;
  int per = W / N;
  // Ratios are width over height times 100, so 5:4 is 125. For 6 buttons in 300 by 100, one line
  // gives cells 50 wide and 100 high, a ratio of 5000 / 100 = 50.
  long long A = (long long)per * 100;
  int b = 1;
  long long c = A / H;
  while (c < 125) {
    long long d = c;
    // More lines than pixels would make the next division one by zero. Returning here leaves the
    // rectangles empty.
    if (H / b == 0) return;
    c = (A * b) / (H / b);
    if (c > 125) {
      if (125 - d >= c - 125) ++b;
      break;
    }
    ++b;
    if (N / b < 1 || (N / b == 1 && N % b == 0)) break;
  }
  int columns = N / b + (N % b ? 1 : 0);
  int rows = N / columns + (N % b > 1 ? 1 : 0);
  grid.columns = columns;
  grid.rows = rows;
  int cw = (W - 2) / columns, ch = (H - 2) / rows;
  for (int k = 0; k < N; ++k) {
    int i = k / columns, j = k % columns;
    // Cells 100 wide give buttons from 2 to 99 and from 102 to 199. The gap of 3 leaves room for
    // the one-pixel ring that Outer adds on each side without neighbours overlapping.
    grid.rects[k] = RECT{j * cw + 2, i * ch + 2, (j + 1) * cw - 1, (i + 1) * ch - 1};
  }
}

// Spreads buttons of the given size over the window.
void FixedGrid(int W, int H, int N, int bw, int bh, ButtonGrid& grid) {
  if (N <= 0) return;
  // The spare width less the spare height with all buttons in one line. A negative value means the
  // line is tighter across than down, so more lines are tried. For 6 buttons of 40 by 30 in 200 by
  // 100 this is 30 + 200 - 240 - 100 = -110.
  long long e = (long long)bh + W - (long long)N * bw - H;
  int d = 2;
  while (e < 0) {
    long long f = (long long)bh * d + W - (long long)bw * (N / d) - H;
    // Here f is the same difference for d lines. The new count is taken while it is still not
    // positive, or when it lies at least as near to zero as the last one. In the example d = 2
    // gives 60 + 200 - 120 - 100 = 40, nearer than -110, so d becomes 3.
    if (f <= 0 || -e >= f) ++d;
    if (N / d < 1) break;
    if (N / d == 1 && N % d == 0) {
      ++d;
      break;
    }
    e = f;
  }
  // The loop leaves d one above the chosen number of lines; the example ends with 2 lines of 3
  // columns.
  int lines = d - 1;
  int columns = N / lines + (N % lines ? 1 : 0);
  int rows = columns ? N / columns + (N % lines ? 1 : 0) : 0;
  grid.columns = columns;
  grid.rows = rows;
  if (columns == 0 || rows == 0) return;
  // The space left over is shared equally between the buttons and the window edges: (200 - 120) /
  // 4 = 20 across and (100 - 60) / 3 = 13 down in the example.
  int gx = (W - columns * bw) / (columns + 1), gy = (H - rows * bh) / (rows + 1);
  for (int k = 0; k < N; ++k) {
    int i = k / columns, j = k % columns;
    int x = gx + j * (bw + gx), y = gy + i * (bh + gy);
    // The rectangle is one pixel larger on each side than the given size, so the first button of
    // the example gets 19, 12, 61, 44.
    grid.rects[k] = RECT{x - 1, y - 1, x + bw + 1, y + bh + 1};
  }
}

// ---- the window data

using RowData = LockedBlock<ToolButtonRowData>;

// An index out of range answers false, so callers can pass -1 for no button without a check of
// their own.
bool Enabled(const ToolButtonRowData& d, int k) { return k >= 0 && k < d.count && (d.buttons[k].state & TBB_ENABLED); }
bool Pressed(const ToolButtonRowData& d, int k) { return k >= 0 && k < d.count && (d.buttons[k].state & TBB_PRESSED); }

// Null stands for an empty label as well as for a failed allocation. Longer text is cut to
// kButtonLabelUnits - 1 units. The caller owns the handle.
HLOCAL CopyLabel(const WCHAR* text) {
  if (!text || !*text) return nullptr;
  size_t length = std::min<size_t>(lstrlenW(text), kButtonLabelUnits - 1);
  HLOCAL copy = LocalAlloc(LMEM_MOVEABLE, (length + 1) * sizeof(WCHAR));
  if (!copy) return nullptr;
  auto* to = static_cast<WCHAR*>(LocalLock(copy));
  std::memcpy(to, text, length * sizeof(WCHAR));
  to[length] = 0;
  LocalUnlock(copy);
  return copy;
}

// Returns a copy so that the movable block is locked just for the moment of reading.
std::u16string LabelText(const ToolButton& b) {
  if (!b.label) return {};
  auto* text = static_cast<const WCHAR*>(LocalLock(b.label));
  std::u16string copy(text);
  LocalUnlock(b.label);
  return copy;
}

// The font is freed here even if it came through TBRM_SETFONT, since the row takes over that
// handle.
void FreeRowParts(ToolButtonRowData& d) {
  if (d.font) DeleteObject(d.font);
  for (int k = 0; k < d.count; ++k)
    if (d.buttons[k].label) LocalFree(d.buttons[k].label);
}

// A client rectangle starts at 0, 0, so right and bottom are the width and height. The rectangles
// must be renewed whenever the size changes, because hit testing and painting both rely on them.
void LayOut(HWND window, ToolButtonRowData& d) {
  RECT client;
  GetClientRect(window, &client);
  ButtonGrid grid = LayoutToolButtons(client.right, client.bottom, d.count, d.style, d.buttonWidth, d.buttonHeight);
  d.columns = grid.columns;
  d.rows = grid.rows;
  for (int k = 0; k < d.count; ++k) d.buttons[k].rect = grid.rects[k];
}

// Builds the data block from a create record (null: no buttons); null when it cannot be allocated.
HLOCAL BuildRow(HWND window, const BYTE* record) {
  // The count is a single byte, so a row has at most 255 buttons. The record continues with style,
  // width and height as two-byte values at offsets 2, 4 and 6, then the button specs from
  // kToolButtonRowHead on.
  int count = record ? record[0] : 0;
  HLOCAL handle = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT,
                             offsetof(ToolButtonRowData, buttons) + std::max(count, 1) * sizeof(ToolButton));
  if (!handle) return nullptr;
  auto& d = *static_cast<ToolButtonRowData*>(LocalLock(handle));
  d.count = count;
  // Zero is a valid button index, so the zeroed block needs -1 written here to mean none.
  d.focus = d.rememberedFocus = d.previousPressed = d.pressed = -1;
  if (record) {
    std::memcpy(&d.style, record + 2, 2);
    std::memcpy(&d.buttonWidth, record + 4, 2);
    std::memcpy(&d.buttonHeight, record + 6, 2);
  }
  for (int k = 0; k < count; ++k) {
    ToolButtonSpec given;
    std::memcpy(&given, record + kToolButtonRowHead + k * sizeof(ToolButtonSpec), sizeof given);
    ToolButton& b = d.buttons[k];
    b.state = given.state;
    b.image = given.image;
    b.disabledImage = given.disabledImage;
    // A label that fills its whole field has no terminator, and CopyLabel measures the text with
    // lstrlenW.
    given.label[kButtonLabelUnits - 1] = 0;
    b.label = CopyLabel(given.label);
    b.imagePlacement = given.imagePlacement;
    b.labelPlacement = given.labelPlacement;
    // If several buttons start pressed, the last one becomes the current button, while the others
    // keep their pressed bit.
    if (given.state & TBB_PRESSED) d.pressed = k;
  }
  d.font =
      CreateFontFromFields(-11, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, u"Tahoma");
  LayOut(window, d);
  LocalUnlock(handle);
  return handle;
}

// The handle in the window is cleared too, so a second call does nothing and later messages find
// no data.
void FreeRow(HWND window) {
  HLOCAL handle = WindowBlock(window);
  if (!handle) return;
  FreeRowParts(*static_cast<ToolButtonRowData*>(LocalLock(handle)));
  LocalUnlock(handle);
  LocalFree(handle);
  SetWindowLongPtrW(window, 0, 0);
}

// ---- repainting

RECT Outer(const RECT& r) { return RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}; }

// Only marks the area; the painting happens at the next UpdateWindow or WM_PAINT. The outer ring
// is included because the focus frame is drawn there.
void RepaintButton(HWND window, const ToolButtonRowData& d, int k) {
  if (k < 0 || k >= d.count) return;
  RECT r = Outer(d.buttons[k].rect);
  InvalidateRect(window, &r, TRUE);
}

// Repaints at once every button whose state differs from the copy taken before a change.
class StateWatch {
 public:
  // Declare it after the RowData it refers to: it is then destroyed first, while the block is
  // still locked and the reference is good.
  StateWatch(HWND window, const ToolButtonRowData& d) : window_(window), d_(d) {
    for (int k = 0; k < d.count; ++k) states_.push_back(d.buttons[k].state);
  }
  ~StateWatch() {
    for (int k = 0; k < d_.count && k < int(states_.size()); ++k)
      if (states_[k] != d_.buttons[k].state) RepaintButton(window_, d_, k);
    // Paints before the handler goes on, so a press is visible before the parent is told about the
    // click.
    UpdateWindow(window_);
  }
  StateWatch(const StateWatch&) = delete;
  StateWatch& operator=(const StateWatch&) = delete;

 private:
  HWND window_;
  const ToolButtonRowData& d_;
  std::vector<WORD> states_;
};

// ---- the click rules

void Flip(ToolButtonRowData& d, int k) {
  if (k < 0 || k >= d.count) return;
  // In a radio row the other enabled buttons come up before this one changes. A disabled button
  // that is pressed keeps its state. A row with none of the four styles never changes state on a
  // click.
  if (d.style & (TBRS_RADIO | TBRS_OPTIONALRADIO)) {
    for (int i = 0; i < d.count; ++i)
      if (i != k && (d.buttons[i].state & (TBB_PRESSED | TBB_ENABLED)) == (TBB_PRESSED | TBB_ENABLED))
        d.buttons[i].state &= ~TBB_PRESSED;
  } else if (!(d.style & (TBRS_TOGGLE | TBRS_PUSH))) {
    return;
  }
  // Toggling, not setting, is what lets UndoPress and RedoPress use the same function, and lets an
  // optional radio button be clicked off.
  d.buttons[k].state ^= TBB_PRESSED;
}

// Answers whether the click changed anything.
bool ClickButton(ToolButtonRowData& d, int k) {
  int previous = d.pressed, olderPrevious = d.previousPressed;
  d.previousPressed = previous;
  d.pressed = k;
  // A refused click puts both indexes back as they were. The button already current in a radio row
  // is refused, since toggling it would leave the row with nothing pressed.
  if (k < 0 || !Enabled(d, k) || ((d.style & TBRS_RADIO) && k == previous)) {
    d.pressed = previous;
    d.previousPressed = olderPrevious;
    return false;
  }
  // Must come before Flip, which clears the pressed bit of the earlier button.
  if ((d.style & TBRS_OPTIONALRADIO) && k != previous) d.keptState = previous >= 0 ? d.buttons[previous].state : 0;
  Flip(d, k);
  return true;
}

// The pointer left the current button during a click: the press is undone once.
void UndoPress(ToolButtonRowData& d) {
  // In a radio row, going from button 1 to button 3 is undone by flipping 1, which also releases
  // 3. An optional radio row does the same if button 1 had been down; if not, flipping 3 alone
  // restores it. Toggle and push rows just flip the current button back.
  int current = d.pressed, previous = d.previousPressed;
  if (d.style & TBRS_RADIO) {
    if (previous < 0) Flip(d, current);
    else if (previous != current) Flip(d, previous);
  } else if ((d.style & TBRS_OPTIONALRADIO) && previous != current && previous >= 0 && (d.keptState & TBB_PRESSED)) {
    Flip(d, previous);
  } else {
    Flip(d, current);
  }
}

void RedoPress(ToolButtonRowData& d) {
  // UndoPress changed nothing in this case, so a flip here would release the button.
  if ((d.style & TBRS_RADIO) && d.previousPressed == d.pressed) return;
  Flip(d, d.pressed);
}

// The message names the control, not the button. The pressed index must therefore still be valid
// while the parent handles it, as TBRM_GETPRESSED is how the row tells which button it was.
void NotifyClicked(HWND window) {
  SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), TBRN_CLICKED), LPARAM(window));
}

// ---- focus

int FirstEnabled(const ToolButtonRowData& d, int from, int step) {
  // The start may already be out of range, as with count - 1 in an empty row or the step past the
  // last button; the loop then does not run and -1 is returned.
  for (int k = from; k >= 0 && k < d.count; k += step)
    if (Enabled(d, k)) return k;
  return -1;
}

void MoveFocusMark(HWND window, ToolButtonRowData& d, int k) {
  if (d.focus == k) return;
  RepaintButton(window, d, d.focus);
  d.focus = k;
  RepaintButton(window, d, k);
  UpdateWindow(window);
}

// The keys held down tell how the focus arrived. Left or Down and plain Tab start at the first
// enabled button, Right or Up and Shift+Tab at the last one. Without such a key, as after a click,
// the remembered button is used.
void OnSetFocus(HWND window, ToolButtonRowData& d) {
  int k;
  bool fromArrow = false;
  if (GetKeyState(VK_LEFT) < 0 || GetKeyState(VK_DOWN) < 0) {
    k = FirstEnabled(d, 0, 1);
    fromArrow = true;
  } else if (GetKeyState(VK_RIGHT) < 0 || GetKeyState(VK_UP) < 0) {
    k = FirstEnabled(d, d.count - 1, -1);
    fromArrow = true;
  } else if (GetKeyState(VK_TAB) < 0) {
    k = GetKeyState(VK_SHIFT) < 0 ? FirstEnabled(d, d.count - 1, -1) : FirstEnabled(d, 0, 1);
  } else {
    k = d.rememberedFocus;
  }
  if (fromArrow && d.rememberedFocus < 0) d.rememberedFocus = k;
  // Resetting the mark makes MoveFocusMark repaint even if the same button is chosen again, as it
  // returns early when the index is unchanged.
  d.focus = -1;
  MoveFocusMark(window, d, k);
}

void OnKillFocus(HWND window, ToolButtonRowData& d) {
  if (d.focus >= 0) d.rememberedFocus = d.focus;
  MoveFocusMark(window, d, -1);
}

void OnTab(HWND window, ToolButtonRowData& d) {
  bool back = GetKeyState(VK_SHIFT) < 0;
  // The search does not wrap round: past the last enabled button, or before the first with Shift,
  // the focus goes on to the parent's next or previous tab stop.
  int next = d.focus < 0 ? -1 : FirstEnabled(d, d.focus + (back ? -1 : 1), back ? -1 : 1);
  if (next >= 0) {
    MoveFocusMark(window, d, next);
    return;
  }
  HWND parent = GetParent(window);
  HWND stop = GetNextDlgTabItem(parent, window, back);
  // With no other tab stop the function can return this same window, and then the focus stays on
  // the button it is on.
  if (stop && stop != window) SetFocus(stop);
}

// ---- mouse

int ButtonAt(const ToolButtonRowData& d, POINT p) {
  for (int k = 0; k < d.count; ++k)
    if (PtInRect(&d.buttons[k].rect, p)) return k;
  return -1;
}

// The halves are signed. With the mouse captured the pointer can be left of the window, and an x
// of -5 would otherwise be read as 65531.
POINT PointOf(LPARAM lParam) { return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}; }

void OnLeftDown(HWND window, LPARAM lParam) {
  RowData d(window);
  int k = ButtonAt(*d, PointOf(lParam));
  if (!Enabled(*d, k)) return;
  // Stored before SetFocus, because that call runs OnSetFocus before it returns, and OnSetFocus
  // takes the remembered button.
  d->rememberedFocus = k;
  if (GetFocus() != window) {
    d->focus = -1;
    SetFocus(window);
  }
  // The capture brings the moves and the release here even when the pointer is outside the window.
  // OnMouseMove and OnLeftUp also take it as the sign that the press began in this row.
  SetCapture(window);
  MoveFocusMark(window, *d, k);
  StateWatch watch(window, *d);
  d->movedOut = 0;
  ClickButton(*d, k);
}

void OnMouseMove(HWND window, WPARAM wParam, LPARAM lParam) {
  RowData d(window);
  if (!(wParam & MK_LBUTTON) || GetCapture() != window || d->pressed < 0) return;
  // The test uses the button that was clicked, so dragging onto a neighbour counts as leaving and
  // does not press the neighbour.
  bool inside = PtInRect(&d->buttons[d->pressed].rect, PointOf(lParam));
  StateWatch watch(window, *d);
  if (!inside && !d->movedOut) {
    d->movedOut = 1;
    UndoPress(*d);
  } else if (inside && d->movedOut) {
    d->movedOut = 0;
    RedoPress(*d);
  }
}

void OnLeftUp(HWND window, LPARAM lParam) {
  std::vector<int> clicked;
  bool push;
  {
    RowData d(window);
    if (GetCapture() != window) return;
    push = d->style & TBRS_PUSH;
    {
      StateWatch watch(window, *d);
      // A push button springs back on release. If the pointer had moved out, UndoPress has raised
      // it already.
      if (push && !d->movedOut && Pressed(*d, d->pressed) && Enabled(*d, d->pressed))
        d->buttons[d->pressed].state &= ~TBB_PRESSED;
    }
    ReleaseCapture();
    if (d->movedOut) {
      // The click was abandoned, so the earlier button becomes current again: pressed 3 and
      // previous 1 turn into 1 and 3, and the parent is not told.
      std::swap(d->pressed, d->previousPressed);
      d->movedOut = 0;
    } else {
      POINT p = PointOf(lParam);
      for (int k = 0; k < d->count; ++k)
        if (PtInRect(&d->buttons[k].rect, p)) clicked.push_back(k);
    }
  }
  // Sent after the block above has ended its lock, because the parent may answer by resetting or
  // destroying the row. For that reason the data is looked up again afterwards and tested.
  for (size_t i = 0; i < clicked.size(); ++i) NotifyClicked(window);
  if (push) {
    RowData d(window);
    if (d) d->pressed = -1;
  }
}

// ---- keyboard

void ClickByKey(HWND window, int k, bool notify) {
  {
    // The inner scope repaints the button and gives up this lock before the parent is notified.
    // The answer of ClickButton is not used, so pressing a radio button that is already down is
    // reported too.
    RowData d(window);
    StateWatch watch(window, *d);
    ClickButton(*d, k);
  }
  if (notify) NotifyClicked(window);
}

void OnKeyDown(HWND window, WPARAM key, LPARAM lParam) {
  RowData d(window);
  switch (key) {
    case VK_TAB: OnTab(window, *d); break;
    // The row asks for all keys in WM_GETDLGCODE, so the dialog does not see Escape and the row
    // must pass the cancel on itself. The same holds for Tab.
    case VK_ESCAPE: SendMessageW(GetParent(window), WM_COMMAND, IDCANCEL, 0); break;
    case VK_SPACE: {
      // Bit 30 is set when the key was already down, so holding Space gives one click and no
      // repeats.
      if ((lParam & 0x40000000) || d->focus < 0) break;
      int k = d->focus;
      bool push = d->style & TBRS_PUSH;
      // A push row reports its click when Space comes up, as with the mouse button; the other
      // styles report at once.
      d->spaceDown = push;
      ClickByKey(window, k, !push);
      break;
    }
    default: break;
  }
}

void OnSpaceUp(HWND window) {
  {
    RowData d(window);
    // Ignores a Space that was pressed elsewhere before the focus arrived, and the key up in rows
    // that are not push rows.
    if (!d->spaceDown) return;
    d->spaceDown = 0;
    StateWatch watch(window, *d);
    if (Pressed(*d, d->pressed)) d->buttons[d->pressed].state &= ~TBB_PRESSED;
  }
  NotifyClicked(window);
  RowData d(window);
  if (d) d->pressed = -1;
}

bool HasMnemonic(const std::u16string& label, WCHAR letter) {
  // The letter after the ampersand decides, without regard to case: "&Bold" answers to b and B. An
  // ampersand at the very end marks nothing.
  for (size_t i = 0; i + 1 < label.size(); ++i)
    if (label[i] == u'&' && std::towupper(label[i + 1]) == std::towupper(letter)) return true;
  return false;
}

void OnMnemonic(HWND window, WPARAM key) {
  int k = -1;
  {
    RowData d(window);
    // The first enabled button wins when two labels share a letter.
    for (int i = 0; i < d->count && k < 0; ++i)
      if (Enabled(*d, i) && HasMnemonic(LabelText(d->buttons[i]), WCHAR(key))) k = i;
    if (k < 0) return;
    if (d->focus < 0) {
      // As with a mouse click, the remembered button must be set before SetFocus runs OnSetFocus.
      d->rememberedFocus = k;
      SetFocus(window);
    }
    MoveFocusMark(window, *d, k);
  }
  ClickByKey(window, k, true);
}

// ---- messages

void SetLabels(HWND window, ToolButtonRowData& d, int index, const WCHAR* text) {
  for (int k = 0; k < d.count; ++k) {
    // Index -1 sets the text of every button. Each gets its own copy, so that each label can be
    // freed separately.
    if (index != -1 && k != index) continue;
    if (d.buttons[k].label) LocalFree(d.buttons[k].label);
    d.buttons[k].label = CopyLabel(text);
    RepaintButton(window, d, k);
  }
}

void Enable(HWND window, ToolButtonRowData& d, bool enable, int k) {
  if (k < 0 || k >= d.count) return;
  if (enable) d.buttons[k].state |= TBB_ENABLED;
  else d.buttons[k].state &= ~TBB_ENABLED;
  // The enabled bit is already clear here, so the search cannot find this button again. If no
  // other is enabled, the mark goes to -1.
  if (!enable && d.focus == k) MoveFocusMark(window, d, FirstEnabled(d, 0, 1));
  RepaintButton(window, d, k);
  UpdateWindow(window);
}

void Reset(HWND window, const BYTE* record) {
  // The old block is gone before the new one is built. If that allocation fails, 0 is stored and
  // the row goes on as a window without data.
  FreeRow(window);
  HLOCAL handle = BuildRow(window, record);
  SetWindowLongPtrW(window, 0, LONG_PTR(handle));
  InvalidateRect(window, nullptr, TRUE);
}

LRESULT OnRowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RowData d(window);
  switch (message) {
    case TBRM_SETLABEL: SetLabels(window, *d, int(wParam), reinterpret_cast<const WCHAR*>(lParam)); return 0;
    case TBRM_SETIMAGE:
      for (int k = 0; k < d->count; ++k)
        if (int(wParam) == -1 || int(wParam) == k) d->buttons[k].image = HBITMAP(lParam);
      return 0;
    case TBRM_GETPRESSED: return d->pressed;
    case TBRM_ISPRESSED: return Pressed(*d, int(wParam));
    case TBRM_SETPRESSED: {
      int k = int(wParam);
      // Nothing happens if the button is already in the wanted state. Otherwise it follows the
      // click rules without notifying the parent, so the current button of a radio row cannot be
      // released this way.
      if (k < 0 || k >= d->count || Pressed(*d, k) == (lParam != 0)) return 0;
      StateWatch watch(window, *d);
      ClickButton(*d, k);
      return 0;
    }
    case TBRM_SETFONT:
      // The row takes over the new font and deletes it later, so the sender must not delete it or
      // keep it for other use.
      if (d->font) DeleteObject(d->font);
      d->font = HFONT(wParam);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case TBRM_ENABLE: Enable(window, *d, wParam != 0, int(lParam)); return 0;
    default: return 0;
  }
}

// ---- painting

// Horizontal and vertical placement by TBP_ bits; later bits win (left, right, centre).
int PlaceAlong(WORD bits, WORD lowBit, WORD highBit, WORD centreBit, bool defaultLow, int low, int high, int size) {
  bool none = !(bits & (lowBit | highBit | centreBit));
  // With low 10, high 60 and size 20, the low bit gives 13, the high bit 37 and the centre bit 10
  // + 30 / 2 = 25. Without a bit, defaultLow chooses between 13 and 37.
  int at = none ? (defaultLow ? low + 3 : high - 3 - size) : low + 3;
  if (bits & lowBit) at = low + 3;
  if (bits & highBit) at = high - 3 - size;
  if (bits & centreBit) at = low + (high - low - size) / 2;
  return at;
}

// White left and top, grey right and bottom edges of r (or grey left and top when sunken).
void Edges(HDC dc, const RECT& r, COLORREF lightTopLeft, COLORREF bottomRight) {
  DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, lightTopLeft);
  DrawLine(dc, r.left, r.top, r.right, r.top, lightTopLeft);
  DrawLine(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, bottomRight);
  DrawLine(dc, r.left + 1, r.bottom - 1, r.right, r.bottom - 1, bottomRight);
}

void DrawButtonFrame(HDC dc, const RECT& rect, bool pressed, bool thick, COLORREF background) {
  FrameIn(dc, rect, 0, RGB(0, 0, 0));
  RECT inner = rect;
  InflateRect(&inner, -1, -1);
  // Clears a ring in the background colour before the edges are drawn. PaintButton draws the frame
  // last, so a label or image that reaches this far is covered.
  FrameIn(dc, inner, 0, background);
  if (!pressed) {
    Edges(dc, inner, RGB(255, 255, 255), kGrey);
    if (thick) {
      RECT second = inner;
      InflateRect(&second, -1, -1);
      Edges(dc, second, RGB(255, 255, 255), kGrey);
    }
    return;
  }
  DrawLine(dc, inner.left, inner.bottom - 1, inner.left, inner.top, kGrey);
  DrawLine(dc, inner.left, inner.top, inner.right, inner.top, kGrey);
  if (thick) {
    RECT further = rect;
    InflateRect(&further, -4, -4);
    FrameIn(dc, further, 0, background);
  }
}

RECT LabelRect(HDC dc, const ToolButton& b, const std::u16string& label) {
  const RECT& r = b.rect;
  // Text may wrap at half the button's width, which leaves the other half for the image. With
  // TBP_NOWRAP it is measured as a single line and may be wider.
  RECT measured{0, 0, (r.right - r.left) / 2, 0};
  UINT format = DT_CALCRECT | ((b.labelPlacement & TBP_NOWRAP) ? DT_SINGLELINE : DT_WORDBREAK);
  DrawTextW(dc, label.c_str(), int(label.size()), &measured, format);
  int w = measured.right - measured.left, h = measured.bottom - measured.top;
  // Without placement bits a label goes to the right and bottom, whereas an image goes to the left
  // and top, so the two stay apart by default.
  int x = PlaceAlong(b.labelPlacement, TBP_LEFT, TBP_RIGHT, TBP_HCENTER, false, r.left, r.right, w);
  int y = PlaceAlong(b.labelPlacement, TBP_TOP, TBP_BOTTOM, TBP_VCENTER, false, r.top, r.bottom, h);
  RECT placed{x, y, x + w, y + h}, clipped;
  // A label larger than the button is cut to it, which also keeps the focus rectangle inside.
  IntersectRect(&clipped, &placed, &r);
  return clipped;
}

RECT ImageRect(HBITMAP image, const ToolButton& b) {
  BITMAP bm{};
  // A button without an image, or with a handle that is no bitmap, gets an empty rectangle.
  if (!image || !GetObjectW(image, sizeof bm, &bm)) return RECT{};
  const RECT& r = b.rect;
  int x = PlaceAlong(b.imagePlacement, TBP_LEFT, TBP_RIGHT, TBP_HCENTER, true, r.left, r.right, bm.bmWidth);
  int y = PlaceAlong(b.imagePlacement, TBP_TOP, TBP_BOTTOM, TBP_VCENTER, true, r.top, r.bottom, bm.bmHeight);
  if (b.imagePlacement & TBP_VCENTER) ++y;
  return RECT{x, y, x + bm.bmWidth, y + bm.bmHeight};
}

void PaintButton(HDC dc, const ToolButtonRowData& d, int k, COLORREF background) {
  const ToolButton& b = d.buttons[k];
  bool pressed = b.state & TBB_PRESSED, enabled = b.state & TBB_ENABLED;
  // A pressed button draws its label and image two pixels lower and further right, so they seem to
  // move with it.
  int shift = pressed ? 2 : 0;
  std::u16string label = LabelText(b);
  RECT labelRect{};
  if (!label.empty()) {
    HGDIOBJ oldFont = SelectObject(dc, d.font);
    labelRect = LabelRect(dc, b, label);
    OffsetRect(&labelRect, shift, shift);
    SetTextColor(dc, enabled ? RGB(0, 0, 0) : kGrey);
    SetBkColor(dc, background);
    RECT drawn = labelRect;
    DrawTextW(dc, label.c_str(), int(label.size()), &drawn,
              DT_CENTER | DT_NOCLIP | ((b.labelPlacement & TBP_NOWRAP) ? DT_SINGLELINE : DT_WORDBREAK));
    // The row's font must not stay selected, since DeleteObject fails for a font that is still in
    // a device context.
    SelectObject(dc, oldFont);
  }
  HBITMAP image = enabled ? b.image : b.disabledImage;
  RECT imageRect = ImageRect(image, b);
  OffsetRect(&imageRect, shift, shift);
  DrawBitmapRop(dc, imageRect.left, imageRect.top, image, SRCCOPY);
  DrawButtonFrame(dc, b.rect, pressed, d.style & TBRS_THICK, background);
  if (k != d.focus) return;
  // Drawn one pixel outside the button, in the ring that RepaintButton and OnPaint count as part
  // of it.
  if ((d.style & TBRS_FOCUSFRAME) && enabled) FrameIn(dc, Outer(b.rect), 0, RGB(0, 0, 0));
  if (!(d.style & TBRS_NOFOCUSRECT)) {
    RECT focus = label.empty() ? imageRect : labelRect;
    DrawFocusRect(dc, &focus);
  }
}

void OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RowData d(window);
  if (d) {
    COLORREF background = ClassBackgroundColour(window);
    for (int k = 0; k < d->count; ++k) {
      // Tests the outer ring and not just the button, or a focus frame in the damaged area could
      // stay unpainted.
      RECT outer = Outer(d->buttons[k].rect), meet;
      if (IntersectRect(&meet, &outer, &ps.rcPaint)) PaintButton(dc, *d, k, background);
    }
  }
  EndPaint(window, &ps);
}

LRESULT OnCreate(HWND window, LPARAM lParam) {
  auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
  // An empty start ignores the create parameter; the buttons can be supplied later by TBRM_RESET.
  const BYTE* record = (create->style & TBRS_STARTEMPTY) ? nullptr : static_cast<const BYTE*>(create->lpCreateParams);
  HLOCAL handle = BuildRow(window, record);
  if (!handle) {
    DestroyWindow(window);
    return -1;
  }
  SetWindowLongPtrW(window, 0, LONG_PTR(handle));
  return 0;
}

}  // namespace

ButtonGrid LayoutToolButtons(int width, int height, int count, WORD style, int buttonWidth, int buttonHeight) {
  ButtonGrid grid;
  // The rectangles start empty and stay so if neither layout style is set or the grid gives up.
  // PtInRect finds no point in an empty rectangle, so such buttons cannot be clicked. TBRS_FILL
  // goes before TBRS_FIXEDSIZE.
  grid.rects.assign(size_t(std::max(count, 0)), RECT{});
  if (style & TBRS_FILL) FillGrid(width, height, count, grid);
  else if (style & TBRS_FIXEDSIZE) FixedGrid(width, height, count, buttonWidth, buttonHeight, grid);
  return grid;
}

LRESULT CALLBACK ToolButtonRowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return OnCreate(window, lParam);
  if (message == WM_NCDESTROY) {
    FreeRow(window);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // Handled before any lock on the block is taken here, because Reset frees that block and puts a
  // new one in its place.
  if (message == TBRM_RESET) {
    if (WindowBlock(window)) Reset(window, reinterpret_cast<const BYTE*>(lParam));
    return 0;
  }
  if (!WindowBlock(window)) {
    // Without validation the area would stay marked and Windows would keep sending WM_PAINT.
    if (message == WM_PAINT) ValidateRect(window, nullptr);
    return message == WM_PAINT || message >= WM_USER ? 0 : DefWindowProcW(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_SIZE: {
      RowData d(window);
      // With TBRS_NORELAYOUT the rectangles stay as they were when the row was built or reset.
      if (!(d->style & TBRS_NORELAYOUT)) LayOut(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_PAINT: OnPaint(window); return 0;
    case WM_SETFOCUS: {
      RowData d(window);
      OnSetFocus(window, *d);
      return 0;
    }
    case WM_KILLFOCUS: {
      RowData d(window);
      OnKillFocus(window, *d);
      return 0;
    }
    case WM_LBUTTONDOWN: OnLeftDown(window, lParam); return 0;
    case WM_MOUSEMOVE: OnMouseMove(window, wParam, lParam); return 0;
    case WM_LBUTTONUP: OnLeftUp(window, lParam); return 0;
    case WM_KEYDOWN: OnKeyDown(window, wParam, lParam); return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) OnSpaceUp(window);
      return 0;
    // Goes on to DefWindowProcW afterwards, so the system's own handling of Alt still takes place.
    case WM_SYSKEYUP: OnMnemonic(window, wParam); break;
    default:
      if (message >= TBRM_SETLABEL && message <= TBRM_ENABLE) return OnRowMessage(window, message, wParam, lParam);
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace richpane
