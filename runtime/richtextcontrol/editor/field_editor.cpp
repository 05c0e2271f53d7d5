// The in-place field editor. The child editor is an engine window of its own (sharing the main
// editor's heap); its text is loaded, edited and fetched only through the engine's messages, and a
// text that cannot be fetched is never stored over the field's value.
#include "field_editor.h"

#include "caret_format.h"
#include "cells.h"
#include "colour_table.h"
#include "downward.h"
#include "editing.h"
#include "engine_window.h"
#include "font_table.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/view.h"
#include "qvbase.h"
#include "runs.h"
#include "text_heap.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

// The last two bits are those engine_window.cpp reads as kStyleMinimal and kStyleSharedHeap. The
// second works only with a heap as the creation parameter, which EnsureEditor passes.
constexpr DWORD kEditorStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | 0x10 | 0x20;

CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }

// The input field under the caret.
struct CaretField {
  // These are copies, so they stay usable after the heap block is unlocked, but they go stale as
  // soon as the field is stored or the caret moves.
  CellPos run;
  RunRecord record;
  FieldRecord head;
  std::u16string own;
};

// Finds the run at the caret column and copies its field out. The result is false without a run,
// for a run that is no field or has no object, and when the block cannot be locked; out may then
// be partly filled.
bool FieldAtCaret(const EngineContext& ctx, CaretField* out) {
  WORD start = 0;
  if (!FindRunAtPosition(ctx.document, ctx.heap, CaretLine(ctx.state), ctx.state->caretColumn, &start, &out->run))
    return false;
  out->record = ReadRunUnlocked(ctx.document, ctx.heap, out->run);
  if (out->record.kind < kRunFirstField || !out->record.Object()) return false;
  const auto* bytes = static_cast<const BYTE*>(TextHeapLock(ctx.heap, out->record.Object()));
  if (!bytes) return false;
  std::memcpy(&out->head, bytes, sizeof out->head);
  // The field's own text follows the fixed record directly and is measured by textLength, so no
  // terminator is relied on.
  out->own.assign(reinterpret_cast<const WCHAR*>(bytes + sizeof(FieldRecord)), out->head.textLength);
  TextHeapUnlock(ctx.heap, out->record.Object());
  return true;
}

// A missing value and one that cannot be locked both read as empty text.
std::u16string TableValue(const EngineContext& ctx, WORD id) {
  TextHandle value = FieldValueById(ctx.document, ctx.state, id);
  const auto* text = value ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, value)) : nullptr;
  if (!text) return {};
  std::u16string copy(text);
  TextHeapUnlock(ctx.heap, value);
  return copy;
}

// The text the field shows stored: its table value or its own text.
std::u16string StoredText(const EngineContext& ctx, const CaretField& f) {
  // For a bound field the run's kind is also the id under which its value stands in the table.
  return (f.head.attributes & kFieldBound) ? TableValue(ctx, f.record.kind) : f.own;
}

// Without a carriage return, find gives npos and the whole text is returned; "a\rb" gives "a".
std::u16string FirstLineOf(const std::u16string& text) { return text.substr(0, text.find(u'\r')); }

std::u16string Number(BYTE n) {
  std::u16string text;
  for (char c : std::to_string(n)) text.push_back(WCHAR(c));
  return text;
}

// A new movable block holding the text and its terminator.
HGLOBAL NewBlock(const std::u16string& text) {
  // One character more than the text, for the terminator: "abc" takes 4 WCHARs. The caller owns
  // the block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  auto* chars = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr;
  if (!chars) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  text.copy(chars, text.size());
  chars[text.size()] = 0;
  GlobalUnlock(block);
  return block;
}

// Copies up to the first zero character and leaves the block to its owner; a null handle gives
// empty text.
std::u16string BlockText(HGLOBAL block) {
  const auto* chars = block ? static_cast<const WCHAR*>(GlobalLock(block)) : nullptr;
  if (!chars) return {};
  std::u16string text(chars);
  GlobalUnlock(block);
  return text;
}

