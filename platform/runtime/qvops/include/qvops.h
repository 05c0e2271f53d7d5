// qvops.dll: the runtime's system-function library, as far as the database interfaces use it.
#pragma once
#include "windows.h"

// The system-function object of CreateSysFuncInterface, slots in this order.
class ISysFuncInterface {
 public:
  // Slot 0: the version of the object's interface (1).
  virtual LONG GetVersion() = 0;
  // Slot 1: a text "%{{name}}%" whose name the secrets file holds gives "%{{password}}%" in
  // `output` (1024 characters with the NUL) and TRUE; anything else FALSE, `output` empty.
  virtual BOOL ResolveText(LPCWSTR text, WCHAR* output) = 0;
  // Slot 2: ends the object.
  virtual void Release() = 0;

 protected:
  ~ISysFuncInterface() = default;
};

inline constexpr int kResolvedTextCapacity = 1024;

// Null when the secrets file (setting QvopsSecretsFile) is missing, not a regular file of the
// process's user, or readable or writable by group or others.
extern "C" QV_EXPORT ISysFuncInterface* CreateSysFuncInterface(int reserved);
