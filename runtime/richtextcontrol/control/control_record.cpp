/*
 * Builds, lays out and tears down the state behind a container window. CreateRichTextControl makes
 * a heap pool with a zeroed record in it, ties the record to the window through the "RTC"
 * property, copies the host's parameters in, creates the engine and the bars, then applies the
 * settings and loads the texts. Text copies, tables and the record share the pool and go with it,
 * while windows, menu, brush and libraries are released one by one before it. The order is
 * binding: later steps read fields and windows that earlier ones have set.
 */
#include "control_record.h"

#include "container_proc.h"
#include "document_exports.h"
#include "layout/engine_message_ids.h"
#include "engine_events.h"
#include "format_exports.h"
#include "input_fields.h"
#include "library.h"
#include "printing.h"
#include "property_exports.h"
#include "qvbase.h"
#include "tab_bar.h"
#include "win32/profile.h"

#include <cstring>
#include <iterator>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr LONG kBarHeight = 32, kStripHeight = 16;

// The order must match PainterSlot, because LoadPainterCallbacks stores name i in
// painterCallbacks[i] and CallPainter reads by slot. Name 17 is QGF_RTE_DeleteCompute and
// kDeleteCompute is 17; a name inserted without its enum value would send calls to the wrong
// function.
const char* const kPainterCallbackNames[] = {
    "QGF_RTE_SetNeedSave",
    "QGF_RTE_GeneralInit",
    "QGF_RTE_GeneralUpdate",
    "QGF_RTE_PrintSpecInit",
    "QGF_RTE_PrintSpecUpdate",
    "QGF_RTE_PtrGet",
    "QGF_RTE_PtrUpdate",
    "QGF_RTE_GetColumnAttributes",
    "QGF_RTE_GetColumnWidth",
    "QGF_RTE_GetComputeExpression",
    "QGF_RTE_GetComputeAttributes",
    "QGF_RTE_GetComputeWidth",
    "QGF_RTE_VerifyComputeName",
    "QGF_RTE_VerifyExpr",
    "QGF_RTE_ModifyExpr",
    "QGF_RTE_ModifyCompute",
    "QGF_RTE_ModifyColumn",
    "QGF_RTE_DeleteCompute",
    "QGF_RTE_AddCompute",
    "QGF_RTE_ValidationPropSheet",
    "QGF_RTE_FormatPropSheet",
    "QGF_RTE_BackColorUpdate",
    "QGF_RTE_IFBackColorUpdate",
    "QGF_RTE_RedoView",
};
static_assert(std::size(kPainterCallbackNames) == 24);

// Returns after the engine has handled the message, so a caller may pass the address of a local,
// as CreateBars does with its array of editors.
LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

// Allocations of steps 1 and 6; false when one fails (what was made stays for the undoing).
bool AllocateControl(HWND container, RtcControlRecord** out) {
  HANDLE pool = HostHeapCreate(0);
  if (!pool) return false;
  UINT64 tag = HeapTagCreate(pool);
  auto* r = tag ? static_cast<RtcControlRecord*>(HeapAllocIn(pool, tag, sizeof(RtcControlRecord))) : nullptr;
  // A failure up to here destroys the pool and leaves *out null, so the caller has nothing to
  // undo. Further down, false comes back with *out set, and the caller runs ReleaseControl.
  if (!r) {
    HostHeapDestroy(pool);
    return false;
  }
  // DestroyChildren tests each handle for null and can run before a window exists, so the fields
  // must start at zero.
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->pool = pool;
  r->poolTag = tag;
  *out = r;
  // The block holds just the record's address, since sizeof r is the size of a pointer; the record
  // itself stays in the pool.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof r);
  void* head = block ? GlobalLock(block) : nullptr;
  if (!head) {
    if (block) GlobalFree(block);
    return false;
  }
  std::memcpy(head, &r, sizeof r);
  GlobalUnlock(block);
  // From here on the block belongs to the property; RemoveControlProperty takes it off the window
  // and frees it.
  SetPropW(container, u"RTC", block);
  return true;
}

// Frees nothing on failure: the caller destroys the whole pool, and a table already made goes with
// it.
bool AllocateTables(RtcControlRecord* r) {
  r->inputFields = NewInputFieldTable(r);
  if (!r->inputFields) return false;
  auto* scratch = static_cast<WCHAR*>(HeapAllocIn(r->pool, r->poolTag, kScratchTextChars * sizeof(WCHAR)));
  r->scratchText.set(scratch);
  return scratch != nullptr;
}

