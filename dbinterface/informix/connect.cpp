// DBF_CONNECT, DBF_DISCONNECT, the connection switch and the transaction statements.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "codeset.h"
#include "dialogs.h"
#include "loader.h"
#include "qvbase_db.h"
#include "qvops.h"
#include "session.h"

// Opens, shares, switches and ends the client library's named connections, one name per session
// that connects for itself. ConnectSession prepares the client's environment and login block,
// connects, then lets AfterConnect learn the server's kind and version and apply the session's
// settings. CloneSession makes a second session over the same connection, and the clone leaves
// connecting, transactions and disconnecting to its source. The pointer below holds the name of
// the connection the client last made current. SwitchConnection compares it with the session's own
// name, so code that frees a name has to clear it as well.
std::atomic<const char*> currentConnection{nullptr};

namespace {

// Raised for a successful named connect and lowered by both dialog disconnects. AfterConnect
// copies it into the request, so ConnectSession has to count the new connection before calling it.
LONG volatile connectionCounter = 0;

constexpr int kLoginField = 19;
constexpr int kTargetBytes = 256;
constexpr int kStoredChars = 260;
constexpr int kStoredLongChars = 7800;
constexpr int kResolveChars = 1024;
constexpr int kNotInTransaction = -255;

// Takes the same process lock under which SwitchConnection compares and replaces the pointer, so a
// change cannot fall between that comparison and the switch.
void SetCurrentConnection(const char* name) {
  LockProcess();
  currentConnection = name;
  UnlockProcess();
}

// A narrow text into a login-block field: at most the field's 19 bytes.
void ToField(char* field, const char* text) {
  size_t n = std::min(std::strlen(text), size_t(kLoginField));
  std::memset(field, 0, kLoginField);
  std::memcpy(field, text, n);
}

bool Empty(const WCHAR* text) { return !text || !*text; }

// The session's environment values into the client's, changed only where they differ.
void PutLocale(const char* name, const char* value) {
  const char* client = EsqlGetEnv(name);
  char assignment[128];
  // Locale names that differ only in case count as equal and leave the environment untouched. A
  // null value with a client setting present writes "NAME=", which keeps the client from working
  // with a locale the session does not have.
  if (value && (!client || _stricmp(client, value) != 0)) {
    std::snprintf(assignment, sizeof assignment, "%s=%s", name, value);
  } else if (!value && client) {
    std::snprintf(assignment, sizeof assignment, "%s=", name);
  } else {
    return;
  }
  EsqlPutEnv(assignment);
}

// The texts a connect uses: the request's own or the runtime's stored ones.
struct ConnectTexts {
  // The five pointers below refer either to the request's own texts or into these buffers. A copy
  // of the struct would still point into the original, so it is passed by reference and has to
  // outlive every use of the pointers. The destructor wipes the buffers and the pointers, not the
  // request's texts.
  WCHAR stored[9][kStoredChars];
  WCHAR storedLong[kStoredLongChars];
  const WCHAR* server;
  const WCHAR* database;
  const WCHAR* password;
  const WCHAR* user;
  const WCHAR* lock;
  ~ConnectTexts() { explicit_bzero(this, sizeof *this); }
};

void ReadTexts(RequestBlock* request, ConnectTexts& t) {
  std::memset(t.stored, 0, sizeof t.stored);
  std::memset(t.storedLong, 0, sizeof t.storedLong);
  // The request's own texts are borrowed and may be null, so callers test them with Empty or for
  // null. Stored ones are never null, only empty, because the buffers were zeroed first.
  if (!request->UseStoredConnection) {
    t.server = request->ServerName;
    t.database = request->Database;
    t.password = request->LogPassword;
    t.user = request->LogId;
    t.lock = request->Lock;
    return;
  }
  GetStoredConnectionValues(Load<UINT64>(request->StoredConnectionHandle), t.stored[0], t.stored[1], t.storedLong,
                            t.stored[3], t.stored[4], t.stored[5], t.stored[6], t.stored[7], t.stored[8]);
  // None of the five pointers refers to slot 0 or to the long text, so both are wiped at once
  // instead of staying in memory until the connect is over.
  explicit_bzero(t.stored[0], sizeof t.stored[0]);
  explicit_bzero(t.storedLong, sizeof t.storedLong);
  t.server = t.stored[7];
  t.database = t.stored[1];
  t.password = t.stored[3];
  t.user = t.stored[8];
  t.lock = t.stored[4];
}

// Narrow copy through the session's converter, wiped when freed.
struct Narrow {
  // Owns the converted copy, so an instance must not be copied: both would free the same block.
  // The request needs a session with a converter, which ConnectSession checks before any of these
  // are made. A failed conversion leaves `value` null and text() gives "".
  Narrow(RequestBlock* r, const WCHAR* text) : request(r), value(ToNarrow(r->Session->Converter, text, -1)) {}
  ~Narrow() { WipeAndFree(request, value); }
  const char* text() const { return value ? value : ""; }
  RequestBlock* request;
  char* value;
};

bool Between(const WCHAR* text, const WCHAR* open, const WCHAR* close) {
  size_t n = qv::text::Length(text);
  // Six characters are the least that hold both marks without overlap: "%{{}}%" passes with
  // nothing inside, while "%{{}%" is too short.
  return n >= 6 && wcsncmp(text, open, 3) == 0 && wcsncmp(text + n - 3, close, 3) == 0;
}

// "%{{name}}%" passwords resolved through the system-function library; `password` receives the
// resolution (ANSI code page, at most kResolveChars bytes) and true, or stays as it is.
bool ResolveMarkedPassword(const char* password, char* resolved, HMODULE* library) {
  *library = LoadVerifiedLibrary(u"qvops.dll");
  auto factory = *library ? reinterpret_cast<decltype(&CreateSysFuncInterface)>(
                                reinterpret_cast<void*>(GetProcAddress(*library, "CreateSysFuncInterface")))
                          : nullptr;
  ISysFuncInterface* functions = factory ? factory(0) : nullptr;
  if (!functions) return false;
  WCHAR wide[kResolveChars] = {};
  MultiByteToWideChar(CP_ACP, 0, password, -1, wide, kResolveChars - 1);
  auto* output = static_cast<WCHAR*>(HostAlloc(kResolveChars * sizeof(WCHAR)));
  bool done = false;
  if (output) {
    output[0] = 0;
    // The marks are looked for in the resolver's answer, not in the password handed in. An answer
    // "%{{abc}}%" has nine characters: the zero goes to index 6 and the text from index 3 on is
    // "abc". An answer without the marks leaves the caller with the typed password.
    if (functions->ResolveText(wide, output) && Between(output, u"%{{", u"}}%")) {
      size_t n = qv::text::Length(output);
      output[n - 3] = 0;
      int bytes = WideCharToMultiByte(CP_ACP, 0, output + 3, -1, resolved, kResolveChars, nullptr, nullptr);
      done = bytes > 0;
      // A failed conversion can leave part of the password in the buffer, so it is made to read as
      // empty.
      if (!done) resolved[0] = 0;
    }
    explicit_bzero(output, kResolveChars * sizeof(WCHAR));
  }
  explicit_bzero(wide, sizeof wide);
  // The object's code lives in the loaded library, so it is released here, before PutPassword
  // frees the library handle.
  functions->Release();
  HostFree(output);
  return done;
}

bool FitsField(const char* text) { return std::strlen(text) <= size_t(kLoginField); }

// The password, typed and resolved, into the login block; false (999) when it does not fit
// whole, since a cut password would log in as someone else.
bool PutPassword(RequestBlock* request, ifx_login_t* login, const WCHAR* password) {
  Narrow converted(request, password);
  char resolved[kResolveChars] = {};
  HMODULE library = nullptr;
  // Lengths are measured in bytes after conversion, so a password of fewer than 19 characters can
  // still be too long in a multi-byte code set. The typed text is tested first and one that is too
  // long never reaches the resolver; the resolved text is then tested again, since it can be
  // longer than the typed one.
  bool fits = FitsField(converted.text());
  const char* text = fits && ResolveMarkedPassword(converted.text(), resolved, &library) ? resolved : converted.text();
  fits = fits && FitsField(text);
  if (fits) ToField(login->Pass, text);
  explicit_bzero(resolved, sizeof resolved);
  if (library) FreeLibrary(library);
  if (!fits) LibraryFailure(request, u"The password is longer than 19 characters.");
  return fits;
}

// Splits at the first '@'. "box@ifx1" gives the target "@ifx1", the server field "ifx1" and the
// host "box"; a plain "ifx1" gives the host "ifx1" and the target "@ifx1". A name of more than 19
// characters is not put into its login field.
void PutServer(RequestBlock* request, ifx_login_t* login, const WCHAR* server, char* serverTarget) {
  const WCHAR* at = std::char_traits<WCHAR>::find(server, qv::text::Length(server), u'@');
  if (at) {
    Narrow target(request, at);
    std::snprintf(serverTarget, kTargetBytes, "%s", target.text());
    // The temporary copy lives to the end of the full expression, so ToField has taken the bytes
    // before they are wiped and freed.
    if (qv::text::Length(at + 1) <= size_t(kLoginField)) ToField(login->InfxServer, Narrow(request, at + 1).text());
    std::u16string host(server, size_t(at - server));
    if (host.size() <= size_t(kLoginField)) ToField(login->Host, Narrow(request, host.c_str()).text());
  } else if (qv::text::Length(server) <= size_t(kLoginField)) {
    Narrow host(request, server);
    ToField(login->Host, host.text());
    std::snprintf(serverTarget, kTargetBytes - 1, "@%s", host.text());
  }
}

// Fills the client's login block and connects; false only for a text that may not be cut.
bool ConnectServer(RequestBlock* request) {
  SessionBlock* session = request->Session;
  ifx_login_t* login = EsqlLoginBlock();
  char databaseTarget[kTargetBytes] = {}, serverTarget[kTargetBytes] = {};
  ConnectTexts texts;
  ReadTexts(request, texts);
  bool ok = true;
  if (!Empty(texts.server)) PutServer(request, login, texts.server, serverTarget);
  if (!Empty(texts.user)) {
    Narrow user(request, texts.user);
    ok = FitsField(user.text());
    if (ok) ToField(login->User, user.text());
    else LibraryFailure(request, u"The user name is longer than 19 characters.");
  }
  if (ok && !Empty(texts.password)) ok = PutPassword(request, login, texts.password);
  if (ok && !Empty(texts.database))
    std::snprintf(databaseTarget, kTargetBytes, "%s", Narrow(request, texts.database).text());
  if (ok) {
    // The name is "QV" and the low 32 bits of the session's address as a signed number: 0x1A2B
    // gives "QV6699". With a sign and ten digits it needs 14 bytes at most, so 20 suffice. The
    // same session gets the same name at each connect.
    session->ConnectionName = static_cast<char*>(RequestAlloc(request, 20));
    if (session->ConnectionName)
      std::snprintf(session->ConnectionName, 20, "QV%ld", long(LONG(reinterpret_cast<uintptr_t>(session))));
    // A database target takes precedence over the server target. With neither, no connect is
    // issued and the result is still true.
    const char* target = *databaseTarget ? databaseTarget : serverTarget;
    if (*target) EsqlConnect(1, 0, target, session->ConnectionName, nullptr, 1);
  }
  explicit_bzero(databaseTarget, sizeof databaseTarget);
  explicit_bzero(serverTarget, sizeof serverTarget);
  // Wiped whether or not the connect succeeded, so the credentials do not stay in the client's
  // login block after a failure either.
  for (char* field : {login->Host, login->User, login->Pass}) explicit_bzero(field, kLoginField);
  return ok;
}

void ReadServerVersion(SessionBlock* session) {
  char version[256] = {};
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CCHARTYPE, version, sizeof version, nullptr);
  // The server keeps its version text in the owner column of this catalog row. A failed read is
  // not reported: the SQL code is cleared, so that later checks do not take it for their own, and
  // the server counts as version 5.
  if (EsqlSelectInto("select owner from 'informix' . systables where tabname = ' VERSION'") != 0 ||
      *EsqlSqlCode() != 0) {
    *EsqlSqlCode() = 0;
    session->ServerMajor = 5;
    return;
  }
  session->ServerMajor = WORD(std::atoi(version));
  const char* dot = std::strchr(version, '.');
  // Only the first digit after the point is kept: "9.50" reads as 9 and 5, "12.10" as 12 and 1.
  if (dot && dot[1] >= '0' && dot[1] <= '9') session->ServerMinor = WORD(dot[1] - '0');
}

