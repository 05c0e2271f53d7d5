// Pictures inserted at the caret from DIBs, metafiles, METAFILEPICT blocks and records, and the
// picture properties read and set through their engine messages.
#include "paint_fixture.h"

#include "containers.h"
#include "layout/downward.h"
#include "editor/picture_insert.h"
#include "editing.h"
#include "layout/picture_drawing.h"
#include "undo_list.h"
#include "layout/engine_message_ids.h"

#include <fstream>
#include <string>
#include <vector>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Gives the undo list something to hold, so a test can tell whether an insertion empties the list
// or leaves it alone.
class Step final : public CUndoItem {
 public:
  // Bit 0 of flags decides whether the storage is released after the destructor has run; without
  // it the object is only destroyed in place. Nothing after the destructor call may touch a
  // member.
  void Destroy(unsigned flags) override {
    this->~Step();
    if (flags & 1) GlobalOperatorDelete(this);
  }
  int GetKind() override { return 0; }
  BOOL Undo(const EngineContext&, const PageMetricsRecord*) override { return 1; }
};

// A packed 1 x 1 DIB of 24 bits, its image size left 0.
HGLOBAL TinyDib() {
  // The 4 bytes after the header are the single pixel row: 3 bytes of colour padded to a DWORD.
  // Zeroed memory also leaves biCompression at BI_RGB.
  HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + 4);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = 1, h->biHeight = 1, h->biPlanes = 1, h->biBitCount = 24;
  GlobalUnlock(dib);
  return dib;
}

// Records into memory rather than a file. Closing ends the recording DC and yields the metafile
// handle, which then belongs to the caller.
HMETAFILE SmallMetafile() {
  HDC recorder = CreateMetaFileW(nullptr);
  Rectangle(recorder, 0, 0, 10, 10);
  return CloseMetaFile(recorder);
}

// Each test starts from one laid-out paragraph, "ab", found again through its cell position. An
// inserted picture shows up in two places that must agree: a \x04 character in the line's text,
// which Text reads, and a picture run whose object Picture returns.
class Pictures : public PaintFixture {
 protected:
  void SetUp() override {
    PaintFixture::SetUp();
    line = Paragraph(u"ab");
    LayOut(0);
  }
  // An empty string means that the store is consistent, so a failure prints the complaint itself.
  void Check() { EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), ""); }
  // The characters are copied while the heap block is locked, so the result stays usable after
  // later edits to the line.
  std::u16string Text(CellPos pos) {
    LineRecord l = Line(pos);
    auto* chars = static_cast<const char16_t*>(TextHeapLock(heap(), l.text));
    std::u16string text(chars, l.charCount);
    TextHeapUnlock(heap(), l.text);
    return text;
  }
  // Tests also write through this pointer to set up a state. The lock is released before
  // returning, so fetch the picture again after a message that may change the document.
  PictureObject* Picture(WORD column) {
    WORD start = 0;
    CellPos pos{};
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
    // void.
    EXPECT_TRUE(FindRunAtPosition(d(), heap(), line, column, &start, &pos));
    RunRecord r = ReadRunUnlocked(d(), heap(), pos);
    EXPECT_EQ(r.kind, kRunPicture);
    auto* p = static_cast<PictureObject*>(TextHeapLock(heap(), r.Object()));
    TextHeapUnlock(heap(), r.Object());
    return p;
  }
  // The column may lie past the line's end: 5 is accepted on the two-character line. A failed
  // ASSERT here leaves only this helper, not the test that called it.
  void Caret(WORD column) { ASSERT_EQ(SendMessageW(editor, 1225, column, 0), 1); }
  // With both trailing sizes 0 the picture is displayed at its natural size; the undo test passes
  // 7 there and gets a display width of 7. The option ends up in sizeOption.
  BOOL InsertDib(HGLOBAL dib, WORD option = 1) {
    return InsertPictureDib(EngineContext{editor, d(), &s(), heap(), &data->selection}, dib, 0, option, 0, 0);
  }
  // The block only refers to the metafile, so freeing the block does not delete it; the caller
  // releases both.
  HGLOBAL Pict(LONG mm, LONG x, LONG y, HMETAFILE metafile) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* p = static_cast<METAFILEPICT*>(GlobalLock(block));
    *p = METAFILEPICT{mm, x, y, metafile};
    GlobalUnlock(block);
    return block;
  }
  CellPos line{};
};

