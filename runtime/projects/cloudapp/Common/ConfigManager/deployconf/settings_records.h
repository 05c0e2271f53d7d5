// The caller's settings records: launcher profiles, package and web server settings, target
// frameworks and project settings. Their layouts cross the library boundary and are binding.
#pragma once

#include "field_rules.h"
#include "win32/types.h"

#include <cstddef>
#include <cstdint>

// Fixes the byte layout of the settings records that callers and this library both access
// directly. Text lies inside the records in fixed WCHAR arrays, flags are four-byte BOOL values,
// and lists hang off head pointers, singly linked except for the launcher profiles. The launcher
// records use natural alignment; the later ones are packed to four bytes, which lets an eight-byte
// pointer fall on an offset that is not a multiple of eight. The size and offset asserts guard
// these layouts, so a changed array length or a moved member stops the build.
struct CountedString;
struct ModuleNode;

// Has no member wider than four bytes, so it needs no padding: 520 + 520 + 4 + 64 = 1108.
// PackageSettings points straight at one of these, without the list node around it.
struct LauncherProfile {
  WCHAR Name[260];
  WCHAR Path[260];
  int32_t LauncherMode;
  WCHAR RuntimeVersion[32];
};
static_assert(sizeof(LauncherProfile) == 1108);
static_assert(offsetof(LauncherProfile, Path) == 520 && offsetof(LauncherProfile, LauncherMode) == 1040 &&
              offsetof(LauncherProfile, RuntimeVersion) == 1044);

// Circular doubly linked list with a sentinel that the caller makes; nodes come from malloc.
struct LauncherProfileNode {
  // The list is circular, so a walk starts at the sentinel's next and stops on reaching the
  // sentinel again; testing for null would never end it. An empty list is a sentinel linked to
  // itself.
  LauncherProfileNode* next;
  LauncherProfileNode* prev;
  // Two pointers put this at 16, and 16 + 1108 = 1124 rounds up to 1128 because this node keeps
  // eight-byte alignment. Moving it under the four-byte packing below would lose those last four
  // bytes.
  LauncherProfile profile;
};
static_assert(sizeof(LauncherProfileNode) == 1128 && offsetof(LauncherProfileNode, profile) == 16);

struct LauncherProfiles {
  LauncherProfileNode* head;  // the sentinel
  // Kept apart from the links, so whatever adds or removes a node has to update both.
  uint64_t size;
};
static_assert(sizeof(LauncherProfiles) == 16);

#pragma pack(push, 4)

// The code-signing block, laid out alike in the package and the project settings.
struct SigningSettings {
  // PackageSettings and ProjectSettings embed this block by value, so a size change here moves the
  // members behind it in both records.
  int32_t SignOption;
  WCHAR CustomScript[260];
  WCHAR SignTool[260];
  WCHAR PfxFile[260];
  WCHAR PfxPassword[256];  // the caller's protected form, copied unchanged
  WCHAR Algorithm[32];
  WCHAR TimeStamp[256];
  WCHAR Token[256];
  int32_t CertificateType;
};
static_assert(sizeof(SigningSettings) == 3168);
static_assert(offsetof(SigningSettings, SignTool) == 524 && offsetof(SigningSettings, PfxFile) == 1044 &&
              offsetof(SigningSettings, PfxPassword) == 1564 && offsetof(SigningSettings, Algorithm) == 2076 &&
              offsetof(SigningSettings, TimeStamp) == 2140 && offsetof(SigningSettings, Token) == 2652 &&
              offsetof(SigningSettings, CertificateType) == 3164);

struct RemoteServerNode {
  RemoteServerNode* next;
  WCHAR ServerProfile[64];
  WCHAR Host[256];
  // Two bytes wide, so UserName follows at 650 without a gap. Password then ends at 906, and two
  // bytes of padding bring EncryptionMode to 908.
  uint16_t Port;
  WCHAR UserName[64];
  WCHAR Password[64];
  int32_t EncryptionMode;
};
static_assert(sizeof(RemoteServerNode) == 912);
static_assert(offsetof(RemoteServerNode, Host) == 136 && offsetof(RemoteServerNode, Port) == 648 &&
              offsetof(RemoteServerNode, UserName) == 650 && offsetof(RemoteServerNode, Password) == 778 &&
              offsetof(RemoteServerNode, EncryptionMode) == 908);

