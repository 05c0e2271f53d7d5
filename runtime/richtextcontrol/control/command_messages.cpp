#include "command_messages.h"

#include "container_commands.h"
#include "control_record.h"
#include "data_binding.h"
#include "data_object.h"
#include "document_exports.h"
#include "layout/engine_message_ids.h"
#include "engine_events.h"
#include "field_sheets.h"
#include "field_exports.h"
#include "format_exports.h"
#include "input_fields.h"
#include "later_targets.h"
#include "property_exports.h"
#include "qvbase.h"
#include "ruler.h"
#include "selection_exports.h"
#include "tab_bar.h"
#include "view_exports.h"
#include "editor/fields.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <cstring>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr LRESULT kPictureRuns[] = {5, 6};

constexpr UINT RTCF_STATUSHELP = 5555;  // to the painter frame

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

// Settings that are one engine message each way.
struct EngineSetting {
  UINT id, set, get;
};
constexpr EngineSetting kEngineSettings[] = {
    {RTCGS_WORDWRAP, IWM_SETWORDWRAP, IWM_GETWORDWRAP},
    {RTCGS_RETURNSVISIBLE, IWM_SETRETURNSVISIBLE, IWM_GETRETURNSVISIBLE},
    {RTCGS_SPACESVISIBLE, IWM_SETSPACESVISIBLE, IWM_GETSPACESVISIBLE},
    {RTCGS_TABSVISIBLE, IWM_SETTABSVISIBLE, IWM_GETTABSVISIBLE},
    {RTCGS_FIELDSVISIBLE, IWM_SETFIELDSVISIBLE, IWM_GETFIELDSVISIBLE},
    {RTCGS_FIELDNAMESVISIBLE, IWM_SETFIELDNAMESVISIBLE, IWM_GETFIELDNAMESVISIBLE},
    {RTCGS_ALIGNMENT, IWM_SETALIGNMENT, IWM_GETALIGNMENT},
};

const EngineSetting* EngineSettingOf(UINT id) {
  for (const EngineSetting& s : kEngineSettings)
    if (s.id == id) return &s;
  return nullptr;
}

void SetCaretFont(const RtcControlRecord* r, WPARAM parts, void (*change)(CharFormat*, LPARAM), LPARAM value) {
  CharFormat format{};
  Engine(r, IWM_GETFONTDESC, kCaretFont, LPARAM(&format));
  change(&format, value);
  Engine(r, IWM_SETFONTDESC, parts, LPARAM(&format));
}

using BarAccessorCall = LONG(WINAPI*)(HWND, LONG*, LONG);
BarAccessorCall BarSetting(UINT id) {
  if (id == RTCGS_TABBAR) return SetTabBar;
  return id == RTCGS_RULERBAR ? RTC_Attr_RulerBar : RTC_Attr_ToolBar;
}

LRESULT SetGeneral(HWND container, RtcControlRecord* r, UINT id, LPARAM v) {
  if (const EngineSetting* s = EngineSettingOf(id)) {
    Engine(r, s->set, WPARAM(v));
    return v;
  }
  switch (id) {
    case RTCGS_POPMENU: r->popupMenuEnabled = LONG(v); return v;
    case RTCGS_UNIT: ApplyControlUnit(r, LONG(v)); return v;
    case RTCGS_BACKCOLOR: {
      DWORD colour = (DWORD(v) & 0xFF000000) == kTransparentColor ? DWORD(v) : DecodeHostColor(DWORD(v));
      RTC_Attr_BackColor(container, &colour, 1);
      return LRESULT(colour);
    }
    case RTCGS_FIELDBACKCOLOR: {
      DWORD colour = DecodeHostColor(DWORD(v));
      RTC_Attr_InputFieldBackColor(container, &colour, 1);
      return LRESULT(colour);
    }
    case RTCGS_TABBAR:
    case RTCGS_RULERBAR:
    case RTCGS_TOOLBAR: {
      LONG on = LONG(v);
      BarSetting(id)(container, &on, 1);
      return v;
    }
    case RTCGS_DISPLAYONLY:
      Engine(r, IWM_SETREADONLY, WPARAM(v));
      r->readOnly = LONG(v);
      return v;
    case RTCGS_MARKSVISIBLE:
      for (UINT m : {UINT(IWM_SETRETURNSVISIBLE), UINT(IWM_SETTABSVISIBLE), UINT(IWM_SETSPACESVISIBLE)})
        Engine(r, m, WPARAM(v));
      return v;
    case RTCGS_MAXLENGTH: r->setMaxTextLength(LONG(v)); return v;
    case RTCGS_FONTSIZE:
      SetCaretFont(
          r, 0x81,
          [](CharFormat* f, LPARAM points) {
            f->size = WORD(points * 4);
            f->font.lfHeight = LONG(points);
          },
          v);
      return v;
    case RTCGS_FONTFACE:
      SetCaretFont(
          r, 0x41,
          [](CharFormat* f, LPARAM text) {
            const auto* face = reinterpret_cast<const WCHAR*>(text);
            size_t n = 0;
            for (; face && face[n] && n < 31; ++n) f->font.lfFaceName[n] = face[n];
            f->font.lfFaceName[n] = 0;
          },
          v);
      return v;
    case RTCGS_HOSTSETTING: r->setPlainTextLimit(LONG(v)); return v;
    default: return v;
  }
}

