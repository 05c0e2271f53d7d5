/*
 * Checks a document's store from two sides and collects a line of text for each fault. Run follows
 * the ring of lines from the last line and the run chain of each, noting every cell it reaches in
 * two sets. CheckBlocks then sweeps the block tables and compares each cell's free marker with
 * those sets, so the walk has to come first. The store is only read, and most faults do not stop
 * the check, so one broken link can show up as several faults.
 */
#include "store_check.h"

#include "cells.h"

#include <cstring>
#include <set>
#include <sstream>
#include <vector>

namespace richpane {

namespace {

struct Checker {
  Document* d;
  const EditState* state;
  TextHeap* heap;
  std::ostringstream faults;
  // Cells are noted as block and byte offset, the same pair a CellPos holds, so the sweep has to
  // multiply its cell index by the cell size.
  std::set<std::pair<WORD, WORD>> usedLines, usedRuns;

  template <class... Parts>
  void Fault(const Parts&... parts) {
    (faults << ... << parts) << '\n';
  }

  // Returns a copy, so the table is not held locked while the blocks are examined. A missing table
  // gives zeroed entries.
  std::vector<BlockTableEntry> Table(HGLOBAL table, WORD count) {
    std::vector<BlockTableEntry> entries(count);
    if (auto* t = table ? static_cast<BlockTableEntry*>(GlobalLock(table)) : nullptr) {
      std::memcpy(entries.data(), t, count * sizeof(BlockTableEntry));
      GlobalUnlock(table);
    }
    return entries;
  }

  // Free markers of every block against its free count and the cells reached by the walk.
  void CheckBlocks(HGLOBAL table, WORD count, WORD cellSize, WORD firstCell,
                   const std::set<std::pair<WORD, WORD>>& used, const char* what) {
    std::vector<BlockTableEntry> entries = Table(table, count);
    size_t usedCells = 0;
    for (WORD b = 0; b < count; ++b) {
      auto* base = static_cast<const BYTE*>(TextHeapLock(heap, entries[b].handle));
      if (!base) {
        Fault(what, " block ", b, " cannot be locked");
        continue;
      }
      WORD freeCells = 0;
      // Run blocks start at cell 1, since offset 0 means no run; line blocks start at cell 0,
      // where the last line lies.
      for (WORD c = firstCell; c < entries[b].cellCount; ++c) {
        WORD next;
        // The WORD at byte 2 of a cell holds the free marker in both kinds of block; memcpy reads
        // it without any demand on alignment.
        std::memcpy(&next, base + size_t(c) * cellSize + 2, 2);
        bool isFree = next == kFreeCell;
        bool reached = used.count({b, WORD(c * cellSize)}) != 0;
        freeCells += isFree;
        // The two must differ. Both true means a cell marked free is still linked; both false
        // means a used cell that no chain leads to.
        if (isFree == reached)
          Fault(what, " cell ", b, ":", c * cellSize, isFree ? " free but in use" : " used but unreached");
      }
      TextHeapUnlock(heap, entries[b].handle);
      if (freeCells != entries[b].freeCells)
        Fault(what, " block ", b, " counts ", entries[b].freeCells, " free cells, has ", freeCells);
      // A block of 64 cells with firstCell 1 and 60 free cells adds 3.
      usedCells += entries[b].cellCount - firstCell - freeCells;
    }
    // The totals also show reached cells that lie beyond a block's cell count, which the sweep
    // above does not visit.
    if (usedCells != used.size()) Fault(what, ": ", usedCells, " cells used, ", used.size(), " reached");
  }

