// The check that a library file is the maker's own: its signature is trusted (whole chain,
// revocation included) and its signer is one of the pinned certificates. A failure is explained
// to the user in a message box, so callers only have to stop. The launcher, richpane.dll and
// qvifx.dll each compile the check in (the object library qv_signature).
#pragma once

#include "win32/types.h"

#include <array>

// 1 when the file is trusted and signed with a pinned certificate, else 0 after the user has
// closed the failure message.
BOOL VerifyDllSignature(const WCHAR* filePath);

// The same check on a file the caller has opened (fd, a regular file), so that the bytes checked
// are the bytes the caller then loads from fd; filePath names the file in the message.
BOOL VerifyOpenedDllSignature(const WCHAR* filePath, int fd);

// folder ends in a backslash. 1 when every file of RuntimeDllList that exists in the folder
// passes VerifyDllSignature; 0 at the first that fails (the later ones are not examined). Only
// regular files count as existing: a FIFO, device or folder of a listed name is passed over.
BOOL VerifyRuntimeDlls(const WCHAR* folder);
// VerifyRuntimeDlls that passes over the file verified (an open descriptor that passed, whose
// bytes the caller loads) where the folder holds it: a file is verified once.
BOOL VerifyRuntimeDllsBeside(const WCHAR* folder, int verified);

// The runtime's libraries, checked in this order: the runtime's own four, then the four of
// other makers that it uses (the compiler run-time libraries a runtime folder carries).
extern const std::array<const WCHAR*, 8> RuntimeDllList;
