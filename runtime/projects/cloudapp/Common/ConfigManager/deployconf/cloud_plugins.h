// The cloud plug-ins object that the manager's CreateCloudPlugins hands out.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <string>

// Describes a loadable plug-in through two plain records and an abstract interface. The
// interface's destructor is protected and not virtual, so a holder ends the object through Release
// or Destroy, since delete on the interface pointer does not compile.
struct PluginInfo {
  int32_t Kind;
  int32_t UpdateMode;
  std::u16string Version;
  std::u16string MinVersion;
  int32_t Mode;
};

struct PluginPackage {
  std::u16string Package;
  std::u16string CheckCode;
};

// Plug-in kinds of GetPluginInfo.
enum : int32_t { kPluginShell = 0, kPluginService = 1 };

class IQVCloudPlugins {
 public:
  virtual void Destroy(unsigned flags) = 0;
  virtual bool Load(const std::u16string& path) = 0;
  virtual bool IsLoaded() = 0;
  virtual bool GetPluginInfo(int32_t kind, PluginInfo* info) = 0;
  virtual bool GetPackage(PluginPackage* package) = 0;
  virtual void Release() = 0;

 protected:
  ~IQVCloudPlugins() = default;
};
