// Opens an engine window with a new document inside a host window, as a container would, types a
// paragraph into it as keys arrive, puts a text in, finds a word and reads the selection back,
// writes what it shows to a PNG file, prints it, and copies a paragraph into a second engine window
// through the clipboard: engine_window_demo <png path>.
#include "windows.h"
#include "win32/gdi_test.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr UINT IWN_FIRST = 1, IWN_LAST = 98;
constexpr UINT IWM_GETSELTEXT = WM_USER + 107, IWM_REPLACESEL = WM_USER + 184, IWM_FIND = WM_USER + 194;
constexpr UINT IWM_LOADRTFFILE = 1287, IWM_SAVERTFFILE = 1289;

// A path of this machine as the engine's file messages take it.
std::u16string WindowsName(const std::string& path) {
  std::u16string name = u"C:";
  for (char c : path) name += c == '/' ? u'\\' : char16_t(c);
  return name;
}

// The text of the selection as the engine gives it, in a movable block.
std::string SelectedText(HWND editor) {
  HGLOBAL block = nullptr;
  if (!SendMessageW(editor, IWM_GETSELTEXT, 0, LPARAM(&block)) || !block) return "(none)";
  std::string text;
  for (const WCHAR* c = static_cast<const WCHAR*>(GlobalLock(block)); c && *c; ++c) text += char(*c < 128 ? *c : '?');
  GlobalUnlock(block);
  GlobalFree(block);
  return text;
}

// The host reports each kind of the engine's notifications the first time it arrives.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static std::set<unsigned> seen;
  if (message == WM_COMMAND && HIWORD(wParam) >= IWN_FIRST && HIWORD(wParam) <= IWN_LAST &&
      seen.insert(HIWORD(wParam)).second)
    std::printf("notification %u from the engine window\n", unsigned(HIWORD(wParam)));
  return DefWindowProcW(window, message, wParam, lParam);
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

// A paragraph typed into one engine window, copied through the clipboard and pasted into a second.
void CopyParagraphBetweenWindows(HWND frame, HWND source) {
  HWND target = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | 0x300, 20, 20, 300, 160, frame,
                                HMENU(INT_PTR(3232)), nullptr, nullptr);
  SetPropW(target, u"RTC_WindowID", HANDLE(INT_PTR(3232)));
  SendMessageW(source, WM_SETTEXT, 0, LPARAM(u"A paragraph copied from one engine window.\r\n"));
  SendMessageW(source, WM_USER + 195, 0, 0);   // IWM_SELECTALL
  SendMessageW(source, WM_COPY, 0, 0);
  SendMessageW(target, WM_PASTE, 0, 0);
  WCHAR text[128] = {};
  SendMessageW(target, WM_GETTEXT, 128, LPARAM(text));
  std::string shown;
  for (const WCHAR* c = text; *c; ++c) shown += *c < 128 && *c >= 32 ? char(*c) : '|';
  std::printf("pasted into the second engine window: \"%s\"\n", shown.c_str());
  DestroyWindow(target);
}

// An RTF file with two fonts, a colour, a tab stop and an indent imported into the window (the
// picture shows it), then the window's document exported as RTF beside it.
// An input field and a small picture after the imported text.
void AddFieldAndPicture(HWND editor) {
  SendMessageW(editor, WM_USER + 46, 0, 0);                                  // IWM_CARETTODOCEND
  SendMessageW(editor, WM_USER + 184, 0, LPARAM(u"Customer: "));            // IWM_REPLACESEL
  SendMessageW(editor, WM_USER + 214, 1, 0);                                 // IWM_SETFIELDSVISIBLE
  SendMessageW(editor, WM_USER + 215, 1, 0);                                 // IWM_SETFIELDNAMESVISIBLE
  LRESULT field = SendMessageW(editor, WM_USER + 114, 10, LPARAM(u"CUSTOMER"));  // IWM_INSERTFIELDBYCODE
  SendMessageW(editor, WM_USER + 184, 0, LPARAM(u"  picture: "));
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
  LRESULT picture = SendMessageW(editor, WM_USER + 110, WPARAM(bitmap), 0);  // IWM_INSERTBITMAP
  DeleteObject(bitmap);
  SendMessageW(editor, WM_USER + 46, 0, 0);  // the caret after the picture, no sizing frame
  std::printf("input field inserted: %s, picture inserted: %s\n", field ? "yes" : "no", picture ? "yes" : "no");
}