struct WebServerProfiles {
  WCHAR Format[16];
  WCHAR WebRootPath[260];
  // Head of a list that ends in null; null itself means no remote servers. ReadWebServerProfiles
  // sets it and FreeRemoteServers clears it.
  RemoteServerNode* RemoteServers;
  // This member and the three after it are not touched by ReadWebServerProfiles or
  // WriteWebServerProfiles, so their values do not pass through the profiles file.
  WCHAR PublishServer[260];
  WCHAR SiteName[260];
  WCHAR PublishUsername[260];
  WCHAR PublishPassword[260];
};
static_assert(sizeof(WebServerProfiles) == 2640);
static_assert(offsetof(WebServerProfiles, WebRootPath) == 32 && offsetof(WebServerProfiles, RemoteServers) == 552 &&
              offsetof(WebServerProfiles, PublishServer) == 560 && offsetof(WebServerProfiles, SiteName) == 1080 &&
              offsetof(WebServerProfiles, PublishUsername) == 1600 &&
              offsetof(WebServerProfiles, PublishPassword) == 2120);

// The caller allocates at least this much; the gaps are the caller's.
struct PackageSettings {
  // Array lengths count UTF-16 units, not bytes: 32 units take 64 bytes, which puts AppPathOption
  // at 64.
  WCHAR RuntimeVersion[32];
  int32_t AppPathOption;
  WCHAR AppDownloadPath[260];
  WCHAR PackageTitle[128];
  WCHAR PackageLogo[260];
  int32_t InstallMode;
  BOOL LocalServer;
  // Twice as long as the 260-unit paths around it, as is GenZipPath, so a text that fits here may
  // not fit in those.
  WCHAR OutputPath[520];
  WCHAR ServerProfile[64];
  int32_t RuntimePlatform;
  WCHAR LauncherName[80];
  WCHAR RuntimeLanguage[50];
  BOOL UploadServer;
  BOOL DefaultPackage;
  WCHAR GenZipPath[520];
  // Lands at 3852, which is four past a multiple of eight, so it takes the Unaligned wrapper
  // instead of a plain pointer.
  deployconf::fields::Unaligned<WebServerProfiles*> WebServerConfig;
  SigningSettings Signing;
  // The number in such a name is the gap's byte offset: Signing starts at 3860 and takes 3168,
  // which gives 7028. The 160 bytes then lead to InstallPathOption at 7188.
  unsigned char unused7028[160];
  int32_t InstallPathOption;
  WCHAR InstallPath[260];
  WCHAR AppBackgroundBmp[260];
  WCHAR AppUpdateBmp[260];
  WCHAR AppLoadingGif[260];
  WCHAR AppMainHead[260];
  WCHAR Description[260];
  WCHAR ProductName[260];
  unsigned char unused10832[520];
  // Four bytes per part here, while ProjectSettings keeps its version parts in two. A part above
  // 32767 fits in this record but not in that one.
  int32_t FileVersionMajor, FileVersionMinor, FileVersionBuild, FileVersionRevision;
  int32_t ProductVersionMajor, ProductVersionMinor, ProductVersionBuild, ProductVersionRevision;
  // At 11384, a multiple of eight, so a plain pointer is aligned whenever the record itself starts
  // on an eight-byte boundary.
  LauncherProfile* SelectedProfile;
  WCHAR Language[50];
  BOOL AllowChangeLanguage;
  int32_t TargetType;
  WCHAR LauncherVersion[80];
};
static_assert(sizeof(PackageSettings) == 11660);
// Not each member is listed. An unlisted one is held by its neighbours' offsets and sizes, but
// swapping two unlisted neighbours of equal size would pass, so compare such edits by hand.
static_assert(offsetof(PackageSettings, AppPathOption) == 64 && offsetof(PackageSettings, AppDownloadPath) == 68 &&
              offsetof(PackageSettings, PackageTitle) == 588 && offsetof(PackageSettings, PackageLogo) == 844 &&
              offsetof(PackageSettings, InstallMode) == 1364 && offsetof(PackageSettings, LocalServer) == 1368 &&
              offsetof(PackageSettings, OutputPath) == 1372 && offsetof(PackageSettings, ServerProfile) == 2412 &&
              offsetof(PackageSettings, RuntimePlatform) == 2540 && offsetof(PackageSettings, LauncherName) == 2544 &&
              offsetof(PackageSettings, RuntimeLanguage) == 2704 && offsetof(PackageSettings, UploadServer) == 2804 &&
              offsetof(PackageSettings, DefaultPackage) == 2808 && offsetof(PackageSettings, GenZipPath) == 2812 &&
              offsetof(PackageSettings, WebServerConfig) == 3852 && offsetof(PackageSettings, Signing) == 3860 &&
              offsetof(PackageSettings, InstallPathOption) == 7188 && offsetof(PackageSettings, InstallPath) == 7192 &&
              offsetof(PackageSettings, AppBackgroundBmp) == 7712 && offsetof(PackageSettings, AppUpdateBmp) == 8232 &&
              offsetof(PackageSettings, AppLoadingGif) == 8752 && offsetof(PackageSettings, AppMainHead) == 9272 &&
              offsetof(PackageSettings, Description) == 9792 && offsetof(PackageSettings, ProductName) == 10312 &&
              offsetof(PackageSettings, FileVersionMajor) == 11352 &&
              offsetof(PackageSettings, ProductVersionMajor) == 11368 &&
              offsetof(PackageSettings, SelectedProfile) == 11384 && offsetof(PackageSettings, Language) == 11392 &&
              offsetof(PackageSettings, AllowChangeLanguage) == 11492 &&
              offsetof(PackageSettings, TargetType) == 11496 && offsetof(PackageSettings, LauncherVersion) == 11500);

