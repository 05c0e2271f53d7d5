// rich_text_window on an X server of the test's own, used as a person uses it: it opens with the
// file named, takes typing and clicks, and answers the document's text when it is closed.
#include <gtest/gtest.h>

#include "test_folders.h"
// after gtest: Xlib's macros (None, Bool) would clash with its names
#include "xvfb.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

using qv::test::Xvfb;

// The program running with its standard output on a pipe.
class Program {
 public:
  Program(const std::string& display, const std::string& file) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env{"DISPLAY=" + display, "QV_Display=x11"};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "QV_Display=", 11) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {QV_RICH_TEXT_WINDOW, "--text-on-exit", file.c_str(), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, QV_RICH_TEXT_WINDOW, &actions, nullptr, const_cast<char**>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  // Everything it printed until it ended (at most 20 s), and its exit status.
  std::string Output(int& status) {
    std::string text;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    status = -1;
    if (waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// The text on the display's clipboard as xclip reads it, once there is any (the window's process
// takes the keys in its own time): at most 5 s.
std::string ClipboardOf(const Xvfb& x) {
  std::string out;
  for (int i = 0; i < 50 && out.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (FILE* p = popen(("DISPLAY=" + x.Name() + " xclip -selection clipboard -o 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
  }
  return out;
}

TEST(RichTextWindow, APersonTypesIntoTheLoadedDocumentAndClosesTheWindow) {
  std::unique_ptr<Xvfb> x = Xvfb::Start();
  if (!x) GTEST_SKIP() << "no Xvfb on this machine";
  qv::test::TempFolder folder;
  std::ofstream(folder.At("letter.txt")) << "Dear reader,";
  Program program(x->Name(), folder.At("letter.txt"));
  ::Window w = x->WaitForWindow("Quivane Rich Text");
  ASSERT_TRUE(w);
  int left, top, width, height;
  x->Geometry(w, left, top, width, height);
  EXPECT_GE(width, 600);
  // into the text, below the bars, then to the document's end
  x->Click(left + width / 2, top + height / 2);
  x->Key("End", false, true);
  x->Type(" Hello World.");
  x->Key("Return");
  x->Type("Two words");
  // a double click on the loaded text's second word, copied for another program
  x->Click(left + 55, top + 72, 2);
  x->Key("c", false, true);
  EXPECT_EQ(ClipboardOf(*x), "reader");
  // text another program copied, pasted at the start
  std::ofstream(folder.At("copied.txt")) << "Pasted ";
  Xvfb::ClipboardOwner xclip(*x, folder.At("copied.txt"));
  x->Key("Home", false, true);
  x->Key("v", false, true);
  // the window made narrower: the control follows, its scroll bar at the new right edge
  auto white = [&](int atX) { return x->Capture(w, atX, height / 2, 1, 1).at(0) == 0xFFFFFF; };
  auto soon = [](auto holds) {  // the program draws in its own time
    for (int i = 0; i < 250 && !holds(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return holds();
  };
  EXPECT_TRUE(soon([&] { return white(width - 120); }));
  XResizeWindow(x->Client(), w, unsigned(width - 100), unsigned(height));
  XSync(x->Client(), False);
  EXPECT_TRUE(soon([&] { return !white(width - 110); }));
  EXPECT_TRUE(white(width - 200));
  // a person closes the window once the paste shows; a close request overtakes queued keys
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  x->Close(w);
  int status;
  std::string text = program.Output(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, "Pasted Dear reader, Hello World.\r\nTwo words\n");
}

}  // namespace
