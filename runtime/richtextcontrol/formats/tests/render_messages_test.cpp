// The rendering rows on a live engine window: the document replaced by the host's RTF text,
// the text drawn where and at the scale the record asks, the host's mapping given back.
#include "converter.h"
#include "converter_class.h"
#include "editor/render_messages.h"
#include "editor/tests/paint_fixture.h"
#include "layout/engine_message_ids.h"

#include <array>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;
using namespace richpane::formats_test;

namespace {

// RTF counts font sizes in half points, so \fs20 is ten points. The \par between the words puts
// Beta on a line of its own, and the zoom test measures the distance between the two.
constexpr const WCHAR* kTwoParagraphs = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Alpha\\par Beta\\par}";

// Mode, window extent, viewport extent, window origin, viewport origin.
using Mapping = std::array<LONG, 9>;
// Gathers the mapping into one array, so that a single comparison covers all nine values.
Mapping MappingOf(HDC dc) {
  SIZE window{}, viewport{};
  POINT windowOrigin{}, viewportOrigin{};
  GetWindowExtEx(dc, &window);
  GetViewportExtEx(dc, &viewport);
  GetWindowOrgEx(dc, &windowOrigin);
  GetViewportOrgEx(dc, &viewportOrigin);
  return {GetMapMode(dc), window.cx,      window.cy,        viewport.cx,     viewport.cy,
          windowOrigin.x, windowOrigin.y, viewportOrigin.x, viewportOrigin.y};
}

// The converter class is registered before the base fixture is set up and unregistered after it is
// torn down, so it exists for the base fixture's whole life.
class RenderRows : public PaintFixture {
 protected:
  void SetUp() override {
    RegisterConverterClass();
    PaintFixture::SetUp();
  }
  void TearDown() override {
    PaintFixture::TearDown();
    UnregisterConverterClass();
  }
  // Fields not set here stay zero, so the text is drawn without an offset unless a test sets x or
  // y. The width is the same for each record, which keeps line breaks comparable between two
  // renderings.
  RenderRtfRecord Record(HDC target, const WCHAR* rtf, HDC reference = nullptr, SHORT zoom = 0) {
    RenderRtfRecord r{};
    r.target = target;
    r.reference = reference;
    r.rtf = rtf;
    r.width = 400;
    r.zoom = zoom;
    return r;
  }
  // The record is a copy that lives until the synchronous SendMessageW returns, so its address
  // stays valid for the handler. Only drawing on the target is recorded, not on the reference.
  // Tests compare the counts of two calls on one context, so a recording must hold just its own
  // call's items.
  std::vector<qv::gdi::DrawnItem> Render(UINT message, RenderRtfRecord r, LRESULT* result = nullptr) {
    qv::gdi::StartRecording(r.target);
    LRESULT answer = SendMessageW(editor, message, 0, LPARAM(&r));
    qv::gdi::StopRecording(r.target);
    if (result) *result = answer;
    return qv::gdi::Recorded(r.target);
  }
  // The 200 includes the terminating null, so longer documents come back cut to 199 characters.
  std::u16string Text() {
    WCHAR buffer[200] = {};
    SendMessageW(editor, WM_GETTEXT, 200, LPARAM(buffer));
    return buffer;
  }
  // The texts drawn and their origins.
  static std::vector<std::pair<std::u16string, POINT>> Texts(const std::vector<qv::gdi::DrawnItem>& items) {
    std::vector<std::pair<std::u16string, POINT>> texts;
    // Items without text or without a point have no origin to compare.
    for (const auto& item : items)
      if (!item.text.empty() && !item.points.empty()) texts.emplace_back(item.text, item.points[0]);
    return texts;
  }
};

TEST_F(RenderRows, TheDocumentIsReplacedAndDrawnAtTheOffsets) {
  // Earlier text has to be present, or replacing could not be told from inserting.
  Paragraph(u"previous content");
  HDC dc = Canvas();
  for (UINT message : {IWM_RENDERRTFTODC, IWM_RENDERRTFTODC2}) {
    auto atOrigin = Texts(Render(message, Record(dc, kTwoParagraphs)));
    EXPECT_EQ(Text().find(u"previous"), std::u16string::npos);
    EXPECT_NE(Text().find(u"Alpha"), std::u16string::npos);
    RenderRtfRecord shifted = Record(dc, kTwoParagraphs);
    shifted.x = 30;
    shifted.y = 50;
    // Starts at a value other than the expected 0, so an answer that was never stored fails the
    // test.
    LRESULT result = -1;
    auto moved = Texts(Render(message, shifted, &result));
    EXPECT_EQ(result, 0);
    // Without this check, two empty lists would pass the loop below unnoticed.
    ASSERT_FALSE(atOrigin.empty());
    ASSERT_EQ(moved.size(), atOrigin.size());
    for (size_t i = 0; i < moved.size(); ++i) {
      EXPECT_EQ(moved[i].first, atOrigin[i].first);
      EXPECT_EQ(moved[i].second.x, atOrigin[i].second.x + 30);
      EXPECT_EQ(moved[i].second.y, atOrigin[i].second.y + 50);
    }
  }
}