// The editor is created once, hidden and without size, and then serves one field after another
// until FreeDocumentStore destroys it and clears the handle.
HWND EnsureEditor(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (s->fieldEditor) return s->fieldEditor;
  HINSTANCE instance = HINSTANCE(GetWindowLongPtrW(ctx.window, GWLP_HINSTANCE));
  HWND editor = CreateWindowExW(0, u"QV80ProtectEdit", u"", kEditorStyle, 0, 0, 0, 0, ctx.window,
                                HMENU(INT_PTR(RTCID_FIELDEDIT)), instance, ctx.heap);
  if (!editor) return nullptr;
  SetPropW(editor, u"RTC_WindowID", HANDLE(INT_PTR(RTCID_FIELDEDIT)));
  s->fieldEditor = editor;
  return editor;
}

// The text the edit starts from, or false when the field may not be edited (with a beep).
bool StartingText(const EngineContext& ctx, HWND editor, const CaretField& f, std::u16string* text) {
  const WORD attributes = f.head.attributes;
  const bool multiLine = attributes & kFieldMultiLine;
  // In numbering mode an unbound field is edited as its number and the tests below do not apply; a
  // bound field still has to pass them.
  if ((ctx.state->modeFlags & kModeFieldNumbering) && !(attributes & kFieldBound)) {
    *text = Number(f.head.numbering);
    SendMessageW(editor, IWM_SETEDITFLAG3, 0, 0);
    return true;
  }
  // Both attribute bits must be set, one is not enough. A bound field is also refused while names
  // are displayed in place of values.
  if ((attributes & (kFieldLocatable | kFieldShown)) != (kFieldLocatable | kFieldShown) ||
      ((attributes & kFieldBound) && (ctx.state->displayFlags & kDisplayFieldNames))) {
    MessageBeep(MB_OK);
    return false;
  }
  *text = StoredText(ctx, f);
  if (!multiLine) *text = FirstLineOf(*text);
  SendMessageW(editor, IWM_SETEDITFLAG3, (attributes & kFieldBound) && !(attributes & kFieldFixedWidth), 0);
  return true;
}

// The text into the editor as one movable block.
bool LoadText(HWND editor, const std::u16string& text) {
  HGLOBAL block = NewBlock(text);
  if (!block) return false;
  // SendMessageW returns only after the editor has handled the text, so the block can be unlocked
  // and freed straight away.
  SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(GlobalLock(block)));
  GlobalUnlock(block);
  GlobalFree(block);
  return true;
}

struct FieldFont {
  TEXTMETRICW screen{};
  LOGFONTW printer{};
};
// Both halves are copied before the metrics are unlocked. Without metrics they stay zero, and the
// placement then rests on the caret's measures alone.
FieldFont FontOf(Document* d, WORD font) {
  FieldFont f;
  if (FontMetrics* m = d->fontTable ? d->fontTable->GetMetrics(font) : nullptr) {
    f.screen = m->half[kScreenHalf].text;
    f.printer = m->half[kPrinterHalf].font;
    d->fontTable->UnlockMetrics(font);
  }
  return f;
}

// Where the editor lies over the field, in the main editor's logical units.
RECT EditorRect(const EditState* s, WORD above, const FieldFont& font) {
  // With caretX 50, caretY 100, caretWidth 80, caretHeight 20, above 16, ascent 13 and descent 3,
  // the result is left 49, top 98, right 134 and bottom 122. DrawOwnText and DrawFieldText count
  // on the one column at the left and the above / 8 rows on top.
  LONG left = s->caretX - 1, top = s->caretY - above / 8;
  LONG height = (font.screen.tmAscent + font.screen.tmDescent) / 4 + s->caretHeight;
  return {left, top, left + s->caretWidth + 5, top + height};
}

// Keeps what the editor is about to cover. The bitmap has the DC's own colour format so that it
// can be copied both ways; the caller owns it, and null means there is no picture to put back.
HBITMAP Snapshot(HDC dc, const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  HBITMAP bitmap = CreateBitmap(w, h, GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, BITSPIXEL), nullptr);
  if (!bitmap) return nullptr;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
  // The bitmap must leave this DC, as it can be selected into only one at a time.
  SelectObject(memory, old);
  DeleteDC(memory);
  return bitmap;
}

SIZE SnapshotSize(HBITMAP snapshot) {
  BITMAP b{};
  GetObjectW(snapshot, sizeof b, &b);
  return {b.bmWidth, b.bmHeight};
}

