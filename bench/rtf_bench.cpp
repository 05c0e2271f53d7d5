// Loading a large RTF file into an engine window with word wrap on (the converter reads it and the
// document reflows), into a hidden window and into a shown one that paints its progress and its
// first page as a user sees it, and saving the loaded document as RTF again. Each measurement
// wants a fresh process (bench/rtf_peers.sh runs one per filter), so the peak memory is the load's
// own. Usage: bench_rtf <input.rtf> [benchmark flags]; a relative name is taken from the current
// folder. bench_rtf --export <input.rtf> <output.rtf> <output.txt> loads the input into a QVRTC
// container as a host does and saves it as RTF and as UTF-8 plain text (bench/rtf_readers.sh gives
// that RTF to other readers and compares their text with the plain text).
#include "windows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr UINT IWM_GETLINECOUNT = WM_USER + 78, IWM_SETWORDWRAP = 1233, IWM_LOADRTFFILE = 1287, IWM_SAVERTFFILE = 1289;

std::string input;

// The process's peak resident memory so far, in KB.
long PeakResidentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

std::u16string WindowsName(const std::string& path) {
  std::u16string name = u"C:";
  for (char c : path) name += c == '/' ? u'\\' : char16_t(c);
  return name;
}

HWND Frame() {
  static HWND frame = [] {
    WNDCLASSW host{};
    host.lpfnWndProc = DefWindowProcW;
    host.lpszClassName = u"BenchHost";
    RegisterClassW(&host);
    return CreateWindowExW(0, u"BenchHost", u"", WS_OVERLAPPED, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
  }();
  return frame;
}

HWND WrappingEditor(bool shown = false) {
  ShowWindow(Frame(), shown ? SW_SHOW : SW_HIDE);
  HWND editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | 0x200 | (shown ? WS_VISIBLE : 0), 0, 0, 600,
                                400, Frame(), HMENU(INT_PTR(1)), nullptr, nullptr);
  if (editor) SendMessageW(editor, IWM_SETWORDWRAP, 1, 0);
  if (editor && shown) UpdateWindow(Frame());
  return editor;
}

// Every message the load left queued (the paints of the shown window among them).
void DispatchQueued() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void LoadRtf(benchmark::State& state, bool shown) {
  const std::u16string name = WindowsName(input);
  LRESULT lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HWND editor = WrappingEditor(shown);
    state.ResumeTiming();
    if (!editor || SendMessageW(editor, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())) != 1) {
      state.SkipWithError("the file did not load");
      break;
    }
    DispatchQueued();
    state.PauseTiming();
    lines = SendMessageW(editor, IWM_GETLINECOUNT, 0, 0);
    DestroyWindow(editor);
    state.ResumeTiming();
  }
  state.counters["lines"] = double(lines);
  state.counters["peak_rss_mb"] = double(PeakResidentKb()) / 1024;
}

void BM_LoadRtf(benchmark::State& state) { LoadRtf(state, false); }
BENCHMARK(BM_LoadRtf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadRtfShown(benchmark::State& state) { LoadRtf(state, true); }
BENCHMARK(BM_LoadRtfShown)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveRtf(benchmark::State& state) {
  const std::u16string name = WindowsName(input), copy = WindowsName(input + ".saved.rtf");
  for (auto _ : state) {
    state.PauseTiming();
    HWND editor = WrappingEditor();
    if (!editor || SendMessageW(editor, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())) != 1) {
      state.SkipWithError("the file did not load");
      break;
    }
    state.ResumeTiming();
    if (SendMessageW(editor, IWM_SAVERTFFILE, 0, LPARAM(copy.c_str())) != 1) {
      state.SkipWithError("the file was not saved");
      break;
    }
    state.PauseTiming();
    DestroyWindow(editor);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveRtf)->Unit(benchmark::kMillisecond)->Iterations(1);

// The input loaded into a container with the host's create record all zero (no bars, the
// defaults), saved through RTC_SaveDocument as RTF (type 3) and as UTF-8 text (type 6).
int ExportDocument(HMODULE library, const char* rtf, const char* text) {
  using InsertProc = LONG(WINAPI*)(HWND, const WCHAR*, LONG, LONG);
  using SaveProc = LONG(WINAPI*)(HWND, const WCHAR*, LONG);
  auto insert =
      reinterpret_cast<InsertProc>(reinterpret_cast<void (*)()>(GetProcAddress(library, "RTC_InsertDocument")));
  auto save = reinterpret_cast<SaveProc>(reinterpret_cast<void (*)()>(GetProcAddress(library, "RTC_SaveDocument")));
  constexpr size_t kCreateRecordSize = 208;
  BYTE createRecord[kCreateRecordSize]{};
  HWND container =
      CreateWindowExW(0, u"QVRTC", u"", WS_CHILD, 0, 0, 600, 400, Frame(), HMENU(INT_PTR(1)), nullptr, createRecord);
  if (!insert || !save || !container) {
    std::fprintf(stderr, "no container\n");
    return 1;
  }
  auto name = [](const char* path) { return WindowsName(std::filesystem::absolute(path).lexically_normal().string()); };
  const bool done = insert(container, name(input.c_str()).c_str(), 1, 3) == 1 &&
                    save(container, name(rtf).c_str(), 3) == 1 && save(container, name(text).c_str(), 6) == 1;
  if (!done) std::fprintf(stderr, "%s: not loaded or not saved\n", input.c_str());
  DestroyWindow(container);
  return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool exporting = argc == 5 && std::string(argv[1]) == "--export";
  if (argc < 2 || (argv[1][0] == '-' && !exporting)) {
    std::fprintf(stderr,
                 "usage: %s <input.rtf> [benchmark flags]\n       %s --export <input.rtf> <output.rtf> <output.txt>\n",
                 argv[0], argv[0]);
    return 2;
  }
  input = std::filesystem::absolute(argv[exporting ? 2 : 1]).lexically_normal().string();
  HMODULE library = LoadLibraryW(u"richpane.dll");
  if (!library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return 1;
  }
  if (exporting) {
    int result = ExportDocument(library, argv[3], argv[4]);
    FreeLibrary(library);
    return result;
  }
  argv[1] = argv[0];
  --argc, ++argv;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeLibrary(library);
  return 0;
}
