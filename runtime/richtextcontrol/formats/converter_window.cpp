// The converter window: its state block, the event channel to the parent and the buffered file.
#include "converter.h"

#include "qvbase.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// How an event's data is made. The record kinds give the address of a record inside the state, not
// a copy, the number kinds narrow the raised value, and kUnchanged leaves the data of the event
// before.
enum PayloadKind {
  kUnchanged,
  kFont,
  kPicture,
  kRun,
  kString,
  kDate,
  kColour,
  kStyle,
  kSigned32,
  kUnsigned16,
  kSigned16,
  kValue
};

// A new event with data needs a case here, or its value is dropped.
PayloadKind PayloadOf(WORD event) {
  switch (event) {
    case CVE_FONTENTRY: return kFont;
    case CVE_BITMAP:
    case CVE_METAFILE: return kPicture;
    case CVE_PAGEHEADEREND:
    case CVE_PAGEHEADERLEND:
    case CVE_PAGEHEADERREND:
    case CVE_PAGEHEADERFEND:
    case CVE_PAGEFOOTEREND:
    case CVE_PAGEFOOTERLEND:
    case CVE_PAGEFOOTERREND:
    case CVE_PAGEFOOTERFEND:
    case CVE_FLDINSTEND:
    case CVE_FLDRSLTEND:
    case CVE_FONTSELECT:
    case CVE_TEXT: return kRun;
    case CVE_TITLE:
    case CVE_SUBJECT:
    case CVE_OPERATOR:
    case CVE_AUTHOR:
    case CVE_KEYWORDS:
    case CVE_DOCCOMM: return kString;
    case CVE_CREATIM:
    case CVE_REVTIM:
    case CVE_PRINTIM: return kDate;
    case CVE_COLORENTRY: return kColour;
    case CVE_GROUPPENDING: return kStyle;
    case CVE_VERN:
    case CVE_VERSION: return kSigned32;
    case CVE_PAPERW:
    case CVE_PAPERH:
    case CVE_PGNSTART:
    case CVE_LANDSCAPE:
    case CVE_PAGEFOOTERY:
    case CVE_PAGEHEADERY:
    case CVE_DEFTAB:
    case CVE_PROGRESS:
    case CVE_DEFF: return kUnsigned16;
    case CVE_MARGL:
    case CVE_MARGR:
    case CVE_MARGT:
    case CVE_MARGB:
    case CVE_LI:
    case CVE_RI:
    case CVE_SL:
    case CVE_TX:
    case CVE_FI:
    case CVE_TRGAPH:
    case CVE_TRLEFT:
    case CVE_CELLX:
    case CVE_ABSW:
    case CVE_FLDWIDTH: return kSigned16;
    case CVE_OUTPUTHANDLE: return kValue;
    default: return kUnchanged;
  }
}

// The value counts only for the number kinds. Cut to 16 bits, 65535 stays 65535 for CVE_PAPERW but
// becomes -1 for CVE_LI.
LPARAM Payload(ConverterState* state, WORD event, LPARAM value) {
  switch (PayloadOf(event)) {
    case kFont: return LPARAM(&state->font);
    case kPicture: return LPARAM(&state->picture);
    case kRun: return LPARAM(&state->run);
    case kString: return LPARAM(&state->string);
    case kDate: return LPARAM(&state->date);
    case kColour: return LPARAM(&state->colour);
    case kStyle: return LPARAM(&state->style);
    case kSigned32: return LPARAM(int32_t(value));
    case kUnsigned16: return LPARAM(uint16_t(value));
    case kSigned16: return LPARAM(int16_t(value));
    case kValue: return value;
    default: return state->eventData;
  }
}

// Changes the text in place. Small capitals are applied last, so a run with both flags ends in
// lower case.
void CaseRunText(ConverterRunRecord& run) {
  if (!run.text || run.count <= 0) return;
  if (run.styleFlags & kRunCaps) CharUpperBuffW(run.text, DWORD(run.count));
  if (run.styleFlags & kRunSmallCaps) CharLowerBuffW(run.text, DWORD(run.count));
}

// What the converter that raised an event on this thread last is known by: its parent and id
// (which no one changes during a read) and that event's data, so that an event and its handler's
// request for the data cost no look-ups of the window.
struct Raising {
  HWND converter, parent;
  WORD id;
  LPARAM data;
};
[[gnu::tls_model("initial-exec")]] thread_local Raising raising{};

// Needed before a read and when the window goes: a later window can get the same handle with
// another parent or id.
void ForgetRaising(HWND converter) {
  if (raising.converter == converter) raising = Raising{};
}

