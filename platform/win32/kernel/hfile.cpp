// The HFILE family over the file handles: an HFILE is the handle's number.
#include "kernel_text.h"

#include "win32/files.h"

namespace {

// Widening through intptr_t keeps the sign, so HFILE_ERROR turns back into INVALID_HANDLE_VALUE.
HANDLE HandleOf(HFILE file) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)); }

// The narrowing relies on handle numbers being small enough for an HFILE.
HFILE FileOf(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? HFILE_ERROR : HFILE(reinterpret_cast<intptr_t>(handle));
}

}  // namespace

namespace qv::files {

DWORD AccessOfStyle(UINT style) {
  // Only the low two bits choose the access; the unassigned value 3 falls to reading, like 0.
  switch (style & 3) {
    case OF_WRITE: return GENERIC_WRITE;
    case OF_READWRITE: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
  }
}

DWORD ShareOfStyle(UINT style) {
  // Deny modes are inverted into what others may still do: denying writes leaves FILE_SHARE_READ.
  switch (style & 0x70) {
    case OF_SHARE_EXCLUSIVE: return 0;
    case OF_SHARE_DENY_WRITE: return FILE_SHARE_READ;
    case OF_SHARE_DENY_READ: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;  // compatibility and deny none
  }
}

}  // namespace qv::files

extern "C" {

HFILE WINAPI _lopen(LPCSTR name, int style) {
  // A null name stays null, leaving its handling to CreateFileW.
  qv::kernel::WideArg wide(name);
  UINT bits = UINT(style);
  return FileOf(CreateFileW(wide.get(), qv::files::AccessOfStyle(bits), qv::files::ShareOfStyle(bits), nullptr,
                            OPEN_EXISTING, 0, nullptr));
}

HFILE WINAPI _lcreat(LPCSTR name, int attribute) {
  qv::kernel::WideArg wide(name);
  // Bit 0 is the read-only attribute; other bits are ignored.
  DWORD attributes = (attribute & 1) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  return FileOf(CreateFileW(wide.get(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, attributes, nullptr));
}

UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count) {
  DWORD read;
  // End of file is a successful read of 0 bytes, so failure needs a distinct value, -1 as
  // unsigned.
  return ReadFile(HandleOf(file), buffer, count, &read, nullptr) ? read : UINT(HFILE_ERROR);
}

UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT count) {
  DWORD written;
  return WriteFile(HandleOf(file), buffer, count, &written, nullptr) ? written : UINT(HFILE_ERROR);
}

LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
  DWORD position = SetFilePointer(HandleOf(file), offset, nullptr, DWORD(origin));
  // The error value is also a possible low half of a valid position, so the last error decides
  // between them.
  return position == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS ? HFILE_ERROR : LONG(position);
}

// Success is 0 here, the opposite of CloseHandle's convention.
HFILE WINAPI _lclose(HFILE file) { return CloseHandle(HandleOf(file)) ? 0 : HFILE_ERROR; }

}  // extern "C"
