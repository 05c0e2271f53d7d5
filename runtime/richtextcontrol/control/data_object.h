// The data-presentation engine's two interfaces as the control calls them, by slot.
#pragma once
#include "library.h"

#include <cstddef>
#include <type_traits>

namespace richpane {

enum SemanticSlot : size_t {
  kDescribe = 7,
  kGetColumnValueText = 55,
  kGetRowCount = 100,
  kGetObjectWindow = 155,
  kGetColumnHandle = 156,
  kGetItemFlag = 157,
  kGetItemInfo = 158,
  kGetItemName = 159,
  kGetItemState = 160,
  kGetComputeInfo = 161,
  kCheckRow = 162,
  kEvaluateCompute = 163,
  kGetColumnText = 164,
  kGetColumnEditInfo = 165,
  kResolveRow = 166,
  kNextItem = 167,
  kNextComputeItem = 168,
  kRaiseEvent = 169,
  kGetPrintSpec = 170,
  kPrintPagesDone = 171,
  kEndPrintJob = 172,
  kSetObjectMargins = 174,
  kSetObjectPreview = 175,
  kGetRowsOnDemand = 176,
  kRetrieveMoreRows = 177,
  kSetEventArgInt = 178,
  kSetEventArgColumn = 179,
  kSetObjectUnit = 180,
  kEnterMessage = 181,
  kLeaveMessage = 182,
  kSetColumnData = 183,
  kDefaultMessage = 184,
  kModify = 8,
  kSetPrintSpec = 173,
};
enum ExternalSlot : size_t { kGetColumnValueLength = 40 };

// Pointers cross the interface untyped: each operation takes them as void*, whatever they point to.
template <typename T>
auto Untyped(T value) {
  if constexpr (std::is_pointer_v<T>) return const_cast<void*>(static_cast<const void*>(value));
  else return value;
}

// Slot `slot` of an interface object of the data-presentation engine; R{} without the engine.
template <typename R, typename... Args>
R CallInterface(void* interface, size_t slot, Args... args) {
  if (!interface) return R{};
  using Function = R (*)(void*, decltype(Untyped(args))...);
  void (*const* table)() = *static_cast<void (*const* const*)()>(interface);
  return reinterpret_cast<Function>(table[slot])(interface, Untyped(args)...);
}
template <typename... Args>
LONG Semantic(SemanticSlot slot, Args... args) {
  return CallInterface<LONG>(Library().semanticFunctions, slot, args...);
}
template <typename... Args>
LONG External(ExternalSlot slot, Args... args) {
  return CallInterface<LONG>(Library().externalFunctions, slot, args...);
}

}  // namespace richpane
