// A converter window under a parent that logs each event with what its payload says.
#pragma once
#include "converter.h"
#include "test_folders.h"

#include "win32/files.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace richpane::converter_test {

// A null text gives an empty string. Units from 128 up are written as decimal numbers in angle
// brackets, so U+00E9 becomes "<233>" and a failed comparison stays readable.
inline std::string Narrow(const WCHAR* text, int count) {
  std::string out;
  for (int i = 0; text && i < count; ++i) {
    WCHAR c = text[i];
    if (c < 128) out += char(c);
    else out += "<" + std::to_string(c) + ">";
  }
  return out;
}

struct Log {
  std::vector<std::string> events;
  std::vector<ConverterRunRecord> runs;  // the record of each CVE_TEXT
  // Fixed return values by event, consulted only while onEvent is empty; an event without an entry
  // is answered with 0.
  std::map<WORD, LRESULT> answers;
  std::function<LRESULT(WORD, HWND)> onEvent;
  // CVE_PROGRESS is left out of events unless a test sets this, so expected lists need not count
  // progress reports.
  bool progress = false;
  // The handle taken from CVE_OUTPUTHANDLE. The log owns it: TearDown frees it before comparing
  // the block count.
  HGLOBAL output = nullptr;
};
// The window procedure has no pointer to the fixture, so the log is one static object. SetUp and
// TearDown both reset it to keep one test's events out of the next.
inline Log& Logged() {
  static Log log;
  return log;
}

// The event decides which record type data points to. The run view made here is read only for
// CVE_TEXT and CVE_FONTSELECT; the other record cases cast data again.
inline std::string Describe(WORD event, LPARAM data) {
  auto* run = reinterpret_cast<const ConverterRunRecord*>(data);
  switch (event) {
    case CVE_TEXT: return "text " + Narrow(run->text, run->count);
    case CVE_FONTENTRY: {
      auto* f = reinterpret_cast<const ConverterFontRecord*>(data);
      return "font " + std::to_string(f->number) + " " + std::to_string(f->family) + " " + std::to_string(f->charset) +
             " " + Narrow(f->name, f->nameLength);
    }
    case CVE_COLORENTRY: {
      auto* c = reinterpret_cast<const ConverterColorRecord*>(data);
      char hex[16];
      snprintf(hex, sizeof hex, "%06x", c->colour);
      return "colour " + std::to_string(c->index) + " " + hex;
    }
    case CVE_GROUPPENDING: {
      auto* s = reinterpret_cast<const ConverterStyleRecord*>(data);
      return "style " + std::to_string(s->number) + " " + std::to_string(s->styleFlags) + " " +
             std::to_string(s->size) + " " + Narrow(s->name, s->nameLength);
    }
    case CVE_TITLE:
    case CVE_AUTHOR: {
      auto* s = reinterpret_cast<const ConverterStringRecord*>(data);
      return std::string(event == CVE_TITLE ? "title " : "author ") + Narrow(s->text, s->count);
    }
    case CVE_CREATIM: {
      auto* d = reinterpret_cast<const ConverterDateRecord*>(data);
      return "creatim " + std::to_string(d->year) + "-" + std::to_string(d->month) + "-" + std::to_string(d->day) +
             " " + std::to_string(d->hour) + ":" + std::to_string(d->minute) + ":" + std::to_string(d->second);
    }
    case CVE_METAFILE: {
      auto* p = reinterpret_cast<const ConverterPictureRecord*>(data);
      return "metafile " + std::to_string(p->width) + "x" + std::to_string(p->height) + " " +
             std::to_string(p->bits ? GlobalSize(p->bits) : 0) + " goal " + std::to_string(p->goalWidth);
    }
    case CVE_BITMAP: {
      auto* p = reinterpret_cast<const ConverterPictureRecord*>(data);
      // The depth is asked of the bitmap itself, so the handle must still be valid while the event
      // is being described.
      BITMAP b{};
      GetObjectW(p->bitmap, sizeof b, &b);
      return "bitmap " + std::to_string(p->width) + "x" + std::to_string(p->height) + " " +
             std::to_string(b.bmBitsPixel);
    }
    case CVE_FONTTABLEBEGIN: return "fonttbl";
    case CVE_FONTTABLEEND: return "fonttbl end";
    case CVE_FONTENTRYEND: return "font end";
    case CVE_FONTSELECT: return "select " + std::to_string(run->font);
    case CVE_PAR: return "par";
    case CVE_TAB: return "tab";
    case CVE_LINE: return "line";
    case CVE_FIELDBEGIN: return "field";
    case CVE_FIELDEND: return "field end";
    case CVE_FLDINSTBEGIN: return "fldinst";
    case CVE_FLDINSTEND: return "fldinst end";
    case CVE_FLDRSLTBEGIN: return "fldrslt";
    case CVE_FLDRSLTEND: return "fldrslt end";
    case CVE_IGNORABLEBEGIN: return "ignorable";
    case CVE_IGNORABLEEND: return "ignorable end";
    case CVE_PAGEHEADERBEGIN: return "header";
    case CVE_PAGEHEADEREND: return "header end";
    case CVE_COLORTABLEBEGIN: return "colortbl";
    case CVE_COLORTABLEEND: return "colortbl end";
    case CVE_STYLESHEETBEGIN: return "stylesheet";
    case CVE_STYLESHEETEND: return "stylesheet end";
    case CVE_INFOBEGIN: return "info";
    case CVE_INFOEND: return "info end";
    case CVE_PICTBEGIN: return "pict";
    case CVE_PARD: return "pard";
    case CVE_QL: return "ql";
    // An event without a name is logged as its number and raw data: event 300 with data 5 gives
    // "300 5".
    default: return std::to_string(event) + " " + std::to_string(data);
  }
}

