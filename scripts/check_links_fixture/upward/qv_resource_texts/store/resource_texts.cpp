// The resource-text loader belongs to the store: a call into the module's entry goes up.
namespace richpane {
int Attach();
int LoadTexts() { return Attach(); }
}  // namespace richpane