TEST_F(Pictures, ADibBeyondTheLinesEndAfterBlanksClearsTheUndoList) {
  // The editor may have no undo list yet. One is made so that its being emptied can be observed.
  if (!d()->undoList) d()->undoList = new CUndoList(EngineContext{editor, d(), &s(), heap(), &data->selection});
  d()->undoList->Add(new Step);
  ASSERT_NE(d()->undoList->Newest(), nullptr);
  Caret(5);
  HGLOBAL dib = TinyDib();
  ASSERT_EQ(InsertDib(dib), 1);
  Check();
  // Columns 0 and 1 hold "ab", three blanks fill columns 2 to 4, and the picture's character lands
  // on the caret's column 5.
  EXPECT_EQ(Text(line), u"ab   \x04");
  EXPECT_EQ(d()->undoList->Newest(), nullptr);
  PictureObject* p = Picture(5);
  EXPECT_EQ(p->Dib(), dib);
  EXPECT_EQ(p->naturalWidth, 1);
  EXPECT_EQ(p->displayWidth, 1);
  EXPECT_EQ(p->heightAbove, 1);
  EXPECT_EQ(p->heightBelow, 0);
  EXPECT_EQ(p->sizeOption, 1);
  EXPECT_EQ(s().caretColumn, 5);  // not advanced
  // The picture holds this very handle, so the header is completed in place: one row of 3 bytes
  // rounded up to 4, times one row, gives 4.
  auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
  EXPECT_EQ(header->biSizeImage, 4u);  // filled in
  GlobalUnlock(dib);
  EXPECT_TRUE(s().stateFlags & kStateModified);
}

TEST_F(Pictures, MetafilePictSizesAndOptions) {
  struct Case {
    LONG mm, x, y;
    WORD width, height, option;
  };
  // Signs are dropped and, for MM_ANISOTROPIC, the longer side becomes 300 with the other in
  // proportion: 2000 by 1000 gives 300 by 150, and 1000 by 4000 gives 75 by 300. Without extents
  // both sides are 300. MM_ISOTROPIC without extents has no natural size and takes option 2.
  const Case cases[] = {
      {MM_ANISOTROPIC, -2000, 1000, 300, 150, 1},
      {MM_ANISOTROPIC, 1000, -4000, 75, 300, 1},
      {MM_ANISOTROPIC, 0, 0, 300, 300, 1},
      {MM_ISOTROPIC, 0, 0, 0, 0, 2},
  };
  WORD column = 0;
  for (const Case& c : cases) {
    // Each picture goes in behind the earlier ones, so the column equals the number of pictures
    // already inserted and finds the new one afterwards.
    Caret(column);
    HMETAFILE metafile = SmallMetafile();
    HGLOBAL block = Pict(c.mm, c.x, c.y, metafile);
    ASSERT_EQ(InsertMetafilePict(EngineContext{editor, d(), &s(), heap(), &data->selection}, block), 1) << c.x;
    Check();
    PictureObject* p = Picture(column);
    EXPECT_NE(p->Metafile(), metafile);  // a copy: the block stays the caller's
    EXPECT_EQ(p->Dib(), nullptr);
    EXPECT_EQ(p->naturalWidth, c.width) << c.x;
    EXPECT_EQ(p->naturalHeight, c.height) << c.x;
    EXPECT_EQ(p->sizeOption, c.option);
    GlobalFree(block);
    DeleteMetaFile(metafile);
    ++column;
  }
  EXPECT_EQ(InsertMetafilePict(EngineContext{editor, d(), &s(), heap(), &data->selection}, nullptr), 0);
}

