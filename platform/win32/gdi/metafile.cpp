// 16-bit Windows metafiles: recording the calls drawn into a metafile DC, the bits (in memory,
// or written to a disk metafile), and playback of the record subset pictures use. Playback reads
// only inside the bits: a malformed record ends it.
#include "internal.h"
#include "win32/files.h"
#include "win32/strings.h"
#include "window_surface.h"

#include <cstring>
#include <fstream>

namespace qv::gdi {
namespace {

// Turns drawing calls on a metafile DC into a stream of 16-bit records, and such a stream back
// into drawing calls. While a DC carries a recorder, the Meta functions append to its record list;
// CloseMetaFile wraps that list in a header and an end record, drops the DC and stores the bytes
// behind a new handle. PlayMetaFile copies those bytes for a Player, which walks the records in
// order and rebuilds the objects in its own slot table. Recorder and player must both give out
// slots lowest free first, because select and delete records name an object by slot number alone.
constexpr WORD kHeaderWords = 9;

// Low word first: 0x00CC0020 is stored as 0x0020, then 0x00CC. Player::U32 joins them in the same
// order.
void Push32(std::vector<uint16_t>& w, uint32_t v) {
  w.push_back(uint16_t(v));
  w.push_back(uint16_t(v >> 16));
}

// The size counts words and includes the three in front of the parameters: two for the size
// itself, one for the function. A record with one parameter has size 4. The largest size is kept
// because the header has to state it.
void Append(MetaRecorder& m, WORD function, const std::vector<uint16_t>& params) {
  uint32_t size = uint32_t(3 + params.size());
  Push32(m.records, size);
  m.records.push_back(function);
  m.records.insert(m.records.end(), params.begin(), params.end());
  m.maxRecord = std::max(m.maxRecord, size);
}

// Builds the parameter words that recreate the object on playback. For an unknown handle or a type
// without a creation record, *function stays untouched, and MetaSelect reads the 0 it put there as
// "cannot be recorded".
std::vector<uint16_t> CreateRecord(HGDIOBJ object, WORD* function) {
  std::vector<uint16_t> w;
  Object* obj = FindObject(object);
  if (!obj) return w;
  switch (obj->type) {
    case OBJ_PEN: {
      const LOGPEN& p = static_cast<PenObj*>(obj)->pen;
      *function = 0x02FA;
      // Both halves of the width are written, though y carries no width, so that the colour lands
      // at word 3, where playback looks for it.
      w = {uint16_t(p.lopnStyle), uint16_t(p.lopnWidth.x), uint16_t(p.lopnWidth.y)};
      Push32(w, p.lopnColor);
      break;
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<BrushObj*>(obj);
      *function = 0x02FC;
      // A pattern brush refers to its bitmap by handle, which means nothing in a stored record, so
      // it is written as a solid brush in its lbColor.
      UINT style = b->brush.lbStyle == BS_PATTERN ? BS_SOLID : b->brush.lbStyle;
      w = {uint16_t(style)};
      // The system colour is looked up now: the record carries the colour of this moment, not the
      // index.
      Push32(w, b->sysColour >= 0 ? SysColour(b->sysColour) : b->brush.lbColor);
      w.push_back(uint16_t(b->brush.lbHatch));
      break;
    }
    case OBJ_FONT: {
      const LOGFONTW& f = static_cast<FontObj*>(obj)->font;
      *function = 0x02FB;
      // Keeping the low 16 bits preserves small negative values: a height of -13 becomes 0xFFF3,
      // which P reads back as -13.
      for (LONG v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight}) w.push_back(uint16_t(v));
      // Byte fields go two to a word with the earlier one in the low byte, so italic and underline
      // both set to 1 give 0x0101.
      w.push_back(uint16_t(f.lfItalic | f.lfUnderline << 8));
      w.push_back(uint16_t(f.lfStrikeOut | f.lfCharSet << 8));
      w.push_back(uint16_t(f.lfOutPrecision | f.lfClipPrecision << 8));
      w.push_back(uint16_t(f.lfQuality | f.lfPitchAndFamily << 8));
      // The name is written at full length, zeros included, two characters to a word. The record
      // has one byte per character, so anything above 255 turns into a question mark.
      for (int i = 0; i < LF_FACESIZE; i += 2) {
        auto ch = [&](int k) { return uint16_t(f.lfFaceName[k] < 256 ? f.lfFaceName[k] : '?'); };
        w.push_back(uint16_t(ch(i) | ch(i + 1) << 8));
      }
      break;
    }
    case OBJ_PAL: {
      auto* p = static_cast<PaletteObj*>(obj);
      *function = 0x00F7;
      // The version comes first and the entry count second; playback takes the count from word 1.
      w = {0x300, uint16_t(p->entries.size())};
      for (const PALETTEENTRY& e : p->entries) {
        w.push_back(uint16_t(e.peRed | e.peGreen << 8));
        w.push_back(uint16_t(e.peBlue | e.peFlags << 8));
      }
      break;
    }
    default: break;
  }
  return w;
}

}  // namespace