// The parent's click record goes with the pool it lives in (another control's pool refuses it).
void ForgetClickRecord(HWND container, const RtcControlRecord* r) {
  HWND parent = GetParent(container);
  HGLOBAL block = parent ? HGLOBAL(GetPropW(parent, u"RTC_CLICK")) : nullptr;
  const void* head = block ? GlobalLock(block) : nullptr;
  if (!head) return;
  const RtcClickRecord* click;
  std::memcpy(&click, head, sizeof click);
  GlobalUnlock(block);
  // Freeing comes first because its success is the test of ownership. When it fails, the click
  // record is another control's and the parent's property must stay.
  if (!HeapFreeIn(r->pool, const_cast<RtcClickRecord*>(click))) return;
  RemovePropW(parent, u"RTC_CLICK");
  GlobalFree(block);
}

// What the windows hold of the control: the parent's click record, the property and its block.
void RemoveControlProperty(HWND container, const RtcControlRecord* r) {
  ForgetClickRecord(container, r);
  if (HGLOBAL block = HGLOBAL(RemovePropW(container, u"RTC"))) GlobalFree(block);
}

// Removes the property and its block, then the pool with everything under the tag.
void ReleaseControl(HWND container, RtcControlRecord* r) {
  // Must come before the pool goes, since ForgetClickRecord still frees from r->pool.
  RemoveControlProperty(container, r);
  ReleaseControlPool(r);
}

}  // namespace

void ReleaseControlPool(RtcControlRecord* r) {
  // The record lies in the pool it names, so the handle is copied out before HeapTagFree takes the
  // record away.
  HANDLE pool = r->pool;
  ForgetFieldValueAnswer(pool);
  HeapTagFree(pool, r->poolTag);
  HostHeapDestroy(pool);
}

namespace {

// Writes the resolved unit back, as CreateBars, ApplyEngineSettings and FinishEngineSettings read
// p->unit later. A unit of 0 becomes 1000 when iMeasure is 1 or missing, and 2540 for another
// value.
LONG ResolveUnit(RtcCreateParams* p) {
  if (p->unit != 1000 && p->unit != 2540) p->unit = GetProfileIntW(u"intl", u"iMeasure", 1) == 1 ? 1000 : 2540;
  return p->unit;
}

void TakePrintSettings(RtcControlRecord* r, const RtcCreateParams* p) {
  if (p->documentName) r->printSpec.documentName.set(PoolCopy(r, p->documentName));
  r->printSpec.marginLeft.set(p->leftMargin);
  r->printSpec.marginRight.set(p->rightMargin);
  r->printSpec.marginTop.set(p->topMargin);
  r->printSpec.marginBottom.set(p->bottomMargin);
  InitPrintSpec(r);
}

void CreateEngine(HWND container, RtcControlRecord* r) {
  // The style comes from the record, so the scroll-bar and header/footer fields must be copied
  // into it before this call.
  DWORD style = EngineFrameStyle(r);
  if (r->editControlMode.get() || r->fixedPaintMode.get()) style |= 0x10;
  r->engineWindow = CreateControlChild(container, r, u"QV100RichTextEdit", style, RTCID_ENGINE);
}

void CreateFloatingToolBar(HWND container, RtcControlRecord* r) {
  constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION;
  RECT frame{0, 0, 100, 32};
  // Grows the 100 by 32 client area by caption and borders. Left and top turn negative, so the
  // size has to be taken as right minus left and bottom minus top.
  AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_TOOLWINDOW);
  HWND bar = CreateWindowExW(WS_EX_TOOLWINDOW, u"QV100IconBar", u"", kStyle, 0, 0, frame.right - frame.left,
                             frame.bottom - frame.top, container, nullptr, r->hostInstance, nullptr);
  if (!bar) return;
  // A popup cannot take a child id through the menu argument, so the id is kept in the property
  // alone.
  SetWindowId(bar, RTCID_TOOLBAR);
  SetPropW(bar, u"RTC_HostHWND", container);
  r->toolBarWindow = bar;
}

