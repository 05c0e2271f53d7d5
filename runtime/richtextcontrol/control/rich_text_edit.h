// The rich text edit object: the control's functions as the operations of one interface, for a
// host that routes the messages of a window of its own through the object.
#pragma once
#include "control_records.h"

namespace RichTextEdit {

using richpane::PrintSpec;

// Hosts call the operations by their position in the table, so none may move; placeholders keep
// the places of operations this control does not have. Slot 239 takes the place of a deleting
// destructor and is an ordinary function.
class IRichTextEdit {
 public:
  // The accessors up to slot 22 take a pointer and a `set` flag, so one slot serves both
  // directions: the pointer is non-const because the same argument may be read from or written
  // through. A host finds a function at slot number times pointer size, so slot 47 is at byte 188
  // of a 32-bit table and byte 376 of a 64-bit one.
  virtual LONG RTC_Attr_InputFieldBackColor(DWORD* value, LONG set) = 0;  // 0
  virtual LONG RTC_Attr_BackColor(DWORD* value, LONG set) = 0;            // 1
  // Text travels here through a bare WCHAR pointer with no capacity beside it. Host and
  // implementation must agree on the room needed before a call that fills it.
  virtual LONG RTC_Attr_DocumentName(WCHAR* value, LONG set) = 0;         // 2
  // The extra `index` sits between the value and the flag, so this accessor takes three arguments
  // where its neighbours take two. Since both are LONG, swapping `index` and `set` still compiles.
  virtual LONG RTC_Attr_Margin(LONG* value, LONG index, LONG set) = 0;    // 3
  virtual LONG RTC_Attr_Modified(LONG* value, LONG set) = 0;              // 4
  virtual LONG RTC_Attr_WordWrap(LONG* value, LONG set) = 0;              // 5
  virtual LONG RTC_Attr_PictureFrame(LONG* value, LONG set) = 0;          // 6
  // Deleting this entry would move slot 8 to 7 and shift the later ones with it, while hosts
  // already built would go on calling the old numbers. A pure placeholder also has to be defined
  // by the implementing class, or that class stays abstract and cannot be created.
  virtual int Placeholder7() = 0;
  virtual LONG RTC_Attr_InputFieldsVisible(LONG* value, LONG set) = 0;      // 8
  virtual LONG RTC_Attr_InputFieldNamesVisible(LONG* value, LONG set) = 0;  // 9
  virtual LONG RTC_Attr_Pointer(WCHAR* value, LONG set) = 0;                // 10
  virtual LONG RTC_Attr_RulerBar(LONG* value, LONG set) = 0;                // 11
  // Three places are held here, 12 to 14, so that the next operation lands on 15.
  virtual int Placeholder12() = 0;
  virtual int Placeholder13() = 0;
  virtual int Placeholder14() = 0;
  virtual LONG RTC_Attr_ToolBar(LONG* value, LONG set) = 0;       // 15
  virtual LONG RTC_Attr_HeaderFooter(LONG* value, LONG set) = 0;  // 16
  virtual LONG RTC_Attr_UndoDepth(LONG* value, LONG set) = 0;     // 17
  virtual LONG RTC_Attr_PopMenu(LONG* value, LONG set) = 0;       // 18
  virtual LONG RTC_Attr_ReadOnly(LONG* value, LONG set) = 0;      // 19
  virtual LONG RTC_Attr_HScrollBar(LONG* value, LONG set) = 0;    // 20
  virtual LONG RTC_Attr_VScrollBar(LONG* value, LONG set) = 0;    // 21
  virtual LONG RTC_Attr_Unit(LONG* value, LONG set) = 0;          // 22
  // Slots 23 to 26 close the accessor group; from 27 on the entries are mostly actions and queries
  // with argument lists of their own.
  virtual int Placeholder23() = 0;
  virtual int Placeholder24() = 0;
  virtual int Placeholder25() = 0;
  virtual int Placeholder26() = 0;
  // The file name is const, so the implementation may read it but not hand a changed name back
  // through it.
  virtual LONG RTC_InsertDocument(const WCHAR* fileName, LONG clear, LONG fileType) = 0;                        // 27
  virtual LONG RTC_Clear() = 0;                                                                                 // 28
  virtual LONG RTC_ClearAll() = 0;                                                                              // 29
  virtual LONG RTC_Copy() = 0;                                                                                  // 30
  // The buffer arrives without a size, and the next slot reports a length without taking
  // arguments. A host that sizes its buffer from that length has to make the two calls with no
  // edit between them, or the number may no longer fit the text.
  virtual LONG RTC_CopyRTF(WCHAR* buffer) = 0;                                                                  // 31
  virtual LONG RTC_CopyRTFLength() = 0;                                                                         // 32
  virtual LONG RTC_Cut() = 0;                                                                                   // 33
  // The search text and its four options are passed only here. FindNext takes no arguments, so
  // whatever it repeats must come from state kept behind the interface, and a Find has to come
  // first for there to be anything to repeat.
  virtual LONG RTC_Find(const WCHAR* text, LONG forward, LONG ignoreCase, LONG wholeWord, LONG fromCaret) = 0;  // 34
  virtual LONG RTC_FindNext() = 0;                                                                              // 35
  virtual LONG RTC_IsPreview() = 0;                                                                             // 36
  virtual LONG RTC_LineCount() = 0;                                                                             // 37
  virtual LONG RTC_LineLength() = 0;                                                                            // 38
  virtual LONG RTC_InsertPicture(const WCHAR* fileName) = 0;                                                    // 39
  virtual LONG RTC_PageCount() = 0;                                                                             // 40
  virtual LONG RTC_PageNo() = 0;                                                                                // 41
  virtual LONG RTC_Paste() = 0;                                                                                 // 42
  // The third argument has to stay although it is named `unused`. With the usual 32-bit Windows
  // convention for member functions the callee removes the arguments from the stack, so a shorter
  // list would leave a host's stack out of balance.
  virtual LONG RTC_PasteRTF(const WCHAR* rtf, LONG target, LONG unused) = 0;                                    // 43
  virtual int Placeholder44() = 0;
  // Four separate LONG pointers allow two line and column pairs to come back from one call, which
  // leaves the return value free. Within each pair the line comes before the column.
  virtual LONG RTC_Position(LONG* line1, LONG* column1, LONG* line2, LONG* column2, LONG mode) = 0;  // 45
  virtual LONG RTC_Preview(LONG on) = 0;                                                             // 46
  // PrintSpec passes by pointer, so its field layout is part of the contract with hosts just as
  // the slot number is. Changing the record in control_records.h affects callers of this entry.
  virtual LONG RTC_Print(HDC printer, PrintSpec* printSettings, LONG showProgress) = 0;              // 47
  virtual LONG RTC_ReplaceText(const WCHAR* text) = 0;                                               // 48
  virtual LONG RTC_SaveDocument(const WCHAR* fileName, LONG fileType) = 0;                           // 49
  virtual int Placeholder50() = 0;
  virtual int Placeholder51() = 0;
  virtual int Placeholder52() = 0;
  virtual LONG RTC_Scroll(LONG lines) = 0;                    // 53
  virtual LONG RTC_ScrollNextPage() = 0;                      // 54
  virtual LONG RTC_ScrollPriorPage() = 0;                     // 55
  virtual LONG RTC_ScrollNextRow() = 0;                       // 56
  virtual LONG RTC_ScrollPriorRow() = 0;                      // 57
  virtual LONG RTC_ScrollToRow(LONG row) = 0;                 // 58
  virtual LONG RTC_SelectedColumn() = 0;                      // 59
  virtual LONG RTC_SelectedLength() = 0;                      // 60
  virtual LONG RTC_SelectedLine() = 0;                        // 61
  virtual LONG RTC_SelectedPage() = 0;                        // 62
  virtual LONG RTC_SelectedStart() = 0;                       // 63
  // As with CopyRTF, no capacity is passed; SelectedLength at slot 60 is the matching query that
  // takes no buffer.
  virtual LONG RTC_SelectedText(WCHAR* buffer) = 0;           // 64
  // Columns come before lines here, and SetCursorPosition at slot 84 uses the same order, but
  // RTC_Position at slot 45 puts the line first. The arguments are all plain LONG values, so the
  // compiler will not notice a mix-up.
  virtual LONG RTC_SelectText(LONG columns, LONG lines) = 0;  // 65
  virtual int Placeholder66() = 0;
  virtual LONG RTC_SelectTextAll() = 0;                             // 67
  virtual LONG RTC_SelectTextLine() = 0;                            // 68
  virtual LONG RTC_SelectTextWord() = 0;                            // 69
  virtual LONG RTC_SetAlignment(LONG alignment) = 0;                // 70
  // `kind` selects which setting is written, and the getter at slot 81 takes the same kind of
  // selector. Both sides must keep one numbering for it.
  virtual LONG RTC_SetParagraphSetting(LONG kind, LONG value) = 0;  // 71
  virtual LONG RTC_SetSpacing(LONG spacing) = 0;                    // 72
  virtual LONG RTC_ShowHeadFoot(LONG on) = 0;                       // 73
  virtual LONG RTC_TextLine(WCHAR* buffer) = 0;                     // 74
  // A COLORREF holds red in its lowest byte, so RGB(255, 0, 0) is 0x000000FF and not 0xFF0000 as
  // in HTML notation.
  virtual LONG RTC_SetTextColor(COLORREF colour) = 0;               // 75
  virtual int Placeholder76() = 0;
  // The six flags are told apart by position alone, and their order differs from that of the
  // getters at slots 85 to 90. Underline is second here but last among the getters: asking for
  // underline alone is (0, 1, 0, 0, 0, 0).
  virtual LONG RTC_SetTextStyle(LONG bold, LONG underline, LONG subscript, LONG superscript, LONG italic,
                                LONG strikeOut) = 0;  // 77
  // The colour is the return value itself, so there is no separate channel for a failure code,
  // unlike the setter, which returns a LONG.
  virtual COLORREF RTC_GetTextColor() = 0;            // 78
  virtual int Placeholder79() = 0;
  virtual LONG RTC_GetAlignment() = 0;                             // 80
  // The setting comes back as the return value, so an error code would share its range with real
  // settings; callers have to know which values are valid for the `kind` they ask about.
  virtual LONG RTC_GetParagraphSetting(LONG kind) = 0;             // 81
  virtual LONG RTC_GetSpacing() = 0;                               // 82
  virtual LONG RTC_SetCursor(const WCHAR* name) = 0;               // 83
  virtual LONG RTC_SetCursorPosition(LONG column, LONG line) = 0;  // 84
  virtual LONG RTC_GetTextBold() = 0;                              // 85
  virtual LONG RTC_GetTextItalic() = 0;                            // 86
  virtual LONG RTC_GetTextSubscript() = 0;                         // 87
  virtual LONG RTC_GetTextSuperscript() = 0;                       // 88
  virtual LONG RTC_GetTextStrikeOut() = 0;                         // 89
  virtual LONG RTC_GetTextUnderline() = 0;                         // 90
  // The pointer stands for an array whose element count is not passed. Host and implementation
  // must agree on it, for this call and for SetMargins, whose const pointer marks it as input.
  // Slot 3 is the alternative that handles one margin by index.
  virtual LONG RTC_GetMargins(LONG* margins) = 0;                  // 91
  virtual LONG RTC_SetMargins(const LONG* margins) = 0;            // 92
  // This placeholder returns nothing while its neighbours return int. The return type has no
  // effect on the slot's position.
  virtual void Placeholder93() = 0;
  virtual LONG RTC_IFChangeData(const WCHAR* name, const WCHAR* value) = 0;  // 94
  // The matching length query is not adjacent: it is slot 101. Slot 102 plays the same part for
  // IFGetData and takes the same field name.
  virtual LONG RTC_IFGetCurrentName(WCHAR* buffer) = 0;                      // 95
  virtual LONG RTC_IFDeleteCurrent() = 0;                                    // 96
  virtual LONG RTC_IFDeleteAll(const WCHAR* name) = 0;                       // 97
  virtual LONG RTC_IFGetData(const WCHAR* name, WCHAR* buffer) = 0;          // 98
  // The number comes before the name here and in IFLocate, while IFChangeData and IFGetData start
  // with the name.
  virtual LONG RTC_IFInsert(LONG attributes, const WCHAR* name) = 0;         // 99
  virtual LONG RTC_IFLocate(LONG mode, const WCHAR* name) = 0;               // 100
  virtual LONG RTC_IFGetCurrentNameLength() = 0;                             // 101
  virtual LONG RTC_IFGetDataLength(const WCHAR* name) = 0;                   // 102
  virtual LONG RTC_UNDOCanUndo() = 0;                                        // 103
  virtual LONG RTC_UNDOUndo(LONG steps) = 0;                                 // 104
  virtual int Placeholder105() = 0;
  virtual int Placeholder106() = 0;
  // An untyped pointer lets the compiler accept the address of any object, so the real type is a
  // matter of agreement between host and implementation; passing another type is not caught at
  // build time.
  virtual LONG RTC_GFShareData(void* dataObject) = 0;  // 107
  // Slots 108 to 221 are an unbroken run of 114 placeholders. Losing a single one would put
  // WindowProc at 221, and a host calling 222 would enter Placeholder223 with arguments it does
  // not take.
  virtual int Placeholder108() = 0;
  virtual int Placeholder109() = 0;
  virtual int Placeholder110() = 0;
  virtual int Placeholder111() = 0;
  virtual int Placeholder112() = 0;
  virtual int Placeholder113() = 0;
  virtual int Placeholder114() = 0;
  virtual int Placeholder115() = 0;
  virtual int Placeholder116() = 0;
  virtual int Placeholder117() = 0;
  virtual int Placeholder118() = 0;
  virtual int Placeholder119() = 0;
  virtual int Placeholder120() = 0;
  virtual int Placeholder121() = 0;
  virtual int Placeholder122() = 0;
  virtual int Placeholder123() = 0;
  // The bool entries are not interchangeable with the int ones for a caller: on x86 a bool result
  // occupies only the low byte of the return register, and the upper bits are not defined.
  virtual bool Placeholder124() = 0;
  virtual int Placeholder125() = 0;
  virtual int Placeholder126() = 0;
  virtual int Placeholder127() = 0;
  virtual int Placeholder128() = 0;
  virtual int Placeholder129() = 0;
  virtual int Placeholder130() = 0;
  virtual int Placeholder131() = 0;
  virtual int Placeholder132() = 0;
  virtual int Placeholder133() = 0;
  virtual int Placeholder134() = 0;
  virtual int Placeholder135() = 0;
  virtual int Placeholder136() = 0;
  virtual int Placeholder137() = 0;
  virtual int Placeholder138() = 0;
  virtual int Placeholder139() = 0;
  virtual int Placeholder140() = 0;
  virtual int Placeholder141() = 0;
  virtual int Placeholder142() = 0;
  virtual int Placeholder143() = 0;
  virtual int Placeholder144() = 0;
  virtual int Placeholder145() = 0;
  virtual int Placeholder146() = 0;
  virtual int Placeholder147() = 0;
  virtual int Placeholder148() = 0;
  virtual int Placeholder149() = 0;
  virtual int Placeholder150() = 0;
  virtual int Placeholder151() = 0;
  virtual int Placeholder152() = 0;
  virtual int Placeholder153() = 0;
  virtual bool Placeholder154() = 0;
  virtual int Placeholder155() = 0;
  virtual int Placeholder156() = 0;
  virtual bool Placeholder157() = 0;
  virtual bool Placeholder158() = 0;
  virtual bool Placeholder159() = 0;
  virtual int Placeholder160() = 0;
  virtual int Placeholder161() = 0;
  virtual bool Placeholder162() = 0;
  virtual int Placeholder163() = 0;
  virtual bool Placeholder164() = 0;
  virtual int Placeholder165() = 0;
  virtual int Placeholder166() = 0;
  virtual bool Placeholder167() = 0;
  virtual bool Placeholder168() = 0;
  virtual bool Placeholder169() = 0;
  virtual bool Placeholder170() = 0;
  virtual bool Placeholder171() = 0;
  virtual int Placeholder172() = 0;
  virtual int Placeholder173() = 0;
  virtual int Placeholder174() = 0;
  virtual bool Placeholder175() = 0;
  virtual int Placeholder176() = 0;
  virtual bool Placeholder177() = 0;
  virtual bool Placeholder178() = 0;
  virtual bool Placeholder179() = 0;
  virtual int Placeholder180() = 0;
  virtual int Placeholder181() = 0;
  virtual int Placeholder182() = 0;
  virtual bool Placeholder183() = 0;
  virtual bool Placeholder184() = 0;
  virtual bool Placeholder185() = 0;
  virtual int Placeholder186() = 0;
  virtual bool Placeholder187() = 0;
  virtual int Placeholder188() = 0;
  virtual bool Placeholder189() = 0;
  virtual bool Placeholder190() = 0;
  virtual int Placeholder191() = 0;
  virtual bool Placeholder192() = 0;
  virtual bool Placeholder193() = 0;
  virtual int Placeholder194() = 0;
  virtual bool Placeholder195() = 0;
  virtual int Placeholder196() = 0;
  virtual bool Placeholder197() = 0;
  virtual int Placeholder198() = 0;
  virtual bool Placeholder199() = 0;
  virtual int Placeholder200() = 0;
  virtual bool Placeholder201() = 0;
  virtual bool Placeholder202() = 0;
  virtual bool Placeholder203() = 0;
  virtual bool Placeholder204() = 0;
  virtual int Placeholder205() = 0;
  virtual int Placeholder206() = 0;
  virtual bool Placeholder207() = 0;
  virtual int Placeholder208() = 0;
  virtual bool Placeholder209() = 0;
  virtual int Placeholder210() = 0;
  virtual int Placeholder211() = 0;
  virtual int Placeholder212() = 0;
  virtual int Placeholder213() = 0;
  virtual bool Placeholder214() = 0;
  virtual bool Placeholder215() = 0;
  virtual bool Placeholder216() = 0;
  virtual bool Placeholder217() = 0;
  virtual int Placeholder218() = 0;
  virtual int Placeholder219() = 0;
  virtual bool Placeholder220() = 0;
  virtual bool Placeholder221() = 0;
  // The parameters are those of a window procedure, but this is a member function with a hidden
  // object pointer, so it cannot be registered as a WNDPROC. The host's own procedure has to call
  // it on the object and pass the LRESULT back.
  virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;  // 222
  virtual int Placeholder223() = 0;
  virtual int Placeholder224() = 0;
  virtual int Placeholder225() = 0;
  virtual int Placeholder226() = 0;
  virtual int Placeholder227() = 0;
  virtual int Placeholder228() = 0;
  virtual int Placeholder229() = 0;
  virtual int QueryVersion() = 0;                                                                              // 230
  // The text can come back both as the return value and through `text`. Passing the pointer's
  // address to FreeErrorText lets the implementation reset the host's variable as well as release
  // the text.
  virtual WCHAR* GetErrorText(WCHAR** text) = 0;                                                               // 231
  virtual void FreeErrorText(WCHAR** text) = 0;                                                                // 232
  virtual HWND GetControlWindow() = 0;                                                                         // 233
  virtual void* GetDataPointer() = 0;                                                                          // 234
  virtual HWND GetHostWindow() = 0;                                                                            // 235
  // CreateInstance hands out an unattached object, so this call comes between creation and the
  // operations that need a control window. FARPROC carries no signature: the host procedure must
  // be cast to its real type before it is called.
  virtual LONG Attach(HWND control, HWND host, richpane::RtcCreateParams* params, FARPROC hostProcedure) = 0;  // 236
  virtual LONG IsValid() = 0;                                                                                  // 237
  virtual void Destroy() = 0;                                                                                  // 238
  // This overload is chosen by its argument, and `flags` has no default, so a plain Destroy() call
  // still selects slot 238.
  virtual void Destroy(unsigned flags) = 0;                                                                    // 239
  virtual void Placeholder240() = 0;

 protected:
  // Protected and non-virtual: code holding only an interface pointer cannot apply `delete` to it
  // and has to use the Destroy operations. Making it virtual would add a destructor to the table,
  // which hosts address by position.
  ~IRichTextEdit() = default;
};

}  // namespace RichTextEdit

namespace richpane {

extern "C" {
// An unattached object through `object` (when given): 1, or 0 and null when there is no memory.
QV_EXPORT LONG WINAPI CreateInstance(void* unused, RichTextEdit::IRichTextEdit** object);
}

}  // namespace richpane
