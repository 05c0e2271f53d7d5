// The records of a document's content: display lines, format runs, font entries with their
// metrics, character formats, paragraph attributes and pictures. Laid out byte for byte: their
// images go into undo records, the clipboard and document files.
#pragma once
#include "records.h"
#include "text_heap.h"

#include <cstddef>
#include <cstring>

namespace richpane {

// Names a line or run cell: block index into the block table and byte offset of the cell.
struct CellPos {
  WORD block;
  WORD offset;
  bool operator==(const CellPos&) const = default;
};
inline constexpr CellPos kLastLine{0, 0};
inline constexpr WORD kFreeCell = 1;  // next offset of a free line or run cell
inline constexpr WORD kLineCellSize = 40;
inline constexpr WORD kRunCellSize = 12;

struct LineRecord {
  WORD nextBlock, nextOffset;
  WORD previousBlock, previousOffset;
  WORD charCount;
  WORD heightAbove, heightBelow;
  WORD flags;
  BYTE level, lineKind;
  WORD firstRunOffset, firstRunBlock;
  WORD untouched;
  TextHandle paragraphAttributes;
  TextHandle text;
  DWORD cleared;
  TextHandle extraList;

  CellPos Next() const { return {nextBlock, nextOffset}; }
  CellPos Previous() const { return {previousBlock, previousOffset}; }
  CellPos FirstRun() const { return {firstRunBlock, firstRunOffset}; }
  void SetNext(CellPos p) { nextBlock = p.block, nextOffset = p.offset; }
  void SetPrevious(CellPos p) { previousBlock = p.block, previousOffset = p.offset; }
  void SetFirstRun(CellPos p) { firstRunBlock = p.block, firstRunOffset = p.offset; }
};
static_assert(sizeof(LineRecord) == 40 && offsetof(LineRecord, charCount) == 8 && offsetof(LineRecord, flags) == 14 &&
              offsetof(LineRecord, level) == 16 && offsetof(LineRecord, firstRunOffset) == 18 &&
              offsetof(LineRecord, firstRunBlock) == 20 && offsetof(LineRecord, paragraphAttributes) == 24 &&
              offsetof(LineRecord, text) == 28 && offsetof(LineRecord, cleared) == 32 &&
              offsetof(LineRecord, extraList) == 36);

// LINE_FLAGS
inline constexpr WORD kLineAlignment = 0x0003;  // 0 left, then these
inline constexpr WORD kLineAlignRight = 1, kLineAlignCentred = 2, kLineJustified = 3;
inline constexpr WORD kLineLaidOut = 0x0004;
inline constexpr WORD kLineEndMask = 0x0018;
inline constexpr WORD kLineParagraphEnd = 0x0010;
inline constexpr WORD kLineEndNotParagraph = 0x0008;
inline constexpr WORD LINE_PAGEBREAK = 0x0020;
inline constexpr WORD kLineHasAttributes = 0x0080;
inline constexpr WORD kLineSpacing = 0x0300;
inline constexpr WORD kLineHidden = 0x0400;
inline constexpr WORD LINE_PAGEEND = 0x0800;
inline constexpr WORD kLineProtected = 0x1000;
inline constexpr WORD kLineHostHidden = 0x2000;  // the host's flag: hidden unless kModeHostLinesShown
inline constexpr WORD LINE_TAGGED = 0x4000;
inline constexpr WORD kNewLineFlags = kLineParagraphEnd | kLineLaidOut;  // a line the text import starts

// TEXT_CONTROL_CHARS
inline constexpr WCHAR kCharField = 1;
inline constexpr WCHAR kCharRangeStart = 2;
inline constexpr WCHAR kCharRangeEnd = 3;
inline constexpr WCHAR kCharPicture = 4;
inline constexpr WCHAR kCharLineDrawing = 5;
inline constexpr WCHAR kCharWindowObject = 6;
inline constexpr WCHAR kCharTab = 9;

// RUN_KIND
inline constexpr WORD kRunText = 0;
inline constexpr WORD kRunTab = 1;
inline constexpr WORD kRunInRange = 2;
inline constexpr WORD kRunLineDrawing = 5;
inline constexpr WORD kRunPicture = 6;
inline constexpr WORD kRunWindowObject = 7;
inline constexpr WORD kRunFirstField = 8;       // a field's kind is its id
inline constexpr WORD kRunFirstHostField = 10;  // the ids the host's fields take

struct RunRecord {
  WORD nextBlock, nextOffset;
  WORD kind;
  WORD length;
  BYTE format[4];  // style u8, colour u8, font u16 for kinds 0 to 4; object TextHandle from 5

