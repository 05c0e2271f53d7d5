/*
 * Reads or changes one setting of a rich text control, and turns host colour codes into colours.
 * Apart from picture frames, an accessor finds the record behind the container window, then
 * applies or reports the value as `set` asks. Some settings live in the engine window and travel
 * by message, some in the record, and read-only mode is kept in both. The bars are child windows:
 * switching one creates or destroys it, stores the handle in the record and lays the control out
 * again.
 */
#include "property_exports.h"

#include "control_record.h"
#include "data_binding.h"
#include "layout/engine_message_ids.h"
#include "engine_events.h"
#include "format_exports.h"
#include "ruler.h"
#include "tab_bar.h"

#include <string>

namespace richpane {

using namespace engine_ids;

// Flag bits are tried first, in table order, then the index form marked by 0x08000000, then the
// plain colour. For 0x08000005 no table flag matches and low is 5, so the answer is
// GetSysColor(5); 0x00123456 comes back unchanged.
COLORREF DecodeHostColor(DWORD code) {
  struct Flag {
    DWORD bit;
    int colour;
  };
  static constexpr Flag kFlags[] = {{0x40000000, COLOR_WINDOW},
                                    {0x02000000, COLOR_WINDOWTEXT},
                                    {0x10000000, COLOR_APPWORKSPACE},
                                    {0x04000000, COLOR_BTNFACE}};
  for (const Flag& f : kFlags)
    if (code & f.bit) return GetSysColor(f.colour);
  const DWORD low = code & 0xFFFFFF;
  if (!(code & 0x08000000)) return low;
  if (low < 128) return GetSysColor(int(low));
  switch (low) {
    // A COLORREF holds red in its lowest byte, so 128 is blue and 129 red; 130 and 131 share one
    // purple, and higher indexes end as white.
    case 128: return 0xFF0000;
    case 129: return 0x0000FF;
    case 130:
    case 131: return 0x800080;
    default: return 0xFFFFFF;
  }
}

namespace {

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

// The accessor frame: -1 without record, else `apply` or `read` with the record, and 0.
template <class Apply, class Read>
LONG Access(HWND container, LONG set, Apply apply, Read read) {
  // Without a record neither callable runs, so they need no null check and the host's value stays
  // untouched.
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  if (set) apply(r);
  else read(r);
  return 0;
}

// Fits messages that take the value in wParam and answer it as their result. The field background
// colour travels in lParam, so its accessor is written out.
LONG EngineAccessor(HWND container, LONG* value, LONG set, UINT setMessage, UINT getMessage) {
  return Access(
      container, set, [&](RtcControlRecord* r) { Engine(r, setMessage, WPARAM(*value)); },
      [&](RtcControlRecord* r) { *value = LONG(Engine(r, getMessage)); });
}

LONG FieldAccessor(HWND container, LONG* value, LONG set, LONG RtcControlRecord::*field) {
  return Access(
      container, set, [&](RtcControlRecord* r) { r->*field = *value; },
      [&](RtcControlRecord* r) { *value = r->*field; });
}

// The host sizes the buffer for the text; a missing text gives an empty one.
void CopyToHost(WCHAR* buffer, const WCHAR* text) {
  // copy writes no terminator, so the line after it does. A text of 5 characters needs room for 6;
  // a null one writes just the terminator.
  const std::u16string_view view = text ? std::u16string_view(text) : std::u16string_view();
  view.copy(buffer, view.size());
  buffer[view.size()] = 0;
}

// The engine's frame follows the scroll-bar settings; its size and place stay.
void RebuildEngineFrame(const RtcControlRecord* r) {
  // Windows caches the frame, so the new style shows only after SWP_FRAMECHANGED. The zero
  // position and size are ignored because of the NOMOVE and NOSIZE flags.
  SetWindowLongPtrW(r->engineWindow, GWL_STYLE, LONG_PTR(EngineFrameStyle(r)));
  SetWindowPos(r->engineWindow, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

LONG ScrollBarAccessor(HWND container, LONG* value, LONG set, LONG RtcControlRecord::*field) {
  return Access(
      container, set,
      [&](RtcControlRecord* r) {
        // Stored first because EngineFrameStyle is given the record; in the other order the frame
        // would be rebuilt from the old setting.
        r->*field = *value;
        RebuildEngineFrame(r);
      },
      [&](RtcControlRecord* r) { *value = r->*field; });
}

// The print margin of an accessor index: 1 right, 2 left, 3 top, 4 bottom.
Unaligned<LONG>* PrintMargin(PrintSpec& printSettings, LONG index) {
  // Right comes before left here, unlike the usual order. Null for another index is tested in both
  // directions of RTC_Attr_Margin, which then leaves the value alone and still answers 0.
  switch (index) {
    case 1: return &printSettings.marginRight;
    case 2: return &printSettings.marginLeft;
    case 3: return &printSettings.marginTop;
    case 4: return &printSettings.marginBottom;
    default: return nullptr;
  }
}

}  // namespace

LONG WINAPI RTC_Attr_InputFieldBackColor(HWND container, DWORD* value, LONG set) {
  return Access(
      container, set,
      [&](RtcControlRecord* r) {
        Engine(r, IWM_SETFIELDBACKCOLOR, 0, LPARAM(*value));
        // Setting a colour also shows the fields, overriding an earlier 0 from
        // RTC_Attr_InputFieldsVisible.
        Engine(r, IWM_SETFIELDSVISIBLE, 1);
      },
      [&](RtcControlRecord* r) { *value = DWORD(Engine(r, IWM_GETFIELDBACKCOLOR)); });
}

LONG WINAPI RTC_Attr_DocumentName(HWND container, WCHAR* value, LONG set) {
  return Access(
      container, set,
      [&](RtcControlRecord* r) {
        // The copy is taken before the old name is freed, so the host may pass the stored name
        // itself.
        WCHAR* copy = PoolCopy(r, value);
        FreePoolText(r, &r->printSpec.documentName);
        r->printSpec.documentName.set(copy);
      },
      [&](RtcControlRecord* r) { CopyToHost(value, r->printSpec.documentName.get()); });
}

LONG WINAPI RTC_Attr_Margin(HWND container, LONG* value, LONG index, LONG set) {
  return Access(
      container, set,
      [&](RtcControlRecord* r) {
        if (Unaligned<LONG>* margin = PrintMargin(r->printSpec, index)) margin->set(*value);
      },
      [&](RtcControlRecord* r) {
        if (const Unaligned<LONG>* margin = PrintMargin(r->printSpec, index)) *value = margin->get();
      });
}

LONG WINAPI RTC_Attr_Modified(HWND container, LONG* value, LONG set) {
  return EngineAccessor(container, value, set, IWM_SETMODIFIED, IWM_GETMODIFIED);
}

LONG WINAPI RTC_Attr_WordWrap(HWND container, LONG* value, LONG set) {
  return EngineAccessor(container, value, set, IWM_SETWORDWRAP, IWM_GETWORDWRAP);
}

LONG WINAPI RTC_Attr_PictureFrame(HWND, LONG* value, LONG set) {
  if (!set) *value = 0;
  return 0;
}

LONG WINAPI RTC_Attr_InputFieldsVisible(HWND container, LONG* value, LONG set) {
  return EngineAccessor(container, value, set, IWM_SETFIELDSVISIBLE, IWM_GETFIELDSVISIBLE);
}

LONG WINAPI RTC_Attr_InputFieldNamesVisible(HWND container, LONG* value, LONG set) {
  return EngineAccessor(container, value, set, IWM_SETFIELDNAMESVISIBLE, IWM_GETFIELDNAMESVISIBLE);
}

LONG WINAPI RTC_Attr_Pointer(HWND container, WCHAR* value, LONG set) {
  return Access(
      container, set,
      [&](RtcControlRecord* r) {
        WCHAR* copy = PoolCopy(r, value);
        FreePoolText(r, &r->pointerName);
        r->pointerName.set(copy);
        RTC_SetCursor(container, copy);
      },
      [&](RtcControlRecord* r) { CopyToHost(value, r->pointerName.get()); });
}

LONG WINAPI RTC_Attr_HeaderFooter(HWND container, LONG* value, LONG set) {
  return Access(
      container, set, [](RtcControlRecord*) {}, [&](RtcControlRecord* r) { *value = r->headerEditor != nullptr; });
}

LONG WINAPI RTC_Attr_UndoDepth(HWND container, LONG* value, LONG set) {
  // The extra lookup turns the usual -1 for a missing record into 0.
  return ControlRecordOf(container) ? EngineAccessor(container, value, set, IWM_SETUNDODEPTH, IWM_GETUNDODEPTH) : 0;
}

LONG WINAPI RTC_Attr_PopMenu(HWND container, LONG* value, LONG set) {
  return FieldAccessor(container, value, set, &RtcControlRecord::popupMenuEnabled);
}

LONG WINAPI RTC_Attr_ReadOnly(HWND container, LONG* value, LONG set) {
  return Access(
      container, set,
      [&](RtcControlRecord* r) {
        // Both places must change together: the getter answers from the record without asking the
        // engine.
        Engine(r, IWM_SETREADONLY, WPARAM(*value));
        r->readOnly = *value;
      },
      [&](RtcControlRecord* r) { *value = r->readOnly; });
}

LONG WINAPI RTC_Attr_HScrollBar(HWND container, LONG* value, LONG set) {
  return ScrollBarAccessor(container, value, set, &RtcControlRecord::hScrollBar);
}

LONG WINAPI RTC_Attr_VScrollBar(HWND container, LONG* value, LONG set) {
  return ScrollBarAccessor(container, value, set, &RtcControlRecord::vScrollBar);
}

// The engine holds the unit that getters report. Bars are messaged only while they exist; a ruler
// or tab bar created later asks the engine for the unit in CreateBar.
void ApplyControlUnit(const RtcControlRecord* r, LONG unit) {
  Engine(r, IWM_SETUNIT, WPARAM(unit));
  if (r->tabBarWindow) SendMessageW(r->tabBarWindow, TABM_SETUNIT, WPARAM(unit), 0);
  if (r->rulerWindow) SendMessageW(r->rulerWindow, RLM_SETUNIT, WPARAM(unit), 0);
  if (r->hosted) SetObjectUnit(r, unit);
}

LONG WINAPI RTC_Attr_Unit(HWND container, LONG* value, LONG set) {
  return Access(
      container, set, [&](RtcControlRecord* r) { ApplyControlUnit(r, *value); },
      [&](RtcControlRecord* r) { *value = LONG(Engine(r, IWM_GETUNIT)); });
}

LONG WINAPI RTC_Attr_BackColor(HWND container, DWORD* value, LONG set) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  if (!set) {
    *value = r->backColor;
    return 0;
  }
  // The record owns the brush, so the old one is deleted before it is replaced. A transparent
  // value leaves no brush, but backColor keeps the flag, so a get returns the code that was set.
  if (r->backgroundBrush) DeleteObject(r->backgroundBrush);
  r->backgroundBrush = (*value & kTransparentColor) ? nullptr : CreateSolidBrush(*value);
  r->backColor = *value;
  InvalidateRect(r->engineWindow, nullptr, TRUE);
  if (SendMessageW(r->engineWindow, IWM_ISHEADFOOTACTIVE, 0, 0))
    for (HWND editor : {r->headerEditor, r->footerEditor}) InvalidateRect(editor, nullptr, TRUE);
  UpdateWindow(r->engineWindow);
  return 0;
}

namespace {

// The caret paragraph's tab table to a new tab bar.
void ShowParagraphTabs(const RtcControlRecord* r, HWND bar) {
  HGLOBAL copy = nullptr;
  // Without a table the new bar stays as created. Otherwise the global block handed out by the
  // engine is freed here, even when locking it fails.
  if (!SendMessageW(r->engineWindow, IWM_GETPARAGRAPHTABS, 0, LPARAM(&copy)) || !copy) return;
  if (const void* table = GlobalLock(copy)) {
    SendMessageW(bar, TABM_SETMARKERS, 1, LPARAM(table));
    GlobalUnlock(copy);
  }
  GlobalFree(copy);
}

// The member pointer picks the window class; what is neither ruler nor tool bar is the tab bar.
// The ruler takes the unit in its creation style, the tab bar by message.
HWND CreateBar(HWND container, const RtcControlRecord* r, HWND RtcControlRecord::*field) {
  const LONG unit = LONG(SendMessageW(r->engineWindow, IWM_GETUNIT, 0, 0));
  if (field == &RtcControlRecord::rulerWindow)
    return CreateControlChild(container, r, u"QV100ToolsRuler", RulerStyle(unit), RTCID_RULER);
  if (field == &RtcControlRecord::toolBarWindow)
    return CreateControlChild(container, r, u"QV100IconBar", kDockedToolBarStyle, RTCID_TOOLBAR);
  HWND bar = CreateControlChild(container, r, u"QV100ToolsTab", WS_CHILD | WS_VISIBLE, RTCID_TABBAR);
  if (bar) {
    SendMessageW(bar, TABM_SETUNIT, WPARAM(unit), 0);
    ShowParagraphTabs(r, bar);
  }
  return bar;
}

LONG BarAccessor(HWND container, LONG* value, LONG set, HWND RtcControlRecord::*field) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  HWND& bar = r->*field;
  if (!set) {
    *value = bar != nullptr;
    return 0;
  }
  // Existence is compared with the wish, so setting 1 and then 5 makes one bar, and an unchanged
  // state skips the new layout.
  if ((bar != nullptr) == (*value != 0)) return 0;
  if (bar) {
    DestroyWindow(bar);
    // Cleared at once, or a later unit change would message a destroyed window.
    bar = nullptr;
  } else {
    bar = CreateBar(container, r, field);
    if (field == &RtcControlRecord::toolBarWindow) ShowCaretFontInToolBar(r, r->engineWindow);
  }
  LayoutControlChildren(container, r);
  return 0;
}

}  // namespace

LONG WINAPI RTC_Attr_RulerBar(HWND container, LONG* value, LONG set) {
  return BarAccessor(container, value, set, &RtcControlRecord::rulerWindow);
}

LONG WINAPI RTC_Attr_ToolBar(HWND container, LONG* value, LONG set) {
  return BarAccessor(container, value, set, &RtcControlRecord::toolBarWindow);
}

LONG WINAPI SetTabBar(HWND container, LONG* value, LONG set) {
  return BarAccessor(container, value, set, &RtcControlRecord::tabBarWindow);
}

const WCHAR* WINAPI RTC_GetExtension(const WCHAR* name, WCHAR* out) {
  const WCHAR* dot = nullptr;
  // The last dot counts. "report.html" puts "htm" in out and answers a pointer to the "l";
  // "a.tar.gz" gives "gz" and a pointer to the terminator. Without a dot, out is empty and the
  // answer is name. The buffer needs room for 4 characters.
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u'.') dot = p;
  int taken = 0;
  if (dot)
    for (const WCHAR* p = dot + 1; *p && taken < 3; ++p) out[taken++] = *p;
  out[taken] = 0;
  return dot ? dot + 1 + taken : name;
}

}  // namespace richpane
