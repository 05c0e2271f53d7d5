// A record with its flags; none of the names below is defined twice in the clean set.
#pragma once
// constexpr int kInComment = 1;
#define QV_RECORD_SIZE 16

namespace richpane {

struct Document {
  static constexpr int kLocalToRecord = 1;  // a member: not at namespace scope
  WORD flags;
};
inline constexpr WORD kDisplayInsert = 0x0001, kDisplayWrap = 0x0002;
enum class Pane : WORD { kBody, kHeader };
enum TabKind : BYTE { kTabLeft = 0, kTabRight = 1 };
inline constexpr const WCHAR* const kClassName = u"constexpr int kInString = 1;";
const WCHAR* Describe(const WCHAR* text, const int count);
inline const WCHAR* lastName = nullptr;
inline constexpr std::pair<WORD, WORD> kStoreRange{1, 2};
template <typename T>
inline constexpr bool kIsSmall = sizeof(T) < 4;

}  // namespace richpane
