/*
 * Gives a host window a C++ object whose virtual methods work a rich text control. CreateInstance
 * builds the object in host memory, Attach stores the two window handles and runs the control's
 * creation through WindowProc, and from then on the forwarding methods hand their arguments and
 * the stored control window to free functions, returning the answers unchanged. The object keeps
 * no state but those two handles; document state is reached through the control window. Destroy
 * ends the control and then the object, so it must be the last call.
 */
#include "rich_text_edit.h"

#include "container_proc.h"
#include "control_record.h"
#include "data_binding.h"
#include "document_exports.h"
#include "error_log.h"
#include "field_exports.h"
#include "find_dialogs.h"
#include "format_exports.h"
#include "printing.h"
#include "property_exports.h"
#include "qvbase.h"
#include "selection_exports.h"
#include "view_exports.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace richpane {

namespace {

// The size holds only for 64-bit builds: four pointers (32 bytes), four ints (16), the style with
// padding (8), two string pointers (16) and the extended style with padding (8) make 80. Attach
// builds this structure itself and passes its address with WM_CREATE, so a different layout stops
// the build here.
static_assert(sizeof(CREATESTRUCTW) == 80);

// The object over a host's window: every forwarding operation calls the export of its name with
// the control window.
class CRichTextEditRpImpl final : public RichTextEdit::IRichTextEdit {
 public:
  // The richpane:: qualification is required here and in the forwarders below. Inside the class
  // the bare name finds the member itself, which hides the namespace function and takes no window
  // argument, so the call would not compile.
  LONG RTC_Attr_InputFieldBackColor(DWORD* value, LONG set) override {
    return richpane::RTC_Attr_InputFieldBackColor(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_BackColor(DWORD* value, LONG set) override {
    return richpane::RTC_Attr_BackColor(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_DocumentName(WCHAR* value, LONG set) override {
    return richpane::RTC_Attr_DocumentName(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_Margin(LONG* value, LONG index, LONG set) override {
    return richpane::RTC_Attr_Margin(GetControlWindow(), value, index, set);
  }
  LONG RTC_Attr_Modified(LONG* value, LONG set) override {
    return richpane::RTC_Attr_Modified(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_WordWrap(LONG* value, LONG set) override {
    return richpane::RTC_Attr_WordWrap(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_PictureFrame(LONG* value, LONG set) override {
    return richpane::RTC_Attr_PictureFrame(GetControlWindow(), value, set);
  }
  // Placeholders touch neither the control nor the object and answer a constant. Up to
  // Placeholder221 the number is the zero-based position among this class's operations: seven
  // overrides stand before Placeholder7. Callers reach them through the interface, whose
  // declaration order fixes the slots, so reordering methods here changes no slot, while
  // reordering the interface would.
  int Placeholder7() override { return 0; }
  LONG RTC_Attr_InputFieldsVisible(LONG* value, LONG set) override {
    return richpane::RTC_Attr_InputFieldsVisible(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_InputFieldNamesVisible(LONG* value, LONG set) override {
    return richpane::RTC_Attr_InputFieldNamesVisible(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_Pointer(WCHAR* value, LONG set) override {
    return richpane::RTC_Attr_Pointer(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_RulerBar(LONG* value, LONG set) override {
    return richpane::RTC_Attr_RulerBar(GetControlWindow(), value, set);
  }
  int Placeholder12() override { return 0; }
  int Placeholder13() override { return 0; }
  int Placeholder14() override { return 0; }
  LONG RTC_Attr_ToolBar(LONG* value, LONG set) override {
    return richpane::RTC_Attr_ToolBar(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_HeaderFooter(LONG* value, LONG set) override {
    return richpane::RTC_Attr_HeaderFooter(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_UndoDepth(LONG* value, LONG set) override {
    return richpane::RTC_Attr_UndoDepth(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_PopMenu(LONG* value, LONG set) override {
    return richpane::RTC_Attr_PopMenu(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_ReadOnly(LONG* value, LONG set) override {
    return richpane::RTC_Attr_ReadOnly(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_HScrollBar(LONG* value, LONG set) override {
    return richpane::RTC_Attr_HScrollBar(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_VScrollBar(LONG* value, LONG set) override {
    return richpane::RTC_Attr_VScrollBar(GetControlWindow(), value, set);
  }
  LONG RTC_Attr_Unit(LONG* value, LONG set) override { return richpane::RTC_Attr_Unit(GetControlWindow(), value, set); }
  int Placeholder23() override { return 0; }
  int Placeholder24() override { return 0; }
  int Placeholder25() override { return 0; }
  int Placeholder26() override { return 0; }
  LONG RTC_InsertDocument(const WCHAR* fileName, LONG clear, LONG fileType) override {
    return richpane::RTC_InsertDocument(GetControlWindow(), fileName, clear, fileType);
  }
  LONG RTC_Clear() override { return richpane::RTC_Clear(GetControlWindow()); }
  LONG RTC_ClearAll() override { return richpane::RTC_ClearAll(GetControlWindow()); }
  LONG RTC_Copy() override { return richpane::RTC_Copy(GetControlWindow()); }
  // Only the buffer's address is passed on, with no capacity, so its size is wholly the caller's
  // responsibility. The same holds for the other forwarders that take a bare WCHAR buffer, such as
  // RTC_SelectedText and RTC_TextLine.
  LONG RTC_CopyRTF(WCHAR* buffer) override { return richpane::RTC_CopyRTF(GetControlWindow(), buffer); }
  LONG RTC_CopyRTFLength() override { return richpane::RTC_CopyRTFLength(GetControlWindow()); }
  LONG RTC_Cut() override { return richpane::RTC_Cut(GetControlWindow()); }
  LONG RTC_Find(const WCHAR* text, LONG forward, LONG ignoreCase, LONG wholeWord, LONG fromCaret) override {
    return richpane::RTC_Find(GetControlWindow(), text, forward, ignoreCase, wholeWord, fromCaret);
  }
  LONG RTC_FindNext() override { return richpane::RTC_FindNext(GetControlWindow()); }
  LONG RTC_IsPreview() override { return richpane::RTC_IsPreview(GetControlWindow()); }
  LONG RTC_LineCount() override { return richpane::RTC_LineCount(GetControlWindow()); }
  LONG RTC_LineLength() override { return richpane::RTC_LineLength(GetControlWindow()); }
  LONG RTC_InsertPicture(const WCHAR* fileName) override {
    return richpane::RTC_InsertPicture(GetControlWindow(), fileName);
  }
  LONG RTC_PageCount() override { return richpane::RTC_PageCount(GetControlWindow()); }
  LONG RTC_PageNo() override { return richpane::RTC_PageNo(GetControlWindow()); }
  LONG RTC_Paste() override { return richpane::RTC_Paste(GetControlWindow()); }
  LONG RTC_PasteRTF(const WCHAR* rtf, LONG target, LONG unused) override {
    return richpane::RTC_PasteRTF(GetControlWindow(), rtf, target, unused);
  }
  // The constant belongs to the slot: this one answers -1 where Placeholder7 answers 0, so
  // placeholders can't be swapped or merged without changing what a caller sees.
  int Placeholder44() override { return -1; }
  LONG RTC_Position(LONG* line1, LONG* column1, LONG* line2, LONG* column2, LONG mode) override {
    return richpane::RTC_Position(GetControlWindow(), line1, column1, line2, column2, mode);
  }
  LONG RTC_Preview(LONG on) override { return richpane::RTC_Preview(GetControlWindow(), on); }
  // The device context and the settings are only passed through; this object neither keeps nor
  // releases them.
  LONG RTC_Print(HDC printer, PrintSpec* printSettings, LONG showProgress) override {
    return richpane::RTC_Print(GetControlWindow(), printer, printSettings, showProgress);
  }
  LONG RTC_ReplaceText(const WCHAR* text) override { return richpane::RTC_ReplaceText(GetControlWindow(), text); }
  LONG RTC_SaveDocument(const WCHAR* fileName, LONG fileType) override {
    return richpane::RTC_SaveDocument(GetControlWindow(), fileName, fileType);
  }
  int Placeholder50() override { return -1; }
  int Placeholder51() override { return 0; }
  int Placeholder52() override { return 0; }
  LONG RTC_Scroll(LONG lines) override { return richpane::RTC_Scroll(GetControlWindow(), lines); }
  LONG RTC_ScrollNextPage() override { return richpane::RTC_ScrollNextPage(GetControlWindow()); }
  LONG RTC_ScrollPriorPage() override { return richpane::RTC_ScrollPriorPage(GetControlWindow()); }
  LONG RTC_ScrollNextRow() override { return richpane::RTC_ScrollNextRow(GetControlWindow()); }
  LONG RTC_ScrollPriorRow() override { return richpane::RTC_ScrollPriorRow(GetControlWindow()); }
  LONG RTC_ScrollToRow(LONG row) override { return richpane::RTC_ScrollToRow(GetControlWindow(), row); }
  LONG RTC_SelectedColumn() override { return richpane::RTC_SelectedColumn(GetControlWindow()); }
  LONG RTC_SelectedLength() override { return richpane::RTC_SelectedLength(GetControlWindow()); }
  LONG RTC_SelectedLine() override { return richpane::RTC_SelectedLine(GetControlWindow()); }
  LONG RTC_SelectedPage() override { return richpane::RTC_SelectedPage(GetControlWindow()); }
  LONG RTC_SelectedStart() override { return richpane::RTC_SelectedStart(GetControlWindow()); }
  LONG RTC_SelectedText(WCHAR* buffer) override { return richpane::RTC_SelectedText(GetControlWindow(), buffer); }
  LONG RTC_SelectText(LONG columns, LONG lines) override {
    return richpane::RTC_SelectText(GetControlWindow(), columns, lines);
  }
  int Placeholder66() override { return -1; }
  LONG RTC_SelectTextAll() override { return richpane::RTC_SelectTextAll(GetControlWindow()); }
  LONG RTC_SelectTextLine() override { return richpane::RTC_SelectTextLine(GetControlWindow()); }
  LONG RTC_SelectTextWord() override { return richpane::RTC_SelectTextWord(GetControlWindow()); }
  LONG RTC_SetAlignment(LONG alignment) override { return richpane::RTC_SetAlignment(GetControlWindow(), alignment); }
  LONG RTC_SetParagraphSetting(LONG kind, LONG value) override {
    return richpane::RTC_SetParagraphSetting(GetControlWindow(), kind, value);
  }
  LONG RTC_SetSpacing(LONG spacing) override { return richpane::RTC_SetSpacing(GetControlWindow(), spacing); }
  LONG RTC_ShowHeadFoot(LONG on) override { return richpane::RTC_ShowHeadFoot(GetControlWindow(), on); }
  LONG RTC_TextLine(WCHAR* buffer) override { return richpane::RTC_TextLine(GetControlWindow(), buffer); }
  LONG RTC_SetTextColor(COLORREF colour) override { return richpane::RTC_SetTextColor(GetControlWindow(), colour); }
  int Placeholder76() override { return 0; }
  LONG RTC_SetTextStyle(LONG bold, LONG underline, LONG subscript, LONG superscript, LONG italic,
                        LONG strikeOut) override {
    return richpane::RTC_SetTextStyle(GetControlWindow(), bold, underline, subscript, superscript, italic, strikeOut);
  }
  COLORREF RTC_GetTextColor() override { return richpane::RTC_GetTextColor(GetControlWindow()); }
  int Placeholder79() override { return 0; }
  LONG RTC_GetAlignment() override { return richpane::RTC_GetAlignment(GetControlWindow()); }
  LONG RTC_GetParagraphSetting(LONG kind) override {
    return richpane::RTC_GetParagraphSetting(GetControlWindow(), kind);
  }
  LONG RTC_GetSpacing() override { return richpane::RTC_GetSpacing(GetControlWindow()); }
  LONG RTC_SetCursor(const WCHAR* name) override { return richpane::RTC_SetCursor(GetControlWindow(), name); }
  LONG RTC_SetCursorPosition(LONG column, LONG line) override {
    return richpane::RTC_SetCursorPosition(GetControlWindow(), column, line);
  }
  LONG RTC_GetTextBold() override { return richpane::RTC_GetTextBold(GetControlWindow()); }
  LONG RTC_GetTextItalic() override { return richpane::RTC_GetTextItalic(GetControlWindow()); }
  LONG RTC_GetTextSubscript() override { return richpane::RTC_GetTextSubscript(GetControlWindow()); }
  LONG RTC_GetTextSuperscript() override { return richpane::RTC_GetTextSuperscript(GetControlWindow()); }
  LONG RTC_GetTextStrikeOut() override { return richpane::RTC_GetTextStrikeOut(GetControlWindow()); }
  LONG RTC_GetTextUnderline() override { return richpane::RTC_GetTextUnderline(GetControlWindow()); }
  LONG RTC_GetMargins(LONG* margins) override { return richpane::RTC_GetMargins(GetControlWindow(), margins); }
  LONG RTC_SetMargins(const LONG* margins) override { return richpane::RTC_SetMargins(GetControlWindow(), margins); }
  void Placeholder93() override {}
  LONG RTC_IFChangeData(const WCHAR* name, const WCHAR* value) override {
    return richpane::RTC_IFChangeData(GetControlWindow(), name, value);
  }
  LONG RTC_IFGetCurrentName(WCHAR* buffer) override {
    return richpane::RTC_IFGetCurrentName(GetControlWindow(), buffer);
  }
  LONG RTC_IFDeleteCurrent() override { return richpane::RTC_IFDeleteCurrent(GetControlWindow()); }
  LONG RTC_IFDeleteAll(const WCHAR* name) override { return richpane::RTC_IFDeleteAll(GetControlWindow(), name); }
  LONG RTC_IFGetData(const WCHAR* name, WCHAR* buffer) override {
    return richpane::RTC_IFGetData(GetControlWindow(), name, buffer);
  }
  LONG RTC_IFInsert(LONG attributes, const WCHAR* name) override {
    return richpane::RTC_IFInsert(GetControlWindow(), attributes, name);
  }
  LONG RTC_IFLocate(LONG mode, const WCHAR* name) override {
    return richpane::RTC_IFLocate(GetControlWindow(), mode, name);
  }
  LONG RTC_IFGetCurrentNameLength() override { return richpane::RTC_IFGetCurrentNameLength(GetControlWindow()); }
  LONG RTC_IFGetDataLength(const WCHAR* name) override {
    return richpane::RTC_IFGetDataLength(GetControlWindow(), name);
  }
  LONG RTC_UNDOCanUndo() override { return richpane::RTC_UNDOCanUndo(GetControlWindow()); }
  LONG RTC_UNDOUndo(LONG steps) override { return richpane::RTC_UNDOUndo(GetControlWindow(), steps); }
  int Placeholder105() override { return -1; }
  int Placeholder106() override { return -1; }
  // The pointer is handed on without being stored here, so this object takes no ownership of the
  // data object.
  LONG RTC_GFShareData(void* dataObject) override { return richpane::RTC_GFShareData(GetControlWindow(), dataObject); }
  int Placeholder108() override { return 0; }
  int Placeholder109() override { return 0; }
  int Placeholder110() override { return -1; }
  int Placeholder111() override { return -1; }
  int Placeholder112() override { return -1; }
  int Placeholder113() override { return 0; }
  int Placeholder114() override { return 0; }
  int Placeholder115() override { return 0; }
  int Placeholder116() override { return 0; }
  int Placeholder117() override { return 0; }
  int Placeholder118() override { return 0; }
  int Placeholder119() override { return 0; }
  int Placeholder120() override { return 0; }
  int Placeholder121() override { return 0; }
  int Placeholder122() override { return -1; }
  int Placeholder123() override { return -1; }
  // The return type has to match the interface's declaration, or the override does not compile.
  // The mix of int, bool and void among the placeholders is therefore not free to be tidied up in
  // this class alone.
  bool Placeholder124() override { return false; }
  int Placeholder125() override { return -1; }
  int Placeholder126() override { return -1; }
  int Placeholder127() override { return -1; }
  int Placeholder128() override { return -1; }
  int Placeholder129() override { return -1; }
  int Placeholder130() override { return -1; }
  int Placeholder131() override { return -1; }
  int Placeholder132() override { return -1; }
  int Placeholder133() override { return -1; }
  int Placeholder134() override { return -1; }
  int Placeholder135() override { return -1; }
  int Placeholder136() override { return -1; }
  int Placeholder137() override { return -1; }
  int Placeholder138() override { return -1; }
  int Placeholder139() override { return -1; }
  int Placeholder140() override { return -1; }
  int Placeholder141() override { return -1; }
  int Placeholder142() override { return -1; }
  int Placeholder143() override { return -1; }
  int Placeholder144() override { return -1; }
  int Placeholder145() override { return -1; }
  int Placeholder146() override { return -1; }
  int Placeholder147() override { return -1; }
  int Placeholder148() override { return -1; }
  int Placeholder149() override { return -1; }
  int Placeholder150() override { return -1; }
  int Placeholder151() override { return -1; }
  int Placeholder152() override { return 0; }
  int Placeholder153() override { return 0; }
  bool Placeholder154() override { return false; }
  int Placeholder155() override { return 0; }
  int Placeholder156() override { return 0; }
  bool Placeholder157() override { return false; }
  bool Placeholder158() override { return false; }
  bool Placeholder159() override { return false; }
  int Placeholder160() override { return 0; }
  int Placeholder161() override { return 0; }
  bool Placeholder162() override { return false; }
  int Placeholder163() override { return 0; }
  bool Placeholder164() override { return false; }
  int Placeholder165() override { return 0; }
  int Placeholder166() override { return 0; }
  bool Placeholder167() override { return false; }
  bool Placeholder168() override { return false; }
  bool Placeholder169() override { return false; }
  bool Placeholder170() override { return false; }
  bool Placeholder171() override { return false; }
  int Placeholder172() override { return 0; }
  int Placeholder173() override { return 0; }
  int Placeholder174() override { return 0; }
  bool Placeholder175() override { return false; }
  int Placeholder176() override { return 0; }
  bool Placeholder177() override { return false; }
  bool Placeholder178() override { return false; }
  bool Placeholder179() override { return false; }
  int Placeholder180() override { return 0; }
  int Placeholder181() override { return 0; }
  int Placeholder182() override { return 0; }
  bool Placeholder183() override { return false; }
  bool Placeholder184() override { return false; }
  bool Placeholder185() override { return false; }
  int Placeholder186() override { return -1; }
  bool Placeholder187() override { return false; }
  int Placeholder188() override { return -1; }
  bool Placeholder189() override { return false; }
  bool Placeholder190() override { return false; }
  int Placeholder191() override { return -1; }
  bool Placeholder192() override { return false; }
  bool Placeholder193() override { return false; }
  int Placeholder194() override { return -1; }
  bool Placeholder195() override { return false; }
  int Placeholder196() override { return -1; }
  bool Placeholder197() override { return false; }
  int Placeholder198() override { return -1; }
  bool Placeholder199() override { return false; }
  int Placeholder200() override { return -1; }
  bool Placeholder201() override { return false; }
  bool Placeholder202() override { return false; }
  bool Placeholder203() override { return false; }
  bool Placeholder204() override { return false; }
  int Placeholder205() override { return -1; }
  int Placeholder206() override { return -1; }
  bool Placeholder207() override { return false; }
  int Placeholder208() override { return -1; }
  bool Placeholder209() override { return false; }
  int Placeholder210() override { return 0; }
  int Placeholder211() override { return 0; }
  int Placeholder212() override { return 0; }
  int Placeholder213() override { return -1; }
  bool Placeholder214() override { return false; }
  bool Placeholder215() override { return false; }
  bool Placeholder216() override { return false; }
  bool Placeholder217() override { return false; }
  int Placeholder218() override { return 0; }
  int Placeholder219() override { return 0; }
  bool Placeholder220() override { return false; }
  bool Placeholder221() override { return false; }
  // Names and positions part here: there is no Placeholder222 in the class, so Placeholder223 is
  // at zero-based position 222. Don't compute a position from the number beyond this point.
  int Placeholder223() override { return -1; }
  int Placeholder224() override { return 0; }
  int Placeholder225() override { return -1; }
  int Placeholder226() override { return -1; }
  int Placeholder227() override { return -1; }
  int Placeholder228() override { return 0; }
  int Placeholder229() override { return -1; }
  void Placeholder240() override {}
  // Besides messages passed in from outside, Attach and Destroy send WM_CREATE and WM_DESTROY
  // through this method, so a change to its handling also changes how the control is set up and
  // taken down.
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // A constant that needs no control, so it can be asked before Attach.
  int QueryVersion() override { return 4; }
  WCHAR* GetErrorText(WCHAR** text) override;
  void FreeErrorText(WCHAR** text) override;
  // The forwarders fetch the handle through this method on each call, so they follow whatever
  // Attach stored last and pass null before the first Attach.
  HWND GetControlWindow() override { return controlWindow; }
  void* GetDataPointer() override;
  HWND GetHostWindow() override { return hostWindow; }
  LONG Attach(HWND control, HWND host, RtcCreateParams* params, FARPROC hostProcedure) override;
  // Asks the system about both windows instead of testing the stored handles, because the handles
  // are not cleared when a window goes away. Before Attach both are null, for which IsWindow
  // answers false, so the result is 0.
  LONG IsValid() override { return IsWindow(controlWindow) && IsWindow(hostWindow); }
  void Destroy() override;
  void Destroy(unsigned flags) override;

 private:
  // Both handles are set only by Attach and are never closed by this class: the object refers to
  // the windows but does not own them.
  HWND controlWindow = nullptr;
  HWND hostWindow = nullptr;
};

// The container paints nothing of its own: its children do.
LRESULT CRichTextEditRpImpl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The empty BeginPaint and EndPaint pair marks the update region as painted. Without it the
  // system would keep sending WM_PAINT for the same region.
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 1;
  }
  // A nonzero answer tells the system that the background is already erased, so no class brush is
  // painted over the area.
  if (message == WM_ERASEBKGND) return 1;
  // Works on the window passed in, not on the stored handle, so messages are handled correctly
  // whatever controlWindow holds.
  return RTC_WndProc(window, message, wParam, lParam);
}

// Returns a fresh copy of the formatted log text, which the caller owns and must give back through
// FreeErrorText. The result is null when FormatText reports false or memory runs out, and in both
// cases *text is left untouched. A caller that later passes the same variable to FreeErrorText
// should therefore set it to null first.
WCHAR* CRichTextEditRpImpl::GetErrorText(WCHAR** text) {
  CErrorLog& log = TheErrorLog();
  if (!log.FormatText()) return nullptr;
  // The length and the characters are read under one lock, so that another thread taking it cannot
  // change the text between measuring and copying. Every path from here must reach
  // LeaveCriticalSection, which is why a failed allocation only skips the copy.
  EnterCriticalSection(&log.lock);
  const size_t length = log.result.size();
  // calloc zeroes the block, and the extra element becomes the terminator that memcpy does not
  // write. For a text of 5 characters it reserves 6 elements, 12 bytes, and the copy fills the
  // first 10. An empty text still gives a valid, empty string.
  auto* copy = static_cast<WCHAR*>(std::calloc(length + 1, sizeof(WCHAR)));
  if (copy) std::memcpy(copy, log.result.data(), length * sizeof(WCHAR));
  LeaveCriticalSection(&log.lock);
  if (copy && text) *text = copy;
  return copy;
}

// Takes the address of the pointer so that it can clear it: a second call with the same variable
// then frees null, which does nothing. The block came from calloc, so it must go back through free
// and not through HostFree.
void CRichTextEditRpImpl::FreeErrorText(WCHAR** text) {
  if (!text) return;
  std::free(*text);
  *text = nullptr;
}

// The host's data: the 8 bytes at byte 8 of what the record's host pointer points to.
void* CRichTextEditRpImpl::GetDataPointer() {
  // Each step may come up empty: no control window yet, no record for it, or no host pointer in
  // the record. Any of these ends in null.
  HWND control = GetControlWindow();
  const RtcControlRecord* r = control ? ControlRecordOf(control) : nullptr;
  const auto* host = r ? static_cast<const BYTE*>(r->hostPointer.get()) : nullptr;
  if (!host) return nullptr;
  void* data;
  // The value is copied out bytewise, so the address needs no particular alignment or type. What
  // is returned is the stored pointer itself, not a copy of the data behind it.
  std::memcpy(&data, host + 8, sizeof data);
  return data;
}

// The control is built on the host's window as if the window had been created as a container.
LONG CRichTextEditRpImpl::Attach(HWND control, HWND host, RtcCreateParams* params, FARPROC hostProcedure) {
  // The handles are stored before WM_CREATE runs, so GetControlWindow and GetHostWindow already
  // answer during creation. They also stay set when creation fails.
  controlWindow = control;
  hostWindow = host;
  // Everything but the creation parameters is zero, so a WM_CREATE handler finds no size, style or
  // name in it. The structure lives on the stack and is valid only during the WindowProc call.
  CREATESTRUCTW create{};
  create.lpCreateParams = params;
  const LRESULT created = WindowProc(control, WM_CREATE, 0, LPARAM(&create));
  // The record is looked up only after WM_CREATE has been handled, and without one the host's
  // procedure is not kept anywhere. This step does not depend on the creation result.
  if (RtcControlRecord* r = ControlRecordOf(control)) r->hostProcedure.set(hostProcedure);
  // Turns the window convention into a success flag: WM_CREATE answers 0 to go on, which gives 1,
  // while -1 gives 0.
  return created == 0;
}

// Runs the control's WM_DESTROY handling while the object and its handle still exist, then
// releases the object. The message goes straight to WindowProc; DestroyWindow is not called here.
// No member may be used after this call.
void CRichTextEditRpImpl::Destroy() {
  WindowProc(GetControlWindow(), WM_DESTROY, 0, 0);
  Destroy(1);
}

// The destructor always runs, and bit 0 decides whether the memory is released too: 1 or 3 frees
// it, while 0 or 2 leaves the storage to the caller.
void CRichTextEditRpImpl::Destroy(unsigned flags) {
  this->~CRichTextEditRpImpl();
  // The counterpart of HostAlloc in CreateInstance. A plain delete would hand the block to a
  // different allocator.
  if (flags & 1) HostFree(this);
}

}  // namespace

// Returns 1 with the new object in *object, or 0 with null there when HostAlloc gives no memory.
// The first argument is ignored. The object starts without windows, so Attach has to follow before
// the forwarders have a control to work on.
LONG WINAPI CreateInstance(void*, RichTextEdit::IRichTextEdit** object) {
  void* memory = HostAlloc(sizeof(CRichTextEditRpImpl));
  // Placement new builds the object in the host's block, which is why it must end through Destroy
  // with bit 0 set and not through delete. The null test comes first because constructing at a
  // null address is not allowed.
  RichTextEdit::IRichTextEdit* made = memory ? new (memory) CRichTextEditRpImpl : nullptr;
  if (object) *object = made;
  return made != nullptr;
}

}  // namespace richpane
