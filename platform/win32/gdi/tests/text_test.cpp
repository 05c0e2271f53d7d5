/*
 * Checks how fonts are chosen, measured and drawn under two font providers. The Text tests use the
 * synthetic one, whose metrics follow fixed rules, so widths and heights are written out as
 * numbers. The RealFonts tests that draw or measure switch to the FreeType one through a settings
 * override, which they clear at their end, and take some expected values from fontconfig and
 * FreeType directly. A test selects a font into a Canvas's DC, then compares metrics, extents,
 * recorded calls or pixels. Fonts are deselected, often by selecting the stock system font, before
 * they are deleted.
 */
#include "fixture.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

using qv::gdi::DrawnItem;
using qv::gdi::Recorded;
using qv::gdi::StartRecording;
using qv::gdi::testing::Canvas;

namespace {

// Fixture of the synthetic tests, with one helper to make a font and one to read back the face a
// DC realised for it.
class Text : public qv::gdi::testing::SyntheticFonts {
 protected:
  // A negative height asks for the character height, a positive one for the whole cell including
  // internal leading. The caller deletes the font.
  HFONT Font(LONG height, const char16_t* face, LONG weight = FW_NORMAL, BYTE pitch = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitch;
    // The copy leaves out the terminating NUL, which the zeroed structure supplies, so a face must
    // be shorter than LF_FACESIZE. An empty face copies nothing and leaves the choice to the pitch
    // and family.
    std::memcpy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
    return CreateFontIndirectW(&lf);
  }
  std::u16string Face(HDC dc) {
    WCHAR buffer[LF_FACESIZE];
    int n = GetTextFaceW(dc, LF_FACESIZE, buffer);
    std::u16string face(buffer);
    // The returned count includes the NUL.
    EXPECT_EQ(size_t(n), face.size() + 1);
    return face;
  }
};

}  // namespace

TEST_F(Text, SyntheticMetricsFollowTheDocumentedRules) {
  // The last two are heights a document may carry, far beyond any screen.
  struct Case {
    // Asking for -16 gives a cell of 18 with 2 of internal leading, and asking for a cell of 18
    // gives the same font. Zero picks a default cell of 16.
    LONG lfHeight;
    LONG height, ascent, descent, internal, average;
  } cases[] = {{-16, 18, 14, 4, 2, 8},
               {-13, 15, 12, 3, 2, 7},
               {-8, 9, 7, 2, 1, 4},
               {18, 18, 14, 4, 2, 8},
               {0, 16, 13, 3, 2, 7},
               {0x70000000, 0x70000000, 1503238554, 375809638, 208783132, 835132530},
               {-0x70000000, 2113929216, 1691143373, 422785843, 234881024, 939524096}};
  Canvas c(1, 1);
  for (const Case& k : cases) {
    HFONT font = Font(k.lfHeight, u"Arial");
    HGDIOBJ old = SelectObject(c.dc, font);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, k.height) << k.lfHeight;
    EXPECT_EQ(tm.tmAscent, k.ascent) << k.lfHeight;
    EXPECT_EQ(tm.tmDescent, k.descent) << k.lfHeight;
    EXPECT_EQ(tm.tmInternalLeading, k.internal) << k.lfHeight;
    EXPECT_EQ(tm.tmAveCharWidth, k.average) << k.lfHeight;
    EXPECT_EQ(tm.tmExternalLeading, 0);
    EXPECT_EQ(tm.tmOverhang, 0);
    // Cell height less internal leading is the character height. In the last case 2113929216 -
    // 234881024 is 1879048192, or 0x70000000, close enough to the 32-bit limit that a careless
    // intermediate product would overflow.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, qv::gdi::SyntheticCharHeight(k.lfHeight));
    SelectObject(c.dc, old);
    DeleteObject(font);
  }
}