// On a null result the caller has nothing to unlock. Locks nest, so a request for event data
// during a read can lock the state again.
ConverterState* LockState(HWND window, HLOCAL* handle) {
  *handle = HLOCAL(GetWindowLongPtrW(window, 0));
  return *handle ? static_cast<ConverterState*>(LocalLock(*handle)) : nullptr;
}

// The bound of a memory text: the rest of the global block it lies in, else up to its 0.
size_t MemoryBound(const WCHAR* text) {
  HGLOBAL block = GlobalHandle(text);
  if (!block) return SIZE_MAX;
  return GlobalSize(block) / sizeof(WCHAR);
}

LRESULT Dispatch(HWND window, ConverterState* state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case CVM_GETEVENTDATA: return state->eventData;
    case CVM_READFILE: {
      ForgetRaising(window);
      // Results 0 and 1 become events, and the parent's answer to the event is then the answer of
      // the message.
      int result = RtfReadFile(window, reinterpret_cast<const WCHAR*>(lParam), state);
      if (result == 0) return RaiseConverterEvent(window, CVE_OPENFAILED, state, 0);
      if (result == 1) return RaiseConverterEvent(window, CVE_NOTRTF, state, 0);
      return 0;
    }
    case CVM_READMEMORY: {
      ForgetRaising(window);
      auto text = reinterpret_cast<const WCHAR*>(lParam);
      if (text) RtfReadMemory(window, text, MemoryBound(text), state);
      return 0;
    }
    default: return RtfWriterMessage(window, state, message, wParam, lParam);
  }
}

}  // namespace

// Builds the number digit by digit: "1252" gives 1, 12, 125, 1252. The text starts zeroed, so a
// failed call reads as 0, and 0 falls back to GetACP.
UINT SystemAnsiCodePage() {
  WCHAR text[16] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, 16);
  UINT page = 0;
  for (const WCHAR* c = text; *c >= '0' && *c <= '9'; ++c) page = page * 10 + UINT(*c - '0');
  return page ? page : GetACP();
}

// With TCI_SRCCHARSET the first argument is the character set number itself, not an address.
// Character set 204, for example, gives code page 1251.
UINT CodePageOfCharset(int32_t charset) {
  CHARSETINFO info{};
  return TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(charset)), &info, TCI_SRCCHARSET) ? info.ciACP : 0;
}

// The data is stored before the message is sent, because the parent asks for it from inside its
// handler.
LRESULT RaiseConverterEvent(HWND converter, WORD event, ConverterState* state, LPARAM value) {
  state->eventData = Payload(state, event, value);
  if (event == CVE_TEXT) CaseRunText(state->run);
  if (raising.converter != converter)
    raising = Raising{converter, GetParent(converter), WORD(GetWindowLongPtrW(converter, GWLP_ID)), 0};
  raising.data = state->eventData;
  // The form of a control's notification: CVE_TEXT, 64, from id 5 gives 0x00400005.
  return SendMessageW(raising.parent, WM_COMMAND, WPARAM(event) << 16 | raising.id, LPARAM(converter));
}

// The quick answer holds only for the converter that raised last on this thread; otherwise the
// window is asked by message.
LPARAM ConverterEventData(HWND converter) {
  return raising.converter == converter ? raising.data : SendMessageW(converter, CVM_GETEVENTDATA, 0, 0);
}

LRESULT CALLBACK ConverterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    HLOCAL state = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, kConverterStateSize);
    if (!state) {
      DestroyWindow(window);
      return 0;
    }
    SetWindowLongPtrW(window, 0, LONG_PTR(state));
    // The zeroed state holds handle 0, which does not read as closed, so WM_DESTROY would try to
    // close it.
    static_cast<ConverterState*>(LocalLock(state))->file.handle = HFILE_ERROR;
    LocalUnlock(state);
    return 0;
  }
  if (message == WM_DESTROY) {
    ForgetRaising(window);
    HLOCAL handle;
    if (ConverterState* state = LockState(window, &handle)) {
      // Closing writes out what is still buffered, so it comes before the state is freed.
      if (state->file.handle != HFILE_ERROR) ConverterFile::Close(&state->file);
      FreeMemoryOutput(state);
      LocalUnlock(handle);
      LocalFree(handle);
    }
    SetWindowLongPtrW(window, 0, 0);
    return 0;
  }
  if (message < CVM_READFILE || message > CVM_FLDWIDTH) return DefWindowProcW(window, message, wParam, lParam);
  HLOCAL handle;
  ConverterState* state = LockState(window, &handle);
  if (!state) return 0;
  LRESULT result = Dispatch(window, state, message, wParam, lParam);
  LocalUnlock(handle);
  return result;
}

