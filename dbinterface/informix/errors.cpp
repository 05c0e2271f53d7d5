// The client's SQL code and its server message into the request.
#include <cstring>

#include "codeset.h"
#include "session.h"

namespace {

constexpr int kTemplateBytes = 1024;
constexpr int kFrameChars = 128;

// The frame (a resource string) in the session's statement buffer, or in `local` without one.
const WCHAR* LoadFrame(RequestBlock* request, UINT id, WCHAR* local) {
  SessionBlock* session = request->Session;
  // Both frames of one error land in the same buffer, so the second load overwrites the first;
  // MapNativeError formats each frame before it loads the next.
  WCHAR* buffer = session && session->StatementBuffer ? session->StatementBuffer : local;
  LoadText(id, buffer, buffer == local ? kFrameChars : session->StatementCapacity);
  return buffer;
}

// The template with its first "%s" replaced by `parameter` (nothing else interpreted).
void FillParameter(char* text, const char* parameter) {
  char* at = std::strstr(text, "%s");
  if (!at || !*parameter) return;
  char filled[kTemplateBytes];
  size_t head = size_t(at - text);
  // The copy skips the two characters of "%s" and is cut at 1024 bytes, the size of the caller's
  // buffer, so copying it back fits.
  std::snprintf(filled, sizeof filled, "%.*s%s%s", int(head), text, parameter, at + 2);
  std::memcpy(text, filled, std::strlen(filled) + 1);
}

void ServerText(RequestBlock* request, int code, WCHAR* wide, bool withParameter) {
  char narrow[kTemplateBytes] = {};
  EsqlErrorMessage(int16_t(code), narrow, sizeof narrow);
  ifx_sqlca_t* ca = EsqlSqlca();
  if (withParameter && ca->sqlerrm[0]) {
    // The extra zero byte ends the parameter even when it fills sqlerrm completely.
    char parameter[sizeof ca->sqlerrm + 1] = {};
    std::memcpy(parameter, ca->sqlerrm, sizeof ca->sqlerrm);
    FillParameter(narrow, parameter);
    ca->sqlerrm[0] = 0;
  }
  wide[0] = 0;
  ToWide(request->Session ? request->Session->Converter : nullptr, wide, narrow, kMessageChars, 0);
}

}  // namespace

void MapNativeError(RequestBlock* request) {
  int code = *EsqlSqlCode();
  request->ReturnCode = code;
  // Code 100, no row found, becomes ReturnCode 1 and leaves MessageText as it was.
  if (code == 100) {
    request->ReturnCode = 1;
    return;
  }
  WCHAR local[kFrameChars];
  WCHAR text[kMessageChars];
  ServerText(request, code, text, true);
  swprintf(request->MessageText, kMessageChars, LoadFrame(request, 67, local), LONG(code), text);
  // A nonzero ISAM code adds a second message behind the first. It is built without the parameter,
  // which belongs to the SQL code's own template.
  LONG isam = LONG(EsqlSqlca()->sqlerrd[1]);
  if (isam != 0) {
    ServerText(request, int16_t(isam), text, false);
    size_t used = qv::text::Length(request->MessageText);
    swprintf(request->MessageText + used, kMessageChars - used, LoadFrame(request, 72, local), isam, text);
  }
  for (WCHAR* c = request->MessageText; *c; ++c)
    if (*c == u'\n') *c = u' ';
}

// Returns the raw code, so 100 comes back as 100 although ReturnCode then holds 1.
int CheckSqlCode(RequestBlock* request) {
  int code = *EsqlSqlCode();
  if (code != 0) MapNativeError(request);
  return code;
}
