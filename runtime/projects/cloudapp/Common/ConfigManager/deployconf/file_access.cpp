/*
 * Reads files as raw bytes and saves them through a temporary that takes the target's place at
 * Commit. A save runs Begin or BeginCopy, then Write, then Commit. Begin and Commit look at the
 * last error to tell a refusing target (5) from other failures (3).
 */
#include "file_access.h"

#include "win32/errors.h"
#include "win32/files.h"

namespace deployconf::files {
namespace {

bool Refused(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

}  // namespace

InputFile::~InputFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

// Shared as the run time's streams share a file opened for reading.
bool InputFile::Open(const WCHAR* path) {
  // Open at most once per object: a second call would overwrite the first handle without closing
  // it.
  if (!path) return false;
  file_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  return file_ != INVALID_HANDLE_VALUE;
}

size_t InputFile::Read(void* buffer, size_t n) {
  DWORD read = 0;
  // A read error and the end of the file both give 0, so a caller's loop stops on either.
  return ReadFile(file_, buffer, DWORD(n), &read, nullptr) ? read : 0;
}

int ReplacingOutput::CheckReplaceable(const WCHAR* path) {
  const DWORD attributes = GetFileAttributesW(path);
  // A path whose attributes cannot be read counts as a new file.
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return 5;
  return qv::files::ReplacingFile::MayReplace(qv::paths::ToPosix(path)) ? 0 : 5;
}

int ReplacingOutput::Begin(const WCHAR* path) {
  if (file_.Begin(qv::paths::ToPosix(path))) return 0;
  return file_.Replacing() && Refused(GetLastError()) ? 5 : 3;
}

int ReplacingOutput::BeginCopy(const WCHAR* path) {
  if (const int result = Begin(path); result != 0) return result;
  // A new target has no old content, so the temporary stays empty.
  if (!file_.Replacing()) return 0;
  const HANDLE old = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  // Stays true only while each read and write succeeds; a successful read of 0 bytes ends the
  // loop.
  bool copied = old != INVALID_HANDLE_VALUE;
  unsigned char buffer[65536];
  DWORD n = 0;
  while (copied && (copied = ReadFile(old, buffer, sizeof buffer, &n, nullptr)) && n) copied = file_.Write(buffer, n);
  if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
  if (copied) return 0;
  file_.Discard();
  return 3;
}

std::u16string ReplacingOutput::TempPath() const { return qv::paths::ToWindows(file_.Temporary()); }

bool ReplacingOutput::Write(const void* data, size_t n) { return file_.Write(data, n); }

int ReplacingOutput::Commit() {
  if (file_.Commit()) return 0;
  return Refused(GetLastError()) ? 5 : 3;
}

}  // namespace deployconf::files
