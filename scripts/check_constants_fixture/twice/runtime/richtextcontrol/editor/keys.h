// Defines again a macro, an enum member of each kind and a constant pointer.
#pragma once
#define QV_RECORD_SIZE 16

namespace richpane {

enum KeyTab : BYTE { kTabRight = 1 };
enum class Pane : WORD { kHeader };
inline const WCHAR* const kClassName = u"Keys";

}  // namespace richpane
