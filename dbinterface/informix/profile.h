// The database profile pages the development environment shows for this interface: the page
// tables, the controls with their profile keywords and the callbacks of the few controls that
// need more than an edit field or a check box.
#pragma once

#include <cstddef>

#include "windows.h"

#pragma pack(push, 1)

struct ProfileInfo;
using ProfileCallback = LONG (*)(LONG kind, ProfileInfo* info, LONG sameKind);

struct ProfileControl {
  LONG PageId;               // 0: the page's dialog id
  LONG ControlId;            // 4
  WCHAR Keyword[30];         // 8
  LONG Kind;                 // 68: the environment's control kind
  WCHAR Default[40];         // 72
  WCHAR* Value;              // 152: the environment's, in its heap
  ProfileCallback Callback;  // 160
  BYTE reserved168[4];
};
static_assert(offsetof(ProfileControl, Keyword) == 8);
static_assert(offsetof(ProfileControl, Kind) == 68);
static_assert(offsetof(ProfileControl, Default) == 72);
static_assert(offsetof(ProfileControl, Value) == 152);
static_assert(offsetof(ProfileControl, Callback) == 160);
static_assert(sizeof(ProfileControl) == 172);

struct ProfileInfo {
  LONG ItemIndex;            // 0
  LONG ReturnedValue;        // 4
  LONG PageValue;            // 8
  HWND PageWindow;           // 12
  void** HeapOwner;          // 20: the environment's record, whose 64-bit member at byte 32 is its heap
  LONG FirstControlId;       // 28
  LONG ControlCount;         // 32
  ProfileControl* Controls;  // 36
};
static_assert(offsetof(ProfileInfo, PageWindow) == 12);
static_assert(offsetof(ProfileInfo, HeapOwner) == 20);
static_assert(offsetof(ProfileInfo, FirstControlId) == 28);
static_assert(offsetof(ProfileInfo, Controls) == 36);

#pragma pack(pop)

inline constexpr size_t kProfileHeapOffset = 32;

extern "C" QV_EXPORT LONG ProfileControlInfo(LONG kind, ProfileInfo* info);
