/*
 * Runs one launch from start to end: it sets the DPI mode, cuts the program name off the command
 * line, has the runtime library located and loaded, and calls its entry function. The order
 * matters: the DPI mode is set before any message box can appear, and g_verifySignatures before
 * the search that depends on it. The result is the runtime's own, 0 if no runtime was loaded, or
 * -1 if it lacks the entry function.
 */
#include "launcher.h"

BOOL g_verifySignatures = FALSE;

namespace {

using RuntimeEntry = int (*)(HINSTANCE, HINSTANCE, LPCWSTR, int, LONGLONG, int);

void ApplyDpiMode(HINSTANCE instance) {
  int mode = ReadResourceDigit(instance, LRES_DPI_MODE);
  if (!mode) return;
  HMODULE user32 = LoadLibraryW(u"user32.dll");
  if (!user32) return;
  using SetContext = BOOL (*)(DPI_AWARENESS_CONTEXT);
  if (auto set = qv::modules::Proc<SetContext>(user32, "SetProcessDpiAwarenessContext"))
    set(reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<INT_PTR>(-mode)));
  FreeLibrary(user32);
}

#ifndef QV_LAUNCHER_32
void ShowStartupNotice() {
  char value[128] = {};
  DWORD n = GetEnvironmentVariableA("QV_STARTUP_DEBUG", value, sizeof value);
  // 0 means unset or empty; a value too long for the buffer returns the size it needs, and the
  // buffer is then not usable.
  if (n == 0 || n >= sizeof value) return;
  if (value[0] == 'T' || value[0] == 't') MessageBoxW(nullptr, u"Start to run 64-bit app", u"qv app stub", MB_OK);
}
#endif

}  // namespace

std::u16string ReadResourceText(HINSTANCE instance, UINT id, size_t capacity) {
  // `capacity` leaves out the terminator, which LoadStringW counts in its size.
  std::u16string text(capacity + 1, u'\0');
  int n = LoadStringW(instance, id, text.data(), int(text.size()));
  text.resize(n > 0 ? size_t(n) : 0);
  return text;
}

int ReadResourceDigit(HINSTANCE instance, UINT id) { return _wtoi(ReadResourceText(instance, id, 1).c_str()); }

std::u16string CommandLineTail(const std::u16string& commandLine) {
  if (!commandLine.empty() && commandLine[0] == u'"') {
    size_t close = commandLine.find(u'"', 1);
    if (close == std::u16string::npos) return commandLine.substr(1);
    // The character after the closing quote is taken as the separating blank.
    return commandLine.size() - close - 1 >= 2 ? commandLine.substr(close + 2) : std::u16string();
  }
  // The search starts at index 1, so a leading blank is not taken as the separator. "app /x" gives
  // "/x"; "app" alone gives an empty tail.
  size_t blank = commandLine.empty() ? std::u16string::npos : commandLine.find(u' ', 1);
  return blank == std::u16string::npos ? std::u16string() : commandLine.substr(blank + 1);
}

// commandLine is the whole process command line, program name included, as main passes it.
int LauncherMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
  ApplyDpiMode(instance);
#ifndef QV_LAUNCHER_32
  ShowStartupNotice();
#endif
  std::u16string tail = CommandLineTail(commandLine ? commandLine : u"");
  g_verifySignatures = ReadResourceDigit(instance, LRES_VERIFY_SIGNATURES);

  std::u16string errorText;
  // The runtime libraries are verified before anything of them is loaded, inside the location.
  HMODULE runtime = LocateAndLoadRuntime(u"QVRUN.dll", instance, errorText);
  if (!runtime) {
    if (!errorText.empty()) MessageBoxW(nullptr, errorText.c_str(), ErrorBoxCaption(), MB_SYSTEMMODAL | MB_ICONERROR);
    return 0;
  }
  const char* entryName =
      tail.find(u"QVHostAttachedDebug") != std::u16string::npos ? "QD_HostAttachedTarget" : "FN_RunExecutable";
  int result = -1;
  if (auto entry = qv::modules::Proc<RuntimeEntry>(runtime, entryName))
    result = entry(instance, previous, tail.c_str(), showCommand, 1000, 0);
  FreeLibrary(runtime);
  return result;
}
