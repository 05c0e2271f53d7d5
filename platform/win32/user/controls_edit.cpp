// The EDIT class: single-line and multi-line text with a caret and a selection, keyboard and
// mouse editing, limits, the case and number styles, read-only and password styles, one level
// of undo, the clipboard, scrolling (and the vertical scroll bar), and the EN_ notifications.
#include "controls_internal.h"

#include "win32/memory.h"
#include "win32/strings.h"

#include <algorithm>
#include <cstring>

namespace qv::user::controls {
namespace {

// Starting value of Edit::limit, counted in UTF-16 code units as text.size() counts them.
// EM_LIMITTEXT replaces it for one window.
constexpr size_t kDefaultLimit = 30000;
constexpr int kMargin = 1;

// State of one edit window, held from WM_NCCREATE to WM_NCDESTROY. Input handlers turn keys and
// mouse points into indexes into text and pass them to Select or Replace, which update the state,
// scroll the caret into view and ask for a repaint. Line breaks are not stored: Lines works them
// out from text, font, style and formatting rectangle whenever they are needed. The indexes must
// stay at or below text.size(), so code that swaps or replaces text has to set them too.
struct Edit {
  HFONT font = nullptr;
  std::u16string text;
  // Selection ends in UTF-16 code units. The anchor stays put while the caret moves, so the anchor
  // may be the larger one; SelStart and SelEnd put them in order. Equal values mean an empty
  // selection.
  size_t anchor = 0, caret = 0;
  size_t limit = kDefaultLimit;
  bool modified = false, focused = false, tracking = false;
  // Zero means the text is shown as it is. Any other value is drawn and measured in place of each
  // character, and it also blocks copying.
  WCHAR password = 0;
  int xOffset = 0;  // pixels scrolled to the left
  int topLine = 0;  // multi-line: first visible line
  // Used only while formatSet is true. Otherwise FormatRect derives the rectangle from the current
  // client area, so it follows a resize by itself.
  RECT format{};    // the formatting rectangle, client coordinates
  bool formatSet = false;
  bool vscroll = false;  // created with the bar: hiding it when unneeded takes its style bit away
  // one level of undo
  bool canUndo = false;
  // The state before the last undoable change. Undo swaps it with the live text and selection
  // instead of discarding it.
  std::u16string undoText;
  size_t undoAnchor = 0, undoCaret = 0;
};

LONG Style(HWND hwnd) { return GetWindowLongW(hwnd, GWL_STYLE); }
bool Multi(HWND hwnd) { return Style(hwnd) & ES_MULTILINE; }
size_t SelStart(const Edit& e) { return std::min(e.anchor, e.caret); }
size_t SelEnd(const Edit& e) { return std::max(e.anchor, e.caret); }

// Drawing, hit testing, wrapping and scrolling all start from this rectangle, which keeps them in
// agreement. The std::max keeps the right edge from falling left of the left edge in a very narrow
// window.
RECT FormatRect(HWND hwnd, const Edit& e) {
  if (e.formatSet) return e.format;
  RECT r;
  GetClientRect(hwnd, &r);
  r.left += kMargin;
  r.right = std::max(r.left, r.right - kMargin);
  return r;
}

// Lines as [start, end) ranges of the text; a single-line edit has one. A multi-line edit
// without ES_AUTOHSCROLL also breaks a line that is wider than its formatting rectangle, after
// the last space that fits (or inside a word that alone is too wide).
struct Line {
  size_t start, end;
};

// Finds the last line whose start is not beyond index. With lines [0,3) and [3,7), index 3 belongs
// to the second one, so a caret at a wrap point shows at the start of the lower line. An index
// between CR and LF counts to the line before the break. The list must not be empty, or size() - 1
// would wrap around; Lines guarantees at least one entry.
size_t LineOf(const std::vector<Line>& lines, size_t index) {
  for (size_t l = 0; l + 1 < lines.size(); ++l)
    if (index < lines[l + 1].start) return l;
  return lines.size() - 1;
}

// Measuring and painting both take their text from here, so password characters get the same
// widths in both. The length is unchanged, which keeps indexes valid for the masked text. It needs
// from <= to, as to - from is unsigned.
std::u16string Shown(const Edit& e, size_t from, size_t to) {
  if (e.password) return std::u16string(to - from, e.password);
  return e.text.substr(from, to - from);
}

// Holds a window DC with the control's font selected for as long as measuring lasts. The members
// are initialised in the order they are declared, so dc_ must stay before old_, whose initialiser
// selects the font into it.
class MeasureDc {
 public:
  MeasureDc(HWND hwnd, HFONT font) : hwnd_(hwnd), dc_(GetDC(hwnd)), old_(SelectObject(dc_, DrawingFont(font))) {}
  ~MeasureDc() {
    // The previous font goes back in before the DC is released, so the control's font is not left
    // selected in it.
    SelectObject(dc_, old_);
    ReleaseDC(hwnd_, dc_);
  }
  // A copy would restore the font and release the same DC a second time.
  MeasureDc(const MeasureDc&) = delete;
  MeasureDc& operator=(const MeasureDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ old_;
};

// Appends the display lines of one paragraph [start, end), which holds no CR LF. An empty
// paragraph still yields one empty line, so blank lines take up a row and can hold the caret.
void Wrap(HWND hwnd, const Edit& e, size_t start, size_t end, std::vector<Line>& lines) {
  if (Style(hwnd) & ES_AUTOHSCROLL) {
    lines.push_back(Line{start, end});
    return;
  }
  MeasureDc m(hwnd, e.font);
  RECT f = FormatRect(hwnd, e);
  // At least one pixel, so that a formatting rectangle without width still gives a usable limit.
  int width = std::max(1, int(f.right - f.left));
  while (true) {
    int x = 0;
    size_t i = start, space = 0;
    for (; i < end; ++i) {
      // Adds up the widths of single characters, as CharFromPos does, so a wrap point and a hit
      // test on the same line use the same sums.
      x += TextWidth(m.dc(), Shown(e, i, i + 1));
      if (x > width) break;
      if (e.text[i] == u' ') space = i + 1;
    }
    if (i >= end) break;
    // With 10-pixel characters and a width of 50, "ab cdef" overflows at index 5; the last space
    // ended at 3, so the lines are [0,3) and [3,7). "abcdefg" has no space and is cut at 5. When
    // even the first character is too wide, i equals start, and start + 1 makes sure the loop
    // advances.
    size_t cut = space > start ? space : std::max(i, start + 1);
    lines.push_back(Line{start, cut});
    start = cut;
  }
  lines.push_back(Line{start, end});
}

void Wrap(HWND hwnd, const Edit& e, size_t start, size_t end, std::vector<Line>& lines);

// Splits at CR LF pairs and hands each paragraph to Wrap. The pair itself lies in no line's range:
// "ab\r\ncd" gives [0,2) and [4,6). A CR or LF alone does not break a line. The whole text is
// measured anew on each call when wrapping is on, so a caller that needs several answers should
// keep the result.
std::vector<Line> Lines(HWND hwnd, const Edit& e) {
  std::vector<Line> lines;
  if (!Multi(hwnd)) return {Line{0, e.text.size()}};
  size_t start = 0;
  // Written as i + 1 < size() because size() - 1 would wrap around for empty text.
  for (size_t i = 0; i + 1 < e.text.size(); ++i)
    if (e.text[i] == u'\r' && e.text[i + 1] == u'\n') {
      Wrap(hwnd, e, start, i, lines);
      start = i + 2;
      // Steps over the LF, as the loop's own increment only passes the CR.
      ++i;
    }
  // The text after the last break is a line too, even when empty; this is why the result has at
  // least one entry.
  Wrap(hwnd, e, start, e.text.size(), lines);
  return lines;
}

// The left edge of a line's text in client coordinates, for the alignment styles.
int LineLeft(HWND hwnd, const Edit& e, HDC dc, const Line& line) {
  RECT f = FormatRect(hwnd, e);
  int align = Style(hwnd) & (ES_CENTER | ES_RIGHT);
  if (!align) return f.left - e.xOffset;
  int width = TextWidth(dc, Shown(e, line.start, line.end));
  // In a 200-pixel rectangle a 40-pixel line leaves 160 free: centring moves it by 80, right
  // alignment by 160. A line wider than the rectangle has nothing free and starts at the left
  // edge, where xOffset can scroll it.
  int free = std::max(0, int(f.right - f.left) - width);
  return f.left + (align == ES_CENTER ? free / 2 : free) - e.xOffset;
}

// Client position of the top left corner of a character, or of the end of the text when index
// equals its size. The result can lie outside the window; ScrollCaret depends on that to see how
// far it must scroll.
POINT PosFromChar(HWND hwnd, const Edit& e, size_t index) {
  MeasureDc m(hwnd, e.font);
  auto lines = Lines(hwnd, e);
  size_t l = LineOf(lines, index);
  int lh = LineHeight(hwnd, e.font);
  RECT f = FormatRect(hwnd, e);
  int x = LineLeft(hwnd, e, m.dc(), lines[l]) + TextWidth(m.dc(), Shown(e, lines[l].start, index));
  return POINT{x, f.top + (int(l) - e.topLine) * lh};
}

// The reverse of PosFromChar: picks the line from y, then walks along it adding character widths.
// Points beside or below the text give the nearest line end rather than an error.
size_t CharFromPos(HWND hwnd, const Edit& e, POINT pt) {
  MeasureDc m(hwnd, e.font);
  auto lines = Lines(hwnd, e);
  int lh = LineHeight(hwnd, e.font);
  RECT f = FormatRect(hwnd, e);
  int l = e.topLine + (pt.y - f.top) / lh;
  // Integer division rounds toward zero, so a point 5 pixels above the rectangle would still count
  // as the top line. Taking the line before it lets a drag above the edge scroll the text up.
  if (pt.y < f.top) l = e.topLine - 1;
  l = std::clamp(l, 0, int(lines.size()) - 1);
  const Line& line = lines[size_t(l)];
  int x = LineLeft(hwnd, e, m.dc(), line);
  for (size_t i = line.start; i < line.end; ++i) {
    int w = TextWidth(m.dc(), Shown(e, i, i + 1));
    // The boundary is the middle of the character: for one 8 pixels wide starting at x = 10,
    // points below 14 give the index before it and the others the index after it.
    if (pt.x < x + w / 2) return i;
    x += w;
  }
  return line.end;
}

int VisibleLines(HWND hwnd, const Edit& e) {
  RECT f = FormatRect(hwnd, e);
  // Counts whole lines, at least one, so that paging moves even in a window lower than a line of
  // text.
  return std::max(1, int(f.bottom - f.top) / LineHeight(hwnd, e.font));
}

void UpdateScrollBar(HWND hwnd, const Edit& e) {
  if (!Multi(hwnd) || !e.vscroll) return;
  // The range runs from 0 to the last line, with the visible lines as the page. When the page
  // covers the range, Windows hides the bar and clears WS_VSCROLL, which is why the test above
  // reads e.vscroll and not the style.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, int(Lines(hwnd, e).size()) - 1, UINT(VisibleLines(hwnd, e)), e.topLine, 0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void PlaceCaret(HWND hwnd, const Edit& e) {
  // The caret is shared by the windows of a thread, so without the focus this call would move
  // another window's caret.
  if (!e.focused) return;
  POINT p = PosFromChar(hwnd, e, e.caret);
  SetCaretPos(p.x, p.y);
}

// Scrolls so that the caret is in view.
void ScrollCaret(HWND hwnd, Edit& e) {
  RECT f = FormatRect(hwnd, e);
  if (Multi(hwnd)) {
    // The line is found before topLine changes; topLine then moves just far enough to bring that
    // line to the top or the bottom edge.
    int line = int(LineOf(Lines(hwnd, e), e.caret)), visible = VisibleLines(hwnd, e);
    int top = e.topLine;
    if (line < e.topLine) e.topLine = line;
    if (line >= e.topLine + visible) e.topLine = line - visible + 1;
    if (top != e.topLine) Notify(hwnd, EN_VSCROLL);
  }
  // Measured after the vertical step, and with the old xOffset still applied, so p.x shows how far
  // the caret is out of view.
  POINT p = PosFromChar(hwnd, e, e.caret);
  int before = e.xOffset;
  // Scrolls a quarter of the width further than needed, so that typing at the edge does not scroll
  // on each key. With a rectangle from 1 to 201 and the caret at -9, xOffset drops by 10 + 50,
  // which puts the caret at 51 unless xOffset reaches 0 first.
  if (p.x < f.left) e.xOffset -= f.left - p.x + (f.right - f.left) / 4;
  if (p.x >= f.right) e.xOffset += p.x - f.right + 1 + (f.right - f.left) / 4;
  e.xOffset = std::max(0, e.xOffset);
  if (before != e.xOffset) Notify(hwnd, EN_HSCROLL);
  UpdateScrollBar(hwnd, e);
  InvalidateRect(hwnd, nullptr, TRUE);
  // Comes last because the caret's position depends on both scroll values set above.
  PlaceCaret(hwnd, e);
}

void Select(HWND hwnd, Edit& e, size_t anchor, size_t caret) {
  // Clamped here, so callers may pass indexes beyond the end, as EM_SETSEL can.
  e.anchor = std::min(anchor, e.text.size());
  e.caret = std::min(caret, e.text.size());
  ScrollCaret(hwnd, e);
}

void Changed(HWND hwnd) {
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

// Hands the text to the default procedure, which keeps its own copy as the window's text. It calls
// DefWindowProcW directly, because sending WM_SETTEXT would come back to EditProc and reset the
// selection and the undo state. It must follow each change of e.text.
void KeepWindowText(HWND hwnd, const Edit& e) { DefWindowProcW(hwnd, WM_SETTEXT, 0, LPARAM(e.text.c_str())); }

// Replaces the selection, within the limit; EN_MAXTEXT when the text had to be cut.
void Replace(HWND hwnd, Edit& e, std::u16string s, bool undoable) {
  // A single-line edit takes the text up to the first line break. Without a break find_first_of
  // gives npos, and substr then keeps everything.
  if (!Multi(hwnd)) s = s.substr(0, s.find_first_of(u"\r\n"));
  size_t start = SelStart(e), end = SelEnd(e);
  // The selection is about to go, so its length counts as room. With a limit of 10, 8 characters
  // and 3 of them selected, 5 are kept and 5 may come in; a 7-character insertion is cut to 5 and
  // EN_MAXTEXT follows. Text already longer than the limit leaves no room, and the comparison
  // avoids an unsigned underflow.
  size_t kept = e.text.size() - (end - start);
  size_t room = e.limit > kept ? e.limit - kept : 0;
  bool cut = s.size() > room;
  if (cut) s.resize(room);
  // Nothing to insert and nothing to remove: the modified flag, the undo state and EN_CHANGE stay
  // out of it, but a refused insertion is still reported.
  if (s.empty() && start == end) {
    if (cut) Notify(hwnd, EN_MAXTEXT);
    return;
  }
  if (undoable) {
    // Saved before the replacement, together with the selection, so that Undo can bring back all
    // three.
    e.undoText = e.text;
    e.undoAnchor = e.anchor;
    e.undoCaret = e.caret;
    e.canUndo = true;
  }
  e.text.replace(start, end - start, s);
  e.anchor = e.caret = start + s.size();
  e.modified = true;
  // The window text, the selection and the scroll position are brought up to date before the
  // notifications, since the parent may query the control while handling them.
  KeepWindowText(hwnd, e);
  ScrollCaret(hwnd, e);
  Changed(hwnd);
  if (cut) Notify(hwnd, EN_MAXTEXT);
}

// Swapping makes the undone state the new undo state, so a second call redoes the change. canUndo
// therefore stays true.
void Undo(HWND hwnd, Edit& e) {
  if (!e.canUndo) return;
  std::swap(e.text, e.undoText);
  std::swap(e.anchor, e.undoAnchor);
  std::swap(e.caret, e.undoCaret);
  e.modified = true;
  KeepWindowText(hwnd, e);
  ScrollCaret(hwnd, e);
  Changed(hwnd);
}

bool Copy(HWND hwnd, const Edit& e) {
  // A password edit refuses to hand out its text, and an empty selection leaves the clipboard as
  // it was. WM_CUT deletes nothing when this returns false.
  if (e.password || SelStart(e) == SelEnd(e)) return false;
  std::u16string s = e.text.substr(SelStart(e), SelEnd(e) - SelStart(e));
  if (!OpenClipboard(hwnd)) return false;
  EmptyClipboard();
  // One extra character for the terminating zero that CF_UNICODETEXT requires.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (s.size() + 1) * sizeof(WCHAR));
  if (block) {
    auto* p = static_cast<WCHAR*>(GlobalLock(block));
    std::copy(s.begin(), s.end(), p);
    p[s.size()] = 0;
    GlobalUnlock(block);
    // After a successful SetClipboardData the system owns the block and it must not be freed here;
    // after a failed call it still belongs to us.
    if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
  return true;
}

void Paste(HWND hwnd, Edit& e) {
  if (!OpenClipboard(hwnd)) return;
  std::u16string s;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    size_t size = GlobalSize(block) / sizeof(WCHAR);
    if (auto* p = static_cast<const WCHAR*>(GlobalLock(block))) {
      // The block may be larger than the text, so the copy stops at the first zero; the upper
      // bound covers a block that has none.
      s.assign(p, std::find(p, p + size, WCHAR(0)));
      GlobalUnlock(block);
    }
  }
  // Closed before Replace, whose notifications run code in the parent that may want to open the
  // clipboard itself.
  CloseClipboard();
  if (!s.empty()) Replace(hwnd, e, s, true);
}

bool ReadOnly(HWND hwnd) { return Style(hwnd) & ES_READONLY; }

bool IsWordChar(WCHAR c) { return IsCharAlphaNumericW(c) || c == u'_'; }

// Skips what separates words, then the word itself: in "foo bar" the index goes from 7 to 4 and
// then to 0. WordRight works in the opposite order and lands on the start of the next word, from 0
// to 4.
size_t WordLeft(const Edit& e, size_t i) {
  while (i > 0 && !IsWordChar(e.text[i - 1])) --i;
  while (i > 0 && IsWordChar(e.text[i - 1])) --i;
  return i;
}
size_t WordRight(const Edit& e, size_t i) {
  while (i < e.text.size() && IsWordChar(e.text[i])) ++i;
  while (i < e.text.size() && !IsWordChar(e.text[i])) ++i;
  return i;
}

// The index one character left or right, stepping over a CR LF pair.
size_t Step(const Edit& e, size_t i, bool right) {
  if (right) {
    if (i >= e.text.size()) return i;
    // compare shortens the range at the end of the text, so the last character is handled without
    // a separate test. An i beyond the end would make it throw, which the check above rules out.
    return (e.text.compare(i, 2, u"\r\n") == 0) ? i + 2 : i + 1;
  }
  if (i == 0) return 0;
  return (i >= 2 && e.text.compare(i - 2, 2, u"\r\n") == 0) ? i - 2 : i - 1;
}

size_t Vertical(HWND hwnd, const Edit& e, int lines) {
  POINT p = PosFromChar(hwnd, e, e.caret);
  p.y += lines * LineHeight(hwnd, e.font);
  auto all = Lines(hwnd, e);
  int target = int(LineOf(all, e.caret)) + lines;
  // Moving above the first line goes to the start of the text, and moving below the last line to
  // its end.
  if (target < 0) return 0;
  if (target >= int(all.size())) return e.text.size();
  Edit shifted = e;
  shifted.topLine = e.topLine;
  return CharFromPos(hwnd, shifted, p);
}

void DeleteKey(HWND hwnd, Edit& e, bool backwards) {
  if (ReadOnly(hwnd)) return;
  if (SelStart(e) == SelEnd(e)) {
    size_t other = Step(e, e.caret, !backwards);
    if (other == e.caret) return;
    // With no selection, the character to delete is selected first, so Replace handles both cases.
    // A CR LF pair counts as one character through Step. At either end of the text there is
    // nothing to step over, and the key does nothing.
    e.anchor = other;
  }
  Replace(hwnd, e, u"", true);
}

void KeyDown(HWND hwnd, Edit& e, WPARAM key) {
  bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
  size_t to = e.caret;
  auto lines = Lines(hwnd, e);
  const Line& line = lines[LineOf(lines, e.caret)];
  switch (key) {
    case VK_LEFT:
      // With a selection and neither Shift nor Ctrl, the arrow only collapses it, to its left end
      // here and to its right end for VK_RIGHT. Otherwise the caret moves by a word with Ctrl or
      // by one character without.
      to = !shift && SelStart(e) != SelEnd(e) && !control ? SelStart(e)
           : control                                      ? WordLeft(e, e.caret)
                                                          : Step(e, e.caret, false);
      break;
    case VK_RIGHT:
      to = !shift && SelStart(e) != SelEnd(e) && !control ? SelEnd(e)
           : control                                      ? WordRight(e, e.caret)
                                                          : Step(e, e.caret, true);
      break;
    case VK_HOME: to = control ? 0 : line.start; break;
    case VK_END: to = control ? e.text.size() : line.end; break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!Multi(hwnd)) {
        // In a combo box the vertical keys work on the list, so the edit passes them to the combo
        // box. A plain single-line edit ignores them.
        if (IsComboChild(hwnd)) SendMessageW(GetParent(hwnd), WM_KEYDOWN, key, 0);
        return;
      }
      int page = VisibleLines(hwnd, e);
      int lines = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page;
      to = Vertical(hwnd, e, lines);
      break;
    }
    case VK_F4:
    case VK_RETURN:
    case VK_ESCAPE:
      if (IsComboChild(hwnd)) SendMessageW(GetParent(hwnd), WM_KEYDOWN, key, 0);
      // Enter inserts nothing here; the line break comes from the WM_CHAR that follows.
      return;
    case VK_DELETE:
      // Sent as a message rather than called directly, so that a procedure subclassing the control
      // sees it, and so that the read-only test under WM_CUT applies.
      if (shift) SendMessageW(hwnd, WM_CUT, 0, 0);
      else DeleteKey(hwnd, e, false);
      return;
    case VK_INSERT:
      if (control) SendMessageW(hwnd, WM_COPY, 0, 0);
      else if (shift) SendMessageW(hwnd, WM_PASTE, 0, 0);
      return;
    default: return;
  }
  // Shift keeps the anchor and so extends the selection; without it both ends go to the new place.
  // The cases that do not move the caret have returned before this.
  Select(hwnd, e, shift ? e.anchor : to, to);
}

WCHAR Filtered(HWND hwnd, WCHAR c) {
  LONG style = Style(hwnd);
  if (style & ES_LOWERCASE) return qv::text::ToLower(c);
  if (style & ES_UPPERCASE) return qv::text::ToUpper(c);
  return c;
}

// Receives control characters as well as printable ones: Ctrl with a letter arrives as the
// letter's number in the alphabet, so Ctrl+C is 3. These are handled before the read-only test
// because selecting and copying must work in a read-only edit.
void Char(HWND hwnd, Edit& e, WCHAR c) {
  switch (c) {
    case 0x01: Select(hwnd, e, 0, e.text.size()); return;  // Ctrl+A
    case 0x03: SendMessageW(hwnd, WM_COPY, 0, 0); return;
    case 0x16: SendMessageW(hwnd, WM_PASTE, 0, 0); return;
    case 0x18: SendMessageW(hwnd, WM_CUT, 0, 0); return;
    case 0x1A: SendMessageW(hwnd, WM_UNDO, 0, 0); return;
    case 0x08: DeleteKey(hwnd, e, true); return;
  }
  if (ReadOnly(hwnd)) {
    MessageBeep(0);
    return;
  }
  if (c == u'\r' || c == u'\n') {
    if (Multi(hwnd)) Replace(hwnd, e, u"\r\n", true);
    return;
  }
  if (c == u'\t') {
    if (Multi(hwnd)) Replace(hwnd, e, u"\t", true);
    return;
  }
  // Any control character without a meaning above is dropped, so it cannot end up in the text.
  if (c < 0x20) return;
  if ((Style(hwnd) & ES_NUMBER) && (c < u'0' || c > u'9')) {
    MessageBeep(0);
    return;
  }
  Replace(hwnd, e, std::u16string(1, Filtered(hwnd, c)), true);
}

// Draws one run and moves x past it by reference, so the next run of the line starts where this
// one ended. An empty selected run has a width of 0 and fills nothing.
void DrawRun(HDC dc, int& x, int y, int lh, const std::u16string& s, bool selected) {
  int w = TextWidth(dc, s);
  if (selected) {
    RECT r{x, y, x + w, y + lh};
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    TextOutW(dc, x, y, s.c_str(), int(s.size()));
    SetTextColor(dc, old);
  } else if (!s.empty()) {
    TextOutW(dc, x, y, s.c_str(), int(s.size()));
  }
  x += w;
}

void Paint(HWND hwnd, Edit& e) {
  Painting p(hwnd, e.font);
  HDC dc = p.dc();
  RECT client = p.client();
  // Read-only and disabled edits ask the parent for static colours, as Windows edit controls do.
  bool plain = ReadOnly(hwnd) || !IsWindowEnabled(hwnd);
  HBRUSH brush = ControlBrush(hwnd, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc);
  FillRect(dc, &client, brush);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  RECT f = FormatRect(hwnd, e);
  // Clips to the formatting rectangle, so that text scrolled sideways does not run into the
  // margins.
  IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
  int lh = LineHeight(hwnd, e.font);
  bool showSel = e.focused || (Style(hwnd) & ES_NOHIDESEL);
  // A hidden selection becomes the empty range 0 to 0, and the lines are then drawn without a
  // highlight.
  size_t s0 = showSel ? SelStart(e) : 0, s1 = showSel ? SelEnd(e) : 0;
  auto lines = Lines(hwnd, e);
  for (size_t l = size_t(std::max(0, e.topLine)); l < lines.size(); ++l) {
    int y = f.top + (int(l) - e.topLine) * lh;
    if (y >= f.bottom) break;
    const Line& line = lines[l];
    int x = LineLeft(hwnd, e, dc, line);
    // Cuts the selection to this line, giving three runs. For line [10,20) and selection 5 to 14,
    // a is 10 and b is 14: an empty run, a highlighted one from 10 to 14 and a plain one from 14
    // to 20. A line outside the selection gets a equal to b.
    size_t a = std::clamp(s0, line.start, line.end), b = std::clamp(s1, line.start, line.end);
    DrawRun(dc, x, y, lh, Shown(e, line.start, a), false);
    DrawRun(dc, x, y, lh, Shown(e, a, b), true);
    DrawRun(dc, x, y, lh, Shown(e, b, line.end), false);
  }
}

void Scroll(HWND hwnd, Edit& e, int lines) {
  int count = int(Lines(hwnd, e).size());
  // The last line may become the top one. ScrollAmount relies on this clamp, as SB_BOTTOM returns
  // the full line count.
  int top = std::clamp(e.topLine + lines, 0, std::max(0, count - 1));
  if (top == e.topLine) return;
  e.topLine = top;
  UpdateScrollBar(hwnd, e);
  InvalidateRect(hwnd, nullptr, TRUE);
  PlaceCaret(hwnd, e);
  Notify(hwnd, EN_VSCROLL);
}

int ScrollAmount(HWND hwnd, const Edit& e, WORD code, int thumb) {
  int page = VisibleLines(hwnd, e);
  switch (code) {
    case SB_LINEUP: return -1;
    case SB_LINEDOWN: return 1;
    case SB_PAGEUP: return -page;
    case SB_PAGEDOWN: return page;
    case SB_TOP: return -e.topLine;
    case SB_BOTTOM: return int(Lines(hwnd, e).size());
    case SB_THUMBTRACK:
    // The thumb gives an absolute line, while Scroll wants a distance from the current one.
    case SB_THUMBPOSITION: return thumb - e.topLine;
  }
  return 0;
}

UINT DialogCode(HWND hwnd, const MSG* msg) {
  UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  // a dropped combo box takes Enter and Escape to close its list
  if (IsComboChild(hwnd))
    return code |
           UINT(SendMessageW(GetParent(hwnd), WM_GETDLGCODE, msg ? msg->wParam : 0, LPARAM(msg)) & DLGC_WANTALLKEYS);
  if (Multi(hwnd) && msg && msg->message == WM_KEYDOWN) {
    // For Enter, a multi-line edit claims the key only with ES_WANTRETURN. Escape and Tab are left
    // to the dialog, which uses them to cancel and to move the focus.
    bool wantReturn = msg->wParam == VK_RETURN && (Style(hwnd) & ES_WANTRETURN);
    bool plainKey = msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE && msg->wParam != VK_TAB;
    if (wantReturn || plainKey) code |= DLGC_WANTALLKEYS;
  }
  return code;
}

LRESULT GetLine(HWND hwnd, const Edit& e, WPARAM line, LPWSTR buffer) {
  if (!buffer) return 0;
  // The caller passes the buffer's capacity in its first WORD. It has to be read before the text
  // overwrites it, and memcpy does so without regard to type or alignment. No terminating zero is
  // written; the result is the number of characters copied.
  WORD size;
  memcpy(&size, buffer, sizeof size);
  auto lines = Lines(hwnd, e);
  if (line >= lines.size()) return 0;
  size_t n = std::min<size_t>(size, lines[line].end - lines[line].start);
  std::copy_n(e.text.data() + lines[line].start, n, buffer);
  return LRESULT(n);
}

LRESULT EditMessage(HWND hwnd, Edit& e, UINT message, WPARAM wParam, LPARAM lParam) {
  auto lines = [&] { return Lines(hwnd, e); };
  switch (message) {
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(SelStart(e));
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(SelEnd(e));
      // The return value has 16 bits for each end, so larger positions are held at 0xFFFF; the two
      // pointers deliver the full values.
      return MAKELONG(std::min<size_t>(SelStart(e), 0xFFFF), std::min<size_t>(SelEnd(e), 0xFFFF));
    case EM_SETSEL: {
      int start = int(wParam), end = int(lParam);
      // A negative start removes the selection and leaves the caret in place; a negative end means
      // the end of the text. So 0 and -1 select everything.
      if (start < 0) Select(hwnd, e, e.caret, e.caret);
      else Select(hwnd, e, size_t(start), end < 0 ? e.text.size() : size_t(end));
      return 0;
    }
    case EM_REPLACESEL: Replace(hwnd, e, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", wParam != 0); return 0;
    case EM_LIMITTEXT:
      // Zero stands for the largest limit. A new limit does not shorten text that is already
      // there; it only restricts later calls of Replace.
      e.limit = wParam ? size_t(wParam) : Multi(hwnd) ? size_t(0xFFFFFFFF) : size_t(0x7FFFFFFE);
      return 0;
    case EM_GETLIMITTEXT: return LRESULT(e.limit);
    case EM_GETMODIFY: return e.modified;
    case EM_SETMODIFY: e.modified = wParam != 0; return 0;
    case EM_CANUNDO: return e.canUndo;
    case EM_UNDO:
    case WM_UNDO: Undo(hwnd, e); return e.canUndo;
    case EM_EMPTYUNDOBUFFER: e.canUndo = false; return 0;
    case EM_GETLINECOUNT: return LRESULT(lines().size());
    case EM_LINEINDEX: {
      auto all = lines();
      // -1 asks for the line with the caret.
      size_t l = int(wParam) < 0 ? LineOf(all, e.caret) : size_t(wParam);
      return l < all.size() ? LRESULT(all[l].start) : -1;
    }
    case EM_LINELENGTH: {
      auto all = lines();
      size_t at = int(wParam) < 0 ? e.caret : size_t(wParam);
      const Line& l = all[LineOf(all, std::min(at, e.text.size()))];
      return LRESULT(l.end - l.start);
    }
    case EM_LINEFROMCHAR:
      return LRESULT(LineOf(lines(), int(wParam) < 0 ? e.caret : std::min(size_t(wParam), e.text.size())));
    case EM_GETLINE: return GetLine(hwnd, e, wParam, reinterpret_cast<LPWSTR>(lParam));
    case EM_GETFIRSTVISIBLELINE:
      if (Multi(hwnd)) return e.topLine;
      // A single-line edit answers with the first visible character instead of a line number.
      return LRESULT(CharFromPos(hwnd, e, POINT{FormatRect(hwnd, e).left, FormatRect(hwnd, e).top}));
    case EM_LINESCROLL:
      if (Multi(hwnd)) Scroll(hwnd, e, int(lParam));
      return Multi(hwnd);
    case EM_SCROLL: {
      int before = e.topLine;
      // The current top line is passed as the thumb position, so a thumb code sent this way
      // scrolls by 0.
      Scroll(hwnd, e, ScrollAmount(hwnd, e, WORD(wParam), e.topLine));
      return MAKELONG(e.topLine - before, TRUE);
    }
    case EM_SCROLLCARET: ScrollCaret(hwnd, e); return TRUE;
    case EM_SETPASSWORDCHAR:
      e.password = WCHAR(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR: return e.password;
    case EM_SETREADONLY: {
      LONG style = Style(hwnd);
      SetWindowLongW(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect(hwnd, e);
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      e.formatSet = lParam != 0;
      if (lParam) e.format = *reinterpret_cast<const RECT*>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_POSFROMCHAR: {
      if (size_t(wParam) > e.text.size()) return -1;
      POINT p = PosFromChar(hwnd, e, size_t(wParam));
      return MAKELONG(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
      size_t i = CharFromPos(hwnd, e, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return MAKELONG(i, LineOf(lines(), i));
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Create(HWND hwnd, Edit& e, const CREATESTRUCTW* cs) {
  e.vscroll = cs->style & WS_VSCROLL;
  // The name in CREATESTRUCTW can be a resource number instead of a pointer, and then it must not
  // be read as a string.
  if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e.text = cs->lpszName;
  if (!(cs->style & ES_MULTILINE)) e.text = e.text.substr(0, e.text.find_first_of(u"\r\n"));
  if (cs->style & ES_PASSWORD) e.password = u'*';
  KeepWindowText(hwnd, e);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Edit* e = State<Edit>(hwnd);
  // Some messages arrive before WM_NCCREATE has attached the state, or after WM_NCDESTROY has
  // deleted it. They get the default handling, and the cases below may use e, apart from
  // WM_NCCREATE, where it is still null.
  if (!e && message != WM_NCCREATE) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE:
      Attach<Edit>(hwnd);
      NoteComboChild(hwnd);
      break;
    case WM_CREATE: Create(hwnd, *e, reinterpret_cast<CREATESTRUCTW*>(lParam)); return 0;
    // e is dangling after this, so the case must go on to DefWindowProcW without using it.
    case WM_NCDESTROY: Detach<Edit>(hwnd); break;
    case WM_GETDLGCODE: return DialogCode(hwnd, reinterpret_cast<const MSG*>(lParam));
    case WM_SETTEXT:
      e->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      if (!Multi(hwnd)) e->text = e->text.substr(0, e->text.find_first_of(u"\r\n"));
      // New text from outside starts fresh: caret at the start, no scrolling, unmodified and
      // nothing to undo. The limit is not applied here.
      e->anchor = e->caret = 0;
      e->xOffset = e->topLine = 0;
      e->modified = e->canUndo = false;
      KeepWindowText(hwnd, *e);
      ScrollCaret(hwnd, *e);
      Changed(hwnd);
      return TRUE;
    case WM_GETTEXT: {
      if (!lParam || !wParam) return 0;
      size_t n = std::min<size_t>(e->text.size(), wParam - 1);
      std::copy_n(e->text.data(), n, reinterpret_cast<LPWSTR>(lParam));
      reinterpret_cast<LPWSTR>(lParam)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(e->text.size());
    case WM_SETFONT:
      e->font = HFONT(wParam);
      if (e->focused) {
        // The caret's height is fixed when it is created, so a new font needs a new caret.
        // CreateCaret makes it hidden, hence ShowCaret.
        CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd, e->font));
        ShowCaret(hwnd);
      }
      ScrollCaret(hwnd, *e);
      return 0;
    case WM_GETFONT: return LRESULT(e->font);
    case WM_SIZE: ScrollCaret(hwnd, *e); return 0;
    // Paint fills the whole client area itself, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *e); return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETFOCUS:
      e->focused = true;
      CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd, e->font));
      PlaceCaret(hwnd, *e);
      ShowCaret(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focused = false;
      DestroyCaret();
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: KeyDown(hwnd, *e, wParam); return 0;
    case WM_CHAR: Char(hwnd, *e, WCHAR(wParam)); return 0;
    case WM_LBUTTONDOWN: {
      // SetFocus delivers WM_SETFOCUS before it returns, so focused is already true and the caret
      // exists when Select places it.
      SetFocus(hwnd);
      size_t at = CharFromPos(hwnd, *e, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      Select(hwnd, *e, (wParam & MK_SHIFT) ? e->anchor : at, at);
      e->tracking = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e->tracking) {
        size_t at = CharFromPos(hwnd, *e, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (at != e->caret) Select(hwnd, *e, e->anchor, at);
      }
      return 0;
    case WM_LBUTTONUP:
      if (e->tracking) {
        e->tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      size_t at = CharFromPos(hwnd, *e, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      size_t from = at, to = at;
      while (from > 0 && IsWordChar(e->text[from - 1])) --from;
      while (to < e->text.size() && IsWordChar(e->text[to])) ++to;
      Select(hwnd, *e, from, to);
      return 0;
    }
    case WM_CAPTURECHANGED: e->tracking = false; return 0;
    case WM_VSCROLL: Scroll(hwnd, *e, ScrollAmount(hwnd, *e, LOWORD(wParam), HIWORD(wParam))); return 0;
    case WM_MOUSEWHEEL:
      if (!Multi(hwnd)) break;
      // The wheel turned away from the user gives a positive delta and moves up: 240 is two
      // notches, -2 * 3, so six lines up.
      Scroll(hwnd, *e, -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
      return 0;
    case WM_COPY: Copy(hwnd, *e); return 0;
    case WM_CUT:
      if (!ReadOnly(hwnd) && Copy(hwnd, *e)) Replace(hwnd, *e, u"", true);
      return 0;
    case WM_CLEAR:
      if (!ReadOnly(hwnd)) Replace(hwnd, *e, u"", true);
      return 0;
    case WM_PASTE:
      if (!ReadOnly(hwnd)) Paste(hwnd, *e);
      return 0;
  }
  if (message >= EM_GETSEL && message <= EM_CHARFROMPOS) return EditMessage(hwnd, *e, message, wParam, lParam);
  if (message == WM_UNDO) return EditMessage(hwnd, *e, message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterEdit() { RegisterControlClass(u"Edit", EditProc, CS_DBLCLKS, IDC_IBEAM); }

}  // namespace qv::user::controls
