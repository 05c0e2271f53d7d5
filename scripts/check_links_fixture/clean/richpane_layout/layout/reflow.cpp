// Calls down into the store.
namespace richpane {
int LineCount(int lines);
int Reflow(int lines) { return LineCount(lines) * 2; }
}  // namespace richpane
