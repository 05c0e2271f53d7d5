// Builds a document in a QVRTC container, as a host does: create parameters with the bars, the
// text through the edit messages, formatting through the command messages; the host names the
// events it gets, the window goes to container.png and the document is printed through RTC_Print
// to the PDF printer (container.pdf in the print folder): container_demo <output folder>.
#include "command_messages.h"
#include "demo_container.h"
#include "engine_events.h"

#include "windows.h"
#include "win32/gdi_test.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace richpane;

#define EVENT(code) \
  { code, #code }
struct Named {
  UINT code;
  const char* name;
};
constexpr Named kEvents[] = {EVENT(RTCN_MODIFIED),  EVENT(RTCN_HSCROLLED),     EVENT(RTCN_VSCROLLED),
                             EVENT(RTCN_GETFOCUS),  EVENT(RTCN_LOSEFOCUS),     EVENT(RTCN_ERROR),
                             EVENT(RTCN_TEXTLIMIT), EVENT(RTCN_FORMATCHANGED), EVENT(RTCN_KEY)};
#undef EVENT

// The events of the step running, by name.
std::string told;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == 1) {
    std::string name = "event " + std::to_string(HIWORD(wParam));
    for (const Named& e : kEvents)
      if (e.code == HIWORD(wParam)) name = e.name;
    told += (told.empty() ? "" : ", ") + name;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A step's sentence, then the events it caused.
void Say(const std::string& sentence) {
  std::printf("%s\n", sentence.c_str());
  if (!told.empty()) std::printf("   The container told its host: %s.\n", told.c_str());
  told.clear();
}

void Replace(HWND container, const WCHAR* text) { SendMessageW(container, EM_REPLACESEL, 0, LPARAM(text)); }

// The host's print settings record (90 bytes, fields at their offsets): the job's name, one
// copy, collated; no DC is passed, so the control prints on its engine's printer.
bool PrintDocument(HMODULE library, HWND container) {
  using PrintProc = LONG(WINAPI*)(HWND, HDC, void*, LONG);
  auto print = reinterpret_cast<PrintProc>(reinterpret_cast<void (*)()>(GetProcAddress(library, "RTC_Print")));
  BYTE printSettings[90]{};
  const WCHAR* name = u"container";
  const SHORT copies = 1;
  const LONG collate = 1;
  std::memcpy(printSettings + 8, &name, sizeof name);
  std::memcpy(printSettings + 48, &copies, sizeof copies);
  std::memcpy(printSettings + 66, &collate, sizeof collate);
  return print && print(container, nullptr, printSettings, 0) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: container_demo <output folder>\n");
    return 2;
  }
  HMODULE library = LoadLibraryW(u"richpane.dll");
  if (!library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return 1;
  }
  demo::CreateParams p = demo::WithBars();
  demo::Host host = demo::CreateHost(HostProc, p, 620, 300);
  HWND frame = host.frame, container = host.container;
  if (!container) return 1;
  Say("1. A QVRTC container with its tool bar, ruler and tab bar, version " +
      std::to_string(SendMessageW(container, RTCM_QUERYVERSION, 0, 0)) + ".");
  Replace(container, u"A document built in a QVRTC container.\r");
  SendMessageW(container, RTCM_SETGENERAL, RTCGS_ALIGNMENT, 2);
  Replace(container, u"Centred through the general settings.");
  Say("2. A line put in with EM_REPLACESEL, then a second one centred through RTCM_SETGENERAL: " +
      std::to_string(SendMessageW(container, EM_GETLINECOUNT, 0, 0)) + " lines.");
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const std::string picture = std::string(argv[1]) + "/container.png";
  bool written = qv::gdi::WriteWindowPng(frame, picture);
  Say(std::string("3. The container as it shows the two lines and its bars: ") +
      (written ? "container.png." : "no picture could be written."));
  const bool printed = PrintDocument(library, container);
  Say(std::string("4. The document printed through RTC_Print on the PDF printer: ") +
      (printed ? "container.pdf." : "it could not be printed."));
  DestroyWindow(frame);
  FreeLibrary(library);
  return written ? 0 : 1;
}
