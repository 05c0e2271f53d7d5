/*
 * Each export looks up the control record of the container window and turns a plain call into
 * messages to the engine window; without a record it answers -1 and sends nothing. The text format
 * lives in the engine, and the record keeps only the pointer's name. Style, colour, alignment and
 * spacing need one or two messages. Paragraph indents take a longer way: the caret paragraph's tab
 * table is fetched as a copy, one entry is read or changed, and a setter sends the whole table
 * back. Margins travel as two packed pairs.
 */
#include "format_exports.h"

#include "control_record.h"
#include "layout/engine_message_ids.h"
#include "paragraph_attributes.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr WORD kHyperlinkCursorId = 16;
// IWM_SETCHARFORMAT carries style and colour together, so a call that changes one of them passes
// this or the next value for the other.
constexpr WPARAM kStyleUnchanged = 255;
constexpr LPARAM kColourUnchanged = -1;

// SendMessageW returns only after the engine has handled the message, so callers may pass
// addresses of their own locals in lParam.
LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

struct Pointer {
  std::u16string_view name;
  const WCHAR* cursor;  // a system cursor; null: the library's own hyperlink cursor
};
// Names are compared exactly, with the trailing "!", so the caller must upper-case them first.
const Pointer kPointers[] = {
    {u"ARROW!", IDC_ARROW},
    {u"BEAM!", IDC_IBEAM},
    {u"CROSS!", IDC_CROSS},
    {u"HOURGLASS!", IDC_WAIT},
    {u"IBEAM!", IDC_IBEAM},
    {u"ICON!", IDC_ARROW},
    {u"SIZE!", IDC_SIZEALL},
    {u"SIZENWSE!", IDC_SIZENWSE},
    {u"SIZENESW!", IDC_SIZENESW},
    {u"SIZEWE!", IDC_SIZEWE},
    {u"SIZENS!", IDC_SIZENS},
    {u"UPARROW!", IDC_UPARROW},
    {u"APPSTARTING!", IDC_APPSTARTING},
    {u"HELP!", IDC_HELP},
    {u"NO!", IDC_NO},
    {u"HYPERLINK!", nullptr},
};

HCURSOR CursorOf(const RtcControlRecord* r, std::u16string_view name) {
  for (const Pointer& p : kPointers)
    if (p.name == name)
      return p.cursor ? LoadCursorW(nullptr, p.cursor)
                      : LoadCursorW(r->libraryInstance, MAKEINTRESOURCEW(kHyperlinkCursorId));
  // An unknown name shows the arrow; RTC_SetCursor still records the name as it was given.
  return LoadCursorW(nullptr, IDC_ARROW);
}

// Bit `bit` of the caret style: 0 or 1.
LONG StyleBit(HWND container, BYTE bit) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  // The masked bit is folded to 1, because its own value would otherwise be the answer.
  return (Engine(r, IWM_GETTEXTSTYLE) & bit) ? 1 : 0;
}

// The low word of an engine answer.
LONG LowWordOf(HWND container, UINT message) {
  const RtcControlRecord* r = ControlRecordOf(container);
  return r ? LONG(LOWORD(Engine(r, message))) : -1;
}

// An engine setting with the host's value. 1.
LONG SetValue(HWND container, UINT message, LONG value) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  // The engine's answer is dropped: 1 only means that a record was found.
  Engine(r, message, WPARAM(value));
  return 1;
}

// The host's numbers for the indents. The table uses other entry types, which EntryKindOf looks
// up.
enum ParagraphKind : LONG { kRightIndent = 1, kLeftIndent = 2, kFirstLineIndent = 3 };

// The caret paragraph's tab table: a copy locked while the object lives, null when the engine
// gives none.
class ParagraphTable {
 public:
  explicit ParagraphTable(const RtcControlRecord* r) {
    if (Engine(r, IWM_GETPARAGRAPHTABS, 0, LPARAM(&block_)) && block_) table_ = static_cast<BYTE*>(GlobalLock(block_));
  }
  // The block belongs to this object once the engine has filled in the handle. It is freed even
  // when it could not be locked, and unlocked first when it was.
  ~ParagraphTable() {
    if (table_) GlobalUnlock(block_);
    if (block_) GlobalFree(block_);
  }
  ParagraphTable(const ParagraphTable&) = delete;
  ParagraphTable& operator=(const ParagraphTable&) = delete;
  BYTE* get() const { return table_; }