// Overwrites the fields, so a file still open must be closed first. Each failure frees the buffer
// again, so an HFILE_ERROR answer leaves nothing to close.
HFILE ConverterFile::Open(ConverterFile* file, const WCHAR* name, void* record, UINT style) {
  file->bufferHandle = GlobalAlloc(GMEM_MOVEABLE, kCapacity);
  file->buffer = file->bufferHandle ? static_cast<BYTE*>(GlobalLock(file->bufferHandle)) : nullptr;
  file->capacity = kCapacity;
  file->valid = file->position = 0;
  file->moved = 0;
  file->dirty = FALSE;
  file->handle = file->buffer && name ? OpenFileWide(name, static_cast<LPOFSTRUCTW>(record), style) : HFILE_ERROR;
  if (file->handle == HFILE_ERROR) {
    if (file->bufferHandle) {
      GlobalUnlock(file->bufferHandle);
      GlobalFree(file->bufferHandle);
    }
    file->bufferHandle = nullptr;
    file->buffer = nullptr;
  }
  return file->handle;
}

// The mark and the position are reset before the write, so bytes that fail are dropped and not
// tried again. A short write is counted in `moved` but answers false.
bool ConverterFile::Flush(ConverterFile* file) {
  if (!file->dirty) return true;
  file->dirty = FALSE;
  UINT count = file->position;
  file->position = file->valid = 0;
  UINT written = _lwrite(file->handle, reinterpret_cast<LPCSTR>(file->buffer), count);
  file->moved += int32_t(written == UINT(HFILE_ERROR) ? 0 : written);
  return written == count;
}

int ConverterFile::ReadChar(ConverterFile* file, WCHAR* out) {
  auto next = [file](BYTE* byte) {
    if (file->position >= file->valid) {
      if (!Flush(file)) return false;
      UINT got = _lread(file->handle, file->buffer, file->capacity);
      // A read error looks the same to the caller as the end of the file.
      if (got == UINT(HFILE_ERROR) || got == 0) return false;
      file->valid = WORD(got);
      file->position = 0;
      file->moved += int32_t(got);
    }
    *byte = file->buffer[file->position++];
    return true;
  };
  BYTE lead;
  if (!next(&lead)) return 0;
  out[0] = lead;
  BYTE trail;
  // A lead byte that ends the file has no trail and is stored alone, as one unit.
  if (lead >= 0x80 && IsDBCSLeadByte(lead) && next(&trail)) {  // no code page leads with ASCII
    out[1] = trail;
    return 2;
  }
  return 1;
}

// Answers 1 on success, also when there is nothing to write. Each unit is cut to its low byte, so
// the text must already hold one byte per unit.
int ConverterFile::Write(ConverterFile* file, const WCHAR* text, int count) {
  if (count <= 0) return 1;
  if (file->handle == HFILE_ERROR || !file->buffer) return 0;
  // The buffer is not filled to its last byte: with 4000 used, 95 more are kept, while 96 flush it
  // and go straight to the file.
  if (count < file->capacity - file->position) {
    for (int i = 0; i < count; ++i) file->buffer[file->position + i] = BYTE(text[i]);
    file->position = WORD(file->position + count);
    file->dirty = TRUE;
    return 1;
  }
  if (!Flush(file)) return 0;
  // These pieces leave the dirty mark off, so no later flush writes them again. 10000 units go out
  // as 4096, 4096 and 1808.
  for (int start = 0; start < count; start += file->capacity) {
    int piece = std::min<int>(count - start, file->capacity);
    for (int i = 0; i < piece; ++i) file->buffer[i] = BYTE(text[start + i]);
    UINT written = _lwrite(file->handle, reinterpret_cast<LPCSTR>(file->buffer), UINT(piece));
    if (written == UINT(HFILE_ERROR) || written != UINT(piece)) return 0;
    file->moved += piece;
  }
  return 1;
}

// A failed flush makes the answer 0 even when the file then closes, and the buffer is freed either
// way. A file already closed also answers 0.
int ConverterFile::Close(ConverterFile* file) {
  bool flushed = file->handle == HFILE_ERROR || Flush(file);
  int result = 0;
  if (file->handle != HFILE_ERROR) {
    result = _lclose(file->handle) == 0 ? 1 : 0;
    if (result) file->handle = HFILE_ERROR;
  }
  if (file->bufferHandle) {
    GlobalUnlock(file->bufferHandle);
    GlobalFree(file->bufferHandle);
  }
  file->bufferHandle = nullptr;
  file->buffer = nullptr;
  return flushed ? result : 0;
}

}  // namespace richpane
