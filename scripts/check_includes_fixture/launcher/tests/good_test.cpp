// good: a test takes its own component and the testing library
#include "../launcher.h"
#include "test_folders.h"
#include "win32/user.h"