// The warning characters describe the database just opened and are overwritten by the next SQL
// statement, so this has to run before ReadServerVersion. Flags are cleared as well as set, so
// nothing remains from an earlier connect of the session.
void ReadConnectWarnings(SessionBlock* session) {
  const char* warn = EsqlSqlca()->sqlwarn;
  auto flag = [&](WORD bit, bool on) {
    session->SessionFlags = WORD(on ? session->SessionFlags | bit : session->SessionFlags & ~bit);
  };
  flag(SESSION_ANSI, warn[2] == 'W');
  session->ServerKind = warn[3] == 'W' ? 1 : 0;
  flag(SESSION_LOGGED, warn[1] == 'W');
  session->CompatMode = warn[4] == 'W' ? 1 : 0;
}

// 0, or the SQL code of a failed isolation statement (mapped).
int SetIsolation(RequestBlock* request, const WCHAR* lock) {
  static const struct {
    const WCHAR* name;
    const char* statement;
  } kLevels[] = {
      {u"DIRTY READ", "set isolation to dirty read"},
      {u"COMMITTED READ", "set isolation to committed read"},
      {u"CURSOR STABILITY", "set isolation to cursor stability"},
      {u"REPEATABLE READ", "set isolation to repeatable read"},
  };
  // Names are compared without regard to case. An unknown name sends no statement and returns 0,
  // which leaves the isolation level as it is.
  for (const auto& level : kLevels)
    if (_wcsicmp(lock, level.name) == 0) return ExecuteStatic(level.statement) ? CheckSqlCode(request) : 0;
  return 0;
}

