// The launcher: finds, verifies, loads and runs the runtime virtual machine library.
#pragma once

#include <windows.h>

#include "launcher/packaged_paths.h"

#include <map>
#include <string>
#include <vector>

#if UINTPTR_MAX == 0xFFFFFFFFu
#define QV_LAUNCHER_32 1
#endif

// String resources that the build step writes into the executable.
enum LauncherResource : UINT {
  LRES_RUNTIME_VERSION = 1005,
  LRES_DPI_MODE = 1006,
  LRES_PACKAGED_PATHS_FLAG = 1008,
  LRES_PACKAGED_PATHS = 1009,
  LRES_VERIFY_SIGNATURES = 1010,
};

enum LaunchMessageKind {
  LMSG_NO_MATCHING_VERSION = 0,
  LMSG_ARCH_MISMATCH = 1,
  LMSG_RUNTIME_PATH_MISSING = 2,
  LMSG_RUNTIME_PATH_MISSING_CLOUD = 3,
  LMSG_DLL_MISSING = 4,
  LMSG_VM_MISSING_CLOUD = 5,
  LMSG_LOAD_FAILED = 6,
};

constexpr size_t kErrorTextSize = 260;  // error and message texts, terminator included
constexpr size_t kFolderSize = 260;     // runtime folders and registry folder values
constexpr size_t kPathTextSize = 8191;  // the PATH text read from the environment, cut at a folder
constexpr size_t kVersionListSize = 12288;

// Process-wide state of one launch.
extern BOOL g_verifySignatures;

// commandLine: the process command line with the program name; the tail is taken from it.
int LauncherMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// Command-line tail: what follows the program name, passed on unchanged.
std::u16string CommandLineTail(const std::u16string& commandLine);
// A one-character resource read with the C library's wide-to-integer rule; missing reads 0.
int ReadResourceDigit(HINSTANCE instance, UINT id);
std::u16string ReadResourceText(HINSTANCE instance, UINT id, size_t capacity);

HMODULE LocateAndLoadRuntime(const std::u16string& moduleName, HINSTANCE instance, std::u16string& errorText);
int SetPathFromRuntimeRegistry(const std::u16string& pathText, const std::u16string& version, std::u16string& folder,
                               const std::u16string& moduleName);
int IsCloudAppExecutable();
int IsImageOfOwnArchitecture(const std::u16string& path);
int DescribeRuntimeLoadFailure(const std::u16string& folder, std::u16string& messageText,
                               const std::u16string& requiredVersion);

std::u16string UnscramblePackagedPaths(const std::u16string& stored);
// Newest-but-nearest: the lowest installed version above the required one, or empty.
std::u16string PickNewerRuntimeVersion(const std::u16string& versionList, const std::u16string& required);
int CompareRuntimeVersions(const std::u16string& a, const std::u16string& b);

void FormatLaunchMessage(const std::u16string& argument, std::u16string& messageText,
                         const std::u16string& requiredVersion, int kind);
const char16_t* ErrorBoxCaption();

struct XmlNode {
  std::u16string name;
  std::u16string text;
  std::vector<XmlNode> children;
  std::map<std::u16string, std::u16string> attributes;
};

struct XmlDocument {
  std::u16string text;
  size_t cursor = 0;
  int depth = 0;
  bool Load(const std::u16string& path);
};

XmlNode ScanToElement(XmlDocument& document);
XmlNode ParseXmlElement(XmlDocument& document);
bool SkipXmlComment(XmlDocument& document);
std::u16string ReadAttributeName(XmlDocument& document);
void TrimTrailingSpace(std::u16string& text);
bool ReadRuntimePathFromXml(std::u16string& folder);
// The launcher's own executable path in Windows form (C:\...\appstub).
std::u16string OwnExecutablePath();
