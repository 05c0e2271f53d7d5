// The server deployment solutions ("HLSolutionConfig.json") that CreateDeploySolutionMgr hands out.
#pragma once

#include "win32/types.h"

#include <cstdint>

// Models deployment solutions as nested interfaces. The manager reaches a solution by index or
// project path, a solution reaches a folder by index or name, and a folder hands out the web API
// settings. Those settings have no Release of their own, so they are reached and given up through
// their folder.
class IHLDeploySolutionWebApi {
 public:
  virtual void SetHttps(bool https) = 0;
  virtual bool GetHttps() = 0;
  virtual int32_t SetHosts(const WCHAR* hosts) = 0;
  virtual const WCHAR* GetHosts() = 0;
  virtual int32_t SetPort(int32_t port) = 0;
  virtual int32_t GetPort() = 0;
  virtual int32_t SetUrl(const WCHAR* url) = 0;
  virtual const WCHAR* GetUrl() = 0;

 protected:
  ~IHLDeploySolutionWebApi() = default;
};

class IHLDeploySolutionFolder {
 public:
  virtual void Release() = 0;
  virtual bool IsValid() = 0;
  virtual void Clear() = 0;
  virtual IHLDeploySolutionWebApi* GetWebApi() = 0;
  // Occupies slot 4, counted from 0 at Release; without it SetFolderName and GetFolderName would
  // move up for callers that use this order.
  virtual void* Reserved4() = 0;
  virtual int32_t SetFolderName(const WCHAR* name) = 0;
  virtual const WCHAR* GetFolderName() = 0;

 protected:
  ~IHLDeploySolutionFolder() = default;
};

class IHLDeploySolution {
 public:
  virtual void Release() = 0;
  virtual bool IsValid() = 0;
  virtual void Clear() = 0;
  virtual int32_t SetProjectPath(const WCHAR* path) = 0;
  virtual const WCHAR* GetProjectPath() = 0;
  virtual int32_t GetFolderCount() = 0;
  virtual IHLDeploySolutionFolder* NewFolder() = 0;
  virtual bool AddFolder(IHLDeploySolutionFolder* folder) = 0;
  virtual IHLDeploySolutionFolder* FolderAt(int32_t index) = 0;
  virtual IHLDeploySolutionFolder* FolderByName(const WCHAR* name) = 0;
  virtual void DeleteAllFolders() = 0;

 protected:
  ~IHLDeploySolution() = default;
};

class IHLDeploySolutionMgr {
 public:
  virtual void Release() = 0;
  virtual int Load(const WCHAR* solutionFolder) = 0;
  // Takes no path, unlike Load, so the place to write to has to come from the manager's own state.
  virtual int Save() = 0;
  virtual void* Reserved3() = 0;
  virtual bool IsEmpty() = 0;
  virtual int32_t GetCount() = 0;
  virtual IHLDeploySolution* SolutionAt(int32_t index) = 0;
  virtual void DestroyAll() = 0;
  virtual IHLDeploySolutionMgr* Clone() = 0;
  virtual IHLDeploySolution* NewSolution() = 0;
  virtual bool AddSolution(IHLDeploySolution* solution) = 0;
  virtual bool RemoveSolution(const WCHAR* projectPath) = 0;
  virtual IHLDeploySolution* FindSolution(const WCHAR* projectPath) = 0;

 protected:
  // Protected and not virtual, so a holder calls Release instead of delete.
  ~IHLDeploySolutionMgr() = default;
};
