// The module's entry, the top layer, calls down into the editor.
namespace richpane {
struct Window;
int Repaint(Window* window, int lines);
int Attach() { return Repaint(nullptr, 1); }
}  // namespace richpane