// Besides freeing the texts this nulls them, and that is what makes AfterConnect pass over
// SetEncryption on a server before 9.5. The user is told only in a painter connect.
void DropEncryption(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if ((session->EncryptionPass || session->Hint) && request->FunctionCode == DBF_PAINTER_CONNECT) {
    WCHAR text[128], caption[64];
    LoadText(1212, text, 128);
    LoadText(1213, caption, 64);
    MessageBoxW(nullptr, text, caption, MB_ICONWARNING);
  }
  RequestFree(request, session->EncryptionPass);
  RequestFree(request, session->Hint);
  session->EncryptionPass = nullptr;
  session->Hint = nullptr;
}

int SetEncryption(RequestBlock* request) {
  SessionBlock* session = request->Session;
  Narrow password(request, session->EncryptionPass);
  Narrow hint(request, session->Hint);
  EsqlBeginInputVars();
  EsqlAddInputVar(CCHARTYPE, password.value, int(std::strlen(password.text())) + 1, nullptr, nullptr);
  if (hint.value) EsqlAddInputVar(CCHARTYPE, hint.value, int(std::strlen(hint.value)) + 1, nullptr, nullptr);
  // The statement is chosen by the same test as the second binding, so the number of placeholders
  // matches the number of bound values.
  EsqlExecuteStatic(hint.value ? "SET ENCRYPTION PASSWORD ? WITH HINT ?" : "SET ENCRYPTION PASSWORD ?", nullptr);
  // The bound values belong to the two local copies, which are wiped and freed on return, so the
  // input list is begun anew.
  EsqlBeginInputVars();
  return CheckSqlCode(request);
}

