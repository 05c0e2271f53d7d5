#include "file_access.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/sync.h"
#include "win32/time.h"

namespace deployconf::files {

InputFile::~InputFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

// Shared as the run time's streams share a file opened for reading.
bool InputFile::Open(const WCHAR* path) {
  if (!path) return false;
  file_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  return file_ != INVALID_HANDLE_VALUE;
}

size_t InputFile::Read(void* buffer, size_t n) {
  DWORD read = 0;
  return ReadFile(file_, buffer, DWORD(n), &read, nullptr) ? read : 0;
}

ReplacingOutput::~ReplacingOutput() { Discard(); }

int ReplacingOutput::CheckReplaceable(const WCHAR* path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY) ? 5 : 0;
}

bool ReplacingOutput::Begin(const WCHAR* path) {
  target_ = path;
  const bool replacing = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
  static unsigned serial = 0;
  const DWORD stamp = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = target_ + u".~";
    for (DWORD n = stamp + ++serial; n; n >>= 4) temp_ += u"0123456789abcdef"[n & 15];
    // A copy of the old file carries its attributes over; its content is then replaced.
    if (replacing ? CopyFileW(path, temp_.c_str(), TRUE) != FALSE : true) {
      file_ = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, replacing ? TRUNCATE_EXISTING : CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ != INVALID_HANDLE_VALUE) return true;
      file_ = nullptr;
      if (replacing) DeleteFileW(temp_.c_str());
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  temp_.clear();
  return false;
}

bool ReplacingOutput::Write(const void* data, size_t n) {
  DWORD written = 0;
  if (!failed_ && (!WriteFile(file_, data, DWORD(n), &written, nullptr) || written != n)) failed_ = true;
  return !failed_;
}

int ReplacingOutput::Commit() {
  const bool flushed = !failed_ && FlushFileBuffers(file_);
  const bool closed = CloseHandle(file_);
  file_ = nullptr;
  if (!flushed || !closed) return 3;
  if (!MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? 5 : 3;
  }
  temp_.clear();
  return 0;
}

void ReplacingOutput::Discard() {
  if (file_) CloseHandle(file_);
  file_ = nullptr;
  if (!temp_.empty()) DeleteFileW(temp_.c_str());
  temp_.clear();
}

}  // namespace deployconf::files
