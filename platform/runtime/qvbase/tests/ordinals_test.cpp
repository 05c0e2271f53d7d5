/*
 * Looks up functions of the already loaded module by ordinal and by name, and compares each
 * address with the function linked into the test.
 */
#include "qvbase.h"

#include <gtest/gtest.h>

namespace {

// Components import qvbase by ordinal; the module is imported here, so it is found without loading.
TEST(QvbaseOrdinals, ResolveToTheExportedServices) {
  HMODULE qvbase = GetModuleHandleW(u"QVBASE.DLL");
  ASSERT_NE(qvbase, nullptr);
  struct Case {
    WORD ordinal;
    void* function;
  } cases[] = {
      {961, reinterpret_cast<void*>(&HostAlloc)}, {963, reinterpret_cast<void*>(&HostRealloc)},
      {964, reinterpret_cast<void*>(&HostFree)},  {5, reinterpret_cast<void*>(&HeapAllocIn)},
      {6, reinterpret_cast<void*>(&HeapFreeIn)},  {36, reinterpret_cast<void*>(&HostPatternCore)},
  };
  for (const Case& c : cases) {
    // MAKEINTRESOURCEA puts the number in the low word of the pointer, which GetProcAddress takes
    // as an ordinal instead of a name.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(qvbase, MAKEINTRESOURCEA(c.ordinal))), c.function) << c.ordinal;
  }
  // An ordinal without an export gives null.
  EXPECT_EQ(GetProcAddress(qvbase, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(qvbase, "HeapStrDup")), reinterpret_cast<void*>(&HeapStrDup));
}

}  // namespace
