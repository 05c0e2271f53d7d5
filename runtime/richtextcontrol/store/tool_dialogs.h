// Dialog templates of the control's tool windows, built at compile time in the layer's template
// format (header, then the items one after another): 1000 "Font color".
#pragma once
#include "windows.h"

#include <array>
#include <cstddef>

namespace richpane {

struct DialogBytes {
  std::array<BYTE, 512> bytes{};
  size_t size = 0;
  constexpr void Word(WORD w) {
    bytes[size++] = BYTE(w);
    bytes[size++] = BYTE(w >> 8);
  }
  constexpr void Dword(DWORD d) {
    Word(WORD(d));
    Word(WORD(d >> 16));
  }
  constexpr void Text(const char16_t* text) {
    while (*text) Word(*text++);
    Word(0);
  }
  constexpr void Box(short x, short y, short cx, short cy) {
    for (short v : {x, y, cx, cy}) Word(WORD(v));
  }
  // A control whose class is given by its ordinal (0x80 button, 0x82 static, 0x83 list box).
  constexpr void Item(WORD classOrdinal, const char16_t* text, WORD id, DWORD style, short x, short y, short cx,
                      short cy) {
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Box(x, y, cx, cy);
    Word(id);
    Word(0xFFFF);
    Word(classOrdinal);
    Text(text);
    Word(0);
  }
};

inline constexpr WORD kFontColorDialog = 1000, kSwatchList = 602;

constexpr DialogBytes FontColorTemplate() {
  DialogBytes t;
  t.Dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);
  t.Word(3);
  t.Box(0, 0, 138, 66);
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(u"Font color");
  t.Word(8);
  t.Text(u"Tahoma");
  t.Item(0x83, u"", kSwatchList, LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_NOTIFY | WS_BORDER | WS_TABSTOP, 7, 7, 124,
         32);
  t.Item(0x80, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 22, 45, 44, 14);
  t.Item(0x80, u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 72, 45, 44, 14);
  return t;
}
inline constexpr DialogBytes kFontColorTemplate = FontColorTemplate();

// 1006: the printing progress, its text 2100 set after every page.
inline constexpr WORD kPrintAbortTemplateId = 1006;
constexpr DialogBytes PrintAbortTemplate() {
  DialogBytes t;
  t.Dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);
  t.Word(2);
  t.Box(0, 0, 220, 40);
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(u"");
  t.Word(8);
  t.Text(u"Tahoma");
  t.Item(0x82, u"", 2100, SS_CENTER, 55, 6, 120, 12);
  t.Item(0x80, u"Cancel", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP, 94, 22, 32, 14);
  return t;
}
inline constexpr DialogBytes kPrintAbortTemplate = PrintAbortTemplate();

}  // namespace richpane
