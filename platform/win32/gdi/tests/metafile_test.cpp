/*
 * Checks that metafiles record drawing, survive a trip through bytes or disk, and play back like
 * the drawing itself. The main test runs one drawing routine on a bitmap and on a recording DC,
 * then compares pixels after playback. Others damage recorded bytes or assemble records by hand to
 * test size checks, saved DC states and the numbering of object slots. The fixture selects the
 * synthetic font, so text does not depend on a real one.
 */
#include "fixture.h"
#include "test_folders.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "win32/files.h"

using qv::gdi::testing::Canvas;

namespace {

// The picture drawn directly and into a metafile.
void DrawPicture(HDC dc, HDC bitmapSource) {
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // The window matches the 20x10 viewport the test sets on its canvases, so one unit is one pixel
  // in both.
  SetWindowExtEx(dc, 20, 10, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  Rectangle(dc, 1, 1, 8, 6);
  MoveToEx(dc, 0, 9, nullptr);
  LineTo(dc, 19, 9);
  POINT tri[] = {{10, 1}, {18, 1}, {14, 5}};
  Polygon(dc, tri, 3);
  BitBlt(dc, 12, 6, 3, 2, bitmapSource, 0, 0, SRCCOPY);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 255));
  // The black set between save and restore must be undone, or the text below would not be blue.
  SaveDC(dc);
  SetTextColor(dc, RGB(0, 0, 0));
  RestoreDC(dc, -1);
  TextOutW(dc, 2, 2, u"ab", 2);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// Row by row, so two canvases of the same size can be compared with one ==.
std::vector<COLORREF> Pixels(const Canvas& c, int w, int h) {
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(c.At(x, y));
  return out;
}

class Metafiles : public qv::gdi::testing::SyntheticFonts {};

}  // namespace

TEST_F(Metafiles, RecordedWrittenReadBackAndPlayedLikeDirectDrawing) {
  Canvas source(3, 2);
  SetPixel(source.dc, 0, 0, RGB(200, 100, 50));
  SetPixel(source.dc, 2, 1, RGB(0, 0, 0));

  Canvas direct(20, 10);
  // DrawPicture sets only the window side of the mapping. The mode and viewport belong to the
  // target and are set the same way for the played canvas.
  SetMapMode(direct.dc, MM_ANISOTROPIC);
  SetViewportExtEx(direct.dc, 20, 10, nullptr);
  DrawPicture(direct.dc, source.dc);
  SetMapMode(direct.dc, MM_TEXT);

  HDC meta = CreateMetaFileW(nullptr);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(GetObjectType(meta), DWORD(OBJ_METADC));
  DrawPicture(meta, source.dc);
  HMETAFILE recorded = CloseMetaFile(meta);
  ASSERT_NE(recorded, nullptr);

  // Without a buffer the call returns the size needed. 18 bytes would be the header alone.
  UINT size = GetMetaFileBitsEx(recorded, 0, nullptr);
  ASSERT_GT(size, 18u);
  std::vector<BYTE> bits(size);
  EXPECT_EQ(GetMetaFileBitsEx(recorded, size, bits.data()), size);
  EXPECT_EQ(bits[0], 1);         // memory metafile
  EXPECT_EQ(bits[2], 9);         // header words
  EXPECT_EQ(bits[size - 4], 0);  // the end record: 3 words, function 0
  EXPECT_EQ(bits[size - 6], 3);
  // The window extent record the engine parses: function 0x020C with y then x.
  bool extent = false;
  // Steps through words, not records, starting after the 18-byte header. A match reads 5, 0,
  // 0x020C, 10, 20: a two-word size, the function, then y and x.
  for (UINT i = 18; i + 10 <= size; i += 2)
    if (bits[i] == 5 && bits[i + 4] == 0x0C && bits[i + 5] == 0x02 && bits[i + 6] == 10 && bits[i + 8] == 20)
      extent = true;
  EXPECT_TRUE(extent);
  DeleteMetaFile(recorded);

  HMETAFILE read = SetMetaFileBitsEx(size, bits.data());
  ASSERT_NE(read, nullptr);
  HMETAFILE copy = CopyMetaFileW(read, nullptr);
  // The source goes before playback, so the copy has to hold its own records.
  DeleteMetaFile(read);

  Canvas played(20, 10);
  SetMapMode(played.dc, MM_ANISOTROPIC);
  SetViewportExtEx(played.dc, 20, 10, nullptr);
  EXPECT_TRUE(PlayMetaFile(played.dc, copy));
  SIZE ext;
  GetWindowExtEx(played.dc, &ext);
  EXPECT_EQ(ext.cx, 1);  // playback leaves the DC's own state
  SetMapMode(played.dc, MM_TEXT);
  EXPECT_EQ(Pixels(played, 20, 10), Pixels(direct, 20, 10));
  EXPECT_EQ(played.At(13, 6), RGB(255, 255, 255));
  // Source pixel (2,1) lands at 12 + 2, 6 + 1.
  EXPECT_EQ(played.At(14, 7), RGB(0, 0, 0));
  EXPECT_EQ(played.At(1, 1), RGB(255, 0, 0));
  // The records set blue text, yet the DC has its default black again.
  EXPECT_EQ(GetTextColor(played.dc), 0u);
  DeleteMetaFile(copy);
}