struct FrameworkNode {
  FrameworkNode* next;
  // Keeps DisplayName at 12. The node ends at 12 + 520 + 520 = 1052, a size that natural alignment
  // would round up to 1056.
  unsigned char unused[4];
  WCHAR DisplayName[260];
  WCHAR Name[260];
};
static_assert(sizeof(FrameworkNode) == 1052 && offsetof(FrameworkNode, DisplayName) == 12 &&
              offsetof(FrameworkNode, Name) == 532);

struct TargetFrameworks {
  unsigned char unused[8];
  BOOL SupportSwitch;
  WCHAR DisplayName[260];
  WCHAR Name[260];
  // The members before it add up to 8 + 4 + 520 + 520 = 1052, not a multiple of eight, hence the
  // wrapper around the list head.
  deployconf::fields::Unaligned<FrameworkNode*> Frameworks;
};
static_assert(sizeof(TargetFrameworks) == 1060);
static_assert(offsetof(TargetFrameworks, SupportSwitch) == 8 && offsetof(TargetFrameworks, DisplayName) == 12 &&
              offsetof(TargetFrameworks, Name) == 532 && offsetof(TargetFrameworks, Frameworks) == 1052);

struct TextNode {
  TextNode* next;
  WCHAR Text[260];
};
static_assert(sizeof(TextNode) == 528);

struct LibraryNode {
  LibraryNode* next;
  WCHAR Name[260];
  WCHAR Path[260];
  WCHAR Third[260];  // not used by the project file
};
static_assert(sizeof(LibraryNode) == 1568);

struct PackageNode {
  PackageNode* next;
  WCHAR Name[64];
  // A list inside a list: each package has its own head, so the files must be released before the
  // package node, or their only link is lost.
  TextNode* Files;
};
static_assert(sizeof(PackageNode) == 144 && offsetof(PackageNode, Files) == 136);

struct IniFileNode {
  IniFileNode* next;
  WCHAR FileName[260];
  // Brings the node to 8 + 520 + 4 = 532 bytes; without the four-byte packing it would be 536.
  int32_t UpdateType;
};
static_assert(sizeof(IniFileNode) == 532);

// The Hublane web API options of a project (5752 bytes).
struct ServerOptions {
  WCHAR webapiurl[260];
  WCHAR webapihost[260];
  int32_t webapiport;
  BOOL iswebapihttps;
  WCHAR srvsrcoutdir[260];
  WCHAR srvsrcoutdiradditiondir[260];
  WCHAR modelname[260];
  int32_t generateopts;
  // At 2612 in this struct, which is not a multiple of eight. Inside ProjectSettings the struct
  // starts at 26932, and 26932 + 2612 = 29544 is one, so the pointer is aligned there.
  CountedString* dbconfig;
  unsigned char reserved[1048];
  WCHAR TemplateTypeName[260];
  WCHAR TargetFramework[260];
  BOOL bBuildSolution;
  WCHAR EnvironmentType[260];
  WCHAR webapipath[260];
};
static_assert(sizeof(ServerOptions) == 5752);
static_assert(offsetof(ServerOptions, webapiport) == 1040 && offsetof(ServerOptions, srvsrcoutdir) == 1048 &&
              offsetof(ServerOptions, generateopts) == 2608 && offsetof(ServerOptions, dbconfig) == 2612 &&
              offsetof(ServerOptions, TemplateTypeName) == 3668 && offsetof(ServerOptions, bBuildSolution) == 4708 &&
              offsetof(ServerOptions, webapipath) == 5232);