// Steps after the CONNECT: what the server is, its isolation and settings.
void AfterConnect(RequestBlock* request) {
  SessionBlock* session = request->Session;
  ConnectTexts texts;
  ReadTexts(request, texts);
  // Without a database the session's server fields, its settings and the request's connection
  // count stay untouched unless the request asks for these steps regardless.
  if (!Load<LONG>(request->PostConnectAlways) && Empty(texts.database)) return;
  ReadConnectWarnings(session);
  ReadServerVersion(session);
  if (session->ServerKind) session->CompatMode = 0;
  session->SessionFlags = WORD(session->ServerKind ? session->SessionFlags & ~SESSION_NOT_DYNAMIC
                                                   : session->SessionFlags | SESSION_NOT_DYNAMIC);
  if (texts.lock && IsLogged(session) && session->ServerKind && SetIsolation(request, texts.lock)) return;
  // Versions are compared by major and then minor: 9.4 loses online index and encryption, 9.5 and
  // 12.1 keep them.
  if (session->ServerMajor < 9 || (session->ServerMajor == 9 && session->ServerMinor < 5)) {
    session->OnlineIndex = 0;
    DropEncryption(request);
  }
  if (session->EncryptionPass && SetEncryption(request)) return;
  // -1 leaves the server's own setting, 0 switches the statement cache off and other values switch
  // it on.
  if (session->StmtCache != -1 &&
      ExecuteStatic(session->StmtCache ? "SET STATEMENT CACHE ON" : "SET STATEMENT CACHE OFF") && CheckSqlCode(request))
    return;
  request->ConnectionCount = connectionCounter;
  // Ends the transaction the statements above may have opened, so the caller starts with none.
  CommitWork(request);
}