TEST_F(RenderRows, ZoomZeroAndHundredMapAlikeAndTwoHundredDoubles) {
  HDC target = Canvas(), reference = Canvas();
  auto plain = Texts(Render(IWM_RENDERRTFTODC, Record(target, kTwoParagraphs, reference, 100)));
  auto zero = Texts(Render(IWM_RENDERRTFTODC, Record(target, kTwoParagraphs, reference, 0)));
  auto doubled = Texts(Render(IWM_RENDERRTFTODC, Record(target, kTwoParagraphs, reference, 200)));
  // Both of the first two texts are indexed below. Their distance is compared, not their
  // positions, with one unit allowed for rounding: 16 apart at 100 percent permits 31 to 33 at
  // 200.
  ASSERT_GE(plain.size(), 2u);
  ASSERT_EQ(zero.size(), plain.size());
  ASSERT_EQ(doubled.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(zero[i].second.x, plain[i].second.x);
    EXPECT_EQ(zero[i].second.y, plain[i].second.y);
  }
  // The second paragraph lies twice as far below the first at 200 percent.
  EXPECT_NEAR(doubled[1].second.y - doubled[0].second.y, 2 * (plain[1].second.y - plain[0].second.y), 1);
}

TEST_F(RenderRows, TheHostsMappingComesBackAfterDrawing) {
  HDC target = Canvas(), reference = Canvas();
  // The mode comes first because the extents are ignored in the fixed mapping modes. Here 15
  // logical units make one pixel: x = 1443 maps to (1443 - 3) * 96 / 1440 + 7 = 103.
  SetMapMode(target, MM_ANISOTROPIC);
  SetWindowExtEx(target, 1440, 1440, nullptr);
  SetViewportExtEx(target, 96, 96, nullptr);
  SetViewportOrgEx(target, 7, 9, nullptr);
  SetWindowOrgEx(target, 3, 5, nullptr);
  const Mapping before = MappingOf(target);
  const RECT view = s().viewRect;
  for (HDC ref : {reference, HDC(nullptr)}) {
    for (UINT message : {IWM_RENDERRTFTODC, IWM_RENDERRTFHEIGHT}) {
      RenderRtfRecord r = Record(target, kTwoParagraphs, ref, 150);
      r.x = 11;
      r.y = 13;
      Render(message, r);
      EXPECT_EQ(MappingOf(target), before) << message;
      EXPECT_TRUE(EqualRect(&s().viewRect, &view)) << message;
    }
  }
}

TEST_F(RenderRows, TheHeightIsTheSumOfTheLines) {
  HDC dc = Canvas();
  auto height = [&](const WCHAR* rtf, UINT message = IWM_RENDERRTFHEIGHT) {
    LRESULT result = 0;
    Render(message, Record(dc, rtf), &result);
    return LONG(result);
  };
  const LONG one = height(u"{\\rtf1\\ansi\\fs20 A\\par}");
  const LONG two = height(u"{\\rtf1\\ansi\\fs20 A\\par B\\par}");
  const LONG three = height(u"{\\rtf1\\ansi\\fs20 A\\par B\\par C\\par}", IWM_RENDERRTFHEIGHT2);
  EXPECT_GT(two - one, 0);
  // Differences cancel whatever height does not depend on the paragraph count. As three comes from
  // the second height message, this also ties the two messages' answers together.
  EXPECT_EQ(three - two, two - one);
  EXPECT_GT(height(u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs60 A\\par B\\par}"), two);
}

// A tall text: the lines are summed in 32 bits and the 16-bit answer saturates.
TEST_F(RenderRows, TheHeightOfATallTextSaturates) {
  HDC dc = Canvas();
  auto height = [&](int paragraphs) {
    std::u16string rtf = u"{\\rtf1\\ansi\\fs20 ";
    for (int i = 0; i < paragraphs; ++i) rtf += u"A\\par ";
    rtf += u"}";
    LRESULT result = 0;
    Render(IWM_RENDERRTFHEIGHT, Record(dc, rtf.c_str()), &result);
    return LONG(result);
  };
  const LONG one = height(1), line = height(2) - one;
  ASSERT_GT(line, 0);
  // With one = 32 and line = 16, the sums are 1616, 16016 and 48016, and the last is answered as
  // 32767.
  for (int paragraphs : {100, 1000, 3000}) {
    const LONG sum = one + (paragraphs - 1) * line;
    EXPECT_EQ(height(paragraphs), std::min<LONG>(sum, 32767)) << paragraphs;
  }
}

TEST_F(RenderRows, WithoutARecordNothingHappens) {
  Paragraph(u"kept");
  // Sent directly, because Render always passes a record's address.
  EXPECT_EQ(SendMessageW(editor, IWM_RENDERRTFHEIGHT, 0, 0), 0);
  EXPECT_NE(Text().find(u"kept"), std::u16string::npos);
}

}  // namespace
