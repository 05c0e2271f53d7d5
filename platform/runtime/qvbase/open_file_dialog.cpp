// The runtime's open-file dialog: a name edit over the folder's matching files.
#include <filesystem>
#include <string>
#include <vector>

#include "qvbase.h"
#include "qvbase_db.h"
#include "win32/controls.h"
#include "win32/files.h"

namespace {

struct OpenFileState {
  // The caller's record, read for the settings and written by StoreChoice.
  LPOPENFILENAMEW record;
  std::u16string folder;
  std::u16string patterns;  // ';'-separated
};

std::vector<BYTE> DialogTemplate(LPCWSTR title) {
  qv::dialogs::Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 200, 130, title ? title : u"Open",
                          8, u"Tahoma");
  // LBS_NOTIFY makes the list send the LBN_SELCHANGE and LBN_DBLCLK that OpenFileProc acts on.
  t.Item(u"Edit", u"", QV_OFN_NAME_EDIT, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, 5, 190, 12)
      .Item(u"ListBox", u"", QV_OFN_FILE_LIST, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT,
            5, 22, 190, 84)
      .Item(u"Button", u"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 110, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 145, 110, 50, 14);
  return t.Bytes();
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// '*' any run, '?' one character, letters without case.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  if (pattern.empty()) return name.empty();
  // The star first stands for nothing, then swallows one character and tries again. For "*.txt"
  // and "a.txt", ".txt" fails against the whole name, the star takes the a, and ".txt" then
  // matches the rest.
  if (pattern[0] == u'*')
    return Matches(pattern.substr(1), name) || (!name.empty() && Matches(pattern, name.substr(1)));
  return !name.empty() && (pattern[0] == u'?' || Lower(pattern[0]) == Lower(name[0])) &&
         Matches(pattern.substr(1), name.substr(1));
}

bool MatchesAny(std::u16string_view patterns, std::u16string_view name) {
  size_t start = 0;
  // The last pattern sets end to the size, so start moves one past it and the loop stops. An empty
  // piece, as after a closing ';', matches only an empty name.
  for (size_t end; start <= patterns.size(); start = end + 1) {
    end = patterns.find(u';', start);
    if (end == std::u16string_view::npos) end = patterns.size();
    if (Matches(patterns.substr(start, end - start), name)) return true;
  }
  return false;
}

bool HasWildcard(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

void FillFileList(HWND dialog, const OpenFileState& state) {
  HWND list = GetDlgItem(dialog, QV_OFN_FILE_LIST);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(qv::paths::ToPosix(state.folder), error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::u16string path = qv::paths::ToWindows(entry.path().string());
    const std::u16string name = path.substr(path.find_last_of(u'\\') + 1);
    if (MatchesAny(state.patterns, name)) SendMessageW(list, LB_ADDSTRING, 0, LPARAM(name.c_str()));
  }
}

std::u16string FirstFilterPatterns(LPCWSTR filter) {
  if (!filter || !*filter) return u"*";
  std::u16string_view label(filter);
  // The filter holds label and patterns, each with its own terminator. The view stops at the first
  // one, so for "Text\0*.txt\0" the patterns start at 4 + 1 = 5.
  return std::u16string(filter + label.size() + 1);
}

std::u16string StartFolder(LPCWSTR initialDir) {
  std::error_code error;
  if (initialDir && *initialDir && std::filesystem::is_directory(qv::paths::ToPosix(initialDir), error))
    return qv::paths::FullPath(initialDir);
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  return current;
}

std::u16string NameText(HWND dialog) {
  WCHAR text[MAX_PATH] = {};
  GetDlgItemTextW(dialog, QV_OFN_NAME_EDIT, text, MAX_PATH);
  return text;
}

bool CopyFits(LPWSTR target, DWORD capacity, const std::u16string& text) {
  // Equality is refused too, since the terminator needs a place; a refused target is left
  // untouched.
  if (!target || text.size() >= capacity) return false;
  text.copy(target, text.size());
  target[text.size()] = 0;
  return true;
}

// Writes the chosen file into the record; false when the path does not fit its buffer.
bool StoreChoice(OpenFileState& state, std::u16string name) {
  LPOPENFILENAMEW r = state.record;
  const size_t slash = name.find_last_of(u"\\/");
  const size_t dot = name.find_last_of(u'.');
  // A dot before the last slash belongs to a folder, so "v1.2\report" still gets the default
  // extension.
  if ((dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) && r->lpstrDefExt &&
      *r->lpstrDefExt)
    name += u"." + std::u16string(r->lpstrDefExt);
  // A drive colon or a leading slash marks a name that does not go under the listed folder;
  // "docs\a.txt" does.
  const bool relative = name.size() < 2 || (name[1] != u':' && name[0] != u'\\' && name[0] != u'/');
  // A folder such as "C:\" already ends in a backslash and must not get a second one.
  const std::u16string path =
      qv::paths::FullPath(relative ? state.folder + (state.folder.ends_with(u'\\') ? u"" : u"\\") + name : name);
  // Checked before the other fields are written, so a path that does not fit leaves the record
  // unchanged.
  if (!CopyFits(r->lpstrFile, r->nMaxFile, path)) return false;
  const size_t offset = path.find_last_of(u'\\') + 1;
  const size_t extension = path.find_last_of(u'.');
  r->nFileOffset = WORD(offset);
  // For "C:\a\b.txt" the name offset is 5 and the extension offset 7, just behind the dot. Without
  // an extension it is the path's length, the place of the terminator.
  r->nFileExtension = WORD(extension == std::u16string::npos || extension < offset ? path.size() : extension + 1);
  // A title that does not fit is not copied, but the choice still stands.
  if (r->lpstrFileTitle) CopyFits(r->lpstrFileTitle, r->nMaxFileTitle, path.substr(offset));
  return true;
}

void ConfirmName(HWND dialog, OpenFileState& state) {
  const std::u16string name = NameText(dialog);
  if (name.empty()) return;
  if (HasWildcard(name)) {
    // The typed pattern replaces the filter's patterns, and the dialog stays open with the new
    // list.
    state.patterns = name;
    FillFileList(dialog, state);
    return;
  }
  // A path that does not fit closes the dialog as a cancel, which ShowOpenFileDialog answers with
  // FALSE.
  EndDialog(dialog, StoreChoice(state, name) ? IDOK : IDCANCEL);
}

void TakeListedName(HWND dialog) {
  HWND list = GetDlgItem(dialog, QV_OFN_FILE_LIST);
  const LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
  WCHAR name[MAX_PATH] = {};
  // The index is negative when nothing is selected. The length has to be tested first because
  // LB_GETTEXT takes no buffer size.
  if (index < 0 || SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0) >= MAX_PATH) return;
  SendMessageW(list, LB_GETTEXT, WPARAM(index), LPARAM(name));
  SetDlgItemTextW(dialog, QV_OFN_NAME_EDIT, name);
}

INT_PTR CALLBACK OpenFileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<OpenFileState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    state = reinterpret_cast<OpenFileState*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, LONG_PTR(state));
    const LPOPENFILENAMEW r = state->record;
    // Must come before FillFileList, which reads the patterns: an lpstrFile of "*.txt" takes the
    // place of the filter.
    if (r->lpstrFile && HasWildcard(r->lpstrFile)) state->patterns = r->lpstrFile;
    SetDlgItemTextW(dialog, QV_OFN_NAME_EDIT, r->lpstrFile ? r->lpstrFile : u"");
    FillFileList(dialog, *state);
    // Called after the controls are filled, so the hook can change them. Its answer is not used
    // here, unlike for later messages.
    if ((r->Flags & OFN_ENABLEHOOK) && r->lpfnHook) r->lpfnHook(dialog, message, wParam, LPARAM(r));
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG find no state yet.
  if (!state) return FALSE;
  const LPOPENFILENAMEW r = state->record;
  // A nonzero answer ends the handling, for OK and Cancel as well.
  if ((r->Flags & OFN_ENABLEHOOK) && r->lpfnHook && r->lpfnHook(dialog, message, wParam, lParam)) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: ConfirmName(dialog, *state); return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case QV_OFN_FILE_LIST:
      if (HIWORD(wParam) == LBN_SELCHANGE) TakeListedName(dialog);
      // ConfirmName reads the edit, not the list, so this relies on LBN_SELCHANGE having copied
      // the name there.
      if (HIWORD(wParam) == LBN_DBLCLK) ConfirmName(dialog, *state);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

extern "C" {

BOOL WINAPI ShowOpenFileDialog(LPOPENFILENAMEW record) {
  if (!record || !record->lpstrFile || record->nMaxFile == 0) return FALSE;
  // The state and the template bytes live in this frame. That is enough because the modal call
  // returns only after the dialog has ended.
  OpenFileState state{record, StartFolder(record->lpstrInitialDir), FirstFilterPatterns(record->lpstrFilter)};
  const std::vector<BYTE> dialog = DialogTemplate(record->lpstrTitle);
  return DialogBoxIndirectParamW(record->hInstance, dialog.data(), record->hwndOwner, OpenFileProc, LPARAM(&state)) ==
         IDOK;
}

void WINAPI InitDialogWindow(HWND dialog) { FinishDialogInit(dialog); }

}  // extern "C"