// The transaction statement of a logged database; -255 tolerated where asked.
void EndWork(RequestBlock* request, int (*statement)(), bool tolerateNotInTransaction) {
  if (!request->Session || !IsLogged(request->Session)) return;
  int code = statement();
  if (code != 0 && !(tolerateNotInTransaction && code == kNotInTransaction)) MapNativeError(request);
}

}  // namespace

bool IsLogged(const SessionBlock* session) { return session->SessionFlags & SESSION_LOGGED; }

// Reports failure through the request's status alone. A false `ok` means that LibraryFailure has
// already been called, so the SQL code is not looked at.
void ConnectSession(RequestBlock* request) {
  *EsqlSqlCode() = 0;
  SessionBlock* session = request->Session;
  if (!session || !session->Converter) {
    LibraryFailure(request, u"The transaction object has no session: DBParm has not been set.");
    return;
  }
  // A clone works over its source's connection and must not open one of its own.
  if (IsCloned(session)) return;
  bool ok = true;
  LockProcess();
  PutLocale("CLIENT_LOCALE", session->ClientLocale);
  PutLocale("DB_LOCALE", session->DbLocale);
  if (session->STRbyCharset) {
    EsqlEnableUnicode();
    MarkClientUnicode(session->Converter);
  }
  std::memcpy(EsqlLoginBlock(), &session->LoginBlock, sizeof(ifx_login_t));
  // With ConnectSafe the process lock also covers the filling of the login block and the connect
  // itself. Otherwise the connect runs after the lock is released, and threads waiting for the
  // lock are not held up by it.
  if (session->ConnectSafe) ok = ConnectServer(request);
  UnlockProcess();
  if (!session->ConnectSafe) ok = ConnectServer(request);
  if (!ok) return;
  if (CheckSqlCode(request)) {
    // No connection bears the name, so the next request must not switch to it.
    RequestFree(request, session->ConnectionName);
    session->ConnectionName = nullptr;
    return;
  }
  std::memset(EsqlLoginBlock(), 0, sizeof(ifx_login_t));
  if (session->ConnectionName) InterlockedIncrement(&connectionCounter);
  SetCurrentConnection(session->ConnectionName);
  AfterConnect(request);
}

