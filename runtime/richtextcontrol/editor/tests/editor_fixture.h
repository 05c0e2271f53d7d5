// Engine windows under a recording parent (and grandparent), with the synthetic font and the
// default 600-dpi printer, driven through window messages.
#pragma once
#include "cells.h"
#include "containers.h"
#include "layout/measuring.h"
#include "library.h"
#include "lines.h"
#include "runs.h"
#include "qvbase.h"
#include "window_proc.h"

#include "win32/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace richpane::editor_test {

inline constexpr INT_PTR kEngineId = 3232;

// Ends the test program with a failure when a call under test does not come back in time: a
// loop that never ends fails the run instead of holding it.
class Deadline {
 public:
  explicit Deadline(const char* what, std::chrono::seconds limit = std::chrono::seconds(20))
      : watcher_([this, what, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "%s did not come back\n", what);
            std::_Exit(1);
          }
        }) {}
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    watcher_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watcher_;
};

struct Note {
  WORD code;
  HWND sender;
};

struct Recorder {
  std::vector<Note> notes;
  std::vector<std::pair<UINT, WPARAM>> messages;  // other messages than WM_COMMAND
  std::map<WORD, LRESULT> answers;
  std::function<void(WORD, HWND)> onNote;
};
inline Recorder& Recorded() {
  static Recorder recorder;
  return recorder;
}

inline LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Recorder& r = Recorded();
  if (message == WM_COMMAND) {
    WORD code = HIWORD(wParam);
    r.notes.push_back({code, HWND(lParam)});
    if (r.onNote) r.onNote(code, HWND(lParam));
    auto answer = r.answers.find(code);
    return answer == r.answers.end() ? 0 : answer->second;
  }
  if (message == WM_CTLCOLORMSGBOX) return 0;  // the editors keep their class background
  if (message >= WM_USER) r.messages.push_back({message, wParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

// The container sets the window's id; here it is set before WM_CREATE so that the notifications
// of creation are seen too.
inline LRESULT CALLBACK EngineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE && !GetPropW(window, u"RTC_WindowID"))
    SetPropW(window, u"RTC_WindowID", HANDLE(kEngineId));
  return InkweaveWndFn(window, message, wParam, lParam);
}

// Paragraphs before the end mark's line, each in the caret format, measured and laid out, and
// the document's height to match.
inline void AddParagraphs(HWND editor, EditWindowData* data, const std::vector<std::u16string>& texts) {
  Document* d = &data->document;
  EditState* s = &data->state;
  TextHeap* heap = s->heap;
  for (const std::u16string& text : texts) {
    CellPos pos = kLastLine;
    ASSERT_EQ(InsertEmptyLine(EngineContext{editor, d, s, heap}, &pos, 0, kLineParagraphEnd | kLineLaidOut), 1);
    LineRecord line = ReadLine(d, heap, pos);
    ReleaseLockCaches(d, heap);
    line.text = ReserveLineText(EngineContext{editor, d, s, heap}, line.text, DWORD(text.size()));
    ASSERT_NE(line.text, 0u);
    text.copy(static_cast<char16_t*>(TextHeapLock(heap, line.text)), text.size());
    TextHeapUnlock(heap, line.text);
    line.charCount = WORD(text.size());
    WriteLine(d, heap, pos, line);
    ReleaseLockCaches(d, heap);
    s->caretLineBlock = pos.block, s->caretLineOffset = pos.offset, s->caretColumn = 0;
    ASSERT_EQ(ExtendRunForInsert(EngineContext{editor, d, s, heap}, pos, WORD(text.size())), 1);
    MeasureLineHeight(EngineContext{nullptr, d, s, heap}, pos, 0);
  }
  LONGLONG height = 0;
  CellPos pos = kLastLine;
  do {
    LineRecord line = ReadLineUnlocked(d, heap, pos);
    height += line.heightAbove + line.heightBelow;
    pos = line.Next();
  } while (!(pos == kLastLine));
  s->documentHeightLow = DWORD(height);
}

class EditorFixture : public testing::Test {
 protected:
  void SetUp() override {
    qv::settings::Override("FontProvider", "synthetic");
    MEMORYSTATUS plenty{};
    plenty.dwMemoryLoad = 30;  // the machine's own load would make fonts report low resources
    qv::memory::SetMemoryStatus(plenty);
    Register(u"EditorParent", ParentProc, 0, 0);
    Register(u"QV100RichTextEdit", EngineProc, 0x4028, 8);
    Register(u"QV100ToolsPane", DefWindowProcW, 0x400B, 8);
    Register(u"QV80ProtectEdit", ProtectEditProc, 0x4020, 8);
    LoadLibraryState();
    blocks = qv::memory::LiveBlocks();
    host = qv::host::LiveAllocations();
    grandparent =
        CreateWindowExW(0, u"EditorParent", u"", WS_OVERLAPPED, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    parent = CreateWindowExW(0, u"EditorParent", u"", WS_CHILD | WS_VISIBLE, 10, 20, 500, 300, grandparent, nullptr,
                             nullptr, nullptr);
    Recorded() = Recorder{};
  }
  void TearDown() override {
    qv::memory::FailAllocations(0, 0);
    qv::memory::SetMemoryStatus(std::nullopt);
    DestroyWindow(grandparent);
    EXPECT_EQ(qv::memory::LiveBlocks(), blocks);
    EXPECT_EQ(qv::host::LiveAllocations(), host);
    UnloadLibraryState();
    for (const WCHAR* name : {u"EditorParent", u"QV100RichTextEdit", u"QV100ToolsPane", u"QV80ProtectEdit"})
      UnregisterClassW(name, nullptr);
    Recorded() = Recorder{};
    qv::settings::ClearOverrides();
  }

  static void Register(const WCHAR* name, WNDPROC procedure, UINT style, int extra) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = extra;
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClassW(&wc);
  }

  HWND Editor(DWORD engineStyle = 0, HINSTANCE instance = nullptr, HWND owner = nullptr) {
    return CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | engineStyle, 0, 0, 200, 100,
                           owner ? owner : parent, HMENU(INT_PTR(3232)), instance, nullptr);
  }

  // An editor whose data block could not be made (the first allocation of its creation that
  // leaves a window without a block).
  HWND EditorWithoutBlock() {
    for (unsigned skip = 0; skip < 8; ++skip) {
      Recorded().notes.clear();
      qv::memory::FailAllocations(skip, 1);
      HWND editor = Editor();
      qv::memory::FailAllocations(0, 0);
      if (editor && !GetWindowLongPtrW(editor, 0)) return editor;
      DestroyWindow(editor);
    }
    ADD_FAILURE() << "no allocation left the editor without a block";
    return nullptr;
  }

  // The window's block. It is unlocked again at once: a block stays where it is until it is
  // reallocated, and a lock held here would make the window's release wait for it.
  struct View {
    explicit View(HWND window) : block(HGLOBAL(GetWindowLongPtrW(window, 0))) {
      data = block ? static_cast<EditWindowData*>(GlobalLock(block)) : nullptr;
      if (data) GlobalUnlock(block);
    }
    EditState& s() const { return data->state; }
    HGLOBAL block;
    EditWindowData* data;
  };

  static std::vector<WORD> Codes() {
    std::vector<WORD> codes;
    for (const Note& n : Recorded().notes) codes.push_back(n.code);
    return codes;
  }
  static bool Told(WORD code) {
    for (WORD c : Codes())
      if (c == code) return true;
    return false;
  }

  HWND grandparent = nullptr, parent = nullptr;
  size_t blocks = 0;
  long host = 0;
};

}  // namespace richpane::editor_test
