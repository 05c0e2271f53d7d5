// The painter's menu entries for users and table security.
#include "catalog.h"
#include "session.h"

namespace {

constexpr UINT kByPosition = 1024;
constexpr int kEntryChars = 101;
constexpr UINT kCreateUser = 4810, kExistingUsers = 4811, kTableSecurity = 4812;

}  // namespace

// Each entry goes to the top, so the menu reads security, create, existing from the top; only
// the administrator "informix" manages users.
void AddPainterMenu(RequestBlock* request) {
  auto menu = reinterpret_cast<HMENU>(static_cast<intptr_t>(request->IntArgument));
  WCHAR* text = StatementBufferOf(request);
  if (!text) return;
  for (UINT id : {kExistingUsers, kCreateUser, kTableSecurity}) {
    LoadText(id, text, kEntryChars);
    InsertMenuText(menu, 0, kByPosition, id, text);
  }
  if (request->LogId && _wcsicmp(request->LogId, u"informix") == 0) return;
  for (UINT id : {kExistingUsers, kCreateUser}) EnableMenuItem(menu, id, MF_GRAYED);
}