// A clone, or a request that keeps its connection, only has its cursor closed. Otherwise the
// rollback comes before the disconnect, while there is still a connection to send it over, and
// -255 is accepted because a transaction need not be open.
void DialogDisconnect(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!session) return;
  CloseCursor(request);
  ResetRequestStatus(request);
  if (!IsCloned(session) && session->ConnectionName && !Load<INT64>(request->KeepConnection)) {
    InterlockedDecrement(&connectionCounter);
    EndWork(request, EsqlRollbackWork, true);
    EsqlDisconnect(0, session->ConnectionName, 0, 0);
    RequestFree(request, session->ConnectionName);
    session->ConnectionName = nullptr;
    // SwitchConnection compares addresses, and a later name could be allocated where the freed one
    // was. Left in place, the old pointer would then pass for the new connection and the switch
    // would be skipped.
    SetCurrentConnection(nullptr);
  }
}

void DialogDisconnectLast(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!session) return;
  CloseCursor(request);
  ResetRequestStatus(request);
  // Closed whether or not other connections are counted: the connect that follows reuses the name.
  InterlockedDecrement(&connectionCounter);
  // Unlike in DialogDisconnect, -255 is mapped as an error here.
  EndWork(request, EsqlRollbackWork, false);
  if (session->ConnectionName) EsqlDisconnectByName(session->ConnectionName);
  RequestFree(request, session->ConnectionName);
  session->ConnectionName = nullptr;
  SetCurrentConnection(nullptr);
}

LONG ConnectionCounter() { return connectionCounter; }

void DisconnectSession(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!session) return;
  DialogDisconnect(request);
  ForgetUserDialogRequest(request);
  // The converter, locales and encryption texts belong to the source session, so a clone frees
  // only its own buffers and statement memory. The answer is taken before the session block is
  // freed.
  bool cloned = IsCloned(session);
  RequestFree(request, session->RowBuffer);
  RequestFree(request, session->FetchedValues);
  RequestFree(request, session->ParamList);
  if (session->StatementBufferHandle) {
    GlobalUnlock(session->StatementBufferHandle);
    GlobalFree(session->StatementBufferHandle);
  }
  if (!cloned) {
    DestroyConverter(session->Converter);
    for (void* text : {static_cast<void*>(session->ClientLocale), static_cast<void*>(session->DbLocale),
                       static_cast<void*>(session->EncryptionPass), static_cast<void*>(session->Hint)})
      RequestFree(request, text);
  }
  HeapFreeIn(request->RequestHeap, session);
  // With the pointer cleared, a second disconnect of the same request returns at once.
  request->Session = nullptr;
}

void CloneSession(RequestBlock* request) {
  // The second argument carries the address of the source's request block as an integer.
  auto* source = reinterpret_cast<RequestBlock*>(static_cast<intptr_t>(request->SecondArgument));
  SessionBlock* from = source ? source->Session : nullptr;
  if (!from) {
    LibraryFailure(request, u"The transaction object to share has no session.");
    return;
  }
  auto* session = static_cast<SessionBlock*>(HeapAllocIn(request->RequestHeap, 0, sizeof(SessionBlock)));
  if (!session) {
    LibraryFailure(request, u"Not Enough Memory To Load QV Interface To Informix");
    return;
  }
  std::memset(static_cast<void*>(session), 0, sizeof *session);
  request->Session = session;
  // The logged flag is not taken over, so EndWork and BeginWork do nothing for a clone:
  // transactions are left to the source session.
  session->SessionFlags =
      WORD(SESSION_CLONED | (from->SessionFlags & (SESSION_ANSI | SESSION_NOT_DYNAMIC | SESSION_DISABLEBIND)));
  // The name, converter and locales are shared pointers, not copies. The source therefore has to
  // keep its session and connection for as long as a clone uses them.
  session->ConnectionName = from->ConnectionName;
  session->Converter = from->Converter;
  session->ClientLocale = from->ClientLocale;
  session->DbLocale = from->DbLocale;
  session->CompatMode = from->CompatMode;
  session->ServerMajor = from->ServerMajor;
  session->ServerMinor = from->ServerMinor;
  session->ServerKind = from->ServerKind;
  session->OJSyntax = from->OJSyntax;
  session->UnicodeMode = from->UnicodeMode;
  session->Async = from->Async;
  session->Scroll = from->Scroll;
  session->DATETIMEALLOWED = from->DATETIMEALLOWED;
  session->DbGetTime = from->DbGetTime;
  session->TrimSpaces = from->TrimSpaces;
  session->NoRuntimeTrimSpaces = from->NoRuntimeTrimSpaces;
  session->BinTxtBlob = from->BinTxtBlob;
  std::memcpy(session->CatalogOwner, from->CatalogOwner, sizeof session->CatalogOwner);
  if (!AttachStatementBuffer(request, session)) return;
  session->StatementCapacity = kStatementCapacity;
  session->ColumnSlotSize = sizeof(ifx_sqlvar_t);
  // The pointer refers to this block's own descriptor, so it is set here and not copied; a
  // bytewise copy of a session would keep using the other one's descriptor.
  session->OutputDescriptorPointer = &session->OutputDescriptor;
  MakeStatementNames(session);
}

