// The library's one error log: a message built from a string-table id, a number and a text.
#pragma once
#include "host_string.h"
#include "windows.h"

namespace richpane {

inline constexpr DWORD kLogResource = 0x01;
inline constexpr DWORD kLogNumber = 0x02;
inline constexpr DWORD kLogAppendText = 0x04;
inline constexpr DWORD kLogTextReplaces = 0x08;
inline constexpr DWORD kLogUnsigned64 = 0x10;
inline constexpr DWORD kLogSigned64 = 0x20;

class CErrorLog {
 public:
  CErrorLog();
  virtual void Destroy(unsigned flags);
  void Reset();
  // 1 with the result built, 0 when the resource string cannot be loaded (result unchanged).
  BOOL FormatText();

  ~CErrorLog();

  CRITICAL_SECTION lock;
  LONG resourceId = 0;
  UINT64 number = 0;
  HostString text;
  HostString result;
  DWORD flags = 0;
};

CErrorLog& TheErrorLog();

}  // namespace richpane
