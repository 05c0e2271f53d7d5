#pragma once
// the fault the hooks rule is for: every user of the window side got the test hooks
#include "win32/user_test.h"
