// The native fragment read from its two blocks into a checked form: every read bounded by its
// block, every count by what remains, every picture by the layer's DIB check.
#include "native_fragment.h"

#include "edit_steps.h"
#include "layout/picture_drawing.h"
#include "store_check.h"

#include <cstring>

namespace richpane {

namespace {

// Turns the two blocks of a fragment into a NativeFragment of copied data, or refuses them. A
// ByteReader walks the format block and a TextReader the characters, and FragmentReader moves both
// in step: header, then lines, then each line's runs with their objects, pictures and fields. The
// first word selects the legacy or the versioned form, and the version then decides record sizes
// and optional parts, so it has to be known before anything that depends on it is read. Any failed
// read ends the whole check, and the result is emptied.
constexpr DWORD Version(DWORD major, DWORD minor) { return major << 16 | minor << 8; }

// Bytes read in order from one block; a read past its end fails the whole read.
class ByteReader {
 public:
  ByteReader(const BYTE* bytes, size_t size) : p_(bytes), size_(size) {}
  bool ok() const { return ok_; }
  size_t Remaining() const { return ok_ ? size_ - at_ : 0; }
  // Failure sticks: once ok_ is false, Remaining() is 0 and later reads fail as well, so a caller
  // may do several reads and test ok() once. With 10 bytes and 8 taken, Take(4) fails without
  // moving on.
  bool Need(size_t n) {
    if (n > Remaining()) ok_ = false;
    return ok_;
  }
  const BYTE* Take(size_t n) {
    if (!Need(n)) return nullptr;
    const BYTE* p = p_ + at_;
    at_ += n;
    return p;
  }
  template <class T>
  T Get() {
    // Stays zero when the read fails, so the value alone does not tell a failure from a stored 0.
    T v{};
    if (const BYTE* p = Take(sizeof v)) std::memcpy(&v, p, sizeof v);
    return v;
  }
  // A value in the low bytes of a 4-byte slot.
  DWORD Slot(size_t width) {
    // All 4 bytes are consumed but only the low width bytes count: 05 00 AA BB with width 2 gives
    // 5, whatever the upper bytes hold.
    DWORD v = 0;
    if (const BYTE* p = Take(4)) std::memcpy(&v, p, width);
    return v;
  }
  // An empty result can mean n was 0 or the read failed; callers tell them apart by ok().
  std::vector<BYTE> Bytes(size_t n) {
    const BYTE* p = Take(n);
    return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>{};
  }
  void Fail() { ok_ = false; }

 private:
  const BYTE* p_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The text block's characters, taken in step with the fragment.
class TextReader {
 public:
  TextReader(const char16_t* chars, size_t count) : p_(chars), count_(count) {}
  bool Take(size_t n, std::u16string* out) {
    // at_ never exceeds count_, so the subtraction cannot wrap, while at_ + n might. A null out
    // just passes the characters over.
    if (n > count_ - at_) return false;
    if (out) out->assign(p_ + at_, n);
    at_ += n;
    return true;
  }

