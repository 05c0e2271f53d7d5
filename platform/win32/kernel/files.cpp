// Files and folders over POSIX, with the Windows rules the callers rely on: share modes among
// this process's handles, the read-only attribute from the owner's write bit (also for root).
#include "files_internal.h"
#include "kernel_text.h"

#include "win32/replacing_file.h"
#include "win32/strings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <mutex>

namespace qv::kernel {
namespace {

// Carries out the Windows file and folder calls on POSIX descriptors, and keeps a table of open
// files to enforce share modes that POSIX lacks. An open resolves the name, checks the request
// against the file and the table, opens the descriptor and wraps it in a FileObject, whose
// constructor adds an entry here and whose destructor removes it. Calls on a handle reach that
// object through FileOf, which also checks the access it was opened with. Deletes and renames
// consult the same table under the same lock. Entries identify a file by device and inode, so
// different paths to one file meet. Failed system calls are translated from errno into the
// thread's last error.
struct ShareEntry {
  dev_t device;
  ino_t inode;
  DWORD access;
  DWORD share;
  const FileObject* owner;
};

// Open files of this process; the lock also spans each check-then-act on the file system.
struct ShareTable {
  // Recursive because the holders nest: OpenFileObject constructs a FileObject, which locks again,
  // and MoveFileExW may call CopyFileW.
  std::recursive_mutex lock;
  std::list<ShareEntry> entries;
};

ShareTable& Shares() {
  static ShareTable t;
  return t;
}

// Reduces the generic and specific rights to the three that share modes deal with. A request for
// attributes alone gives 0, which exempts the handle from share checks.
DWORD AccessBits(DWORD desired) {
  DWORD bits = 0;
  if (desired & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE)) bits |= kAccessRead;
  if (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) bits |= kAccessWrite;
  if (desired & (DELETE | GENERIC_ALL)) bits |= kAccessDelete;
  return bits;
}

// Whether an open with `access` and `share` fits beside every handle already open on the file.
// Handles without data access (attributes only) neither restrict nor are restricted.
bool ShareAllows(const struct stat& st, DWORD access, DWORD share) {
  if (access == 0) return true;
  for (const ShareEntry& e : Shares().entries) {
    if (e.device != st.st_dev || e.inode != st.st_ino || e.access == 0) continue;
    // Checked in both directions: the first three tests hold the new access against what the open
    // handle shares, the last three hold that handle's access against what the newcomer shares. A
    // reader that shares only reading thus blocks a new writer, whatever the writer shares. The
    // caller must hold the table's lock.
    if (((access & kAccessRead) && !(e.share & FILE_SHARE_READ)) ||
        ((access & kAccessWrite) && !(e.share & FILE_SHARE_WRITE)) ||
        ((access & kAccessDelete) && !(e.share & FILE_SHARE_DELETE)) ||
        ((e.access & kAccessRead) && !(share & FILE_SHARE_READ)) ||
        ((e.access & kAccessWrite) && !(share & FILE_SHARE_WRITE)) ||
        ((e.access & kAccessDelete) && !(share & FILE_SHARE_DELETE)))
      return false;
  }
  return true;
}

bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

// FALSE with the last error set; also serves the helpers that answer bool.
BOOL FailWith(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The POSIX path of a Windows name, or "" with the error set.
std::string PosixOf(const WCHAR* name) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  std::u16string_view view(name);
  std::string path = qv::paths::ToPosix(view);
  if (path.empty()) SetLastError(ERROR_BAD_NETPATH);
  return path;
}

int OpenFlags(DWORD access, DWORD desired) {
  int flags = O_CLOEXEC;
  // The POSIX access modes are values, not bits to combine, so reading and writing together needs
  // O_RDWR. No data access falls through to O_RDONLY.
  if ((access & kAccessRead) && (access & kAccessWrite)) flags |= O_RDWR;
  else if (access & kAccessWrite) flags |= O_WRONLY;
  else flags |= O_RDONLY;
  // Append mode applies only when appending is the sole write right asked for; with a wider write
  // right, the file position decides where data goes.
  if ((desired & FILE_APPEND_DATA) && !(desired & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL))) flags |= O_APPEND;
  return flags;
}