// The editor's top left in the main editor's logical units.
POINT EditorCorner(HWND window, const EditState* s, HDC dc) {
  // Asks the window for its present place, so the corner is still right after MoveFieldEditor has
  // shifted the editor; a hidden window keeps its rectangle too.
  RECT r{};
  GetWindowRect(s->fieldEditor, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  return {r.left - origin.x, r.top - origin.y};
}

// Rows [top, bottom) of the snapshot copied back to the editor's place.
void CopyBack(HDC dc, HBITMAP snapshot, POINT corner, LONG top, LONG bottom) {
  SIZE size = SnapshotSize(snapshot);
  // Rows beyond the bitmap are cut off, and an empty or reversed range copies nothing, so callers
  // may pass bounds they have not checked.
  bottom = std::min<LONG>(bottom, size.cy);
  if (bottom <= top) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, snapshot);
  BitBlt(dc, corner.x, corner.y + top, size.cx, bottom - top, memory, 0, top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void DeleteSnapshot(EditState* s) {
  if (s->fieldSnapshot) DeleteObject(s->fieldSnapshot);
  s->fieldSnapshot = nullptr;
}

// Reads the editor's own block, not a message, to tell an empty editor from a failed fetch. A
// block that cannot be locked counts as having no text.
bool EditorHasText(HWND editor) {
  HGLOBAL slot = HGLOBAL(GetWindowLongPtrW(editor, 0));
  auto* data = slot ? static_cast<EditWindowData*>(GlobalLock(slot)) : nullptr;
  if (!data) return false;
  // A single line with one character or none counts as empty.
  bool text = data->state.lineCount > 0 || ReadLineUnlocked(&data->document, data->state.heap, kLastLine).charCount > 1;
  GlobalUnlock(slot);
  return text;
}

// The brush of a field's box: the window's background while fields are not shown, white in gray
// mode, the field colour when set, else light gray.
HBRUSH FieldBoxBrush(const EditState* s, bool* own) {
  *own = true;
  if (!(s->displayFlags & kDisplayFieldsShown)) return CreateSolidBrush(s->backgroundColour);
  if (s->displayFlags & kDisplayGrayBackground) return CreateSolidBrush(0xFFFFFF);
  // This brush belongs to the state and serves again, so own is false and the caller must not
  // delete it.
  if (s->fieldBrush) return *own = false, s->fieldBrush;
  return CreateSolidBrush(0xC0C0C0);
}

// A single-line field with its own text drawn into the snapshot, which then goes back.
void DrawOwnText(Document* d, EditState* s, HDC dc, POINT corner, const CaretField& f, WORD above) {
  // Box and text are composed in memory and reach the screen in one copy, without a visible blank
  // stage.
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = SelectObject(memory, s->fieldSnapshot);
  // The snapshot begins one column left of the caret and above / 8 rows over it, so the field's
  // box starts at that offset inside the bitmap.
  RECT box{1, above / 8, LONG(s->caretWidth), above / 8 + s->caretHeight};
  bool own = false;
  HBRUSH brush = FieldBoxBrush(s, &own);
  FillRect(memory, &box, brush);
  if (own) DeleteObject(brush);
  const std::u16string text = (s->modeFlags & kModeFieldNumbering) ? Number(f.head.numbering) : f.own;
  const FieldFont font = FontOf(d, f.head.head.font);
  HFONT handle = GetFontHandle(d, s, f.head.head.font, kScreenHalf);
  HGDIOBJ oldFont = handle ? SelectObject(memory, handle) : nullptr;
  SetTextColor(memory, ColourAt(d, s, f.head.head.colour));
  SetBkMode(memory, TRANSPARENT);
  LONG x = 1;
  if ((f.head.attributes & kFieldAlignment) == 1) {
    SIZE extent{};
    GetTextExtentPoint32W(memory, text.c_str(), int(text.size()), &extent);
    // Right-aligned text ends at the caret's width: width 80 and text 30 give x = 51. Text wider
    // than the field moves left and is clipped.
    x += s->caretWidth - extent.cx;
  }
  // Puts the baseline at above rows into the box: above 16 and ascent 13 give 2 + 16 - 13 = 5 for
  // the top of the text.
  LONG y = box.top + above - font.screen.tmAscent;
  // With ascent 13 and internal leading 3, raised text moves by 3 - 6 = -3, so upwards, and
  // lowered text by the same 3 downwards.
  if (f.head.head.style & kStyleRaised) y += font.screen.tmInternalLeading - font.screen.tmAscent / 2;
  if (f.head.head.style & kStyleLowered) y += font.screen.tmAscent / 2 - font.screen.tmInternalLeading;
  ExtTextOutW(memory, x, y, ETO_CLIPPED, &box, text.c_str(), UINT(text.size()), nullptr);
  // The old font goes back first, since a font still selected cannot be deleted.
  if (oldFont) SelectObject(memory, oldFont);
  if (handle) DeleteObject(handle);
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  CopyBack(dc, s->fieldSnapshot, corner, 0, SnapshotSize(s->fieldSnapshot).cy);
}

// The editor window inside its parent, with its own viewport origin.
struct EditorFrame {
  HWND parent;
  RECT client, rect;
  POINT origin;
};
// The editor's rectangle is converted to its parent's client coordinates, the ones MoveWindow
// takes for a child window.
EditorFrame FrameOf(HWND editor, const EditState* s) {
  EditorFrame f{GetParent(editor), {}, {}, {}};
  GetClientRect(f.parent, &f.client);
  GetWindowRect(editor, &f.rect);
  MapWindowPoints(nullptr, f.parent, reinterpret_cast<POINT*>(&f.rect), 2);
  HDC dc = GetDrawingDc(editor, s);
  GetViewportOrgEx(dc, &f.origin);
  ReleaseDrawingDc(editor, s, dc);
  return f;
}

}  // namespace

// A space opens the field with its stored text selected and is not typed itself; another character
// replaces the text and becomes the first one typed. Minimal editors are turned away, so a field
// editor does not open one inside itself.
BOOL StartFieldEdit(const EngineContext& ctx, WORD character) {
  EditState* s = ctx.state;
  if (s->stateFlags & kStateMinimalEditor) return 0;
  HWND editor = EnsureEditor(ctx);
  CaretField f;
  if (!editor || !FieldAtCaret(ctx, &f)) return 0;
  std::u16string text;
  if (!StartingText(ctx, editor, f, &text)) return 0;
  const bool numbering = s->modeFlags & kModeFieldNumbering;
  const WORD attributes = f.head.attributes;
  if (!numbering) SendMessageW(editor, IWM_SETVIEWFLAG4, attributes & kFieldMultiLine, 0);
  // The editor still holds what the last edit left, so everything is selected for the new text to
  // replace. Empty text replaces nothing, hence the explicit clear.
  SendMessageW(editor, IWM_SELECTALL, 0, 0);
  if (text.empty()) SendMessageW(editor, WM_CLEAR, 0, 0);
  else if (character == u' ' && !LoadText(editor, text)) return 0;

  const WORD above = ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)).heightAbove;
  const FieldFont font = FontOf(ctx.document, f.head.head.font);
  const RECT place = EditorRect(s, above, font);
  HDC dc = GetDrawingDc(ctx.window, s);
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  MoveWindow(editor, place.left + origin.x, place.top + origin.y, place.right - place.left, place.bottom - place.top,
             TRUE);
  // Text wraps at the field's width only when the field is both fixed in width and multi-line;
  // otherwise the line gets a fixed wide measure.
  const bool wrap =
      !numbering && (attributes & (kFieldFixedWidth | kFieldMultiLine)) == (kFieldFixedWidth | kFieldMultiLine);
  SendMessageW(editor, IWM_SETWORDWRAP, wrap, 0);
  SendMessageW(editor, IWM_SETTEXTWIDTHMILS, wrap ? s->caretWidth : 4096, 0);
  SendMessageW(editor, IWM_SETRETURNSVISIBLE, (s->displayFlags & kDisplayReturnsShown) != 0, 0);
  // The caret is hidden before the snapshot, or its bar would be part of the picture that is later
  // copied back.
  HideCaret(ctx.window);
  DeleteSnapshot(s);
  // Has to happen while the editor is still hidden, as the picture must show the field and not the
  // editor over it.
  s->fieldSnapshot = Snapshot(dc, place);
  ReleaseDrawingDc(ctx.window, s, dc);

  // The same placing of the baseline as in DrawOwnText, less one: above 16 and ascent 13 give 2 +
  // 16 - 1 - 13 = 4.
  LONG v = above / 8 + above - 1 - font.screen.tmAscent;
  if (f.head.head.style & kStyleRaised) v += font.screen.tmInternalLeading - font.screen.tmAscent / 2;
  if (f.head.head.style & kStyleLowered) v += font.screen.tmAscent / 2 - font.screen.tmInternalLeading;
  // The focus moves before the flag goes up, so a CommitFieldEdit reached through the focus change
  // finds no edit and returns at once.
  SetFocus(editor);
  s->stateFlags |= kStateFieldEditing;
  SendMessageW(editor, IWM_SELECTALL, 0, 0);
  if (character != u' ') SendMessageW(editor, WM_CLEAR, 0, 0);
  HFONT editorFont = CreateFontIndirectW(&font.printer);
  // The loaded text is still selected here and so takes the font; a typed character comes after
  // this call for the same reason.
  SendMessageW(editor, IWM_SETRUNFONTS, WPARAM(editorFont), 0x10000);
  if (character != u' ') SendMessageW(editor, WM_CHAR, character, 0);
  ShowWindow(editor, SW_SHOW);
  SendMessageW(editor, IWM_SETORIGIN, 1, MAKELPARAM(1, v));
  // What the editor covers needs no painting, since the snapshot holds it.
  ValidateRect(ctx.window, nullptr);
  if (editorFont) DeleteObject(editorFont);
  // Characters typed ahead belong to the edit.
  MSG queued;
  while (PeekMessageW(&queued, ctx.window, WM_CHAR, WM_CHAR, PM_REMOVE))
    SendMessageW(editor, WM_CHAR, queued.wParam, queued.lParam);
  return 1;
}