// Callers pass the parameters in record order, which for most calls is the reverse of the argument
// order. Each is cut to its low 16 bits, so -1 is stored as 0xFFFF.
void Meta(Dc& dc, WORD function, std::initializer_list<int> params) {
  std::vector<uint16_t> words;
  for (int p : params) words.push_back(uint16_t(p));
  MetaWords(dc, function, words);
}

// Does nothing on a DC without a recorder, so drawing code can call it without asking first.
void MetaWords(Dc& dc, WORD function, const std::vector<uint16_t>& params) {
  if (dc.meta) Append(*dc.meta, function, params);
}

// Selecting an object records its creation into the lowest free slot, then the selection.
void MetaSelect(Dc& dc, HGDIOBJ object) {
  // The DC must have a recorder; SelectObject tests for one before calling.
  MetaRecorder& m = *dc.meta;
  // An object already in the table keeps its slot: selecting the same pen twice writes one
  // creation record and two selections.
  size_t slot = 0;
  while (slot < m.slots.size() && m.slots[slot] != object) ++slot;
  if (slot == m.slots.size()) {
    WORD function = 0;
    std::vector<uint16_t> create = CreateRecord(object, &function);
    // Leaves before a slot is taken. A slot without a creation record would put the numbers here
    // out of step with those on playback.
    if (!function) return;
    // The same search as Player::Keep. With slots {A, empty, B} a new object gets number 1 on both
    // sides.
    slot = 0;
    while (slot < m.slots.size() && m.slots[slot]) ++slot;
    if (slot == m.slots.size()) m.slots.push_back(nullptr);
    m.slots[slot] = object;
    Append(m, function, create);
  }
  // Palettes have a select record of their own; the other recordable types share one.
  Append(m, FindObject(object)->type == OBJ_PAL ? 0x0234 : 0x012D, {uint16_t(slot)});
}

// Has to run while the handle still stands for the object. The delete record makes playback free
// its slot at the same point in the stream, so the next creation gets the same number on both
// sides.
void MetaForget(HGDIOBJ object) {
  ForEachDc([&](Dc& dc) {
    // Leaves the lambda for this DC alone; the walk goes on with the next one.
    if (!dc.meta) return;
    for (size_t i = 0; i < dc.meta->slots.size(); ++i)
      if (dc.meta->slots[i] == object) {
        Append(*dc.meta, 0x01F0, {uint16_t(i)});
        dc.meta->slots[i] = nullptr;
      }
  });
}

