// A FIFO for the tests of opens that must never wait on one. While the object lives, a reader
// still waiting in open() after a second is let go (the other end is opened and closed at once)
// and Waited() says so: an open that blocks fails its test instead of hanging it.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace qv::test {

class WatchedFifo {
 public:
  explicit WatchedFifo(std::string path);
  ~WatchedFifo();
  WatchedFifo(const WatchedFifo&) = delete;
  WatchedFifo& operator=(const WatchedFifo&) = delete;
  const std::string& Path() const { return path_; }
  bool Waited() const { return waited_; }

 private:
  void Watch();

  std::string path_;
  std::atomic<bool> stop_{false}, waited_{false};
  std::thread watcher_;
};

}  // namespace qv::test
