/*
 * Measures lines for printing, finds where a page ends, reports the item at the print position to
 * the parent window and draws wrapped text. The print state in the engine context links the first
 * three: MeasureLineForPrint stores the line's position, height and start x, and the page search
 * and the item report start from that position. The page search needs the stored height too, so
 * measuring comes first. The text drawing stands apart and works from its arguments alone.
 */
#include "printed_lines.h"

#include "cells.h"
#include "columns.h"
#include "downward.h"
#include "measuring.h"
#include "pagination.h"
#include "paragraph_attributes.h"

#include <cstring>
#include <vector>

namespace richpane {

namespace {

bool EndsParagraph(const LineRecord& line) { return (line.flags & kLineEndMask) == kLineParagraphEnd; }

// The first entry of `kind` in the line's paragraph record, 0 without one.
LONG IndentOf(const BYTE* attributes, BYTE kind) {
  for (size_t i = 0, n = attributes ? attributes[0] : 0; i < n; ++i) {
    TabEntry e = TabEntryAt(attributes, i);
    if (e.kind == kind) return e.position;
  }
  return 0;
}

void SetMark(WORD* block, WORD* offset, CellPos pos) { *block = pos.block, *offset = pos.offset; }

// A copy of a field's own text in a movable block with a terminating 0.
HGLOBAL CopyFieldText(TextHeap* heap, const RunRecord& run, WORD* length) {
  *length = 0;
  const auto* field = static_cast<const FieldRecord*>(TextHeapLock(heap, run.Object()));
  if (!field) return nullptr;
  // One extra character holds the terminating 0, and the reported length counts it: 5 characters
  // take 12 bytes and report 6. The caller frees the block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (size_t(field->textLength) + 1) * sizeof(WCHAR));
  if (auto* chars = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr) {
    std::memcpy(chars, field + 1, size_t(field->textLength) * sizeof(WCHAR));
    chars[field->textLength] = 0;
    GlobalUnlock(block);
    *length = WORD(field->textLength + 1);
  }
  TextHeapUnlock(heap, run.Object());
  return block;
}

SHORT ItemKindOf(TextHeap* heap, const RunRecord& run) {
  switch (run.kind) {
    case kRunText:
    case kRunInRange: return 0;
    case kRunTab: return 3;
    case 3:
    case 4: return -1;
    case kRunLineDrawing: return 5;
    case kRunPicture: {
      const auto* picture = static_cast<const PictureObject*>(TextHeapLock(heap, run.Object()));
      bool sized = picture && picture->sizeOption;
      // The flag is read before the unlock, as the pointer must not be used after it. A picture
      // that can't be locked counts as kind 4.
      if (picture) TextHeapUnlock(heap, run.Object());
      return sized ? 8 : 4;
    }
    default: return 6;
  }
}

}  // namespace

LONG MeasureParagraph(const EngineContext& ctx, CellPos line, WORD column, LONG* alignmentOffset) {
  LockedLine locked(ctx, line, ctx.metrics);
  return MeasureParagraph(locked.at(), line, column, alignmentOffset);
}

void MeasureLineForPrint(const EngineContext& ctx, CellPos pos) {
  PrintState& p = ctx.state->print;
  LockedLine locked(ctx, pos, ctx.metrics);
  const LineRecord& line = locked.line();
  SetMark(&p.lineBlock, &p.lineOffset, pos);
  p.startIndent = IndentOf(locked.at().attributes, kIndentLeft);
  p.firstIndent = IndentOf(locked.at().attributes, kIndentFirst);
  // A line whose predecessor ends a paragraph is the first of its own, so it starts at the
  // first-line indent.
  if (EndsParagraph(ReadLineUnlocked(ctx.document, ctx.heap, line.Previous()))) p.startIndent = p.firstIndent;
  p.alignmentOffset = 0, p.x = 0, p.charPosition = 0, p.charWord = 0;
  SetMark(&p.runBlock, &p.runOffset, line.FirstRun());
  LineMetrics m =
      MeasureLineMetrics(EngineContext{nullptr, ctx.document, ctx.state, ctx.heap, nullptr, locked.at().page}, pos);
  p.lineHeight = m.height, p.verticalOffset = m.extra, p.baseline = m.ascent;
  // An empty line stops here with x 0, its height and baseline already stored for the page search.
  if (line.charCount == 0) return;
  switch (line.flags & kLineAlignment) {
    case 3:
      // Positions are built only for a justified line; either way the line then starts at its
      // indent, like alignment 0.
      if (IsJustified(line)) BuildLinePositions(locked.at(), pos);
      [[fallthrough]];
    case 0: p.x += p.startIndent; break;
    default: p.x = MeasureParagraph(locked.at(), pos, 0, &p.alignmentOffset); break;
  }
}

BYTE FindTaggedLinesOnPage(const EngineContext& ctx) {
  PrintState& p = ctx.state->print;
  const bool printedOnPage = p.y > 0;
  LONG used = p.y, height = p.lineHeight;
  const LONG body = p.area.bottom - p.area.top;
  DWORD number = p.lineNumber;
  CellPos pos{p.lineBlock, p.lineOffset}, groupStart = pos;
  BYTE result = kPageGoesOn;
  for (;;) {
    if (pos == kLastLine) break;
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    used += height;
    // A line that would pass the body's end fills the page, unless it is taller than the whole
    // body, since no page could hold it. With body 1000, y 900 and lines of 60, the first reaches
    // 960 and the second, at 1020, ends the page.
    if (used > body && height <= body) {
      result = kPageFull;
      break;
    }
    if (line.flags & LINE_PAGEBREAK) {
      result = kPageHardBreak;
      break;
    }
    pos = line.Next();
    // This height is added at the top of the next pass, so the line is tested for fit only after
    // its tag has been looked at.
    height = MeasureLineMetrics(ctx, pos).height;
    ++number;
    line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    if (line.lineKind == 1 || line.lineKind == 6) {
      if (line.level == 0) continue;
      if (NotifyTaggedLine(ctx, pos.block, pos.offset, LONG(number), TRUE)) {
        result = kPageTaggedLine;
        break;
      }
      // A tagged line no deeper than the last level ends the search; a deeper one becomes the
      // start of the group that a full page marks.
      if (p.lastListLevel >= line.level) break;
      p.lastListLevel = line.level;
      groupStart = pos;
    } else if (line.lineKind == 3) {
      break;
    } else if (line.lineKind == 4) {
      p.lastListLevel = line.level;
    }
  }
  // The group start is marked only when something is already printed on this page; otherwise the
  // mark is 0, 0.
  if (result == kPageFull) SetMark(&p.firstMarkBlock, &p.firstMarkOffset, printedOnPage ? groupStart : CellPos{0, 0});
  if (result == kPageHardBreak)
    SetMark(&p.firstMarkBlock, &p.firstMarkOffset, ReadLineUnlocked(ctx.document, ctx.heap, pos).Next());
  if (result == kPageTaggedLine) SetMark(&p.firstMarkBlock, &p.firstMarkOffset, pos);
  SetMark(&p.secondMarkBlock, &p.secondMarkOffset, pos);
  return result;
}

LRESULT DescribeItemAtPosition(const EngineContext& ctx) {
  const PrintState& p = ctx.state->print;
  if (p.lineBlock == 0 && p.lineOffset == 0) return 0;
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, CellPos{p.lineBlock, p.lineOffset});
  SHORT kind = 13;
  WORD runKind = 0, length = 0;
  HGLOBAL text = nullptr;
  if (line.lineKind == 1 || line.lineKind == 4 || line.lineKind == 6) {
    text = CopyTagText(ctx.heap, line, &length);
  } else {
    RunRecord run = ReadRunUnlocked(ctx.document, ctx.heap, line.FirstRun());
    kind = ItemKindOf(ctx.heap, run);
    runKind = run.kind;
    if (run.kind >= kRunFirstField) text = CopyFieldText(ctx.heap, run, &length);
  }
  LRESULT answer = NotifyParent(ctx.window, IWN_ITEMINFO, ctx.state, kind, LONG_PTR(text), length, runKind,
                                line.lineKind, line.level);
  // The text lives only as long as the notification, so the parent has to copy what it wants to
  // keep.
  if (text) GlobalFree(text);
  return answer;
}