void CreateBars(HWND container, RtcControlRecord* r, const RtcCreateParams* p) {
  if (p->tabBar)
    r->tabBarWindow = CreateControlChild(container, r, u"QV100ToolsTab", WS_CHILD | WS_VISIBLE, RTCID_TABBAR);
  if (p->rulerBar)
    r->rulerWindow = CreateControlChild(container, r, u"QV100ToolsRuler", RulerStyle(p->unit), RTCID_RULER);
  // Edit control mode gets the floating bar whatever p->toolBar says; the docked bar is made in
  // the other modes on request.
  if (r->editControlMode.get()) CreateFloatingToolBar(container, r);
  else if (p->toolBar)
    r->toolBarWindow = CreateControlChild(container, r, u"QV100IconBar", kDockedToolBarStyle, RTCID_TOOLBAR);
  if (r->headerFooter) {
    HWND editors[2] = {};
    // The engine fills in the header's window first and the footer's second, so it must exist by
    // now. DestroyChildren does not destroy these two itself.
    Engine(r, IWM_GETHEADFOOTWINDOWS, 0, LPARAM(editors));
    r->headerEditor = editors[0];
    r->footerEditor = editors[1];
  }
}

// A host code whose only flag is "transparent" goes to the accessor as it is.
DWORD DecodeBackColor(DWORD code) { return (code & 0xFF000000) == kTransparentColor ? code : DecodeHostColor(code); }

void ApplyEngineSettings(HWND container, RtcControlRecord* r, RtcCreateParams* p) {
  Engine(r, IWM_SETWORDWRAP, p->wordWrap);
  Engine(r, IWM_SETTABSVISIBLE, p->tabsVisible);
  Engine(r, IWM_SETRETURNSVISIBLE, p->returnsVisible);
  Engine(r, IWM_SETSPACESVISIBLE, p->spacesVisible);
  Engine(r, IWM_SETFIELDSVISIBLE, p->fieldsVisible);
  // The decoded colour goes back to the host in its parameters; the accessor gets the address of a
  // copy, so it cannot change them.
  p->backColor = DecodeBackColor(p->backColor);
  DWORD back = p->backColor;
  RTC_Attr_BackColor(container, &back, 1);
  Engine(r, IWM_SETUNDODEPTH, p->undoDepth);
  r->popupMenuEnabled = p->popupMenu;
  Engine(r, IWM_SETREADONLY, p->displayOnly);
  r->readOnly = p->displayOnly;
  Engine(r, IWM_SETUNIT, p->unit);
  if (r->tabBarWindow) SendMessageW(r->tabBarWindow, TABM_SETUNIT, p->unit, 0);
  r->pointerName.set(PoolCopy(r, p->pointerName ? p->pointerName : u"ARROW!"));
  RTC_SetCursor(container, r->pointerName.get());
}

void LoadTexts(HWND container, RtcControlRecord* r, const RtcCreateParams* p) {
  if (p->rtfFile && *p->rtfFile) RTC_InsertDocument(container, p->rtfFile, 1, 3);
  if (p->bodyRtf && *p->bodyRtf) {
    RTC_PasteRTF(container, p->bodyRtf, 0, 1);
    // Thumb position 0 brings the view back to the top after the paste.
    Engine(r, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0));
  }
  if (!r->headerFooter) return;
  if (p->headerRtf && *p->headerRtf) RTC_PasteRTF(container, p->headerRtf, 1, 1);
  if (p->footerRtf && *p->footerRtf) RTC_PasteRTF(container, p->footerRtf, 2, 1);
}

void FinishEngineSettings(HWND container, RtcControlRecord* r, RtcCreateParams* p) {
  Engine(r, IWM_SETSTANDARDTAB, p->unit == 1000 ? 500 : 1500);
  p->fieldBackColor = DecodeHostColor(p->fieldBackColor);
  Engine(r, IWM_SETFIELDBACKCOLOR, 0, LPARAM(p->fieldBackColor));
  Engine(r, IWM_SETFIELDSVISIBLE, 1);
  Engine(r, IWM_SETFIELDNAMESVISIBLE, p->fieldNamesVisible);
  Engine(r, IWM_SETMODEFLAG0, 0);
  Engine(r, IWM_SETFONTMODE, 1);
  RedrawActiveEditor(container);
  // Sent last so that the host's value stands after the texts and settings that went in before it.
  Engine(r, IWM_SETMODIFIED, p->modified);
}

bool CreateFindReplaceState(HWND container, RtcControlRecord* r) {
  auto* state = static_cast<FindReplaceState*>(HeapAllocIn(r->pool, r->poolTag, sizeof(FindReplaceState)));
  if (!state) return false;
  // Zero means no texts yet and direction 0, no search pending.
  std::memset(static_cast<void*>(state), 0, sizeof *state);
  state->container = container;
  r->findReplace.set(state);
  return true;
}

