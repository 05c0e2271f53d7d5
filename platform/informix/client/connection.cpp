// Environment, login block, servers (folders of database files), connections and transactions.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "client.h"
#include "parser.h"
#include "win32/settings.h"

namespace fs = std::filesystem;

namespace ifx {
namespace {

// Parts lose their surrounding blanks, and empty ones are dropped: " a=1 ;; b=2" split at ';'
// gives "a=1" and "b=2". Callers can therefore not rely on a part's position when a part before it
// may be empty.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    // The last part has no separator after it; taking the end of the text makes start exceed the
    // size, which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    part.erase(0, part.find_first_not_of(" \t"));
    part.erase(part.find_last_not_of(" \t") + 1);
    if (!part.empty()) out.push_back(part);
    start = end + 1;
  }
  return out;
}

// A login block field that fills its whole width has no terminator, so the length is bounded by
// the width.
std::string Field(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// Takes two digits per byte: "0aff" gives 10 and 255. An odd length or a character that is no hex
// digit fails, and out may then hold the bytes read so far.
bool FromHex(const std::string& hex, std::vector<unsigned char>* out) {
  if (hex.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    std::string pair = hex.substr(i, 2);
    long value = std::strtol(pair.c_str(), &end, 16);
    if (*end) return false;
    out->push_back(static_cast<unsigned char>(value));
  }
  return true;
}

// A missing property reads as an empty text. For the flags in OpenDatabase that means false, and
// for the code set it means that texts are not converted.
std::string PropertyValue(sqlite3* db, const char* name) {
  Query q(db, "SELECT value FROM ifx_properties WHERE name = ?");
  q.Bind(1, name);
  return q.Step() ? q.Text(0) : "";
}

void SetConnectWarnings(const Database* db) {
  ifx_sqlca_t& ca = State().sqlca;
  // Blanks everything first, so no flag of an earlier database survives and a connection without a
  // database shows none.
  std::memset(ca.sqlwarn, ' ', sizeof ca.sqlwarn);
  if (!db) return;
  ca.sqlwarn[1] = db->logged ? 'W' : ' ';
  ca.sqlwarn[2] = db->ansi ? 'W' : ' ';
  ca.sqlwarn[3] = db->dynamic ? 'W' : ' ';
  ca.sqlwarn[4] = db->compat ? 'W' : ' ';
  // The first element sums up the others: a caller that finds it blank need not look at the rest.
  bool any = db->logged || db->ansi || db->dynamic || db->compat;
  ca.sqlwarn[0] = any ? 'W' : ' ';
}

// Under Common().lock.
Connection* Named(const char* name) {
  Client& client = State();
  // Without a name this is the thread's current connection, which may be null; callers must check.
  if (!name || !*name) return client.current;
  auto it = client.connections.find(name);
  return it == client.connections.end() ? nullptr : it->second.get();
}

// The connection stays in the shared map with no owner, so any thread can make it current
// afterwards.
void MakeDormant(Client& client, Connection* c) {
  if (client.current == c) client.current = nullptr;
  c->dormant = true;
  c->owner = {};
}

void MakeCurrent(Client& client, Connection* c) {
  // A thread has one current connection at most, so the previous one gives up its owner before the
  // new one takes this thread's id.
  if (client.current && client.current != c) MakeDormant(client, client.current);
  c->dormant = false;
  c->owner = std::this_thread::get_id();
  client.current = c;
}

// A path with its symbolic links and dot segments resolved, as far as it exists.
fs::path Resolved(const fs::path& path) {
  std::error_code ignored;
  fs::path out = fs::weakly_canonical(path, ignored);
  // weakly_canonical returns an empty path on an error; the path is then only tidied as text,
  // without following links.
  return out.empty() ? path.lexically_normal() : out;
}

}  // namespace

bool InOtherThread(const Connection& c) {
  // A default thread id means that no thread holds the connection, which leaves it free to take.
  return c.owner != std::thread::id() && c.owner != std::this_thread::get_id();
}

namespace {

// DISCONNECT and SET CONNECTION: `change` made under Common().lock to the named connection (the
// current one when unnamed), which no other thread may hold current.
template <typename Change>
int ChangeNamed(const char* name, Change change) {
  // Busy has already stored -1807 in the communication area, so the status must not be cleared on
  // this path.
  if (Busy()) return -1807;
  ClearStatus();
  std::lock_guard guard(Common().lock);
  Connection* c = Named(name);
  if (!c) return Fail(-1803);
  // This check and the change run under one lock; otherwise another thread could take the
  // connection between them.
  if (InOtherThread(*c)) return Fail(-1802, c->name);
  change(State(), c);
  return 0;
}

}  // namespace