// Stores the text, closes the editor, then repairs the screen. It returns 1 when no edit is open,
// and 0 when the text could not be stored; the editor then stays open with the user's text.
BOOL CommitFieldEdit(const EngineContext& ctx, BOOL repaint) {
  EditState* s = ctx.state;
  if (!(s->stateFlags & kStateFieldEditing)) return 1;
  BOOL redraw = 0;
  if (!CommitFieldEditText(ctx, &redraw)) return 0;
  // Hiding comes before drawing, because the field is painted where the editor stood; EndFieldEdit
  // leaves the snapshot for DrawFieldText to use and delete.
  EndFieldEdit(ctx);
  DrawFieldText(ctx, 1, redraw);
  if (repaint) {
    HWND main = s->mainEditor ? s->mainEditor : ctx.window;
    if (SendMessageW(main, IWM_ISHEADFOOTACTIVE, 0, 0)) SendMessageW(main, IWM_REPAINTHEADFOOT, 0, 0);
    else RepaintView(ctx.window, s, 0);
  }
  return 1;
}

// Sets redraw when more than the field's own box can change and otherwise leaves it as it was, so
// the caller must start it at 0.
BOOL CommitFieldEditText(const EngineContext& ctx, BOOL* redraw) {
  EditState* s = ctx.state;
  HWND editor = s->fieldEditor;
  SendMessageW(editor, IWM_SELECTALL, 0, 0);
  HGLOBAL fetched = nullptr;
  const bool got = SendMessageW(editor, IWM_GETSELTEXT, 0, LPARAM(&fetched)) && fetched;
  // A text that cannot be fetched is not committed: the user's text stays in the open editor.
  if (!got && EditorHasText(editor)) {
    NotifyParent(ctx.window, IWN_NOMEMORY, s);
    return 0;
  }
  // Reaching this line without a fetched block means that the editor is empty, and an empty value
  // is stored.
  std::u16string text = got ? BlockText(fetched) : std::u16string();
  if (fetched) GlobalFree(fetched);
  CaretField f;
  if (!FieldAtCaret(ctx, &f)) return 1;
  if (!(f.head.attributes & kFieldMultiLine)) {
    const std::u16string stored = StoredText(ctx, f);
    size_t cr = stored.find(u'\r');
    // StartingText showed only the first line of such a field, so the rest is put back: stored
    // "Smith\rLondon" edited to "Jones" becomes "Jones\rLondon".
    if (cr != std::u16string::npos) text += stored.substr(cr), *redraw = 1;
  }
  MarkModified(ctx.window, s);
  HGLOBAL block = NewBlock(text);
  if (!block) {
    NotifyParent(ctx.window, IWN_NOMEMORY, s);
    return 0;
  }
  std::u16string value = text;
  // A parent that answers the query decides on the value: it receives the edited text and returns
  // what is to be stored. No answer, or one without a value, refuses the edit and keeps the editor
  // open.
  if (NotifyParent(ctx.window, IWN_QUERYFIELDVALUE, s)) {
    const auto* answer =
        reinterpret_cast<const FieldValueAnswer*>(NotifyParent(ctx.window, IWN_FIELDVALUE, s, LONG_PTR(block)));
    if (!answer || !answer->value) {
      GlobalFree(block);
      return 0;
    }
    value = BlockText(answer->value);
    // The value was copied one line before, so the parent's block can go now if the parent asks
    // for it.
    if (answer->freeAfterUse) GlobalFree(answer->value);
  }
  StoreEditedFieldValue(ctx, value.c_str(), (s->displayFlags & kDisplayFieldNames) != 0);
  if (s->displayFlags & kDisplayWrap) *redraw = 1;
  GlobalFree(block);
  return 1;
}

