/*
 * Fills one process-wide state record at load and releases what it holds at unload. Loading
 * gathers the captions, a list for the engine windows, the device and paper tables and, where
 * qvgrid.dll may be loaded and is found, two objects created by its exports. The splitter cursors
 * are kept outside that record and are loaded on first request. Unloading copes with a partly
 * filled state, because whatever could not be made has stayed null.
 */
#include "library.h"

#include "devices.h"
#include "paper_keys.h"
#include "qvbase.h"
#include "resource_texts.h"

#include <cstring>

namespace richpane {

namespace {

LibraryState state;
LONG runningPrintJobs = 0;

// Without a text interface or a text for the key the caption becomes empty; a longer text is cut
// to 255 characters and the terminator.
void CopyCaption(ResourceTextInterface* texts, const WCHAR* key, WCHAR (&caption)[256]) {
  const WCHAR* text = texts ? texts->GetText(key) : nullptr;
  lstrcpynW(caption, text ? text : u"", 256);
}

GlobalArray* CreateEngineWindowList() {
  auto* list = static_cast<GlobalArray*>(HostAlloc(sizeof(GlobalArray)));
  if (list) GlobalArrayInitIntArray(list);
  return list;
}

// The interface objects of qvgrid are released through their first operation, called through the
// object's table (a local abstract type would let the compiler bind the call to its pure entry).
void ReleaseInterface(void* object) {
  if (!object) return;
  using Release = void (*)(void*);
  void (*const* table)() = *static_cast<void (*const* const*)()>(object);
  reinterpret_cast<Release>(table[0])(object);
}

// Each step may fail on its own: the pointers then stay null, and the rest of the library loads
// all the same.
void BindQvgrid() {
  if (!IsLibraryLoadAllowed(u"qvgrid.dll")) return;
  state.qvgrid = LoadLibraryW(u"qvgrid.dll");
  if (!state.qvgrid) return;
  using Create = void* (*)();
  if (auto create = qv::modules::Proc<Create>(state.qvgrid, "CreateExternalFunctions"))
    state.externalFunctions = create();
  if (auto create = qv::modules::Proc<Create>(state.qvgrid, "CreateSemanticFunctions"))
    state.semanticFunctions = create();
}

SplitCursors cursors{};
// Kept apart from the handles, so that a cursor that failed to load is not tried again at each
// request.
bool cursorsLoaded = false;

void DestroySplitCursor(HCURSOR* cursor) {
  if (*cursor) DestroyCursor(*cursor);
  *cursor = nullptr;
}

}  // namespace

LibraryState& Library() { return state; }

// Found when first needed: while the loader is still attaching the library the layer does not
// know its handle yet.
HINSTANCE LibraryInstance() {
  static HMODULE self = nullptr;
  // The address of a function in this module identifies it, whatever its file is called. The
  // reference count is left unchanged, so nothing has to be freed; after a failure the handle is
  // still null and the next call asks again.
  if (!self)
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&InkweaveVersion), &self);
  return self;
}
LONG& RunningPrintJobs() { return runningPrintJobs; }

const SplitCursors& LibrarySplitCursors() {
  if (!cursorsLoaded) {
    cursors = {LoadCursorW(LibraryInstance(), u"SPLITH_CURSOR"), LoadCursorW(LibraryInstance(), u"SPLITV_CURSOR"),
               LoadCursorW(LibraryInstance(), u"SPLITX_CURSOR")};
    cursorsLoaded = true;
  }
  return cursors;
}

void LoadLibraryState() {
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  CopyCaption(texts, u"IDS_PRINTPAGE", state.printPageCaption);
  CopyCaption(texts, u"IDS_PRINTDOC", state.printDocCaption);
  CopyCaption(texts, u"IDS_PRINTDEVICE", state.printDeviceCaption);
  state.engineWindows = CreateEngineWindowList();
  CreateDeviceTable();
  BuildPaperKeyTable();
  state.scrollBarWidth = GetSystemMetrics(SM_CXVSCROLL) - 1;
  BindQvgrid();
}

void UnloadLibraryCursors() {
  DestroySplitCursor(&cursors.horizontal);
  DestroySplitCursor(&cursors.vertical);
  DestroySplitCursor(&cursors.twoWay);
  cursorsLoaded = false;
}

void UnloadLibraryState() {
  // Does nothing when the cursors were already destroyed in the earlier unload step, as their
  // handles are null by then.
  UnloadLibraryCursors();
  FreeDeviceTable();
  if (state.engineWindows) {
    GlobalArrayRelease(state.engineWindows);
    HostFree(state.engineWindows);
    state.engineWindows = nullptr;
  }
  // The objects go before the module: their function tables and code lie in qvgrid.dll and must
  // still be mapped when their release runs.
  if (state.qvgrid) {
    ReleaseInterface(state.externalFunctions);
    ReleaseInterface(state.semanticFunctions);
    state.externalFunctions = state.semanticFunctions = nullptr;
    FreeLibrary(state.qvgrid);
    state.qvgrid = nullptr;
  }
}

extern "C" {
QV_EXPORT void WINAPI WEP(int) {}
QV_EXPORT INT_PTR CALLBACK InkweaveDlgFn(HWND, UINT, WPARAM, LPARAM) { return 0; }
QV_EXPORT LONG WINAPI InkweaveFlags() { return 0; }
QV_EXPORT LONG WINAPI InkweaveInfo() { return 0; }
QV_EXPORT LONG WINAPI InkweaveStyle() { return 0; }
QV_EXPORT LONG WINAPI InkweaveVersion() { return kInkweaveVersion; }
QV_EXPORT void WINAPI PaginateFunc() {}
}

}  // namespace richpane
