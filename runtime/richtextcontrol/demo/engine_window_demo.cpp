// Opens an engine window with a new document inside a host window, as a container would, and
// tells in a sentence what each step did and which notifications the engine sent its host: typing
// key by key, a text put in, a word found, the document saved natively and loaded again, an RTF
// file imported with an input field and a picture after it, the RTF exported, the document printed
// and a paragraph copied into a second window. Pictures and documents go into the folder named:
// engine_window_demo <output folder>.
#include "layout/engine_message_ids.h"
#include "layout/downward.h"

#include "windows.h"
#include "win32/gdi_test.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace richpane;
using namespace richpane::engine_ids;

std::string folder;

// A path of this machine as the engine's file messages take it.
std::u16string WindowsName(const std::string& path) {
  std::u16string name = u"C:";
  for (char c : path) name += c == '/' ? u'\\' : char16_t(c);
  return name;
}

std::string Printable(const WCHAR* text) {
  std::string shown;
  for (const WCHAR* c = text; c && *c; ++c) shown += *c == u'\r' ? '|' : *c == u'\n' ? '|' : *c < 128 ? char(*c) : '?';
  return shown;
}

// The text of the selection as the engine gives it, in a movable block.
std::string SelectedText(HWND editor) {
  HGLOBAL block = nullptr;
  if (!SendMessageW(editor, IWM_GETSELTEXT, 0, LPARAM(&block)) || !block) return "(none)";
  std::string text = Printable(static_cast<const WCHAR*>(GlobalLock(block)));
  GlobalUnlock(block);
  GlobalFree(block);
  return text;
}

long Lines(HWND editor) { return long(SendMessageW(editor, IWM_GETLINECOUNT, 0, 0)); }

#define NOTIFICATION(code) \
  { code, #code }
struct Named {
  UINT code;
  const char* name;
};
constexpr Named kNotifications[] = {
    NOTIFICATION(IWN_ALIGNMENT),
    NOTIFICATION(IWN_KILLFOCUS),
    NOTIFICATION(IWN_SETFOCUS),
    NOTIFICATION(IWN_SETHSCROLLPOS),
    NOTIFICATION(IWN_HSCROLLRANGE),
    NOTIFICATION(IWN_VSCROLLRANGE),
    NOTIFICATION(IWN_SETVSCROLLPOS),
    NOTIFICATION(IWN_SPACING),
    NOTIFICATION(IWN_CHARFORMAT),
    NOTIFICATION(IWN_TABSCHANGED),
    NOTIFICATION(IWN_VSCROLLED),
    NOTIFICATION(IWN_HSCROLLED),
    NOTIFICATION(IWN_CARETPOSITION),
    NOTIFICATION(IWN_STATUSTEXT),
    NOTIFICATION(IWN_FONTFACE),
    NOTIFICATION(IWN_FONTSIZE),
    NOTIFICATION(IWN_DOCUMENTCREATED),
    NOTIFICATION(IWN_KEYDOWN),
    NOTIFICATION(IWN_KEYUP),
    NOTIFICATION(IWN_CHAR),
    NOTIFICATION(IWN_SYSKEYDOWN),
    NOTIFICATION(IWN_SYSKEYUP),
    NOTIFICATION(IWN_PAGINATEPAGE),
    NOTIFICATION(IWN_FIELDINSERTED),
    NOTIFICATION(IWN_SELCHANGED),
    NOTIFICATION(IWN_PAGECHANGED),
    NOTIFICATION(IWN_NEWDOCUMENT),
    NOTIFICATION(IWN_MODIFIED),
    NOTIFICATION(IWN_INITDEFAULTS),
    NOTIFICATION(IWN_FORMATCHANGED),
    NOTIFICATION(IWN_QUERYFIELDVALUE),
    NOTIFICATION(IWN_FIELDVALUE),
    NOTIFICATION(IWN_QUERYTRANSPARENT),
    NOTIFICATION(IWN_QUERYBLENDLEVEL),
    NOTIFICATION(IWN_QUERYOVERWRITE),
    NOTIFICATION(IWN_TEXTLIMIT),
};
#undef NOTIFICATION

// The notifications of the step running, each kind once, in the order they came.
std::vector<UINT> told;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && lParam) {
    UINT code = HIWORD(wParam);
    bool known = false;
    for (UINT c : told) known = known || c == code;
    if (!known) told.push_back(code);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A step's sentence, then the notifications it caused.
void Say(const std::string& sentence) {
  std::printf("%s\n", sentence.c_str());
  if (told.empty()) return;
  std::string names;
  for (UINT code : told) {
    std::string name = "notification " + std::to_string(code);
    for (const Named& n : kNotifications)
      if (n.code == code) name = n.name;
    names += (names.empty() ? "" : ", ") + name;
  }
  std::printf("   The engine told its host: %s.\n", names.c_str());
  told.clear();
}

// Each character as a key-down, the character and a key-up, the way a keyboard delivers it.
void TypeKeys(HWND editor, const std::u16string& text) {
  for (char16_t c : text) {
    WPARAM key = c == u'\r' ? VK_RETURN : c == u' ' ? VK_SPACE : WPARAM(VK_PACKET);
    SendMessageW(editor, WM_KEYDOWN, key, 1);
    if (c != u'\r') SendMessageW(editor, WM_CHAR, c, 1);
    SendMessageW(editor, WM_KEYUP, key, 0xC0000001);
  }
}

bool Picture(HWND frame, const char* name) {
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return qv::gdi::WriteWindowPng(frame, folder + "/" + name);
}

HWND MakeEditor(HWND frame, DWORD style, int id) {
  HWND editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | 0x300 | style, 10, 10, 460, 240, frame,
                                HMENU(INT_PTR(id)), nullptr, nullptr);
  if (editor) SetPropW(editor, u"RTC_WindowID", HANDLE(INT_PTR(id)));
  return editor;
}

