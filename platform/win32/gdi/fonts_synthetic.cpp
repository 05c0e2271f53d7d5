// The synthetic font: metrics that follow from the height alone (documented in gdi_test.h), so
// that layout results in tests are exact.
#include "internal.h"

#include <climits>
#include <cstdint>
#include <cwctype>

namespace qv::gdi {

namespace {
// Metrics are worked out in 64 bits and kept within int, so that a document's absurd font height
// gives absurd metrics rather than undefined arithmetic.
int Saturated(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }
}  // namespace

// Turns a LOGFONT height into the character height in pixels. A negative height is the character
// height itself, widened before the sign flips because the negation of the smallest LONG does not
// fit; a positive one is the height of the whole cell; zero gives 14.
int SyntheticCharHeight(LONG lfHeight) {
  if (lfHeight < 0) return Saturated(-int64_t(lfHeight));
  // The character takes eight ninths of the cell, rounded to nearest: a cell of 18 gives (144 + 4)
  // / 9 = 16.
  if (lfHeight > 0) return std::max(1, int((int64_t(lfHeight) * 8 + 4) / 9));
  return 14;
}

// Width as tenths of the character height. A fixed-pitch font skips the classes, so each character
// gets 6 tenths; in a variable one digits and non-ASCII characters keep that value. At height 16,
// x is 85 / 10 = 8 wide and W is 149 / 10 = 14.
int SyntheticAdvance(char16_t c, int charHeight, bool fixedPitch, bool bold) {
  int tenths = 6;
  if (!fixedPitch) {
    static const std::u16string narrow = u" !',.:;Iijl|";
    // The single characters are tested before the letter ranges, which would otherwise claim i, l,
    // m and W.
    if (narrow.find(c) != std::u16string::npos) tenths = 3;
    else if (c == u'm' || c == u'w') tenths = 8;
    else if (c == u'M' || c == u'W') tenths = 9;
    else if (c >= u'a' && c <= u'z') tenths = 5;
    else if (c >= u'A' && c <= u'Z') tenths = 7;
  }
  // The minimum of 1 keeps tiny fonts advancing: at height 1 a narrow character would round to 0.
  // Bold adds its pixel after that.
  return Saturated(std::max<int64_t>(1, (int64_t(charHeight) * tenths + 5) / 10) + (bold ? 1 : 0));
}

namespace {

// Compares without regard to case; b must end in a null. The length check keeps the loop inside
// both strings.
bool SameFace(const std::u16string& a, const char16_t* b) {
  std::u16string other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(other[i])) return false;
  return true;
}

bool IsFixedFace(const std::u16string& face) { return face.size() >= 7 && SameFace(face.substr(0, 7), u"Courier"); }

}  // namespace

