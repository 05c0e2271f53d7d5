// Calls down two layers, into the store, and one, into the layout.
namespace richpane {
struct Window;
int LineCount(int lines);
int Reflow(int lines);
int Repaint(Window* window, int lines) { return window ? Reflow(lines) : LineCount(lines); }
}  // namespace richpane