void DrawMultilineText(WORD alignment, LONG width, HDC dc, LONG x, LONG y, const WCHAR* text, int count,
                       LONG lineHeight, const INT* widths) {
  if (!widths) {
    ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
    return;
  }
  std::vector<WCHAR> chars;
  std::vector<INT> advances;
  // Line feeds are left out of the segment, so a segment index can't serve as a text index when a
  // wrap goes back.
  std::vector<int> sources;  // the text index of each character of the segment
  LONG sum = 0;
  size_t breakAt = 0;  // just after the segment's last blank or hyphen, 0 none
  auto output = [&](size_t n, bool byItself) {
    LONG segment = 0;
    for (size_t i = 0; i < n; ++i) segment += advances[i];
    // Alignment 2 moves only segments ended by a carriage return or the end of the text to the
    // right edge; wrapped ones start at x.
    LONG at = byItself && alignment == 2 ? x + width - segment : x;
    if (n) ExtTextOutW(dc, at, y, 0, nullptr, chars.data(), UINT(n), advances.data());
    y += lineHeight;
    chars.clear(), advances.clear(), sources.clear();
    sum = 0, breakAt = 0;
  };
  for (int i = 0; i < count;) {
    WCHAR c = text[i];
    if (c == 10) {
      ++i;
      continue;
    }
    if (c == 13) {
      // With no characters collected this only moves y down, which leaves a blank line.
      output(chars.size(), true);
      i += i + 1 < count && text[i + 1] == 10 ? 2 : 1;
      continue;
    }
    // A segment takes at least one character even if that is wider than the limit, so the loop
    // always advances.
    if (sum + widths[i] > width && !chars.empty()) {
      size_t n = breakAt ? breakAt : chars.size();
      // Characters after the break are read again for the next segment. With width 50 and advances
      // of 10, "abc defg" overflows at e: "abc " is drawn and reading resumes at d, index 4. If
      // the break is the segment's end, reading goes on at i.
      int resume = n < sources.size() ? sources[n] : i;
      output(n, false);
      i = resume;
      continue;
    }
    chars.push_back(c), advances.push_back(widths[i]), sources.push_back(i);
    sum += widths[i];
    if (c == 32 || c == u'-') breakAt = chars.size();
    ++i;
  }
  if (!chars.empty()) output(chars.size(), true);
}

}  // namespace richpane
