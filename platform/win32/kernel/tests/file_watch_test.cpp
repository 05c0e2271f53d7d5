/*
 * Checks that a FileWatch answers "unchanged" only as long as nothing has happened to the watched
 * file or in its folder since Start. Each kind of change is made and asked about from the watching
 * thread and from another one, because the answer comes by a different way in each case. Further
 * tests cover a watch that is not running, which must answer "changed", and a forked child.
 */
#include "win32/file_watch.h"

#include "kernel_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

namespace {

struct FileWatches : DriveRootTest {
  std::string file = At("watched.key");
  qv::files::FileWatch watch;
  void SetUp() override {
    DriveRootTest::SetUp();
    Make("watched.key", "CredentialKey = 00\n");
  }
};

// Who asks matters: the watching thread reads the ring's completion, any other thread the
// inotify descriptor. Who changes the file matters too: the completion is posted on the watching
// thread's way back from the kernel.
TEST_F(FileWatches, EveryKindOfChangeIsSeenWhoeverMakesItAndAsks) {
  struct Change {
    const char* name;
    std::function<void()> make;
  } changes[] = {
      {"rewritten in place", [&] { std::ofstream(file, std::ios::trunc) << "CredentialKey = 11\n"; }},
      {"appended to", [&] { std::ofstream(file, std::ios::app) << "#\n"; }},
      {"mode changed", [&] { ASSERT_EQ(chmod(file.c_str(), 0644), 0); }},
      {"times set", [&] { ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0); }},
      {"replaced by a rename",
       [&] {
         Make("next.key", "CredentialKey = 22\n");
         std::filesystem::rename(At("next.key"), file);
       }},
      {"renamed away", [&] { std::filesystem::rename(file, At("moved.key")); }},
      {"removed", [&] { std::filesystem::remove(file); }},
      {"another name made in its folder", [&] { Make("beside.key"); }},
  };
  auto inAnotherThread = [](const std::function<void()>& work) { std::thread(work).join(); };
  auto inThisThread = [](const std::function<void()>& work) { work(); };
  using Runner = std::function<void(const std::function<void()>&)>;
  const std::pair<const char*, Runner> parties[] = {{"the watching thread", inThisThread},
                                                    {"another thread", inAnotherThread}};
  // Eight changes, two changers and two askers give 32 rounds, all on the one watch of the
  // fixture, so Start must also work on a watch that has already seen a change.
  for (const Change& change : changes) {
    for (const auto& [changerName, changer] : parties) {
      for (const auto& [askerName, asker] : parties) {
        SCOPED_TRACE(std::string(change.name) + " by " + changerName + ", asked by " + askerName);
        // This goes before Start, so that removing it is not itself seen and making it later is a
        // new name again.
        std::filesystem::remove(At("beside.key"));
        // The change before may have renamed or removed the file, so each round makes it anew;
        // mode 0600 lets the later 0644 be a real change.
        Make("watched.key", "CredentialKey = 00\n");
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        ASSERT_TRUE(watch.Start(file));
        EXPECT_EQ(Slurp(file), "CredentialKey = 00\n");  // reading changes nothing
        asker([&] { EXPECT_TRUE(watch.Unchanged()); });
        // The second question shows that asking does not use up or disturb the watch.
        asker([&] { EXPECT_TRUE(watch.Unchanged()) << "asking again"; });
        changer(change.make);
        asker([&] { EXPECT_FALSE(watch.Unchanged()); });
      }
    }
  }
}

TEST_F(FileWatches, AWatchThatIsStoppedOrCouldNotBeginSaysChanged) {
  ASSERT_TRUE(watch.Start(file));
  watch.Stop();
  EXPECT_FALSE(watch.Unchanged());
  // One path lacks the file, the other its folder as well; both must fail to start.
  for (const std::string& missing : {At("missing.key"), At("missing/watched.key")}) {
    SCOPED_TRACE(missing);
    EXPECT_FALSE(watch.Start(missing));
    EXPECT_FALSE(watch.Unchanged());
  }
  ASSERT_TRUE(watch.Start(file)) << "a watch begins again after a failed start";
  EXPECT_TRUE(watch.Unchanged());
}

// The child's thread never armed the parent's poll, whose completion only the parent's thread
// would post: it must ask the kernel.
TEST_F(FileWatches, AChildOfForkSeesItsOwnChange) {
  ASSERT_TRUE(watch.Start(file));
  ASSERT_TRUE(watch.Unchanged());
  // Checks made in the child do not reach the parent, so the child reports through its exit code:
  // 0 needs "unchanged" before the write and "changed" after it. _Exit runs no destructors, which
  // leaves the temporary folder to the parent.
  EXPECT_EXIT(
      {
        bool before = watch.Unchanged();
        std::ofstream(file, std::ios::trunc) << "CredentialKey = 11\n";
        std::_Exit(before && !watch.Unchanged() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