  // Follows one line's chain and compares it with the text. If the text cannot be locked, the copy
  // stays empty and only the lengths are checked.
  void CheckRuns(CellPos linePos, const LineRecord& line) {
    std::u16string text;
    if (line.text)
      if (auto* t = static_cast<const char16_t*>(TextHeapLock(heap, line.text))) {
        text.assign(t, line.charCount);
        TextHeapUnlock(heap, line.text);
      }
    if (!line.text && line.charCount) Fault("line ", linePos.block, ":", linePos.offset, " has characters but no text");
    size_t covered = 0, runs = 0;
    for (CellPos pos = line.FirstRun(); pos.offset != 0; ++runs) {
      // The insertion fails for a cell seen before, which ends a looping chain and also finds a
      // run shared by two lines.
      if (!usedRuns.insert({pos.block, pos.offset}).second || pos.block >= state->runBlockCount) {
        Fault("run ", pos.block, ":", pos.offset, " reached twice or outside the table");
        return;
      }
      RunRecord r = ReadRun(d, heap, pos);
      if ((r.kind == kRunTab || r.IsObject()) && r.length > 1) Fault("run of kind ", r.kind, " longer than 1");
      // The bound on the text's size keeps a run that is too long from reading past the copy; the
      // coverage check reports it instead.
      for (size_t i = covered; i < covered + r.length && i < text.size(); ++i)
        if (!CharFitsRunKind(text[i], r.kind))
          Fault("line ", linePos.block, ":", linePos.offset, " character ", int(text[i]), " at ", i,
                " in a run of kind ", r.kind);
      covered += r.length;
      pos = r.Next();
    }
    size_t expected = line.charCount;  // the end mark too lies in a run
    if (runs == 0) Fault("line ", linePos.block, ":", linePos.offset, " has no run");
    if (covered != expected)
      Fault("line ", linePos.block, ":", linePos.offset, " runs cover ", covered, " of ", expected, " characters");
    // An empty line keeps exactly one run, which holds its format.
    if (line.charCount == 0 && runs != 1) Fault("empty line with ", runs, " runs");
  }

  void Run() {
    DWORD lines = 0;
    CellPos pos = kLastLine;
    do {
      // The position is tested before it is read, and a line seen twice ends the walk, so a ring
      // that never returns to the last line cannot loop for ever.
      if (pos.block >= state->lineBlockCount || pos.offset % kLineCellSize != 0 ||
          !usedLines.insert({pos.block, pos.offset}).second) {
        Fault("ring broken at ", pos.block, ":", pos.offset);
        break;
      }
      LineRecord line = ReadLine(d, heap, pos);
      LineRecord next = ReadLine(d, heap, line.Next());
      if (!(next.Previous() == pos)) Fault("line ", pos.block, ":", pos.offset, " is not its successor's predecessor");
      CheckRuns(pos, line);
      // The test for 0 characters comes first because LastChar reads at charCount - 1.
      if (pos == kLastLine && (line.charCount == 0 || (line.text && LastChar(line) != state->endMark)))
        Fault("the last line does not end with the end mark");
      ++lines;
      pos = line.Next();
    } while (!(pos == kLastLine));
    // The cached locks are given back before CheckBlocks locks the blocks itself.
    ReleaseLockCaches(d, heap);
    if (lines != state->lineCount) Fault(lines, " lines in the ring, line count ", state->lineCount);
    CheckBlocks(d->lineBlockTable, state->lineBlockCount, kLineCellSize, 0, usedLines, "line");
    CheckBlocks(d->runBlockTable, state->runBlockCount, kRunCellSize, 1, usedRuns, "run");
  }

  WCHAR LastChar(const LineRecord& line) {
    WCHAR c = 0;
    if (auto* t = static_cast<const WCHAR*>(TextHeapLock(heap, line.text))) {
      c = t[line.charCount - 1];
      TextHeapUnlock(heap, line.text);
    }
    return c;
  }
};

}  // namespace

bool CharFitsRunKind(WCHAR c, WORD kind) {
  switch (c) {
    // This and the default case compare kinds by order, so a new kind must be numbered on the
    // right side of kRunLineDrawing and kRunFirstField.
    case kCharField: return kind >= kRunFirstField;
    case kCharRangeStart:
    case kCharRangeEnd:
    case kCharTab: return kind == kRunTab;
    case kCharPicture: return kind == kRunPicture;
    case kCharLineDrawing: return kind == kRunLineDrawing;
    case kCharWindowObject: return kind == kRunWindowObject;
    default: return kind < kRunLineDrawing && kind != kRunTab;
  }
}

std::string CheckDocumentStore(Document* document, const EditState* state, TextHeap* heap) {
  Checker checker{document, state, heap, {}, {}, {}};
  checker.Run();
  return checker.faults.str();
}

}  // namespace richpane
