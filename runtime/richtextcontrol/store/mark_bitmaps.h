// The two 10 x 7 monochrome mark bitmaps of the library's resources, as packed DIBs: 60 the tab
// mark (an arrow to the right), 65 the line-break mark (a bent arrow).
#pragma once
#include "windows.h"

#include <array>

namespace richpane {

inline constexpr int kMarkWidth = 10, kMarkHeight = 7;
inline constexpr size_t kMarkDibSize = 40 + 8 + kMarkHeight * 4;

// Rows top first, '#' black; the DIB keeps them bottom first, colour 0 black and 1 white.
constexpr std::array<BYTE, kMarkDibSize> MarkDib(const char* const (&rows)[kMarkHeight]) {
  std::array<BYTE, kMarkDibSize> dib{};
  auto put32 = [&dib](size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = BYTE(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, kMarkWidth);
  put32(8, kMarkHeight);
  dib[12] = 1;   // planes
  dib[14] = 1;   // bits per pixel
  put32(32, 2);  // colours used
  put32(44, 0x00FFFFFF);
  for (int row = 0; row < kMarkHeight; ++row) {
    size_t line = 48 + size_t(kMarkHeight - 1 - row) * 4;
    for (int x = 0; x < kMarkWidth; ++x)
      if (rows[row][x] != '#') dib[line + x / 8] |= BYTE(0x80 >> (x % 8));
  }
  return dib;
}

inline constexpr const char* kTabMarkRows[kMarkHeight] = {
    "......#...", "......##..", "......###.", "##########", "......###.", "......##..", "......#...",
};
inline constexpr const char* kLineMarkRows[kMarkHeight] = {
    ".........#", ".........#", "..##.....#", ".###.....#", "#########.", ".###......", "..##......",
};
// The print preview's page buttons (61 to 64): previous and next page, and their greyed forms.
inline constexpr const char* kPreviousPageRows[kMarkHeight] = {
    "......#...", ".....##...", "....###...", "...####...", "....###...", ".....##...", "......#...",
};
inline constexpr const char* kNextPageRows[kMarkHeight] = {
    "...#......", "...##.....", "...###....", "...####...", "...###....", "...##.....", "...#......",
};
inline constexpr const char* kPreviousPageGreyRows[kMarkHeight] = {
    "......#...", ".....#....", "....#.#...", "...#.#....", "....#.#...", ".....#....", "......#...",
};
inline constexpr const char* kNextPageGreyRows[kMarkHeight] = {
    "...#......", "....#.....", "...#.#....", "....#.#...", "...#.#....", "....#.....", "...#......",
};
inline constexpr auto kPageButtonDibs = std::array{MarkDib(kPreviousPageRows), MarkDib(kNextPageRows),
                                                   MarkDib(kPreviousPageGreyRows), MarkDib(kNextPageGreyRows)};

inline constexpr auto kTabMarkDib = MarkDib(kTabMarkRows);
inline constexpr auto kLineMarkDib = MarkDib(kLineMarkRows);
inline constexpr WORD kTabMarkBitmap = 60, kLineMarkBitmap = 65;

}  // namespace richpane
