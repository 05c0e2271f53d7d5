// The RTF converter: a hidden child window of class "DEZID" that reads RTF into events sent to
// its parent and writes RTF, one construct per message, into a file or a memory block.
#pragma once
#include "format_commands.h"
#include "windows.h"

#include <cstddef>
#include <cstdint>

namespace richpane {

enum : UINT {
  CVM_READFILE = 1025,
  CVM_GETEVENTDATA = 1026,
  CVM_READMEMORY = 1027,
  CVM_FONTENTRY = 1029,
  CVM_FONTTABLE = 1030,
  CVM_ENDTABLE = 1031,
  CVM_STYLESHEET = 1032,
  CVM_ENDSTYLESHEET = 1033,
  CVM_INFO = 1034,
  CVM_ENDINFO = 1035,
  CVM_BITMAP = 1036,
  CVM_PAGEHEADER = 1038,
  CVM_ENDHEADER = 1039,
  CVM_PAGEHEADERL = 1040,
  CVM_PAGEHEADERR = 1042,
  CVM_PAGEHEADERF = 1044,
  CVM_PAGEFOOTER = 1046,
  CVM_ENDFOOTER = 1047,
  CVM_PAGEFOOTERL = 1048,
  CVM_PAGEFOOTERR = 1050,
  CVM_PAGEFOOTERF = 1052,
  CVM_VERN = 1054,
  CVM_TITLE = 1055,
  CVM_CREATIM = 1056,
  CVM_REVTIM = 1057,
  CVM_PRINTIM = 1058,
  CVM_SUBJECT = 1059,
  CVM_OPERATOR = 1060,
  CVM_AUTHOR = 1061,
  CVM_KEYWORDS = 1062,
  CVM_DOCCOMM = 1063,
  CVM_VERSION = 1064,
  CVM_PAPERW = 1065,
  CVM_PAPERH = 1066,
  CVM_MARGL = 1067,
  CVM_MARGR = 1068,
  CVM_MARGT = 1069,
  CVM_MARGB = 1070,
  CVM_PGNSTART = 1071,
  CVM_LANDSCAPE = 1072,
  CVM_PAGEFOOTERY = 1073,
  CVM_PAGEHEADERY = 1074,
  CVM_DEFTAB = 1075,
  CVM_PARD = 1076,
  CVM_STYLE = 1077,
  CVM_QL = 1078,
  CVM_QR = 1079,
  CVM_QC = 1080,
  CVM_QJ = 1081,
  CVM_LI = 1082,
  CVM_RI = 1083,
  CVM_SL = 1084,
  CVM_TQR = 1085,
  CVM_TQC = 1086,
  CVM_TQDEC = 1087,
  CVM_TX = 1088,
  CVM_TEXTRUN = 1090,
  CVM_ENDGROUP = 1091,
  CVM_COLORTABLE = 1092,
  CVM_COLORENTRY = 1093,
  CVM_TAB = 1094,
  CVM_PAR = 1095,
  CVM_FIELD = 1096,
  CVM_ENDFIELD = 1097,
  CVM_STYLEENTRY = 1099,
  CVM_BEGINDOCUMENT = 1100,
  CVM_ENDDOCUMENT = 1101,
  CVM_FLDRSLT = 1102,
  CVM_FLDINST = 1103,
  CVM_DEFF = 1104,
  CVM_PAGE = 1105,
  CVM_FI = 1106,
  CVM_METAFILE = 1107,
  CVM_LINE = 1108,
  CVM_TROWD = 1109,
  CVM_TRGAPH = 1110,
  CVM_TRLEFT = 1111,
  CVM_CELLX = 1112,
  CVM_CELL = 1113,
  CVM_ROW = 1114,
  CVM_INTBL = 1115,
  CVM_FLDMULI = 1116,
  CVM_FLDWIDTH = 1117,
};

enum : WORD {
  CVE_NOTRTF = 2,
  CVE_FONTENTRY = 3,
  CVE_FONTTABLEBEGIN = 4,
  CVE_FONTTABLEEND = 5,
  CVE_STYLESHEETBEGIN = 6,
  CVE_STYLESHEETEND = 7,
  CVE_INFOBEGIN = 8,
  CVE_INFOEND = 9,
  CVE_PICTBEGIN = 10,
  CVE_BITMAP = 11,
  CVE_PAGEHEADERBEGIN = 12,
  CVE_PAGEHEADEREND = 13,
  CVE_PAGEHEADERLBEGIN = 14,
  CVE_PAGEHEADERLEND = 15,
  CVE_PAGEHEADERRBEGIN = 16,
  CVE_PAGEHEADERREND = 17,
  CVE_PAGEHEADERFBEGIN = 18,
  CVE_PAGEHEADERFEND = 19,
  CVE_PAGEFOOTERBEGIN = 20,
  CVE_PAGEFOOTEREND = 21,
  CVE_PAGEFOOTERLBEGIN = 22,
  CVE_PAGEFOOTERLEND = 23,
  CVE_PAGEFOOTERRBEGIN = 24,
  CVE_PAGEFOOTERREND = 25,
  CVE_PAGEFOOTERFBEGIN = 26,
  CVE_PAGEFOOTERFEND = 27,
  CVE_VERN = 28,
  CVE_TITLE = 29,
  CVE_CREATIM = 30,
  CVE_REVTIM = 31,
  CVE_PRINTIM = 32,
  CVE_SUBJECT = 33,
  CVE_OPERATOR = 34,
  CVE_AUTHOR = 35,
  CVE_KEYWORDS = 36,
  CVE_DOCCOMM = 37,
  CVE_VERSION = 38,
  CVE_PAPERW = 39,
  CVE_PAPERH = 40,
  CVE_MARGL = 41,
  CVE_MARGR = 42,
  CVE_MARGT = 43,
  CVE_MARGB = 44,
  CVE_PGNSTART = 45,
  CVE_LANDSCAPE = 46,
  CVE_PAGEFOOTERY = 47,
  CVE_PAGEHEADERY = 48,
  CVE_DEFTAB = 49,
  CVE_PARD = 50,
  CVE_QL = 52,
  CVE_QR = 53,
  CVE_QC = 54,
  CVE_QJ = 55,
  CVE_LI = 56,
  CVE_RI = 57,
  CVE_SL = 58,
  CVE_TQR = 59,
  CVE_TQC = 60,
  CVE_TQDEC = 61,
  CVE_TX = 62,
  CVE_DEFAULTFONT = 63,
  CVE_TEXT = 64,
  CVE_COLORTABLEEND = 65,
  CVE_COLORTABLEBEGIN = 66,
  CVE_COLORENTRY = 67,
  CVE_TAB = 68,
  CVE_PAR = 69,
  CVE_FIELDBEGIN = 70,
  CVE_FIELDEND = 71,
  CVE_GROUPPENDING = 73,
  CVE_PROGRESS = 74,
  CVE_WRITEERROR = 75,
  CVE_FLDINSTBEGIN = 76,
  CVE_FLDINSTEND = 77,
  CVE_FLDRSLTBEGIN = 78,
  CVE_FLDRSLTEND = 79,
  CVE_OUTPUTHANDLE = 80,
  CVE_DEFF = 81,
  CVE_LINE = 82,
  CVE_PAGE = 84,
  CVE_FI = 85,
  CVE_METAFILE = 86,
  CVE_FLDDIRTY = 87,
  CVE_LANG = 88,
  CVE_OPENFAILED = 89,
  CVE_TROWD = 90,
  CVE_TRGAPH = 91,
  CVE_TRLEFT = 92,
  CVE_CELLX = 93,
  CVE_CELL = 94,
  CVE_ROW = 95,
  CVE_INTBL = 96,
  CVE_IGNORABLEBEGIN = 97,
  CVE_IGNORABLEEND = 98,
  CVE_ABSW = 99,
  CVE_FLDMULI = 100,
  CVE_FLDWIDTH = 101,
  CVE_PNTEXTBEGIN = 102,
  CVE_PNTEXTEND = 103,
  CVE_PAGEBB = 104,
  CVE_FONTSELECT = 105,
  CVE_FONTENTRYEND = 107,
  CVE_TXFIELDDEF = 108,
};

// Style flags of runs and styles.
enum : int32_t {
  kRunItalic = 0x01,
  kRunBold = 0x02,
  kRunStrike = 0x04,
  kRunSmallCaps = 0x08,
  kRunCaps = 0x10,
  kRunHidden = 0x20,
  kRunUnderline = 0x40,
};

// wParam of a writer message that selects the memory output.
inline constexpr WPARAM kMemoryOutput = 100;

struct ConverterRunRecord {
  int32_t styleFlags;
  int32_t font;
  int32_t size;
  int32_t colour;
  int32_t raise;
  int32_t lower;
  WCHAR* text;
  int32_t count;
  int32_t reserved1;
  int32_t charset;
  int16_t charClass;
  int16_t reserved2;
};
static_assert(sizeof(ConverterRunRecord) == 48 && offsetof(ConverterRunRecord, text) == 24 &&
              offsetof(ConverterRunRecord, count) == 32 && offsetof(ConverterRunRecord, charset) == 40 &&
              offsetof(ConverterRunRecord, charClass) == 44);

struct ConverterFontRecord {
  int32_t number;
  int32_t family;
  int32_t nameLength;
  int32_t reserved1;
  WCHAR* name;
  int32_t charset;
  int32_t reserved2;
};
static_assert(sizeof(ConverterFontRecord) == 32 && offsetof(ConverterFontRecord, name) == 16 &&
              offsetof(ConverterFontRecord, charset) == 24);

struct ConverterStringRecord {
  int32_t count;
  int32_t reserved;
  WCHAR* text;
};
static_assert(sizeof(ConverterStringRecord) == 16 && offsetof(ConverterStringRecord, text) == 8);

struct ConverterDateRecord {
  int32_t year, month, day, hour, minute, second;
};
static_assert(sizeof(ConverterDateRecord) == 24);

struct ConverterColorRecord {
  int32_t index;
  uint32_t colour;  // red | green << 8 | blue << 16
};
static_assert(sizeof(ConverterColorRecord) == 8);

struct ConverterPictureRecord {
  HBITMAP bitmap;
  HMETAFILE metafile;
  HGLOBAL bits;  // CVE_METAFILE: the receiver takes the block over and clears this field
  BYTE placeableHeader[24];
  int32_t goalWidth, goalHeight;
  int32_t cropLeft, cropTop, cropRight, cropBottom;
  int32_t picw, pich;
  int32_t width, height;
  int32_t scaleX, scaleY;
};
static_assert(sizeof(ConverterPictureRecord) == 96 && offsetof(ConverterPictureRecord, bits) == 16 &&
              offsetof(ConverterPictureRecord, placeableHeader) == 24 &&
              offsetof(ConverterPictureRecord, goalWidth) == 48 && offsetof(ConverterPictureRecord, cropLeft) == 56 &&
              offsetof(ConverterPictureRecord, picw) == 72 && offsetof(ConverterPictureRecord, width) == 80 &&
              offsetof(ConverterPictureRecord, scaleX) == 88);

struct ConverterStyleRecord {
  int32_t number;
  int32_t language;
  int32_t styleFlags;
  int32_t alignment;  // 1 left, 2 right, 3 centred, 4 justified
  int32_t font;
  int32_t size;
  int32_t basedOn;
  int32_t next;
  int32_t leftIndent;
  int32_t rightIndent;
  int32_t nameLength;
  int32_t reserved;
  WCHAR* name;
};
static_assert(sizeof(ConverterStyleRecord) == 56 && offsetof(ConverterStyleRecord, nameLength) == 40 &&
              offsetof(ConverterStyleRecord, name) == 48);

// The converter's own buffered file, one per window.
struct ConverterFile {
  static constexpr WORD kCapacity = 4096;
  HGLOBAL bufferHandle;
  BYTE* buffer;
  HFILE handle;  // -1 when closed
  WORD capacity;
  WORD valid;
  WORD position;
  int32_t moved;
  BOOL dirty;

