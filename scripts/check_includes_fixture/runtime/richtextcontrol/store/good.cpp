// good: a higher layer only through its downward header (by way of a store header)
#include "records.h"