TEST_F(Pictures, APlaceableHeaderGivesBoundsAndNaturalSize) {
  HDC screen = GetDC(editor);
  LONG px = GetDeviceCaps(screen, LOGPIXELSX), py = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(editor, screen);
  // The bounds run from -720 to 720 across and from 0 to 720 down. At 1440 units per inch that is
  // one inch by half an inch, hence px and py / 2 in screen pixels.
  PlaceableHeader header{0x9AC6CDD7, 0, -720, 0, 720, 720, 1440, 0, 0};
  ASSERT_EQ(InsertMetafilePicture(EngineContext{editor, d(), &s(), heap(), &data->selection}, SmallMetafile(), 1, 1, 0,
                                  0, 5, 5, &header),
            1);
  Check();
  PictureObject* p = Picture(0);
  EXPECT_EQ(p->naturalWidth, px);
  EXPECT_EQ(p->naturalHeight, py / 2);
  EXPECT_EQ(p->placeable[0], -720);
  EXPECT_EQ(p->placeable[3], 720);
  EXPECT_EQ(s().caretColumn, 1);  // advanced
  header.unitsPerInch = 0;        // nothing to divide by: nothing inserted
  EXPECT_EQ(InsertMetafilePicture(EngineContext{editor, d(), &s(), heap(), &data->selection}, SmallMetafile(), 1, 1, 0,
                                  0, 5, 5, &header),
            0);
  // The literal is split because a hex escape takes in every hex digit that follows: in one piece,
  // "\x04ab" would be a single escape.
  EXPECT_EQ(Text(line),
            u"\x04"
            u"ab");
  Check();
}

TEST_F(Pictures, PropertiesWithAndWithoutAPicture) {
  // Without a picture at the caret the getters answer with a marker value and the setters with 0.
  // The cast to DWORD compares only the 32 bits that the packed pair occupies.
  EXPECT_EQ(DWORD(SendMessageW(editor, IWM_GETPICTURESIZE, 0, 0)), kNoPictureSize);
  EXPECT_EQ(DWORD(SendMessageW(editor, IWM_GETPICTUREOFFSET, 0, 0)), kNoPictureSize);
  EXPECT_EQ(SendMessageW(editor, IWM_GETPICTURESIZEMODE, 0, 0), kNoPictureOption);
  EXPECT_EQ(SendMessageW(editor, IWM_SETPICTURESIZE, 0, MAKELPARAM(100, 100)), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_SETPICTURESIZEMODE, 2, 0), 0);
  // The caret is not moved by this insertion and stays at column 0, on the picture, which is what
  // the messages below act on.
  ASSERT_EQ(InsertDib(TinyDib()), 1);
  SendMessageW(editor, IWM_SETUNIT, 1440, 0);
  PageMetricsRecord page;
  GetPageMetrics(s().deviceIndex, &page);
  // Stops here if the page is not at the expected resolution: 600 / 96 is 6.25, held in
  // thousandths.
  ASSERT_EQ(page.metrics.ratioY, 6250);  // 600 dpi over 96
  struct Case {
    WORD above, below, newAbove, newBelow;
  };
  // The new height of 80 is divided according to the old parts. For 10 over 30, the part above
  // becomes 80 x 10 / 30 = 26, rounded down, and the part below takes the remaining 54. When the
  // old part above is the larger, everything goes above; when it is 0, everything goes below.
  const Case cases[] = {{10, 0, 80, 0}, {10, 30, 26, 54}, {30, 10, 80, 0}, {0, 10, 0, 80}};
  for (const Case& c : cases) {
    Picture(0)->heightAbove = c.above, Picture(0)->heightBelow = c.below;
    EXPECT_EQ(SendMessageW(editor, IWM_SETPICTURESIZE, 0, MAKELPARAM(600, 1200)), 1);  // 40 x 80 screen pixels
    Check();
    EXPECT_EQ(Picture(0)->displayWidth, 40);
    EXPECT_EQ(Picture(0)->heightAbove, c.newAbove) << c.above << "/" << c.below;
    EXPECT_EQ(Picture(0)->heightBelow, c.newBelow) << c.above << "/" << c.below;
    // The height read back is the sum of both parts, 80 pixels x 1440 / 96 = 1200, however they
    // were divided.
    EXPECT_EQ(DWORD(SendMessageW(editor, IWM_GETPICTURESIZE, 0, 0)), DWORD(MAKELPARAM(600, 1200)));
  }
  // Offsets are signed 16-bit halves: -300 x 96 / 1440 is -20 and 600 x 96 / 1440 is 40. Reading
  // them back must keep the sign.
  EXPECT_EQ(SendMessageW(editor, IWM_SETPICTUREOFFSET, 0, MAKELPARAM(WORD(-300), 600)), 1);
  EXPECT_EQ(Picture(0)->offsetX, -20);
  EXPECT_EQ(Picture(0)->offsetY, 40);
  EXPECT_EQ(DWORD(SendMessageW(editor, IWM_GETPICTUREOFFSET, 0, 0)), DWORD(MAKELPARAM(WORD(-300), 600)));
  EXPECT_EQ(SendMessageW(editor, IWM_SETPICTURESIZEMODE, 7, 0), 1);  // stored unchecked
  EXPECT_EQ(SendMessageW(editor, IWM_GETPICTURESIZEMODE, 0, 0), 7);
}

