// DBF_SET_DBPARM and DBF_CHANGE_DBPARM: the session block, its defaults and the DBParm keywords.
#include <cstdio>
#include <cstring>

#include "codeset.h"
#include "qvbase_db.h"
#include "session.h"

namespace {

// Turns a request's DBParm text into a new session block and later applies changed keywords to a
// live one. ParseDbParm allocates and zeroes the block, attaches the statement buffer, settles the
// locales and the converter, sets defaults, then walks the keyword list twice: connect keywords
// first, run-time keywords second. ChangeDbParm repeats only the second walk, on a list handed to
// it. The order matters, because login-block texts pass through the converter and keywords must
// land on top of the defaults. The captured CLIENT_LOCALE is shared by the whole process.
char processClientLocale[256];
bool processClientLocaleRead = false;
DWORD nameCounter = 0;

// CLIENT_LOCALE is read once per process, so a later change to it is not seen. A missing variable
// is stored as an empty string, and a value longer than 255 characters is cut.
void CaptureProcessClientLocale() {
  if (processClientLocaleRead) return;
  LockProcess();
  // A thread that waited for the lock finds the flag set here and leaves the buffer alone.
  if (!processClientLocaleRead) {
    const char* value = EsqlGetEnv("CLIENT_LOCALE");
    std::snprintf(processClientLocale, sizeof processClientLocale, "%s", value ? value : "");
    processClientLocaleRead = true;
  }
  UnlockProcess();
}

// An entry with an empty value counts as absent, so an empty Client_Locale still falls back to the
// process locale in ApplyLocale.
bool HasText(const DbParmEntry* entry) { return entry && entry->Value && *entry->Value; }

size_t TextLength(const DbParmEntry* entry) { return entry->Value ? qv::text::Length(entry->Value) : 0; }

// Refuses empty and over-long values alike; the callers then leave their field unchanged and
// report nothing. With a limit of 18, lengths 1 to 18 pass and 19 fails.
bool LengthWithin(const DbParmEntry* entry, size_t most) {
  size_t length = TextLength(entry);
  return length >= 1 && length <= most;
}

char* NarrowCopy(RequestBlock* request, const WCHAR* text) {
  return HeapWideToNarrow(request->RequestHeap, RequestTag(request), text);
}

// A DBParm text into a login-block field through the converter, never past the field.
void ToLoginField(SessionBlock* session, char* field, size_t width, const WCHAR* text) {
  // The count includes the terminator: a 5-character text gives 6, while a text as long as the
  // field or longer gives the field's width.
  int bytes = int(std::min(qv::text::Length(text) + 1, width));
  ToNarrowInto(session->Converter, field, text, bytes);
}

// Compares everything after the first dot, ignoring case: en_us.UTF8 matches, while en_us.8859-1,
// a locale without a dot and a null pointer do not.
bool IsUnicodeCodeSet(const char* locale) {
  const char* dot = locale ? std::strchr(locale, '.') : nullptr;
  if (!dot) return false;
  for (const char* name : {"utf8", "57372", "e01c"})
    if (_stricmp(dot + 1, name) == 0) return true;
  return false;
}

// Settles both locales by fallback. ClientLocale takes the DBParm value, else the process value;
// DbLocale takes its DBParm value, else whatever ClientLocale ended up with.
// Client_Locale=en_us.utf8 alone therefore sets both, and if no source gives a value both stay
// null.
void ApplyLocale(RequestBlock* request) {
  SessionBlock* session = request->Session;
  CaptureProcessClientLocale();
  if (QvList* list = OpenDbParmList(request->DbParm)) {
    if (DbParmEntry* e = FindDbParmValue(list, u"Client_Locale"); HasText(e))
      session->ClientLocale = NarrowCopy(request, e->Value);
    if (DbParmEntry* e = FindDbParmValue(list, u"DB_Locale"); HasText(e))
      session->DbLocale = NarrowCopy(request, e->Value);
    if (DbParmEntry* e = FindDbParmValue(list, u"STRbyCharset")) session->STRbyCharset = DbParmValueToBool(e);
    if (DbParmEntry* e = FindDbParmValue(list, u"ConnectSafe")) session->ConnectSafe = DbParmValueToBool(e);
    CloseDbParmList(list);
  }
  if (!session->ClientLocale && *processClientLocale) {
    size_t bytes = std::strlen(processClientLocale) + 1;
    session->ClientLocale = static_cast<char*>(RequestAlloc(request, bytes));
    if (session->ClientLocale) std::memcpy(session->ClientLocale, processClientLocale, bytes);
  }
  if (!session->DbLocale && session->ClientLocale) {
    size_t bytes = std::strlen(session->ClientLocale) + 1;
    session->DbLocale = static_cast<char*>(RequestAlloc(request, bytes));
    if (session->DbLocale) std::memcpy(session->DbLocale, session->ClientLocale, bytes);
  }
  // Tested after the keywords are read, so that a Unicode client code set overrides an
  // STRbyCharset given in DBParm.
  if (IsUnicodeCodeSet(session->ClientLocale)) {
    session->UnicodeMode = 1;
    session->STRbyCharset = 0;
  }
  // Comes last because the converter is made from the mode, flag and locale settled above.
  // ToLoginField needs it as soon as the connect keywords are applied.
  session->Converter =
      CreateConverter(request->RequestHeap, session->UnicodeMode, session->STRbyCharset, session->ClientLocale);
}

WCHAR* WideCopy(RequestBlock* request, const WCHAR* text) {
  return HeapStrDup(request->RequestHeap, RequestTag(request), text);
}

// These keywords take effect only through ParseDbParm. Entries arrive in list order, so a repeated
// keyword ends with its last accepted value, and a keyword without a branch here is passed over
// silently.
void ApplyConnectKeyword(RequestBlock* request, const DbParmEntry* e) {
  SessionBlock* session = request->Session;
  ifx_login_t& login = session->LoginBlock;
  const WCHAR* key = e->Keyword;
  if (_wcsicmp(key, u"DelimitIdentifier") == 0) {
    bool on = DbParmValueToBool(e);
    // Both literals occupy four bytes with their zeros, so one copy length serves either; a plain
    // "NO" would be a byte shorter than "YES".
    std::memcpy(login.DelimIdent, on ? "YES" : "NO\0", sizeof login.DelimIdent);
    // CatalogOwner reads this flag: with delimited identifiers on it returns the owner bare,
    // otherwise in single quotes.
    request->QuoteOwner = on ? 0 : 1;
  } else if (_wcsicmp(key, u"DecimalSeparator") == 0) {
    // Only a comma is recorded; any other value leaves the zero stored by ParseDbParm.
    if (e->Value && lstrcmpW(e->Value, u",") == 0) Store(request->DecimalSeparator, WCHAR(u','));
  } else if (_wcsicmp(key, u"Async") == 0) {
    session->Async = DbParmValueToBool(e);
  } else if (_wcsicmp(key, u"INET_SERVICE") == 0) {
    if (LengthWithin(e, 18)) ToLoginField(session, login.Service, sizeof login.Service, e->Value);
  } else if (_wcsicmp(key, u"INET_DBPATH") == 0) {
    if (LengthWithin(e, 128)) ToLoginField(session, login.DbPath, sizeof login.DbPath, e->Value);
  } else if (_wcsicmp(key, u"INET_PROTOCOL") == 0) {
    if (LengthWithin(e, 18)) ToLoginField(session, login.Protocol, sizeof login.Protocol, e->Value);
  } else if (_wcsicmp(key, u"OnlineIndex") == 0) {
    session->OnlineIndex = DbParmValueToBool(e);
  } else if (_wcsicmp(key, u"QVCatalogOwner") == 0) {
    // lstrcpynW counts the terminator, so 129 lets a full 128-character owner through.
    if (LengthWithin(e, 128)) lstrcpynW(session->CatalogOwner, e->Value, 129);
  } else if (_wcsicmp(key, u"EncryptionPass") == 0) {
    if (HasText(e)) session->EncryptionPass = WideCopy(request, e->Value);
  } else if (_wcsicmp(key, u"Hint") == 0) {
    if (HasText(e)) session->Hint = WideCopy(request, e->Value);
  }
}

const char* StatementCacheText(LONG on) { return on ? "SET STATEMENT CACHE ON" : "SET STATEMENT CACHE OFF"; }

// Serves both the first parse and later changes. With runCache false StmtCache is only recorded;
// with true the matching SET statement is also executed at once.
void ApplyRunTimeKeyword(RequestBlock* request, const DbParmEntry* e, bool runCache) {
  SessionBlock* session = request->Session;
  const WCHAR* key = e->Keyword;
  if (_wcsicmp(key, u"Scroll") == 0) {
    session->Scroll = e->Number;
  } else if (_wcsicmp(key, u"DISABLEBIND") == 0) {
    // Changes this one bit and keeps the other session flags. RowsAffected and BindingAllowed test
    // it.
    session->SessionFlags = WORD(DbParmValueToBool(e) ? session->SessionFlags | SESSION_DISABLEBIND
                                                      : session->SessionFlags & ~SESSION_DISABLEBIND);
  } else if (_wcsicmp(key, u"DATETIMEALLOWED") == 0) {
    session->DATETIMEALLOWED = DbParmValueToBool(e);
  } else if (_wcsicmp(key, u"DbGetTime") == 0) {
    // A zero is ignored, so this keyword cannot bring DbGetTime back to 0.
    if (e->Number != 0) session->DbGetTime = e->Number;
  } else if (_wcsicmp(key, u"OJSyntax") == 0) {
    // Any value other than QV or ANSI keeps the syntax already set, which is 1 (ANSI) after the
    // defaults.
    if (e->Value && _wcsicmp(e->Value, u"QV") == 0) session->OJSyntax = 0;
    if (e->Value && _wcsicmp(e->Value, u"ANSI") == 0) session->OJSyntax = 1;
  } else if (_wcsicmp(key, u"TrimSpaces") == 0) {
    session->TrimSpaces = DbParmValueToBool(e);
  } else if (_wcsicmp(key, u"NoRuntimeTrimSpaces") == 0) {
    session->NoRuntimeTrimSpaces = DbParmValueToBool(e);
  } else if (_wcsicmp(key, u"BinTxtBlob") == 0) {
    session->BinTxtBlob = DbParmValueToBool(e);
  } else if (_wcsicmp(key, u"StmtCache") == 0) {
    session->StmtCache = DbParmValueToBool(e);
    if (runCache) ExecuteStatic(StatementCacheText(session->StmtCache));
  } else if (_wcsicmp(key, u"GenerateEqualsNull") == 0) {
    request->GenerateEqualsNull = BYTE(DbParmValueToBool(e));
  }
}

template <typename Apply>
void Walk(QvList* list, Apply apply) {
  // A null list is an empty walk, and an item without a record is skipped rather than ending it.
  for (QvListItem* item = list ? list->head : nullptr; item; item = item->next)
    if (item->record) apply(static_cast<const DbParmEntry*>(item->record));
}

void MakeName(char* name) {
  // The counter tells apart names made within the same clock tick: tick 0x1a2b with counter 3
  // gives "qv1a2b3".
  ++nameCounter;
  std::snprintf(name, kNameBytes, "qv%lx%lx", static_cast<unsigned long>(GetTickCount()),
                static_cast<unsigned long>(nameCounter));
}

// A session the request no longer reaches gives back what the request heap does not hold: its
// statement buffer, and its converter unless a connection (and so a clone) may still use it.
void ReleaseReplacedSession(SessionBlock* old) {
  if (!old) return;
  if (old->StatementBufferHandle) {
    // Gives up the lock that AttachStatementBuffer took before the memory is freed.
    GlobalUnlock(old->StatementBufferHandle);
    GlobalFree(old->StatementBufferHandle);
  }
  old->StatementBufferHandle = nullptr;
  old->StatementBuffer = nullptr;
  if (!(old->SessionFlags & SESSION_CLONED) && !old->ConnectionName) {
    DestroyConverter(old->Converter);
    old->Converter = nullptr;
  }
}

}  // namespace