 private:
  HGLOBAL block_ = nullptr;
  BYTE* table_ = nullptr;
};

BYTE EntryKindOf(LONG kind) {
  switch (kind) {
    case kRightIndent: return kIndentRight;
    case kLeftIndent: return kIndentLeft;
    case kFirstLineIndent: return kIndentFirst;
    default: return 0xFF;
  }
}

// The first entry of the kind's type; the count when there is none.
size_t EntryOf(const BYTE* table, LONG kind) {
  const BYTE type = EntryKindOf(kind);
  size_t i = 0;
  while (i < table[0] && TabEntryAt(table, i).kind != type) ++i;
  // table[0] is the number of entries, so an answer equal to it means "not found" and must be
  // tested before it is used as an index.
  return i;
}

// The left indent a first-line entry at `at` is measured from: the last left indent before it,
// else the first one after it.
LONG LeftIndentFor(const BYTE* table, size_t at) {
  // `before` is overwritten by each match and ends as the last one; `after` is set once and stays
  // the first. With left indents 500 at entry 0 and 800 at entry 2, a first-line entry at 1 is
  // measured from 500.
  std::optional<LONG> before, after;
  for (size_t i = 0; i < table[0]; ++i) {
    const TabEntry e = TabEntryAt(table, i);
    if (e.kind != kIndentLeft) continue;
    if (i < at) before = e.unitPosition;
    else if (!after) after = e.unitPosition;
  }
  return before ? *before : after.value_or(0);
}

// The right indent is stored as a position from the left edge, so this width is needed to convert
// it both ways.
LONG TextWidth(const RtcControlRecord* r) { return LONG(LOWORD(Engine(r, IWM_GETTEXTSIZE))); }

// Keeps a margin in the 16 bits it is packed into.
WORD Margin16(LONG value) { return WORD(std::clamp<LONG>(value, 0, 0xFFFF)); }

}  // namespace

LONG WINAPI RTC_SetCursor(HWND container, const WCHAR* name) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  std::u16string upper(name ? name : u"ARROW!");
  for (WCHAR& c : upper) c = WCHAR(std::towupper(c));
  HCURSOR cursor = CursorOf(r, upper);
  WCHAR* copy = PoolCopy(r, upper.c_str());
  // The old name goes back to the pool before pointerName takes over the new copy, or it would
  // stay allocated.
  FreePoolText(r, &r->pointerName);
  r->pointerName.set(copy);
  Engine(r, IWM_SETMOUSECURSOR, WPARAM(cursor));
  return 1;
}

LONG WINAPI RTC_GetTextBold(HWND container) { return StyleBit(container, kStyleBold); }
LONG WINAPI RTC_GetTextUnderline(HWND container) { return StyleBit(container, kStyleUnderline); }
LONG WINAPI RTC_GetTextItalic(HWND container) { return StyleBit(container, kStyleItalic); }
LONG WINAPI RTC_GetTextStrikeOut(HWND container) { return StyleBit(container, kStyleStrikeOut); }
LONG WINAPI RTC_GetTextSubscript(HWND container) { return StyleBit(container, kStyleLowered); }
LONG WINAPI RTC_GetTextSuperscript(HWND container) { return StyleBit(container, kStyleRaised); }

COLORREF WINAPI RTC_GetTextColor(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return COLORREF(-1);
  Engine(r, IWM_GETTEXTCOLOR);
  // Zeroed, so a description the engine does not fill in reads as colour 0, black.
  CharFormat format{};
  Engine(r, IWM_GETSCREENFONTDESC, kCaretFont, LPARAM(&format));
  return format.colour;
}

LONG WINAPI RTC_SetTextColor(HWND container, COLORREF colour) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  Engine(r, IWM_SETCHARFORMAT, kStyleUnchanged, LPARAM(colour));
  return 1;
}