// The text wraps inside the window: its width in screen pixels, the scroll bar kept clear.
void WrapInWindow(HWND editor) {
  SendMessageW(editor, IWM_SETWORDWRAP, 1, 0);
  SendMessageW(editor, IWM_SETTEXTWIDTHMILS, 420, 0);
}

void TypeFindAndShow(HWND frame, HWND editor) {
  WrapInWindow(editor);
  SetFocus(editor);
  told.clear();
  TypeKeys(editor, u"A paragraph typed key by key wraps at the window's edge and goes on below.\rAnd a second one");
  SendMessageW(editor, WM_SYSKEYDOWN, VK_BACK, 0x20000000);  // Alt+Backspace takes back the words typed on it
  TypeKeys(editor, u"And a second one, after an undo.\r");
  Say("2. Two paragraphs typed key by key; Alt+Backspace took back the words of the second, which was typed again: " +
      std::to_string(Lines(editor)) + " lines.");
  SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"The quick brown fox\r\njumps over the lazy dog."));
  LRESULT found = SendMessageW(editor, IWM_FIND, 0x20 | 0x04, LPARAM(u"lazy"));
  Say(std::string("3. IWM_REPLACESEL put in two more lines and IWM_FIND ") +
      (found == 1 ? "found \"lazy\", which is now selected: \"" + SelectedText(editor) + "\"."
                  : "did not find \"lazy\"."));
  bool shown = Picture(frame, "engine_window_typed.png");
  Say(std::string("4. The window as it shows the typed text and the found word: ") +
      (shown ? "engine_window_typed.png." : "no picture could be written."));
}

void SaveAndLoadNative(HWND frame, HWND editor) {
  const std::u16string name = WindowsName(folder + "/engine_window.iwd");
  LRESULT wrote = SendMessageW(editor, IWM_SAVENATIVEFILE, 0x1042, LPARAM(name.c_str()));
  HWND second = MakeEditor(frame, 0, 3233);
  LRESULT loaded = SendMessageW(second, IWM_LOADNATIVEFILE, 0, LPARAM(name.c_str()));
  Say(wrote && loaded ? "5. The document saved in the native format (engine_window.iwd) and loaded into a second "
                        "engine window, which has " +
                            std::to_string(Lines(second)) + " lines."
                      : "5. The native document could not be saved and loaded again.");
  DestroyWindow(second);
}

// A small two-coloured bitmap for the document.
HBITMAP TwoColours() {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 36, 20);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT left{0, 0, 18, 20}, right{18, 0, 36, 20};
  HBRUSH blue = CreateSolidBrush(RGB(40, 80, 200)), gold = CreateSolidBrush(RGB(230, 180, 40));
  FillRect(dc, &left, blue);
  FillRect(dc, &right, gold);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DeleteObject(blue);
  DeleteObject(gold);
  return bitmap;
}

// An input field with its value and a small picture after the imported text.
void AddFieldAndPicture(HWND editor) {
  constexpr WORD kCustomer = 10;
  SendMessageW(editor, IWM_CARETTODOCEND, 0, 0);
  SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"Customer: "));
  SendMessageW(editor, IWM_SETFIELDSVISIBLE, 1, 0);
  LRESULT field = SendMessageW(editor, IWM_INSERTFIELDBYCODE, 0x2400 | kCustomer, LPARAM(u"CUSTOMER"));
  LRESULT value = SendMessageW(editor, IWM_SETFIELDDATA, kCustomer, LPARAM(u"Kelmar & Sons"));
  SendMessageW(editor, IWM_CARETTODOCEND, 0, 0);
  SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"  picture: "));
  HBITMAP bitmap = TwoColours();
  LRESULT picture = SendMessageW(editor, IWM_INSERTBITMAP, WPARAM(bitmap), 0);
  DeleteObject(bitmap);
  SendMessageW(editor, IWM_CARETTODOCEND, 0, 0);  // the caret after the picture, no sizing frame
  Say(std::string("7. After it, the input field CUSTOMER ") +
      (field && value ? "with the value \"Kelmar & Sons\"" : "(could not be inserted with its value)") +
      (picture ? " and a two-coloured picture." : "; the picture could not be inserted."));
}

