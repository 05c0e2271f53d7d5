// A layout object that calls the editor.
namespace richpane {
struct Window;
int Repaint(Window* window, int lines);
int Paint(Window* window) { return Repaint(window, 0); }
}  // namespace richpane
