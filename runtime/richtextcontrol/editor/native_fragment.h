// The native fragment: a pair of movable blocks (the characters as UTF-16 text, and the lines,
// runs, fonts, colours, objects and fields that format them) inserted at the caret as one block.
// Clipboard contents come from any program, so a fragment is read and checked whole before
// anything in the document changes.
#pragma once
#include "document_records.h"

#include <string>
#include <vector>
#include "engine_context.h"

namespace richpane {

struct FragmentFont {
  WORD size;  // quarter points; 0: the LOGFONT's height counts
  LOGFONTW font;
  BYTE style;
  BYTE slot;  // legacy fragments: the slot of the four (font 0 without)
};

struct FragmentRun {
  WORD kind;
  WORD length;                           // characters in the target line
  BYTE style, colour;                    // the source's colour index
  WORD font;                             // the source's font number (legacy: the slot)
  std::u16string chars;                  // text kinds: their characters; fields: the field's text
  std::vector<BYTE> record;              // objects: the record as the fragment holds it
  std::vector<std::vector<BYTE>> parts;  // line-drawing objects: their 24-byte parts
  std::vector<BYTE> image;               // pictures: a packed DIB, or the bits of a metafile
  bool metafile = false;
  bool markedAsPlain = false;  // marked text before its start: goes in as plain text
};

struct FragmentLine {
  WORD charCount;  // the target's characters (legacy fields taken as text counted in full)
  WORD above, below, flags;
  BYTE level, kind;
  std::vector<TabEntry> attributes;  // when flags has kLineHasAttributes
  bool oldAttributes = false;        // 4-byte entries: pixel positions only
  std::vector<BYTE> extra;           // when flags has LINE_TAGGED
  std::vector<FragmentRun> runs;
};

struct NativeFragment {
  bool legacy = false;
  DWORD version = 0;
  BYTE kindMode = 1;  // 2: pasted lines keep the level and kind of their target
  WORD dpiX = 0, dpiY = 0;
  std::vector<FragmentFont> fonts;
  std::vector<COLORREF> colours;
  std::vector<FragmentLine> lines;
};

// One read of both blocks: true when every read lies inside them and every count, run, picture
// and line is sound; `out` then holds what the insertion needs. Nothing else changes.
bool CheckNativeFragment(HGLOBAL text, HGLOBAL fragment, NativeFragment* out);

inline constexpr int kFragmentRefused = -1;
// The pair at the caret in place of the selection: 1 inserted (or the caret line protected),
// 0 failed while inserting, kFragmentRefused when the pair is unsound or has no text block
// (nothing changed).
int InsertNativeFragment(const EngineContext& ctx, HGLOBAL text, HGLOBAL fragment, int deleteOption, int recordUndo);

}  // namespace richpane
