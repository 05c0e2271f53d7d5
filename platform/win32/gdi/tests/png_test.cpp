// The clipboard's PNG images: DIBs written as PNG files that another decoder reads back, PNG
// files from other programs read as DIBs, and hostile files refused without a large allocation.
#include "window_surface.h"
#include "win32/gdi.h"
#include "win32/gdi_test.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The largest single allocation made through operator new while watched. (GCC takes the free of
// the replaced delete, inlined where a new of the library's was seen, for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// libpng allocates with malloc, which only the sanitizer's hook sees.
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t size) {
  if (watching && size > largest) largest = size;
}
extern "C" void __sanitizer_free_hook(const volatile void*) {}
#endif

void* operator new(size_t size) {
  if (watching && size > largest) largest = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using qv::gdi::PackedDibPng;
using qv::gdi::PngPackedDib;

std::string Dib(LONG width, LONG height, WORD bits, const std::vector<RGBQUAD>& colours, const std::string& rows) {
  BITMAPINFOHEADER h{sizeof h, width, height, 1, bits, BI_RGB, 0, 0, 0, DWORD(colours.size()), 0};
  std::string dib(reinterpret_cast<const char*>(&h), sizeof h);
  dib.append(reinterpret_cast<const char*>(colours.data()), colours.size() * sizeof(RGBQUAD));
  return dib + rows;
}

// What another decoder (libpng's simplified reader) sees: RGB pixels, row after row.
std::vector<uint32_t> Decoded(const std::string& png, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = int(image.width);
  height = int(image.height);
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    pixels.push_back(uint32_t(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  return pixels;
}

TEST(ClipboardPng, DibsOfEachDepthAndOrientationBecomePngFiles) {
  const std::vector<RGBQUAD> blackWhite{{0, 0, 0, 0}, {255, 255, 255, 0}};
  struct Case {
    const char* name;
    std::string dib;
    int width, height;
    std::vector<uint32_t> pixels;  // top row first
  } cases[] = {
      {"24 bits, bottom-up",
       Dib(2, 2, 24, {}, std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00\x00\xFF\x00\xFF\xFF\xFF\x00\x00", 16)),
       2,
       2,
       {0x00FF00, 0xFFFFFF, 0xFF0000, 0x0000FF}},
      {"32 bits, top-down",
       Dib(1, -2, 32, {}, std::string("\x10\x20\x30\x00\x01\x02\x03\x00", 8)),
       1,
       2,
       {0x302010, 0x030201}},
      {"1 bit with its colours",
       Dib(3, 1, 1, blackWhite, std::string("\xA0\x00\x00\x00", 4)),
       3,
       1,
       {0xFFFFFF, 0x000000, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int width = 0, height = 0;
    EXPECT_EQ(Decoded(PackedDibPng(c.dib.data(), c.dib.size()), width, height), c.pixels);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  std::string cut = cases[0].dib.substr(0, cases[0].dib.size() - 1);  // a row's last byte missing
  EXPECT_EQ(PackedDibPng(cut.data(), cut.size()), "");
}

// A PNG file of the pixels in the simplified writer's format.
std::string Png(png_uint_32 width, png_uint_32 height, png_uint_32 format, const void* pixels,
                const void* colourMap = nullptr, png_uint_32 colours = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  image.colormap_entries = colours;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels, 0, colourMap));
  std::string png(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, colourMap));
  png.resize(size);
  return png;
}

// The DIB's header fields and its pixels, top row first, as 0xRRGGBB.
std::vector<uint32_t> DibPixels(const std::string& dib, BITMAPINFOHEADER& h) {
  if (dib.size() < sizeof h) return {};
  std::memcpy(&h, dib.data(), sizeof h);
  std::vector<uint32_t> pixels;
  const auto* p = reinterpret_cast<const uint8_t*>(dib.data() + sizeof h);
  for (LONG y = h.biHeight; y-- > 0;)
    for (LONG x = 0; x < h.biWidth; ++x) {
      const uint8_t* q = p + (size_t(y) * h.biWidth + x) * 4;
      pixels.push_back(uint32_t(q[2] << 16 | q[1] << 8 | q[0]));
    }
  return pixels;
}

TEST(ClipboardPng, PngFilesOfEachKindBecomeBottomUpDibsOverWhite) {
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  const uint8_t greyAlpha[] = {0, 255, 0, 128, 0, 0};                // black, half-transparent black, clear
  const uint16_t deep[] = {65535, 0, 0, 65535, 0, 0, 65535, 65535};  // linear RGBA: opaque red, opaque blue
  const uint8_t map[] = {0, 0, 0, 255, 255, 255, 0, 255, 0, 0, 0, 0}, indices[] = {1, 0, 2, 1};
  struct Case {
    const char* name;
    std::string png;
    LONG width, height;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"RGB", Png(2, 2, PNG_FORMAT_RGB, rgb), 2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E}},
      {"grey and alpha", Png(3, 1, PNG_FORMAT_GA, greyAlpha), 3, 1, {0x000000, 0x7F7F7F, 0xFFFFFF}},
      {"16 bits a channel", Png(2, 1, PNG_FORMAT_LINEAR_RGB_ALPHA, deep), 2, 1, {0xFF0000, 0x0000FF}},
      {"a palette with a clear entry",
       Png(2, 2, PNG_FORMAT_RGBA_COLORMAP, indices, map, 3),
       2,
       2,
       {0xFFFF00, 0x000000, 0xFFFFFF, 0xFFFF00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.png.empty());
    BITMAPINFOHEADER h{};
    std::string dib = PngPackedDib(c.png.data(), c.png.size());
    EXPECT_EQ(DibPixels(dib, h), c.pixels);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);  // positive: bottom-up
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(dib.size(), sizeof h + size_t(c.width) * c.height * 4);
    // and what the DIB makes is a bitmap of the same pixels
    HBITMAP bitmap = qv::gdi::BitmapFromPackedDib(dib.data(), dib.size(), false);
    ASSERT_TRUE(bitmap);
    DeleteObject(bitmap);
  }
}

uint32_t Crc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

std::string Big(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string Chunk(const std::string& type, const std::string& data) {
  return Big(uint32_t(data.size())) + type + data + Big(Crc(type + data));
}

// A file that claims an image of the size and kind and has a few bytes of image data.
std::string Claiming(uint32_t width, uint32_t height, char colourType, char depth) {
  std::string header = Big(width) + Big(height) + depth + colourType + std::string(3, '\0');
  return "\x89PNG\r\n\x1A\n" + Chunk("IHDR", header) +
         Chunk("IDAT", std::string("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9)) + Chunk("IEND", "");
}

TEST(ClipboardPng, HostileFilesAreRefusedWithoutALargeAllocation) {
  const uint8_t rgb[12] = {};
  std::string good = Png(2, 2, PNG_FORMAT_RGB, rgb);
  std::string flipped = good;
  flipped[flipped.size() - 20] ^= 0x40;  // inside the image data: its checksum fails
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no PNG signature", "GIF89a" + good.substr(6)},
      {"the signature alone", good.substr(0, 8)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"image data damaged", flipped},
      {"more pixels than a clipboard image has", Claiming(20000, 20000, 6, 8)},
      {"more rows than its bytes could hold", Claiming(4000, 4000, 6, 8)},
      {"wider than a DIB", Claiming(40000, 1, 0, 1)},
      {"no pixels", Claiming(0, 5, 0, 8)},
      {"a chunk longer than the file", good.substr(0, 33) + Big(0x66616C40) + "sPLTfals" + good.substr(33)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    largest = 0;
    watching = true;
    std::string dib = PngPackedDib(c.bytes.data(), c.bytes.size());
    watching = false;
    EXPECT_EQ(dib, "");
    EXPECT_LT(largest, size_t(1) << 20);
  }
  EXPECT_FALSE(PngPackedDib(good.data(), good.size()).empty()) << "the file the cases were made from is good";
}

}  // namespace