// Handles the checks of an open before the file system is touched; false with the error set.
bool Admissible(bool exists, const struct stat& st, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  // `st` holds meaningful data only when `exists` is true, so each path for a missing file must
  // return before reading it.
  switch (disposition) {
    case CREATE_NEW:
      if (exists) return FailWith(ERROR_FILE_EXISTS);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      if (!exists) return true;  // open() reports which part is missing
      break;
    default: return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (!exists) return true;
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, without write access and with a
  // disposition that does not truncate.
  if (S_ISDIR(st.st_mode) && (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || (access & kAccessWrite) ||
                              disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING))
    return FailWith(ERROR_ACCESS_DENIED);
  bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (IsReadOnly(st) && ((access & kAccessWrite) || truncates)) return FailWith(ERROR_ACCESS_DENIED);
  if (!ShareAllows(st, access, share)) return FailWith(ERROR_SHARING_VIOLATION);
  return true;
}

// What a Windows file path can name: a file or a folder. A pipe or socket is refused, and so is
// a device opened only to be read (one opened for writing, as /dev/null, is kept).
bool OpensAsFile(const struct stat& st, DWORD access) {
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return true;
  return (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) && (access & kAccessWrite);
}

}  // namespace

FileObject::FileObject(int fd, DWORD access, dev_t device, ino_t inode, DWORD share) : fd_(fd), access_(access) {
  ShareTable& t = Shares();
  std::lock_guard guard(t.lock);
  // The object owns the descriptor from here on. Its address serves only as the key by which the
  // destructor finds the entry.
  t.entries.push_back({device, inode, access, share, this});
}

FileObject::~FileObject() {
  ShareTable& t = Shares();
  {
    // The inner block frees the lock before close, so a slow close does not hold up other opens.
    std::lock_guard guard(t.lock);
    t.entries.remove_if([this](const ShareEntry& e) { return e.owner == this; });
  }
  close(fd_);
}