TEST_F(Pictures, AFailedInsertionLeavesNoPictureCharacterWithoutItsRun) {
  bool inserted = false;
  // Each round lets one more allocation succeed before one fails, so the failure moves through the
  // insertion step by step until none is hit and it succeeds. The limit of 40 keeps the loop
  // finite.
  for (unsigned skip = 0; skip < 40 && !inserted; ++skip) {
    Caret(5);
    HGLOBAL dib = TinyDib();
    qv::memory::FailAllocations(skip, 1);
    inserted = InsertDib(dib) == 1;
    // Failures are switched off before checking, since building the strings below may allocate
    // too.
    qv::memory::FailAllocations(0, 0);
    Check();
    std::u16string text = Text(line);
    // The picture character must be there exactly when the insertion reported success.
    EXPECT_EQ(text.find(u'\x04') != std::u16string::npos, inserted) << skip;
  }
  // Without this, a loop that ran out of rounds would have tested only failures.
  EXPECT_TRUE(inserted);
}

TEST_F(Pictures, ARecordComesBackWithItsHandlesAndTheCaretFormat) {
  PictureObject record{};
  // The record stores handles as 64-bit integers; going through ULONG_PTR widens the pointer
  // without sign extension.
  record.dib = UINT64(reinterpret_cast<ULONG_PTR>(TinyDib()));
  record.displayWidth = 7, record.heightAbove = 9, record.naturalWidth = 1, record.naturalHeight = 1;
  // A style unlike the caret's, to show that the inserted picture takes the caret's style while
  // the sizes come from the record.
  record.style = 0x55;
  if (!d()->undoList) d()->undoList = new CUndoList(EngineContext{editor, d(), &s(), heap(), &data->selection});
  d()->undoList->Add(new Step);
  s().caretStyle = kStyleBold;
  ASSERT_EQ(InsertPictureRecord(EngineContext{editor, d(), &s(), heap(), &data->selection}, &record, 0), 1);
  Check();
  EXPECT_NE(d()->undoList->Newest(), nullptr);  // the undo list is kept
  PictureObject* p = Picture(0);
  EXPECT_EQ(p->displayWidth, 7);
  EXPECT_EQ(p->heightAbove, 9);
  EXPECT_EQ(p->style, kStyleBold);
  EXPECT_EQ(p->Dib(), record.Dib());
}

