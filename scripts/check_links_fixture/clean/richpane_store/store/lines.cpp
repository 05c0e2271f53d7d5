// The lowest layer: its own code and the platform's, which no layer defines.
extern "C" int PlatformLineLimit();
namespace richpane {
int LineCount(int lines) { return lines < PlatformLineLimit() ? lines : PlatformLineLimit(); }
}  // namespace richpane