BOOL SwitchConnection(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!SwitchesConnection(session)) return TRUE;
  BOOL switched = TRUE;
  LockProcess();
  // Compares the pointers, not the texts: a clone holds the same pointer as its source, so moving
  // between the two needs no switch. After a failed switch the recorded connection stays as it
  // was.
  if (session->ConnectionName != currentConnection) {
    if (EsqlSetConnection(0, session->ConnectionName, 0) != 0 || *EsqlSqlCode() != 0) {
      MapNativeError(request);
      switched = FALSE;
    } else {
      currentConnection = session->ConnectionName;
    }
  }
  UnlockProcess();
  return switched;
}

// Once the connection is dormant none is recorded as current, so the next SwitchConnection for a
// named session does issue the statement again, even for this same connection.
void SetConnectionDormant(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!session) return;
  LockProcess();
  if (session->ConnectionName) {
    if (EsqlSetConnection(0, session->ConnectionName, 1) != 0 || *EsqlSqlCode() != 0) MapNativeError(request);
    else currentConnection = nullptr;
  }
  UnlockProcess();
}

// Fills in the request's user only when none was given. The condition on tabid picks a single
// catalog row, so the select returns one value. If the copy cannot be allocated, LogId stays as it
// was.
void CurrentUser(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!Empty(request->LogId) || !session) return;
  char user[130] = {};
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CCHARTYPE, user, sizeof user, nullptr);
  if (EsqlSelectInto("select USER from 'informix' . systables where tabid = 1") == 0 && *EsqlSqlCode() == 0) {
    WCHAR wide[130] = {};
    ToWide(session->Converter, wide, user, 130, 1);
    if (WCHAR* copy = HeapStrDup(request->RequestHeap, RequestTag(request), wide)) {
      RequestFree(request, request->LogId);
      request->LogId = copy;
    }
    if (_wcsicmp(wide, u"pcuser") == 0) session->CompatMode = 1;
  }
  // The select may have opened a transaction, so it is committed; a clone closes its cursor
  // instead.
  if (IsCloned(session)) CloseCursor(request);
  else EndWork(request, EsqlCommitWork, true);
}

void CommitWork(RequestBlock* request) {
  if (request->Session && IsCloned(request->Session)) CloseCursor(request);
  else EndWork(request, EsqlCommitWork, true);
}

void RollbackWork(RequestBlock* request) { EndWork(request, EsqlRollbackWork, true); }

// Begins explicitly only when the database is logged and not ANSI. In an ANSI database a
// transaction is opened implicitly, and without logging there is none to begin.
void BeginWork(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!session || (session->SessionFlags & (SESSION_LOGGED | SESSION_ANSI)) != SESSION_LOGGED) return;
  if (EsqlBeginWork(1) != 0) MapNativeError(request);
}
