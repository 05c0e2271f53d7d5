// bad: the layer reaches up into a component
#include "../../../launcher/launcher.h"
#include "handles.h"