// Stores the source pixels inside the record as a 24-bit DIB, so playback needs nothing from the
// source surface. The source rectangle is first cut to the surface, and if nothing is left no
// record is written.
void MetaBlt(Dc& dc, int x, int y, int width, int height, const Surface& src, const RECT& srcRect, DWORD rop) {
  RECT r = Intersect(srcRect, RECT{0, 0, src.width, src.height});
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  std::vector<uint16_t> words;
  Push32(words, rop);
  // The StretchBlt arguments in reverse. The source offset is 0, 0 because the embedded bitmap
  // holds just the part that was cut out.
  for (int v : {h, w, 0, 0, height, width, y, x}) words.push_back(uint16_t(v));
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 24;
  // DIB rows are padded to a multiple of four bytes: 5 pixels are 120 bits, (120 + 31) / 32 is 4,
  // so the row takes 16 bytes.
  size_t stride = ((size_t(w) * 24 + 31) / 32) * 4;
  header.biSizeImage = DWORD(stride * size_t(h));
  std::vector<uint8_t> bytes(sizeof(header) + header.biSizeImage, 0);
  std::memcpy(bytes.data(), &header, sizeof(header));
  for (int line = 0; line < h; ++line) {
    uint8_t* row = bytes.data() + sizeof(header) + size_t(line) * stride;
    for (int i = 0; i < w; ++i) {
      uint32_t p = src.At(r.left + i, r.bottom - 1 - line);
      // A 24-bit DIB stores blue, green, red, and the surface pixel has blue in its low byte.
      row[3 * i] = uint8_t(p);
      row[3 * i + 1] = uint8_t(p >> 8);
      row[3 * i + 2] = uint8_t(p >> 16);
    }
  }
  // The byte count is even, a 40-byte header plus rows in multiples of four, so bytes[i + 1] stays
  // inside the buffer.
  for (size_t i = 0; i < bytes.size(); i += 2) words.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
  Append(*dc.meta, 0x0B41, words);
}

namespace {

// Puts the header in front of the records and the end record behind them. The total is in words:
// an empty recording has 9 + 0 + 3 = 12, or 24 bytes.
std::vector<uint8_t> FinishBits(const MetaRecorder& m) {
  std::vector<uint16_t> words = {1, kHeaderWords, 0x0300};
  uint32_t total = uint32_t(kHeaderWords + m.records.size() + 3);
  Push32(words, total);
  // MetaForget blanks a slot without erasing it, so this is the highest number of slots needed at
  // once, not the number in use now.
  words.push_back(uint16_t(m.slots.size()));
  Push32(words, m.maxRecord);
  words.push_back(0);
  words.insert(words.end(), m.records.begin(), m.records.end());
  // The end record: size 3, function 0. Player::Run reports success only after meeting it.
  Push32(words, 3);
  words.push_back(0);
  std::vector<uint8_t> bytes(words.size() * 2);
  for (size_t i = 0; i < words.size(); ++i) {
    // Splitting the words by hand keeps the low byte first whatever the byte order of the machine.
    bytes[2 * i] = uint8_t(words[i]);
    bytes[2 * i + 1] = uint8_t(words[i] >> 8);
  }
  return bytes;
}

// The bits are well formed enough to keep: a header of nine words and a size inside the data.
size_t ValidSize(const BYTE* bits, size_t size) {
  if (!bits || size < kHeaderWords * 2) return 0;
  auto word = [&](size_t i) { return uint16_t(bits[2 * i] | bits[2 * i + 1] << 8); };
  if ((word(0) != 1 && word(0) != 2) || word(1) != kHeaderWords || (word(2) != 0x0300 && word(2) != 0x0100)) return 0;
  // The header gives the length in words and the result is in bytes. With 12 words declared in a
  // 30-byte buffer the result is 24, and the caller drops the rest; the same 12 words in 20 bytes
  // are refused.
  size_t words = size_t(word(3)) | size_t(word(4)) << 16;
  if (words < kHeaderWords || words * 2 > size) return 0;
  return words * 2;
}

// A disk metafile: the same bits with type 2, written to the file the Windows path names.
bool WriteDiskMetafile(std::vector<uint8_t> bits, LPCWSTR file) {
  std::string path = paths::ToPosix(std::u16string_view(file, text::Length(file)));
  if (path.empty() || bits.size() < 2) return false;
  // The vector was passed by value, so the caller's copy keeps the type for a metafile in memory.
  bits[0] = 2;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bits.data()), std::streamsize(bits.size()));
  // A failed open or write leaves the stream in a failed state, so this one test covers both.
  return bool(out.flush());
}

// Takes over the bytes; the handle stays valid until DeleteMetaFile.
HMETAFILE AddMetafile(std::vector<uint8_t> bits) {
  auto m = std::make_unique<MetafileObj>();
  m->bits = std::move(bits);
  return HMETAFILE(AddObject(std::move(m)));
}