// Hides the editor and brings the caret back to the main window without storing anything; a caller
// that wants the text must fetch it first.
void EndFieldEdit(const EngineContext& ctx) {
  EditState* s = ctx.state;
  HWND editor = s->fieldEditor;
  if (!editor) return;
  s->stateFlags |= kStateChildDestroying;
  SendMessageW(editor, IWM_SETWORDWRAP, 0, 0);
  ShowWindow(editor, SW_HIDE);
  s->stateFlags &= ~(kStateFieldEditing | kStateChildDestroying);
  if (s->fieldSnapshot) {
    HDC dc = GetDrawingDc(ctx.window, s);
    POINT corner = EditorCorner(ctx.window, s, dc);
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    ReleaseDrawingDc(ctx.window, s, dc);
    SIZE size = SnapshotSize(s->fieldSnapshot);
    // The corner is in logical units, while ValidateRect takes client coordinates, hence the
    // viewport origin is added back. Validating the place keeps the hidden editor from causing a
    // repaint of what DrawFieldText restores.
    RECT covered{corner.x + origin.x, corner.y + origin.y, corner.x + origin.x + size.cx,
                 corner.y + origin.y + size.cy};
    ValidateRect(ctx.window, &covered);
  } else {
    ValidateRect(ctx.window, nullptr);
  }

  WORD start = 0;
  CellPos run{};
  // Storing a value can change the run at the caret, so its kind is read again.
  if (FindRunAtPosition(ctx.document, ctx.heap, CaretLine(s), s->caretColumn, &start, &run))
    s->caretRunKind = ReadRunUnlocked(ctx.document, ctx.heap, run).kind;
  if (!(s->modeFlags & kModeFieldNumbering)) {
    CaretField f;
    // The parent gets the field's own text, or null when no field is at the caret, and may use the
    // block only during the call.
    HGLOBAL block = FieldAtCaret(ctx, &f) ? NewBlock(f.own) : nullptr;
    NotifyParent(ctx.window, IWN_FIELDEDITDONE, s, LONG_PTR(block));
    if (block) GlobalFree(block);
  }
  s->stateFlags |= kStateCaretShown | kStateRecreateCaret;
  // The stored text may be wider or narrower than before, so the caret's x, the line's height and
  // the horizontal scroll position are worked out afresh, in this order, before the caret is
  // placed.
  s->caretX = CaretColumnToX(ctx);
  AddDocumentHeight(s, MeasureLineHeight(ctx, CaretLine(s), FALSE));
  const LONG before = KeepCaretInViewHorizontally(s);
  if ((s->stateFlags & kStateUpdates) && before != s->horizontalOrigin) RepaintView(ctx.window, s, 0);
  ReportHorizontalScroll(ctx.window, s, before);
  UpdateCaret(ctx);
  if (!(s->transientFlags & kTransientPictureSizing)) ShowCaret(ctx.window);
}