 private:
  const char16_t* p_;
  size_t count_;
  size_t at_ = 0;
};

// Locks a block for the scope; its size is GlobalSize's.
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL block) : block_(block) {
    if (block) p_ = static_cast<const BYTE*>(GlobalLock(block));
    // GlobalSize may report more than was asked for at allocation, so bytes can be left over after
    // a good read; the reader does not insist on reaching the end.
    if (p_) size_ = GlobalSize(block);
  }
  ~LockedBlock() {
    if (p_) GlobalUnlock(block_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  const BYTE* data() const { return p_; }
  size_t size() const { return size_; }

 private:
  HGLOBAL block_;
  const BYTE* p_ = nullptr;
  size_t size_ = 0;
};

// Whether the bytes hold a DIB the layer's check accepts; its size then (else 0).
SIZE_T CheckedSizeOf(const BYTE* bytes, size_t n) {
  // CheckedDibSize wants a global block, so the bytes are copied into one that is freed again on
  // either way out.
  HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE, n);
  void* p = probe ? GlobalLock(probe) : nullptr;
  if (!p) {
    if (probe) GlobalFree(probe);
    return 0;
  }
  std::memcpy(p, bytes, n);
  GlobalUnlock(probe);
  SIZE_T size = CheckedDibSize(probe);
  GlobalFree(probe);
  return size;
}

// The packed DIB at the reader: as many bytes as the layer's DIB check says it fills.
bool ReadDib(ByteReader& r, std::vector<BYTE>* out) {
  size_t n = r.Remaining();
  if (n < 4) return false;
  // A packed DIB comes without a length, so the whole rest of the block is offered to the check
  // through a copy of the reader; r itself moves on only by the size found.
  ByteReader peek = r;
  SIZE_T size = CheckedSizeOf(peek.Take(n), n);
  if (size == 0) return false;
  *out = r.Bytes(size);
  return r.ok();
}

// An old bitmap description (32 bytes) and its bits, made into a packed DIB of the same rows.
bool ReadOldBitmap(ByteReader& r, std::vector<BYTE>* out) {
  const BYTE* d = r.Take(32);
  if (!d) return false;
  LONG width, height, stride;
  WORD planes, bits;
  std::memcpy(&width, d + 4, 4);
  std::memcpy(&height, d + 8, 4);
  std::memcpy(&stride, d + 12, 4);
  std::memcpy(&planes, d + 16, 2);
  std::memcpy(&bits, d + 18, 2);
  // Nonpositive sizes are refused here, which lets the casts to unsigned types below keep their
  // values.
  if (planes != 1 || width < 1 || height < 1 || stride < 1) return false;
  // Bits rounded up to whole bytes, in 64 bits so the product cannot overflow: 10 pixels of 1 bit
  // give 2 bytes, and the DIB row is then padded to 4.
  LONGLONG rowBytes = (LONGLONG(width) * bits + 7) / 8;
  // Since all source rows must lie in the block, this also limits how much memory the DIB below
  // can ask for.
  if (stride < rowBytes || ULONGLONG(stride) * ULONGLONG(height) > r.Remaining()) return false;
  const BYTE* rows = r.Take(size_t(stride) * size_t(height));
  DWORD colours = bits <= 8 ? 1u << bits : 0;
  size_t dibStride = size_t((rowBytes + 3) / 4 * 4);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biClrUsed = colours;
  std::vector<BYTE> dib(sizeof header + 4 * colours + dibStride * size_t(height));
  std::memcpy(dib.data(), &header, sizeof header);
  BYTE* table = dib.data() + sizeof header;
  for (DWORD i = 0; i < colours; ++i) {
    // The old form brings no colour table, so an even grey ramp is made: 2 colours give 0 and 255,
    // and with 16 colours entry 1 is 17.
    BYTE grey = BYTE(colours > 1 ? i * 255 / (colours - 1) : 0);
    BYTE entry[4] = {grey, grey, grey, 0};
    std::memcpy(table + 4 * i, entry, 4);
  }
  BYTE* target = table + 4 * colours;
  for (LONG y = 0; y < height; ++y)  // device rows run top-down, DIB rows bottom-up
    std::memcpy(target + size_t(height - 1 - y) * dibStride, rows + size_t(y) * size_t(stride), size_t(rowBytes));
  // Bit depths were not tested above; the finished DIB has to pass the same check as any other
  // picture.
  if (CheckedSizeOf(dib.data(), dib.size()) == 0) return false;
  *out = std::move(dib);
  return true;
}

// Reads one fragment of either form.
class FragmentReader {
 public:
  FragmentReader(ByteReader bytes, TextReader text, NativeFragment* out) : r_(bytes), t_(text), f_(*out) {}
  bool Read();

 private:
  // A legacy fragment has no version, so it never counts as old here and is tested for by itself.
  bool Before(DWORD major, DWORD minor) const { return !f_.legacy && f_.version < Version(major, minor); }
  // Kinds 7 to 9 of legacy and old fragments are no objects: they go in as text.
  bool FieldAsText(WORD kind) const { return kind >= kRunWindowObject && kind < 10 && (f_.legacy || Before(1, 13)); }
  bool ReadHeader();
  bool ReadLegacyHeader();
  bool ReadLine();
  bool ReadAttributes(FragmentLine* line);
  bool ReadRun(FragmentRun* run, bool* last, size_t* counted);
  bool ReadObject(FragmentRun* run);
  bool ReadPicture(FragmentRun* run);
  bool ReadField(FragmentRun* run);
  bool ReadWindowObject(FragmentRun* run);
  bool LineTextEnd(const FragmentLine& line);

