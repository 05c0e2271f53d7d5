// A live control under the recording host with the text "abcdef" typed into its body, for the
// exports' tests.
#pragma once
#include "container_fixture.h"

namespace richpane::control_test {

class ExportFixture : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    params = Params();
    container = Create(&params);
    ASSERT_NE(Record(container), nullptr);
    TypeText(container, u"abcdef");
  }
  void Caret(WORD column) { ASSERT_EQ(Engine(container, IWM_SETCARETPOS, column, 0), 1); }

  RtcCreateParams params{};
  HWND container = nullptr;
};

}  // namespace richpane::control_test
