// The open-file dialog, driven by the layer's dialog script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qvbase.h"
#include "qvbase_db.h"
#include "test_folders.h"
#include "win32/controls.h"
#include "win32/files.h"
#include "win32/settings.h"
#include "win32/user_test.h"

namespace {

namespace fs = std::filesystem;

// Kept at file scope because the hook is a plain callback; SetUp clears it so that counts do not
// carry over between tests.
struct HookLog {
  int initCalls = 0;
  LPARAM initParam = 0;
};
HookLog hookLog;

// Returning 0 leaves every message to the dialog's own handling; the hook only observes.
UINT_PTR CALLBACK Hook(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ++hookLog.initCalls;
    hookLog.initParam = lParam;
  }
  return 0;
}

// Reads the list from the live dialog, so it has to be called inside a script step.
std::vector<std::u16string> Listed(HWND dialog) {
  HWND list = GetDlgItem(dialog, QV_OFN_FILE_LIST);
  std::vector<std::u16string> names;
  for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
    WCHAR text[MAX_PATH] = {};
    SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
    names.push_back(text);
  }
  return names;
}

void Type(HWND dialog, const char16_t* name) { SetDlgItemTextW(dialog, QV_OFN_NAME_EDIT, name); }
// Posting lets the script step return before the dialog acts on OK; a sent command would be
// handled while the step is still running.
void PressOk(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); }

class OpenFileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::settings::Override("FontProvider", "synthetic");
    for (const char* name : {"a.rtf", "B.RTF", "c.txt"}) std::ofstream(folder / name) << "x";
    windowsFolder = qv::paths::ToWindows(folder.string());
    hookLog = {};
    record.lStructSize = sizeof record;
    // Pairs of description and pattern, each ended by a null, with an empty string closing the
    // list. The first pair is the one in force at the start.
    record.lpstrFilter = u"Rich Text\0*.rtf\0Text\0*.txt\0\0";
    record.lpstrFile = file;
    record.nMaxFile = 512;
    record.lpstrFileTitle = title;
    record.nMaxFileTitle = 512;
    // The record keeps a pointer into windowsFolder, so that string must stay unchanged while the
    // dialog runs.
    record.lpstrInitialDir = windowsFolder.c_str();
    record.lpstrDefExt = u"rtf";
    record.Flags = OFN_ENABLEHOOK;
    record.lpfnHook = Hook;
    // Copies five characters without a terminator; the zero-filled buffer supplies it.
    std::u16string(u"*.rtf").copy(file, 5);
  }
  void TearDown() override { qv::settings::ClearOverrides(); }
  BOOL Run(std::vector<qv::dialogs::Step> steps) {
    // The script has to exist before the dialog opens and last until it closes, since the call
    // returns only then.
    qv::dialogs::Script script(std::move(steps));
    return ShowOpenFileDialog(&record);
  }
  std::u16string Expected(const char16_t* name) const { return qv::paths::FullPath(windowsFolder + u"\\" + name); }

  qv::test::TempFolder temp{"qv-open-file"};
  // Bound to temp's path, so temp must be declared first.
  const fs::path& folder = temp.Path();
  std::u16string windowsFolder;
  WCHAR file[512] = {};
  WCHAR title[512] = {};
  OPENFILENAMEW record{};
};

TEST_F(OpenFileDialog, ListsTheFolderByTheFilterAndAnswersTheChosenFile) {
  std::vector<std::u16string> listed;
  const BOOL chosen = Run({[&](HWND dialog) {
    listed = Listed(dialog);
    HWND list = GetDlgItem(dialog, QV_OFN_FILE_LIST);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL raises no notification by itself, so the selection change is sent by hand, as a
    // click would do.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(QV_OFN_FILE_LIST, LBN_SELCHANGE), LPARAM(list));
    PressOk(dialog);
  }});
  EXPECT_TRUE(chosen);
  // "*.rtf" matches "B.RTF" too, so the filter ignores case, and c.txt is left out.
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"a.rtf", u"B.RTF"}));
  EXPECT_EQ(std::u16string(file), Expected(u"B.RTF"));
  EXPECT_EQ(std::u16string(title), u"B.RTF");
  // Both offsets count characters into the full path: one leads to the name, the other to just
  // after the dot.
  EXPECT_EQ(file + record.nFileOffset, std::u16string(u"B.RTF"));
  EXPECT_EQ(file + record.nFileExtension, std::u16string(u"RTF"));
  EXPECT_EQ(hookLog.initCalls, 1);
  EXPECT_EQ(hookLog.initParam, LPARAM(&record));
}

TEST_F(OpenFileDialog, ATypedNameGetsTheDefaultExtensionAndAPatternRefillsTheList) {
  std::vector<std::u16string> listed;
  EXPECT_TRUE(Run({[](HWND dialog) {
                     // OK on a pattern does not close the dialog but lists its matches, which the
                     // second step sees. "notes" then gets "rtf" from lpstrDefExt, even with
                     // "*.txt" in force, and the file need not exist.
                     Type(dialog, u"*.txt");
                     PressOk(dialog);
                   },
                   [&](HWND dialog) {
                     listed = Listed(dialog);
                     Type(dialog, u"notes");
                     PressOk(dialog);
                   }}));
  EXPECT_EQ(listed, std::vector<std::u16string>{u"c.txt"});
  EXPECT_EQ(std::u16string(file), Expected(u"notes.rtf"));
}

TEST_F(OpenFileDialog, CancelOrAPathThatDoesNotFitAnswersFalse) {
  EXPECT_FALSE(Run({[](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }}));
  // Six characters hold just "*.rtf" and its terminator, so no full path can fit.
  record.nMaxFile = 6;
  EXPECT_FALSE(Run({[](HWND dialog) {
    Type(dialog, u"a.rtf");
    PressOk(dialog);
  }}));
  EXPECT_EQ(std::u16string(file), u"*.rtf");  // nothing written past the buffer
}

}  // namespace