LRESULT GetGeneral(RtcControlRecord* r, UINT id) {
  if (const EngineSetting* s = EngineSettingOf(id)) return Engine(r, s->get);
  switch (id) {
    case RTCGS_HEADERFOOTER: return r->headerEditor != nullptr;
    case RTCGS_POPMENU: return r->popupMenuEnabled;
    case RTCGS_UNIT: return Engine(r, IWM_GETUNIT);
    case RTCGS_BACKCOLOR: return LRESULT(r->backColor);
    case RTCGS_FIELDBACKCOLOR: return Engine(r, IWM_GETFIELDBACKCOLOR);
    case RTCGS_TABBAR: return r->tabBarWindow != nullptr;
    case RTCGS_RULERBAR: return r->rulerWindow != nullptr;
    case RTCGS_TOOLBAR: return r->toolBarWindow != nullptr;
    case RTCGS_DISPLAYONLY: return r->readOnly;
    case RTCGS_MARKSVISIBLE: return Engine(r, IWM_GETRETURNSVISIBLE);
    case RTCGS_TEXTCOLOR: {
      CharFormat format{};
      Engine(r, IWM_GETTEXTCOLOR);
      Engine(r, IWM_GETSCREENFONTDESC, kCaretFont, LPARAM(&format));
      return LRESULT(format.colour);
    }
    case RTCGS_FONTSIZE: {
      CharFormat format{};
      Engine(r, IWM_GETFONTDESC, kCaretFont, LPARAM(&format));
      return format.size / 4;
    }
    case RTCGS_FONTFACE: {
      CharFormat format{};
      Engine(r, IWM_GETFONTDESC, kCaretFont, LPARAM(&format));
      std::memcpy(r->fontFaceText, format.font.lfFaceName, sizeof r->fontFaceText);
      r->fontFaceText[31] = 0;
      return LRESULT(r->fontFaceText);
    }
    default: return 0;
  }
}

// The whole document as RTF: copied into `buffer`, or only measured (null buffer). In edit-control
// mode the measure is that of the engine's whole-document rendering, and so is the copy.
LRESULT WholeRtf(HWND container, RtcControlRecord* r, WCHAR* buffer) {
  const LONG readOnly = r->readOnly;
  if (readOnly) {
    Engine(r, IWM_SETREADONLY, 0);
    r->readOnly = 0;
  }
  SendMessageW(r->engineWindow, WM_SETREDRAW, FALSE, 0);
  LRESULT answer = 0;
  HGLOBAL block = nullptr;
  if (r->editControlMode.get()) {
    block = HGLOBAL(Engine(r, IWM_COPYALLRTF));
  } else if (RTC_SelectTextAll(container) >= 1) {
    block = HGLOBAL(Engine(r, IWM_COPYRTF));
    Engine(r, IWM_SETSELECTION, 0, 0);
  }
  if (block) {
    const SIZE_T characters = GlobalSize(block) / sizeof(WCHAR);
    answer = LRESULT(characters);
    if (buffer) {
      if (const auto* text = static_cast<const WCHAR*>(GlobalLock(block))) {
        std::memcpy(buffer, text, characters * sizeof(WCHAR));
        GlobalUnlock(block);
      }
      answer = 0;
    }
    GlobalFree(block);
  }
  SendMessageW(r->engineWindow, WM_SETREDRAW, TRUE, 0);
  Engine(r, IWM_SETREADONLY, WPARAM(readOnly));
  r->readOnly = readOnly;
  return answer;
}