// Playback of one metafile: records are read through a bounded cursor.
class Player {
 public:
  // The bytes are held by reference and must outlive the player; PlayMetaFile keeps them in a
  // local.
  Player(HDC dc, const std::vector<uint8_t>& bits) : dc_(dc), bits_(bits) {}
  bool Run();

 private:
  HDC dc_;
  const std::vector<uint8_t>& bits_;
  // Handles by slot number, null where a slot is free. Run deletes what is left when the play
  // ends.
  std::vector<HGDIOBJ> objects_;
  size_t at_ = 0, end_ = 0;  // current record's parameters, in bytes
  // Once cleared it is not set again, and Run stops after the record in which that happened.
  bool ok_ = true;

  size_t Count() const { return (end_ - at_) / 2; }
  // A parameter past the end of the record reads as 0 and clears ok_. The record's case keeps
  // running, so where a made-up 0 would do harm the case must test ok_ before it acts.
  int16_t P(size_t i) {
    if (at_ + 2 * i + 2 > end_) {
      ok_ = false;
      return 0;
    }
    return int16_t(bits_[at_ + 2 * i] | bits_[at_ + 2 * i + 1] << 8);
  }
  uint16_t U(size_t i) { return uint16_t(P(i)); }
  uint32_t U32(size_t i) { return uint32_t(U(i)) | uint32_t(U(i + 1)) << 16; }
  // A start beyond the record is pulled back to its end with nothing available, so the pointer
  // stays within the bits.
  const uint8_t* Bytes(size_t wordIndex, size_t* available) const {
    size_t start = at_ + 2 * wordIndex;
    *available = start <= end_ ? end_ - start : 0;
    return bits_.data() + std::min(start, end_);
  }
  // Takes the lowest free slot, as MetaSelect does. Any other choice would make later select
  // records pick the wrong object.
  void Keep(HGDIOBJ object) {
    size_t slot = 0;
    while (slot < objects_.size() && objects_[slot]) ++slot;
    if (slot == objects_.size()) objects_.push_back(nullptr);
    objects_[slot] = object;
  }
  // The number comes from the record and may exceed the table; that gives null, like a free slot.
  HGDIOBJ Slot(size_t i) { return i < objects_.size() ? objects_[i] : nullptr; }
  // Each byte becomes one UTF-16 unit with the same value; no code page is applied. The count is
  // in bytes and is checked against the record before anything is read.
  std::u16string Text(size_t wordIndex, size_t count) {
    size_t available;
    const uint8_t* b = Bytes(wordIndex, &available);
    if (count > available) {
      ok_ = false;
      return {};
    }
    return std::u16string(b, b + count);
  }
  // Points are stored x first, unlike the y-first order of most records. The loop ends at the
  // first failed read, so a large count in a short record does not grow the list any further.
  void Points(size_t first, size_t count, std::vector<POINT>& out) {
    for (size_t i = 0; i < count && ok_; ++i) out.push_back(POINT{P(first + 2 * i), P(first + 2 * i + 1)});
  }
  // The metafile restores only what it saved itself, never the caller's states.
  void Restore(int which) {
    // A negative number counts back from the newest state, a positive one is a level starting at
    // 1. If the caller had saved nothing, base_ is 1: with depth 1, -1 gives target 0 and is
    // ignored; after a recorded save the depth is 2, the target 1, and the restore goes ahead.
    int depth = int(FindDc(dc_)->saved.size());
    int target = which < 0 ? depth + which : which - 1;
    if (target >= base_) RestoreDC(dc_, which);
  }
  // The packed DIB at a word, copied out of the record; none where it runs past the record's end,
  // which stops the play.
  const BITMAPINFO* CopyDib(size_t wordIndex, std::vector<uint8_t>& copy) {
    size_t available;
    const uint8_t* dib = Bytes(wordIndex, &available);
    size_t total = DibTotalSize(dib, available);
    if (!total) {
      ok_ = false;
      return nullptr;
    }
    // The returned pointer points into copy, so the caller has to keep that vector for as long as
    // it uses the header or pixels.
    copy.assign(dib, dib + total);
    return reinterpret_cast<const BITMAPINFO*>(copy.data());
  }
  int base_ = 0;  // states below this index are the caller's
  void Dib(size_t wordIndex, int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop, bool topDownSource);
  void Play(WORD function);
};

