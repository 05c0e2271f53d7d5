// The library's attach and detach: the loader's constructor and destructor of richpane.dll.
#include "library.h"

namespace {

const qv::modules::Ordinal kOrdinals[] = {
    {1, "WEP"},
    {10, "InkweaveDlgFn"},
    {30, "InkweaveFlags"},
    {31, "InkweaveInfo"},
    {32, "InkweaveStyle"},
    {33, "InkweaveVersion"},
    {35, "PaginateFunc"},
};
QV_MODULE_ORDINALS(kOrdinals)

HINSTANCE OwnInstance() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&InkweaveVersion), &self);
  return self;
}

__attribute__((constructor(200))) void EngineLibraryAttach() { LoadLibraryState(OwnInstance()); }
__attribute__((destructor(200))) void EngineLibraryShutdown() { UnloadLibraryState(); }

}  // namespace
