// Load and unload of the library, its registration with the runtime and the small helpers every
// handler uses to report.
#include <cstring>

#include "qvbase_db.h"
#include "session.h"

namespace {

// Filled once by ProcessAttach; LoadText reads the string resources through it.
HINSTANCE instance = nullptr;
CRITICAL_SECTION processLock;
CRITICAL_SECTION asyncLock;

void ProcessAttach() {
  // The handle is found from an address inside this library, so no entry point argument is needed.
  // The flag for an unchanged reference count keeps the library from holding itself loaded.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ProcessAttach), &instance);
  InitializeCriticalSection(&processLock);
  InitializeCriticalSection(&asyncLock);
}

void ProcessDetach() {
  DeleteCriticalSection(&asyncLock);
  DeleteCriticalSection(&processLock);
}

// The loader's attach and detach of this library.
struct LibraryEntry {
  // Runs with the library's static initialisation, so the locks exist before an exported function
  // is called from outside. A static object in another source file must not use them, because the
  // order between files is not fixed.
  LibraryEntry() { ProcessAttach(); }
  ~LibraryEntry() { ProcessDetach(); }
} libraryEntry;

constexpr const WCHAR* kInterfaceId = u"I10";

// The export ordinals the runtime knows.
const qv::modules::Ordinal kOrdinals[] = {
    {1, "QV_DB_Rout"},          {2, "Inf_DatabaseProc"},     {3, "Inf_UserBoxProc"},    {4, "Inf_UserSelectBoxProc"},
    {5, "Inf_SecurityBoxProc"}, {6, "Inf_AsyncProc"},        {7, "ProfileControlInfo"}, {8, "WEP"},
    {9, "DllRegisterServer"},   {10, "DllUnregisterServer"},
};
QV_MODULE_ORDINALS(kOrdinals)

}  // namespace

HINSTANCE LibraryInstance() { return instance; }
// A critical section can be entered again by the thread that holds it, but each entry needs its
// own UnlockProcess.
void LockProcess() { EnterCriticalSection(&processLock); }
void UnlockProcess() { LeaveCriticalSection(&processLock); }
void LockAsync() { EnterCriticalSection(&asyncLock); }
void UnlockAsync() { LeaveCriticalSection(&asyncLock); }

UINT64 RequestTag(const RequestBlock* request) { return Load<UINT64>(request->AllocTag); }

void* RequestAlloc(RequestBlock* request, SIZE_T bytes) {
  return HeapAllocIn(request->RequestHeap, RequestTag(request), bytes);
}

// Takes blocks from RequestAlloc of the same request, since both work on its RequestHeap; null is
// ignored.
void RequestFree(RequestBlock* request, void* block) {
  if (block) HeapFreeIn(request->RequestHeap, block);
}

void WipeAndFree(RequestBlock* request, char* text) {
  if (!text) return;
  // explicit_bzero is used because a plain memset just before a free may be optimised away. The
  // length comes from strlen, so the text must still be terminated.
  explicit_bzero(text, std::strlen(text));
  RequestFree(request, text);
}

void SetMessage(RequestBlock* request, const WCHAR* text) {
  // Longer text is cut to kMessageChars - 1 characters and terminated; null clears the message.
  lstrcpynW(request->MessageText, text ? text : u"", kMessageChars);
}

void LibraryFailure(RequestBlock* request, const WCHAR* text) {
  request->ReturnCode = kLibraryFailure;
  SetMessage(request, text);
}

int LoadText(UINT id, WCHAR* buffer, int capacity) { return LoadStringW(instance, id, buffer, capacity); }

void LibraryFailureText(RequestBlock* request, UINT id) {
  request->ReturnCode = kLibraryFailure;
  // The resource text is loaded straight into the request's message field, with no buffer between.
  LoadText(id, request->MessageText, kMessageChars);
}

extern "C" QV_EXPORT void WEP(int) {}

extern "C" QV_EXPORT HRESULT DllRegisterServer(LPCWSTR key) {
  return RegisterDbInterface(kInterfaceId, u"Informix V10.X|V12.X|V14.X", key);
}

extern "C" QV_EXPORT HRESULT DllUnregisterServer(LPCWSTR key) { return UnregisterDbInterface(kInterfaceId, key); }
