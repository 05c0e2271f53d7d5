// A store command that reflows and repaints: one call a layer up, one two layers up.
namespace richpane {
struct Window;
int Reflow(int lines);
int Repaint(Window* window, int lines);
int MoveCaret(Window* window) { return Reflow(1) + Repaint(window, 1); }
}  // namespace richpane