TEST_F(Text, SyntheticAdvancesByCharacterClass) {
  Canvas c(1, 1);
  HFONT font = Font(-20, u"Tahoma");
  SelectObject(c.dc, font);
  struct Case {
    char16_t ch;
    int width;
  } cases[] = {{u' ', 6}, {u'i', 6}, {u'a', 10}, {u'm', 16}, {u'A', 14}, {u'W', 18}, {u'0', 12}, {u'\u00e9', 12}};
  for (const Case& k : cases) {
    INT w = 0;
    // First and last character are the same, so exactly one width is written to `w`.
    GetCharWidth32W(c.dc, k.ch, k.ch, &w);
    EXPECT_EQ(w, k.width) << char(k.ch);
  }
  SIZE size;
  GetTextExtentPoint32W(c.dc, u"Wim 0", 5, &size);
  EXPECT_EQ(size.cx, 18 + 6 + 16 + 6 + 12);
  // The height is that of the font's cell, 23 for a character height of 20, whatever the text.
  EXPECT_EQ(size.cy, 23);
  SetTextCharacterExtra(c.dc, 2);
  GetTextExtentPoint32W(c.dc, u"ii", 2, &size);
  // The extra is added after each character, the last one included: 2 x (6 + 2).
  EXPECT_EQ(size.cx, 16);
  HFONT bold = Font(-20, u"Courier New", FW_BOLD);
  SelectObject(c.dc, bold);
  // The extra spacing belongs to the DC and not to the font, so it would otherwise carry over to
  // the bold font.
  SetTextCharacterExtra(c.dc, 0);
  GetTextExtentPoint32W(c.dc, u"iW", 2, &size);
  EXPECT_EQ(size.cx, 2 * (12 + 1));  // fixed pitch, bold adds one
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteObject(bold);
}

TEST_F(Text, FacesAreKeptOrSubstituted) {
  Canvas c(1, 1);
  struct Case {
    const char16_t* asked;
    // The pitch and family decide only in the two rows without a face name.
    BYTE pitch;
    const char16_t* realised;
  } cases[] = {{u"Tahoma", 0, u"Tahoma"},           {u"Small Fonts", 0, u"Small Fonts"},
               {u"Courier", 0, u"Courier New"},     {u"MS Sans Serif", 0, u"Microsoft Sans Serif"},
               {u"", FF_ROMAN, u"Times New Roman"}, {u"", FIXED_PITCH, u"Courier New"}};
  for (const Case& k : cases) {
    HFONT font = Font(-12, k.asked, FW_NORMAL, k.pitch);
    HGDIOBJ old = SelectObject(c.dc, font);
    EXPECT_EQ(Face(c.dc), k.realised);
    LOGFONTW back{};
    GetObjectW(font, sizeof(back), &back);
    EXPECT_EQ(std::u16string(back.lfFaceName), k.asked);  // the LOGFONT keeps what was asked
    SelectObject(c.dc, old);
    DeleteObject(font);
  }
  // With no buffer the call just returns the size needed.
  EXPECT_EQ(GetTextFaceW(c.dc, 0, nullptr), 6);  // "Arial" for the stock system font, and its NUL
  WCHAR small[3];
  // The name is cut to fit: a buffer of three takes two letters and the NUL, and the count
  // returned is what was stored.
  EXPECT_EQ(GetTextFaceW(c.dc, 3, small), 3);
  EXPECT_EQ(std::u16string(small), u"Ar");
}

TEST_F(Text, MappingModesScaleFontsAndExtents) {
  Canvas c(10, 10);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  // 1440 logical units cover 96 pixels, so one pixel is 15 units. The extents are set after the
  // mode because MM_TEXT ignores them.
  SetWindowExtEx(c.dc, 1440, 1440, nullptr);
  SetViewportExtEx(c.dc, 96, 96, nullptr);
  HFONT font = Font(-240, u"Arial");  // 12 points in twips: 16 pixels
  SelectObject(c.dc, font);
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc, &tm);
  // The font is realised at 16 pixels, where the cell is 18 high and an 'a' 8 wide, and the
  // results are scaled back to logical units by 15.
  EXPECT_EQ(tm.tmHeight, 18 * 15);
  SIZE size;
  GetTextExtentPoint32W(c.dc, u"a", 1, &size);
  EXPECT_EQ(size.cx, 8 * 15);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