void Player::Dib(size_t wordIndex, int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop,
                 bool topDownSource) {
  std::vector<uint8_t> copy;
  const BITMAPINFO* info = CopyDib(wordIndex, copy);
  if (!info) return;
  size_t header = DibHeaderSize(info);
  if (topDownSource) {
    // The older core header keeps its height in a different field, so the header size decides
    // which one to read.
    LONG height = info->bmiHeader.biSize == sizeof(BITMAPCOREHEADER)
                      ? reinterpret_cast<const BITMAPCOREHEADER*>(copy.data())->bcHeight
                      : std::abs(info->bmiHeader.biHeight);
    // StretchDIBits counts source rows from the bottom, these records from the top. In a bitmap
    // 100 high, 20 rows starting at 10 become sy = 100 - 10 - 20 = 70.
    sy = height - sy - sh;
  }
  StretchDIBits(dc_, x, y, w, h, sx, sy, sw, sh, copy.data() + header, info, DIB_RGB_COLORS, rop);
}

// Carries out one record through the ordinary GDI calls. Parameters are mostly stored last
// argument first, which is why x and y appear as P(1), P(0) and a box as P(3) down to P(0).
void Player::Play(WORD function) {
  switch (function) {
    case 0x001E: SaveDC(dc_); break;
    case 0x0127: Restore(P(0)); break;
    case 0x0201: SetBkColor(dc_, U32(0)); break;
    case 0x0209: SetTextColor(dc_, U32(0)); break;
    case 0x0102: SetBkMode(dc_, P(0)); break;
    case 0x0103: SetMapMode(dc_, P(0)); break;
    case 0x0104: SetROP2(dc_, P(0)); break;
    case 0x0106: SetPolyFillMode(dc_, P(0)); break;
    case 0x0107: SetStretchBltMode(dc_, P(0)); break;
    case 0x0108: SetTextCharacterExtra(dc_, P(0)); break;
    case 0x012E: SetTextAlign(dc_, U(0)); break;
    case 0x020B: SetWindowOrgEx(dc_, P(1), P(0), nullptr); break;
    case 0x020C: SetWindowExtEx(dc_, P(1), P(0), nullptr); break;
    case 0x020D: SetViewportOrgEx(dc_, P(1), P(0), nullptr); break;
    case 0x020E: SetViewportExtEx(dc_, P(1), P(0), nullptr); break;
    case 0x020F: OffsetWindowOrgEx(dc_, P(1), P(0), nullptr); break;
    case 0x0211: OffsetViewportOrgEx(dc_, P(1), P(0), nullptr); break;
    case 0x0213: LineTo(dc_, P(1), P(0)); break;
    case 0x0214: MoveToEx(dc_, P(1), P(0), nullptr); break;
    case 0x0415: ExcludeClipRect(dc_, P(3), P(2), P(1), P(0)); break;
    case 0x0416: IntersectClipRect(dc_, P(3), P(2), P(1), P(0)); break;
    case 0x0418: Ellipse(dc_, P(3), P(2), P(1), P(0)); break;
    case 0x041B: Rectangle(dc_, P(3), P(2), P(1), P(0)); break;
    case 0x041F: SetPixel(dc_, P(3), P(2), U32(0)); break;
    case 0x061D: PatBlt(dc_, P(5), P(4), P(3), P(2), U32(0)); break;
    case 0x0324:
    case 0x0325: {
      std::vector<POINT> pts;
      Points(1, U(0), pts);
      // Without this test a shape cut off by the end of the record would be drawn with a made-up
      // corner.
      if (!ok_) return;
      if (function == 0x0324) Polygon(dc_, pts.data(), int(pts.size()));
      else Polyline(dc_, pts.data(), int(pts.size()));
      break;
    }
    case 0x0538: {
      // The layout is the number of polygons, one point count for each, then the points in a
      // single run. With two polygons the points start at word 3.
      size_t polygons = U(0), total = 0;
      std::vector<INT> counts;
      for (size_t i = 0; i < polygons && ok_; ++i) {
        counts.push_back(U(1 + i));
        total += size_t(counts.back());
      }
      std::vector<POINT> pts;
      Points(1 + polygons, total, pts);
      if (ok_) PolyPolygon(dc_, pts.data(), counts.data(), int(polygons));
      break;
    }
    case 0x0521: {
      // The string is padded to whole words: 5 characters fill 3, so y is at word 4 and x at word
      // 5.
      size_t count = U(0), words = (count + 1) / 2;
      std::u16string text = Text(1, count);
      int y = P(1 + words), x = P(2 + words);
      if (ok_) TextOutW(dc_, x, y, text.data(), int(count));
      break;
    }
    case 0x0A32: {
      int y = P(0), x = P(1);
      size_t count = U(2);
      UINT options = U(3);
      size_t next = 4;
      RECT rect{}, *rp = nullptr;
      // The rectangle is present only if one of these options asks for it; the text then starts at
      // word 8 instead of 4.
      if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        rect = RECT{P(4), P(5), P(6), P(7)};
        rp = &rect;
        next = 8;
      }
      std::u16string text = Text(next, count);
      next += (count + 1) / 2;
      std::vector<INT> dx;
      // Character advances are optional and taken only when there is one for each character. For 5
      // characters without a rectangle the text fills words 4 to 6, so the record needs 12 words.
      if (Count() >= next + count)
        for (size_t i = 0; i < count; ++i) dx.push_back(P(next + i));
      if (ok_) ExtTextOutW(dc_, x, y, options, rp, text.data(), UINT(count), dx.empty() ? nullptr : dx.data());
      break;
    }
    case 0x02FA: {
      LOGPEN pen{U(0), POINT{P(1), P(2)}, U32(3)};
      if (ok_) Keep(CreatePenIndirect(&pen));
      break;
    }
    case 0x02FC: {
      LOGBRUSH brush{U(0), U32(1), U(3)};
      if (!ok_) return;
      // Other styles become solid. For BS_PATTERN, CreateBrushIndirect would take lbHatch as a
      // bitmap handle, and here it is just a number out of the record.
      if (brush.lbStyle != BS_SOLID && brush.lbStyle != BS_NULL && brush.lbStyle != BS_HATCHED)
        brush.lbStyle = BS_SOLID;
      Keep(CreateBrushIndirect(&brush));
      break;
    }
    case 0x02FB: {
      LOGFONTW f{P(0),
                 P(1),
                 P(2),
                 P(3),
                 P(4),
                 BYTE(U(5)),
                 BYTE(U(5) >> 8),
                 BYTE(U(6)),
                 BYTE(U(6) >> 8),
                 BYTE(U(7)),
                 BYTE(U(7) >> 8),
                 BYTE(U(8)),
                 BYTE(U(8) >> 8),
                 {}};
      size_t available;
      const uint8_t* face = Bytes(9, &available);
      // The name ends at a zero byte, at the end of the record or after LF_FACESIZE - 1
      // characters; the zeroed array supplies the terminator.
      for (size_t i = 0; i < std::min<size_t>(available, LF_FACESIZE - 1) && face[i]; ++i) f.lfFaceName[i] = face[i];
      if (ok_) Keep(CreateFontIndirectW(&f));
      break;
    }
    case 0x00F7: {
      size_t count = U(1);
      // Two words for version and count, then two for each entry. Checking here means the reads
      // below cannot run out, and an empty palette is refused.
      if (Count() < 2 + 2 * count || !count) {
        ok_ = false;
        return;
      }
      // Four bytes for version and count and four per entry, so 16 entries take 68 bytes.
      std::vector<uint8_t> raw(4 + 4 * count);
      LOGPALETTE* pal = reinterpret_cast<LOGPALETTE*>(raw.data());
      pal->palVersion = 0x300;
      pal->palNumEntries = WORD(count);
      for (size_t i = 0; i < count; ++i) {
        PALETTEENTRY e{BYTE(U(2 + 2 * i)), BYTE(U(2 + 2 * i) >> 8), BYTE(U(3 + 2 * i)), BYTE(U(3 + 2 * i) >> 8)};
        std::memcpy(raw.data() + 4 + 4 * i, &e, 4);
      }
      Keep(CreatePalette(pal));
      break;
    }
    case 0x0142: {  // DIBCREATEPATTERNBRUSH: a pattern from the DIB after style and usage
      size_t available;
      const uint8_t* dib = Bytes(2, &available);
      HBITMAP pattern = BitmapFromPackedDib(dib, available, false);
      // A slot is filled even if the DIB cannot be used, so later numbers still match. Deleting
      // the stock brush afterwards does no harm, since DeleteObject leaves stock objects in place.
      Keep(pattern ? HGDIOBJ(CreatePatternBrush(pattern)) : GetStockObject(BLACK_BRUSH));
      // The pattern brush has a surface of its own, so the bitmap is no longer needed.
      if (pattern) DeleteObject(pattern);
      break;
    }
    case 0x01F9:  // CREATEPATTERNBRUSH of a device-dependent bitmap: kept as a slot, drawn black
      Keep(GetStockObject(BLACK_BRUSH));
      break;
    case 0x06FF: {  // CREATEREGION: its bounding rectangle
      RECT box{P(7), P(8), P(9), P(10)};
      if (ok_) Keep(CreateRectRgnIndirect(&box));
      break;
    }
    case 0x012C: SelectClipRgn(dc_, HRGN(Slot(U(0)))); break;
    case 0x012D:
      if (HGDIOBJ h = Slot(U(0))) SelectObject(dc_, h);
      break;
    case 0x0234:
      if (HGDIOBJ h = Slot(U(0))) SelectPalette(dc_, HPALETTE(h), FALSE);
      break;
    case 0x0035: RealizePalette(dc_); break;
    case 0x01F0:
      // Emptying the slot matters as much as the deletion: the next creation record expects to
      // find it free.
      if (size_t i = U(0); i < objects_.size() && objects_[i]) {
        DeleteObject(objects_[i]);
        objects_[i] = nullptr;
      }
      break;
    case 0x0B41:  // DIBSTRETCHBLT
      // The raster operation is in words 0 and 1, the source box in 2 to 5, the destination box in
      // 6 to 9 and the DIB from 10 on, as MetaBlt writes them.
      Dib(10, P(9), P(8), P(7), P(6), P(5), P(4), P(3), P(2), U32(0), true);
      break;
    case 0x0940:  // DIBBITBLT
      // Shorter records are passed over without ending the play. There is no scaling, so the
      // destination size serves as the source size too.
      if (Count() > 9) Dib(8, P(7), P(6), P(5), P(4), P(3), P(2), P(5), P(4), U32(0), true);
      break;
    case 0x0F43:  // STRETCHDIB
      // A usage word after the raster operation moves the rest up by one. The source y is passed
      // on without being flipped.
      Dib(11, P(10), P(9), P(8), P(7), P(6), P(5), P(4), P(3), U32(0), false);
      break;
    case 0x0D33: {  // SETDIBTODEV
      std::vector<uint8_t> copy;
      const BITMAPINFO* info = CopyDib(9, copy);
      if (!info) return;
      SetDIBitsToDevice(dc_, P(8), P(7), DWORD(U(6)), DWORD(U(5)), P(4), P(3), U(2), U(1),
                        copy.data() + DibHeaderSize(info), info, U(0));
      break;
    }
    default: break;  // records pictures do not need are passed over
  }
}

