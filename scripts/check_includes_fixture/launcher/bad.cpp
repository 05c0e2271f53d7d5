// bad: a private header of the layer
#include "handles.h"
// bad: only tests use the testing library
#include "test_folders.h"
