// The library's one string resource. It never loads it itself: the host shows it when the
// library cannot be loaded.
#include "qvseal.h"
#include "win32/resources.h"

namespace {
const qv::resources::Resource kResources[] = {
    QV_STRING(IDS_QVSEAL_RESTART_IDE,
              u"Please restart IDE: The cryptography module loaded incorrectly. The password for "
              u"the database and application server profiles will be lost."),
};
}  // namespace
QV_MODULE_RESOURCES(kResources)