// Two four-byte values that fill 34972 to 34980 in ProjectSettings; a third would push
// LibraryLists and what follows it off their offsets.
struct CSharpUIOptions {
  int32_t ServerType;
  int32_t RuntimeFileType;
};

// The caller's whole project record, flat except for the embedded signing, web API and C# option
// blocks and the lists behind its pointers. A copy of the struct copies just the list heads, so
// both copies then share the same nodes. The gaps named unused hold their bytes so that later
// members stay at their offsets.
struct ProjectSettings {
  WCHAR Format[16];
  unsigned char unused32[520];
  WCHAR OutputDir[260];
  WCHAR AppName[128];
  WCHAR ResourceName[260];
  // 2048 units are 4096 bytes, which takes the record from 1848 to DeployVersion at 5944.
  WCHAR Arguments[2048];
  WCHAR DeployVersion[16];
  WCHAR MinimumValidVersion[16];
  WCHAR OnlineTime[32];
  WCHAR OfflineTime[32];
  BOOL PromptOverwrite;
  BOOL WindowsClassicStyle;
  int32_t BuildMode;
  unsigned char unused6148[4];
  BOOL Is32Bit;
  BOOL EnableDebugSymbol;
  BOOL EncryptQvdFiles;
  BOOL LocalServer;
  WCHAR ServerProfile[64];
  unsigned char unused6296[8];
  BOOL CheckLauncherValid;
  unsigned char unused6308[8];
  BOOL FullDownload;
  int32_t AppType;
  int32_t StartMode;
  BOOL IsVerOffCheck;
  BOOL CreateDesktopShortcut;
  BOOL CreateStartMenuShortcut;
  BOOL CreateAppUninstallShortcut;
  BOOL ShowStartAnimatedWindow;
  BOOL CheckQvdValidaty;
  WCHAR AppShortcutName[128];
  WCHAR AppShortcutImage[256];
  WCHAR QVCParams[512];
  // The first of six list heads in a row, from 8144 up to 8192. The offset is a multiple of eight,
  // so they need no wrapper.
  LibraryNode* Libraries;
  PackageNode* PredownloadPackages;
  TextNode* PredownloadFiles;
  TextNode* InstantDownloadFiles;
  TextNode* RegisterFiles;
  IniFileNode* IniConfigFiles;
  unsigned char unused8192[64];
  WCHAR RuntimeVersion[32];
  // Uses the same node type as the module list of RuntimeModuleCatalog, so a layout change to
  // ModuleNode reaches both.
  ModuleNode* RuntimeModules;
  WCHAR PreloadEventCommands[4096];
  BOOL RunCommandAsAdmin;
  BOOL AlwaysRunCommand;
  WCHAR ProductName[256];
  WCHAR CompanyName[256];
  WCHAR Description[512];
  WCHAR Copyright[128];
  WCHAR ProductVersion[64];
  WCHAR FileVersion[64];
  // Eight two-byte parts run from 19088 to 19104, where the four-byte members resume without
  // padding. Widening them to match PackageSettings would move the rest of the record.
  int16_t ProductVersionMajor, ProductVersionMinor, ProductVersionBuild, ProductVersionRevision;
  int16_t FileVersionMajor, FileVersionMinor, FileVersionBuild, FileVersionRevision;
  int32_t GenerateOption;
  int32_t ExecutionLevel;
  BOOL AllowAccessSystemUI;
  // The same block as in PackageSettings, but the project file writes its PfxFile before Token,
  // the order WriteSigning gives when pfxFileFirst is true.
  SigningSettings Signing;
  BOOL RunWithHttps;
  BOOL RunWithShellApp;
  WCHAR RunHost[256];
  WCHAR RunPort[16];
  WCHAR RunArguments[2048];
  // Embedded by value: its 5752 bytes run from 26932 to 32684, where the next gap begins.
  ServerOptions hublane;
  unsigned char unused32684[524];
  BOOL GeneratePackage;
  BOOL PackageLauncher;
  BOOL DefaultLauncher;
  WCHAR LauncherPath[520];
  int32_t RuntimePlatform;
  WCHAR LauncherName[80];
  int32_t LauncherMode;
  BOOL PackageOutputExe;
  WCHAR PackageOutputPath[260];
  BOOL UploadOrPackageLauncherFiles;
  int32_t UploadStrategyWhenExist;
  int32_t DeployWebPage;
  unsigned char unused34964[8];
  CSharpUIOptions CSharpUIConfig;
  // A second list of LibraryNode beside Libraries, with its own head. It sits at 34980, four past
  // a multiple of eight, and so needs the wrapper.
  deployconf::fields::Unaligned<LibraryNode*> LibraryLists;  // the project texts' libraries
  WCHAR RunServerProfile[64];
  WCHAR RunDbProfile[64];
  unsigned char unused35244[1040];
  BOOL IsReadOnly;
  WCHAR ProjectDir[260];
  unsigned char unused36808[16];
  int32_t WebViewType;
  BOOL SaveDynamicCommandLineArgs;
};
#pragma pack(pop)

