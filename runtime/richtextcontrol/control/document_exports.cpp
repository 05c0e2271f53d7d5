#include "document_exports.h"

#include "control_record.h"
#include "editor/engine_message_ids.h"
#include "format_exports.h"
#include "input_fields.h"
#include "resource_texts.h"
#include "selection_exports.h"

#include <cstring>
#include <map>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr int kFirstFieldRunKind = 10;

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

UINT FileMessage(LONG clear, LONG fileType) {
  if (fileType == 1) return clear ? IWM_LOADTEXTFILE : IWM_INSERTTEXTFILE;
  if (fileType == 3) return clear ? IWM_LOADRTFFILE : IWM_INSERTRTFFILE;
  return 0;
}

// The RTF text in a fixed global block, as the engine takes it; 0 or less when refused.
LRESULT PasteRtfBlock(const RtcControlRecord* r, const WCHAR* rtf) {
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
  GlobalFree(block);
  return answer;
}

// The selection's length, then `message` to the engine when there is a selection.
LONG OnSelection(HWND container, UINT message) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  LONG n = RTC_SelectedLength(container);
  if (n > 0) Engine(r, message);
  return n;
}

}  // namespace

// The service's answer lasts only until its next call; each key keeps a copy of its own, so that
// texts used together (a message and its caption) stay valid side by side.
const WCHAR* ResourceText(const WCHAR* key, const WCHAR* english) {
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  const WCHAR* text = texts && key ? texts->GetText(key) : nullptr;
  if (!text) return english;
  static std::map<std::u16string, std::u16string> copies;
  std::u16string& copy = copies[key];
  if (copy != text) copy = text;
  return copy.c_str();
}

LONG WINAPI RTC_InsertDocument(HWND container, const WCHAR* fileName, LONG clear, LONG fileType) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  if (Engine(r, IWM_GETRUNKIND) >= kFirstFieldRunKind) {
    MessageBoxW(container, ResourceText(u"IDS_RICHTEXTERROR_INSERTDOC", u"Cannot insert a document into an input field"),
                ResourceText(u"IDS_RICHTEXTERROR", u"RichText Error"), MB_ICONWARNING);
    return -1;
  }
  UINT message = FileMessage(clear, fileType);
  if (!message || !Engine(r, message, 0, LPARAM(fileName))) return -1;
  if (clear) CollectInputFields(container, r, true);
  CallPainter(r, kSetNeedSave);
  return 1;
}

LONG WINAPI RTC_PasteRTF(HWND container, const WCHAR* rtf, LONG target, LONG) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return 0;
  Engine(r, IWM_SETACTIVEPANE, target == 1 || target == 2 ? target : 0);
  LONG before = 0, selected = 0, after = 0;
  if (rtf) {
    before = LONG(Engine(r, WM_GETTEXTLENGTH));
    selected = RTC_SelectedLength(container);
    if (PasteRtfBlock(r, rtf) <= 0) {
      Engine(r, IWM_SETACTIVEPANE, 0);
      return -1;
    }
    const LONG margins[] = {r->printSpec.marginLeft.get(), r->printSpec.marginRight.get(),
                            r->printSpec.marginTop.get(), r->printSpec.marginBottom.get()};
    RTC_SetMargins(container, margins);
    after = LONG(Engine(r, WM_GETTEXTLENGTH));
    CollectInputFields(container, r, false);
  }
  Engine(r, IWM_SETACTIVEPANE, 0);
  if (RTC_SelectedLength(container)) return -1;
  const LONG change = selected + after - before;
  return change ? change : -1;
}

LONG WINAPI RTC_Clear(HWND container) { return OnSelection(container, WM_CLEAR); }
LONG WINAPI RTC_Copy(HWND container) { return OnSelection(container, WM_COPY); }
LONG WINAPI RTC_Cut(HWND container) { return OnSelection(container, WM_CUT); }

LONG WINAPI RTC_ReplaceText(HWND container, const WCHAR* text) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r || !text) return -1;
  if (!Engine(r, IWM_REPLACESEL, 0, LPARAM(text))) return -1;
  return LONG(std::char_traits<WCHAR>::length(text));
}

}  // namespace richpane
