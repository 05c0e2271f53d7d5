/*
 * Carries out the save messages by choosing the native, RTF or plain-text writer and turning its
 * result into a notification and an answer. SaveDocumentFile first asks the parent about
 * overwriting, then stamps the document information, calls Write and clears the modified flag on
 * success. The low word of a writer's result is its status, with zero for success.
 */
#include "format_commands.h"

#include "document_defaults.h"
#include "layout/downward.h"
#include "native_records.h"
#include "native_writer.h"
#include "plain_text.h"
#include "rtf_export.h"
#include "qvbase.h"
#include "layout/engine_message_ids.h"

namespace richpane {

using namespace engine_ids;

namespace {

// The wait cursor for the length of a command.
struct WaitCursor {
  WaitCursor() : previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous); }
  HCURSOR previous;
};

// The default covers IWM_SAVETEXTFILE and IWM_SAVETEXTFILE2, so both write ANSI.
INT TextCode(UINT message) {
  switch (message) {
    case IWM_SAVETEXTFILE4: return QV_TEXT_OEM;
    case IWM_SAVETEXTFILE8: return QV_TEXT_UTF16LE;
    case IWM_SAVETEXTFILE9: return QV_TEXT_UTF8;
    default: return QV_TEXT_ANSI;
  }
}

bool FileExists(const WCHAR* name) {
  OFSTRUCTW record{};
  return OpenFileWide(name, &record, OF_EXIST | OF_SHARE_DENY_NONE) != HFILE_ERROR;
}

LONG Write(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM target, WORD nativeOptions) {
  switch (message) {
    case IWM_SAVENATIVEFILE:
      return SaveNativeDocument(ctx, WORD(wParam), reinterpret_cast<const WCHAR*>(target), nativeOptions);
    case IWM_SAVERTFFILE: return ExportDocument(ctx, reinterpret_cast<const WCHAR*>(target), FALSE);
    // The target is the address of a handle here, not a name, and wParam gives way to the fixed
    // style 1.
    case IWM_SAVENATIVEFILE2:
      return SaveNativeDocument(ctx, 1, reinterpret_cast<HGLOBAL*>(target), WORD(nativeOptions | kSaveToMemory));
    default: return ExportPlainText(ctx, WORD(wParam), reinterpret_cast<const WCHAR*>(target), TextCode(message));
  }
}

}  // namespace

LRESULT SaveDocumentFile(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM target, WORD nativeOptions) {
  EditState* state = ctx.state;
  // A field still edited in place is not in the document: nothing is written and the save is
  // not reported as done.
  if (state->stateFlags & kStateFieldEditing) return 0;
  WaitCursor wait;
  bool file = message != IWM_SAVENATIVEFILE2;
  // A nonzero answer from the parent refuses the overwrite. It is asked before the stamps change,
  // so a refusal leaves documentInfo untouched.
  if (file && FileExists(reinterpret_cast<const WCHAR*>(target)) && NotifyParent(ctx.window, IWN_QUERYOVERWRITE, state))
    return 0;
  StampSaveDate(ctx.heap, &state->documentInfo[7]);
  state->documentInfo[10] = kNativeVersion;
  LONG result = Write(ctx, message, wParam, target, nativeOptions);
  ++state->documentInfo[9];
  // A LONG of -2 is 0xFFFFFFFE, whose low word 0xFFFE selects the write error; codes without a
  // case fail without a notification.
  switch (WORD(result)) {
    case 0: state->stateFlags &= WORD(~kStateModified); return 1;
    case 0xFFFA: NotifyParent(ctx.window, IWN_FILEINUSE, state); return 0;
    case 0xFFFE: NotifyParent(ctx.window, IWN_WRITEERROR, state); return 0;
    default: return 0;
  }
}

}  // namespace richpane