// An RTF file with two fonts, a colour, a tab stop and an indent imported into the window, then
// the window's document exported as RTF.
void ImportAndExportRtf(HWND frame, HWND editor) {
  const std::string source = folder + "/engine_window_import.rtf";
  if (FILE* out = std::fopen(source.c_str(), "wb")) {
    std::fputs(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}\n"
        "{\\colortbl;\\red192\\green0\\blue0;}\n"
        "\\pard\\f0\\fs24 Imported from {\\b RTF}: {\\cf1 red}, {\\i italic}, caf\\'e9 20\\u8364?.\\par\n"
        "\\pard\\li360\\tx1440\\f1\\fs20 Indented\\tab after a tab stop.\\par\n}\n",
        out);
    std::fclose(out);
  }
  const std::u16string in = WindowsName(source), back = WindowsName(folder + "/engine_window.rtf");
  LRESULT loaded = SendMessageW(editor, IWM_LOADRTFFILE, 0, LPARAM(in.c_str()));
  WrapInWindow(editor);  // the import brings the file's page width
  Say(loaded == 1 ? "6. The RTF file engine_window_import.rtf (two fonts, a colour, an indent and a tab stop) imported "
                    "in place of the typed text: " +
                        std::to_string(Lines(editor)) + " lines."
                  : "6. The RTF file engine_window_import.rtf could not be imported.");
  AddFieldAndPicture(editor);
  LRESULT saved = SendMessageW(editor, IWM_SAVERTFFILE, 0, LPARAM(back.c_str()));
  Say(saved == 1 ? "8. The document exported as RTF again: engine_window.rtf." : "8. The RTF export failed.");
  bool shown = Picture(frame, "engine_window.png");
  Say(std::string("9. The window with the imported text, the field's value and the picture: ") +
      (shown ? "engine_window.png." : "no picture could be written."));
}

// The document printed to the default PDF printer as the control layer prints a page: StartDoc
// and StartPage here, IWM_PRINT operation 5 with a PrintPageRange (80 bytes: the DC at 0, the
// first and last page at 44 and 46, an empty area the engine computes), EndPage and EndDoc.
void Print(HWND editor) {
  HDC printer = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"engine_window", nullptr, nullptr, 0};
  BYTE range[80]{};
  const WORD page = 1;
  std::memcpy(range, &printer, sizeof printer);
  std::memcpy(range + 44, &page, 2);
  std::memcpy(range + 46, &page, 2);
  bool printed = printer && StartDocW(printer, &doc) > 0 && StartPage(printer) > 0 &&
                 SendMessageW(editor, IWM_PRINT, 5, LPARAM(range)) == 1;
  if (printer) EndPage(printer), EndDoc(printer), DeleteDC(printer);
  Say(printed ? "10. The document printed on the PDF printer: engine_window.pdf."
              : "10. The document could not be printed.");
}

// A paragraph put into the first window, copied through the clipboard and pasted into a second.
void CopyParagraphBetweenWindows(HWND frame, HWND source) {
  HWND target = MakeEditor(frame, 0, 3234);
  SendMessageW(source, WM_SETTEXT, 0, LPARAM(u"A paragraph copied from one engine window.\r\n"));
  SendMessageW(source, IWM_SELECTALL, 0, 0);
  SendMessageW(source, WM_COPY, 0, 0);
  SendMessageW(target, WM_PASTE, 0, 0);
  WCHAR text[128] = {};
  SendMessageW(target, WM_GETTEXT, 128, LPARAM(text));
  Say("11. A paragraph copied through the clipboard into a second engine window, which now holds \"" + Printable(text) +
      "\" (each | a line-end character).");
  DestroyWindow(target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_window_demo <output folder>\n");
    return 2;
  }
  folder = argv[1];
  HMODULE library = LoadLibraryW(u"richpane.dll");
  if (!library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return 1;
  }
  WNDCLASSW host{};
  host.lpfnWndProc = HostProc;
  host.lpszClassName = u"DemoHost";
  host.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  RegisterClassW(&host);
  // The frame keeps off its children, so its own paint does not cover the engine window.
  HWND frame = CreateWindowExW(0, u"DemoHost", u"Engine window", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 480,
                               260, nullptr, nullptr, nullptr, nullptr);
  HWND editor = MakeEditor(frame, WS_VISIBLE | WS_VSCROLL, 3232);
  if (!editor) {
    std::fprintf(stderr, "no engine window\n");
    return 1;
  }
  Say(std::string("1. An engine window made in a host window ") +
      (SendMessageW(editor, IWM_ISENGINE, 0, 0) == 1 ? "answers IWM_ISENGINE" : "does not answer IWM_ISENGINE") +
      "; its new document has " + std::to_string(Lines(editor)) + " line and its unit (IWM_GETUNIT) is " +
      std::to_string(long(SendMessageW(editor, IWM_GETUNIT, 0, 0))) + ".");
  TypeFindAndShow(frame, editor);
  SaveAndLoadNative(frame, editor);
  ImportAndExportRtf(frame, editor);
  Print(editor);
  CopyParagraphBetweenWindows(frame, editor);
  DestroyWindow(frame);
  FreeLibrary(library);
  return 0;
}