// Puts the screen right after an edit in one of three ways: the old picture goes back, the lines
// are painted anew, or the field alone is drawn into the snapshot. The snapshot is gone afterwards
// in each case.
void DrawFieldText(const EngineContext& ctx, BOOL committed, BOOL redrawAll) {
  EditState* s = ctx.state;
  // With wrapping on and a full redraw due, or without a picture or an editor, nothing is drawn
  // here and the painting is left to the caller.
  if (((s->displayFlags & kDisplayWrap) && redrawAll) || !s->fieldSnapshot || !s->fieldEditor) {
    DeleteSnapshot(s);
    return;
  }
  HDC dc = GetDrawingDc(ctx.window, s);
  const POINT corner = EditorCorner(ctx.window, s, dc);
  const LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s));
  CaretField f;
  // An edit that was not committed, or a caret no longer in a field, gets the old picture back
  // unchanged.
  if (!committed || !FieldAtCaret(ctx, &f)) {
    CopyBack(dc, s->fieldSnapshot, corner, 0, SnapshotSize(s->fieldSnapshot).cy);
  } else if (f.head.attributes & (kFieldBound | kFieldMultiLine)) {
    // The field's line changes as a whole: the snapshot's rows above and below it go back, the
    // lines are painted again.
    const LONG top = line.heightAbove / 8, height = s->caretHeight;
    // One line is enough only if its height still equals the caret's and the field has a single
    // line; otherwise the lines below may have moved and the whole view is painted.
    const bool all =
        redrawAll || line.heightAbove + line.heightBelow != height || (f.head.attributes & kFieldMultiLine);
    // With heightAbove 16, caretHeight 20 and a snapshot 24 rows high, rows 0 and 1 and rows 22
    // and 23 are copied back.
    CopyBack(dc, s->fieldSnapshot, corner, 0, top);
    CopyBack(dc, s->fieldSnapshot, corner, top + height, SnapshotSize(s->fieldSnapshot).cy);
    RECT lines = s->viewRect;
    if (!all) lines.top = s->caretY, lines.bottom = s->caretY + line.heightAbove + line.heightBelow;
    InvalidateLogicalRect(ctx.window, s, &lines);
    // Paints now, so that the caret is placed on finished lines.
    UpdateWindow(ctx.window);
    UpdateCaret(ctx);
  } else {
    DrawOwnText(ctx.document, s, dc, corner, f, line.heightAbove);
  }
  ReleaseDrawingDc(ctx.window, s, dc);
  DeleteSnapshot(s);
}

