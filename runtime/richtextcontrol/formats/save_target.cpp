#include "save_target.h"

#include "qvbase.h"
#include "text_heap.h"
#include "win32/files.h"

#include <algorithm>
#include <filesystem>

namespace richpane {

namespace {

// Two names that resolve to one file (links and case folding included), not a text match.
bool SameFile(const WCHAR* a, const WCHAR* b) {
  std::error_code error;
  return std::filesystem::equivalent(qv::paths::ToPosix(a), qv::paths::ToPosix(b), error);
}

bool ReleaseOwnDocumentFile(TextHeap* heap, const WCHAR* target) {
  if (heap->documentFile == -1 || !SameFile(target, heap->documentFileName)) return true;
  if (!TextHeapLoadDocumentBlocks(heap)) return false;
  _lclose(heap->documentFile);
  heap->documentFile = -1;
  heap->documentFileName[0] = 0;
  return true;
}

std::u16string TemporaryBeside(const WCHAR* target) {
  std::u16string full = qv::paths::FullPath(target);
  size_t slash = full.find_last_of(u'\\');
  std::u16string folder = slash == std::u16string::npos ? u"." : full.substr(0, std::max<size_t>(slash, 1));
  if (folder.size() == 2 && folder[1] == u':') folder += u'\\';
  WCHAR name[MAX_PATH] = {};
  return GetTempFileNameW(folder.c_str(), u"iwd", 0, name) ? std::u16string(name) : std::u16string();
}

LONG CheckTargetShared(const WCHAR* target, WORD openStyle) {
  OFSTRUCTW record{};
  HFILE file = OpenFileWide(target, &record, UINT(openStyle & 0x0073));  // access and sharing only
  if (file != HFILE_ERROR) {
    _lclose(file);
    return 0;
  }
  return record.nErrCode == ERROR_SHARING_VIOLATION ? -6 : 0;
}

}  // namespace

ReplacingSave::~ReplacingSave() {
  if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
}

LONG ReplacingSave::Prepare(TextHeap* heap, const WCHAR* target, WORD openStyle) {
  if (!ReleaseOwnDocumentFile(heap, target)) return -2;
  if (LONG shared = CheckTargetShared(target, openStyle)) return shared;
  target_ = target;
  temporary_ = TemporaryBeside(target);
  return temporary_.empty() ? -2 : 0;
}

bool ReplacingSave::Finish(bool written) {
  bool moved = written && MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (moved) temporary_.clear();
  return moved;
}

}  // namespace richpane
