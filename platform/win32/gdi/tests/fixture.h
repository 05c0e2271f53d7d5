// Small surfaces for drawing tests: a memory DC with a 32-bit bitmap, white at the start.
#pragma once
#include "win32/gdi.h"
#include "win32/gdi_test.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qv::gdi::testing {

class Canvas {
 public:
  Canvas(int width, int height, int bits = 32) : width_(width), height_(height) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(width, height, 1, UINT(bits), nullptr);
    old_ = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, width, height, WHITENESS);
  }
  ~Canvas() {
    SelectObject(dc, old_);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // One character per pixel: '.' white, '#' black, '?' anything else.
  std::vector<std::string> Picture() const {
    std::vector<std::string> rows;
    for (int y = 0; y < height_; ++y) {
      std::string row;
      for (int x = 0; x < width_; ++x) {
        COLORREF c = At(x, y);
        row.push_back(c == RGB(255, 255, 255) ? '.' : c == 0 ? '#' : '?');
      }
      rows.push_back(row);
    }
    return rows;
  }
  int Count(COLORREF colour) const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += At(x, y) == colour;
    return n;
  }
  HDC dc;
  HBITMAP bitmap;

 private:
  int width_, height_;
  HGDIOBJ old_;
};

// Unit tests use the synthetic font unless a test asks for the real one.
class SyntheticFonts : public ::testing::Test {
 protected:
  void SetUp() override { settings::Override("FontProvider", "synthetic"); }
  void TearDown() override { settings::ClearOverrides(); }
};

}  // namespace qv::gdi::testing