LRESULT Print(HWND container, RtcControlRecord* r, const PrintSpec* given) {
  PrintSpec& settings = r->printSpec;
  if (given) {
    InitPrintSpec(r);
    settings.copies.set(given->copies.get());
    settings.collate.set(given->collate.get());
    settings.pageRanges.set(given->pageRanges.get());
    settings.progressFlag.set(given->progressFlag.get());
    settings.askPrinter.set(given->askPrinter.get());
  }
  return RTC_Print(container, nullptr, &settings, settings.progressFlag.get());
}

LRESULT SetFontDesc(const RtcControlRecord* r, const LOGFONTW* font) {
  CharFormat format{};
  format.size = WORD(std::abs(font->lfHeight) * 4);
  format.font = *font;
  Engine(r, IWM_SETFONTDESC, 0xC1, LPARAM(&format));
  return 0;
}

LRESULT GetFontDesc(const RtcControlRecord* r, RtcFontInfo* info) {
  CharFormat format{};
  if (!info || !Engine(r, IWM_GETFONTDESC, kCaretFont, LPARAM(&format)) || info->size < kRtcFontInfoSize) return -1;
  info->style = LONG(Engine(r, IWM_GETTEXTSTYLE));
  info->height = format.font.lfHeight;
  info->colour = format.colour;
  info->charSet = format.font.lfCharSet;
  info->pitchAndFamily = format.font.lfPitchAndFamily;
  std::memcpy(info->face, format.font.lfFaceName, sizeof info->face);
  info->face[31] = 0;
  return 1;
}

bool IsControlWindow(const RtcControlRecord* r, HWND window) {
  for (HWND own :
       {r->engineWindow, r->headerEditor, r->footerEditor, r->rulerWindow, r->toolBarWindow, r->tabBarWindow})
    if (own && (window == own || IsChild(own, window))) return true;
  return false;
}

LRESULT ClearCommand(HWND container, RtcControlRecord* r) {
  LRESULT result = 0;
  if (Engine(r, IWM_GETRUNKIND) >= kRunFirstHostField) {
    if (r->painterContext.get()) TellPainterFieldDeleted(r);
    RTC_IFDeleteCurrent(container);
  } else {
    result = Engine(r, WM_CLEAR);
  }
  RedoPainterView(r);
  return result;
}

// The position request of RTCM_GETPOSITION: four result pointers and the mode.
struct PositionRequest {
  LONG* line1;
  LONG* column1;
  LONG* line2;
  LONG* column2;
  LONG mode;
};
static_assert(offsetof(PositionRequest, column2) == 24 && offsetof(PositionRequest, mode) == 32);

LRESULT GetPosition(HWND container, const PositionRequest* q) {
  RTC_Position(container, q->line1, q->column1, q->line2, q->column2, q->mode);
  return 0;
}

// RTCM_COPYRTF's record: the host's buffer and its capacity in characters.
struct RtfBuffer {
  WCHAR* buffer;
  LONG capacity;
};
static_assert(offsetof(RtfBuffer, capacity) == 8);

LRESULT CopyRtf(HWND container, const RtcControlRecord* r, const RtfBuffer* request) {
  request->buffer[0] = 0;
  const LONG n = std::min(RTC_CopyRTFLength(container), request->capacity);
  if (n <= 0) return 0;
  HGLOBAL block = HGLOBAL(Engine(r, IWM_COPYRTF));
  if (!block) return 0;
  // At most n characters with the terminator: the record's capacity is never passed.
  const LONG length = std::min(BlockTextLength(block), n - 1);
  if (length > 0) {
    std::memcpy(request->buffer, GlobalLock(block), size_t(length) * sizeof(WCHAR));
    GlobalUnlock(block);
    request->buffer[length] = 0;
  }
  GlobalFree(block);
  return 0;
}

LRESULT ReloadRtf(HWND container, const RtcControlRecord* r, const WCHAR* rtf) {
  RTC_SelectTextAll(container);
  RTC_ClearAll(container);
  RTC_PasteRTF(container, rtf, 0, 1);
  Engine(r, IWM_SETMODIFIED, 0);
  return 0;
}

