/*
 * Implements the container's document, RTF and clipboard exports as messages to the engine window.
 * Each export first looks up the control record from the container and gives up without one.
 * Operations that bring in documents or RTF then bring the record's input fields up to date, and
 * those that measure a selection or text do so before the engine changes it. The global blocks and
 * pool copies used for an exchange are released before the export returns.
 */
#include "document_exports.h"

#include "control_record.h"
#include "data_binding.h"
#include "layout/engine_message_ids.h"
#include "format_exports.h"
#include "input_fields.h"
#include "printing.h"
#include "qvbase.h"
#include "resource_texts.h"
#include "selection_exports.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  // The send returns only when the engine has answered, so pointers to the caller's strings need
  // to last only for the call.
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

UINT FileMessage(LONG clear, LONG fileType) {
  if (fileType == 1) return clear ? IWM_LOADTEXTFILE : IWM_INSERTTEXTFILE;
  if (fileType == 3) return clear ? IWM_LOADRTFFILE : IWM_INSERTRTFFILE;
  return 0;
}

// The RTF text in a fixed global block, as the engine takes it; 0 or less when refused.
LRESULT PasteRtfBlock(const RtcControlRecord* r, const WCHAR* rtf) {
  // The terminator is counted too: a text of three characters takes (3 + 1) * 2 = 8 bytes.
  const SIZE_T bytes = (std::char_traits<WCHAR>::length(rtf) + 1) * sizeof(WCHAR);
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes);
  void* target = block ? GlobalLock(block) : nullptr;
  if (!target) {
    if (block) GlobalFree(block);
    return 0;
  }
  std::memcpy(target, rtf, bytes);
  GlobalUnlock(block);
  LRESULT answer = Engine(r, IWM_PASTERTF, 0, LPARAM(block));
  // The block stays this function's property whether the engine accepted or refused it, so it is
  // freed on both outcomes.
  GlobalFree(block);
  return answer;
}

UINT SaveMessage(LONG fileType) {
  constexpr UINT kByType[] = {IWM_SAVENATIVEFILE, IWM_SAVETEXTFILE,  IWM_SAVETEXTFILE2, IWM_SAVERTFFILE,
                              IWM_SAVETEXTFILE4,  IWM_SAVETEXTFILE8, IWM_SAVETEXTFILE9};
  // The type is the index into the table, so the range is checked first; a negative type or one
  // above 6 gives 0, which RTC_SaveDocument refuses.
  return fileType >= 0 && fileType < LONG(std::size(kByType)) ? kByType[fileType] : 0;
}

// The selection as RTF in a global block of the engine's, null when it gives none.
HGLOBAL SelectionRtf(const RtcControlRecord* r) { return HGLOBAL(Engine(r, IWM_COPYRTF)); }

// The selection's length, then `message` to the engine when there is a selection.
LONG OnSelection(HWND container, UINT message) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  // The length is read before the message because clearing or cutting removes the selection. With
  // nothing selected the engine is not called and 0 goes back.
  LONG n = RTC_SelectedLength(container);
  if (n > 0) Engine(r, message);
  return n;
}

}  // namespace

const WCHAR* ResourceText(const WCHAR* key, const WCHAR* english) {
  // The library's text lasts only until its next call: each key keeps its own copy, so that a
  // caption and a text can be used together.
  static std::mutex lock;
  static std::map<std::u16string, std::u16string> kept;
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  // The lock covers the library call as well as the map, because another thread's call for a
  // different key could otherwise replace the text before it is copied.
  std::lock_guard<std::mutex> hold(lock);
  const WCHAR* text = texts && key ? texts->GetText(key) : nullptr;
  if (!text) return english;
  std::u16string& copy = kept[key];
  // An unchanged text is not assigned again, so pointers handed out earlier stay valid. Adding
  // other keys does not move the string either, since map nodes stay in place.
  if (copy != text) copy = text;
  return copy.c_str();
}

LONG WINAPI RTC_InsertDocument(HWND container, const WCHAR* fileName, LONG clear, LONG fileType) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  // The caret must not stand in a host field, and this holds even when the clear flag would
  // replace the whole document.
  if (Engine(r, IWM_GETRUNKIND) >= kRunFirstHostField) {
    MessageBoxW(container,
                ResourceText(u"IDS_RICHTEXTERROR_INSERTDOC", u"Cannot insert a document into an input field"),
                ResourceText(u"IDS_RICHTEXTERROR", u"RichText Error"), MB_ICONWARNING);
    return -1;
  }
  UINT message = FileMessage(clear, fileType);
  // An unknown file type stops here, before any message is sent; a refused load leaves the field
  // table and the need-save state untouched.
  if (!message || !Engine(r, message, 0, LPARAM(fileName))) return -1;
  if (clear) CollectInputFields(container, r, true);
  CallPainter(r, kSetNeedSave);
  if (r->dataObject) ApplyFieldAttributes(r);
  return 1;
}