// Null means that the variable was unset or empty, or that no session has been parsed yet, since
// ApplyLocale does the capture.
const char* ProcessClientLocale() { return *processClientLocale ? processClientLocale : nullptr; }

void MakeStatementNames(SessionBlock* session) {
  for (char* name : {session->CursorNameA, session->CursorNameB, session->CursorNameC, session->StatementNameB,
                     session->StatementNameC, session->StatementNameA})
    MakeName(name);
}

// Leaves the handle and the pointer both set or both null. On success the zeroed block stays
// locked, so StatementBuffer can be used as a plain pointer; on failure the user sees a box and
// the request records the same text.
bool AttachStatementBuffer(RequestBlock* request, SessionBlock* session) {
  session->StatementBufferHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, kStatementBufferBytes);
  session->StatementBuffer =
      static_cast<WCHAR*>(session->StatementBufferHandle ? GlobalLock(session->StatementBufferHandle) : nullptr);
  if (session->StatementBuffer) return true;
  if (session->StatementBufferHandle) GlobalFree(session->StatementBufferHandle);
  session->StatementBufferHandle = nullptr;
  const WCHAR* text = u"Not Enough Memory To Load QV Interface To Informix";
  MessageBoxW(nullptr, text, u"Load Error", MB_SYSTEMMODAL);
  LibraryFailure(request, text);
  return false;
}

