// The ordinals by which the components import qvbase's services. An ordinal whose service is not
// exported yet answers null from GetProcAddress, as a missing export does.
#include "qvbase.h"

namespace {

const qv::modules::Ordinal kOrdinals[] = {
    {5, "HeapAllocIn"},
    {6, "HeapFreeIn"},
    {36, "HostPatternCore"},
    {84, "FindCharInText"},
    {108, "IsLibraryLoadAllowed"},
    {112, "OpenFileWide"},
#ifndef QV_KERNEL_ONLY
    {279, "CreateFontFromLogFont"},
#endif
    {546, "GetDefaultPrinterNames"},
    {943, "WriteFileText"},
    {961, "HostAlloc"},
    {963, "HostRealloc"},
    {964, "HostFree"},
};
QV_MODULE_ORDINALS(kOrdinals)

}  // namespace
