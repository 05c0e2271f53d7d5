// The pictures of the control's tool windows as 16-colour packed DIBs: the tool bar's buttons and
// face icons (1-25), the tab-kind icons (26-29) and the tab bar's markers (30-40). Rows are given
// top first, one character a pixel (see kToolPalette).
#pragma once
#include "windows.h"

#include <array>
#include <cstddef>

namespace richpane {

// '.' button face grey (mapped to the 3D face colour on loading), 'w' white, '#' black, 'g' dark
// grey, 'b' blue, 'n' navy, 'r' red, 'G' green, 'y' yellow.
inline constexpr char kToolPaletteKeys[] = ".w#gbnrGy";
// Entries pair by position with kToolPaletteKeys: 'r' is key 6 and 0xFF0000 is entry 6, so a new
// colour must go at the same place in both. The values are 0xRRGGBB, not the COLORREF order:
// stored low byte first they give the blue, green, red, zero bytes of an RGBQUAD, so 0x0000FF is
// blue here.
inline constexpr DWORD kToolPalette[] = {0xC0C0C0, 0xFFFFFF, 0x000000, 0x808080, 0x0000FF,
                                         0x000080, 0xFF0000, 0x008000, 0xFFFF00};
// The size of the colour table in each DIB, which is also the most that a 4-bit pixel can index.
// The palette fills nine of the entries. With more than 16, the loop that writes the palette would
// run on into the pixel bytes.
inline constexpr int kToolColours = 16;

// One contiguous block as a packed DIB needs it: a 40-byte header, 64 bytes of colour table, then
// the pixel rows. The dimensions are template parameters, so pictures of different sizes are
// different types and can't share an array.
template <int W, int H>
struct ToolBitmap {
  // DIB rows are padded to whole 32-bit units. At 4 bits a pixel, 16 pixels take 64 bits and so 8
  // bytes, 12 pixels take 48 bits and also 8 bytes, and 3 pixels take 12 bits and so 4 bytes.
  static constexpr int kRowBytes = ((W * 4 + 31) / 32) * 4;
  // For a 16 by 15 picture this is 40 + 64 + 8 * 15 = 224 bytes; for a 9 by 12 one it is 40 + 64 +
  // 8 * 12 = 200.
  static constexpr size_t kSize = 40 + kToolColours * 4 + size_t(kRowBytes) * H;
  // The zero fill matters: header fields that MakeToolBitmap doesn't write stay 0, among them the
  // compression (0 is BI_RGB) and the image size, which may be 0 for BI_RGB. Row padding and
  // unused colours also stay 0.
  std::array<BYTE, kSize> dib{};
  // Static, so they add nothing to the bytes of an object; the same two numbers are also in the
  // DIB header, at offsets 4 and 8.
  static constexpr int width = W, height = H;
};

// Turns H strings of W characters into a finished DIB during compilation. A missing string is a
// null pointer, and reading it stops the compilation when the result initialises a constexpr
// variable. Characters past W are ignored. A row one character short still compiles, because its
// terminator is read as the last pixel and matches no key, which gives index 0.
template <int W, int H>
constexpr ToolBitmap<W, H> MakeToolBitmap(const char* const (&rows)[H]) {
  // Must start as zeros, since the pixel loop only ORs bits into it.
  ToolBitmap<W, H> b{};
  // Writes a 32-bit field byte by byte, lowest byte first, so 40 becomes 28 00 00 00 in hex.
  // Constant evaluation doesn't allow a DWORD to be written through a cast pointer into the byte
  // array.
  auto put32 = [&b](size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b.dib[at + i] = BYTE(v >> (8 * i));
  };
  // The header's own size, which marks it as a BITMAPINFOHEADER.
  put32(0, 40);
  put32(4, W);
  // A positive height means that the bottom row comes first in memory, and the row placement below
  // depends on that.
  put32(8, H);
  // Planes and bits per pixel are 16-bit fields; only their low bytes are set, the high ones at 13
  // and 15 being 0 already.
  b.dib[12] = 1;  // planes
  b.dib[14] = 4;  // bits per pixel
  // The count of colours used, at offset 32. It must agree with the 64 bytes reserved for the
  // table, because readers of a packed DIB find the pixels from it.
  put32(32, kToolColours);
  // Entry i lies at 40 + 4 * i, so 'r', entry 6, is at 64. Entries 9 to 15 stay 0, which is black,
  // and no pixel refers to them.
  for (size_t i = 0; i < sizeof kToolPalette / sizeof kToolPalette[0]; ++i) put32(40 + i * 4, kToolPalette[i]);
  // Offset of the first pixel byte, 40 + 64 = 104.
  size_t bits = 40 + kToolColours * 4;
  for (int row = 0; row < H; ++row) {
    // Flips the picture, as the strings run from the top and the DIB from the bottom. In a 15-row
    // picture with 8-byte rows, row 0 goes to 104 + 14 * 8 = 216 and row 14 to 104.
    size_t line = bits + size_t(H - 1 - row) * ToolBitmap<W, H>::kRowBytes;
    for (int x = 0; x < W; ++x) {
      // A character that isn't in kToolPaletteKeys keeps this 0 and so becomes a face grey pixel,
      // without an error.
      BYTE index = 0;
      for (BYTE k = 0; kToolPaletteKeys[k]; ++k)
        if (kToolPaletteKeys[k] == rows[row][x]) index = k;
      // Two pixels share a byte, the left one in the high half. A row that starts "r#" has indexes
      // 6 and 2: x = 0 ORs in 0x60, x = 1 ORs in 0x02, and the byte is 0x62.
      b.dib[line + x / 2] |= BYTE(x % 2 ? index : index << 4);
    }
  }
  return b;
}

// Button pictures of the style, alignment, spacing, marks and colour rows.
inline constexpr int kButtonImageWidth = 16, kButtonImageHeight = 15;
// Pictures of the script and tab-type rows, and the tab-kind icons.
inline constexpr int kSmallImageWidth = 12, kSmallImageHeight = 9;
// Face icons of the face list.
inline constexpr int kFaceIconWidth = 16, kFaceIconHeight = 12;
// Markers of the tab bar.
inline constexpr int kTabMarkerWidth = 9, kTabMarkerHeight = 12;

using ButtonImage = ToolBitmap<kButtonImageWidth, kButtonImageHeight>;
using SmallImage = ToolBitmap<kSmallImageWidth, kSmallImageHeight>;
using FaceIcon = ToolBitmap<kFaceIconWidth, kFaceIconHeight>;
using TabMarkerImage = ToolBitmap<kTabMarkerWidth, kTabMarkerHeight>;

// clang-format off
inline constexpr ButtonImage kToolButtonImages[] = {
    // 1-4: align left, centred, right, justified
    MakeToolBitmap<16, 15>({"................", "................", "..##########....", "................",
                            "..#######.......", "................", "..##########....", "................",
                            "..#######.......", "................", "..##########....", "................",
                            "..#######.......", "................", "................"}),
    MakeToolBitmap<16, 15>({"................", "................", "...##########...", "................",
                            ".....######.....", "................", "...##########...", "................",
                            ".....######.....", "................", "...##########...", "................",
                            ".....######.....", "................", "................"}),
    MakeToolBitmap<16, 15>({"................", "................", "....##########..", "................",
                            ".......#######..", "................", "....##########..", "................",
                            ".......#######..", "................", "....##########..", "................",
                            ".......#######..", "................", "................"}),
    MakeToolBitmap<16, 15>({"................", "................", "..############..", "................",
                            "..############..", "................", "..############..", "................",
                            "..############..", "................", "..############..", "................",
                            "..############..", "................", "................"}),
    // 5-8: bold, italic, underline, strike-out
    MakeToolBitmap<16, 15>({"................", "................", "....#######.....", ".....##...##....",
                            ".....##...##....", ".....##...##....", ".....######.....", ".....##...##....",
                            ".....##....##...", ".....##....##...", ".....##...##....", "....#######.....",
                            "................", "................", "................"}),
    MakeToolBitmap<16, 15>({"................", "................", ".......####.....", "........##......",
                            "........##......", ".......##.......", ".......##.......", "......##........",
                            "......##........", ".....##.........", ".....##.........", "....####........",
                            "................", "................", "................"}),
    MakeToolBitmap<16, 15>({"................", "................", "....###..###....", ".....#....#.....",
                            ".....#....#.....", ".....#....#.....", ".....#....#.....", ".....#....#.....",
                            ".....#....#.....", "......####......", "................", "....########....",
                            "................", "................", "................"}),
    MakeToolBitmap<16, 15>({"................", "................", "......####......", ".....#....#.....",
                            ".....#..........", "......#.........", "...##########...", ".........#......",
                            "..........#.....", ".....#....#.....", "......####......", "................",
                            "................", "................", "................"}),
    // 9-11: single, one and a half, double spacing
    MakeToolBitmap<16, 15>({"................", "................", "..############..", "..############..",
                            "..############..", "..############..", "..############..", "..############..",
                            "..############..", "..############..", "..############..", "..############..",
                            "................", "................", "................"}),
    MakeToolBitmap<16, 15>({"................", "................", "..############..", "................",
                            "..############..", "..############..", "................", "..############..",
                            "..############..", "................", "..############..", "..############..",
                            "................", "................", "................"}),
    MakeToolBitmap<16, 15>({"................", "................", "..############..", "................",
                            "..############..", "................", "..############..", "................",
                            "..############..", "................", "..############..", "................",
                            "..############..", "................", "................"}),
};

// 12-13: superscript, subscript; 14-17: left, right, decimal, centred tab.
inline constexpr SmallImage kSmallButtonImages[] = {
    MakeToolBitmap<12, 9>({"........#...", ".......##...", "........#...", "#...#..###..", ".#.#........",
                           "..#.........", ".#.#........", "#...#.......", "............"}),
    MakeToolBitmap<12, 9>({"............", "#...#.......", ".#.#........", "..#.........", ".#.#........",
                           "#...#...#...", ".......##...", "........#...", ".......###.."}),
    MakeToolBitmap<12, 9>({"............", "...#........", "...#........", "...#........", "...#........",
                           "...#........", "...#######..", "............", "............"}),
    MakeToolBitmap<12, 9>({"............", "........#...", "........#...", "........#...", "........#...",
                           "........#...", "..#######...", "............", "............"}),
    MakeToolBitmap<12, 9>({"............", ".....#......", ".....#......", ".....#......", ".....#.##...",
                           ".....#.##...", "..#######...", "............", "............"}),
    MakeToolBitmap<12, 9>({"............", ".....#......", ".....#......", ".....#......", ".....#......",
                           ".....#......", "..#######...", "............", "............"}),
};

// 18: paragraph marks; 19: font colour.
inline constexpr ButtonImage kMarksImage = MakeToolBitmap<16, 15>(
    {"................", "................", ".....#######....", "....#####.#.....", "...######.#.....",
     "...######.#.....", "....#####.#.....", ".....####.#.....", "........#.#.....", "........#.#.....",
     "........#.#.....", "........#.#.....", ".......##.##....", "................", "................"});
// The bar in rows 12 and 13 is pixels 2 to 13 in 'r', index 6. With the bottom row first, these
// rows begin at offsets 120 and 112, and in each the bytes 1 to 6 are 0x66.
inline constexpr ButtonImage kColourImage = MakeToolBitmap<16, 15>(
    {"................", "................", ".......##.......", "......####......", "......#..#......",
     ".....##..##.....", ".....#....#.....", "....########....", "....#......#....", "...##......##...",
     "...#........#...", "................", "..rrrrrrrrrrrr..", "..rrrrrrrrrrrr..", "................"});

// Face icons: TrueType, device and raster, each with a mask (black where the icon is).
inline constexpr const char* kFaceIconRows[3][kFaceIconHeight] = {
    {"wwwwwwwwwwwwwwww", "ggggggggwwwwwwww", "gwgggwggwwwwwwww", "wwggwwwwwwwwwwww", "wwggwwnnnnnnnnww",
     "wwggwwnwwnnwwnww", "wwggwwwwwnnwwwww", "wgggggwwwnnwwwww", "wwwwwwwwwnnwwwww", "wwwwwwwwwnnwwwww",
     "wwwwwwwwnnnnwwww", "wwwwwwwwwwwwwwww"},
    {"wwwwwwwwwwwwwwww", "wwwwgggggggwwwww", "wwwwgwwwwwgwwwww", "wwwwgwwwwwgwwwww", "wgggggggggggggww",
     "wg...........gww", "wg.....GG....gww", "wg...........gww", "wgggggggggggggww", "wwwwgwwwwwgwwwww",
     "wwwwgggggggwwwww", "wwwwwwwwwwwwwwww"},
    {"wwwwwwwwwwwwwwww", "wwwwwwrrwwwwwwww", "wwwwwrrrrwwwwwww", "wwwwwrrrrwwwwwww", "wwwwrrwwrrwwwwww",
     "wwwwrrwwrrwwwwww", "wwwrrrrrrrrwwwww", "wwwrrwwwwrrwwwww", "wwrrwwwwwwrrwwww", "wwrrwwwwwwrrwwww",
     "wwwwwwwwwwwwwwww", "wwwwwwwwwwwwwwww"},
};

// Makes the mask from the same rows as the icon, so the two can't drift apart when a picture is
// edited. Every pixel other than 'w' counts as part of the icon, the grey '.' too:
// "wg.....GG....gww" becomes one 'w', thirteen '#' and two 'w'. White can therefore not be used
// inside an icon as a visible colour. The result is a 16-colour DIB like the icon itself, not a
// monochrome one.
template <int W, int H>
constexpr ToolBitmap<W, H> MakeToolMask(const char* const (&rows)[H]) {
  // The extra column stays 0 and ends each row as a string.
  char masked[H][W + 1]{};
  // These point into the local array above, which is enough because MakeToolBitmap copies the
  // pixels into its result and keeps no pointer.
  const char* pointers[H]{};
  for (int y = 0; y < H; ++y) {
    // The test is for the character 'w', not for the colour, so a second key with a white palette
    // entry would count as part of the icon.
    for (int x = 0; x < W; ++x) masked[y][x] = rows[y][x] == 'w' ? 'w' : '#';
    pointers[y] = masked[y];
  }
  return MakeToolBitmap<W, H>(pointers);
}

// 20-25 in resource order: TrueType icon, device icon, their masks, raster icon, its mask.
inline constexpr FaceIcon kFaceIcons[] = {
    MakeToolBitmap<16, 12>(kFaceIconRows[0]), MakeToolBitmap<16, 12>(kFaceIconRows[1]),
    MakeToolMask<16, 12>(kFaceIconRows[0]),   MakeToolMask<16, 12>(kFaceIconRows[1]),
    MakeToolBitmap<16, 12>(kFaceIconRows[2]), MakeToolMask<16, 12>(kFaceIconRows[2]),
};

// 26-29: tab-kind icons of the Paragraph dialog (left, right, decimal, centred).
// 30-39: tab bar markers of kinds 0-3 (30-33), 8 (34), 4-7 (35-38) and 9 (39); 40: standard tab.
inline constexpr TabMarkerImage kTabMarkerImages[] = {
    MakeToolBitmap<9, 12>({"wwwwwwwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#wwww",
                           "wwww#wwww", "wwww#wwww", "wwww#####", "wwww#####", "wwwwwwwww", "wwwwwwwww"}),
    MakeToolBitmap<9, 12>({"wwwwwwwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#wwww",
                           "wwww#wwww", "wwww#wwww", "#####wwww", "#####wwww", "wwwwwwwww", "wwwwwwwww"}),
    MakeToolBitmap<9, 12>({"wwwwwwwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#w##w",
                           "wwww#w##w", "wwww#wwww", "#########", "#########", "wwwwwwwww", "wwwwwwwww"}),
    MakeToolBitmap<9, 12>({"wwwwwwwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#wwww",
                           "wwww#wwww", "wwww#wwww", "#########", "#########", "wwwwwwwww", "wwwwwwwww"}),
    MakeToolBitmap<9, 12>({"wwwwwwwww", "www###www", "ww#####ww", "w#######w", "ww#####ww", "www###www",
                           "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwww#wwww", "wwwwwwwww", "wwwwwwwww"}),
    MakeToolBitmap<9, 12>({"wwwwwwww#", "wwwwwww##", "wwwwww###", "wwwww####", "wwww#####", "www######",
                           "www######", "wwww#####", "wwwww####", "wwwwww###", "wwwwwww##", "wwwwwwww#"}),
    MakeToolBitmap<9, 12>({"#wwwwwwww", "##wwwwwww", "###wwwwww", "####wwwww", "#####wwww", "######www",
                           "######www", "#####wwww", "####wwwww", "###wwwwww", "##wwwwwww", "#wwwwwwww"}),
    MakeToolBitmap<9, 12>({"wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww",
                           "#wwwwwwww", "##wwwwwww", "###wwwwww", "####wwwww", "#####wwww", "######www"}),
    MakeToolBitmap<9, 12>({"wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww",
                           "wwwwwwww#", "wwwwwww##", "wwwwww###", "wwwww####", "wwww#####", "www######"}),
    MakeToolBitmap<9, 12>({"######www", "#####wwww", "####wwwww", "###wwwwww", "##wwwwwww", "#wwwwwwww",
                           "wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww", "wwwwwwwww"}),
};
// Stands apart from kTabMarkerImages because its width of 3 makes it another type. Its rows are 4
// bytes, of which three half bytes hold pixels; the bottom row "###" comes first, as 22 20 00 00
// in hex.
inline constexpr ToolBitmap<3, 12> kStandardTabImage = MakeToolBitmap<3, 12>(
    {"www", "www", "www", "www", "www", "www", "www", "www", "www", "www", "w#w", "###"});
// clang-format on

inline constexpr WORD kFirstToolBitmap = 1, kFirstFaceIcon = 20, kFirstTabKindIcon = 26, kFirstTabMarker = 30,
                      kStandardTabBitmap = 40;

}  // namespace richpane
