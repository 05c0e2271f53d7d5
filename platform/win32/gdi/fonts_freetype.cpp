// The real font provider: fontconfig chooses installed fonts (the DejaVu family here), FreeType
// measures and renders them without anti-aliasing. Faces the machine lacks are substituted and
// the realised face is what GetTextFaceW reports.
#include "internal.h"
#include "win32/strings.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cmath>
#include <cwctype>
#include <map>
#include <vector>

namespace qv::gdi {
namespace {

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return library;
}

// One configuration of our own for the process, released with fontconfig's caches at exit.
FcConfig* Config() {
  struct Holder {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Holder() {
      FcConfigDestroy(config);
      FcFini();
    }
  };
  static Holder holder;
  return holder.config;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Faces the components ask for, by the installed family that stands in for them.
std::string Substitute(const std::string& asked, BYTE pitchAndFamily) {
  static const std::map<std::string, std::string> table = {
      {"courier", "DejaVu Sans Mono"},  {"courier new", "DejaVu Sans Mono"}, {"lucida console", "DejaVu Sans Mono"},
      {"fixedsys", "DejaVu Sans Mono"}, {"times new roman", "DejaVu Serif"}, {"times", "DejaVu Serif"},
      {"tms rmn", "DejaVu Serif"},      {"georgia", "DejaVu Serif"}};
  auto it = table.find(Lower(asked));
  if (it != table.end()) return it->second;
  if ((pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return "DejaVu Sans Mono";
  if ((pitchAndFamily & 0xF0) == FF_ROMAN) return "DejaVu Serif";
  return "DejaVu Sans";
}

// Every family name of every installed font, one list a font. Our configuration is loaded once
// and never brought up to date, so the fonts it offers stay the same for the process.
const std::vector<std::vector<std::string>>& InstalledFamilies() {
  static const std::vector<std::vector<std::string>> fonts = [] {
    std::vector<std::vector<std::string>> out;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* set = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* found = FcFontList(Config(), pattern, set);
    for (int i = 0; found && i < found->nfont; ++i) {
      std::vector<std::string>& names = out.emplace_back();
      FcChar8* name = nullptr;
      for (int n = 0; FcPatternGetString(found->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
        names.emplace_back(reinterpret_cast<const char*>(name));
    }
    if (found) FcFontSetDestroy(found);
    FcObjectSetDestroy(set);
    FcPatternDestroy(pattern);
    return out;
  }();
  return fonts;
}

// Whether a match for the family can give the family itself: a match names its font by one of
// that font's own family names, so a family no font has always ends in the substitute.
bool MayMatchItself(const std::string& family) {
  std::string asked = Lower(family);
  for (const std::vector<std::string>& names : InstalledFamilies())
    for (const std::string& name : names)
      if (Lower(name) == asked) return true;
  return false;
}

// Glyphs are rendered at most this many pixels high (metrics keep the size asked for).
constexpr int kLargestRendered = 2048;

// A face at one pixel size: a size object of its own keeps the hinting state the face's
// control program computes for that size (changing a shared size would run the program again
// for every glyph), and the advances measured at the size, shared by every font realised at it.
class SizedFace {
 public:
  SizedFace(FT_Face face, int pixelSize) : face_(face) {
    FT_New_Size(face_, &size_);
    FT_Activate_Size(size_);
    FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize));
  }
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;
  ~SizedFace() { FT_Done_Size(size_); }

  FT_Face Activate() const {
    FT_Activate_Size(size_);
    return face_;
  }
  // Filled lazily by pages of 256 characters; callers hold the drawing lock.
  int Advance(char16_t c) const {
    auto& page = pages_[c >> 8];
    if (!page) {
      page = std::make_unique<std::array<int, 256>>();
      page->fill(kUnknown);
    }
    int& advance = (*page)[c & 0xFF];
    if (advance == kUnknown) advance = Measure(c);
    return advance;
  }

 private:
  static constexpr int kUnknown = -1;
  FT_Face face_;
  FT_Size size_ = nullptr;
  mutable std::array<std::unique_ptr<std::array<int, 256>>, 256> pages_;
  mutable int missing_ = kUnknown;  // the advance of the glyph shown for characters the face lacks

  int Measure(char16_t c) const {
    FT_UInt glyph = FT_Get_Char_Index(face_, c);
    if (glyph != 0) return MeasureGlyph(glyph);
    if (missing_ == kUnknown) missing_ = MeasureGlyph(0);
    return missing_;
  }
  int MeasureGlyph(FT_UInt glyph) const {
    FT_Face face = Activate();
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return 0;
    return int((face->glyph->advance.x + 32) >> 6);
  }
};

struct FaceHolder {
  FT_Face face = nullptr;
  std::map<int, std::unique_ptr<SizedFace>> sizes;
  ~FaceHolder() {
    sizes.clear();
    if (face) FT_Done_Face(face);
  }
  const SizedFace* AtSize(int pixelSize) {
    if (!face) return nullptr;
    auto& sized = sizes[pixelSize];
    if (!sized) sized = std::make_unique<SizedFace>(face, pixelSize);
    return sized.get();
  }
};

struct FreeTypeFont : RealFont {
  std::shared_ptr<FaceHolder> holder;
  const SizedFace* sized = nullptr;  // null: the font file could not be opened
  std::string file;

  int Advance(char16_t c) const override { return sized ? sized->Advance(c) : 0; }
  void DrawGlyph(char16_t c, int x, int top, const RECT&, const std::function<void(int, int)>& set) const override {
    if (!sized) return;
    FT_Face face = sized->Activate();
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
    const FT_Bitmap& bm = face->glyph->bitmap;
    int left = x + face->glyph->bitmap_left, upper = top + tm.tmAscent - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col) {
        const unsigned char* line = bm.buffer + row * unsigned(std::abs(bm.pitch));
        if (line[col / 8] & (0x80 >> (col % 8))) set(left + int(col), upper + int(row));
      }
  }
  std::string FilePath() const override { return file; }
};

class FreeTypeProvider : public FontProvider {
 protected:
  std::shared_ptr<RealFont> RealiseAnew(const LOGFONTW& font, int deviceHeight) override {
    std::string asked = text::ToUtf8(std::u16string(font.lfFaceName, text::Length(font.lfFaceName)));
    bool bold = font.lfWeight >= 600, italic = font.lfItalic;
    std::string family, file;
    if (!asked.empty() && MayMatchItself(asked)) file = MatchFontFile(asked, bold, italic, &family);
    if (asked.empty() || Lower(family) != Lower(asked))
      file = MatchFontFile(Substitute(asked, font.lfPitchAndFamily), bold, italic, &family);
    auto f = std::make_shared<FreeTypeFont>();
    f->file = file;
    f->face = text::FromUtf8(family);
    f->underline = font.lfUnderline;
    f->strikeOut = font.lfStrikeOut;
    f->holder = Open(file);
    FT_Face face = f->holder->face;
    if (!face) return f;
    // Windows metrics come from the OS/2 table's Windows ascent and descent when present.
    double upem = face->units_per_EM ? face->units_per_EM : 2048;
    double ascender = face->ascender, descender = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
      ascender = os2->usWinAscent;
      descender = os2->usWinDescent;
    }
    int em;
    if (deviceHeight < 0) em = -deviceHeight;
    else if (deviceHeight > 0) em = std::max(1, int(std::lround(deviceHeight * upem / (ascender + descender))));
    else em = 12;
    f->sized = f->holder->AtSize(std::min(em, kLargestRendered));
    f->charHeight = em;
    TEXTMETRICW& tm = f->tm;
    tm.tmAscent = LONG(std::ceil(ascender * em / upem));
    tm.tmDescent = LONG(std::ceil(descender * em / upem));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - em);
    double gap = face->height - face->ascender + face->descender;
    tm.tmExternalLeading = LONG(std::max(0.0, std::lround(gap * em / upem) - double(tm.tmInternalLeading)));
    tm.tmAveCharWidth = f->Advance(u'x');
    tm.tmMaxCharWidth = LONG(std::ceil(face->max_advance_width * em / upem));
    bool fixed = FT_IS_FIXED_WIDTH(face);
    BYTE familyBits =
        fixed ? FF_MODERN
        : Lower(family).find("serif") != std::string::npos && Lower(family).find("sans") == std::string::npos
            ? FF_ROMAN
            : FF_SWISS;
    FillStyleMetrics(tm, font, fixed, familyBits);
    return f;
  }

 public:
  std::vector<std::u16string> Families() override {
    std::vector<std::u16string> out;
    for (const std::vector<std::string>& names : InstalledFamilies()) {
      if (names.empty()) continue;
      std::u16string family = text::FromUtf8(names.front());
      if (std::find(out.begin(), out.end(), family) == out.end()) out.push_back(family);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  DWORD FontType(const std::u16string&) override { return TRUETYPE_FONTTYPE; }

 private:
  std::map<std::string, std::shared_ptr<FaceHolder>> faces_;

  std::shared_ptr<FaceHolder> Open(const std::string& file) {
    auto& holder = faces_[file];
    if (!holder) {
      holder = std::make_shared<FaceHolder>();
      if (!file.empty()) FT_New_Face(Library(), file.c_str(), 0, &holder->face);
    }
    return holder;
  }
};

}  // namespace

std::string MatchFontFile(const std::string& family, bool bold, bool italic, std::string* realFamily) {
  static std::map<std::string, std::pair<std::string, std::string>> cache;
  std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::pair<std::string, std::string> found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(Config(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(Config(), pattern, &result)) {
      FcChar8 *file = nullptr, *name = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        found.first = reinterpret_cast<const char*>(file);
      if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        found.second = reinterpret_cast<const char*>(name);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    it = cache.emplace(key, found).first;
  }
  if (realFamily) *realFamily = it->second.second;
  return it->second.first;
}

std::unique_ptr<FontProvider> MakeFreeTypeProvider() { return std::make_unique<FreeTypeProvider>(); }

}  // namespace qv::gdi
