// The loader helpers called directly.
#include <gtest/gtest.h>

#include "loader.h"
#include "win32/modules.h"
#include "win32/settings.h"

namespace {

// Checks that the language id follows the overridden setting, agrees with
// GetUserDefaultUILanguage, and becomes 0 while that export is hidden.
TEST(Loader, TheUserInterfaceLanguageIsZeroWithoutTheFunction) {
  qv::settings::Override("UiLanguage", "1031");
  EXPECT_EQ(UserInterfaceLanguage(), LANGID(1031));
  EXPECT_EQ(UserInterfaceLanguage(), GetUserDefaultUILanguage());
  qv::modules::HideLayerExport("GetUserDefaultUILanguage", true);
  EXPECT_EQ(UserInterfaceLanguage(), LANGID(0));
  // The export comes back and the override goes, so neither reaches a later test.
  qv::modules::HideLayerExport("GetUserDefaultUILanguage", false);
  qv::settings::ClearOverrides();
}

}  // namespace
