/*
 * Saving over a file runs as one sequence. If the heap still reads blocks from the target, they
 * are loaded and its handle closed; a trial open then looks for a sharing conflict; last, the
 * replacing file takes its temporary. The caller writes to that temporary and Finish commits or
 * discards it.
 */
#include "save_target.h"

#include "qvbase.h"
#include "text_heap.h"
#include "win32/files.h"

namespace richpane {

namespace {

// Two names that resolve to one file (links and case folding included), not a text match.
bool SameFile(const WCHAR* a, const WCHAR* b) {
  return qv::files::NameOneFile(qv::paths::ToPosix(a), qv::paths::ToPosix(b));
}

bool ReleaseOwnDocumentFile(TextHeap* heap, const WCHAR* target) {
  if (heap->documentFile == -1 || !SameFile(target, heap->documentFileName)) return true;
  // Loading must precede the close, because the blocks are still in the file; a failure leaves the
  // file open and ends the save.
  if (!TextHeapLoadDocumentBlocks(heap)) return false;
  _lclose(heap->documentFile);
  heap->documentFile = -1;
  heap->documentFileName[0] = 0;
  return true;
}

LONG CheckTargetShared(const WCHAR* target, WORD openStyle) {
  OFSTRUCTW record{};
  HFILE file = OpenFileWide(target, &record, UINT(openStyle & 0x0073));  // access and sharing only
  if (file != HFILE_ERROR) {
    _lclose(file);
    return 0;
  }
  // Other open errors give 0, so a target that does not exist yet passes.
  return record.nErrCode == ERROR_SHARING_VIOLATION ? -6 : 0;
}

}  // namespace

LONG ReplacingSave::Prepare(TextHeap* heap, const WCHAR* target, WORD openStyle) {
  if (!ReleaseOwnDocumentFile(heap, target)) return -2;
  if (LONG shared = CheckTargetShared(target, openStyle)) return shared;
  if (!file_.Begin(qv::paths::ToPosix(target))) return -2;
  temporary_ = qv::paths::ToWindows(file_.Temporary());
  return 0;
}

bool ReplacingSave::Finish(bool written) {
  if (written) return file_.Commit();
  file_.Discard();
  return false;
}

}  // namespace richpane
