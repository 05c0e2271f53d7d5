// The sizing frame around the object at the caret: its rectangle, drawing, XOR feedback, handle
// hit test, and the dragged frame applied to the object.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// 1 when a frame is shown, 0 when the caret's object has none.
BOOL EnterPictureSizing(const EngineContext& ctx);
// The frame rectangle from the object at the caret; 0 when it has no frame.
BOOL UpdatePictureFrame(const EngineContext& ctx);
void DrawPictureFrame(HDC dc, EditState* state);
void XorPictureFrame(HDC dc, EditState* state);
void DrawXorRect(HDC dc, const RECT* rect);
void DrawDottedFrame(HDC dc, SIZE handle, EditState* state);
// 1 applied, 0 nothing to apply.
BOOL ResizePicture(const EngineContext& ctx);

// Handle codes: 0 outside, 1 top middle, 2 right middle, 3 bottom middle, 4 left middle, 5 top
// right, 6 bottom right, 7 bottom left, 8 top left, 9 centre, 10 inside on no handle.
struct PictureFrame {
  static SHORT HitTestHandle(EditState* state, POINT point, LONG* offsetX, LONG* offsetY);
  static BOOL Contains(EditState* state, POINT point);
};

// The sizing cursors of the library's resources, by handle code (0 for none).
WORD SizingCursorId(SHORT handle);

}  // namespace richpane