static_assert(sizeof(ProjectSettings) == 36832);
// Some members are pinned only indirectly: DeployVersion at 5944 and OnlineTime at 6008 leave
// exactly 32 bytes each for DeployVersion and MinimumValidVersion. When a member is added inside a
// gap, shrink the gap by the same number of bytes so that these offsets still hold.
static_assert(
    offsetof(ProjectSettings, OutputDir) == 552 && offsetof(ProjectSettings, AppName) == 1072 &&
    offsetof(ProjectSettings, ResourceName) == 1328 && offsetof(ProjectSettings, Arguments) == 1848 &&
    offsetof(ProjectSettings, DeployVersion) == 5944 && offsetof(ProjectSettings, OnlineTime) == 6008 &&
    offsetof(ProjectSettings, PromptOverwrite) == 6136 && offsetof(ProjectSettings, BuildMode) == 6144 &&
    offsetof(ProjectSettings, Is32Bit) == 6152 && offsetof(ProjectSettings, ServerProfile) == 6168 &&
    offsetof(ProjectSettings, CheckLauncherValid) == 6304 && offsetof(ProjectSettings, FullDownload) == 6316 &&
    offsetof(ProjectSettings, CheckQvdValidaty) == 6348 && offsetof(ProjectSettings, AppShortcutName) == 6352 &&
    offsetof(ProjectSettings, AppShortcutImage) == 6608 && offsetof(ProjectSettings, QVCParams) == 7120 &&
    offsetof(ProjectSettings, Libraries) == 8144 && offsetof(ProjectSettings, IniConfigFiles) == 8184 &&
    offsetof(ProjectSettings, RuntimeVersion) == 8256 && offsetof(ProjectSettings, RuntimeModules) == 8320 &&
    offsetof(ProjectSettings, PreloadEventCommands) == 8328 && offsetof(ProjectSettings, RunCommandAsAdmin) == 16520 &&
    offsetof(ProjectSettings, ProductName) == 16528 && offsetof(ProjectSettings, CompanyName) == 17040 &&
    offsetof(ProjectSettings, Description) == 17552 && offsetof(ProjectSettings, Copyright) == 18576 &&
    offsetof(ProjectSettings, ProductVersion) == 18832 && offsetof(ProjectSettings, FileVersion) == 18960 &&
    offsetof(ProjectSettings, ProductVersionMajor) == 19088 &&
    offsetof(ProjectSettings, FileVersionRevision) == 19102 && offsetof(ProjectSettings, GenerateOption) == 19104 &&
    offsetof(ProjectSettings, Signing) == 19116 && offsetof(ProjectSettings, RunWithHttps) == 22284 &&
    offsetof(ProjectSettings, RunHost) == 22292 && offsetof(ProjectSettings, RunPort) == 22804 &&
    offsetof(ProjectSettings, RunArguments) == 22836 && offsetof(ProjectSettings, hublane) == 26932 &&
    offsetof(ProjectSettings, GeneratePackage) == 33208 && offsetof(ProjectSettings, LauncherPath) == 33220 &&
    offsetof(ProjectSettings, RuntimePlatform) == 34260 && offsetof(ProjectSettings, LauncherName) == 34264 &&
    offsetof(ProjectSettings, LauncherMode) == 34424 && offsetof(ProjectSettings, PackageOutputPath) == 34432 &&
    offsetof(ProjectSettings, UploadOrPackageLauncherFiles) == 34952 &&
    offsetof(ProjectSettings, DeployWebPage) == 34960 && offsetof(ProjectSettings, CSharpUIConfig) == 34972 &&
    offsetof(ProjectSettings, LibraryLists) == 34980 && offsetof(ProjectSettings, RunServerProfile) == 34988 &&
    offsetof(ProjectSettings, RunDbProfile) == 35116 && offsetof(ProjectSettings, IsReadOnly) == 36284 &&
    offsetof(ProjectSettings, ProjectDir) == 36288 && offsetof(ProjectSettings, WebViewType) == 36824 &&
    offsetof(ProjectSettings, SaveDynamicCommandLineArgs) == 36828);
