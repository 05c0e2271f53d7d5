#include "win32/file_watch.h"

#include <linux/io_uring.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace qv::files {
namespace {

// An id that no other thread ever has, unlike a pthread_t or a thread id. The child of a fork
// shares the parent's ring, whose completion the parent's thread posts: its thread gets another.
std::atomic<uint64_t> g_lastToken{0};
thread_local uint64_t t_token = 0;
[[maybe_unused]] const int g_forkHandler = pthread_atfork(nullptr, nullptr, [] { t_token = 0; });

uint64_t ThisThreadToken() {
  if (!t_token) t_token = ++g_lastToken;
  return t_token;
}

// A poll of one descriptor through io_uring: the kernel posts its completion into memory that
// this process maps, so asking whether it has come needs no system call. It is posted by the
// thread that armed the poll, on its next way back from the kernel (the kernel interrupts it
// for that), which is at once only for that thread itself: other threads must not rely on it.
// Without io_uring (an older kernel, a sandbox that forbids it) nothing is armed.
class RingPoll {
 public:
  ~RingPoll() { Stop(); }
  void Start(int fd) {
    Stop();
    io_uring_params params{};
    ring_ = int(syscall(__NR_io_uring_setup, 1, &params));
    if (ring_ < 0 || !(params.features & IORING_FEAT_SINGLE_MMAP)) return Stop();
    size_ = std::max(params.sq_off.array + params.sq_entries * sizeof(uint32_t),
                     params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
    rings_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQ_RING);
    void* entries = rings_ == MAP_FAILED ? MAP_FAILED
                                         : mmap(nullptr, sizeof(io_uring_sqe), PROT_READ | PROT_WRITE,
                                                MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQES);
    if (entries == MAP_FAILED) return Stop();
    auto* entry = static_cast<io_uring_sqe*>(entries);
    *entry = {};
    entry->opcode = IORING_OP_POLL_ADD;
    entry->fd = fd;
    entry->poll32_events = POLLIN;
    char* rings = static_cast<char*>(rings_);
    reinterpret_cast<uint32_t*>(rings + params.sq_off.array)[0] = 0;
    __atomic_store_n(reinterpret_cast<uint32_t*>(rings + params.sq_off.tail), 1u, __ATOMIC_RELEASE);
    bool submitted = syscall(__NR_io_uring_enter, ring_, 1, 0, 0, nullptr, 0) == 1;
    munmap(entries, sizeof(io_uring_sqe));
    if (!submitted) return Stop();
    completions_ = reinterpret_cast<const uint32_t*>(rings + params.cq_off.tail);
    owner_ = ThisThreadToken();
  }
  void Stop() {
    if (rings_ != MAP_FAILED) munmap(rings_, size_);
    if (ring_ >= 0) close(ring_);
    rings_ = MAP_FAILED;
    ring_ = -1;
    completions_ = nullptr;
  }
  // After the arming thread has ended nothing may post the completion.
  bool ArmedByThisThread() const { return completions_ && owner_ == ThisThreadToken(); }
  // Ready, or the poll ended otherwise.
  bool Completed() const { return __atomic_load_n(completions_, __ATOMIC_ACQUIRE) != 0; }

 private:
  int ring_ = -1;
  void* rings_ = MAP_FAILED;
  size_t size_ = 0;
  const uint32_t* completions_ = nullptr;
  uint64_t owner_ = 0;
};

}  // namespace

// The inotify descriptor holds each event from the moment the change is made; the poll of it
// tells the thread that armed it.
struct FileWatch::Descriptors {
  int inotify = -1;
  RingPoll poll;
};

FileWatch::FileWatch() : watched_(std::make_unique<Descriptors>()) {}

FileWatch::~FileWatch() { Stop(); }

bool FileWatch::Start(const std::string& posixPath) {
  Stop();
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return false;
  watched_->inotify = fd;
  std::string folder = posixPath.substr(0, posixPath.find_last_of('/') + 1);
  constexpr uint32_t kFile = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
  constexpr uint32_t kFolder = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
  if (inotify_add_watch(fd, posixPath.c_str(), kFile) < 0 ||
      inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(), kFolder) < 0) {
    Stop();
    return false;
  }
  watched_->poll.Start(fd);
  return true;
}

void FileWatch::Stop() {
  watched_->poll.Stop();
  if (watched_->inotify >= 0) close(watched_->inotify);
  watched_->inotify = -1;
}

bool FileWatch::Unchanged() {
  if (watched_->poll.ArmedByThisThread()) return !watched_->poll.Completed();
  alignas(inotify_event) char events[1024];
  return watched_->inotify >= 0 && read(watched_->inotify, events, sizeof events) < 0 && errno == EAGAIN;
}

}  // namespace qv::files
