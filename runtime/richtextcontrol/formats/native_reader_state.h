// The state of one native read, shared by the readers of the current and of the 1.x records.
#pragma once
#include "native_reader.h"
#include "native_records.h"
#include "native_writer.h"

#include "cells.h"

#include <vector>
#include "engine_context.h"

namespace richpane {

struct ProgressRecord;

// Where the characters of the last text record went, for the IWD_WIDETEXT record after it.
struct WideTarget {
  TextHandle handle = 0;
  size_t offset = 0;  // characters
  size_t count = 0;
};

class DocumentReader {
 public:
  DocumentReader(const EngineContext& ctx, bool insert, WORD flags, FileStream* stream, const NativeHead& head);
  // Replace and insert modes: 0 or kReadBroken.
  DWORD ReadDocument(ProgressRecord* progress);
  // Field-data mode: the field records up to IWD_END.
  DWORD ReadFieldRecords();

 private:
  bool V1() const { return VersionBefore(version_, 1, 14) && version_ != 0; }
  bool Before(WORD major, BYTE minor, BYTE build = 0) const { return VersionBefore(version_, major, minor, build); }
  bool ApplyRecord(WORD tag, WORD length, bool* ended);
  bool ApplyCurrent(WORD tag, const std::vector<BYTE>& p);
  bool ApplyV1(WORD tag, const std::vector<BYTE>& p);
  bool ApplyShared(WORD tag, const std::vector<BYTE>& p, bool* handled);
  bool Finish();
  void Abandon();

  // Settings and tables.
  bool Resolution(const std::vector<BYTE>& p, WORD* x, WORD* y);
  bool Page(const std::vector<BYTE>& p);
  bool PageV1(const std::vector<BYTE>& p);
  bool Info(WORD slot, const std::vector<BYTE>& p);
  bool FontCount(const std::vector<BYTE>& p);
  bool Font(const std::vector<BYTE>& p, bool screen);
  bool FontV1(const std::vector<BYTE>& p);
  bool OldFont(WORD slot, const std::vector<BYTE>& p);
  bool Colours(const std::vector<BYTE>& p);
  WORD FontIndex(WORD number);
  WORD SlotFont(BYTE slot, BYTE style);
  void Rescale(CharFormat* format);

  // Fields.
  bool MergeField(WORD tag, const std::vector<BYTE>& p);
  bool FieldDefinition(SHORT id, const std::vector<BYTE>& p, size_t textAt, bool alwaysReplace);
  bool FieldName(SHORT id, const std::vector<BYTE>& p, size_t textAt);
  FieldTableEntry* LockEntry(SHORT id);
  void UnlockEntries();

  // Lines and runs.
  bool Line(const std::vector<BYTE>& p);
  bool LineV1(WORD tag, const std::vector<BYTE>& p);
  bool MergeIntoCaretLine(const std::vector<BYTE>& p, size_t k);
  bool NewLine(WORD flags, const std::vector<BYTE>& p, size_t k);
  bool Run(WORD kind, WORD length, BYTE style, BYTE colour, WORD fontIndex);
  // Links a run after the line's last one (an object run when `object` is set) and makes its
  // format the caret's.
  bool AppendRun(WORD kind, WORD length, BYTE style, BYTE colour, WORD font, TextHandle object);
  bool ObjectRun(WORD kind, FieldRecord head, const BYTE* chars, size_t n);
  bool ObjectRunV1(WORD kind, const std::vector<BYTE>& p, size_t headAt, bool oldHead);
  bool LineKindMarker(WORD kind, const BYTE* chars, size_t n);
  bool SoftBreakBlanks();
  bool MergeFieldV1(WORD tag, const std::vector<BYTE>& p);
  static bool IsObjectKind(WORD kind) { return kind == 5 || kind >= 8; }
  bool Attributes(const std::vector<BYTE>& p);
  bool EndLine();
  bool CheckLine(CellPos pos);
  void RemoveUncoveredObjects(CellPos pos);
  bool PictureHead(WORD single, ChainReader* chain, PictureObject* picture, size_t* used);
  void UpdateLineKind(const LineRecord& closed);
  void ListConversion(const LineRecord& closed);
  void ChangeKindBefore(CellPos pos);
  void RepairV2297(CellPos pos, LineRecord* closed);
  bool Pictures(WORD tag, WORD length);
  bool HeaderFooter(WORD tag, WORD length);
  bool WideText(WORD tag, WORD length);
  BYTE MapColourV1(BYTE colour) const;
  bool InsertBlankV1(CellPos line, bool beforeLast);

  LineRecord Current() { return ReadLineUnlocked(document_, heap_, line_); }
  void PutCurrent(const LineRecord& line) {
    WriteLine(document_, heap_, line_, line);
    ReleaseLockCaches(document_, heap_);
  }
  // Run cells are allocated near the current run; a line's position means nothing to them.
  CellPos RunHint() const { return hasRun_ ? run_ : CellPos{}; }
  CellPos CaretLine() const { return {state_->caretLineBlock, state_->caretLineOffset}; }
  // Reference-device pixels of the file to the current device's.
  LONG RescaleX(LONG v) const { return LONG(int64_t(v) * metrics_->dpiX / referenceX_); }
  LONG RescaleY(LONG v) const { return LONG(int64_t(v) * metrics_->dpiY / referenceY_); }

  HWND window_;
  Document* document_;
  EditState* state_;
  TextHeap* heap_;
  Selection* selection_;
  const PageMetrics* metrics_;
  bool insert_;
  WORD flags_;
  FileStream* stream_;
  DWORD version_;
  DWORD lineGroups_;

  WORD referenceX_, referenceY_, fileScreenX_, fileScreenY_, screenX_, screenY_;
  std::vector<StoredFontItem> fonts_;
  bool fontCountRead_ = false;
  size_t fontsRead_ = 0;
  WORD slots_[4] = {};

  // The open line group: its line (new, or the caret line's first half after a split).
  bool lineOpen_ = false;
  bool lineIsNew_ = false;
  bool merged_ = false;
  CellPos line_{};
  bool hasRun_ = false;
  CellPos run_{};
  WORD mergedCount_ = 0, mergedRunLength_ = 0;
  TextHandle lastAttributes_ = 0;
  WideTarget wide_;

  BYTE kindState_ = 0;
  bool listOpen_ = false, itemPending_ = false;
  bool softBreak1_ = false, softBreak2_ = false;

  DWORD savedLineCount_;
  DWORD savedCaretLine_;
  WORD savedColumn_, savedUnits_;
  CaretRunFormat savedFormat_;
};

}  // namespace richpane
