#include "control_fixture.h"
#include "icon_bar.h"

#include "library.h"
#include "win32/msgbox.h"

namespace richpane::control_test {
namespace {

TEST(SizeText, FormattedAndParsed) {
  EXPECT_EQ(FormatSizeText(42), u"10,50");
  EXPECT_EQ(FormatSizeText(40), u"10");
  EXPECT_EQ(FormatSizeText(1), u"0,25");
  EXPECT_EQ(FormatSizeText(39), u"9,75");
  struct Case {
    const char16_t* text;
    int quarters;
  } cases[] = {
      {u"10,5", 42},  {u"10,50", 42},  {u"10,13", 41}, {u"10,12", 40}, {u"10,88", 44}, {u"10,99", 44},
      {u"1x2", 48},   {u"10,5,7", 42}, {u"10,567", 42}, {u"127,75", 511}, {u"127,9", 0}, {u"0", 0},
      {u"130", 0},    {u"", 0},        {u"abc", 0},     {u"0,25", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSizeText(c.text), c.quarters) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

class IconBarTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    LoadLibraryState();
    Register(u"QV100IconBar", IconBarProc, 0x4008, 8, HBRUSH(INT_PTR(COLOR_BTNFACE + 1)));
    beeps = qv::msgbox::BeepCount();
  }
  void TearDown() override {
    qv::gdi::SetPrinterDeviceFace(false);
    for (HWND b : bars) DestroyWindow(b);
    UnloadLibraryState();
    ControlFixture::TearDown();
    UnregisterClassW(u"QV100IconBar", nullptr);
  }
  HWND Bar(int y = 0) {
    HWND bar = CreateWindowExW(0, u"QV100IconBar", u"", WS_CHILD | WS_VISIBLE, 0, y, 620, 32, parent,
                               HMENU(INT_PTR(3240)), nullptr, nullptr);
    bars.push_back(bar);
    return bar;
  }
  std::vector<HWND> bars;
  unsigned beeps = 0;
};

TEST_F(IconBarTest, Smoke) {
  HWND bar = Bar(10);
  ASSERT_NE(bar, nullptr);
  WritePng(parent, "icon_bar_smoke.png");
}

}  // namespace
}  // namespace richpane::control_test
