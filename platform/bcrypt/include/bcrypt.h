// The CNG symmetric-cipher subset of bcrypt.dll: the AES provider in CBC mode with block
// padding, the properties ObjectLength, BlockLength and ChainingMode, and the NTSTATUS codes
// the entry points answer. Callers load the module by name and bind these entry points with
// GetProcAddress; decltype(&BCryptEncrypt) gives each pointer type.
#pragma once

#include "win32/types.h"

typedef PVOID BCRYPT_HANDLE;
typedef PVOID BCRYPT_ALG_HANDLE;
typedef PVOID BCRYPT_KEY_HANDLE;
typedef UCHAR* PUCHAR;

// An NTSTATUS is signed, so a code with its top bit set comes out negative: 0xC0000008 fails this
// test and 0 passes it.
#define BCRYPT_SUCCESS(status) (((NTSTATUS)(status)) >= 0)

#ifndef STATUS_SUCCESS
// Each code is defined only when no earlier header has done so, which avoids a clash with a
// platform header's own definition.
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#endif
#ifndef STATUS_INVALID_HANDLE
#define STATUS_INVALID_HANDLE ((NTSTATUS)0xC0000008L)
#endif
#ifndef STATUS_INVALID_PARAMETER
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#endif
#ifndef STATUS_NO_MEMORY
#define STATUS_NO_MEMORY ((NTSTATUS)0xC0000017L)
#endif
#ifndef STATUS_BUFFER_TOO_SMALL
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023L)
#endif
#ifndef STATUS_DATA_ERROR
#define STATUS_DATA_ERROR ((NTSTATUS)0xC000003EL)
#endif
#ifndef STATUS_NOT_SUPPORTED
#define STATUS_NOT_SUPPORTED ((NTSTATUS)0xC00000BBL)
#endif
#ifndef STATUS_INVALID_BUFFER_SIZE
#define STATUS_INVALID_BUFFER_SIZE ((NTSTATUS)0xC0000206L)
#endif
#ifndef STATUS_NOT_FOUND
#define STATUS_NOT_FOUND ((NTSTATUS)0xC0000225L)
#endif

// The names are char16_t literals, two bytes per character whatever the width of wchar_t. Property
// lengths count bytes, so "ChainingModeCBC" takes 30, or 32 with its terminator.
#define BCRYPT_AES_ALGORITHM u"AES"
#define BCRYPT_CHAINING_MODE u"ChainingMode"
#define BCRYPT_CHAIN_MODE_CBC u"ChainingModeCBC"
#define BCRYPT_OBJECT_LENGTH u"ObjectLength"
#define BCRYPT_BLOCK_LENGTH u"BlockLength"

// Goes into dwFlags of BCryptEncrypt and BCryptDecrypt. With 0 there instead, the input has to be
// whole 16-byte blocks.
#define BCRYPT_BLOCK_PADDING 0x00000001

extern "C" {

QV_EXPORT NTSTATUS WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* phAlgorithm, LPCWSTR pszAlgId,
                                                      LPCWSTR pszImplementation, ULONG dwFlags);
QV_EXPORT NTSTATUS WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwFlags);
QV_EXPORT NTSTATUS WINAPI BCryptSetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbInput, ULONG cbInput,
                                            ULONG dwFlags);
// A null pbOutput asks for the size alone: for BlockLength pcbResult then gets 4, the size of the
// ULONG, not the 16 it holds.
QV_EXPORT NTSTATUS WINAPI BCryptGetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput, ULONG cbOutput,
                                            ULONG* pcbResult, ULONG dwFlags);
// The key is built over the caller's pbKeyObject, so that buffer must stay in place until
// BCryptDestroyKey.
QV_EXPORT NTSTATUS WINAPI BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE* phKey,
                                                     PUCHAR pbKeyObject, ULONG cbKeyObject, PUCHAR pbSecret,
                                                     ULONG cbSecret, ULONG dwFlags);
QV_EXPORT NTSTATUS WINAPI BCryptDestroyKey(BCRYPT_KEY_HANDLE hKey);
// pbIV is read and written: success leaves the last ciphertext block in it, so a caller starting a
// new message must refill it.
QV_EXPORT NTSTATUS WINAPI BCryptEncrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, VOID* pPaddingInfo,
                                        PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult,
                                        ULONG dwFlags);
// The size query answers the ciphertext size; the real call reports what is left without padding,
// 20 out of 32 for instance.
QV_EXPORT NTSTATUS WINAPI BCryptDecrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, VOID* pPaddingInfo,
                                        PUCHAR pbIV, ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult,
                                        ULONG dwFlags);

}  // extern "C"
