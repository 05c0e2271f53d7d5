#pragma once
#include "../layout/downward.h"
