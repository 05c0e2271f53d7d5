// The Windows API substitute of the platform layer: the names, signatures and behaviours the
// components rely on, written for Linux.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/strings.h"
#include "win32/codepages.h"
#include "win32/memory.h"
#include "win32/atoms.h"
#include "win32/sync.h"
#include "win32/time.h"
#include "win32/locale.h"
#include "win32/files.h"
#include "win32/environment.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/modules.h"
#include "win32/resources.h"
#include "win32/msgbox.h"
#ifndef QV_KERNEL_ONLY
#include "win32/user.h"
#include "win32/controls.h"
#include "win32/gdi.h"
#endif