// A font object remembers its realisation: one selected into DCs of different scales in turn,
// and kept selected while the provider changes, still measures as each DC and provider ask.
TEST_F(Text, AFontFollowsTheDcScaleAndTheProviderInUse) {
  Canvas plain(10, 10), twips(10, 10);
  SetMapMode(twips.dc, MM_ANISOTROPIC);
  SetWindowExtEx(twips.dc, 1440, 1440, nullptr);
  SetViewportExtEx(twips.dc, 96, 96, nullptr);
  HFONT font = Font(-240, u"Arial");
  SelectObject(plain.dc, font);
  SelectObject(twips.dc, font);
  // Extents come back in logical units, so they are converted to pixels to make the two DCs
  // comparable.
  auto deviceWidth = [](HDC dc) {
    SIZE size;
    GetTextExtentPoint32W(dc, u"a", 1, &size);
    POINT p{size.cx, 0};
    LPtoDP(dc, &p, 1);
    return p.x;
  };
  // The second round measures each DC after the other has used the font, which would show a
  // realisation kept from the wrong scale.
  for (int round = 0; round < 2; ++round) {
    // Unscaled, the font is 240 pixels high and an 'a' is half that; in twips it is 240 / 15 = 16
    // pixels high and the 'a' is 8.
    EXPECT_EQ(deviceWidth(plain.dc), 120) << round;
    EXPECT_EQ(deviceWidth(twips.dc), 8) << round;
  }
  // The font stays selected throughout, so the DC has to notice the change of provider without
  // another SelectObject.
  qv::settings::Override("FontProvider", "freetype");
  EXPECT_EQ(Face(plain.dc), u"DejaVu Sans");
  qv::settings::Override("FontProvider", "synthetic");
  EXPECT_EQ(Face(plain.dc), u"Arial");
  EXPECT_EQ(deviceWidth(plain.dc), 120);
  // The font is selected into two DCs and has to leave both before it is deleted.
  SelectObject(plain.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(twips.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

TEST_F(Text, ExtTextOutFollowsTheAdvanceArrayAndRecords) {
  Canvas c(60, 20);
  HFONT font = Font(-10, u"Arial");
  SelectObject(c.dc, font);
  StartRecording(c.dc);
  INT dx[3] = {7, 3, 12};
  RECT box{2, 1, 40, 15};
  SetBkColor(c.dc, RGB(0, 0, 255));
  // The array replaces the font's own advances, while the box is both filled with the background
  // colour and used as a clip.
  ExtTextOutW(c.dc, 5, 2, ETO_OPAQUE | ETO_CLIPPED, &box, u"abc", 3, dx);
  // From here x is the middle of the text and y its baseline; the recorded point is the top left
  // corner worked out from them.
  SetTextAlign(c.dc, TA_CENTER | TA_BASELINE);
  TextOutW(c.dc, 30, 12, u"ab", 2);
  std::vector<DrawnItem> items = Recorded(c.dc);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].call, "ExtTextOutW");
  EXPECT_EQ(items[0].text, u"abc");
  // One point per character follows the point at index 0. The characters start at 5, 5 + 7 = 12
  // and 12 + 3 = 15; the last advance, 12, moves no character.
  ASSERT_EQ(items[0].points.size(), 4u);
  EXPECT_EQ(items[0].points[1].x, 5);
  EXPECT_EQ(items[0].points[2].x, 12);
  EXPECT_EQ(items[0].points[3].x, 15);
  EXPECT_EQ(items[0].rect.left, 2);
  EXPECT_EQ(items[1].call, "TextOutW");
  EXPECT_EQ(items[1].points[0].x, 30 - 5);  // centred: "ab" is 10 wide
  EXPECT_EQ(items[1].points[0].y, 12 - 9);  // ascent of an 11-pixel cell
  EXPECT_EQ(c.At(2, 1), RGB(0, 0, 255));    // opaque box
  EXPECT_EQ(c.At(39, 14), RGB(0, 0, 255));
  // Right and bottom of the box are exclusive, so (39, 14) is its last pixel and (40, 15) is still
  // white.
  EXPECT_EQ(c.At(40, 15), RGB(255, 255, 255));
  EXPECT_EQ(c.At(6, 3), 0u);  // the first glyph's outline
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

TEST_F(Text, TransparentTextDrawsOnlyGlyphs) {
  Canvas c(20, 12);
  HFONT font = Font(-10, u"Arial");
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 0, 0, u"  ", 2);
  // All 20 x 12 pixels stay white, since a space has no glyph pixels and the background is not
  // painted.
  EXPECT_EQ(c.Count(RGB(255, 255, 255)), 240);
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 255, 0));
  TextOutW(c.dc, 0, 0, u" ", 1);
  // In OPAQUE mode the same space paints its whole cell, 3 wide and 11 high.
  EXPECT_EQ(c.Count(RGB(0, 255, 0)), 3 * 11);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

