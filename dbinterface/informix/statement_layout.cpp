/*
 * Builds statement texts in one growing heap buffer as fixed-length rows padded with blanks, so a
 * finished statement is a single string without line breaks. A request runs Begin or Continue,
 * then writes and ends rows, appends the statement, restarts the buffer for the next one, and
 * finishes with End. These steps share one static layout, so two requests must not interleave. The
 * widest row is carried across restarts and, through Continue, into the next request.
 */
#include "statement_layout.h"

#include <cstring>

#include "qvbase.h"
#include "qvbase_db.h"

namespace {

// One layout for the process, used by one builder request at a time. Positions are offsets
// into the area so that it can grow.
struct StatementLayout {
  HWND Window = nullptr;
  HDC Dc = nullptr;
  HANDLE Heap = nullptr;
  WCHAR* Area = nullptr;
  size_t AreaChars = 0;
  // RowEnd is one past the current row's last character. Cursor may run beyond it until
  // EndStatementRow splits the overflow into further rows.
  size_t Cursor = 0, RowStart = 0, RowEnd = 0;
  SHORT MaxWidth = 0;
  int SemicolonWidth = 0;
};

StatementLayout& Layout() {
  static StatementLayout layout;
  return layout;
}

int TextWidth(HDC dc, const WCHAR* text, int count) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text, count, &size);
  return size.cx;
}

// The semicolon's width is added to every row, so the result has room for one wherever the
// statement ends.
void MeasureRow(StatementLayout& l, size_t from, size_t count) {
  int width = TextWidth(l.Dc, l.Area + from, int(count)) + l.SemicolonWidth;
  if (width > l.MaxWidth) l.MaxWidth = SHORT(width);
}

// Room for `chars` more characters behind the cursor and up to the end of its row.
bool Reserve(StatementLayout& l, size_t chars) {
  // Beyond the row's end this keeps space for the next row's indent and the terminator, which
  // EndStatementRow writes without asking again.
  size_t needed = std::max(l.Cursor + chars, l.RowEnd) + kContinuationIndent + 1;
  if (needed <= l.AreaChars) return true;
  size_t grown = std::max(needed, 2 * l.AreaChars);
  auto* area = static_cast<WCHAR*>(HeapReallocIn(l.Heap, l.Area, grown * sizeof(WCHAR)));
  if (!area) return false;
  l.Area = area;
  l.AreaChars = grown;
  return true;
}

void Fill(StatementLayout& l, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) l.Area[i] = u' ';
}

}  // namespace

void BeginStatementText(RequestBlock* request, int rows) {
  StatementLayout& l = Layout();
  l = StatementLayout{};
  l.Window = reinterpret_cast<HWND>(static_cast<intptr_t>(request->IntArgument));
  l.MaxWidth = SHORT(reinterpret_cast<intptr_t>(request->FifthArgument) & 0xffff);
  l.Heap = request->RequestHeap;
  l.AreaChars = size_t(rows) * kLayoutRowChars;
  l.Area = static_cast<WCHAR*>(HeapAllocIn(l.Heap, 0, l.AreaChars * sizeof(WCHAR)));
  if (!l.Area) l.AreaChars = 0;
  l.Dc = GetDC(l.Window);
  l.SemicolonWidth = TextWidth(l.Dc, u";", 1);
  RestartStatementText();
}

void RestartStatementText() {
  StatementLayout& l = Layout();
  l.Cursor = l.RowStart = 0;
  l.RowEnd = kLayoutRowChars;
  if (l.Area) l.Area[0] = 0;
}

void WriteStatementText(const std::u16string& text) {
  StatementLayout& l = Layout();
  if (!Reserve(l, text.size())) return;
  std::memcpy(l.Area + l.Cursor, text.data(), text.size() * sizeof(WCHAR));
  l.Cursor += text.size();
  l.Area[l.Cursor] = 0;
}

// A cursor at 250 in the first row gives two full rows and a third from 240 to 360 holding 10
// characters. Exactly 120 characters stay one row.
void EndStatementRow(bool final) {
  StatementLayout& l = Layout();
  if (!l.Area || !Reserve(l, 0)) return;
  while (l.Cursor > l.RowEnd) {
    MeasureRow(l, l.RowStart, kLayoutRowChars);
    l.RowStart += kLayoutRowChars;
    l.RowEnd += kLayoutRowChars;
  }
  // The loop may have moved RowEnd past the space reserved above, and the padding goes up to the
  // new RowEnd.
  if (!Reserve(l, 0)) return;
  size_t written = l.Cursor - l.RowStart;
  Fill(l, l.Cursor, l.RowEnd);
  MeasureRow(l, l.RowStart, written);
  l.Cursor = l.RowStart = l.RowEnd;
  l.RowEnd = l.Cursor + kLayoutRowChars;
  if (!final) {
    Fill(l, l.Cursor, l.Cursor + kContinuationIndent);
    l.Cursor += kContinuationIndent;
  }
  l.Area[l.Cursor] = 0;
}

void AppendStatementText(RequestBlock* request, const std::u16string& text) {
  auto* list = static_cast<QvList*>(request->StatementList);
  if (!list) request->StatementList = list = ListCreate();
  // The list holds cells that point to the text, not the text itself.
  auto* cell = static_cast<WCHAR**>(HeapAllocIn(request->RequestHeap, 0, sizeof(WCHAR*)));
  auto* copy = static_cast<WCHAR*>(HeapAllocIn(request->RequestHeap, 0, (text.size() + 1) * sizeof(WCHAR)));
  if (!list || !cell || !copy) return LibraryFailure(request, u"Not Enough Memory For Informix");
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *cell = copy;
  ListAppend(list, cell);
}

// The copy runs from the start of the area to the terminator, so without a restart the next
// statement would include this one.
void AppendStatement(RequestBlock* request) {
  StatementLayout& l = Layout();
  AppendStatementText(request, l.Area ? std::u16string(l.Area) : std::u16string());
}

void EndStatementText(RequestBlock* request) {
  StatementLayout& l = Layout();
  if (l.Dc) ReleaseDC(l.Window, l.Dc);
  request->ResultValue = l.MaxWidth;
  if (l.Area) HeapFreeIn(l.Heap, l.Area);
  // The window and the width stay for the builders that go on from them.
  l = StatementLayout{l.Window, nullptr, nullptr, nullptr, 0, 0, 0, 0, l.MaxWidth, 0};
}

// Begin clears the layout before it reads the request, so the kept values must travel through the
// request's arguments. USHORT keeps a negative width within the low 16 bits.
void ContinueStatementText(RequestBlock* request, int rows) {
  const StatementLayout& l = Layout();
  request->IntArgument = static_cast<INT64>(reinterpret_cast<intptr_t>(l.Window));
  request->FifthArgument = reinterpret_cast<void*>(static_cast<intptr_t>(USHORT(l.MaxWidth)));
  BeginStatementText(request, rows);
}

void WriteStatementRows(std::initializer_list<std::u16string> rows) {
  size_t left = rows.size();
  for (const std::u16string& row : rows) {
    WriteStatementText(row);
    EndStatementRow(--left == 0);
  }
}
