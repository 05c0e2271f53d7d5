// Stand-in for the runtime virtual machine library: shows what the launcher handed over and
// answers the exit code that the command tail ("exit=N") or the settings ask for.
#include <windows.h>

#include "win32/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int ExitCodeFor(const std::u16string& tail) {
  size_t at = tail.find(u"exit=");
  if (at != std::u16string::npos) return _wtoi(tail.c_str() + at + 5);
  return int(qv::settings::GetInt("QvrunExitCode"));
}

int Run(const char* entry, HINSTANCE instance, HINSTANCE previous, LPCWSTR tail, int show, LONGLONG fifth, int sixth) {
  std::u16string text = tail ? tail : u"";
  std::printf("qvrun %s: instance=%p previous=%p tail=\"%s\" show=%d %lld %d\n", entry, static_cast<void*>(instance),
              static_cast<void*>(previous), qv::text::ToUtf8(text).c_str(), show, static_cast<long long>(fifth), sixth);
  std::fflush(stdout);
  return ExitCodeFor(text);
}

}  // namespace

extern "C" QV_EXPORT int FN_RunExecutable(HINSTANCE instance, HINSTANCE previous, LPCWSTR tail, int show,
                                          LONGLONG fifth, int sixth) {
  return Run("FN_RunExecutable", instance, previous, tail, show, fifth, sixth);
}

extern "C" QV_EXPORT int QD_HostAttachedTarget(HINSTANCE instance, HINSTANCE previous, LPCWSTR tail, int show,
                                               LONGLONG fifth, int sixth) {
  return Run("QD_HostAttachedTarget", instance, previous, tail, show, fifth, sixth);
}

extern "C" QV_EXPORT BOOL FN_IsDLLSignatureVerification() {
  return qv::settings::GetBool("QvrunSignatureVerification") ? TRUE : FALSE;
}