// An unnamed font is chosen by pitch first, then family, so fixed pitch with FF_ROMAN still gives
// Courier New. A name outside the table comes back as the caller spelled it.
std::u16string SyntheticFace(const std::u16string& asked, BYTE pitchAndFamily) {
  if (asked.empty()) {
    if ((pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return u"Courier New";
    return (pitchAndFamily & 0xF0) == FF_ROMAN ? u"Times New Roman" : u"Arial";
  }
  static const char16_t* const table[][2] = {{u"Courier", u"Courier New"},
                                             {u"MS Sans Serif", u"Microsoft Sans Serif"},
                                             {u"Helv", u"Arial"},
                                             {u"Tms Rmn", u"Times New Roman"},
                                             {u"System", u"Arial"}};
  for (auto& entry : table)
    if (SameFace(asked, entry[0])) return entry[1];
  return asked;
}

// Both providers call this after setting heights and widths, which it leaves alone. A weight of 0
// is reported as FW_NORMAL.
void FillStyleMetrics(TEXTMETRICW& tm, const LOGFONTW& font, bool fixedPitch, BYTE family) {
  tm.tmWeight = font.lfWeight ? font.lfWeight : FW_NORMAL;
  tm.tmItalic = font.lfItalic ? 1 : 0;
  tm.tmUnderlined = font.lfUnderline ? 1 : 0;
  tm.tmStruckOut = font.lfStrikeOut ? 1 : 0;
  tm.tmCharSet = font.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font.lfCharSet;
  // TMPF_FIXED_PITCH set means a variable-pitch font.
  tm.tmPitchAndFamily = BYTE(family | TMPF_TRUETYPE | TMPF_VECTOR | (fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
}

namespace {

struct SyntheticFont : RealFont {
  bool fixed = false, bold = false;
  std::string file;
  int Advance(char16_t c) const override { return SyntheticAdvance(c, charHeight, fixed, bold); }
  // Draws a hollow box from below the internal leading to the row above the baseline. In a cell 18
  // high at (0, 0), x covers columns 1 to 6 and rows 2 to 13.
  void DrawGlyph(char16_t c, int x, int top, const RECT& box, const std::function<void(int, int)>& set) const override {
    if (c == u' ' || c == u'\t') return;
    // The cell's edges in 64 bits: a huge font far along a line lies beyond int.
    int64_t left = int64_t(x) + 1, right = int64_t(x) + Advance(c) - 2;
    int64_t upper = int64_t(top) + tm.tmInternalLeading, lower = int64_t(top) + tm.tmAscent - 1;
    // An advance below 3 leaves no column between the margins, so nothing is drawn.
    if (right < left || lower < upper) return;
    // Clamping the loop to the box bounds the work by the box, however large the glyph.
    for (int64_t i = std::max<int64_t>(left, box.left); i <= std::min<int64_t>(right, box.right); ++i) {
      if (upper >= box.top && upper <= box.bottom) set(int(i), int(upper));
      if (lower >= box.top && lower <= box.bottom) set(int(i), int(lower));
    }
    // The corner rows are left out here, as the horizontal edges have set them.
    for (int64_t j = std::max<int64_t>(upper + 1, box.top); j < std::min<int64_t>(lower, int64_t(box.bottom) + 1);
         ++j) {
      if (left >= box.left && left <= box.right) set(int(left), int(j));
      if (right >= box.left && right <= box.right) set(int(right), int(j));
    }
  }
  std::string FilePath() const override { return file; }
};

class SyntheticProvider : public FontProvider {
 public:
  std::vector<std::u16string> Families() override {
    return {u"Arial",  u"Courier New", u"Microsoft Sans Serif", u"MS Shell Dlg", u"Small Fonts",
            u"System", u"Tahoma",      u"Times New Roman"};
  }
  DWORD FontType(const std::u16string& family) override {
    return SameFace(family, u"Small Fonts") || SameFace(family, u"System") ? RASTER_FONTTYPE : TRUETYPE_FONTTYPE;
  }

 protected:
  std::shared_ptr<RealFont> RealiseAnew(const LOGFONTW& font, int deviceHeight) override {
    auto f = std::make_shared<SyntheticFont>();
    f->face = SyntheticFace(std::u16string(font.lfFaceName, std::char_traits<char16_t>::length(font.lfFaceName)),
                            font.lfPitchAndFamily);
    // Tested on the substituted face, so a Courier name makes the font fixed even when the pitch
    // bits do not ask for it.
    f->fixed = (font.lfPitchAndFamily & 3) == FIXED_PITCH || (font.lfPitchAndFamily & 0xF0) == FF_MODERN ||
               IsFixedFace(f->face);
    f->bold = font.lfWeight >= 600;
    f->underline = font.lfUnderline;
    f->strikeOut = font.lfStrikeOut;
    int ch = SyntheticCharHeight(deviceHeight);
    // Advance reads charHeight, fixed and bold, so all three must be set before the widths below
    // are measured.
    f->charHeight = ch;
    TEXTMETRICW& tm = f->tm;
    // A positive height is kept as the cell height. Otherwise the cell adds about an eighth to the
    // character: 16 gives 16 + 20 / 8 = 18, matching the 18 to 16 step of SyntheticCharHeight.
    tm.tmHeight = deviceHeight > 0 ? deviceHeight : Saturated(ch + (int64_t(ch) + 4) / 8);
    tm.tmInternalLeading = Saturated(int64_t(tm.tmHeight) - ch);
    // A fifth of the cell, rounded; the ascent takes the remainder so that the two always add up
    // to tmHeight. A cell of 18 splits into 4 and 14.
    tm.tmDescent = LONG((int64_t(tm.tmHeight) + 2) / 5);
    tm.tmAscent = tm.tmHeight - tm.tmDescent;
    tm.tmAveCharWidth = f->Advance(u'x');
    tm.tmMaxCharWidth = f->Advance(u'W');
    BYTE family = f->fixed ? FF_MODERN : SameFace(f->face, u"Times New Roman") ? FF_ROMAN : FF_SWISS;
    FillStyleMetrics(tm, font, f->fixed, family);
    bool serif = family == FF_ROMAN;
    // Only the path comes from an installed font; the metrics above do not depend on it.
    f->file = MatchFontFile(f->fixed ? "DejaVu Sans Mono"
                            : serif  ? "DejaVu Serif"
                                     : "DejaVu Sans",
                            f->bold, font.lfItalic, nullptr);
    return f;
  }
};

}  // namespace

std::unique_ptr<FontProvider> MakeSyntheticProvider() { return std::make_unique<SyntheticProvider>(); }

}  // namespace qv::gdi
