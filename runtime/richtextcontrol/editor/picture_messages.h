// The engine messages that insert pictures and read and set the picture at the caret.
#pragma once
#include "engine_call.h"

namespace richpane {

LRESULT InsertBitmapMessage(const EngineCall& c);
LRESULT InsertPictureFile(const EngineCall& c);
LRESULT SetPictureSizeMode(const EngineCall& c);
LRESULT GetPictureSizeMode(const EngineCall& c);
LRESULT SetPictureSizeMessage(const EngineCall& c);
LRESULT SetPictureOffsetMessage(const EngineCall& c);
LRESULT GetPictureSizeMessage(const EngineCall& c);
LRESULT GetPictureOffsetMessage(const EngineCall& c);

}  // namespace richpane
