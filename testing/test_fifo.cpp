/*
 * Makes a FIFO and probes it from a thread every 10 ms; waited_ turns true once a probe after the
 * first second finds a reader. The destructor joins the thread before unlinking, so no probe meets
 * a removed path.
 */
#include "test_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace qv::test {

WatchedFifo::WatchedFifo(std::string path) : path_(std::move(path)) {
  if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_);
  watcher_ = std::thread([this] { Watch(); });
}

WatchedFifo::~WatchedFifo() {
  stop_ = true;
  watcher_.join();
  unlink(path_.c_str());
}

void WatchedFifo::Watch() {
  using namespace std::chrono;
  const auto grace = steady_clock::now() + seconds(1);
  while (!stop_) {
    std::this_thread::sleep_for(milliseconds(10));
    if (steady_clock::now() < grace) continue;
    // Opening the writing end without waiting succeeds only while a reader holds the other.
    int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // The probe also releases a reader blocked in open, which then reads end of file.
    if (fd >= 0) {
      waited_ = true;
      close(fd);
    }
  }
}

}  // namespace qv::test