TEST_F(Text, DrawTextBreaksWordsAndCalculates) {
  Canvas c(100, 60);
  HFONT font = Font(-10, u"Arial");
  SelectObject(c.dc, font);
  // "aaaa" is 20 wide, a space 3: two words fit in 43, not three.
  RECT r{0, 0, 45, 0};
  // DT_CALCRECT draws nothing and only adjusts the rectangle. Two lines of 11 make 22, and the
  // width shrinks from 45 to the longest line, 20 + 3 + 20.
  int height = DrawTextW(c.dc, u"aaaa aaaa aaaa", -1, &r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(height, 22);
  EXPECT_EQ(r.right, 43);
  EXPECT_EQ(r.bottom, 22);
  RECT single{0, 0, 0, 0};
  DrawTextW(c.dc, u"a&bc", -1, &single, DT_CALCRECT | DT_SINGLELINE);
  // The ampersand marks the next letter for underlining and takes no room, so three letters of 5
  // are measured.
  EXPECT_EQ(single.right, 15);
  StartRecording(c.dc);
  RECT line{0, 0, 100, 30};
  // With DT_VCENTER the result runs from the top of the rectangle to the bottom of the text: (30 -
  // 11) / 2 = 9 above it, then 11 for the line.
  EXPECT_EQ(DrawTextW(c.dc, u"aa", 2, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 9 + 11);
  auto items = Recorded(c.dc);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].call, "DrawTextW");
  // "aa" is 10 wide, so (100 - 10) / 2 pixels are left on either side.
  EXPECT_EQ(items[0].points[0].x, 45);
  EXPECT_EQ(items[0].points[0].y, 9);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

namespace {
// Drawing callback for GrayStringW. The data value is the text pointer passed through the call,
// and TextOutW's result becomes the callback's own, so a failed draw is reported as failure.
BOOL CALLBACK Output(HDC dc, LPARAM data, int count) {
  SetTextAlign(dc, TA_LEFT);
  return TextOutW(dc, 0, 0, reinterpret_cast<LPCWSTR>(data), count);
}
}  // namespace

TEST_F(Text, GrayStringCallsTheOutputAndGreys) {
  Canvas c(30, 12);
  HFONT font = Font(-10, u"Arial");
  SelectObject(c.dc, font);
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  static const char16_t text[] = u"MM";
  // GrayStringW does not look at the text itself because a callback is given, which is why the
  // length has to be passed as 2 and not left to be counted.
  EXPECT_TRUE(GrayStringW(c.dc, grey, Output, reinterpret_cast<LPARAM>(text), 2, 0, 0, 30, 12));
  int greyPixels = c.Count(RGB(128, 128, 128));
  EXPECT_GT(greyPixels, 10);
  // No black may remain: the text has to appear in the brush's colour and not in the DC's text
  // colour.
  EXPECT_EQ(c.Count(0), 0);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteObject(grey);
}

namespace {
// The result of one enumeration; faces[i] and types[i] belong to the same font.
struct Enumerated {
  std::vector<std::u16string> faces;
  std::vector<DWORD> types;
};
// Appends each font to the Enumerated behind `data`, which must outlive the enumeration. Returning
// 1 keeps the enumeration going; 0 would end it.
int CALLBACK Collect(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM data) {
  auto* out = reinterpret_cast<Enumerated*>(data);
  out->faces.push_back(lf->lfFaceName);
  out->types.push_back(type);
  return 1;
}
}  // namespace

TEST_F(Text, EnumFontFamiliesReportsFontTypes) {
  Canvas c(1, 1);
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  Enumerated all;
  EnumFontFamiliesExW(c.dc, &lf, Collect, reinterpret_cast<LPARAM>(&all), 0);
  // An empty face name asks for every family.
  EXPECT_GE(all.faces.size(), 5u);
  // 24 bytes are the 11 letters and the NUL. The lower case name must still be found and be
  // reported in the font's own spelling.
  std::memcpy(lf.lfFaceName, u"small fonts", 24);
  Enumerated one;
  EnumFontFamiliesExW(c.dc, &lf, Collect, reinterpret_cast<LPARAM>(&one), 0);
  ASSERT_EQ(one.faces.size(), 1u);
  EXPECT_EQ(one.faces[0], u"Small Fonts");
  EXPECT_EQ(one.types[0], DWORD(RASTER_FONTTYPE));
  // The padding makes this as long as the name before it, so no letters of "small fonts" stay
  // behind in the buffer.
  std::memcpy(lf.lfFaceName, u"Tahoma\0\0\0\0\0", 24);
  Enumerated tahoma;
  EnumFontFamiliesExW(c.dc, &lf, Collect, reinterpret_cast<LPARAM>(&tahoma), 0);
  ASSERT_EQ(tahoma.types.size(), 1u);
  EXPECT_EQ(tahoma.types[0] & DEVICE_FONTTYPE, 0u);
  EXPECT_EQ(tahoma.types[0], DWORD(TRUETYPE_FONTTYPE));
}

TEST_F(Text, PrinterDeviceFaceOnlyOnPrintersWhileAsked) {
  // Enumerates every family of a DC and keeps the faces flagged as belonging to the device.
  auto deviceFaces = [](HDC dc) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    Enumerated all;
    EnumFontFamiliesExW(dc, &lf, Collect, reinterpret_cast<LPARAM>(&all), 0);
    std::vector<std::u16string> device;
    for (size_t i = 0; i < all.faces.size(); ++i)
      if (all.types[i] & DEVICE_FONTTYPE) device.push_back(all.faces[i]);
    return device;
  };
  Canvas c(1, 1);
  HDC printer = CreateICW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  ASSERT_NE(printer, nullptr);
  EXPECT_TRUE(deviceFaces(printer).empty());
  // The setting is not tied to one DC, so the screen is checked as well, and it is switched off
  // again before the test ends.
  qv::gdi::SetPrinterDeviceFace(true);
  EXPECT_EQ(deviceFaces(printer), std::vector<std::u16string>{u"Line Printer"});
  EXPECT_TRUE(deviceFaces(c.dc).empty()) << "the screen has no device faces";
  qv::gdi::SetPrinterDeviceFace(false);
  EXPECT_TRUE(deviceFaces(printer).empty());
  DeleteDC(printer);
}

