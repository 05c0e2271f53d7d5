// QVSEAL.dll: profile passwords as AES-256-CBC ciphertext in lower-case hexadecimal text.
// Callers get a crypto object from QV_CreateCrypto, release it through Destroy and every buffer
// it hands out through FreeBuffer of the same object; or they use the two one-call exports.
#pragma once

#include "win32/types.h"

// Every operation is virtual, in this slot order; Destroy(1) also frees the object's memory.
class CQVCrypto {
 public:
  virtual void Destroy(unsigned flags) = 0;
  virtual HRESULT EncryptString(LPCWSTR text, BYTE** bytes, DWORD* count) = 0;
  virtual HRESULT DecryptToString(const BYTE* bytes, DWORD count, LPWSTR* text) = 0;
  virtual HRESULT BytesToHex(const BYTE* bytes, DWORD count, LPWSTR* text) = 0;
  virtual HRESULT HexToBytes(LPCWSTR text, BYTE** bytes, DWORD* count) = 0;
  virtual void GetLastErrorText(LPWSTR* text) = 0;
  virtual void FreeBuffer(void* buffer) = 0;

 protected:
  ~CQVCrypto() = default;
};

// The text resource the library carries for its host.
#define IDS_QVSEAL_RESTART_IDE 8900

extern "C" {
QV_EXPORT HRESULT WINAPI QV_CreateCrypto(CQVCrypto** crypto, DWORD reserved1, DWORD reserved2);
// Both answer the result length, -2 when it does not fit the capacity (with its terminator),
// -1 on any failure; a capacity of 0 or a null buffer only measures.
QV_EXPORT LONG WINAPI QV_SEAL_EncryptToHexStr(LPCWSTR plaintext, DWORD capacity, LPWSTR buffer);
QV_EXPORT LONG WINAPI QV_SEAL_DecryptFromHexStr(LPCWSTR hexText, DWORD capacity, LPWSTR buffer);
}
