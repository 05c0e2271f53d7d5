#include "key_material.h"

#include "hex.h"
#include "win32/secure_files.h"
#include "win32/settings.h"

#include <linux/io_uring.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qvseal {
namespace {

constexpr size_t kKeyFileLimit = 4096;

bool ParseExactHex(std::string_view text, BYTE* out, size_t size) {
  if (text.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    int high = HexDigitValue(char32_t(text[2 * i])), low = HexDigitValue(char32_t(text[2 * i + 1]));
    if (high < 0 || low < 0) return false;
    out[i] = BYTE(high << 4 | low);
  }
  return true;
}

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

// Whether a file may have changed since a watch began: any change of the file itself or of a
// name in its folder counts. Without inotify every question answers "changed". The thread that
// began the watch asks a poll of the inotify descriptor, without a system call; other threads
// (and all when there is no poll) read the descriptor, which holds each event from the moment
// the change is made.
class FileWatch {
 public:
  ~FileWatch() { Stop(); }
  void Start(const std::string& path) {
    Stop();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    constexpr uint32_t kFile = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
    constexpr uint32_t kFolder = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
    if (fd_ >= 0 && (inotify_add_watch(fd_, path.c_str(), kFile) < 0 ||
                     inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(), kFolder) < 0))
      Stop();
    if (fd_ >= 0) poll_.Start(fd_);
  }
  void Stop() {
    poll_.Stop();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Unchanged() const {
    if (poll_.ArmedByThisThread()) return !poll_.Completed();
    alignas(inotify_event) char events[1024];
    return fd_ >= 0 && read(fd_, events, sizeof events) < 0 && errno == EAGAIN;
  }

 private:
  int fd_ = -1;
  RingPoll poll_;
};

// The key material as last derived from the settings and the key file: derived again when a
// setting may have changed or the key file has; every reading of the file checks it afresh.
struct Material {
  std::mutex lock;
  unsigned long generation = 0;
  std::string keyFile;
  FileWatch watch;
  bool keyRead = false, ivRead = false;
  BYTE key[kKeyLength] = {}, iv[kIvLength] = {};
};

Material& TheMaterial() {
  static Material m;
  return m;
}

bool ReadFromSettings(std::string_view name, BYTE* out, size_t size) {
  std::string value = qv::settings::Get(name);
  bool parsed = ParseExactHex(value, out, size);
  explicit_bzero(value.data(), value.capacity());
  return parsed;
}

// The key file's path only: its contents are secret.
void LogUnusableKeyFile(const std::string& path, const char* why) {
  std::fprintf(stderr, "QVSEAL: key file %s %s; nothing is encrypted or decrypted\n", path.c_str(), why);
}

// A named key file must give the key itself: an empty or cut file never means the default key.
// Its IV may come from the settings. A refused, unreadable or unusable file gives nothing.
void Derive(Material& m) {
  m.keyRead = m.ivRead = false;
  if (m.keyFile.empty()) {
    m.keyRead = ReadFromSettings("CredentialKey", m.key, kKeyLength);
    m.ivRead = ReadFromSettings("CredentialIv", m.iv, kIvLength);
    return;
  }
  m.watch.Start(m.keyFile);  // before the reading, so that no change slips between
  std::optional<qv::files::SecretValues> values = qv::files::ReadSecretFile(m.keyFile, kKeyFileLimit);
  if (!values) {
    m.watch.Stop();
    LogUnusableKeyFile(m.keyFile, "is missing, not an owner-only regular file or unreadable");
    return;
  }
  const std::string* key = values->Find("CredentialKey");
  const std::string* iv = values->Find("CredentialIv");
  m.keyRead = key && ParseExactHex(*key, m.key, kKeyLength);
  m.ivRead = iv ? ParseExactHex(*iv, m.iv, kIvLength) : ReadFromSettings("CredentialIv", m.iv, kIvLength);
  if (m.keyRead && m.ivRead) return;
  m.watch.Stop();  // every call looks again, and says why it fails
  LogUnusableKeyFile(m.keyFile, "holds no exact CredentialKey or CredentialIv");
}

// Inside a KeyMaterialScope the key file is looked at once.
thread_local int t_scopes = 0;
thread_local bool t_lookedAt = false;

bool ReadMaterial(bool key, BYTE* out, size_t size) {
  Material& m = TheMaterial();
  std::lock_guard guard(m.lock);
  unsigned long generation = qv::settings::Generation();
  if (generation != m.generation) {
    m.generation = generation;
    m.keyFile = qv::settings::Get("CredentialKeyFile");
    Derive(m);
  } else if (!m.keyFile.empty() && !(t_scopes && t_lookedAt) && !m.watch.Unchanged()) {
    Derive(m);
  }
  t_lookedAt = t_scopes > 0;
  if (!(key ? m.keyRead : m.ivRead)) return false;
  std::memcpy(out, key ? m.key : m.iv, size);
  return true;
}

}  // namespace

KeyMaterialScope::KeyMaterialScope() {
  if (t_scopes++ == 0) t_lookedAt = false;
}

KeyMaterialScope::~KeyMaterialScope() { --t_scopes; }

bool ReadCredentialKey(BYTE (&key)[kKeyLength]) { return ReadMaterial(true, key, kKeyLength); }

bool ReadCredentialIv(BYTE (&iv)[kIvLength]) { return ReadMaterial(false, iv, kIvLength); }

}  // namespace qvseal