// GetWindowRect answers in screen coordinates and MoveWindow wants the parent's, hence the
// mapping; the size stays the same.
void MoveFieldEditor(HWND editor, LONG dx, LONG dy) {
  if (!editor) return;
  RECT r{};
  GetWindowRect(editor, &r);
  MapWindowPoints(nullptr, GetParent(editor), reinterpret_cast<POINT*>(&r), 2);
  MoveWindow(editor, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, TRUE);
}

// Here ctx is the field editor's own context, not the main editor's. The window's height is fitted
// to the lines from the caret down, and the height in use is returned.
LONG FollowFieldEditor(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LONG content = s->caretY + 1;
  for (CellPos pos = CaretLine(s);;) {
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    content += line.heightAbove + line.heightBelow;
    // The last line is added before the loop ends, so its height counts too.
    if (pos == kLastLine) break;
    pos = line.Next();
  }
  const EditorFrame f = FrameOf(ctx.window, s);
  // The content sets the height up to a limit from the parent: client bottom 400 and origin 5
  // allow 391, so content of 60 gives 66.
  const LONG height = std::min<LONG>(f.client.bottom - f.origin.y - 4, content + f.origin.y + 1);
  if (height != f.rect.bottom - f.rect.top) {
    MoveWindow(ctx.window, f.rect.left, f.rect.top, f.rect.right - f.rect.left, height, TRUE);
    // An editor reaching below the parent asks it to shift the view by the excess: bottom 400,
    // height 66 and top 350 give -16.
    if (f.rect.top + height > f.client.bottom)
      SendMessageW(f.parent, IWM_OFFSETVIEW, WPARAM(f.client.bottom - height - f.rect.top), 0);
  }
  return height;
}

// The sideways counterpart, again with the editor's own context: while the caret lies inside the
// parent, the window grows or shrinks to its widest line plus 5, the margin EditorRect also adds.
// Beyond the right edge the parent scrolls instead.
void FollowFieldEditorLine(const EngineContext& ctx) {
  EditState* s = ctx.state;
  const EditorFrame f = FrameOf(ctx.window, s);
  if (s->caretX + f.origin.x + f.rect.left < f.client.right) {
    MoveWindow(ctx.window, f.rect.left, f.rect.top,
               WidestLineWidth(EngineContext{nullptr, ctx.document, s, ctx.heap}) + 5, f.rect.bottom - f.rect.top,
               TRUE);
    UpdateWindow(f.parent);
  } else {
    SendMessageW(f.parent, WM_HSCROLL, SB_LINERIGHT, 0);
  }
}

}  // namespace richpane