// The selection commands; in design mode the painter frame shows what is selected.
LRESULT SelectionCommand(HWND container, RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  switch (message) {
    case RTCM_SELECTALL: answer = Engine(r, IWM_SELECTALL); break;
    case RTCM_SELECTLINE: answer = RTC_SelectTextLine(container); break;
    case RTCM_SELECTWORD: answer = Engine(r, IWM_SELECTWORDATCARET); break;
    case RTCM_SELECTRANGE:
      Engine(r, IWM_SETCARETPOS, 0, 0);
      answer = Engine(r, IWM_SETSELECTION, wParam, lParam);
      break;
    case RTCM_SELECTBACK: {
      Engine(r, IWM_CARETTODOCSTART);
      const auto* caret = reinterpret_cast<const DWORD*>(Engine(r, IWM_GETCARETPOS));
      const WPARAM column = caret ? WORD(caret[0]) : 0;
      const LONG line = caret ? LONG(caret[1]) : 0;
      Engine(r, IWM_SETCARETPOS, wParam, lParam);
      answer = Engine(r, IWM_SETSELECTION, column, LPARAM(line - LONG(lParam)));
      break;
    }
    case RTCM_SELECTLINEEND:
      answer = Engine(r, IWM_SETSELECTION, WPARAM(RTC_LineLength(container) - LONG(wParam)), 0);
      break;
    default:
      Engine(r, IWM_SETCARETPOS, 0, lParam);
      answer = Engine(r, IWM_SETSELECTION, wParam, 0);
      break;
  }
  if (!r->painterContext.get()) return answer;
  HWND frame = GetParent(GetParent(container));
  const WCHAR* status = message == RTCM_SELECTALL ? ResourceText(u"IDS_RTC_MHELP_ALL", u"All Selected ")
                        : Engine(r, IWM_CANCOPY)  ? ResourceText(u"IDS_RTC_MHELP_TEXT", u"Text Selected ")
                                                  : ResourceText(u"IDS_RTC_MHELP_NOTHING", u"Nothing Selected ");
  return SendMessageW(frame, RTCF_STATUSHELP, 0, LPARAM(status));
}

// The value of the caret field as the engine gives it (released again); empty outside fields.
std::u16string CaretFieldValue(const RtcControlRecord* r) {
  const LRESULT id = Engine(r, IWM_GETRUNKIND);
  if (id < kRunFirstHostField) return {};
  const auto* text = reinterpret_cast<const WCHAR*>(Engine(r, IWM_GETFIELDVALUE, WPARAM(id), 0));
  std::u16string value = text ? text : u"";
  Engine(r, IWM_RELEASEFIELDVALUE);
  return value;
}

LRESULT SetCurrentFieldData(const RtcControlRecord* r, const WCHAR* text) {
  const LRESULT id = Engine(r, IWM_GETRUNKIND);
  if (id < kRunFirstHostField || !Engine(r, IWM_SETFIELDDATA, WPARAM(id), LPARAM(text ? text : u""))) return -1;
  SendMessageW(r->engineWindow, WM_SETREDRAW, TRUE, 0);
  return 1;
}

// What the caret is on, as a pool text.
WCHAR* ObjectName(RtcControlRecord* r) {
  const LRESULT kind = Engine(r, IWM_GETRUNKIND);
  if (kind >= kRunFirstHostField) {
    WCHAR* name = CaretFieldName(r);
    return name ? name : PoolCopy(r, u"");
  }
  const bool picture = std::find(std::begin(kPictureRuns), std::end(kPictureRuns), kind) != std::end(kPictureRuns);
  return PoolCopy(r, picture ? u"bitmap" : u"rte text");
}

// A computed field's description {name, expression, ..., third text at 28} attached to the field
// of that name (the info is kept only when the table lists the field).
LRESULT AttachCompute(RtcControlRecord* r, const ComputeFieldInfo* description) {
  if (!description) return 0;
  auto* info = static_cast<ComputeFieldInfo*>(HeapAllocIn(r->pool, r->poolTag, sizeof(ComputeFieldInfo)));
  if (!info) return 0;
  std::memset(static_cast<void*>(info), 0, sizeof *info);
  const WCHAR* name = description->name;
  const LONG id = name && *name && BraceIntoScratch(r, name) ? FindOrAddInputField(r, r->scratchText.get(), false) : 0;
  info->name = name ? PoolCopy(r, name) : nullptr;
  info->expression = description->expression ? PoolCopy(r, description->expression) : nullptr;
  if (const auto* third = static_cast<const WCHAR*>(description->hostValue.get()))
    info->hostValue.set(PoolCopy(r, third));
  if (AttachComputeInfo(r, id, info) == 0) return 0;
  for (void* text : {static_cast<void*>(info->name), static_cast<void*>(info->expression), info->hostValue.get()})
    if (text) HeapFreeIn(r->pool, text);
  HeapFreeIn(r->pool, info);
  return 0;
}

