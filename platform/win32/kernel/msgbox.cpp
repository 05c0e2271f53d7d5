/*
 * Answers the Windows message box calls without opening a window. MessageBoxA and MessageBoxExW
 * both end in MessageBoxW, which passes the box to the installed presenter or, when there is none,
 * prints it to stderr and returns the default button. The presenter, the beep record and the DPI
 * awareness share one State, reached only under its lock. A Recorder installs itself as presenter
 * while it lives and then restores the previous one, so nested recorders must end in reverse
 * order.
 */
#include "win32/msgbox.h"

#include "ansi.h"
#include "guarded.h"
#include "win32/errors.h"
#include "win32/strings.h"

#include <cstdio>
#include <utility>

namespace {

struct State {
  qv::msgbox::Presenter presenter;
  unsigned beeps = 0;
  UINT lastBeep = 0;
  std::optional<DPI_AWARENESS_CONTEXT> awareness;
};

qv::kernel::Guarded<State>& Shared() {
  static qv::kernel::Guarded<State> s;
  return s;
}

int Headless(const qv::msgbox::Box& box) {
  std::fprintf(stderr, "%s: %s\n", qv::text::ToUtf8(box.caption).c_str(), qv::text::ToUtf8(box.text).c_str());
  return qv::msgbox::DefaultButton(box.type);
}

std::u16string TextOf(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

namespace qv::msgbox {

int DefaultButton(UINT type) {
  static const int kButtons[][3] = {
      {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},    {IDABORT, IDRETRY, IDIGNORE},       {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
  };
  UINT kind = type & MB_TYPEMASK;
  // A kind past the last row is treated as a plain OK box, which keeps the table index in range.
  if (kind >= std::size(kButtons)) kind = 0;
  // The shift turns the default-button bits into an index from 0: MB_YESNO | MB_DEFBUTTON2 gives
  // row 4, index 1, so IDNO.
  UINT chosen = (type & MB_DEFMASK) >> 8;
  int count = 0;
  while (count < 3 && kButtons[kind][count]) ++count;
  // Help sits after the row's own buttons, so its index equals their count.
  if (chosen == UINT(count) && (type & MB_HELP)) return IDHELP;
  return chosen < UINT(count) ? kButtons[kind][chosen] : kButtons[kind][0];
}

Presenter SetPresenter(Presenter presenter) {
  return Shared().Locked([&](State& s) { return std::exchange(s.presenter, std::move(presenter)); });
}

Recorder::Recorder(std::vector<int> answers) : answers_(std::move(answers)) {
  // The lambda holds this, so the recorder must stay at its address while installed. Once the
  // answers run out, boxes get their default button.
  previous_ = SetPresenter([this](const Box& box) {
    boxes_.push_back(box);
    return next_ < answers_.size() ? answers_[next_++] : DefaultButton(box.type);
  });
}

Recorder::~Recorder() { SetPresenter(std::move(previous_)); }

unsigned BeepCount() {
  return Shared().Locked([](State& s) { return s.beeps; });
}
UINT LastBeep() {
  return Shared().Locked([](State& s) { return s.lastBeep; });
}
void ResetBeeps() {
  Shared().Locked([](State& s) { s.beeps = s.lastBeep = 0; });
}
std::optional<DPI_AWARENESS_CONTEXT> DpiAwareness() {
  return Shared().Locked([](State& s) { return s.awareness; });
}
void ResetDpiAwareness() {
  Shared().Locked([](State& s) { s.awareness.reset(); });
}

}  // namespace qv::msgbox

extern "C" {

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  qv::msgbox::Box box{owner, TextOf(text), caption ? std::u16string(caption) : u"Error", type};
  qv::msgbox::Presenter presenter = Shared().Locked([](State& s) { return s.presenter; });
  return presenter ? presenter(box) : Headless(box);  // outside the lock: presenters may re-enter
}

int WINAPI MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) {
  return MessageBoxW(owner, text, caption, type);
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string wideText = text ? qv::kernel::AnsiToWide(text) : u"";
  std::u16string wideCaption = caption ? qv::kernel::AnsiToWide(caption) : u"";
  // A null caption is passed on as null so that MessageBoxW puts "Error" there; an empty caption
  // stays empty.
  return MessageBoxW(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}

BOOL WINAPI MessageBeep(UINT type) {
  Shared().Locked([type](State& s) {
    ++s.beeps;
    s.lastBeep = type;
  });
  return TRUE;
}

BOOL WINAPI SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
  auto value = reinterpret_cast<LONG_PTR>(context);
  // The predefined contexts are pseudo handles from -1 to -5, so the range check needs no table.
  if (value > -1 || value < -5) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool set = Shared().Locked([context](State& s) {
    // The first successful call wins; later ones fail, even with the same value, until
    // ResetDpiAwareness.
    if (s.awareness) return false;
    s.awareness = context;
    return true;
  });
  if (!set) SetLastError(ERROR_ACCESS_DENIED);
  return set;
}

}  // extern "C"
