// Defines again what the store defines: a flag in a list of declarators and a message the
// table names.
namespace richpane {

namespace {

constexpr WORD kCaretShown = 0x0080, kDisplayWrap = 0x0002;
constexpr UINT IWM_INSERTNATIVEFILE = 1045;

}  // namespace

}  // namespace richpane
