// A file save that never loses the old file: the layer's replacing file (win32/replacing_file.h)
// takes a temporary in the target's folder and renames it over the target only once everything
// was written and closed.
#pragma once
#include "windows.h"

#include "records.h"
#include "win32/replacing_file.h"

#include <string>

namespace richpane {

class ReplacingSave {
 public:
  // 0 ready; -2 the target cannot be prepared; -6 another handle holds it without sharing (the
  // target is opened without truncating it). A heap that still reads blocks from the target
  // brings them all in and lets the file go first.
  LONG Prepare(TextHeap* heap, const WCHAR* target, WORD openStyle);
  const WCHAR* Temporary() const { return temporary_.c_str(); }
  // The temporary replaces the target when `written`; otherwise it is removed. True when replaced.
  bool Finish(bool written);

 private:
  qv::files::ReplacingFile file_;
  std::u16string temporary_;
};

}  // namespace richpane
