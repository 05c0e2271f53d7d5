// PNG files: surfaces written to files (what tests and people see) and to the clipboard's
// image/png, and PNG images from other programs read back as packed DIBs.
#include "internal.h"
#include "window_surface.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace qv::gdi {

namespace {

// An image from outside is refused before anything is allocated for it when it is larger than
// this, or larger than its compressed bytes could ever inflate to.
constexpr png_uint_32 kMaxPngSide = 32767;  // a DIB's width and height are 32-bit signed
constexpr size_t kMaxPngPixels = size_t(1) << 25;
constexpr size_t kMaxInflation = 1032;  // deflate's largest ratio
constexpr png_alloc_size_t kMaxChunkBytes = 8 << 20;

[[noreturn]] void Failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warned(png_structp, png_const_charp) {}

// Where the rows go while a surface is encoded, and the row buffer (outside the function that
// sets the jump point, so that an error frees it).
struct Encoding {
  std::FILE* file = nullptr;
  std::string* bytes = nullptr;
  std::vector<png_byte> row;
};

void Written(png_structp png, png_bytep data, size_t size) {
  auto* e = static_cast<Encoding*>(png_get_io_ptr(png));
  if (e->bytes) e->bytes->append(reinterpret_cast<const char*>(data), size);
  else if (std::fwrite(data, 1, size, e->file) != size) png_error(png, "write");
}
void Flushed(png_structp) {}

bool EncodeRows(png_structp png, png_infop info, const Surface& surface, const RECT& r, Encoding& e) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &e, Written, Flushed);
  int width = r.right - r.left;
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(r.bottom - r.top), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  e.row.resize(size_t(width) * 3);
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      uint32_t p = surface.At(x, y);
      png_byte* out = &e.row[size_t(x - r.left) * 3];
      out[0] = png_byte(p >> 16);
      out[1] = png_byte(p >> 8);
      out[2] = png_byte(p);
    }
    png_write_row(png, e.row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

bool Encode(const Surface& surface, const RECT& area, Encoding& e) {
  RECT r = Intersect(area, RECT{0, 0, surface.width, surface.height});
  if (r.right <= r.left || r.bottom <= r.top) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Failed, Warned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info && EncodeRows(png, info, surface, r, e);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return ok;
}

// The PNG being read, the rows it decodes into and the DIB made of them.
struct Decoding {
  const png_byte* at;
  size_t left, size;
  std::vector<png_byte> pixels;  // RGBA rows, top-down
  std::vector<png_bytep> rows;
  std::string dib;
};

void Read(png_structp png, png_bytep data, size_t size) {
  auto* d = static_cast<Decoding*>(png_get_io_ptr(png));
  if (size > d->left) png_error(png, "truncated");
  std::memcpy(data, d->at, size);
  d->at += size;
  d->left -= size;
}

// Whether the image's filtered rows could come from the file's bytes at all.
bool Plausible(png_structp png, png_infop info, size_t fileBytes) {
  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  size_t bits = size_t(png_get_channels(png, info)) * png_get_bit_depth(png, info);
  size_t rowBytes = 1 + (size_t(width) * bits + 7) / 8;
  return width && height && size_t(width) * height <= kMaxPngPixels && rowBytes * height / kMaxInflation <= fileBytes;
}

// Whether every chunk up to the image's end lies inside the file. libpng allocates some chunks
// (sPLT among them) at their declared length before it reads them, whatever the chunk limit says.
bool ChunksInside(const png_byte* png, size_t size) {
  size_t at = 8;
  while (size - at >= 12) {
    png_uint_32 length = png_get_uint_32(png + at);
    if (length > size - at - 12) return false;
    if (std::memcmp(png + at + 4, "IEND", 4) == 0) break;
    at += 12 + size_t(length);
  }
  return true;
}

// Over white, as the image shows on a page.
png_byte OverWhite(png_byte c, png_byte alpha) { return png_byte((c * alpha + 255 * (255 - alpha) + 127) / 255); }

void MakeDib(Decoding& d, png_uint_32 width, png_uint_32 height) {
  BITMAPINFOHEADER h{sizeof h, LONG(width), LONG(height), 1, 32, BI_RGB, width * height * 4, 0, 0, 0, 0};
  d.dib.assign(reinterpret_cast<const char*>(&h), sizeof h);
  d.dib.resize(sizeof h + size_t(width) * height * 4);
  auto* out = reinterpret_cast<png_byte*>(d.dib.data() + sizeof h);
  for (png_uint_32 y = height; y-- > 0;) {  // bottom-up
    const png_byte* in = d.rows[y];
    for (png_uint_32 x = 0; x < width; ++x, in += 4, out += 4) {
      out[0] = OverWhite(in[2], in[3]);
      out[1] = OverWhite(in[1], in[3]);
      out[2] = OverWhite(in[0], in[3]);
      out[3] = 0;
    }
  }
}

bool DecodeRows(png_structp png, png_infop info, Decoding& d) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &d, Read);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);
  if (!Plausible(png, info, d.size)) return false;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
  d.pixels.resize(size_t(width) * height * 4);
  d.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) d.rows[y] = &d.pixels[size_t(y) * width * 4];
  png_read_image(png, d.rows.data());
  MakeDib(d, width, height);
  return true;
}

}  // namespace

bool WriteSurfacePng(const Surface& surface, const RECT& area, const std::string& path) {
  Encoding e;
  e.file = std::fopen(path.c_str(), "wb");
  if (!e.file) return false;
  bool ok = Encode(surface, area, e);
  return std::fclose(e.file) == 0 && ok;
}

std::string PackedDibPng(const void* dib, size_t size) {
  HDC screen = AcquireWindowDc(nullptr, DcKind::Client, nullptr);
  HBITMAP bitmap = PackedDibBitmap(screen, dib, size);
  ReleaseWindowDc(nullptr, screen);
  std::string png;
  if (!bitmap) return png;
  {
    std::lock_guard guard(Lock());
    BitmapObj* b = Find<BitmapObj>(bitmap, OBJ_BITMAP);
    SyncFromDib(*b);
    Encoding e;
    e.bytes = &png;
    if (!Encode(*b->surface, RECT{0, 0, b->width, b->height}, e)) png.clear();
  }
  DeleteObject(bitmap);
  return png;
}

std::string PngPackedDib(const void* png, size_t size) {
  const auto* bytes = static_cast<const png_byte*>(png);
  if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0 || !ChunksInside(bytes, size)) return {};
  Decoding d{bytes, size, size, {}, {}, {}};
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Failed, Warned);
  png_infop info = reader ? png_create_info_struct(reader) : nullptr;
  bool ok = info && DecodeRows(reader, info, d);
  png_destroy_read_struct(&reader, info ? &info : nullptr, nullptr);
  return ok ? std::move(d.dib) : std::string();
}

}  // namespace qv::gdi
