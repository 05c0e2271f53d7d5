// The runtime modules a project can ship, by display name and module key.
#pragma once

#include <string_view>

namespace deployconf {

// The module key of a display name (the table's rows and the legacy rich-text names); the text
// itself when the name is not a known display name.
std::u16string_view ModuleKeyOf(std::u16string_view name);
// The current display name for the legacy names of the rich-text edit control; else the text.
std::u16string_view CurrentModuleName(std::u16string_view name);

}  // namespace deployconf