  CellPos Next() const { return {nextBlock, nextOffset}; }
  void SetNext(CellPos p) { nextBlock = p.block, nextOffset = p.offset; }
  bool IsObject() const { return kind >= kRunLineDrawing; }
  BYTE Style() const { return format[0]; }
  BYTE Colour() const { return format[1]; }
  WORD Font() const { return WORD(format[2] | format[3] << 8); }
  TextHandle Object() const { return DWORD(format[0] | format[1] << 8 | format[2] << 16 | DWORD(format[3]) << 24); }
  void SetFormat(BYTE style, BYTE colour, WORD font) {
    format[0] = style, format[1] = colour, format[2] = BYTE(font), format[3] = BYTE(font >> 8);
  }
  void SetObject(TextHandle h) {
    for (int i = 0; i < 4; ++i) format[i] = BYTE(h >> (8 * i));
  }
};
static_assert(sizeof(RunRecord) == 12 && offsetof(RunRecord, kind) == 4 && offsetof(RunRecord, length) == 6 &&
              offsetof(RunRecord, format) == 8);

// STYLE_BITS
inline constexpr BYTE kStyleBold = 0x01;
inline constexpr BYTE kStyleUnderline = 0x02;
inline constexpr BYTE kStyleItalic = 0x04;
inline constexpr BYTE kStyleStrikeOut = 0x08;
inline constexpr BYTE kStyleLowered = 0x10;
inline constexpr BYTE kStyleRaised = 0x20;

// The head every object record begins with.
struct ObjectHead {
  BYTE style, colour;
  WORD font;
};
static_assert(sizeof(ObjectHead) == 4);

// The input-field object record, as far as its fixed part goes; its own text follows.
struct FieldRecord {
  ObjectHead head;
  WORD width;
  WORD textLength;
  WORD attributes;
  BYTE lineCount, numbering;
};
static_assert(sizeof(FieldRecord) == 12);
// FIELD_ATTRS, the field record's attributes
inline constexpr WORD kFieldAlignment = 0x0003;
inline constexpr WORD kFieldLocatable = 0x0004;
inline constexpr WORD kFieldBound = 0x0008;  // the value is the field table's text of its id
inline constexpr WORD kFieldShown = 0x0020;  // its value is shown (else its frame or name)
inline constexpr WORD kFieldGovernsLine = 0x0040;
inline constexpr WORD kFieldFixedWidth = 0x0080;
inline constexpr WORD kFieldMultiLine = 0x0100;

// The line-drawing and window object records: head, display width and heights; a window object
// keeps its window handle after them.
struct ObjectRecord {
  ObjectHead head;
  WORD width, heightAbove, heightBelow;
  BYTE handle[8];  // unaligned: through Handle()

  ULONG_PTR Handle() const {
    UINT64 h;
    std::memcpy(&h, handle, sizeof h);
    return ULONG_PTR(h);
  }
};
static_assert(sizeof(ObjectRecord) == 18 && offsetof(ObjectRecord, handle) == 10);

// A line-drawing object: head, display width and heights, and the chain of its lines in the
// text heap (the handle of the first, unaligned).
struct LineDrawingRecord {
  ObjectHead head;
  WORD width, heightAbove, heightBelow;
  BYTE reserved10[2];
  BYTE firstPart[4];

