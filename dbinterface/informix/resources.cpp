// The library's string table.
#include "windows.h"

namespace {

// The ids are what LoadText takes, so 66 and 82 must stay equal to kRowsPendingText and
// kServerPendingText. In 67 and 72 the arguments must be a long and then a string.
const qv::resources::Resource kResources[] = {
    QV_STRING(66, u"Only the cancel command is allowed when the rows are pending."),
    QV_STRING(67, u"SQL Error %ld : %s "),
    QV_STRING(72, u"ISAM Error %ld: %s "),
    QV_STRING(81, u"Cannot convert Outer Join syntax.\nOuter Join will be converted to Inner Join.\nDo you still want to convert?"),
    QV_STRING(82, u"Only the cancel command is allowed when the response from the server is pending."),
    QV_STRING(1212, u"Column-level encryption is supported only on Informix Server 10.0 or later."),
    QV_STRING(1213, u"Warning"),
};
QV_MODULE_RESOURCES(kResources)

}  // namespace
