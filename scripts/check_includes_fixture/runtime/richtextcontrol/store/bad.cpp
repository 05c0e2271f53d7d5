// bad: the store reaches the layout past its downward header
#include "../layout/notify.h"
