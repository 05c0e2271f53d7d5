// The messages by name, from the table.
#pragma once

namespace richpane {

#define MESSAGE_ROW(number, name) name = number,
enum MessageId : UINT {
#include "messages.inc"
};
#undef MESSAGE_ROW

}  // namespace richpane
