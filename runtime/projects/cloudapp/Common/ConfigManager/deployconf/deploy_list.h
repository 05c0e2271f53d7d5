// The deploy list: an INI file with a "Public" section and one section per deployed application.
#pragma once

#include <cstdint>
#include <list>
#include <string>

// Gives access to an INI deploy list. The getters and IsDeploying return false until Load or
// Reload has succeeded, whereas WriteApp and DeleteApp take their own path and need no load.
// Application names are a snapshot from loading, so a written or deleted application shows up
// there only after a reload; the other values come from the file at each call.
class IAppDeployList {
 public:
  using Names = std::list<std::u16string>;

  virtual void Release() = 0;
  virtual bool IsLoaded() = 0;
  virtual bool Load(const char* path, std::u16string& message) = 0;
  virtual bool GetAppNames(Names& names) = 0;
  virtual bool GetMinimumValidVersion(std::u16string& text) = 0;
  virtual bool GetOnlineTime(const std::u16string& app, std::u16string& text) = 0;
  virtual bool GetOfflineTime(const std::u16string& app, std::u16string& text) = 0;
  virtual bool IsDeploying(const std::u16string& app, bool* deploying) = 0;
  virtual bool WriteApp(const char* path, const char* app, const char* minimumVersion, const char* onlineTime,
                        const char* offlineTime) = 0;
  virtual bool DeleteApp(const char* path, const char* app) = 0;
  virtual int32_t Reload(const std::u16string& path, Names& names) = 0;
  virtual void ClearAppNames(Names& names) = 0;
  virtual void Destroy(unsigned flags) = 0;

 protected:
  ~IAppDeployList() = default;
};

namespace deployconf {
IAppDeployList* NewAppDeployList();
}