  ByteReader r_;
  TextReader t_;
  NativeFragment& f_;
  size_t lines_ = 0;
};

bool FragmentReader::Read() {
  // Looks at the first word through a copy, so both header methods still start at the block's
  // beginning. A zero word means the legacy form.
  ByteReader peek = r_;
  WORD mark = peek.Get<WORD>();
  if (!peek.ok()) return false;
  f_.legacy = mark == 0;
  if (!(f_.legacy ? ReadLegacyHeader() : ReadHeader())) return false;
  for (size_t i = 0; i < lines_; ++i)
    if (!ReadLine()) return false;
  return r_.ok();
}

bool FragmentReader::ReadHeader() {
  r_.Slot(2);
  LONG lines = LONG(r_.Slot(4));
  // Must be read before the first Before(), which compares against it.
  f_.version = r_.Slot(4);
  if (Before(2, 1)) {
    // Before 2.1 this slot is a yes-or-no value: 0 gives mode 2, anything else mode 1.
    f_.kindMode = r_.Slot(2) == 0 ? 2 : 1;
  } else {
    f_.kindMode = BYTE(r_.Slot(1));
    r_.Slot(1);
  }
  f_.dpiX = WORD(r_.Slot(2));
  f_.dpiY = WORD(r_.Slot(2));
  for (int i = 0; i < 5; ++i) r_.Slot(2);  // the source's margins, text area and tab interval
  WORD fonts = WORD(r_.Slot(2));
  // One font takes 100 bytes: two 4-byte slots and a 92-byte LOGFONTW. Testing the count against
  // the rest first keeps a wrong one from filling the list.
  if (!r_.ok() || size_t(fonts) * 100 > r_.Remaining()) return false;
  for (WORD i = 0; i < fonts; ++i) {
    FragmentFont font{};
    font.size = WORD(r_.Slot(2));
    font.font = r_.Get<LOGFONTW>();
    font.style = BYTE(r_.Slot(1));
    f_.fonts.push_back(font);
  }
  WORD colours = WORD(r_.Slot(2));
  if (!r_.ok() || size_t(colours) * 4 > r_.Remaining()) return false;
  for (WORD i = 0; i < colours; ++i) f_.colours.push_back(r_.Get<COLORREF>());
  // The shortest line has four words and one run record, so a line count that could not fit is
  // refused before any line is read.
  constexpr size_t kLeastLine = 8 + sizeof(RunRecord);
  if (lines <= 0 || size_t(lines) > r_.Remaining() / kLeastLine) return false;
  lines_ = size_t(lines);
  return r_.ok();
}

bool FragmentReader::ReadLegacyHeader() {
  r_.Get<WORD>();
  LONG lines = r_.Get<LONG>();
  r_.Take(4);
  for (BYTE slot = 0; slot < 4; ++slot) {
    BYTE present = r_.Get<BYTE>();
    LOGFONTW font = r_.Get<LOGFONTW>();
    // An absent slot still takes up its bytes but yields no entry. The slot number is kept because
    // the list closes up over gaps.
    if (present == 1) f_.fonts.push_back(FragmentFont{0, font, 0, slot});
  }
  // Legacy lines start with three words instead of four.
  constexpr size_t kLeastLine = 6 + sizeof(RunRecord);
  if (!r_.ok() || lines <= 0 || size_t(lines) > r_.Remaining() / kLeastLine) return false;
  lines_ = size_t(lines);
  return true;
}

bool FragmentReader::ReadAttributes(FragmentLine* line) {
  BYTE count = r_.Get<BYTE>();
  r_.Get<BYTE>();
  line->oldAttributes = f_.legacy || Before(1, 91);
  // Old entries are 4 bytes: a word for the position, the kind, and a byte passed over. Their
  // unitPosition stays 0 until the insertion works it out.
  size_t entry = line->oldAttributes ? 4 : sizeof(TabEntry);
  if (!r_.Need(count * entry)) return false;
  for (BYTE i = 0; i < count; ++i) {
    TabEntry e{};
    if (line->oldAttributes) {
      e.position = r_.Get<WORD>();
      e.kind = r_.Get<BYTE>();
      r_.Get<BYTE>();
    } else {
      e = r_.Get<TabEntry>();
    }
    line->attributes.push_back(e);
  }
  return r_.ok();
}

bool FragmentReader::ReadObject(FragmentRun* run) {
  if (f_.legacy) {
    const BYTE* head = r_.Take(12);
    if (!head) return false;
    run->record.assign(16, 0);
    // Bytes 10 to 15 of the record stay zero, and with them the link at 12, so a legacy object has
    // no parts.
    std::memcpy(run->record.data(), head, 10);  // style, colour, font and heights; no parts
    return true;
  }
  run->record = r_.Bytes(16);
  DWORD link;
  if (!r_.ok()) return false;
  // A link's value belongs to the source; here it only says whether another part follows. Two
  // parts mean a nonzero link in the record, a nonzero one in the first part and 0 in the second.
  std::memcpy(&link, run->record.data() + 12, 4);
  // Parts follow one another in the block, so a chain can end only by a 0 link inside it.
  while (link != 0) {
    std::vector<BYTE> part = r_.Bytes(24);
    if (!r_.ok()) return false;
    std::memcpy(&link, part.data(), 4);
    run->parts.push_back(std::move(part));
  }
  return true;
}

bool FragmentReader::ReadPicture(FragmentRun* run) {
  if (f_.legacy) {
    const BYTE* head = r_.Take(24);
    if (!head) return false;
    run->record.assign(sizeof(PictureObject), 0);
    std::memcpy(run->record.data(), head, 10);
    return ReadOldBitmap(r_, &run->image);
  }
  // The record grew with the versions: 32 bytes before 1.22, 40 before 1.28, then the full
  // structure. Only the full one is asked for a metafile.
  size_t size = Before(1, 22) ? 32 : Before(1, 28) ? 40 : sizeof(PictureObject);
  run->record = r_.Bytes(size);
  if (!r_.ok()) return false;
  if (Before(1, 21)) return ReadOldBitmap(r_, &run->image);
  UINT64 metafile = 0;
  if (size == sizeof(PictureObject)) std::memcpy(&metafile, run->record.data() + offsetof(PictureObject, metafile), 8);
  // A nonzero handle value only marks the picture as a metafile, whose counted bits follow;
  // otherwise a packed DIB does.
  if (metafile == 0) return ReadDib(r_, &run->image);
  run->metafile = true;
  DWORD n = r_.Get<DWORD>();
  if (!r_.ok() || n == 0 || n > r_.Remaining()) return false;
  run->image = r_.Bytes(n);
  return r_.ok();
}

// The record, two bytes and a counted stretch that is passed over.
bool FragmentReader::ReadWindowObject(FragmentRun* run) {
  run->record = r_.Bytes(24);
  r_.Take(2);
  DWORD n = r_.Get<DWORD>();
  // n comes from the fragment, but Take refuses it when it goes past the block's end.
  r_.Take(n);
  return r_.ok();
}

bool FragmentReader::ReadField(FragmentRun* run) {
  // Each form is shorter than the structure or as long, so missing members keep the zeros of
  // field{}.
  size_t size = f_.legacy ? 8 : Before(1, 14) ? 10 : Before(1, 15) ? 11 : sizeof(FieldRecord);
  const BYTE* head = r_.Take(size);
  if (!head) return false;
  FieldRecord field{};
  WORD length;
  if (f_.legacy) {
    field.head.style = head[0], field.head.colour = head[1];
    std::memcpy(&field.width, head + 2, 2);
    std::memcpy(&length, head + 4, 2);
    field.attributes = head[6];
  } else {
    std::memcpy(&field.width, head + 4, 2);
    std::memcpy(&length, head + 6, 2);
    // The 10-byte form has a single attribute byte; the longer ones have two, low byte first, so
    // 34 12 gives 0x1234.
    field.attributes = size == 10 ? head[8] : WORD(head[8] | head[9] << 8);
    if (size == sizeof(FieldRecord)) field.lineCount = head[10], field.numbering = head[11];
    else if (size == 11) field.lineCount = head[10];
  }
  field.textLength = length;
  run->record.resize(sizeof field);
  std::memcpy(run->record.data(), &field, sizeof field);
  // The field's text lies in the text block, not here, and a length beyond what is left there
  // fails the read.
  return t_.Take(length, &run->chars);
}

// `counted` adds the run's length as the fragment counts it.
bool FragmentReader::ReadRun(FragmentRun* run, bool* last, size_t* counted) {
  const BYTE* bytes = r_.Take(sizeof(RunRecord));
  if (!bytes) return false;
  RunRecord record;
  std::memcpy(&record, bytes, sizeof record);
  *last = record.nextOffset == 0;
  // In the older forms only the low byte of the kind counts.
  run->kind = f_.legacy || Before(1, 13) ? BYTE(record.kind) : record.kind;
  run->length = record.length;
  if (f_.legacy) {
    // Legacy runs pack style and font slot into one byte: 0x81 is slot 2 with style 1.
    run->style = BYTE(bytes[8] & 0x3F);
    run->font = WORD(bytes[8] >> 6);
    run->colour = bytes[9];
    std::memcpy(&run->length, bytes + 10, 2);
  } else {
    run->style = record.Style(), run->colour = record.Colour(), run->font = record.Font();
  }
  *counted += run->length;
  if (run->kind < kRunLineDrawing) return t_.Take(run->length, &run->chars);
  // Everything that is not text must count as exactly one character.
  if (run->length != 1) return false;
  if (FieldAsText(run->kind)) {
    if (!ReadField(run)) return false;
    run->kind = kRunText;
    // The run now has the length of its text, while counted keeps the 1 from the fragment, so
    // ReadLine can still compare with the stored line count.
    run->length = WORD(std::min<size_t>(run->chars.size(), 0xFFFF));
    run->record.clear();
    return true;
  }
  bool read = run->kind == kRunLineDrawing    ? ReadObject(run)
              : run->kind == kRunPicture      ? ReadPicture(run)
              : run->kind == kRunWindowObject ? ReadWindowObject(run)
                                              : ReadField(run);
  // Objects and pictures stand as one character in the text block; a field's text stood there.
  return read && (run->kind >= kRunFirstField || t_.Take(1, nullptr));
}

bool FragmentReader::LineTextEnd(const FragmentLine& line) {
  // A paragraph end takes two characters of the text block and a page break one more. They are
  // passed over without looking at their values.
  if ((line.flags & kLineParagraphEnd) && !t_.Take(2, nullptr)) return false;
  return !(line.flags & LINE_PAGEBREAK) || t_.Take(1, nullptr);
}

bool FragmentReader::ReadLine() {
  FragmentLine line{};
  line.charCount = r_.Get<WORD>();
  if (f_.legacy) {
    r_.Get<WORD>();
    line.flags = r_.Get<WORD>();
  } else {
    line.above = r_.Get<WORD>();
    line.below = r_.Get<WORD>();
    line.flags = r_.Get<WORD>();
    if (!Before(1, 14)) line.level = r_.Get<BYTE>(), line.kind = r_.Get<BYTE>();
  }
  if (!r_.ok() || line.charCount > kLongestLine) return false;
  if ((line.flags & kLineHasAttributes) && !ReadAttributes(&line)) return false;
  // Legacy fragments and those before 2.1 may have the flag set but carry no extra bytes, so
  // nothing may be read for them.
  if ((line.flags & LINE_TAGGED) && !f_.legacy && !Before(2, 1)) {
    DWORD m = r_.Get<DWORD>();
    if (!r_.ok() || m > r_.Remaining()) return false;
    line.extra = r_.Bytes(m);
  }
  // Two sums: 5 characters of text and a field taken as text with 4 characters give counted 6,
  // which must match the stored count, and target 9, which becomes the line's length. size_t keeps
  // either from wrapping.
  size_t counted = 0, target = 0;
  // A line has at least one run, and each pass uses up a run record, so the loop ends by the last
  // mark or by the end of the block.
  for (bool last = false; !last;) {
    FragmentRun run{};
    if (!ReadRun(&run, &last, &counted)) return false;
    if (run.kind < kRunLineDrawing)
      for (char16_t c : run.chars)
        if (!CharFitsRunKind(c, run.kind)) return false;
    target += run.length;
    line.runs.push_back(std::move(run));
  }
  // Fields taken as text can make the line longer than its stored count, so the limit is tested
  // again.
  if (counted != line.charCount || target > kLongestLine) return false;
  line.charCount = WORD(target);
  f_.lines.push_back(std::move(line));
  // line has been moved from, so the end is read for the stored copy.
  return LineTextEnd(f_.lines.back());
}

}  // namespace

bool CheckNativeFragment(HGLOBAL text, HGLOBAL fragment, NativeFragment* out) {
  *out = NativeFragment{};
  // A null handle or a failed lock gives no data and the pair is refused. Both locks last until
  // the return, and the result holds only copies, so nothing points into the blocks afterwards.
  LockedBlock bytes(fragment), chars(text);
  if (!bytes.data() || !chars.data()) return false;
  FragmentReader reader(ByteReader(bytes.data(), bytes.size()),
                        TextReader(reinterpret_cast<const char16_t*>(chars.data()), chars.size() / 2), out);
  bool sound = reader.Read();
  // Lines read before the failure are thrown away, so a caller never sees half a fragment.
  if (!sound) *out = NativeFragment{};
  return sound;
}

}  // namespace richpane