// Returns true only if the end record was reached and no record was malformed. What was drawn
// before a failure stays on the DC.
bool Player::Run() {
  size_t headerBytes = kHeaderWords * 2, size = bits_.size();
  size_t pos = headerBytes;
  int saved = SaveDC(dc_);
  // Taken right after the save, so the caller's states and this one lie below the limit that
  // Restore checks.
  base_ = saved;
  bool ended = false;
  while (pos + 6 <= size && ok_) {
    uint32_t words = uint32_t(bits_[pos] | bits_[pos + 1] << 8 | bits_[pos + 2] << 16 | uint32_t(bits_[pos + 3]) << 24);
    WORD function = WORD(bits_[pos + 4] | bits_[pos + 5] << 8);
    // A size of 0 would never advance and a larger one than the data would read past it. Dividing
    // the remaining bytes avoids doubling a size that may be close to the 32-bit limit.
    if (words < 3 || words > (size - pos) / 2) {
      ok_ = false;
      break;
    }
    if (function == 0) {
      ended = true;
      break;
    }
    at_ = pos + 6;
    end_ = pos + size_t(words) * 2;
    Play(function);
    // Continues from the declared size, however many parameters the record's case used.
    pos = end_;
  }
  // Restoring comes before the deletions: it deselects the objects made here, so DeleteObject need
  // not put them on the pending list.
  RestoreDC(dc_, saved);
  for (HGDIOBJ h : objects_)
    if (h) DeleteObject(h);
  return ok_ && ended;
}

}  // namespace

}  // namespace qv::gdi