  TextHandle FirstPart() const {
    TextHandle h;
    std::memcpy(&h, firstPart, sizeof h);
    return h;
  }
};
static_assert(sizeof(LineDrawingRecord) == 16 && offsetof(LineDrawingRecord, firstPart) == 12);

// One part of a line-drawing object: the next part's handle (0 ends) and a line from (x1, y1) to
// (x2, y2) in printer pixels from the object's top left; only kind 0 is drawn.
struct LineDrawingPart {
  TextHandle next;
  WORD kind;
  SHORT x1, y1, x2, y2;
  BYTE reserved14[10];
};
static_assert(sizeof(LineDrawingPart) == 24 && offsetof(LineDrawingPart, x1) == 6);

// The character format exchange record.
struct CharFormat {
  WORD size;  // quarter points; 0 takes the size from the LOGFONT height
  WORD carried;
  LOGFONTW font;
  COLORREF colour;
};
static_assert(sizeof(CharFormat) == 100 && offsetof(CharFormat, font) == 4 && offsetof(CharFormat, colour) == 96);

struct FontEntry {
  SHORT size;  // quarter points
  ATOM face;
  DWORD charSet;
  BYTE style;
  BYTE carried[3];
  TextHandle metrics;
};
static_assert(sizeof(FontEntry) == 16 && offsetof(FontEntry, charSet) == 4 && offsetof(FontEntry, style) == 8 &&
              offsetof(FontEntry, metrics) == 12);

struct FontMetricsHalf {
  TEXTMETRICW text;
  LOGFONTW font;
  LONG measured;
  WORD widths[256];  // advance minus overhang
};
static_assert(sizeof(TEXTMETRICW) == 60 && sizeof(LOGFONTW) == 92 && sizeof(FontMetricsHalf) == 668);

struct FontMetrics {
  FontMetricsHalf half[2];  // 0 screen, 1 printer information context
  LONG screenFontGiven;
};
static_assert(sizeof(FontMetrics) == 1340 && offsetof(FontMetrics, screenFontGiven) == 1336);
inline constexpr int kScreenHalf = 0;
inline constexpr int kPrinterHalf = 1;

// ParagraphAttributes: a count byte, a byte carrying nothing, then entries sorted by printer
// position. Entries stand at odd 2-byte offsets, so they are reached by copy.
struct TabEntry {
  LONG position;      // printer pixels
  LONG unitPosition;  // document units
  BYTE kind;
  BYTE carried[3];
};
static_assert(sizeof(TabEntry) == 12 && offsetof(TabEntry, kind) == 8);
inline constexpr size_t kAttributesHead = 2;
inline constexpr size_t AttributesSize(size_t count) { return count * sizeof(TabEntry) + kAttributesHead; }

enum TabKind : BYTE {
  kTabLeft = 0,
  kTabRight = 1,
  kTabDecimal = 2,
  kTabCentred = 3,
  kBracketStart = 4,
  kBracketEnd = 5,
  kIndentLeft = 6,
  kIndentRight = 7,
  kColumnStop = 8,
  kIndentFirst = 9,
};

// The picture record of a run of kind 6. Heap pieces are 4-byte aligned, so is the record.
#pragma pack(push, 4)
struct PictureObject {
  BYTE style, colour;
  WORD font;
  WORD displayWidth;
  WORD heightAbove;
  WORD heightBelow;
  BYTE padding10[6];
  UINT64 dib;
  WORD naturalWidth, naturalHeight;
  SHORT offsetX, offsetY;
  WORD sizeOption;
  BYTE padding34[6];
  UINT64 metafile;
  LONG placeable[4];
  DWORD reserved;
  BYTE padding68[4];

  HGLOBAL Dib() const { return reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(dib)); }
  HMETAFILE Metafile() const { return reinterpret_cast<HMETAFILE>(static_cast<ULONG_PTR>(metafile)); }
};
#pragma pack(pop)
static_assert(sizeof(PictureObject) == 72 && alignof(PictureObject) == 4 &&
              offsetof(PictureObject, displayWidth) == 4 && offsetof(PictureObject, heightBelow) == 8 &&
              offsetof(PictureObject, dib) == 16 && offsetof(PictureObject, naturalWidth) == 24 &&
              offsetof(PictureObject, offsetX) == 28 && offsetof(PictureObject, sizeOption) == 32 &&
              offsetof(PictureObject, metafile) == 40 && offsetof(PictureObject, placeable) == 48 &&
              offsetof(PictureObject, reserved) == 64);

}  // namespace richpane