TEST_F(Metafiles, MalformedBitsAreRefusedOrEndPlayback) {
  HDC meta = CreateMetaFileW(nullptr);
  Rectangle(meta, 0, 0, 4, 4);
  LineTo(meta, 3, 3);
  HMETAFILE mf = CloseMetaFile(meta);
  std::vector<BYTE> bits(GetMetaFileBitsEx(mf, 0, nullptr));
  GetMetaFileBitsEx(mf, UINT(bits.size()), bits.data());
  DeleteMetaFile(mf);

  EXPECT_EQ(SetMetaFileBitsEx(10, bits.data()), nullptr);                     // shorter than a header
  // The header states the total size in words, so dropping two bytes leaves it one word too large.
  EXPECT_EQ(SetMetaFileBitsEx(UINT(bits.size() - 2), bits.data()), nullptr);  // size beyond the data
  std::vector<BYTE> badHeader = bits;
  // The header is 9 words long and another value is refused.
  badHeader[2] = 7;
  EXPECT_EQ(SetMetaFileBitsEx(UINT(badHeader.size()), badHeader.data()), nullptr);

  struct Case {
    size_t offset;
    BYTE value;
  } cases[] = {{18, 0xFF}, {19, 0xFF}, {18, 2}, {18, 0}};  // first record's size: huge, huge, too small, zero
  // Damage inside a record does not stop the handle from being made; it shows when playback
  // reaches the record. A size below 3 words cannot hold even the size and function, and a zero
  // size would give no way to step to the next record.
  for (const Case& k : cases) {
    std::vector<BYTE> broken = bits;
    broken[k.offset] = k.value;
    if (k.value == 0) broken[19] = 0;
    HMETAFILE h = SetMetaFileBitsEx(UINT(broken.size()), broken.data());
    ASSERT_NE(h, nullptr);
    Canvas c(4, 4);
    EXPECT_FALSE(PlayMetaFile(c.dc, h));
    DeleteMetaFile(h);
  }
  // A polygon whose point count runs past its record.
  std::vector<BYTE> poly(18, 0);
  BYTE header[18] = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(poly.data(), header, 18);
  // Five words: the size, function 0x0324, a count of 200 and a single word of data, less than one
  // point.
  BYTE record[] = {5, 0, 0, 0, 0x24, 0x03, 200, 0, 1, 0};
  poly.insert(poly.end(), record, record + sizeof(record));
  BYTE end[] = {3, 0, 0, 0, 0, 0};
  poly.insert(poly.end(), end, end + sizeof(end));
  // Total size in words: 18 + 10 + 6 bytes make 17.
  poly[6] = BYTE(poly.size() / 2);
  HMETAFILE h = SetMetaFileBitsEx(UINT(poly.size()), poly.data());
  ASSERT_NE(h, nullptr);
  Canvas c(4, 4);
  EXPECT_FALSE(PlayMetaFile(c.dc, h));
  DeleteMetaFile(h);
}

TEST_F(Metafiles, PlaybackRestoresOnlyWhatItSaved) {
  HDC meta = CreateMetaFileW(nullptr);
  RestoreDC(meta, 1);  // recorded even without a matching save
  SaveDC(meta);
  SetTextColor(meta, RGB(9, 9, 9));
  RestoreDC(meta, -1);
  HMETAFILE mf = CloseMetaFile(meta);
  Canvas c(2, 2);
  SetTextColor(c.dc, RGB(1, 1, 1));
  // The first save on a new DC is level 1, the very level the stray recorded restore names.
  // Playback must not pop it.
  int mine = SaveDC(c.dc);
  SetTextColor(c.dc, RGB(2, 2, 2));
  EXPECT_TRUE(PlayMetaFile(c.dc, mf));
  // The recorded colour 9,9,9 is gone too, and the caller's current colour stands.
  EXPECT_EQ(GetTextColor(c.dc), RGB(2, 2, 2));
  EXPECT_TRUE(RestoreDC(c.dc, mine));  // the caller's saved state is still there
  EXPECT_EQ(GetTextColor(c.dc), RGB(1, 1, 1));
  DeleteMetaFile(mf);
}