  static HFILE Open(ConverterFile* file, const WCHAR* name, void* record, UINT style);
  static int ReadChar(ConverterFile* file, WCHAR* out);  // units stored: 0 at the end, 1, or 2 (lead and trail)
  static int Write(ConverterFile* file, const WCHAR* text, int count);
  static int Close(ConverterFile* file);
  static bool Flush(ConverterFile* file);
};

// The reader keeps one saved run format per open group, outside the state.
inline constexpr int kMaxGroupDepth = 1024;
inline constexpr int kUcStackSize = 512;

struct PendingDestination {
  int32_t destination;
  int32_t endDepth;
};

struct ReadAhead {
  WCHAR units[2];
  int32_t count;
};

// Everything the reader keeps between tokens.
struct ReaderState {
  // token
  int32_t kind;
  int32_t lastIndex;
  // destinations and groups
  int32_t destination;
  int32_t destinationEnd;
  PendingDestination saved[2];
  int32_t savedCount;
  int32_t depth;
  int32_t fontTableEnd;
  int32_t dateKind;
  int32_t dateEnd;
  int32_t fieldPart;
  int32_t fieldPartEnd;
  BOOL ignorable;
  int32_t ignorableEnd;
  int32_t semicolons;
  int32_t red, green;
  BOOL runHadText;
  // pictures
  int32_t pictureKind;
  int32_t bitmapType, bitmapWidth, bitmapHeight, bitmapWidthBytes;
  BYTE bitmapPlanes, bitmapBitsPixel, reservedPicture[2];
  HGLOBAL pictureData;  // the decoded bytes of the picture's data
  int32_t pictureLength;
  // style sheet
  BOOL styleOpen;
  int32_t styleMask;
  // document
  int32_t defaultFont;
  int32_t codePage;
  int32_t defaultLanguage, language;
  int32_t ucDepth;
  uint16_t ucStack[kUcStackSize];
  // input
  BOOL fromFile;
  const WCHAR* memory;
  size_t memorySize;  // units, the block's bound
  size_t memoryPosition;
  int32_t inputSize, progressStep, consumed, percent;
  // tokenizer: the characters read ahead that begin the next token
  BOOL endOfInput;
  ReadAhead pending[4];
  int32_t pendingCount;
};

struct ConverterState {
  LPARAM eventData;
  HGLOBAL buffer;
  int32_t bufferCapacity;  // characters
  int32_t lastWritten;     // memory output: index of the last character written, -1 before any
  ConverterFile file;
  int32_t nextColour;
  int32_t outputCodePage;
  BOOL memoryFailed;
  WCHAR* text;  // the locked shared buffer during a read
  ConverterRunRecord run;
  ConverterFontRecord font;
  ConverterStringRecord string;
  ConverterDateRecord date;
  ConverterColorRecord colour;
  ConverterPictureRecord picture;
  ConverterStyleRecord style;
  ReaderState reader;
};
inline constexpr SIZE_T kConverterStateSize = 2816;
static_assert(sizeof(ConverterState) <= kConverterStateSize);

// The system's default ANSI code page (its locale's LOCALE_IDEFAULTANSICODEPAGE); the code page of a
// font character set, 0 for one that has none.
UINT SystemAnsiCodePage();
UINT CodePageOfCharset(int32_t charset);

LRESULT RaiseConverterEvent(HWND converter, WORD event, ConverterState* state, LPARAM value);
// The data of the converter's current event, as CVM_GETEVENTDATA answers it.
LPARAM ConverterEventData(HWND converter);

// Reader (rtf_reader.cpp).
int RtfReadFile(HWND converter, const WCHAR* name, ConverterState* state);
void RtfReadMemory(HWND converter, const WCHAR* text, size_t size, ConverterState* state);
int RtfFindKeywordIndex(const WCHAR* word, int count);  // the table's index of a bare word, or -1
const WCHAR* RtfKeyword(int index);
inline constexpr int kRtfKeywordCount = 0
#define RTF_WORD(word, name, kind, value) +1
#include "rtf_words.inc"
#undef RTF_WORD
    ;

// Writers (rtf_writers.cpp): the answer of a writer message.
LRESULT RtfWriterMessage(HWND converter, ConverterState* state, UINT message, WPARAM wParam, LPARAM lParam);
HMETAFILE BitmapToMetafile(HBITMAP bitmap);
void FreeMemoryOutput(ConverterState* state);

}  // namespace richpane