// ctest gives every test the synthetic provider, whether or not it overrides the setting.
TEST(RealFonts, UnitTestsDefaultToTheSyntheticProvider) { EXPECT_EQ(qv::gdi::FontProviderName(), "synthetic"); }

TEST(RealFonts, MissingFacesAreSubstitutedAndHeightsRealised) {
  qv::settings::Override("FontProvider", "freetype");
  Canvas c(80, 30);
  struct Case {
    const char16_t* asked;
    const char16_t* realised;
  } cases[] = {{u"Tahoma", u"DejaVu Sans"},           {u"Courier", u"DejaVu Sans Mono"},
               {u"Times New Roman", u"DejaVu Serif"}, {u"MS Sans Serif", u"DejaVu Sans"},
               {u"Small Fonts", u"DejaVu Sans"},      {u"DejaVu Serif", u"DejaVu Serif"}};
  for (const Case& k : cases) {
    LOGFONTW lf{};
    lf.lfHeight = -16;
    std::memcpy(lf.lfFaceName, k.asked, std::char_traits<char16_t>::length(k.asked) * 2);
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(c.dc, font);
    WCHAR face[LF_FACESIZE];
    GetTextFaceW(c.dc, LF_FACESIZE, face);
    EXPECT_EQ(std::u16string(face), k.realised);
    TEXTMETRICW tm;
    GetTextMetricsW(c.dc, &tm);
    // A negative height has to be met exactly, whichever font was substituted. The message shows
    // the first three letters of the face, and every name in the table has that many.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16) << std::string(k.asked, k.asked + 3);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
  LOGFONTW mono{};
  mono.lfHeight = -16;
  std::memcpy(mono.lfFaceName, u"Courier New", 22);
  HFONT font = CreateFontIndirectW(&mono);
  SelectObject(c.dc, font);
  SIZE i, w;
  GetTextExtentPoint32W(c.dc, u"iiii", 4, &i);
  GetTextExtentPoint32W(c.dc, u"WWWW", 4, &w);
  // Narrow and wide letters measure the same only if the substitute really is a fixed pitch font.
  EXPECT_EQ(i.cx, w.cx);
  EXPECT_GT(i.cx, 0);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 2, 2, u"Hello", 5);
  EXPECT_GT(c.Count(0), 20);  // glyphs without grey edges
  // Black and white together make up every pixel, so no glyph edge was smoothed.
  EXPECT_EQ(c.Count(RGB(255, 255, 255)) + c.Count(0), 80 * 30);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  qv::settings::ClearOverrides();
}

