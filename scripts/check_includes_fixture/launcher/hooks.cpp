// bad: a component reaches the test hooks through the window side's header
#include "win32/user.h"