// Server and database names are Informix identifiers: a letter or underscore, then letters,
// digits, underscores and dollar signs, at most 128 bytes. Nothing else can reach a path.
bool IsIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  // The ranges are spelled out so that the process locale cannot admit further letters.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '$'; });
}

std::string ServerFolder(const std::string& server) {
  // The name is appended to a path below, so it is checked before anything else.
  if (!IsIdentifier(server)) throw SqlError{-908, server, 0};
  // An entry "name=folder" in the setting wins over the common root. Only the first '=' separates,
  // so the folder may contain others.
  for (const std::string& entry : Split(qv::settings::Get("InformixServers"), ';')) {
    size_t eq = entry.find('=');
    if (eq != std::string::npos && Lower(entry.substr(0, eq)) == Lower(server)) return entry.substr(eq + 1);
  }
  std::string root = qv::settings::Get("InformixRoot");
  // Without a configured root the data folder of the user applies: XDG_DATA_HOME if it is set,
  // else its usual place under HOME.
  if (root.empty()) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    root = data && *data ? std::string(data) + "/quivane/informix"
                         : std::string(home ? home : "") + "/.local/share/quivane/informix";
  }
  return root + "/" + server;
}

// The login block wins over the setting. With neither, the result is empty, which IsIdentifier
// refuses later.
std::string DefaultServer() {
  std::string server = Field(State().login.InfxServer, sizeof State().login.InfxServer);
  return server.empty() ? qv::settings::Get("InformixDefaultServer") : server;
}

// Tried in order: the login block, the setting, the account the process runs as, and last a fixed
// name.
std::string ConnectUser() {
  std::string user = Field(State().login.User, sizeof State().login.User);
  if (!user.empty()) return user;
  user = qv::settings::Get("InformixDefaultUser");
  if (!user.empty()) return user;
  if (passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
  return "informix";
}

// A server with configured users accepts only those users with their password.
bool CheckUser(const std::string& server, const std::string& user, const std::string& password) {
  bool configured = false;
  for (const std::string& entry : Split(qv::settings::Get("InformixUsers"), ';')) {
    // An entry has four parts, server:user:salt:hash, the last two in hex.
    std::vector<std::string> parts = Split(entry, ':');
    if (parts.size() != 4 || Lower(parts[0]) != Lower(server)) continue;
    // Set before the user is compared, so a server that has users refuses a name that is not among
    // them. A server without entries ends with `configured` false and accepts the connection.
    configured = true;
    if (parts[1] != user) continue;
    std::vector<unsigned char> salt, expected;
    // The stored hash must have the 32 bytes of a SHA-256 result, since the comparison below reads
    // that many.
    if (!FromHex(parts[2], &salt) || !FromHex(parts[3], &expected) || expected.size() != 32) continue;
    unsigned char hash[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()), 10000, EVP_sha256(),
                          sizeof hash, hash) != 1)
      continue;
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how
    // much of the hash matched.
    bool same = CRYPTO_memcmp(hash, expected.data(), sizeof hash) == 0;
    OPENSSL_cleanse(hash, sizeof hash);
    // A mismatch goes on to the next entry, so a user listed twice can connect with either
    // password.
    if (same) return true;
  }
  return !configured;
}

// The file of a database, which must lie in its server's folder once links are resolved.
std::string DatabasePath(const std::string& server, const std::string& name) {
  if (!IsIdentifier(name)) throw SqlError{-329, "", -111};
  // Both sides are resolved before they are compared. A server folder that is itself a link still
  // matches, while a database file that links elsewhere has another parent and is refused.
  fs::path folder = Resolved(ServerFolder(server));
  // Lower-casing makes database names independent of case: "Stores" and "stores" both mean
  // stores.sqlite.
  fs::path path = Resolved(folder / (Lower(name) + ".sqlite"));
  if (path.parent_path() != folder) throw SqlError{-329, "", -111};
  return path.string();
}