namespace {

// A family and its font file; both stay empty when fontconfig finds nothing.
struct FontconfigMatch {
  std::string family, file;
};

// The match fontconfig gives for a family and style, asked the plain way.
FontconfigMatch MatchOf(FcConfig* config, const std::string& family, bool bold, bool italic) {
  FontconfigMatch found;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // fontconfig needs the configured substitutions and then the defaults applied to a pattern
  // before it is matched.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    // The strings belong to `match`, so they are copied into `found` before the pattern is
    // destroyed.
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
      found.family = reinterpret_cast<const char*>(value);
    if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
      found.file = reinterpret_cast<const char*>(value);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

std::string Lowered(std::string s) {
  // std::tolower is undefined for negative values, hence the cast to unsigned char.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The advances of characters 0 to 255 in a font file at a pixel size, hinted for monochrome
// output, the glyph of a character the face lacks being glyph 0.
std::vector<int> FreeTypeAdvances(const std::string& file, int pixels) {
  std::vector<int> out;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // On failure the list comes back empty, which cannot equal the 256 widths it is compared with,
  // so a missing file fails the test.
  if (FT_Init_FreeType(&library) != 0) return out;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    for (FT_ULong c = 0; c < 256; ++c) {
      bool loaded = FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0;
      // Advances are in 64ths of a pixel. Adding 32 before the shift rounds to the nearest: 630
      // becomes 662 >> 6 = 10.
      out.push_back(loaded ? int((face->glyph->advance.x + 32) >> 6) : 0);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

}  // namespace

// A face is realised as fontconfig matches it where the match keeps the face's own name, else as
// the match of its substitute; the advances are those FreeType hints for the realised file.
// Faces no font has, names a font has only as its second family, other letter cases and styles.
TEST(RealFonts, FacesRealiseAsTheirMatchOrTheirSubstitutesMatch) {
  qv::settings::Override("FontProvider", "freetype");
  FcConfig* config = FcInitLoadConfigAndFonts();
  Canvas c(10, 10);
  // `substitute` is the family expected when the asked one is empty or is not what fontconfig
  // matches.
  struct Case {
    const char16_t* asked;
    BYTE pitchAndFamily;
    const char* substitute;
  } cases[] = {{u"Arial", 0, "DejaVu Sans"},
               {u"Times New Roman", 0, "DejaVu Serif"},
               {u"Courier New", 0, "DejaVu Sans Mono"},
               {u"Garamond", FF_ROMAN, "DejaVu Serif"},
               {u"", FIXED_PITCH, "DejaVu Sans Mono"},
               {u"DejaVu Serif", 0, "DejaVu Sans"},
               {u"dejavu sans MONO", 0, "DejaVu Sans"},
               {u"DejaVu Sans Condensed", 0, "DejaVu Sans"},
               {u"DejaVu Serif Condensed", FF_ROMAN, "DejaVu Serif"},
               {u"DejaVu Sans Light", 0, "DejaVu Sans"}};
  for (const Case& k : cases)
    for (int style = 0; style < 4; ++style) {
      // The two bits of `style` run through regular, bold, italic and bold italic.
      bool bold = style & 1, italic = style & 2;
      // Each UTF-16 unit is narrowed to one char, which works because the names are plain ASCII;
      // the byte count for lfFaceName below relies on it too.
      std::string asked(k.asked, k.asked + std::char_traits<char16_t>::length(k.asked));
      FontconfigMatch expected;
      if (!asked.empty()) expected = MatchOf(config, asked, bold, italic);
      // fontconfig answers with some font even for an unknown family, so a missing face shows only
      // in the name of the match. Letter case is ignored, so "dejavu sans MONO" can equal "DejaVu
      // Sans Mono".
      if (asked.empty() || Lowered(expected.family) != Lowered(asked))
        expected = MatchOf(config, k.substitute, bold, italic);
      LOGFONTW lf{};
      lf.lfHeight = -16;
      lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
      lf.lfItalic = italic;
      lf.lfPitchAndFamily = k.pitchAndFamily;
      std::memcpy(lf.lfFaceName, k.asked, asked.size() * 2);
      HFONT font = CreateFontIndirectW(&lf);
      SelectObject(c.dc, font);
      WCHAR face[LF_FACESIZE];
      GetTextFaceW(c.dc, LF_FACESIZE, face);
      EXPECT_EQ(std::u16string(face), std::u16string(expected.family.begin(), expected.family.end()))
          << asked << " style " << style;
      std::vector<int> widths(256);
      // Both ends of the range are included, so it fills exactly the 256 entries.
      GetCharWidth32W(c.dc, 0, 255, widths.data());
      EXPECT_EQ(widths, FreeTypeAdvances(expected.file, 16)) << asked << " style " << style;
      SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
      DeleteObject(font);
    }
  FcConfigDestroy(config);
  qv::settings::ClearOverrides();
}

// Fonts of one face at several heights share the face: measuring and drawing at one height,
// whatever was measured at another just before, keeps that height's advances and glyphs.
TEST(RealFonts, HeightsOfOneFaceKeepTheirOwnAdvancesAndGlyphs) {
  qv::settings::Override("FontProvider", "freetype");
  Canvas c(120, 70);
  auto make = [](LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    std::memcpy(lf.lfFaceName, u"DejaVu Sans", 22);
    return CreateFontIndirectW(&lf);
  };
  HFONT small = make(-12), large = make(-48);
  // Measuring leaves the font selected in the DC, so a caller that goes on to draw has to select
  // its own font again.
  auto width = [&](HFONT font, const char16_t* text) {
    SelectObject(c.dc, font);
    SIZE size;
    GetTextExtentPoint32W(c.dc, text, int(std::char_traits<char16_t>::length(text)), &size);
    return size.cx;
  };
  // Each text is new to both heights, and is measured at the other height first in turn; the
  // control character has no glyph in the face.
  for (const char16_t* text : {u"WM", u"il", u"\x01\x02"}) {
    // The large font is measured first, then the small one, and the large one once more below, so
    // a width kept from the other height would be noticed.
    LONG big = width(large, text), little = width(small, text);
    // The heights are 48 and 12, a ratio of 4; the bounds of 3 and 5 leave room for hinting and
    // rounding to whole pixels.
    EXPECT_GE(big, 3 * little) << int(text[0]);
    EXPECT_LE(big, 5 * little) << int(text[0]);
    EXPECT_EQ(width(large, text), big);
  }
  // Counts the rows a 'Q' covers in the given font. The letter is measured at the large height
  // just before, so that drawing the small one would show a glyph left over from it.
  auto inkRows = [&](HFONT font) {
    PatBlt(c.dc, 0, 0, 120, 70, WHITENESS);
    width(large, u"Q");
    SelectObject(c.dc, font);
    SetBkMode(c.dc, TRANSPARENT);
    TextOutW(c.dc, 0, 0, u"Q", 1);
    int rows = 0;
    for (const std::string& row : c.Picture()) rows += row.find('#') != std::string::npos;
    return rows;
  };
  // The small glyph has to fit its own 12 pixels, while the large one has to be clearly taller.
  EXPECT_LE(inkRows(small), 12);
  EXPECT_GE(inkRows(large), 30);
  // Either font may be the one still selected, so the stock font replaces it before both are
  // deleted.
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(small);
  DeleteObject(large);
  qv::settings::ClearOverrides();
}