void SetErrorFromErrno(int error, const std::string& path) {
  struct stat st;
  switch (error) {
    case ENOENT:
      // ENOENT does not say which part is missing, so the parent is looked up: for "/a/b" the
      // answer is ERROR_FILE_NOT_FOUND if "/a" is a folder, else ERROR_PATH_NOT_FOUND. The error
      // comes in as a parameter because this stat may overwrite errno.
      SetLastError(stat(ParentOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                 : ERROR_PATH_NOT_FOUND);
      break;
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: SetLastError(ERROR_ACCESS_DENIED); break;
    case EEXIST: SetLastError(ERROR_FILE_EXISTS); break;
    case ENOTEMPTY: SetLastError(ERROR_DIR_NOT_EMPTY); break;
    case EMFILE:
    case ENFILE: SetLastError(ERROR_TOO_MANY_OPEN_FILES); break;
    case ENOSPC:
    case EDQUOT: SetLastError(ERROR_DISK_FULL); break;
    case ENAMETOOLONG: SetLastError(ERROR_FILENAME_EXCED_RANGE); break;
    case EXDEV: SetLastError(ERROR_NOT_SAME_DEVICE); break;
    case EINVAL: SetLastError(ERROR_INVALID_PARAMETER); break;
    case ENOMEM: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
    default: SetLastError(ERROR_GEN_FAILURE); break;
  }
}

std::shared_ptr<FileObject> OpenFileObject(std::u16string_view name, DWORD desired, DWORD share, DWORD disposition,
                                           DWORD flagsAndAttributes) {
  // PosixOf needs terminated text, which a view does not promise.
  std::u16string text(name);
  std::string path = PosixOf(text.c_str());
  if (path.empty()) return nullptr;
  DWORD access = AccessBits(desired);
  // Held from the check until the new FileObject is registered; otherwise two threads could both
  // pass the share check and end up with conflicting handles.
  std::lock_guard guard(Shares().lock);
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (!Admissible(exists, st, access, share, disposition, flagsAndAttributes)) return nullptr;
  bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // Truncating needs a writable descriptor, so CREATE_ALWAYS with GENERIC_READ on an existing file
  // opens it O_RDWR. `access` itself stays read-only, and that is what the handle and the share
  // table record.
  int flags = OpenFlags(access | (exists && truncates ? DWORD(kAccessWrite) : 0u), desired);
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) flags |= O_CREAT;
  if (exists && truncates) flags |= O_TRUNC;
  // Replaces all flags gathered so far, as O_CREAT, which OPEN_ALWAYS adds, would make open fail
  // on a folder.
  if (exists && S_ISDIR(st.st_mode)) flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // Non-blocking for the open only: a FIFO without a writer would hold it for ever.
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, mode);
  // An attributes-only open must not fail for lack of read permission. O_PATH gives a descriptor
  // that fstat accepts but that cannot move data.
  bool pathOnly = fd < 0 && errno == EACCES && access == 0;
  if (pathOnly) fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    SetErrorFromErrno(errno, path);
    return nullptr;
  }
  // Taken again from the descriptor: a file just created had no stat data before, and another
  // process may have swapped the file since the first look.
  fstat(fd, &st);
  // Setting just O_APPEND clears the O_NONBLOCK used for the open. An O_PATH descriptor rejects
  // F_SETFL, so it is skipped there.
  if (!OpensAsFile(st, access) || (!pathOnly && fcntl(fd, F_SETFL, flags & O_APPEND) != 0)) {
    close(fd);
    FailWith(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // ERROR_ALREADY_EXISTS accompanies a successful open here, so callers must judge success by the
  // returned object.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return std::make_shared<FileObject>(fd, access, st.st_dev, st.st_ino, share);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, since retrying it could loop without end.
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

bool ReplaceFileContents(const std::string& file, std::string_view bytes) {
  qv::files::ReplacingFile save;
  return save.Begin(file) && save.Write(bytes.data(), bytes.size()) && save.Commit();
}

}  // namespace qv::kernel

bool qv::files::NameOneFile(const std::string& a, const std::string& b) {
  // stat follows symbolic links, so a link and its target count as one file. If either path cannot
  // be examined the answer is false.
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

using namespace qv::kernel;

namespace {

// The file object behind a handle that was opened with `need` access, or null with the error.
std::shared_ptr<FileObject> FileOf(HANDLE handle, DWORD need) {
  // A `need` of 0 accepts any file handle. The returned pointer keeps the descriptor open during
  // the call, even if another thread closes the handle meanwhile.
  auto file = Find<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  else if ((file->access() & need) != need) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

// Reads errno itself, so it must directly follow the call that failed.
BOOL FailErrno(const std::string& path) {
  SetErrorFromErrno(errno, path);
  return FALSE;
}

// Reads or writes until `count` bytes moved or the file ends; false on an error.
template <class Io>
bool Transfer(Io io, int fd, size_t count, DWORD* moved) {
  // Short transfers are continued from `done`. Asking for 100 bytes with 30 left in the file moves
  // 30, then gets 0 and succeeds with *moved at 30; on an error *moved still tells how much went
  // through.
  size_t done = 0;
  while (done < count) {
    ssize_t n = io(fd, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetErrorFromErrno(errno, {});
      *moved = DWORD(done);
      return false;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  *moved = DWORD(done);
  return true;
}

bool Seek(HANDLE handle, LONGLONG distance, DWORD method, LONGLONG* position) {
  auto file = FileOf(handle, 0);
  if (!file) return false;
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Must come before the table is indexed with `method`.
  if (method > FILE_END) return FailWith(ERROR_INVALID_PARAMETER);
  off_t base = method == FILE_BEGIN ? 0 : lseek(file->fd(), 0, whence[method]);
  if (base < 0) return FailErrno({});
  // Caught here because lseek's EINVAL would be reported as ERROR_INVALID_PARAMETER: from base 10,
  // a distance of -10 lands on 0 and -11 is refused.
  if (distance < 0 && -distance > LONGLONG(base)) return FailWith(ERROR_NEGATIVE_SEEK);
  off_t result = lseek(file->fd(), off_t(base + distance), SEEK_SET);
  if (result < 0) return FailErrno({});
  *position = result;
  return true;
}

bool StatOf(const WCHAR* name, std::string& path, struct stat& st, bool link) {
  path = PosixOf(name);
  if (path.empty()) return false;
  // With `link` set a symbolic link is examined itself, as deleting and moving need; otherwise its
  // target is.
  if ((link ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) == 0) return true;
  SetErrorFromErrno(errno, path);
  return false;
}

// Whether every handle open on the file lets it be deleted or renamed.
bool DeleteShared(const struct stat& st) {
  // Poses as an open that wants only delete access and shares everything, so only a handle without
  // FILE_SHARE_DELETE can refuse. The caller must hold the table's lock.
  return ShareAllows(st, kAccessDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// Checks that a file may go away (deleted or replaced): not read-only, no handle refusing it.
bool Removable(const struct stat& st) {
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return FailWith(ERROR_ACCESS_DENIED);
  return DeleteShared(st) || FailWith(ERROR_SHARING_VIOLATION);
}

bool CopyContents(int from, int to) {
  char block[65536];
  for (;;) {
    ssize_t n = read(from, block, sizeof(block));
    if (n < 0 && errno == EINTR) continue;
    // Only a read of 0, the end of the file, is success. After a failed read or write errno is
    // left for the caller to translate.
    if (n <= 0) return n == 0;
    if (!WriteAll(to, block, size_t(n))) return false;
  }
}

// The destination of a rename that only changes the case of a name: the folder as resolved and
// the last name as written.
std::string LiteralLastName(const std::string& resolved, const WCHAR* name) {
  // With "/data/readme.txt" resolved from "C:\data\README.TXT", the result is "/data/README.TXT".
  std::u16string_view text(name);
  size_t cut = text.find_last_of(u"\\/");
  std::u16string last(cut == std::u16string_view::npos ? text : text.substr(cut + 1));
  return ParentOf(resolved) + "/" + qv::text::ToUtf8(last);
}

}  // namespace

bool qv::kernel::RenameReplacing(const std::string& from, const std::string& to) {
  std::lock_guard guard(Shares().lock);
  struct stat source, target;
  if (lstat(from.c_str(), &source) != 0) return FailErrno(from);
  if (!DeleteShared(source)) return FailWith(ERROR_SHARING_VIOLATION);
  // A missing target needs no check. lstat is used because rename replaces a link itself, not what
  // it points to.
  if (lstat(to.c_str(), &target) == 0 && !Removable(target)) return FALSE;
  return rename(from.c_str(), to.c_str()) == 0 || FailErrno(to);
}

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flagsAndAttributes, HANDLE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto file = OpenFileObject(name, access, share, disposition, flagsAndAttributes);
  if (!file) return INVALID_HANDLE_VALUE;
  // Saved across AddHandle so that the caller still sees ERROR_ALREADY_EXISTS, whatever that call
  // does to the last error.
  DWORD status = GetLastError();
  HANDLE handle = AddHandle(std::move(file));
  SetLastError(status);
  return handle;
}

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
  WideArg wide(name);
  return CreateFileW(wide.get(), access, share, security, disposition, flagsAndAttributes, templateFile);
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  DWORD ignored;
  DWORD* moved = read ? read : &ignored;
  *moved = 0;
  // A null buffer is accepted only with a count of 0. The count moved is already zeroed, so a
  // refused call reports 0 bytes.
  if (overlapped || (!buffer && count)) return FailWith(ERROR_INVALID_PARAMETER);
  auto file = FileOf(handle, kAccessRead);
  if (!file) return FALSE;
  auto io = [&](int fd, size_t done) { return ::read(fd, static_cast<char*>(buffer) + done, count - done); };
  return Transfer(io, file->fd(), count, moved);
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  DWORD ignored;
  DWORD* moved = written ? written : &ignored;
  *moved = 0;
  if (overlapped || (!buffer && count)) return FailWith(ERROR_INVALID_PARAMETER);
  auto file = FileOf(handle, kAccessWrite);
  if (!file) return FALSE;
  auto io = [&](int fd, size_t done) { return ::write(fd, static_cast<const char*>(buffer) + done, count - done); };
  return Transfer(io, file->fd(), count, moved);
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  // With a high part the low one is taken as unsigned: high 1 and low 0 make 4294967296, and -1 in
  // both makes -1. Without it the 32-bit distance keeps its sign.
  LONGLONG offset =
      distanceHigh ? LONGLONG((ULONGLONG(DWORD(*distanceHigh)) << 32) | DWORD(distance)) : LONGLONG(distance);
  LONGLONG position;
  if (!Seek(handle, offset, method, &position)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = LONG(position >> 32);
  SetLastError(ERROR_SUCCESS);  // lets a caller tell a position of 0xFFFFFFFF from a failure
  return DWORD(position);
}

BOOL WINAPI SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  LONGLONG position;
  if (!Seek(handle, distance.QuadPart, method, &position)) return FALSE;
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  // A size of 5368709120 is answered as high 1 and low 1073741824.
  if (sizeHigh) *sizeHigh = DWORD(ULONGLONG(size.QuadPart) >> 32);
  SetLastError(ERROR_SUCCESS);
  return DWORD(size.QuadPart);
}

BOOL WINAPI GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
  auto file = FileOf(handle, 0);
  if (!file) return FALSE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return FailErrno({});
  size->QuadPart = st.st_size;
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE handle) {
  auto file = FileOf(handle, kAccessWrite);
  if (!file) return FALSE;
  return fsync(file->fd()) == 0 ? TRUE : FailErrno({});
}

BOOL WINAPI SetEndOfFile(HANDLE handle) {
  auto file = FileOf(handle, kAccessWrite);
  if (!file) return FALSE;
  // The current position becomes the new length: 40 in a 100-byte file cuts it to 40, while a
  // position past the end extends the file with zeros.
  off_t position = lseek(file->fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd(), position) != 0) return FailErrno({});
  return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR name) {
  std::string path;
  struct stat st;
  if (!StatOf(name, path, st, false)) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return IsReadOnly(st) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  WideArg wide(name);
  return GetFileAttributesW(wide.get());
}

BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  std::string path;
  struct stat st;
  if (!StatOf(name, path, st, false)) return FALSE;
  if (!S_ISREG(st.st_mode)) return TRUE;  // only files carry the read-only attribute here
  mode_t mode = st.st_mode & 07777;
  // Setting the attribute removes write permission for everybody, clearing it gives it back to the
  // owner alone: 0664 becomes 0444, then 0644.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  return chmod(path.c_str(), mode) == 0 ? TRUE : FailErrno(path);
}

BOOL WINAPI DeleteFileW(LPCWSTR name) {
  // Covers both the check and the unlink, so no open in this process can come between them.
  std::lock_guard guard(Shares().lock);
  std::string path;
  struct stat st;
  if (!StatOf(name, path, st, true) || !Removable(st)) return FALSE;
  return unlink(path.c_str()) == 0 ? TRUE : FailErrno(path);
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
  WideArg wide(name);
  return DeleteFileW(wide.get());
}

BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  if (!newName) return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard guard(Shares().lock);
  std::string from, to;
  struct stat source, target;
  if (!StatOf(existing, from, source, true)) return FALSE;
  if (!DeleteShared(source)) return FailWith(ERROR_SHARING_VIOLATION);
  to = PosixOf(newName);
  if (to.empty()) return FALSE;
  if (lstat(to.c_str(), &target) == 0) {
    // Both names lead to one file, so nothing is replaced and MOVEFILE_REPLACE_EXISTING is not
    // required. Renaming to the resolved path could be a rename onto itself, which does nothing,
    // hence the name as written.
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
      to = LiteralLastName(to, newName);
    } else {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return FailWith(ERROR_ALREADY_EXISTS);
      if (!Removable(target)) return FALSE;
    }
  }
  if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
  // Only a move across file systems falls back to copying, and only for a non-folder whose caller
  // allowed it.
  if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(source.st_mode)) return FailErrno(to);
  if (!CopyFileW(existing, newName, FALSE)) return FALSE;
  // The source goes only after the copy has succeeded, so a failed copy leaves it in place.
  return unlink(from.c_str()) == 0 ? TRUE : FailErrno(from);
}