TEST_F(Metafiles, DiskMetafilesKeepTheSameRecords) {
  qv::test::TempFolder temp;
  std::string folder = temp.Path().string() + "/";
  // The API takes Windows paths in UTF-16, while the stream below opens the host path.
  std::u16string first = qv::paths::ToWindows(folder + "qv-picture.wmf");
  std::u16string second = qv::paths::ToWindows(folder + "qv-copy.wmf");
  HDC meta = CreateMetaFileW(first.c_str());
  Rectangle(meta, 0, 0, 5, 5);
  HMETAFILE mf = CloseMetaFile(meta);
  ASSERT_NE(mf, nullptr);
  HMETAFILE copy = CopyMetaFileW(mf, second.c_str());
  ASSERT_NE(copy, nullptr);
  for (const std::string& name : {folder + "qv-picture.wmf", folder + "qv-copy.wmf"}) {
    std::ifstream in(name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file holds exactly as many bytes as the handle reports for its records.
    ASSERT_EQ(bytes.size(), GetMetaFileBitsEx(mf, 0, nullptr)) << name;
    EXPECT_EQ(bytes[0], 2);  // a disk metafile
    std::remove(name.c_str());
  }
  DeleteMetaFile(mf);
  DeleteMetaFile(copy);
}

namespace {

// Bits of a metafile made of the given records (function, 16-bit parameters).
std::vector<BYTE> Build(const std::vector<std::pair<WORD, std::vector<uint16_t>>>& records) {
  // Header words: memory type, header length 9, version 0x300, size in two words filled in below,
  // 4 object slots, then fields left at zero.
  std::vector<uint16_t> words = {1, 9, 0x300, 0, 0, 4, 0, 0, 0};
  for (auto& [function, params] : records) {
    // The size counts its own two words and the function, so a record without parameters has size
    // 3.
    uint32_t size = uint32_t(3 + params.size());
    words.push_back(uint16_t(size));
    words.push_back(uint16_t(size >> 16));
    words.push_back(function);
    words.insert(words.end(), params.begin(), params.end());
  }
  words.insert(words.end(), {3, 0, 0});
  // Known only now that the end record is in. Just the low word is set, so the total must stay
  // below 65536 words.
  words[3] = uint16_t(words.size());
  std::vector<BYTE> bytes;
  for (uint16_t w : words) {
    // Low byte first, as the format stores words.
    bytes.push_back(BYTE(w));
    bytes.push_back(BYTE(w >> 8));
  }
  return bytes;
}

}  // namespace

TEST_F(Metafiles, EveryObjectRecordTakesASlot) {
  // A 2x1 monochrome DIB pattern: black, white.
  std::vector<uint16_t> pattern = {5, 0};  // style BS_DIBPATTERNPT, DIB_RGB_COLORS
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  // Header, two 4-byte colours and one row padded to 4 bytes. The total of 52 is even, so the loop
  // below packs it into words with no byte left over.
  std::vector<BYTE> dib(sizeof(header) + 8 + 4, 0);
  std::memcpy(dib.data(), &header, sizeof(header));
  BYTE colours[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::memcpy(dib.data() + sizeof(header), colours, 8);
  dib[sizeof(header) + 8] = 0x40;
  for (size_t i = 0; i < dib.size(); i += 2) pattern.push_back(uint16_t(dib[i] | dib[i + 1] << 8));
  // Objects take the lowest free slot. Were the region not counted, selecting 1 would pick the
  // brush and 2 would find nothing. Parameters run last to first: {3, 0} moves to x 0, y 3, and
  // the final record holds the raster code low word first, then height 1, width 4, y 0, x 0.
  std::vector<BYTE> bits = Build({
      {0x06FF, {0, 6, 0, 0, 0, 0, 0, 0, 0, 4, 4}},  // region: slot 0
      {0x02FA, {0, 1, 0, 0x00FF, 0}},               // red pen: slot 1
      {0x0142, pattern},                            // pattern brush: slot 2
      {0x012D, {1}},
      {0x012D, {2}},
      {0x0214, {3, 0}},
      {0x0213, {3, 4}},
      {0x061D, {0x0021, 0x00F0, 1, 4, 0, 0}},  // PATCOPY row 0
  });
  HMETAFILE mf = SetMetaFileBitsEx(UINT(bits.size()), bits.data());
  ASSERT_NE(mf, nullptr);
  Canvas c(4, 4);
  EXPECT_TRUE(PlayMetaFile(c.dc, mf));
  EXPECT_EQ(c.At(0, 3), RGB(255, 0, 0));
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(1, 0), RGB(255, 255, 255));
  // The pattern is two pixels wide, so x = 2 starts over with black.
  EXPECT_EQ(c.At(2, 0), RGB(0, 0, 0));
  DeleteMetaFile(mf);
}
