// The RTF writers: one construct per message, into the converter's file or its memory block.
#include "converter.h"

#include "qvbase.h"

#include <algorithm>
#include <string>
#include <vector>

namespace richpane {

namespace {

constexpr int kGrowth = 1024;  // characters

// One message's output: 8-bit text into the file, or UTF-16 text into the memory block. A
// failed write marks the message failed; memory output that cannot grow stops inside its block.
struct Output {
  HWND window;
  // The converter's state outlives this object, so the write position, the block's capacity and a
  // memory failure carry over from one message to the next.
  ConverterState* s;
  bool memory;
  // Once this is false, each later Put of the message is dropped, so the writers need no check of
  // their own between words.
  bool ok = true;
  // The locked address of s->buffer, valid only until Room reallocates; null for file output or
  // when there is no block to lock.
  WCHAR* block = nullptr;

  // Locks the memory block for the life of the object. A memory failure in an earlier message
  // makes this one start as failed, so nothing is appended after a gap; BeginDocument clears that
  // mark.
  Output(HWND w, ConverterState* state, bool toMemory) : window(w), s(state), memory(toMemory) {
    if (memory && s->buffer) block = static_cast<WCHAR*>(GlobalLock(s->buffer));
    if (memory && (!block || s->memoryFailed)) ok = false;
  }
  // Reads s->buffer again, because Room may have replaced the handle. The object must therefore be
  // destroyed before anyone clears or hands on s->buffer.
  ~Output() {
    if (block) GlobalUnlock(s->buffer);
  }
  // A copy would unlock the same block a second time.
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Room for count more characters and the terminating 0, in steps of 1024 characters.
  bool Room(int count) {
    // lastWritten is an index, -1 when empty, so lastWritten + 1 characters are in use; the last 1
    // is for the terminator. The sum is 64-bit so that a large count cannot overflow.
    int64_t needed = int64_t(s->lastWritten) + 1 + count + 1;
    if (needed <= s->bufferCapacity) return true;
    // Rounds the shortfall up to whole steps. With capacity 1024, lastWritten 1020 and count 5,
    // needed is 1027, the shortfall of 3 becomes 1024 and the new capacity is 2048.
    int64_t capacity = s->bufferCapacity + (needed - s->bufferCapacity + kGrowth - 1) / kGrowth * kGrowth;
    // The block is unlocked so that the reallocation may move it; the old address must not be used
    // after this.
    GlobalUnlock(s->buffer);
    block = nullptr;
    HGLOBAL grown =
        capacity < INT32_MAX ? GlobalReAlloc(s->buffer, SIZE_T(capacity) * sizeof(WCHAR), GMEM_MOVEABLE) : nullptr;
    if (grown) {
      s->buffer = grown;
      s->bufferCapacity = int32_t(capacity);
    }
    // Locks again in either case: when GlobalReAlloc fails the old block is still valid, and the
    // text written so far stays reachable.
    block = static_cast<WCHAR*>(GlobalLock(s->buffer));
    return grown != nullptr;
  }

  void Put(const WCHAR* text, int count) {
    if (!ok || count <= 0) return;
    if (!memory) {
      ok = ConverterFile::Write(&s->file, text, count) != 0;
      return;
    }
    if (!Room(count)) {
      ok = false;
      // Kept in the state, not only in ok, so that the later messages of this document fail too.
      s->memoryFailed = TRUE;
      return;
    }
    std::copy(text, text + count, block + s->lastWritten + 1);
    s->lastWritten += count;
  }
  void Put(std::u16string_view text) { Put(text.data(), int(text.size())); }
  void Put(WCHAR c) { Put(&c, 1); }
  void Number(int64_t value) {
    std::string digits = std::to_string(value);
    for (char c : digits) Put(WCHAR(c));
  }
  void Word(std::u16string_view word, int64_t value) {
    Put(word);
    Number(value);
  }
  // Line ends between constructs are layout of the file only; memory output gets none.
  void LineBreak() {
    if (!memory) Put(u"\r\n");
  }
  void HexByte(BYTE b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    Put(WCHAR(kDigits[b >> 4]));
    Put(WCHAR(kDigits[b & 15]));
  }
  void Escape(BYTE b) {
    Put(u"\\'");
    HexByte(b);
  }