TEST_F(Pictures, TheUndoOfADeletedPicturePutsItBack) {
  HWND undoing = Editor(0x200);  // with an undo list
  View v(undoing);
  Document* doc = &v.data->document;
  EditState* st = &v.s();
  TextHeap* h = st->heap;
  CellPos at = store_test::AddParagraphToStore(EngineContext{undoing, doc, st, h}, kLastLine, u"xy");
  // The Caret helper works on the fixture's own editor, so this window's caret is set by hand.
  // Block, offset and line number must all name the same line.
  st->caretLineBlock = at.block, st->caretLineOffset = at.offset, st->caretLine = 0, st->caretColumn = 1;
  // A display width of 7 differs from the DIB's natural width of 1, so the check after the undo
  // proves that the picture's own settings came back.
  ASSERT_EQ(InsertPictureDib(EngineContext{undoing, doc, st, h, &v.data->selection}, TinyDib(), 0, 1, 7, 0), 1);
  ASSERT_EQ(DeleteObjectAtCaret(EngineContext{undoing, doc, st, h, &v.data->selection}, 1, 0), 1);
  EXPECT_EQ(CheckDocumentStore(doc, st, h), "");
  LineRecord line = ReadLineUnlocked(doc, h, at);
  EXPECT_EQ(line.charCount, 2);
  EXPECT_EQ(SendMessageW(undoing, IWM_UNDO, 0, 0), 1);
  EXPECT_EQ(CheckDocumentStore(doc, st, h), "");
  line = ReadLineUnlocked(doc, h, at);
  ASSERT_EQ(line.charCount, 3);
  WORD start = 0;
  CellPos pos{};
  ASSERT_TRUE(FindRunAtPosition(doc, h, at, 1, &start, &pos));
  RunRecord run = ReadRunUnlocked(doc, h, pos);
  EXPECT_EQ(run.kind, kRunPicture);
  auto* picture = static_cast<PictureObject*>(TextHeapLock(h, run.Object()));
  EXPECT_EQ(picture->displayWidth, 7);
  HGLOBAL dib = picture->Dib();
  TextHeapUnlock(h, run.Object());
  EXPECT_TRUE(IsUsableDib(dib));
  EXPECT_EQ(st->caretColumn, 1);
  // The document does not give back the restored picture's DIB: the test does.
  for (GlobalArray* registry : {doc->dibs, doc->metafiles}) {
    // The registries keep handles as DWORDs, which are widened back to pointers for freeing. A
    // missing registry leaves values null and skips both the loop and the unlock.
    const auto* values = registry ? static_cast<const DWORD*>(GlobalLock(registry->block)) : nullptr;
    for (WORD i = 0; values && i < registry->count; ++i) GlobalFree(reinterpret_cast<HGLOBAL>(ULONG_PTR(values[i])));
    if (values) GlobalUnlock(registry->block);
  }
  DestroyWindow(undoing);
}

TEST_F(Pictures, BitmapsAndBitmapFilesThroughMessages) {
  HDC screen = GetDC(editor);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 3);
  ReleaseDC(editor, screen);
  EXPECT_EQ(SendMessageW(editor, IWM_INSERTBITMAP, WPARAM(bitmap), 0), 1);
  Check();
  EXPECT_EQ(Picture(0)->naturalWidth, 4);
  EXPECT_EQ(SendMessageW(editor, IWM_INSERTBITMAP, 0, 0), 0);
  DeleteObject(bitmap);
  // A .BMP file with its file header, and a file that is not there: the caret moves on both times.
  qv::test::TempFolder folder;
  std::string path = folder.At("one.bmp");
  {
    BITMAPINFOHEADER h{};
    // Two pixels take 6 bytes, padded to 8 per row; two rows make the 16 bytes of biSizeImage.
    h.biSize = sizeof h, h.biWidth = 2, h.biHeight = 2, h.biPlanes = 1, h.biBitCount = 24, h.biSizeImage = 16;
    BITMAPFILEHEADER f{0x4D42, DWORD(14 + sizeof h + 16), 0, 0, DWORD(14 + sizeof h)};
    // The stream lives in its own block so that the file is flushed and closed before the editor
    // opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&f), 14);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(std::string(16, '\x7F').data(), 16);
  }
  Caret(0);
  // Widens the path byte by byte, which suits ASCII paths.
  std::u16string name(path.begin(), path.end());
  EXPECT_EQ(SendMessageW(editor, IWM_INSERTPICTUREFILE, 2, LPARAM(name.c_str())), 1);
  Check();
  EXPECT_EQ(s().caretColumn, 1);
  EXPECT_EQ(Picture(0)->sizeOption, 2);
  EXPECT_EQ(Picture(0)->naturalHeight, 2);
  // A missing file reports 0 and adds no character, yet the caret goes from 1 to 2. The two \x04
  // characters below are the file's picture and the earlier bitmap.
  EXPECT_EQ(SendMessageW(editor, IWM_INSERTPICTUREFILE, 1, LPARAM(u"/nowhere/none.bmp")), 0);
  EXPECT_EQ(s().caretColumn, 2);
  EXPECT_EQ(Text(line),
            u"\x04\x04"
            u"ab");
}

}  // namespace
