/*
 * Checks message boxes, beeps and DPI awareness without a display. A box is answered with its
 * default button and written to standard error, unless a Recorder is alive to keep it and answer
 * from a script. Recorder, beep count and DPI awareness are process-wide state, so the tests scope
 * or reset them.
 */
#include "win32/errors.h"
#include "win32/msgbox.h"

#include <gtest/gtest.h>

namespace {

// The MB_DEFBUTTON bits count through the buttons of the type from the left, and icon and modality
// bits change nothing. MB_HELP appends a button, so with MB_OK the second one is Help.
TEST(MessageBox, DefaultButtonFollowsTheTypeAndDefButton) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_SYSTEMMODAL | MB_ICONERROR, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},  // no fourth button: the first one
      {MB_OK | MB_HELP | MB_DEFBUTTON2, IDHELP},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::msgbox::DefaultButton(c.type), c.answer) << c.type;
}

TEST(MessageBox, HeadlessBoxWritesToStandardErrorAndAnswersTheDefault) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, u"Start to run 64-bit app", u"qv app stub", MB_OK), IDOK);
  // A null caption is replaced by "Error", as the text checked below shows.
  EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", nullptr, MB_YESNO | MB_DEFBUTTON2), IDNO);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("qv app stub: Start to run 64-bit app"), std::string::npos);
  EXPECT_NE(written.find("Error: Sure?"), std::string::npos);
}

// The script holds one answer, used by the first box; later boxes fall back to their default
// button. An inner recorder takes over while it lives, so its box is missing from the outer list,
// which goes from two to three.
TEST(MessageBox, RecorderKeepsBoxesAndAnswersFromItsScript) {
  HWND owner = reinterpret_cast<HWND>(uintptr_t(0x10020));
  {
    qv::msgbox::Recorder recorder({IDCANCEL});
    EXPECT_EQ(MessageBoxW(owner, u"Delete?", u"Users", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    // The byte E9 alone is not valid UTF-8; it has to be read as a single-byte ANSI character, é.
    EXPECT_EQ(MessageBoxA(nullptr, "Load Error \xE9", "Caption", MB_SYSTEMMODAL), IDOK);
    ASSERT_EQ(recorder.Boxes().size(), 2u);
    const qv::msgbox::Box& first = recorder.Boxes()[0];
    EXPECT_EQ(first.owner, owner);
    EXPECT_EQ(first.text, u"Delete?");
    EXPECT_EQ(first.caption, u"Users");
    EXPECT_EQ(first.type, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(recorder.Boxes()[1].text, u"Load Error \u00E9");
    {
      qv::msgbox::Recorder inner({IDYES});
      EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNO), IDYES);
      EXPECT_EQ(inner.Boxes().size(), 1u);
    }
    MessageBoxW(nullptr, u"after", u"y", MB_OK);
    EXPECT_EQ(recorder.Boxes().size(), 3u);  // the outer recorder is back
  }
}

TEST(MessageBox, BeepsAreCounted) {
  qv::msgbox::ResetBeeps();
  MessageBeep(MB_OK);
  MessageBeep(MB_ICONWARNING);
  EXPECT_EQ(qv::msgbox::BeepCount(), 2u);
  EXPECT_EQ(qv::msgbox::LastBeep(), MB_ICONWARNING);
  qv::msgbox::ResetBeeps();
  EXPECT_EQ(qv::msgbox::BeepCount(), 0u);
}

TEST(MessageBox, DpiAwarenessIsSetOnce) {
  qv::msgbox::ResetDpiAwareness();
  EXPECT_FALSE(qv::msgbox::DpiAwareness());
  // A rejected value does not use up the one permitted setting, so the next call still succeeds.
  EXPECT_FALSE(SetProcessDpiAwarenessContext(reinterpret_cast<DPI_AWARENESS_CONTEXT>(LONG_PTR(-6))));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
  EXPECT_FALSE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(qv::msgbox::DpiAwareness(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  qv::msgbox::ResetDpiAwareness();
}

}  // namespace