  // The answer of the message: a failed file write is reported to the parent.
  LRESULT Result() {
    // Only file output raises an event here; a memory failure shows in the return value alone.
    if (!ok && !memory) RaiseConverterEvent(window, CVE_WRITEERROR, s, 0);
    return ok ? 1 : 0;
  }
};

// A font of no or the default character set (or one without a code page) writes in the document's
// code page, the one its header names.
UINT RunCodePage(const Output& out, int32_t charset) {
  UINT page = CodePageOfCharset(charset);
  return page ? page : UINT(out.s->outputCodePage);
}

// The bytes of c in the code page when they read back as c; 0 when the code page lacks it.
int ExactBytes(WCHAR c, UINT codePage, char (&bytes)[4]) {
  int made = WideCharToMultiByte(codePage, 0, &c, 1, bytes, 4, nullptr, nullptr);
  WCHAR back[2] = {};
  if (made <= 0 || MultiByteToWideChar(codePage, 0, bytes, made, back, 2) != 1 || back[0] != c) return 0;
  return made;
}

// The two fallback characters that follow a \u: the character's bytes in the code page, a "?"
// after a one-byte form.
void CharToHexEscape(Output& out, WCHAR c, UINT codePage) {
  char bytes[4] = {};
  int made = WideCharToMultiByte(codePage, 0, &c, 1, bytes, 4, "?", nullptr);
  if (made <= 0) {
    out.Put(u"??");
    return;
  }
  out.Escape(BYTE(bytes[0]));
  if (made >= 2) out.Escape(BYTE(bytes[1]));
  else out.Put(u'?');
}

// Umlaut letters that go out as escapes in memory text even where the code page would let them
// stand. Name does not make this exception.
bool IsMemoryEscapedLetter(WCHAR c) {
  return c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xE4 || c == 0xF6 || c == 0xFC;
}

// \u and its fallback; the first in a run announces the fallback's two characters.
void UnicodeEscape(Output& out, WCHAR c, UINT codePage, bool& announced) {
  if (!announced) out.Put(u"\\uc2");
  announced = true;
  out.Word(u"\\u", c);
  CharToHexEscape(out, c, codePage);
}

// A reader takes each unit up to 255 (an escape, a file's byte, a memory block's unit) as a byte
// of the run's code page: memory output keeps a character only where it is its own byte there.
bool KeptInMemory(const Output& out, WCHAR c, int made, const char (&bytes)[4]) {
  // made is tested before bytes, which may not have been filled when the conversion failed. In
  // code page 437 é is byte 0x82 and not 0xE9, so there it has to be escaped.
  return out.memory && made == 1 && BYTE(bytes[0]) == c;
}

// A character from 128 to 255 goes out as its bytes in the run's code page, or as \u where the
// code page lacks it.
void EightBitCharacter(Output& out, WCHAR c, UINT codePage, bool& announced) {
  char bytes[4];
  int made = ExactBytes(c, codePage, bytes);
  if (made == 0) {
    UnicodeEscape(out, c, codePage, announced);
  } else if (KeptInMemory(out, c, made, bytes) && !IsMemoryEscapedLetter(c)) {
    out.Put(c);
  } else {
    for (int b = 0; b < made; ++b) out.Escape(BYTE(bytes[b]));
  }
}

// The characters of a run or an information text.
void Characters(Output& out, const WCHAR* text, int count, UINT codePage, bool lineWords) {
  bool announced = false;
  for (int i = 0; i < count; ++i) {
    WCHAR c = text[i];
    if (c >= 256 && c <= 65534) {
      UnicodeEscape(out, c, codePage, announced);
    } else if (lineWords && c == '\n') {
      out.Put(u"\\line ");
    } else if (lineWords && c == '\r') {
      out.Put(u"\\par ");
      // A carriage return and line feed pair is one paragraph end; without the skip the line feed
      // would add a \line after the \par.
      if (i + 1 < count && text[i + 1] == '\n') ++i;
    } else if (c == '\\' || c == '{' || c == '}') {
      out.Put(u'\\');
      out.Put(c);
    } else if (c >= 128 && c <= 255) {
      EightBitCharacter(out, c, codePage, announced);
    } else {
      out.Put(c);
    }
  }
}

// A negative font, size or colour means "not given" and writes no word, while 0 is a real value
// and is written.
void RunWords(Output& out, const ConverterRunRecord& run) {
  static constexpr std::pair<int32_t, std::u16string_view> kFlags[] = {
      {kRunBold, u"\\b"},    {kRunItalic, u"\\i"}, {kRunStrike, u"\\strike"}, {kRunSmallCaps, u"\\scaps"},
      {kRunCaps, u"\\caps"}, {kRunHidden, u"\\v"}, {kRunUnderline, u"\\ul"}};
  for (auto [flag, word] : kFlags)
    if (run.styleFlags & flag) out.Put(word);
  if (run.font >= 0) out.Word(u"\\f", run.font);
  if (run.size >= 0) out.Word(u"\\fs", run.size);
  if (run.colour >= 0) out.Word(u"\\cf", run.colour);
  bool neither = run.raise == 0 && run.lower == 0;
  if (out.memory ? run.raise >= 0 : run.raise > 0 || neither) out.Word(u"\\up", run.raise);
  if (out.memory ? run.lower >= 0 : run.lower > 0 || neither) out.Word(u"\\dn", run.lower);
}

// With braces false the caller must have opened a group already, or the run's formatting would go
// on into the text after it.
void TextRun(Output& out, const ConverterRunRecord* run, bool braces) {
  if (!run) return;
  if (braces) out.Put(u'{');
  RunWords(out, *run);
  if (run->text && run->count > 0) {
    if (run->text[0] < 256) out.Put(u' ');
    Characters(out, run->text, run->count, RunCodePage(out, run->charset), true);
  }
  if (braces) out.Put(u'}');
}

// The text carries no character set of its own, so it is written in the document's code page.
// Without a record or text the group holds just its word, such as {\title}.
void InfoText(Output& out, std::u16string_view word, const ConverterStringRecord* string) {
  out.Put(u'{');
  out.Put(word);
  if (string && string->text) {
    if (string->count <= 0 || string->text[0] < 256) out.Put(u' ');
    Characters(out, string->text, std::max(string->count, 0), out.s->outputCodePage, false);
  }
  out.Put(u'}');
}

// A font or style name: "\", "{" and "}" escaped, ";" as \'3b; characters above 127 as escapes
// of their bytes in the code page, but for those memory output keeps (and, there, all from 256 up).
void Name(Output& out, const WCHAR* name, int count, UINT codePage) {
  for (int i = 0; name && i < count; ++i) {
    WCHAR c = name[i];
    if (c == '\\' || c == '{' || c == '}') {
      out.Put(u'\\');
      out.Put(c);
    } else if (c == ';') {
      out.Put(u"\\'3b");
    } else if (c > 127 && (c <= 255 || !out.memory)) {
      char bytes[4];
      int made = ExactBytes(c, codePage, bytes);
      if (KeptInMemory(out, c, made, bytes)) out.Put(c);
      else if (made == 0) out.Put(u'?');
      else
        for (int b = 0; b < made; ++b) out.Escape(BYTE(bytes[b]));
    } else {
      out.Put(c);
    }
  }
}

void FontEntry(Output& out, const ConverterFontRecord* font) {
  static constexpr std::u16string_view kFamilies[] = {u"fnil",    u"fswiss", u"fmodern", u"froman",
                                                      u"fscript", u"fdecor", u"ftech",   u"fnil"};
  if (!font) return;
  out.Word(u"{\\f", font->number);
  out.Put(u'\\');
  // A family outside 1 to 7 falls back to entry 0, fnil, which keeps the index inside the table.
  out.Put(kFamilies[font->family >= 1 && font->family <= 7 ? font->family : 0]);
  // The default character set is written as none: a reader takes the document's code page for
  // either, and a font read without \fcharset goes out as it came.
  if (font->charset != DEFAULT_CHARSET) out.Word(u"\\fcharset", font->charset);
  out.Put(u' ');
  Name(out, font->name, font->nameLength, RunCodePage(out, font->charset));
  out.Put(u";}");
}

void ColorEntry(Output& out, const ConverterColorRecord* colour) {
  if (!colour) return;
  // A colour's number is its position in the table, so each index passed over gets an empty entry.
  // If nextColour is 0 and the first colour has index 2, ";;" goes out before its \red. The
  // entries must therefore arrive in rising order of index.
  for (; out.s->nextColour < colour->index; ++out.s->nextColour) out.Put(u';');
  // The value holds red in the low byte, then green, then blue: 0x00FF8000 gives
  // \red0\green128\blue255.
  out.Word(u"\\red", colour->colour & 0xFF);
  out.Word(u"\\green", colour->colour >> 8 & 0xFF);
  out.Word(u"\\blue", colour->colour >> 16 & 0xFF);
  out.Put(u';');
  out.s->nextColour = colour->index + 1;
}

void StyleEntry(Output& out, const ConverterStyleRecord* style) {
  static constexpr std::u16string_view kAlignments[] = {u"\\ql", u"\\qr", u"\\qc", u"\\qj"};
  if (!style) return;
  out.Put(u'{');
  if (style->number >= 0) out.Word(u"\\s", style->number);
  ConverterRunRecord flags{};
  flags.styleFlags = style->styleFlags;
  flags.font = flags.size = flags.colour = flags.raise = flags.lower = -1;
  RunWords(out, flags);
  // Alignments count from 1, so 1 is \ql and 4 is \qj; other values write no word.
  if (style->alignment >= 1 && style->alignment <= 4) out.Put(kAlignments[style->alignment - 1]);
  std::pair<std::u16string_view, int32_t> words[] = {{u"\\f", style->font},           {u"\\fs", style->size},
                                                     {u"\\sbasedon", style->basedOn}, {u"\\snext", style->next},
                                                     {u"\\li", style->leftIndent},    {u"\\ri", style->rightIndent}};
  for (auto [word, value] : words)
    if (value >= 0) out.Word(word, value);
  out.Put(u' ');
  Name(out, style->name, style->nameLength, out.s->outputCodePage);
  out.Put(u'}');
}

// A negative part is left out and a 0 is written, so midnight keeps its \hr0. A null date leaves a
// group with only its word.
void DateGroup(Output& out, std::u16string_view word, const ConverterDateRecord* date) {
  out.Put(u'{');
  out.Put(word);
  if (date) {
    std::pair<std::u16string_view, int32_t> parts[] = {{u"\\yr", date->year},    {u"\\mo", date->month},
                                                       {u"\\dy", date->day},     {u"\\hr", date->hour},
                                                       {u"\\min", date->minute}, {u"\\sec", date->second}};
    for (auto [part, value] : parts)
      if (value >= 0) out.Word(part, value);
  }
  out.Put(u'}');
}

// Reads the bits from a memory copy and deletes only that copy; the handle passed in stays the
// caller's. A null or failed metafile gives an empty vector.
std::vector<BYTE> MetafileBits(HMETAFILE metafile) {
  std::vector<BYTE> bits;
  if (!metafile) return bits;
  HMETAFILE copy = CopyMetaFileW(metafile, nullptr);
  if (!copy) return bits;
  // The first call, without a buffer, asks for the size only; the second one fills the vector.
  UINT size = GetMetaFileBitsEx(copy, 0, nullptr);
  bits.resize(size);
  if (size) GetMetaFileBitsEx(copy, size, bits.data());
  DeleteMetaFile(copy);
  return bits;
}

void Picture(Output& out, const ConverterPictureRecord* picture, bool bitmap) {
  if (!picture) return;
  std::vector<BYTE> bits;
  if (bitmap) {
    HMETAFILE drawn = BitmapToMetafile(picture->bitmap);
    bits = MetafileBits(drawn);
    // This metafile was made here just for its bits and is deleted here, unlike picture->metafile,
    // which belongs to the sender of the message.
    if (drawn) DeleteMetaFile(drawn);
  } else {
    bits = MetafileBits(picture->metafile);
  }
  out.Put(u"{\\pict\\wmetafile8");
  out.Word(u"\\picw", picture->picw);
  out.Word(u"\\pich", picture->pich);
  out.Word(u"\\picwgoal", picture->goalWidth);
  out.Word(u"\\pichgoal", picture->goalHeight);
  // Ends the number of \pichgoal; without the space the first hex digits could be read as part of
  // it. The scale words below end with a space for the same reason.
  out.Put(u' ');
  if (picture->scaleX) {
    out.Word(u"\\picscalex", picture->scaleX);
    out.Put(u' ');
  }
  if (picture->scaleY) {
    out.Word(u"\\picscaley", picture->scaleY);
    out.Put(u' ');
  }
  // Reserves the space at once, two digits for each byte and two characters over, instead of
  // reallocating every 1024 characters: 3000 bytes ask for 6002. The cap keeps the count within
  // int.
  if (out.memory && !out.Room(int(std::min<size_t>(bits.size() * 2 + 2, INT32_MAX / 2)))) {
    // Turns the Puts below into no-ops, so no partial run of digits is written.
    out.ok = false;
    out.s->memoryFailed = TRUE;
  }
  for (BYTE b : bits) out.HexByte(b);
  out.Put(u'}');
}

LRESULT BeginDocument(HWND window, ConverterState* s, bool memory, LPARAM lParam) {
  s->outputCodePage = int32_t(SystemAnsiCodePage());
  // ColorEntry counts from here, so each document's colour table starts again at index 0.
  s->nextColour = 0;
  if (memory) {
    // Drops a block left by a document that was never ended; a finished one has already left the
    // state.
    FreeMemoryOutput(s);
    // The size is in bytes: 2048 bytes hold the 1024 characters of bufferCapacity.
    s->buffer = GlobalAlloc(GMEM_MOVEABLE, 2048);
    s->bufferCapacity = s->buffer ? 1024 : 0;
    s->lastWritten = -1;
    s->memoryFailed = s->buffer ? FALSE : TRUE;
  } else {
    // A file still open from an earlier document is closed before its record is used again.
    if (s->file.handle != HFILE_ERROR) ConverterFile::Close(&s->file);
    OFSTRUCTW record{};
    ConverterFile::Open(&s->file, reinterpret_cast<const WCHAR*>(lParam), &record, 4162);
  }
  // Comes after the block or file is set up, because the constructor locks whatever s->buffer
  // holds at that moment.
  Output out(window, s, memory);
  // The group opened here stays open across all messages of the document until EndDocument writes
  // its "}".
  out.Put(u"{\\rtf1\\ansi\\ansicpg");
  out.Number(s->outputCodePage);
  return out.Result();
}

LRESULT EndDocument(HWND window, ConverterState* s, bool memory) {
  if (!memory) {
    bool ok;
    {
      // Takes ok and not Result(), so that a failed write and a failed close together raise one
      // event and not two.
      Output out(window, s, false);
      out.Put(u'}');
      ok = out.ok;
    }
    // Close stands first in the expression so that the file is closed even after a failed write.
    ok = ConverterFile::Close(&s->file) != 0 && ok;
    if (!ok) RaiseConverterEvent(window, CVE_WRITEERROR, s, 0);
    return ok ? 1 : 0;
  }
  if (!s->buffer) return 0;
  // The inner scope ends the Output, and with it the lock, before the handle is cleared and passed
  // on.
  bool ok;
  {
    Output out(window, s, true);
    out.Put(u'}');
    ok = out.ok;
    if (out.block) out.block[s->lastWritten + 1] = 0;  // Room always keeps a place for it
  }
  HGLOBAL block = s->buffer;
  // The state lets go of the block before the event goes out. If the handler started a new
  // document while the handle was still here, BeginDocument would free the block being delivered.
  s->buffer = nullptr;
  s->bufferCapacity = 0;
  // Raised after a failed write too; the block then holds the text up to the failure, terminated,
  // and only the return value tells.
  RaiseConverterEvent(window, CVE_OUTPUTHANDLE, s, LPARAM(block));
  return ok ? 1 : 0;
}

// Numbers from lParam: its low 16 bits, signed for measures.
int64_t Signed16(LPARAM lParam) { return int16_t(lParam); }
int64_t Unsigned16(LPARAM lParam) { return uint16_t(lParam); }

struct FixedWord {
  UINT message;
  std::u16string_view text;
  bool lineBreakFirst;
};
// Words that take nothing from lParam. The group openers and the "}" entries come as separate
// messages, and nothing here checks that they balance; that is up to the sender.
constexpr FixedWord kFixedWords[] = {
    {CVM_FONTTABLE, u"{\\fonttbl", true},
    {CVM_STYLESHEET, u"{\\stylesheet", true},
    {CVM_INFO, u"{\\info", true},
    {CVM_COLORTABLE, u"{\\colortbl", true},
    {CVM_ENDTABLE, u"}", false},
    {CVM_ENDSTYLESHEET, u"}", false},
    {CVM_ENDINFO, u"}", false},
    {CVM_ENDHEADER, u"}", false},
    {CVM_ENDFOOTER, u"}", false},
    {CVM_ENDGROUP, u"}", false},
    {CVM_ENDFIELD, u"}", false},
    {CVM_PAGEHEADER, u"{\\header", false},
    {CVM_PAGEFOOTER, u"{\\footer", false},
    {CVM_FIELD, u"{\\field", false},
    {CVM_PARD, u"\\pard", false},
    {CVM_QL, u"\\ql", false},
    {CVM_QR, u"\\qr", false},
    {CVM_QC, u"\\qc", false},
    {CVM_QJ, u"\\qj", false},
    {CVM_TQR, u"\\tqr", false},
    {CVM_TQC, u"\\tqc", false},
    {CVM_TQDEC, u"\\tqdec", false},
    {CVM_ROW, u"\\row", false},
    {CVM_FLDMULI, u"\\fldmuli", false},
    {CVM_PAGE, u"\\page", true},
    {CVM_TROWD, u"\\trowd", true},
    {CVM_INTBL, u"\\intbl", true},
};

struct NumberWord {
  UINT message;
  std::u16string_view text;
  bool isSigned;
};
// isSigned decides how the low 16 bits are read, so a new word that may be negative, such as an
// indent, must have it set.
constexpr NumberWord kNumberWords[] = {
    {CVM_PAPERW, u"\\paperw", false},
    {CVM_PAPERH, u"\\paperh", false},
    {CVM_MARGL, u"\\margl", true},
    {CVM_MARGR, u"\\margr", true},
    {CVM_MARGT, u"\\margt", true},
    {CVM_MARGB, u"\\margb", true},
    {CVM_PGNSTART, u"\\pgnstart", false},
    {CVM_PAGEFOOTERY, u"\\footery", false},
    {CVM_PAGEHEADERY, u"\\headery", false},
    {CVM_DEFTAB, u"\\deftab", false},
    {CVM_STYLE, u"\\s", false},
    {CVM_LI, u"\\li", true},
    {CVM_RI, u"\\ri", true},
    {CVM_SL, u"\\sl", true},
    {CVM_TX, u"\\tx", true},
    {CVM_DEFF, u"\\deff", false},
    {CVM_FI, u"\\fi", true},
    {CVM_TRGAPH, u"\\trgaph", true},
    {CVM_TRLEFT, u"\\trleft", true},
    {CVM_CELLX, u"\\cellx", true},
    {CVM_FLDWIDTH, u"\\fldwidth", true},
};

struct NamedGroup {
  UINT message;
  std::u16string_view text;
};
// These texts include the opening brace, and WriteConstruct adds the closing one. The info and
// date words below have no brace, as InfoText and DateGroup write both.
constexpr NamedGroup kRunGroups[] = {
    {CVM_PAGEHEADERL, u"{\\headerl"}, {CVM_PAGEHEADERR, u"{\\headerr"}, {CVM_PAGEHEADERF, u"{\\headerf"},
    {CVM_PAGEFOOTERL, u"{\\footerl"}, {CVM_PAGEFOOTERR, u"{\\footerr"}, {CVM_PAGEFOOTERF, u"{\\footerf"},
    {CVM_FLDINST, u"{\\*\\fldinst"},  {CVM_FLDRSLT, u"{\\fldrslt"},
};
constexpr NamedGroup kInfoGroups[] = {
    {CVM_TITLE, u"\\title"},   {CVM_SUBJECT, u"\\subject"},   {CVM_OPERATOR, u"\\operator"},
    {CVM_AUTHOR, u"\\author"}, {CVM_KEYWORDS, u"\\keywords"}, {CVM_DOCCOMM, u"\\doccomm"},
};
constexpr NamedGroup kDateGroups[] = {
    {CVM_CREATIM, u"\\creatim"}, {CVM_REVTIM, u"\\revtim"}, {CVM_PRINTIM, u"\\printim"}};

// Returns the first match, so a message must stand once in a table.
template <class Table>
const auto* Find(const Table& table, UINT message) {
  for (const auto& entry : table)
    if (entry.message == message) return &entry;
  // The cast gives both returns the same pointer type, which a bare nullptr would not let the
  // compiler deduce.
  return static_cast<decltype(&table[0])>(nullptr);
}

// The constructs that need no more than the message and its record; false for other messages.
bool WriteConstruct(Output& out, UINT message, LPARAM lParam) {
  // Only a cast: for the fixed and number words lParam is no address, so run may be used only in
  // the branches whose message carries a run.
  auto* run = reinterpret_cast<const ConverterRunRecord*>(lParam);
  if (auto* w = Find(kFixedWords, message)) {
    if (w->lineBreakFirst) out.LineBreak();
    out.Put(w->text);
  } else if (auto* n = Find(kNumberWords, message)) {
    int64_t value = n->isSigned ? Signed16(lParam) : Unsigned16(lParam);
    // Memory output turns a negative right margin into 0; a file gets it as it is, and the other
    // margins are not limited.
    if (message == CVM_MARGR && out.memory && value < 0) value = 0;
    out.Word(n->text, value);
  } else if (auto* g = Find(kRunGroups, message)) {
    out.Put(g->text);
    // The run keeps its own braces inside the group, as in {\headerl{\b text}}. A null run leaves
    // the group empty.
    TextRun(out, run, true);
    out.Put(u'}');
  } else if (auto* i = Find(kInfoGroups, message)) {
    InfoText(out, i->text, reinterpret_cast<const ConverterStringRecord*>(lParam));
  } else if (auto* d = Find(kDateGroups, message)) {
    DateGroup(out, d->text, reinterpret_cast<const ConverterDateRecord*>(lParam));
  } else {
    switch (message) {
      case CVM_FONTENTRY: FontEntry(out, reinterpret_cast<const ConverterFontRecord*>(lParam)); break;
      case CVM_COLORENTRY: ColorEntry(out, reinterpret_cast<const ConverterColorRecord*>(lParam)); break;
      case CVM_STYLEENTRY: StyleEntry(out, reinterpret_cast<const ConverterStyleRecord*>(lParam)); break;
      case CVM_BITMAP: Picture(out, reinterpret_cast<const ConverterPictureRecord*>(lParam), true); break;
      case CVM_METAFILE: Picture(out, reinterpret_cast<const ConverterPictureRecord*>(lParam), false); break;
      case CVM_VERN:
        out.Word(u"{\\vern", int32_t(lParam));
        out.Put(u'}');
        break;
      case CVM_VERSION:
        out.Word(u"{\\version", int32_t(lParam));
        out.Put(u'}');
        break;
      case CVM_LANDSCAPE: out.Put(lParam == 102 ? u"\\landscape0" : u"\\landscape"); break;
      case CVM_TEXTRUN: TextRun(out, run, true); break;
      case CVM_TAB:
        if (!run) {
          out.Put(u"\\tab");
          break;
        }
        out.Put(u'{');
        // Run and \tab share one group, so the tab takes the run's formatting. \par and \line
        // below do the same, while \cell stands after the run's closed group.
        TextRun(out, run, false);
        out.Put(u"\\tab}");
        break;
      case CVM_PAR:
        out.Put(u'{');
        TextRun(out, run, false);
        out.LineBreak();
        out.Put(u"\\par}");
        break;
      case CVM_LINE:
        out.Put(u'{');
        TextRun(out, run, false);
        out.Put(u"\\line}");
        break;
      case CVM_CELL:
        TextRun(out, run, true);
        out.Put(u"\\cell");
        break;
      // Reached before anything is written, so the caller can still pass the message on.
      default: return false;
    }
  }
  return true;
}

}  // namespace

// Leaves memoryFailed alone; BeginDocument sets it afresh. The call is harmless when there is no
// block, and no Output may still hold a lock on it.
void FreeMemoryOutput(ConverterState* state) {
  if (state->buffer) GlobalFree(state->buffer);
  state->buffer = nullptr;
  state->bufferCapacity = 0;
  state->lastWritten = -1;
}

// Gives null for a null or unreadable bitmap. Otherwise the caller owns the metafile and must
// delete it, as Picture does.
HMETAFILE BitmapToMetafile(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return nullptr;
  HDC recorder = CreateMetaFileW(nullptr);
  if (!recorder) return nullptr;
  SetWindowOrgEx(recorder, 0, 0, nullptr);
  // The window extent equals the bitmap's size in pixels, so the BitBlt fills the whole picture at
  // whatever size it is played.
  SetWindowExtEx(recorder, info.bmWidth, info.bmHeight, nullptr);
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = source ? SelectObject(source, bitmap) : nullptr;
  if (source) BitBlt(recorder, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  if (source) {
    // The bitmap is taken out of the device context before that is deleted, so the caller's bitmap
    // is free to be selected elsewhere.
    SelectObject(source, old);
    DeleteDC(source);
  }
  return CloseMetaFile(recorder);
}

// wParam picks the target anew for each message, so a sender must keep it the same from
// CVM_BEGINDOCUMENT to CVM_ENDDOCUMENT. File and block are separate in the state, but the code
// page and the colour counter are shared by both.
LRESULT RtfWriterMessage(HWND converter, ConverterState* state, UINT message, WPARAM wParam, LPARAM lParam) {
  bool memory = wParam == kMemoryOutput;
  // Beginning and ending are handled before an Output exists, because they create and give away
  // the target it would lock.
  if (message == CVM_BEGINDOCUMENT) return BeginDocument(converter, state, memory, lParam);
  if (message == CVM_ENDDOCUMENT) return EndDocument(converter, state, memory);
  Output out(converter, state, memory);
  if (!WriteConstruct(out, message, lParam)) return DefWindowProcW(converter, message, wParam, lParam);
  return out.Result();
}

}  // namespace richpane
