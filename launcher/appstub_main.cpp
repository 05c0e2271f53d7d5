#include "launcher.h"

// Resources 1005-1010 are written here by the build step (tools/qvres) after linking.
QV_RESERVED_STRINGS()

// A process start here has no start-up information: the show command is the default one.
constexpr int kShowDefault = 10;  // SW_SHOWDEFAULT

// The process status keeps the low 8 bits of the runtime's result.
int main() { return LauncherMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), kShowDefault); }