LONG WINAPI RTC_PasteRTF(HWND container, const WCHAR* rtf, LONG target, LONG) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return 0;
  // Any target other than 1 or 2 means pane 0. Every exit after this line sets pane 0 again, so
  // later calls work on the body.
  Engine(r, IWM_SETACTIVEPANE, target == 1 || target == 2 ? target : 0);
  LONG before = 0, selected = 0, after = 0;
  if (rtf) {
    // Both lengths belong to the target pane and must be taken before the paste replaces the
    // selection.
    before = LONG(Engine(r, WM_GETTEXTLENGTH));
    selected = RTC_SelectedLength(container);
    if (PasteRtfBlock(r, rtf) <= 0) {
      Engine(r, IWM_SETACTIVEPANE, 0);
      return -1;
    }
    ApplyPrintMargins(container, r->printSpec);
    after = LONG(Engine(r, WM_GETTEXTLENGTH));
    CollectInputFields(container, r, false);
    if (r->dataObject) ApplyFieldAttributes(r);
  }
  Engine(r, IWM_SETACTIVEPANE, 0);
  // A selection that remains once pane 0 is active again counts as a failure.
  if (RTC_SelectedLength(container)) return -1;
  // Adding the replaced selection back gives the length of what came in: 100 characters with 10
  // selected and 4 pasted leave 94, and 10 + 94 - 100 = 4. A null RTF text leaves all three at 0
  // and so answers -1.
  const LONG change = selected + after - before;
  return change ? change : -1;
}

LONG WINAPI RTC_SaveDocument(HWND container, const WCHAR* fileName, LONG fileType) {
  RtcControlRecord* r = ControlRecordOf(container);
  const UINT message = SaveMessage(fileType);
  if (!r || !fileName || !*fileName || !message) return -1;
  // The name stays readable for the save's events only.
  WCHAR* name = PoolCopy(r, fileName);
  r->eventArgs.slots[0].set(ULONG_PTR(name));
  const LRESULT saved = Engine(r, message, 0x1042, LPARAM(fileName));
  // Events raised during the save can put another value into slot 0, so it is reset only while it
  // still holds this name. This comes before the free, so that the slot does not keep the address
  // of freed memory.
  if (r->eventArgs.slots[0].get() == ULONG_PTR(name)) r->eventArgs.slots[0].set(0);
  if (name) HeapFreeIn(r->pool, name);
  return saved ? 1 : -1;
}

LONG WINAPI RTC_ClearAll(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  if (!Engine(r, IWM_SELECTALL)) return 0;
  // The length must be read before the clear. A text length of 11 answers 10, and a length of 0 is
  // returned without clearing.
  const LONG n = LONG(Engine(r, WM_GETTEXTLENGTH));
  if (n <= 0) return n;
  Engine(r, WM_CLEAR);
  return n - 1;
}

LONG WINAPI RTC_Paste(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  Engine(r, WM_PASTE);
  // The clipboard is opened only after the engine has pasted, because Windows refuses to open it
  // while another window holds it. The handle belongs to the clipboard, so it is measured before
  // closing and not freed.
  if (!OpenClipboard(container)) return -1;
  HANDLE text = GetClipboardData(CF_UNICODETEXT);
  const LONG length = text ? BlockTextLength(text) : -1;
  CloseClipboard();
  return length;
}

LONG WINAPI RTC_CopyRTF(HWND container, WCHAR* buffer) {
  const RtcControlRecord* r = ControlRecordOf(container);
  // The buffer is emptied first, so every failure leaves the host an empty string. A null buffer
  // asks for the length only.
  if (buffer) buffer[0] = 0;
  HGLOBAL block = r ? SelectionRtf(r) : nullptr;
  if (!block) return 0;
  LONG length = BlockTextLength(block);
  if (length > 0 && buffer) {
    std::memcpy(buffer, GlobalLock(block), size_t(length) * sizeof(WCHAR));
    GlobalUnlock(block);
    buffer[length] = 0;
  }
  GlobalFree(block);
  return std::max<LONG>(length, 0);
}

LONG WINAPI RTC_CopyRTFLength(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  HGLOBAL block = r ? SelectionRtf(r) : nullptr;
  if (!block) return 0;
  // This is the size of the block in bytes, not a character count, and Windows may report more
  // than was asked for at allocation.
  const LONG bytes = LONG(GlobalSize(block));
  GlobalFree(block);
  return bytes;
}

LONG WINAPI RTC_InsertPicture(HWND container, const WCHAR* fileName) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const LRESULT inserted = Engine(r, IWM_INSERTPICTUREFILE, 1, LPARAM(fileName));
  // The host's own pointer is set again after the insertion, whether or not it succeeded.
  if (WCHAR* pointer = r->pointerName.get()) RTC_SetCursor(container, pointer);
  return inserted ? 0 : -1;
}

LONG WINAPI RTC_Clear(HWND container) { return OnSelection(container, WM_CLEAR); }
LONG WINAPI RTC_Copy(HWND container) { return OnSelection(container, WM_COPY); }
LONG WINAPI RTC_Cut(HWND container) { return OnSelection(container, WM_CUT); }

LONG WINAPI RTC_ReplaceText(HWND container, const WCHAR* text) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r || !text) return -1;
  if (!Engine(r, IWM_REPLACESEL, 0, LPARAM(text))) return -1;
  // The answer is the length of the given text, so an empty string that the engine accepts returns
  // 0, not -1.
  return LONG(std::char_traits<WCHAR>::length(text));
}

}  // namespace richpane
