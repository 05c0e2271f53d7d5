// The library's attach and detach: the loader's constructor and destructor of richpane.dll.
#include "library.h"

namespace richpane {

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

// Static objects rather than priority constructors, so that the resource tables (registered
// by the sources linked before this one) are in place first and still there at the end.
struct EngineLibraryMain {
  EngineLibraryMain() { LoadLibraryState(); }
  ~EngineLibraryMain() { UnloadLibraryState(); }
} engineLibraryMain;

}  // namespace

}  // namespace richpane