BOOL WINAPI MoveFileW(LPCWSTR existing, LPCWSTR newName) {
  // Without MOVEFILE_REPLACE_EXISTING, a different file at the destination makes the move fail.
  return MoveFileExW(existing, newName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
  if (!existing || !newName) return FailWith(ERROR_INVALID_PARAMETER);
  // Sharing only reading keeps writers out during the copy. It also stops a copy of a file onto
  // itself: the second open asks for write access and is refused before it truncates anything.
  auto from = OpenFileObject(existing, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (!from) return FALSE;
  struct stat st;
  fstat(from->fd(), &st);
  auto to = OpenFileObject(newName, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0);
  if (!to) return FALSE;
  if (!CopyContents(from->fd(), to->fd())) return FailErrno({});
  fchmod(to->fd(), st.st_mode & 07777);
  // Clears the ERROR_ALREADY_EXISTS that opening an existing destination leaves behind.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  std::string path = PosixOf(name);
  if (path.empty()) return FALSE;
  if (mkdir(path.c_str(), 0777) == 0) return TRUE;
  // Handled apart because the general translation would give ERROR_FILE_EXISTS.
  if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
  return FailErrno(path);
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR name) {
  std::string path = PosixOf(name);
  if (path.empty()) return FALSE;
  if (rmdir(path.c_str()) == 0) return TRUE;
  // The general translation would give ERROR_PATH_NOT_FOUND for a path that names a file.
  if (errno == ENOTDIR) return FailWith(ERROR_DIRECTORY);
  return FailErrno(path);
}

}  // extern "C"