using namespace qv::gdi;

extern "C" {

QV_EXPORT HDC WINAPI CreateMetaFileW(LPCWSTR file) {
  auto dc = std::make_unique<Dc>();
  // The name is merely noted; nothing is written to disk until CloseMetaFile. Without a name the
  // metafile exists in memory alone.
  if (file) dc->metaFile.assign(file, file + qv::text::Length(file));
  dc->type = DcType::Metafile;
  dc->device = ScreenDevice();
  dc->meta = std::make_unique<MetaRecorder>();
  // A visible region of 67,108,864 units each way, far beyond 16-bit record coordinates, since
  // recording has no real surface to clip to.
  dc->vis = Region::FromRect(RECT{-(1 << 26), -(1 << 26), 1 << 26, 1 << 26});
  return AddDc(std::move(dc));
}

QV_EXPORT HMETAFILE WINAPI CloseMetaFile(HDC hdc) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || !dc->meta) return nullptr;
  // The bits and the file name are copied out first, because RemoveDc destroys the DC and its
  // recorder. The DC is gone even if writing the file then fails.
  std::vector<uint8_t> bits = FinishBits(*dc->meta);
  std::u16string file = dc->metaFile;
  RemoveDc(hdc);
  if (!file.empty() && !WriteDiskMetafile(bits, file.c_str())) return nullptr;
  return AddMetafile(std::move(bits));
}

