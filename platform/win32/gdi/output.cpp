// What tests and people see: the recording list of a DC and surfaces written to PNG.
#include "internal.h"

#include <png.h>

#include <cstdio>

namespace qv::gdi {

void Record(Dc& dc, DrawnItem item) {
  if (dc.recording && dc.record) dc.record->push_back(std::move(item));
}

void StartRecording(HDC hdc) {
  std::lock_guard guard(Lock());
  if (Dc* dc = FindDc(hdc)) {
    dc->record = std::make_shared<std::vector<DrawnItem>>();
    dc->recording = true;
  }
}

void StopRecording(HDC hdc) {
  std::lock_guard guard(Lock());
  if (Dc* dc = FindDc(hdc)) dc->recording = false;
}

std::vector<DrawnItem> Recorded(HDC hdc) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  return dc && dc->record ? *dc->record : std::vector<DrawnItem>{};
}

bool WriteSurfacePng(const Surface& surface, const RECT& area, const std::string& path) {
  RECT r = Intersect(area, RECT{0, 0, surface.width, surface.height});
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width) * 3);
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        uint32_t p = surface.At(x, y);
        png_byte* out = &row[size_t(x - r.left) * 3];
        out[0] = png_byte(p >> 16);
        out[1] = png_byte(p >> 8);
        out[2] = png_byte(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return std::fclose(file) == 0 && ok;
}

bool WriteDcPng(HDC hdc, const std::string& path) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || !dc->surface) return false;
  BeforeDraw(*dc);
  return WriteSurfacePng(*dc->surface, RECT{0, 0, dc->surface->width, dc->surface->height}, path);
}

bool WriteBitmapPng(HBITMAP bitmap, const std::string& path) {
  std::lock_guard guard(Lock());
  BitmapObj* b = Find<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!b) return false;
  SyncFromDib(*b);
  return WriteSurfacePng(*b->surface, RECT{0, 0, b->width, b->height}, path);
}

}  // namespace qv::gdi
