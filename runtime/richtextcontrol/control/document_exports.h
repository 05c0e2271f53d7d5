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
// Saves by file type (0 native, 1 and 2 plain text, 3 RTF, 4 to 6 text in codes 4, 8 and 9); 1, or
// -1. The host reads the name from event slot 0 while it is asked about an existing file.
QV_EXPORT LONG WINAPI RTC_SaveDocument(HWND container, const WCHAR* fileName, LONG fileType);
// The selection's length before it was cleared, copied or cut.
QV_EXPORT LONG WINAPI RTC_Clear(HWND container);
QV_EXPORT LONG WINAPI RTC_Copy(HWND container);
QV_EXPORT LONG WINAPI RTC_Cut(HWND container);
// Clears the whole document; its length less one.
QV_EXPORT LONG WINAPI RTC_ClearAll(HWND container);
// Pastes; the clipboard's text length, -1 when it holds no text.
QV_EXPORT LONG WINAPI RTC_Paste(HWND container);
// The selection as RTF into a buffer sized with RTC_CopyRTFLength (bytes); its characters. Both
// answer 0 without record or when the selection gives no RTF.
QV_EXPORT LONG WINAPI RTC_CopyRTF(HWND container, WCHAR* buffer);
QV_EXPORT LONG WINAPI RTC_CopyRTFLength(HWND container);
// A picture file at the caret; 0, or -1 when it could not be inserted.
QV_EXPORT LONG WINAPI RTC_InsertPicture(HWND container, const WCHAR* fileName);
// The selection replaced by the text; its length, or -1.
QV_EXPORT LONG WINAPI RTC_ReplaceText(HWND container, const WCHAR* text);
}

// The resource text of a key, or its English text when the library gives none; it stays valid
// while the key's text does not change.
const WCHAR* ResourceText(const WCHAR* key, const WCHAR* english);

}  // namespace richpane