// Opens a database file of the connection's server and reads its properties.
std::unique_ptr<Database> OpenDatabase(Connection& c, const std::string& name) {
  auto db = std::make_unique<Database>();
  db->name = Lower(name);
  db->path = DatabasePath(c.server, name);
  std::error_code missing;
  // A missing file is told apart from one that SQLite cannot open by the ISAM code, -111 here and
  // 0 below. Opening without SQLITE_OPEN_CREATE also keeps a mistyped name from making a new file.
  if (!fs::exists(db->path, missing)) throw SqlError{-329, "", -111};
  // A connection is current in one thread at a time, so SQLite need not lock every call.
  if (sqlite3_open_v2(db->path.c_str(), &db->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    throw SqlError{-329, "", 0};
  sqlite3_extended_result_codes(db->db, 1);
  // A locked database is retried for up to 5000 ms before SQLite reports it as busy.
  sqlite3_busy_timeout(db->db, 5000);
  // A quoted name that matches no column is an error, never a string.
  sqlite3_db_config(db->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Readers of other connections go on while one connection writes.
  Exec(db->db, "PRAGMA journal_mode = WAL");
  // The flags were written as "1" or "0" by CreateDatabase; other values, and a missing row, read
  // as false.
  db->logged = PropertyValue(db->db, "logged") == "1";
  db->ansi = PropertyValue(db->db, "ansi") == "1";
  db->dynamic = PropertyValue(db->db, "dynamic") == "1";
  db->compat = PropertyValue(db->db, "compat") == "1";
  db->codeset = PropertyValue(db->db, "codeset");
  return db;
}

void AttachDatabase(Connection& c, std::unique_ptr<Database> db) {
  // Statements and cursors belong to the old database handle and must go before it is replaced.
  // lastCursor points into the cursor map, so it is reset along with it.
  c.statements.clear();
  c.cursors.clear();
  c.lastCursor = nullptr;
  c.database = std::move(db);
  // SQLite functions are registered per database handle, so each newly attached database needs
  // them again.
  RegisterFunctions(c);
  SetConnectWarnings(c.database.get());
}

// CREATE DATABASE name [WITH [BUFFERED] LOG [MODE ANSI]]: a new file whose catalog the creator
// owns; the new database becomes the connection's database.
void CreateDatabase(Connection& c, const std::string& name, bool logged, bool ansi) {
  std::string path = DatabasePath(c.server, name);
  std::error_code ignored;
  // The file is looked for first because SQLITE_OPEN_CREATE would open an existing database
  // without complaint.
  if (fs::exists(path, ignored)) throw SqlError{-330, "", -100};
  fs::create_directories(ServerFolder(c.server), ignored);
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, and that handle still has to be
    // closed.
    sqlite3_close_v2(raw);
    throw SqlError{-330, "", 0};
  }
  Database created;
  created.db = raw;
  created.name = Lower(name);
  created.path = path;
  sqlite3_extended_result_codes(raw, 1);
  Exec(raw, "CREATE TABLE ifx_properties(name TEXT PRIMARY KEY, value TEXT)");
  auto put = [&](const char* key, const std::string& value) {
    Query q(raw, "INSERT INTO ifx_properties VALUES(?, ?)");
    q.Bind(1, key).Bind(2, value).Step();
  };
  // ANSI mode implies logging: with ansi set and logged not set, both properties become "1".
  put("logged", logged || ansi ? "1" : "0");
  put("ansi", ansi ? "1" : "0");
  put("dynamic", qv::settings::GetBool("InformixDynamicServer") ? "1" : "0");
  put("compat", "0");
  // Texts are kept in the code set of DB_LOCALE (else of the client's locale).
  const char* locale = EsqlGetEnv("DB_LOCALE");
  // The code set is recorded in the file, so later changes of either locale do not alter how the
  // stored texts are read.
  put("codeset", LocaleCodeSet(locale && *locale ? locale : EsqlGetEnv("CLIENT_LOCALE")));
  CreateCatalog(created, c.user, qv::settings::Get("InformixVersion"));
  sqlite3_close_v2(raw);
  created.db = nullptr;
  AttachDatabase(c, OpenDatabase(c, name));
}

void DropDatabase(Connection& c, const std::string& name) {
  // A connection cannot drop the database it has open; it must close it or select another first.
  if (c.database && c.database->name == Lower(name)) throw SqlError{-330, "", 0};
  std::string path = DatabasePath(c.server, name);
  std::error_code ignored;
  if (!fs::exists(path, ignored)) throw SqlError{-329, "", -111};
  // WAL mode keeps two companion files next to the database. They are removed too, so a later
  // database of the same name does not meet old ones. A file that does not exist is no error for
  // fs::remove.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
}

void CloseDatabase(Connection& c) {
  // Closing without an open database is the error -349. Otherwise the connection itself survives
  // and can select another database.
  if (!c.database) throw SqlError{-349, "", 0};
  c.statements.clear();
  c.cursors.clear();
  c.lastCursor = nullptr;
  c.database.reset();
}

// OpenDatabase runs before AttachDatabase touches the connection, so when it throws, the previous
// database, its statements and its cursors remain.
void SelectDatabase(Connection& c, const std::string& name) { AttachDatabase(c, OpenDatabase(c, name)); }

}  // namespace ifx

using namespace ifx;

IFX_API const char* EsqlGetEnv(const char* name) {
  if (!name) return nullptr;
  // EsqlConnect calls this while it already holds the lock, which works because the mutex is
  // recursive.
  std::lock_guard guard(Common().lock);
  auto& env = State().environment;
  // A value set by EsqlPutEnv hides the process variable, even when it is empty: the result is
  // then null, not the process's value. The pointer leads into the stored text, so setting the
  // same name again can invalidate it.
  if (auto it = env.find(name); it != env.end()) return it->second.empty() ? nullptr : it->second.c_str();
  return std::getenv(name);
}

IFX_API int EsqlPutEnv(const char* assignment) {
  if (!assignment) return -1;
  const char* eq = std::strchr(assignment, '=');
  if (!eq) return -1;
  std::lock_guard guard(Common().lock);
  // Splits at the first '=', so the value may contain more of them. The entry is seen by all
  // threads of this client, but the process environment is not changed.
  State().environment[std::string(assignment, eq)] = eq + 1;
  return 0;
}

// The flag lives in the shared state, so it applies to every thread.
IFX_API void EsqlEnableUnicode(void) { State().unicode = true; }

// There is one login block for all threads. A caller fills it before EsqlConnect, which copies
// what the connection needs.
IFX_API ifx_login_t* EsqlLoginBlock(void) { return &State().login; }

IFX_API int EsqlConnect(int, int, const char* target, const char* name, void*, int) {
  if (Busy()) return -1807;
  ClearStatus();
  Client& client = State();
  if (!target || !*target) return Fail(-1811);
  std::string text = target;
  std::string database, server;
  // The target is "database@server", "database" for the default server, or "@server" for a
  // connection without a database.
  size_t at = text.find('@');
  if (at == std::string::npos) {
    database = text;
    server = DefaultServer();
  } else {
    database = text.substr(0, at);
    server = text.substr(at + 1);
  }
  std::string connectionName = name && *name ? name : text;
  // Held from the check for a duplicate name until the connection is in the map, so two threads
  // cannot both add the same name.
  std::lock_guard guard(Common().lock);
  if (client.connections.count(connectionName)) return Fail(-1802, connectionName);
  // Users and folders go by the server's one name, whatever case the target gives.
  server = Lower(server);
  std::error_code error;
  if (!IsIdentifier(server) || !fs::is_directory(ServerFolder(server), error)) return Fail(-908, server);
  std::string user = ConnectUser();
  std::string password = Field(client.login.Pass, sizeof client.login.Pass);
  bool accepted = CheckUser(server, user, password);
  // The copy of the password is wiped before the result is looked at, which covers the refusal as
  // well as the success.
  OPENSSL_cleanse(password.data(), password.size());
  if (!accepted) return Fail(-951, user);
  auto c = std::make_unique<Connection>();
  c->name = connectionName;
  c->server = server;
  c->user = user;
  c->codeset = LocaleCodeSet(EsqlGetEnv("CLIENT_LOCALE"));
  c->decimalSeparator = LocaleDecimalSeparator(EsqlGetEnv("CLIENT_LOCALE"));
  // The caller may clear the login block once connected; the setting stays the connection's.
  c->delimident = std::strncmp(client.login.DelimIdent, "YES", 3) == 0;
  // The new connection is not in the map yet. If its database cannot be selected, it is destroyed
  // on return and the thread's current connection stays as it was.
  try {
    if (!database.empty()) SelectDatabase(*c, database);
  } catch (const SqlError& e) {
    return Fail(e);
  }
  // The plain pointer is taken before the move, which leaves `c` empty.
  Connection* added = c.get();
  client.connections[connectionName] = std::move(c);
  MakeCurrent(client, added);
  // Selecting a database has already set the warnings, but a target without one has not come that
  // way, and its flags must be blank.
  SetConnectWarnings(added->database.get());
  return 0;
}

IFX_API int EsqlDisconnect(int, const char* name, int, int) {
  return ChangeNamed(name, [](Client& client, Connection* c) {
    // The current pointer is cleared before the erase destroys the connection; otherwise it would
    // dangle.
    if (client.current == c) client.current = nullptr;
    client.connections.erase(c->name);
  });
}

IFX_API int EsqlDisconnectByName(const char* name) {
  if (!name || !*name) {
    ClearStatus();
    return Fail(-1803);  // a name is required here; DISCONNECT CURRENT is EsqlDisconnect's
  }
  return EsqlDisconnect(0, name, 0, 0);
}

// A nonzero `dormant` releases the named connection; zero makes it current in this thread and
// releases the one that was.
IFX_API int EsqlSetConnection(int, const char* name, int dormant) {
  return ChangeNamed(name, [dormant](Client& client, Connection* c) {
    if (dormant) MakeDormant(client, c);
    else MakeCurrent(client, c);
  });
}

namespace {

// Checks in a fixed order that decides the code reported: no connection (-1803), no database
// (-349), a database without logging (-256).
Database* TransactionDatabase() {
  Connection* c = State().current;
  if (!c) throw SqlError{-1803, "", 0};
  if (!c->database) throw SqlError{-349, "", 0};
  if (!c->database->logged) throw SqlError{-256, "", 0};
  return c->database.get();
}

int EndTransaction(const char* sql) {
  if (Busy()) return -1807;
  ClearStatus();
  try {
    Database* db = TransactionDatabase();
    if (!db->inTransaction) {
      // In an ANSI database a transaction is implicit, so ending one when none is open succeeds;
      // elsewhere it is the error -255.
      if (db->ansi) return 0;
      return Fail(-255);
    }
    Exec(db->db, sql);
    // Reached only when Exec did not throw, so a COMMIT that fails leaves the transaction marked
    // as open and the caller can still end it.
    db->inTransaction = false;
    return 0;
  } catch (const SqlError& e) {
    return Fail(e);
  }
}

}  // namespace

IFX_API int EsqlCommitWork(void) { return EndTransaction("COMMIT"); }
IFX_API int EsqlRollbackWork(void) { return EndTransaction("ROLLBACK"); }

IFX_API int EsqlBeginWork(int) {
  if (Busy()) return -1807;
  ClearStatus();
  try {
    Database* db = TransactionDatabase();
    // Transactions do not nest: a second BEGIN is refused here with -535 before SQLite sees it.
    if (db->inTransaction) return Fail(-535);
    Exec(db->db, "BEGIN");
    db->inTransaction = true;
    return 0;
  } catch (const SqlError& e) {
    return Fail(e);
  }
}

IFX_API int EsqlListDatabases(int* count, char** names, int maxNames, char* buffer, int size) {
  ClearStatus();
  if (count) *count = 0;
  Connection* c = State().current;
  // Without a current connection the databases of the default server are listed.
  std::string server = c ? c->server : Lower(DefaultServer());
  if (!IsIdentifier(server)) return Fail(-908, server);
  std::error_code error;
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(ServerFolder(server), error))
    if (entry.path().extension() == ".sqlite") found.push_back(entry.path().stem().string());
  // When the folder cannot be read, the iterator starts at its end and the loop above runs zero
  // times; the error is therefore reported here.
  if (error) return Fail(-908, server);
  // A directory is read in no particular order, so the names are sorted to give a stable list.
  std::sort(found.begin(), found.end());
  int used = 0, n = 0;
  for (const std::string& name : found) {
    // Names are packed one after another with their terminators, and the first that does not fit
    // ends the list. With size 12, "alpha" takes 6 bytes and "stores" would need 6 + 7 = 13, so
    // the count is 1.
    if (n >= maxNames || used + int(name.size()) + 1 > size) break;
    std::memcpy(buffer + used, name.c_str(), name.size() + 1);
    names[n++] = buffer + used;
    used += int(name.size()) + 1;
  }
  if (count) *count = n;
  return 0;
}