LRESULT SetFieldData(RtcControlRecord* r, LONG id, const WCHAR* text) {
  const InputFieldEntry* row = FieldRowOf(r, id);
  if (row && row->columnNumber > 0 && StoreColumnValue(r, WORD(row->columnNumber), text, 0, 0)) ApplyFieldAttributes(r);
  return 0;
}

LRESULT RefreshAndScroll(HWND container, RtcControlRecord* r) {
  if (r->hosted && !r->dataObject) r->dataObject = reinterpret_cast<void*>(GetWindowLongPtrW(container, 0));
  ApplyFieldAttributes(r);
  if (r->hosted && r->currentRow) RTC_ScrollToRow(container, r->currentRow);
  return 0;
}

// The caret to the first field of `column` ({1, its id}), or of any listed field without a name.
void LocateColumnField(RtcControlRecord* r, LONG column) {
  InputFieldTable* table = r->inputFields;
  auto* list = static_cast<WORD*>(HeapAllocIn(r->pool, r->poolTag, sizeof(WORD) * size_t(table->count + 2)));
  if (!list) return;
  const WCHAR* name = ColumnItemName(r, column);
  bool send = true;
  if (name) {
    const LONG id = *name && BraceIntoScratch(r, name) ? FindOrAddInputField(r, r->scratchText.get(), true) : 0;
    list[0] = 1;
    list[1] = WORD(id);
    send = id != 0;
  } else {
    list[0] = WORD(table->count);
    for (LONG i = 0; i < table->count; ++i) list[i + 1] = WORD(table->Rows()[i].id);
  }
  if (send) {
    Engine(r, IWM_CARETTODOCEND);
    Engine(r, IWM_LOCATEFIELD, WPARAM(kLocateForward) << 8, LPARAM(list));
  }
  HeapFreeIn(r->pool, list);
}

// The column given (low word, signed) or, for -n, the first of columns 1 to n whose item state is
// nonzero becomes the caret's column in `row`; its state, or -1 when it is 0.
LRESULT GoToColumn(HWND container, RtcControlRecord* r, WPARAM wParam, LONG row) {
  const SHORT given = SHORT(LOWORD(wParam));
  LONG column = given, state = given >= 0 ? ColumnItemState(r, given) : 0;
  for (LONG v = 1; given < 0 && v <= -given && !state; ++v) {
    column = v;
    state = ColumnItemState(r, v);
  }
  if (!state) return -1;
  r->caretColumnNumber = column;
  r->currentRow = row;
  RTC_ScrollToRow(container, row);
  LocateColumnField(r, column);
  return state;
}

LRESULT CheckRowCount(HWND container, const RtcControlRecord* r) {
  const LRESULT beyond = r->currentRow - SendMessageW(container, RTCD_GETROWCOUNT, 0, 0);
  return beyond > 0 ? beyond : 1;
}

}  // namespace

bool IsCommandMessage(UINT message) { return message >= RTCM_INSERTDOCUMENT && message <= RTCM_QUERYVERSION; }

