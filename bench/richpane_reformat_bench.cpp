// Re-wrapping a large document in an engine window: 20,000 paragraphs of 20 to 60 words in three
// faces and sizes with bold and italic runs, tabs, accented and euro characters, built as one
// line per paragraph with the store's operations, then IWM_REFORMATALL at the default page width.
#include "cells.h"
#include "document_records.h"
#include "font_table.h"
#include "library.h"
#include "lines.h"
#include "runs.h"
#include "text_heap.h"
#include "window_proc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace richpane;

namespace {

constexpr UINT IWM_REFORMATALL = 1085;
constexpr int kParagraphs = 20000;
constexpr WORD kDisplayWrap = 0x0002;

// The process's peak resident memory so far, in KB.
long PeakResidentKb() {
  // Linux keeps this figure as a high-water mark that does not fall when memory is freed, so a
  // later repetition starts from the peak of the earlier ones. A file that can't be opened, or has
  // no such line, gives 0.
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

// One run to append: its text, its run kind (kRunText or kRunTab), the font number that AddEntry
// returned and the style bits.
struct Piece {
  std::u16string text;
  WORD kind, font;
  BYTE style;
};

// Appends one run's text at the end of the line in its format, as typing does.
bool Append(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos pos, const Piece& piece) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  const WORD at = line.charCount;
  // The call returns the text handle to use from here on, so it goes back into the local record,
  // which reaches the document only through WriteLine.
  line.text = ReserveLineText(EngineContext{window, d, s, heap}, line.text, DWORD(at + piece.text.size()));
  auto* chars = line.text ? static_cast<char16_t*>(TextHeapLock(heap, line.text)) : nullptr;
  if (!chars) return false;
  std::memcpy(chars + at, piece.text.data(), piece.text.size() * sizeof(char16_t));
  TextHeapUnlock(heap, line.text);
  line.charCount = WORD(at + piece.text.size());
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
  // ExtendRunForInsert gets a position and a length but no format, so the format and the insertion
  // point go in through the caret fields. The column is the length before the insertion: adding
  // "the " to 11 characters makes charCount 15 and caretColumn 11.
  s->caretRunKind = piece.kind, s->caretStyle = piece.style, s->caretColour = 0, s->caretFont = piece.font;
  s->caretLineBlock = pos.block, s->caretLineOffset = pos.offset, s->caretColumn = at;
  return ExtendRunForInsert(EngineContext{window, d, s, heap}, pos, WORD(piece.text.size())) == 1;
}

class Document20k {
 public:
  Document20k() {
    window_ = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD, 0, 0, 800, 600, parent(), HMENU(INT_PTR(1)),
                              nullptr, nullptr);
    // The window keeps the handle of its data block in its extra bytes, at offset 0.
    block_ = HGLOBAL(GetWindowLongPtrW(window_, 0));
    data_ = static_cast<EditWindowData*>(GlobalLock(block_));
    GlobalUnlock(block_);
  }
  ~Document20k() { DestroyWindow(window_); }
  bool Build() {
    EditState* s = &data_->state;
    Document* d = &data_->document;
    TextHeap* heap = s->heap;
    const WORD fonts[3] = {WORD(d->fontTable->AddEntry(u"Arial", 40, 0, 0)),
                           WORD(d->fontTable->AddEntry(u"Times New Roman", 48, 0, 0)),
                           WORD(d->fontTable->AddEntry(u"Courier New", 36, 0, 0))};
    static const char16_t* words[] = {u"pagination",       u"the",   u"rich",     u"text",     u"caf\u00e9",
                                      u"na\u00efve",       u"of",    u"20\u20ac", u"layout",   u"engine",
                                      u"r\u00e9sum\u00e9", u"line",  u"a",        u"breaking", u"paragraph",
                                      u"\u00fcber",        u"width", u"printer"};
    // The fixed seed and the plain remainders give the same document in every repetition, so their
    // times can be compared.
    std::mt19937 random(7);
    for (int p = 0; p < kParagraphs; ++p) {
      CellPos pos = kLastLine;
      if (InsertEmptyLine(EngineContext{window_, d, s, heap}, &pos, 0, kLineParagraphEnd) != 1) return false;
      // 20 to 60 words. The longest piece is 11 characters with its blank, so a line stays within
      // 660 characters, well inside the WORD count.
      const int count = 20 + int(random() % 41);
      for (int w = 0; w < count; ++w) {
        const int r = int(random() % 100);
        // The face changes every seven words and its starting point moves with the paragraph:
        // paragraph 0 has words 0 to 6 in fonts[0] and 7 to 13 in fonts[1], while paragraph 1
        // starts with fonts[1].
        Piece piece{std::u16string(words[random() % std::size(words)]) + u" ", kRunText, fonts[(p + w / 7) % 3],
                    BYTE(r < 8    ? kStyleBold
                         : r < 14 ? kStyleItalic
                                  : 0)};
        // Of the 100 values of r, 0 to 7 give bold, 8 to 13 italic and 97 to 99 a tab, which
        // replaces the word and keeps only its font.
        if (r >= 97) piece = Piece{u"\t", kRunTab, piece.font, 0};
        if (!Append(window_, d, s, heap, pos, piece)) return false;
      }
    }
    s->caretLineBlock = 0, s->caretLineOffset = 0, s->caretColumn = 0, s->caretLine = s->lineCount - 1;
    s->displayFlags |= kDisplayWrap;
    return true;
  }
  HWND window() const { return window_; }
  DWORD lines() const { return data_->state.lineCount; }

  static HWND parent() {
    // Created at the first call and shared by all documents, so RegisterClasses has to run before
    // the first Document20k is made.
    static HWND host =
        CreateWindowExW(0, u"ReformatHost", u"", WS_OVERLAPPED, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
    return host;
  }

 private:
  HWND window_;
  HGLOBAL block_;
  EditWindowData* data_;
};

void RegisterClasses() {
  WNDCLASSW host{};
  host.lpfnWndProc = DefWindowProcW;
  host.lpszClassName = u"ReformatHost";
  RegisterClassW(&host);
  WNDCLASSW wc{};
  wc.style = 0x4028;
  wc.lpfnWndProc = InkweaveWndFn;
  // Room for the 64-bit block handle that the Document20k constructor reads back.
  wc.cbWndExtra = 8;
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = u"QV100RichTextEdit";
  RegisterClassW(&wc);
}

void BM_ReformatAll(benchmark::State& state) {
  RegisterClasses();
  LoadLibraryState();
  DWORD before = 0, after = 0;
  long peakBuilt = 0, peakReformatted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass needs a new document, as the message leaves the old one already wrapped. Building
    // it, reading the peak memory and destroying it all happen with the clock stopped.
    auto document = std::make_unique<Document20k>();
    if (!document->Build()) {
      state.SkipWithError("the document could not be built");
      break;
    }
    before = document->lines();
    peakBuilt = PeakResidentKb();
    state.ResumeTiming();
    SendMessageW(document->window(), IWM_REFORMATALL, 0, 0);
    state.PauseTiming();
    after = document->lines();
    peakReformatted = PeakResidentKb();
    // Destroys the window while the clock is stopped and before UnloadLibraryState runs; after a
    // failed build, leaving the loop body does the same.
    document.reset();
    state.ResumeTiming();
  }
  state.counters["lines_before"] = before;
  state.counters["lines_after"] = after;
  state.counters["peak_rss_built_mb"] = double(peakBuilt) / 1024;
  state.counters["peak_rss_after_mb"] = double(peakReformatted) / 1024;
  UnloadLibraryState();
}
BENCHMARK(BM_ReformatAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
