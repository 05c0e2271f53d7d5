// Menu 300: the container's context menu as its one submenu (a menu template).
#pragma once
#include "windows.h"

namespace richpane {

// Holds a menu template in its binary form: two zero header words, then items of flags, identifier
// and zero-terminated text. The popup item carries no identifier, and MF_END marks the last item
// of each level. Three zeros form a separator. An ampersand precedes the access key.
inline constexpr WORD kContextMenuTemplate[] = {
    0, 0,
    MF_POPUP | MF_END, u'C', u'o', u'n', u't', u'e', u'x', u't', 0,
    0, 311, u'&', u'I', u'n', u's', u'e', u'r', u't', u' ', u'F', u'i', u'l', u'e', u'.', u'.', u'.', 0,
    0, 0, 0,
    0, 303, u'C', u'u', u'&', u't', 0,
    0, 304, u'&', u'C', u'o', u'p', u'y', 0,
    0, 305, u'&', u'P', u'a', u's', u't', u'e', 0,
    0, 302, u'&', u'D', u'e', u'l', u'e', u't', u'e', 0,
    0, 0, 0,
    0, 312, u'&', u'F', u'i', u'n', u'd', u'.', u'.', u'.', 0,
    0, 313, u'F', u'i', u'n', u'd', u' ', u'N', u'e', u'x', u't', 0,
    0, 314, u'F', u'i', u'n', u'd', u' ', u'P', u'r', u'e', u'v', u'i', u'o', u'u', u's', 0,
    0, 315, u'R', u'&', u'e', u'p', u'l', u'a', u'c', u'e', u'.', u'.', u'.', 0,
    0, 0, 0,
    MF_END, 307, u'P', u'&', u'r', u'o', u'p', u'e', u'r', u't', u'i', u'e', u's', u'.', u'.', u'.', 0,
};

}  // namespace richpane