LRESULT CommandMessage(HWND container, RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto* text = reinterpret_cast<const WCHAR*>(lParam);
  switch (message) {
    case RTCM_INSERTDOCUMENT: RTC_InsertDocument(container, text, 0, LONG(wParam)); return 0;
    case RTCM_CLEAR: return ClearCommand(container, r);
    case RTCM_COPY: Engine(r, WM_COPY); return 0;
    case RTCM_CUT: Engine(r, WM_CUT); return 0;
    case RTCM_PASTE:
      Engine(r, WM_PASTE);
      if (r->painterContext.get()) CollectInputFields(container, r, true);
      return 0;
    case RTCM_PRINT: return Print(container, r, reinterpret_cast<const PrintSpec*>(lParam));
    case RTCM_INSERTPICTURE: RTC_InsertPicture(container, text); return 0;
    case RTCM_GETPAGECOUNT: return RTC_PageCount(container);
    case RTCM_GETPOSITION: return GetPosition(container, reinterpret_cast<const PositionRequest*>(lParam));
    case RTCM_PREVIEW: return RTC_Preview(container, LONG(wParam));
    case RTCM_SHOWHEADFOOT: return RTC_ShowHeadFoot(container, LONG(wParam));
    case RTCM_SELECTALL:
    case RTCM_SELECTLINE:
    case RTCM_SELECTWORD:
    case RTCM_SELECTRANGE:
    case RTCM_SELECTBACK:
    case RTCM_SELECTLINEEND:
    case RTCM_SELECTINLINE: return SelectionCommand(container, r, message, wParam, lParam);
    case RTCM_SCROLLNEXTPAGE: return RTC_ScrollNextPage(container);
    case RTCM_SCROLLPRIORPAGE: return RTC_ScrollPriorPage(container);
    case RTCM_SCROLLNEXTROW: return RTC_ScrollNextRow(container);
    case RTCM_SCROLLPRIORROW: return RTC_ScrollPriorRow(container);
    case RTCM_SCROLLTOROW: return DataHostMessage(container, r, RTCD_GOTOROW, wParam, lParam);
    case RTCM_GETPAGENO: return r->printing ? r->printPageNumber : RTC_PageNo(container);
    case RTCM_COPYRTF: return CopyRtf(container, r, reinterpret_cast<const RtfBuffer*>(lParam));
    case RTCM_COPYRTFLENGTH: return RTC_CopyRTFLength(container);
    case RTCM_RELOADRTF: return ReloadRtf(container, r, text);
    case RTCM_SAVERTF: return RTC_SaveDocument(container, text, 3);
    case RTCM_GETRTF:
    case RTCM_GETRTF2: WholeRtf(container, r, reinterpret_cast<WCHAR*>(lParam)); return 0;
    case RTCM_GETRTFLENGTH:
    case RTCM_GETRTFLENGTH2: return WholeRtf(container, r, nullptr);
    case RTCM_PASTERTF: return RTC_PasteRTF(container, text, LONG(wParam), 1);
    case RTCM_NEWDOCUMENT: Engine(r, IWM_NEWDOCUMENT); return 0;
    case RTCM_RENDERRTFTODC:
    case RTCM_RENDERRTFTODC2: Engine(r, message, wParam, lParam); return 0;
    case RTCM_RENDERRTFHEIGHT:
    case RTCM_RENDERRTFHEIGHT2: return Engine(r, message, wParam, lParam);
    case RTCM_GETTEXTLENGTH: return Engine(r, WM_GETTEXTLENGTH, wParam, lParam);
    case RTCM_GETTEXT: return Engine(r, WM_GETTEXT, wParam, lParam);
    case RTCM_GETLINECOUNT: return Engine(r, IWM_GETLINECOUNT);
    case RTCM_GETLINELENGTH: return Engine(r, IWM_GETLINELENGTH, 0, lParam - 1);
    case RTCM_SELECTTEXT: return RTC_SelectText(container, LONG(wParam), LONG(lParam));
    case RTCM_GETTEXTLINE: return Engine(r, IWM_GETLINETEXT, wParam, lParam);
    case RTCM_ISHEADFOOTACTIVE: return Engine(r, IWM_ISHEADFOOTACTIVE);
    case RTCM_CANCOPY: return Engine(r, IWM_CANCOPY);
    case RTCM_CANPASTE: return Engine(r, IWM_CANPASTE);
    case RTCM_SETCARET: Engine(r, IWM_SETCARETPOS, wParam, lParam); return 0;
    case RTCM_EDITHEADER: return Engine(r, IWM_SETACTIVEPANE, 1);
    case RTCM_EDITFOOTER: return Engine(r, IWM_SETACTIVEPANE, 2);
    case RTCM_EDITBODY: return Engine(r, IWM_SETACTIVEPANE, 0);
    case RTCM_GETACTIVEPANE:
    case RTCM_GETACTIVEPANE2: return Engine(r, IWM_GETACTIVEPANE);
    case RTCM_GETTEXTSTYLE: return Engine(r, IWM_GETTEXTSTYLE);
    case RTCM_COLLAPSESELECTION: Engine(r, IWM_SETSELECTION, 0, 0); return 0;
    case RTCM_SETTEXTWIDTH: Engine(r, IWM_SETTEXTWIDTH, wParam, lParam); return 0;
    case RTCM_SETFIELDATTRS: Engine(r, IWM_SETCARETFIELDATTRS, wParam, lParam); return 0;
    case RTCM_INSERTFIELD: RTC_IFInsert(container, LONG(LOWORD(wParam)), text); return 0;
    case RTCM_DELETEALLFIELDS: RTC_IFDeleteAll(container, text); return 0;
    case RTCM_CANUNDO: return Engine(r, IWM_CANUNDO);
    case RTCM_GETUNDOKIND: return Engine(r, IWM_GETUNDOKIND, 0) + 1;
    case RTCM_UNDO: Engine(r, IWM_UNDO, 0); return 0;
    case RTCM_GETCURRENTROW: return r->currentRow;
    case RTCM_SHAREDATA: return ShareDataObject(container, r, r->dataObject, false);
    case RTCM_GETEVENTARGS: return LRESULT(&r->eventArgs);
    case RTCM_SETGENERAL: return SetGeneral(container, r, UINT(wParam), lParam);
    case RTCM_GETGENERAL: return GetGeneral(r, UINT(wParam));
    case RTCM_SETCHARFORMAT: Engine(r, IWM_SETCHARFORMAT, wParam, lParam); return 0;
    case RTCM_SETFONTDESC: return SetFontDesc(r, reinterpret_cast<const LOGFONTW*>(lParam));
    case RTCM_SETALIGNMENT: Engine(r, IWM_SETALIGNMENT, wParam); return 0;
    case RTCM_SETPOINTER: RTC_SetCursor(container, reinterpret_cast<WCHAR*>(lParam)); return 0;
    case RTCM_GETFONTDESC: return GetFontDesc(r, reinterpret_cast<RtcFontInfo*>(lParam));
    case RTCM_PROPERTIES: return MenuCommand(container, r, 307);
    case RTCM_CONTROLPROPERTIES: return ShowPropertySheet(container, r, PropertySheet::kControl);
    case RTCM_NEWCOMPUTE: return ShowComputeSheet(container, 0);
    case RTCM_FIND:
    case RTCM_FINDNEXT:
    case RTCM_FINDPREVIOUS:
    case RTCM_REPLACE: RunFindCommand(r, WORD(312 + message - RTCM_FIND)); return 0;
    case RTCM_ISCONTROLWINDOW: return IsControlWindow(r, HWND(wParam));
    case RTCM_HIDETOOLBAR:
      if (r->editControlMode.get() && r->toolBarWindow) ShowWindow(r->toolBarWindow, SW_HIDE);
      return 0;
    case RTCM_SHOWTOOLBAR:
      if (r->editControlMode.get() && r->toolBarWindow && !IsWindowVisible(r->toolBarWindow))
        ShowWindow(r->toolBarWindow, SW_SHOWNOACTIVATE);
      return 0;
    case RTCM_GETTAG: return LRESULT(r->hostTag.get());
    case RTCM_SETTAG: r->hostTag.set(ULONG_PTR(wParam)); return 0;
    case RTCM_QUERYVERSION: return 4;
    case RTCM_SETCURRENTFIELDDATA: return SetCurrentFieldData(r, text);
    case RTCM_ATTACHCOMPUTE: return AttachCompute(r, reinterpret_cast<const ComputeFieldInfo*>(lParam));
    case RTCM_GETOBJECTNAME: return LRESULT(ObjectName(r));
    case RTCM_GETCURRENTFIELDDATA: return LRESULT(PoolCopy(r, CaretFieldValue(r).c_str()));
    case RTCM_GETCURRENTFIELDDATALENGTH:
      if (r->currentRow <= 0) return -1;
      return LRESULT(CaretFieldValue(r).size());
    case RTCM_REFRESHROWVALUES:
      if (lParam == r->currentRow) RefreshRowFieldValues(container, r, true);
      return 0;
    case RTCM_SETFIELDDATA: return SetFieldData(r, LONG(wParam), text);
    case RTCM_CHECKROWCOUNT: return CheckRowCount(container, r);
    case RTCM_REFRESHANDSCROLL: return RefreshAndScroll(container, r);
    case RTCM_GOTOCOLUMN: return GoToColumn(container, r, wParam, LONG(lParam));
    default: return 0;
  }
}

}  // namespace richpane