QV_EXPORT UINT WINAPI GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID bits) {
  std::lock_guard guard(Lock());
  MetafileObj* m = Find<MetafileObj>(metafile, OBJ_METAFILE);
  if (!m) return 0;
  // A null buffer asks for the size. A buffer that is too small gets nothing, not a part, and the
  // result is 0.
  if (!bits) return UINT(m->bits.size());
  if (size < m->bits.size()) return 0;
  std::memcpy(bits, m->bits.data(), m->bits.size());
  return UINT(m->bits.size());
}

QV_EXPORT HMETAFILE WINAPI SetMetaFileBitsEx(UINT size, const BYTE* bits) {
  size_t valid = ValidSize(bits, size);
  if (!valid) return nullptr;
  return AddMetafile(std::vector<uint8_t>(bits, bits + valid));
}

QV_EXPORT HMETAFILE WINAPI CopyMetaFileW(HMETAFILE metafile, LPCWSTR file) {
  std::lock_guard guard(Lock());
  MetafileObj* m = Find<MetafileObj>(metafile, OBJ_METAFILE);
  if (!m || (file && !WriteDiskMetafile(m->bits, file))) return nullptr;
  // The caller gets a new handle with its own copy of the bits, whether or not a file was written
  // too.
  return AddMetafile(m->bits);
}

QV_EXPORT BOOL WINAPI DeleteMetaFile(HMETAFILE metafile) {
  std::lock_guard guard(Lock());
  if (!Find<MetafileObj>(metafile, OBJ_METAFILE)) return FALSE;
  // Removes the object directly, as DeleteObject refuses metafiles.
  RemoveObject(metafile);
  return TRUE;
}

QV_EXPORT BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE metafile) {
  // Held for the whole play. The GDI calls made by the player lock again, which works because the
  // mutex is recursive.
  std::lock_guard guard(Lock());
  MetafileObj* m = Find<MetafileObj>(metafile, OBJ_METAFILE);
  if (!m || !FindDc(hdc)) return FALSE;
  std::vector<uint8_t> bits = m->bits;  // playback may not see the handle change under it
  return Player(hdc, bits).Run();
}

}  // extern "C"
