// Names that look like the store's but are not constants of namespace scope.
#include "records.h"

namespace richpane {

namespace {

// constexpr int kInComment = 1;
constexpr std::pair<WORD, WORD> kPaintRange = {3, 4};
const WCHAR* lastName = nullptr;  // points to constants, but can itself change
const WCHAR* kPaintText = u"constexpr int kInString = 1;";

int Width(int count) {
  constexpr int kDisplayWrap = 2;  // a function's own
  return count * kDisplayWrap;
}

enum class Side { kBody, kHeader };  // Side::kBody is not Pane::kBody
struct Painter {
  static constexpr int kLocalToRecord = 2;
};
template <WORD Bit, WORD Other>
constexpr int kEither = Bit | Other;
constexpr int kWrapOrInsert = kEither<kDisplayWrap, kDisplayInsert>, kInsertOnly = kEither<kDisplayInsert, 0>;
#define MESSAGE_ROW(number, name) number,
constexpr int kNumbers[] = {
#include "messages.inc"
};
#undef MESSAGE_ROW

}  // namespace

const WCHAR* Describe(const WCHAR* text, const int count) { return count ? text : kPaintText; }

}  // namespace richpane