// Shared by the failure paths and the normal end. The fields keep their old handles, so the record
// must be released afterwards or left alone by window code.
void DestroyChildren(RtcControlRecord* r) {
  for (HWND child : {r->engineWindow, r->tabBarWindow, r->rulerWindow, r->toolBarWindow})
    if (child) DestroyWindow(child);
  // contextMenu is a submenu of this bar and is destroyed with it.
  if (r->contextMenuBar) DestroyMenu(r->contextMenuBar);
  if (r->backgroundBrush) DeleteObject(r->backgroundBrush);
  for (HMODULE module : {r->painterModule.get(), r->envModule.get()})
    if (module) FreeLibrary(module);
}

}  // namespace

RtcControlRecord* WINAPI RTC_UtilGetProp(HWND container) { return ControlRecordOf(container); }

WCHAR* PoolCopy(RtcControlRecord* record, const WCHAR* text) {
  // Null comes back for a null text as well as for no memory, so a caller cannot tell the two
  // apart.
  return text ? HeapStrDup(record->pool, record->poolTag, text) : nullptr;
}

void FreePoolText(RtcControlRecord* record, Unaligned<WCHAR*>* field) {
  if (WCHAR* text = field->get()) HeapFreeIn(record->pool, text);
  field->set(nullptr);
}

void CallPainter(const RtcControlRecord* r, PainterSlot slot, const WCHAR* text) {
  using Callback = LONG(WINAPI*)(void*, const WCHAR*);
  // painterContext points to a structure whose first field is a pointer; that pointer, not the
  // structure's address, is what the callback receives.
  auto* context = static_cast<void* const*>(r->painterContext.get());
  auto callback = reinterpret_cast<Callback>(reinterpret_cast<void (*)()>(r->painterCallbacks[slot].get()));
  if (context && callback) callback(*context, text);
}

// The style must contain WS_CHILD, because only then is the menu argument taken as a child id. The
// window has no size until LayoutControlChildren runs.
HWND CreateControlChild(HWND container, const RtcControlRecord* r, const WCHAR* className, DWORD style, WORD id) {
  HWND child =
      CreateWindowExW(0, className, u"", style, 0, 0, 0, 0, container, HMENU(UINT_PTR(id)), r->hostInstance, nullptr);
  if (child) SetWindowId(child, id);
  return child;
}

DWORD EngineFrameStyle(const RtcControlRecord* r) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | 0x100 | 0x200;
  if (r->hScrollBar) style |= WS_HSCROLL;
  if (r->vScrollBar) style |= WS_VSCROLL;
  if (r->headerFooter) style |= 0x800;
  return style;
}

void SetWindowId(HWND child, WORD id) { SetPropW(child, u"RTC_WindowID", HANDLE(UINT_PTR(id))); }

void CreateRichTextControl(HWND container, RtcCreateParams* p) {
  RtcControlRecord* r = nullptr;
  if (!p) return;  // nothing to build from: a container without record
  if (!AllocateControl(container, &r)) {
    if (r) ReleaseControl(container, r);
    return;
  }
  r->libraryInstance = LibraryInstance();
  r->hostInstance = HINSTANCE(GetWindowLongPtrW(container, GWLP_HINSTANCE));
  r->computeItems = p->computeItems;
  r->columnItems = p->columnItems;
  r->painterContext.set(p->painterContext);
  r->hosted = p->hosted;
  r->fixedTextWidth = p->fixedTextWidth;
  r->hostProcedure.set(reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&RTC_WndProc)));
  r->editControlMode.set(p->editControlMode);
  r->fixedPaintMode.set(p->fixedPaintMode);
  // A painter context marks design mode. The result is not needed: a refused library leaves the
  // callbacks null, and CallPainter then does nothing.
  if (p->painterContext) LoadPainterCallbacks(r);
  ResolveUnit(p);
  if (!r->hosted && !p->painterContext) TakePrintSettings(r, p);
  // No window exists yet, but design mode may have loaded its libraries, so DestroyChildren is
  // needed here too.
  if (!AllocateTables(r)) {
    DestroyChildren(r);
    ReleaseControl(container, r);
    return;
  }
  r->hScrollBar = p->hScrollBar;
  r->vScrollBar = p->vScrollBar;
  r->headerFooter = p->headerFooter;
  // The engine comes first because CreateBars asks it for the header and footer editors; the
  // layout follows because the children start without size.
  CreateEngine(container, r);
  CreateBars(container, r, p);
  LayoutControlChildren(container, r);
  r->contextMenuBar = LoadMenuW(r->libraryInstance, MAKEINTRESOURCEW(300));
  r->contextMenu = r->contextMenuBar ? GetSubMenu(r->contextMenuBar, 0) : nullptr;
  ApplyEngineSettings(container, r, p);
  LoadTexts(container, r, p);
  FinishEngineSettings(container, r, p);
  // The bar came after the engine's first font notification.
  ShowCaretFontInToolBar(r, r->engineWindow);
  if (!CreateFindReplaceState(container, r)) {
    DestroyChildren(r);
    ReleaseControl(container, r);
    return;
  }
  // Edit control mode wins when the host has set both modes.
  if (r->editControlMode.get()) Engine(r, IWM_SETHOSTMODE, 2);
  else if (r->fixedPaintMode.get()) Engine(r, IWM_SETHOSTMODE, 1);
}