LONG WINAPI RTC_SetTextStyle(HWND container, LONG bold, LONG underline, LONG subscript, LONG superscript, LONG italic,
                             LONG strikeOut) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const struct {
    LONG on;
    BYTE bit;
  } styles[] = {{bold, kStyleBold},          {underline, kStyleUnderline}, {subscript, kStyleLowered},
                {superscript, kStyleRaised}, {italic, kStyleItalic},       {strikeOut, kStyleStrikeOut}};
  // Built up from zero, so a style whose argument is 0 is cleared, not left alone.
  BYTE bits = 0;
  for (const auto& s : styles)
    if (s.on) bits |= s.bit;
  Engine(r, IWM_SETCHARFORMAT, bits, kColourUnchanged);
  return 1;
}

LONG WINAPI RTC_GetAlignment(HWND container) { return LowWordOf(container, IWM_GETALIGNMENT); }
LONG WINAPI RTC_SetAlignment(HWND container, LONG alignment) {
  return SetValue(container, IWM_SETALIGNMENT, alignment);
}
LONG WINAPI RTC_GetSpacing(HWND container) { return LowWordOf(container, IWM_GETSPACING); }
LONG WINAPI RTC_SetSpacing(HWND container, LONG spacing) { return SetValue(container, IWM_SETSPACING, spacing); }

LONG WINAPI RTC_GetParagraphSetting(HWND container, LONG kind) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const LONG width = TextWidth(r);
  const ParagraphTable copy(r);
  const BYTE* table = copy.get();
  if (!table) return 0;
  const size_t at = EntryOf(table, kind);
  // A missing entry reads the same as an indent of 0.
  if (at == table[0]) return 0;
  const LONG position = TabEntryAt(table, at).unitPosition;
  switch (kind) {
    // With a width of 6000, a stored position of 5500 is a right indent of 500. A first line at
    // 900 with a left indent of 600 answers 300; a hanging one is negative.
    case kRightIndent: return width - position;
    case kFirstLineIndent: return position - LeftIndentFor(table, at);
    default: return position;
  }
}

LONG WINAPI RTC_SetParagraphSetting(HWND container, LONG kind, LONG value) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const LONG width = TextWidth(r);
  const ParagraphTable copy(r);
  BYTE* table = copy.get();
  if (!table) return 1;
  const size_t at = EntryOf(table, kind);
  // Without an entry of this kind none is added, and the table goes back unchanged.
  if (at < table[0]) {
    TabEntry e = TabEntryAt(table, at);
    e.unitPosition = kind == kRightIndent       ? width - value
                     : kind == kFirstLineIndent ? value + LeftIndentFor(table, at)
                                                : value;
    SetTabEntry(table, at, e);
  }
  // The engine gets the locked address, not the handle, so `copy` has to live until this call
  // returns.
  Engine(r, IWM_SETPARAGRAPHTABS, 0, LPARAM(table));
  return 1;
}

LONG WINAPI RTC_GetMargins(HWND container, LONG* margins) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  // The engine pairs left with top and right with bottom, low word first, while the host's array
  // runs left, right, top, bottom. The array must have room for four values.
  const DWORD leftTop = DWORD(Engine(r, IWM_GETMARGINS));
  const DWORD rightBottom = DWORD(Engine(r, IWM_GETRIGHTBOTTOMMARGINS));
  margins[0] = LOWORD(leftTop);
  margins[1] = LOWORD(rightBottom);
  margins[2] = HIWORD(leftTop);
  margins[3] = HIWORD(rightBottom);
  return margins[3];
}

LONG WINAPI RTC_SetMargins(HWND container, const LONG* margins) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const DWORD offset = DWORD(Engine(r, IWM_GETPRINTINGOFFSET));
  // The offset's words are read as signed, so a negative offset cannot turn into a huge minimum.
  // With an offset of 250, a left margin of 100 becomes 250; 70000 ends at 65535.
  const WORD left = Margin16(std::max<LONG>(margins[0], SHORT(LOWORD(offset))));
  const WORD top = Margin16(std::max<LONG>(margins[2], SHORT(HIWORD(offset))));
  Engine(r, IWM_SETMARGINS, 0, LPARAM(DWORD(top) << 16 | left));
  // Right and bottom are only clamped, not compared with the offset. The engine's answer to this
  // second message is the result.
  return LONG(
      Engine(r, IWM_SETRIGHTBOTTOMMARGINS, 0, LPARAM(DWORD(Margin16(margins[3])) << 16 | Margin16(margins[1]))));
}

}  // namespace richpane
