// good: a component takes the layer's public header
#include "win32/types.h"
#include "launcher.h"