void DestroyRichTextControl(HWND container, RtcControlRecord* record) {
  DestroyChildren(record);
  // A job printing this control releases it when it has returned.
  if (ReleaseAfterPrinting(record)) return RemoveControlProperty(container, record);
  ReleaseControl(container, record);
}

LONG LoadPainterCallbacks(RtcControlRecord* r) {
  if (!IsLibraryLoadAllowed(u"qvgridpaint.dll")) return -1;
  HMODULE painter = LoadLibraryW(u"qvgridpaint.dll");
  r->painterModule.set(painter);
  // A refusal here leaves painterModule loaded with no callback stored; DestroyChildren frees the
  // module later.
  if (!IsLibraryLoadAllowed(u"qvenv.dll")) return -1;
  HMODULE env = LoadLibraryW(u"qvenv.dll");
  r->envModule.set(env);
  r->helpForDialog.set(env ? GetProcAddress(env, "QV_HelpForDialogEx") : nullptr);
  for (size_t i = 0; i < std::size(kPainterCallbackNames); ++i)
    r->painterCallbacks[i].set(painter ? GetProcAddress(painter, kPainterCallbackNames[i]) : nullptr);
  // Kept in a field of its own, outside the 24 slots, since it takes a number where CallPainter
  // passes a text.
  r->updateHeaderFooterCallback.set(painter ? GetProcAddress(painter, "QGF_RTE_UpdateHeaderFooter") : nullptr);
  return 0;
}

void InitPrintSpec(RtcControlRecord* r) {
  PrintSpec& settings = r->printSpec;
  settings.copies.set(1);
  settings.collate.set(1);
  settings.pageRanges.set(nullptr);
  settings.pageParity.set(0);
  settings.paperSize.set(0);
  settings.paperSource.set(0);
  settings.orientation.set(0);
  settings.callerOwnsDocument.set(0);
  settings.progressFlag.set(0);
  settings.showAbortDialog.set(0);
  WCHAR driver[MAX_PATH], device[MAX_PATH], port[MAX_PATH];
  // Without a default printer the device and port already in the record stay as they are.
  if (!GetDefaultPrinterNames(driver, device, port, MAX_PATH)) return;
  FreePoolText(r, &settings.printerDevice);
  FreePoolText(r, &settings.printerPort);
  settings.printerDevice.set(PoolCopy(r, device));
  settings.printerPort.set(PoolCopy(r, port));
}

LONG LayoutControlChildren(HWND container, RtcControlRecord* r) {
  // In a client area 400 high with all three bars, the tool bar takes 0 to 32, the ruler 32 to 48,
  // the tab bar 48 to 64, and the engine starts at 64 with height 337. A floating tool bar takes
  // no space.
  RECT client;
  GetClientRect(container, &client);
  const LONG width = client.right;
  LONG y = 0;
  if (r->toolBarWindow && !r->editControlMode.get()) {
    MoveWindow(r->toolBarWindow, 0, 0, width, kBarHeight, TRUE);
    y = kBarHeight;
  }
  for (HWND strip : {r->rulerWindow, r->tabBarWindow}) {
    if (!strip) continue;
    MoveWindow(strip, 0, y, width, kStripHeight, TRUE);
    y += kStripHeight;
  }
  if (r->engineWindow) {
    MoveWindow(r->engineWindow, 0, y, width, client.bottom - y + 1, TRUE);
    ShowWindow(r->engineWindow, SW_SHOW);
  }
  return 1;
}

void RedrawActiveEditor(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r || !r->engineWindow) return;
  HWND editors[] = {r->engineWindow, r->headerEditor, r->footerEditor};
  LRESULT pane = Engine(r, IWM_GETACTIVEPANE);
  // The pane number is an index into editors, so it is checked first. Header and footer are null
  // in a control without them, and nothing is redrawn then.
  HWND target = pane >= 0 && pane <= 2 ? editors[pane] : nullptr;
  if (!target) return;
  InvalidateRect(target, nullptr, TRUE);
  UpdateWindow(target);
}

}  // namespace richpane
