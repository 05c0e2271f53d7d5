#include "launcher.h"

// Resources 1005-1010 are written here by the build step (tools/qvres) after linking.
QV_RESERVED_STRINGS()

// The process status keeps the low 8 bits of the runtime's result.
int main() {
  return LauncherMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
}
