// Runs the dialogs of a QVRTC container as its user does, by a script: the Paragraph dialog
// (Ctrl+Shift+S), the Replace Font dialog (Ctrl+D), Find and Replace (the host's RTCM_FIND and
// RTCM_REPLACE) and the control's property sheet (RTCM_CONTROLPROPERTIES); each dialog goes to a
// PNG file before it is closed, and the container with what they applied goes to
// dialogs_container.png; a sentence tells what each dialog did: dialogs_demo <output folder>.
#include "command_messages.h"
#include "control_sheet_templates.h"
#include "demo_container.h"
#include "dialog_templates.h"

#include "windows.h"
#include "win32/gdi_test.h"
#include "win32/user_test.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace richpane;

constexpr UINT PSM_SETCURSEL = WM_USER + 101;

std::string folder;
int written = 0, failed = 0;

void WritePng(HWND window, const char* name) {
  std::string path = folder + "/" + name;
  bool ok = qv::gdi::WriteWindowPng(window, path);
  (ok ? written : failed)++;
  if (!ok) std::printf("   %s could not be written.\n", name);
}

void Pump() {
  for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// What a person does in a dialog, as the steps of its script.
using Step = qv::dialogs::Step;
Step Type(WORD id, std::u16string text, WORD notification = EN_CHANGE) {
  return [=](HWND dialog) {
    SetDlgItemTextW(dialog, id, text.c_str());
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, notification), LPARAM(GetDlgItem(dialog, id)));
  };
}
Step Click(WORD id) {
  return [id](HWND dialog) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    qv::user::Click(qv::user::Button::Left, r.left + 6, (r.top + r.bottom) / 2);
  };
}
Step Choose(WORD list, WPARAM entry, UINT message = CB_SETCURSEL, WORD notification = CBN_SELCHANGE) {
  return [=](HWND dialog) {
    SendDlgItemMessageW(dialog, list, message, entry, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(list, notification), LPARAM(GetDlgItem(dialog, list)));
  };
}
// A step on one page of a property sheet, found by its template's caption.
Step OnPage(const WCHAR* page, Step step) {
  return [=](HWND sheet) { step(FindWindowExW(sheet, nullptr, nullptr, page)); };
}
Step ShowPage(int index) {
  return [index](HWND sheet) { SendMessageW(sheet, PSM_SETCURSEL, WPARAM(index), 0); };
}
Step Picture(const char* name) {
  return [name](HWND dialog) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    WritePng(dialog, name);
  };
}

// Keys pressed in turn while the modifiers are held, into the focus window.
void Keys(std::vector<BYTE> modifiers, std::vector<BYTE> keys) {
  for (BYTE m : modifiers) qv::user::KeyDown(m);
  for (BYTE k : keys) qv::user::KeyPress(k);
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) qv::user::KeyUp(*m);
  Pump();
}

// The caret into the first paragraph, and the focus with it (a closed dialog leaves it on its owner).
void ClickIntoText(HWND container) {
  RECT r;
  GetWindowRect(container, &r);
  qv::user::Click(qv::user::Button::Left, r.left + 100, r.top + 110);
  Pump();
}

// A key chord that opens a dialog, which the script then drives.
void Chord(std::vector<BYTE> modifiers, BYTE key, std::vector<Step> steps) {
  qv::dialogs::Script script(std::move(steps));
  Keys(std::move(modifiers), {key});
}

void HostCommand(HWND container, UINT message, std::vector<Step> steps) {
  qv::dialogs::Script script(std::move(steps));
  SendMessageW(container, message, 0, 0);
}

