// _wfopen: C run-time streams on Windows paths, in the run time's text or binary mode.
#include "files_internal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The cookie behind one FILE. The stream owns it from a successful fopencookie until CloseStream
// deletes it, which drops this hold on the file.
struct Stream {
  std::shared_ptr<qv::kernel::FileObject> file;
  bool text = true;
  bool ended = false;  // Ctrl+Z was read: nothing more comes in text mode
  char raw[4096];
  size_t start = 0, end = 0;  // unread bytes of `raw`
};

// The next raw byte, or -1 at the end of the file or on an error.
int NextByte(Stream& s, bool consume) {
  // Refills only once every byte has been taken, so looking ahead without consuming loses nothing.
  if (s.start == s.end) {
    ssize_t n;
    do n = read(s.file->fd(), s.raw, sizeof(s.raw));
    while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    s.start = 0;
    s.end = size_t(n);
  }
  // Unsigned, so that the byte 0xFF is not mistaken for the -1 that marks the end.
  unsigned char c = static_cast<unsigned char>(s.raw[s.start]);
  if (consume) ++s.start;
  return c;
}

ssize_t ReadStream(void* cookie, char* out, size_t size) {
  Stream& s = *static_cast<Stream*>(cookie);
  size_t n = 0;
  while (n < size && !s.ended) {
    int c = NextByte(s, true);
    if (c < 0) break;
    if (s.text && c == 0x1A) {
      s.ended = true;
      break;
    }
    // CR LF becomes LF, while a CR before anything else stays. Looking ahead may refill `raw`, so
    // a pair split between two reads is still joined.
    if (s.text && c == '\r' && NextByte(s, false) == '\n') c = NextByte(s, true);
    out[n++] = char(c);
  }
  return ssize_t(n);
}

ssize_t WriteStream(void* cookie, const char* data, size_t size) {
  Stream& s = *static_cast<Stream*>(cookie);
  int fd = s.file->fd();
  if (!s.text) return qv::kernel::WriteAll(fd, data, size) ? ssize_t(size) : -1;
  for (size_t i = 0; i < size;) {
    const char* lf = static_cast<const char*>(std::memchr(data + i, '\n', size - i));
    // Each piece ends before a line feed, or at the end of the data. "a\nb" is written as "a", CR
    // LF, "b".
    size_t piece = (lf ? size_t(lf - data) : size) - i;
    if (!qv::kernel::WriteAll(fd, data + i, piece) || (lf && !qv::kernel::WriteAll(fd, "\r\n", 2))) return -1;
    i += piece + (lf ? 1 : 0);
  }
  // Counts the caller's bytes without the added CRs, since stdio compares the result with what it
  // handed over.
  return ssize_t(size);
}

// Positions are byte offsets of the file, as the run time's are.
int SeekStream(void* cookie, off64_t* position, int whence) {
  Stream& s = *static_cast<Stream*>(cookie);
  off64_t offset = *position;
  // The descriptor is ahead of the reader by the unread bytes. With 4096 read and 100 taken, 3996
  // must come off.
  if (whence == SEEK_CUR) offset -= off64_t(s.end - s.start);
  off64_t result = lseek64(s.file->fd(), offset, whence);
  if (result < 0) return -1;
  // The buffered bytes belong to the old position. Clearing `ended` lets reading resume after a
  // Ctrl+Z.
  s.start = s.end = 0;
  s.ended = false;
  *position = result;
  return 0;
}

int CloseStream(void* cookie) {
  delete static_cast<Stream*>(cookie);
  return 0;
}

struct Mode {
  DWORD access = 0;
  DWORD disposition = 0;
  bool text = true;
};

bool ParseMode(std::u16string_view mode, Mode& m) {
  if (mode.empty()) return false;
  bool plus = mode.find(u'+') != std::u16string_view::npos;
  switch (mode[0]) {
    case u'r':
      m.access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
      m.disposition = OPEN_EXISTING;
      break;
    case u'w':
      m.access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
      m.disposition = CREATE_ALWAYS;
      break;
    case u'a':
      m.access = FILE_APPEND_DATA | (plus ? GENERIC_READ : 0);
      m.disposition = OPEN_ALWAYS;
      break;
    default: return false;
  }
  size_t options = mode.find(u',');  // ",ccs=..." is not taken
  // Only the part before a comma is searched, so a "b" in an encoding name does not select binary
  // mode.
  m.text = mode.substr(0, options).find(u'b') == std::u16string_view::npos;
  return true;
}

}  // namespace

extern "C" FILE* _wfopen(const WCHAR* name, const WCHAR* mode) {
  Mode m;
  if (!name || !mode || !ParseMode(mode, m)) {
    errno = EINVAL;
    return nullptr;
  }
  auto file = qv::kernel::OpenFileObject(name, m.access, FILE_SHARE_READ | FILE_SHARE_WRITE, m.disposition, 0);
  if (!file) {
    // Errors other than these two are reported as ENOENT.
    errno = GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  auto* stream = new Stream;
  stream->file = std::move(file);
  stream->text = m.text;
  cookie_io_functions_t io{ReadStream, WriteStream, SeekStream, CloseStream};
  // Only tells stdio which directions are allowed; creating and emptying the file was settled by
  // the disposition. "a+" has read and append access and gives "r+", while plain "a" gives "w".
  const char* posixMode = (m.access & GENERIC_READ) && (m.access & ~GENERIC_READ) ? "r+"
                          : (m.access & GENERIC_READ)                             ? "r"
                                                                                  : "w";
  FILE* f = fopencookie(stream, posixMode, io);
  // Without a FILE nothing will call CloseStream, so the cookie is freed here.
  if (!f) delete stream;
  return f;
}
