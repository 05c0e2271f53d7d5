/*
 * Unpacks window message parameters for the picture functions and returns their answers. The
 * insert messages first make a DIB from a bitmap or a file and pass it to InsertPictureDib, which
 * keeps or frees it, so no handler frees one. The two offset messages ask PassesEditingGate first.
 */
#include "picture_messages.h"

#include "layout/picture_drawing.h"
#include "picture_insert.h"
#include "undo_list.h"

namespace richpane {

namespace {

using Call = EngineCall;

}  // namespace

// A document may have no undo list yet; there is nothing to clear then.
void ClearUndoList(Document* document) {
  if (document->undoList) document->undoList->Clear();
}

LRESULT InsertBitmapMessage(const Call& c) {
  HGLOBAL dib = c.wParam ? DibFromBitmap(HBITMAP(c.wParam)) : nullptr;
  if (!dib) return 0;
  return InsertPictureDib(c, dib, 0, 1, 0, 0);
}

// The caret moves behind the picture also when none was inserted.
LRESULT InsertPictureFile(const Call& c) {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  HGLOBAL dib = c.lParam ? ReadBmpFile(reinterpret_cast<const WCHAR*>(c.lParam)) : nullptr;
  // wParam carries the size option, and the two zeros ask for the natural size.
  BOOL done = dib && InsertPictureDib(c, dib, 0, WORD(c.wParam), 0, 0);
  SetCursor(previous);
  MoveCaretByMessage(c.window, 1, 0);
  return done;
}

LRESULT SetPictureSizeMode(const Call& c) { return SetPictureSizeOption(c, WORD(c.wParam)); }
LRESULT GetPictureSizeMode(const Call& c) { return GetPictureSizeOption(c); }

LRESULT SetPictureSizeMessage(const Call& c) { return SetPictureSize(c, DWORD(c.lParam)); }
LRESULT SetPictureOffsetMessage(const Call& c) {
  if (!PassesEditingGate(c.state)) return 0;
  return SetPictureOffset(c, DWORD(c.lParam));
}
LRESULT GetPictureSizeMessage(const Call& c) { return GetPictureSize(c); }
LRESULT GetPictureOffsetMessage(const Call& c) {
  if (!PassesEditingGate(c.state)) return 0;
  return GetPictureOffset(c);
}

}  // namespace richpane
