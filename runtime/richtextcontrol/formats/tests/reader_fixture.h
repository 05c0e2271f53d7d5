// Engine windows whose documents are built through the store, saved and read back through the
// file messages, and native documents written record by record by the tests' own small writer.
#pragma once
#include "format_commands.h"

#include "editor/fields.h"
#include "editor/tests/editor_fixture.h"
#include "font_table.h"
#include "native_records.h"
#include "store/tests/store_fixture.h"
#include "store_check.h"
#include "text_heap.h"
#include "layout/engine_message_ids.h"
#include "win32/strings.h"

#include <string>
#include <utility>
#include <vector>

namespace richpane::formats_test {

using namespace engine_ids;

// Low byte first, as the native format stores its words: 0x1234 becomes 34 12.
inline std::string Le16(WORD v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(DWORD v) { return Le16(WORD(v)) + Le16(WORD(v >> 16)); }

// One record: head and payload.
inline std::string Record(WORD tag, const std::string& payload) {
  // The length field is a word, so a payload must stay below 65536 bytes for the head to be true.
  return Le16(tag) + Le16(WORD(payload.size())) + payload;
}
// A document of the given version: the head record, the records and IWD_END.
inline std::string NativeDocument(DWORD version, DWORD lineGroups, const std::vector<std::string>& records,
                                  bool end = true) {
  // The count of line groups is written as given and not compared with the records, so a test can
  // also state a wrong one. With `end` false the document stops without its IWD_END.
  std::string bytes = Record(IWD_PROLOGUE, Le32(lineGroups) + Le32(version) + Le32(0));
  for (const std::string& r : records) bytes += r;
  return end ? bytes + Record(IWD_END, "") : bytes;
}
// The flags word, then the text with one byte for each character; text beyond that goes into a
// record of its own.
inline std::string LineRec(const std::string& chars, WORD flags = kLineParagraphEnd | kLineLaidOut) {
  return Record(IWD_LINE, Le16(flags) + chars);
}
inline std::string RunRec(WORD kind, WORD length, BYTE style = 0, BYTE colour = 0, WORD font = 0) {
  return Record(IWD_RUN, Le16(kind) + Le16(length) + char(style) + char(colour) + Le16(font));
}
inline std::string EndLineRec() { return Record(IWD_ENDLINE, ""); }
// A stored font: size in quarter points, height, weight and face; the style byte last.
inline std::string FontRec(WORD size, SHORT height, const std::u16string& face, BYTE style = 0) {
  // Twenty bytes come before the face: size, height, six zero bytes, the weight 400 and eight zero
  // bytes.
  std::string d = Le16(size) + Le16(WORD(height)) + std::string(6, '\0') + Le16(400) + std::string(8, '\0');
  std::u16string name = face;
  // Pads the face with zeros to the fixed LF_FACESIZE units, or cuts a longer one. A name that
  // fills all of them has no terminating zero.
  name.resize(LF_FACESIZE, u'\0');
  d += std::string(reinterpret_cast<const char*>(name.data()), LF_FACESIZE * 2);
  return Record(IWD_FONT, d + char(style));
}
inline std::string FieldDefRec(SHORT id, const std::string& value) {
  // The id, ten zero bytes and the value with its terminating zero, which is added as a character
  // because appending an empty literal would add nothing.
  return Record(IWD_FIELDDEF, Le16(WORD(id)) + std::string(10, '\0') + value + '\0');
}
inline std::string FieldNameRec(SHORT id, const std::string& name) {
  return Record(IWD_FIELDNAME, Le16(WORD(id)) + name + '\0');
}
// The UTF-16 units as raw bytes, two for each unit, without mark or terminating zero.
inline std::string Wide(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The caller owns the block and must free it. Empty input still gets one byte, because a movable
// block of size 0 has no memory that could be locked.
inline HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// What a line holds, as the tests compare it.
struct LineDump {
  std::u16string text;
  WORD flags;
  BYTE kind;
  std::vector<std::pair<WORD, WORD>> runs;  // kind, length
  // Compares all four members, so a test must first mask flags it does not care about.
  bool operator==(const LineDump&) const = default;
};

// Gives each test two editors, so that a document can be built and saved in one and loaded into
// the other. The helpers reach into a window's data directly for building and inspecting, but save
// and load through messages.
class ReaderFixture : public editor_test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    source = Editor();
    target = Editor();
  }

  static EditWindowData* Data(HWND editor) { return View(editor).data; }

  CellPos Add(HWND editor, const std::u16string& text, store_test::Format f = {0, 0, 0, 0}) {
    EditWindowData* w = Data(editor);
    CellPos pos =
        store_test::AddParagraphToStore(EngineContext{editor, &w->document, &w->state, &w->heap}, kLastLine, text, f);
    // The text goes straight into the store, so the caret is set by hand to column 0 of the last
    // line, whose index is one less than the new line count.
    w->state.caretLineBlock = 0, w->state.caretLineOffset = 0, w->state.caretColumn = 0;
    w->state.caretLine = w->state.lineCount - 1;
    return pos;
  }
  void Type(HWND editor, CellPos pos, WORD column, const std::u16string& text, store_test::Format f) {
    EditWindowData* w = Data(editor);
    store_test::TypeIntoStore(EngineContext{editor, &w->document, &w->state, &w->heap}, pos, column, text, f);
    // The line may have changed under the caret, so it is set to the start of the last line as in
    // Add.
    w->state.caretLineBlock = 0, w->state.caretLineOffset = 0, w->state.caretColumn = 0;
    w->state.caretLine = w->state.lineCount - 1;
  }

  std::string Saved(HWND editor) {
    HGLOBAL block = nullptr;
    EXPECT_EQ(SendMessageW(editor, IWM_SAVENATIVEFILE2, 0, LPARAM(&block)), 1);
    if (!block) return "";
    // The length has to be asked from the editor after the save, since the block itself may be
    // larger than the document in it.
    LRESULT length = SendMessageW(editor, 1406, 0, 0);
    std::string bytes(static_cast<const char*>(GlobalLock(block)), size_t(length));
    GlobalUnlock(block);
    GlobalFree(block);
    return bytes;
  }
  LRESULT Load(HWND editor, const std::string& bytes, UINT message = IWM_LOADNATIVEFILE2) {
    // The block stays the test's own: it is freed after the message whatever the answer was.
    HGLOBAL block = BlockOf(bytes);
    LRESULT answer = SendMessageW(editor, message, 0, LPARAM(block));
    GlobalFree(block);
    return answer;
  }

  // An empty string means that the store is consistent; otherwise the text names what was found,
  // and comparing with "" shows it in the test's output.
  static std::string Check(HWND editor) {
    EditWindowData* w = Data(editor);
    return CheckDocumentStore(&w->document, &w->state, &w->heap);
  }

  static std::vector<LineDump> Content(HWND editor) {
    EditWindowData* w = Data(editor);
    Document* d = &w->document;
    TextHeap* heap = &w->heap;
    std::vector<LineDump> lines;
    // The lines form a ring in which the last line's successor is the first line. The walk starts
    // there and returns after kLastLine has been added, so even an empty document gives one entry.
    CellPos pos = ReadLineUnlocked(d, heap, kLastLine).Next();
    for (;;) {
      LineRecord line = ReadLineUnlocked(d, heap, pos);
      // The mask drops the bits 0x0004, 0x0400 and everything from 0x1000 up, so those never make
      // two dumps differ.
      LineDump dump{{}, WORD(line.flags & 0x0BFB), line.lineKind, {}};
      if (line.text && line.charCount) {
        auto* chars = static_cast<const char16_t*>(TextHeapLock(heap, line.text));
        dump.text.assign(chars, line.charCount);
        TextHeapUnlock(heap, line.text);
      }
      // A cell position with offset 0 ends the chain of runs.
      for (CellPos run = line.FirstRun(); run.offset != 0;) {
        RunRecord r = ReadRunUnlocked(d, heap, run);
        dump.runs.push_back({r.kind, r.length});
        run = r.Next();
      }
      lines.push_back(dump);
      if (pos == kLastLine) return lines;
      pos = line.Next();
    }
  }
  static std::vector<std::u16string> Texts(HWND editor) {
    std::vector<std::u16string> texts;
    for (const LineDump& l : Content(editor)) texts.push_back(l.text);
    return texts;
  }
  static std::u16string EndMark(HWND editor) { return std::u16string(1, char16_t(Data(editor)->state.endMark)); }
  // The whole text a reader sees (WM_GETTEXT: paragraphs end with CR LF).
  static std::u16string ReadText(HWND editor) {
    // Room for 65536 units including the terminating zero; a longer document would be cut. The
    // resize below then shortens the string to the text received.
    std::u16string text(1 << 16, u'\0');
    SendMessageW(editor, WM_GETTEXT, text.size(), LPARAM(text.data()));
    text.resize(std::char_traits<char16_t>::length(text.data()));
    return text;
  }
  // The name (`name` TRUE) or value of the field table's entry `id`; empty when it has none.
  static std::u16string FieldEntry(HWND editor, WORD id, BOOL name) {
    EditWindowData* w = Data(editor);
    TextHandle h = FieldEntryText(&w->document, &w->state, id, name);
    auto* chars = h ? static_cast<const char16_t*>(TextHeapLock(&w->heap, h)) : nullptr;
    // An entry without text gives an empty string, and only a text that was locked is unlocked.
    std::u16string text = chars ? chars : u"";
    if (chars) TextHeapUnlock(&w->heap, h);
    return text;
  }
  // Every entry of the field table as {name, value}, in table order.
  static std::vector<std::pair<std::u16string, std::u16string>> FieldEntries(HWND editor) {
    EditWindowData* w = Data(editor);
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    for (WORD i = 0; i < FieldEntryCount(&w->state); ++i) {
      // The loop counts positions in the table, while the lookups go by id, so each position is
      // translated first.
      WORD id = FieldIdAt(&w->document, &w->state, i);
      entries.emplace_back(FieldEntry(editor, id, TRUE), FieldEntry(editor, id, FALSE));
    }
    return entries;
  }

  // Each text run's characters with its font's face and character set, consecutive runs of one font
  // joined; the end mark is no text of the document.
  static std::vector<std::pair<std::u16string, std::u16string>> TextInFonts(HWND editor) {
    EditWindowData* w = Data(editor);
    std::vector<std::pair<std::u16string, std::u16string>> runs;
    CellPos pos = ReadLineUnlocked(&w->document, &w->heap, kLastLine).Next();
    // `last` is set inside the body, so the last line is still handled before the loop ends.
    for (bool last = false; !last; pos = ReadLineUnlocked(&w->document, &w->heap, pos).Next()) {
      last = pos == kLastLine;
      LineRecord line = ReadLineUnlocked(&w->document, &w->heap, pos);
      auto* chars = line.text ? static_cast<const char16_t*>(TextHeapLock(&w->heap, line.text)) : nullptr;
      // Advances over every run, also those whose characters are not taken, because otherwise the
      // next text run would be read from the wrong place in the line.
      WORD column = 0;
      for (CellPos at = line.FirstRun(); at.offset != 0;) {
        RunRecord r = ReadRunUnlocked(&w->document, &w->heap, at);
        if (chars && (r.kind == kRunText || r.kind == kRunInRange)) {
          const FontEntry& font = w->document.fontTable->EntryAt(r.Font());
          WCHAR face[LF_FACESIZE]{};
          GetAtomNameW(font.face, face, LF_FACESIZE);
          std::u16string key = face + (u"/" + qv::text::FromUtf8(std::to_string(font.charSet)));
          // `runs` lives on from line to line, so text of the same font is joined across paragraph
          // ends too, with nothing between the pieces.
          if (runs.empty() || runs.back().first != key) runs.emplace_back(key, u"");
          runs.back().second.append(chars + column, r.length);
        }
        column = WORD(column + r.length);
        at = r.Next();
      }
      if (chars) TextHeapUnlock(&w->heap, line.text);
    }
    // The end mark is the last character of the last run. If it was alone in its font, removing it
    // leaves an empty entry, which the next step drops.
    if (!runs.empty() && runs.back().second.ends_with(char16_t(w->state.endMark))) runs.back().second.pop_back();
    if (!runs.empty() && runs.back().second.empty()) runs.pop_back();
    return runs;
  }

  HWND source = nullptr, target = nullptr;
};

}  // namespace richpane::formats_test