// The low word of wParam must be the child id that NewConverter assigns; the high word is the
// event. The payload is not in the message and is fetched from the converter while it waits for
// the answer.
inline LRESULT CALLBACK LogParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND || LOWORD(wParam) != 0xCAD) return DefWindowProcW(window, message, wParam, lParam);
  Log& log = Logged();
  WORD event = HIWORD(wParam);
  HWND converter = HWND(lParam);
  LPARAM data = SendMessageW(converter, CVM_GETEVENTDATA, 0, 0);
  if (event == CVE_OUTPUTHANDLE) log.output = HGLOBAL(data);
  if (event == CVE_TEXT) log.runs.push_back(*reinterpret_cast<const ConverterRunRecord*>(data));
  // The description is made before onEvent runs, so a callback that alters the converter cannot
  // change what was logged.
  if (event != CVE_PROGRESS || log.progress) log.events.push_back(Describe(event, data));
  if (log.onEvent) return log.onEvent(event, converter);
  auto answer = log.answers.find(event);
  return answer == log.answers.end() ? 0 : answer->second;
}

// The result is ignored: SetUp calls this for each test, and a name that is already registered
// must not stop the next one.
inline void RegisterClass(const WCHAR* name, WNDPROC procedure, UINT style, int extra) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.cbWndExtra = extra;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

class ConverterFixture : public testing::Test {
 protected:
  void SetUp() override {
    RegisterClass(u"DEZID", ConverterWndProc, 0x4000, 8);
    RegisterClass(u"ConverterParent", LogParentProc, 0, 0);
    // Counted after the classes are registered and before the windows exist, so whatever the
    // windows allocate has to be gone again by TearDown.
    blocks = qv::memory::LiveBlocks();
    parent =
        CreateWindowExW(0, u"ConverterParent", u"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    converter = NewConverter();
    Logged() = Log{};
  }
  void TearDown() override {
    // Forced allocation failures end first, so that cleanup runs normally. Destroying the parent
    // also destroys the converter, its child; only then can the live blocks be compared.
    qv::memory::FailAllocations(0, 0);
    DestroyWindow(parent);
    if (Logged().output) GlobalFree(Logged().output);
    Logged() = Log{};
    EXPECT_EQ(qv::memory::LiveBlocks(), blocks);
  }
  HWND NewConverter() {
    return CreateWindowExW(0, u"DEZID", u"", WS_CHILD, 0, 0, 0, 0, parent, HMENU(INT_PTR(0xCAD)), nullptr, nullptr);
  }

  // Returns a copy of the whole log so far, so a second read in one test also returns the first
  // one's events.
  std::vector<std::string> ReadMemory(const std::u16string& rtf) {
    SendMessageW(converter, CVM_READMEMORY, 0, LPARAM(rtf.c_str()));
    return Logged().events;
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = folder + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::u16string Windows(const std::string& posix) { return qv::paths::ToWindows(posix); }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  HWND parent = nullptr;
  HWND converter = nullptr;
  size_t blocks = 0;
  // Must stay declared before folder, whose initializer reads it.
  qv::test::TempFolder temp{"rtf-test"};
  std::string folder = temp.Path().string();
};

}  // namespace richpane::converter_test