void ImportAndExportRtf(HWND editor, const std::string& picture) {
  const std::string source = picture + ".in.rtf", exported = picture + ".rtf";
  if (FILE* out = std::fopen(source.c_str(), "wb")) {
    std::fputs("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}\n"
               "{\\colortbl;\\red192\\green0\\blue0;}\n"
               "\\pard\\f0\\fs24 Imported from {\\b RTF}: {\\cf1 red}, {\\i italic}, caf\\'e9 20\\u8364?.\\par\n"
               "\\pard\\li360\\tx1440\\f1\\fs20 Indented\\tab after a tab stop.\\par\n}\n",
               out);
    std::fclose(out);
  }
  const std::u16string in = WindowsName(source), back = WindowsName(exported);
  LRESULT loaded = SendMessageW(editor, IWM_LOADRTFFILE, 0, LPARAM(in.c_str()));
  std::printf("RTF file imported: %s, lines: %ld\n", loaded == 1 ? "yes" : "no",
              long(SendMessageW(editor, WM_USER + 78, 0, 0)));
  AddFieldAndPicture(editor);
  LRESULT saved = SendMessageW(editor, IWM_SAVERTFFILE, 0, LPARAM(back.c_str()));
  std::printf("exported again as RTF: %s\n", saved == 1 ? exported.c_str() : "no");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_window_demo <png path>\n");
    return 2;
  }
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
  HWND frame = CreateWindowExW(0, u"DemoHost", u"Engine window", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                               360, 220, nullptr, nullptr, nullptr, nullptr);
  HWND editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | 0x300, 20, 20,
                                300, 160, frame, HMENU(INT_PTR(3232)), nullptr, nullptr);
  if (!editor) {
    std::fprintf(stderr, "no engine window\n");
    return 1;
  }
  SetPropW(editor, u"RTC_WindowID", HANDLE(INT_PTR(3232)));
  std::printf("engine window: %s\n", SendMessageW(editor, WM_USER + 266, 0, 0) == 1 ? "answers IWM_ISENGINE" : "?");
  std::printf("lines: %ld, units per inch: %ld\n", long(SendMessageW(editor, WM_USER + 78, 0, 0)),
              long(SendMessageW(editor, WM_USER + 303, 0, 0)));
  SetFocus(editor);
  SendMessageW(editor, WM_USER + 209, 1, 0);     // IWM_SETWORDWRAP
  SendMessageW(editor, WM_USER + 580, 270, 0);   // IWM_SETTEXTWIDTHMILS: 270 screen pixels
  TypeKeys(editor, u"A paragraph typed key by key wraps at the window's edge and goes on below.\rAnd a second one");
  SendMessageW(editor, WM_SYSKEYDOWN, VK_BACK, 0x20000000);  // Alt+Backspace takes back the words typed on it
  TypeKeys(editor, u"And a second one, after an undo.\r");
  std::printf("lines after typing: %ld\n", long(SendMessageW(editor, WM_USER + 78, 0, 0)));
  SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"The quick brown fox\r\njumps over the lazy dog."));
  LRESULT found = SendMessageW(editor, IWM_FIND, 0x20 | 0x04, LPARAM(u"lazy"));
  std::printf("find \"lazy\": %s, selection \"%s\"\n", found == 1 ? "found" : "not found", SelectedText(editor).c_str());
  // The document saved as a native file and loaded into a second window.
  const std::u16string name = WindowsName(std::string(argv[1]) + ".iwd");
  LRESULT wrote = SendMessageW(editor, WM_USER + 191 /* IWM_SAVENATIVEFILE */, 0x1042, LPARAM(name.c_str()));
  HWND second = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | 0x300, 0, 0, 300, 160, frame,
                                HMENU(INT_PTR(3233)), nullptr, nullptr);
  LRESULT loaded = SendMessageW(second, WM_USER + 132 /* IWM_LOADNATIVEFILE */, 0, LPARAM(name.c_str()));
  std::printf("saved as a native file: %s; loaded into a second window: %s, lines: %ld\n", wrote ? "yes" : "no",
              loaded ? "yes" : "no", long(SendMessageW(second, WM_USER + 78, 0, 0)));
  DestroyWindow(second);
  ImportAndExportRtf(editor, argv[1]);
  UpdateWindow(frame);
  HDC dc = GetDC(frame);
  bool written = qv::gdi::WriteDcPng(dc, argv[1]);
  ReleaseDC(frame, dc);
  // The document printed to the default PDF printer as the control layer prints a page: StartDoc
  // and StartPage here, IWM_PRINT operation 5 with a PrintPageRange (80 bytes: the DC at 0, the
  // first and last page at 44 and 46, an empty area the engine computes), EndPage and EndDoc.
  HDC printer = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"engine_window", nullptr, nullptr, 0};
  BYTE range[80]{};
  const WORD page = 1;
  std::memcpy(range, &printer, sizeof printer);
  std::memcpy(range + 44, &page, 2);
  std::memcpy(range + 46, &page, 2);
  bool printed = printer && StartDocW(printer, &doc) > 0 && StartPage(printer) > 0 &&
                 SendMessageW(editor, WM_USER + 161, 5, LPARAM(range)) == 1;   // IWM_PRINT
  if (printer) EndPage(printer), EndDoc(printer), DeleteDC(printer);
  std::printf("%s the document to engine_window.pdf in the print folder\n", printed ? "printed" : "could not print");
  CopyParagraphBetweenWindows(frame, editor);
  DestroyWindow(frame);
  FreeLibrary(library);
  std::printf("%s %s\n", written ? "wrote" : "could not write", argv[1]);
  return written ? 0 : 1;
}
