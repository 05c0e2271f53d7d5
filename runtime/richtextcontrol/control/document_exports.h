// The exports that load and exchange text: documents, RTF text, the clipboard.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// File type 1 plain text, 3 RTF; the clear flag replaces the document. 1, or -1.
QV_EXPORT LONG WINAPI RTC_InsertDocument(HWND container, const WCHAR* fileName, LONG clear, LONG fileType);
// RTF text into the body (target 0), header (1) or footer (2); the change of the text length, or
// -1. The fourth argument is not read. 0 without record.
QV_EXPORT LONG WINAPI RTC_PasteRTF(HWND container, const WCHAR* rtf, LONG target, LONG unused);
// The selection's length before it was cleared, copied or cut.
QV_EXPORT LONG WINAPI RTC_Clear(HWND container);
QV_EXPORT LONG WINAPI RTC_Copy(HWND container);
QV_EXPORT LONG WINAPI RTC_Cut(HWND container);
// The selection replaced by the text; its length, or -1.
QV_EXPORT LONG WINAPI RTC_ReplaceText(HWND container, const WCHAR* text);
}

// The resource text of a key, or its English text when the library gives none; it stays valid
// until the same key is asked for with another text.
const WCHAR* ResourceText(const WCHAR* key, const WCHAR* english);

}  // namespace richpane