// The session has one such buffer, so a text built in it lasts only until the next use. Null means
// the failure is already recorded on the request and the caller can simply return.
WCHAR* StatementBufferOf(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (session && session->StatementBuffer) return session->StatementBuffer;
  LibraryFailure(request, u"Not Enough Memory To Load QV Interface To Informix");
  return nullptr;
}

int ExecuteStatic(const char* text) {
  ifx_sqlda_t noInputs{};
  EsqlExecuteStatic(text, &noInputs);
  // Read straight after the statement, before another SQL call can replace the code.
  return *EsqlSqlCode();
}

void ParseDbParm(RequestBlock* request) {
  SessionBlock* old = request->Session;
  auto* session = static_cast<SessionBlock*>(HeapAllocIn(request->RequestHeap, 0, sizeof(SessionBlock)));
  if (!session) {
    LibraryFailure(request, u"Not Enough Memory To Load QV Interface To Informix");
    return;
  }
  // ApplyLocale tests the locale pointers for null and so relies on this clearing.
  std::memset(static_cast<void*>(session), 0, sizeof *session);
  // The old session is given up only once its replacement exists; if the allocation fails, the
  // request keeps the old one.
  ReleaseReplacedSession(old);
  request->Session = session;
  request->QuoteOwner = 1;
  Store(request->DecimalSeparator, WCHAR(0));
  // On failure the request is left with a session that has no buffer, converter or statement
  // names.
  if (!AttachStatementBuffer(request, session)) return;
  ApplyLocale(request);
  session->StatementCapacity = kStatementCapacity;
  session->ColumnSlotSize = sizeof(ifx_sqlvar_t);
  session->OutputDescriptorPointer = &session->OutputDescriptor;
  session->OJSyntax = 1;
  // A value apart from 0, so that an absent StmtCache keyword can be told from one that turns the
  // cache off.
  session->StmtCache = -1;
  lstrcpyW(session->CatalogOwner, u"informix");
  if (QvList* list = OpenDbParmList(request->DbParm)) {
    Walk(list, [&](const DbParmEntry* e) { ApplyConnectKeyword(request, e); });
    Walk(list, [&](const DbParmEntry* e) { ApplyRunTimeKeyword(request, e, false); });
    CloseDbParmList(list);
  }
  MakeStatementNames(session);
}

void ChangeDbParm(RequestBlock* request) {
  // SecondArgument holds the address of a list that is already parsed. It is read here but not
  // closed.
  auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request->SecondArgument));
  if (!list || !request->Session) return;
  Walk(list, [&](const DbParmEntry* e) { ApplyRunTimeKeyword(request, e, true); });
}
