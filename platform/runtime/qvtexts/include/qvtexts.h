// qvtexts.dll: the runtime's resource texts by key name, in the runtime's UI language.
#pragma once
#include "windows.h"

// The object CreateResourceInterface(1) answers; slots in this order. The object belongs to the
// library and lives as long as the process.
class ResourceTextInterface {
 public:
  virtual void Destroy(unsigned flags) = 0;
  // The language number of the texts served.
  virtual LONG GetLanguageId() = 0;
  // The text of a key, owned by the object and valid until the next call; null for no such key.
  virtual const WCHAR* GetText(const WCHAR* key) = 0;

 protected:
  ~ResourceTextInterface() = default;
};

typedef ResourceTextInterface*(WINAPI* CreateResourceInterfaceProc)(int version);
extern "C" QV_EXPORT ResourceTextInterface* WINAPI CreateResourceInterface(int version);