// The container answers WM_GETTEXT with the selected text.
std::string Selected(HWND container) {
  WCHAR text[512] = {};
  SendMessageW(container, WM_GETTEXT, 512, LPARAM(text));
  std::string shown;
  for (const WCHAR* c = text; *c; ++c) shown += *c == u'\r' ? '|' : *c == u'\t' ? ' ' : *c < 128 ? char(*c) : '?';
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialogs_demo <output folder>\n");
    return 2;
  }
  folder = argv[1];
  HMODULE library = LoadLibraryW(u"richpane.dll");
  if (!library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return 1;
  }
  demo::CreateParams p = demo::WithBars();
  demo::Host host = demo::CreateHost(DefWindowProcW, p, 560, 320);
  if (!host.container) return 1;
  HWND container = host.container;
  SendMessageW(container, EM_REPLACESEL, 0,
               LPARAM(u"The Paragraph dialog indents this paragraph, justifies it and spaces its lines by one and a "
                      u"half; a centred tab stop at 3 inches takes the text after the tab:\tcentred."));
  ClickIntoText(container);

  Chord({VK_CONTROL, VK_SHIFT}, 'S',
        {Type(kParaLeft, u"0.500"), Type(kParaFirstLine, u"0.250"), Click(kAlignJustify), Click(kSpacingOneAndHalf),
         Type(kStandardTab, u"0.500"), Type(kTabBox, u"3", CBN_EDITCHANGE), Click(kTabTypeCentered), Click(kTabAdd),
         Picture("paragraph_dialog.png"), Click(IDOK)});
  std::printf(
      "1. The Paragraph dialog (Ctrl+Shift+S) indented the paragraph by 0.500 in (its first line by 0.250 "
      "more), justified it, spaced it by 1.5 lines and added a centred tab stop at 3 in: paragraph_dialog.png.\n");

  ClickIntoText(container);
  Keys({VK_CONTROL}, {VK_HOME});
  Keys({VK_SHIFT}, {VK_RIGHT, VK_RIGHT, VK_RIGHT});  // "The"
  Chord({VK_CONTROL}, 'D',
        {Click(kFontBold), Type(kFontSize, u"14", CBN_EDITCHANGE), Choose(kFontColours, 8, LB_SETCURSEL, LBN_SELCHANGE),
         Picture("replace_font_dialog.png"), Click(IDOK)});
  std::printf(
      "2. The Replace Font dialog (Ctrl+D) made \"%s\" bold, 14 points and coloured: "
      "replace_font_dialog.png.\n",
      Selected(container).c_str());

  ClickIntoText(container);
  Keys({VK_CONTROL}, {VK_HOME});
  HostCommand(container, RTCM_FIND,
              {Type(kFindText, u"tab stop"), Choose(kFindDirection, 2), Picture("find_dialog.png"), Click(IDOK)});
  std::printf("3. The Find dialog (RTCM_FIND) searched for \"tab stop\" and selected \"%s\": find_dialog.png.\n",
              Selected(container).c_str());

  HostCommand(container, RTCM_REPLACE,
              {Type(kFindText, u"centred"), Type(kReplaceText, u"CENTRED"), Choose(kFindDirection, 2),
               Picture("replace_dialog.png"), Click(kReplaceAllButton), Click(IDCANCEL)});
  std::printf("4. The Replace dialog (RTCM_REPLACE) replaced each \"centred\" with \"CENTRED\": replace_dialog.png.\n");
  HostCommand(container, RTCM_CONTROLPROPERTIES,
              {OnPage(u"General", Click(kTabsVisibleBox)), OnPage(u"General", Click(kCentimetreRadio)),
               Picture("control_sheet_general.png"), ShowPage(2),
               OnPage(u"Print Specifications", Type(kDocumentNameEdit, u"Dialogs demo")),
               Picture("control_sheet_print_specifications.png"), Click(IDOK)});
  std::printf(
      "5. The control's property sheet (RTCM_CONTROLPROPERTIES) showed the tabs and chose centimetres on its "
      "General page and named the document on Print Specifications: control_sheet_general.png, "
      "control_sheet_print_specifications.png.\n");

  ClickIntoText(container);
  Keys({VK_CONTROL}, {'A'});
  std::printf("6. The text afterwards: \"%s\"\n", Selected(container).c_str());
  Keys({VK_CONTROL}, {VK_HOME});

  RedrawWindow(host.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  WritePng(host.frame, "dialogs_container.png");
  std::printf("7. The container as it shows what the dialogs applied: dialogs_container.png.\n");
  DestroyWindow(host.frame);
  FreeLibrary(library);
  return failed || written != 7 ? 1 : 0;
}
