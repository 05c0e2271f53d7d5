// Smart large objects: rows of a hidden table of the database, named by a 72-byte handle and
// read or written through descriptors.
#include <cstring>
#include <map>

#include "client.h"

struct ifx_lo_stat_t {
  int64_t size;
};
struct ifx_lo_create_spec_t {
  int flags;
};

namespace ifx {
namespace {

constexpr char kMagic[8] = {'Q', 'V', 'I', 'F', 'X', 'L', 'O', 1};

using Descriptor = LargeObject;

// Descriptors are shared by the threads of the process.
std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(Common().lock); }

std::map<int, Descriptor>& Descriptors() { return Common().largeObjects; }

void WriteHandle(ifx_lo_t* handle, int64_t id) {
  std::memset(handle, 0, sizeof *handle);
  std::memcpy(handle->data, kMagic, sizeof kMagic);
  std::memcpy(handle->data + 8, &id, sizeof id);
}

bool ReadHandle(const ifx_lo_t* handle, int64_t* id) {
  if (std::memcmp(handle->data, kMagic, sizeof kMagic) != 0) return false;
  std::memcpy(id, handle->data + 8, sizeof *id);
  return true;
}

int NewDescriptor(Database* db, int64_t id, int mode) {
  int fd = Common().nextDescriptor++;
  Descriptors()[fd] = Descriptor{db, id, mode};
  return fd;
}

// The connections run without SQLite's own lock: a descriptor's database is used by the thread
// its connection is current in, or under the process lock while the connection is dormant (no
// thread can make it current meanwhile), never beside a thread that works on it.
bool InUseElsewhere(const Descriptor& d) {
  for (const auto& [name, c] : Common().connections)
    if (c->database.get() == d.db) return InOtherThread(*c);
  return true;
}

// A descriptor this thread may use (the process lock held), else null.
Descriptor* Find(int fd) {
  auto it = Descriptors().find(fd);
  return it == Descriptors().end() || InUseElsewhere(it->second) ? nullptr : &it->second;
}

// The descriptor of a read or write call, or null with the error set.
Descriptor* Transfer(int fd, const void* buffer, int length, int* error) {
  if (error) *error = 0;
  Descriptor* d = Find(fd);
  if (!d || !buffer || length < 0) {
    if (error) *error = -9810;
    return nullptr;
  }
  return d;
}

Database* CurrentDatabase() {
  Connection* c = State().current;
  return c && c->database ? c->database.get() : nullptr;
}

std::string Bytes(Descriptor& d) {
  Query q(d.db->db, "SELECT data FROM ifx_lo WHERE id = ?");
  q.Bind(1, d.id);
  if (!q.Step()) return {};
  const void* data = sqlite3_column_blob(q.stmt, 0);
  return std::string(static_cast<const char*>(data ? data : ""), size_t(sqlite3_column_bytes(q.stmt, 0)));
}

}  // namespace

void CloseLargeObjects(Database& db) {
  auto lock = Lock();
  for (auto it = Descriptors().begin(); it != Descriptors().end();)
    it = it->second.db == &db ? Descriptors().erase(it) : std::next(it);
}

}  // namespace ifx

using namespace ifx;

IFX_API int ifx_lo_def_create_spec(ifx_lo_create_spec_t** out) {
  if (!out) return -1;
  *out = new ifx_lo_create_spec_t{0};
  return 0;
}

IFX_API int EsqlLoSpecFree(ifx_lo_create_spec_t* options) {
  delete options;
  return 0;
}

IFX_API int ifx_lo_create(ifx_lo_create_spec_t* options, int mode, ifx_lo_t* handle, int* error) {
  auto lock = Lock();
  Database* db = CurrentDatabase();
  if (error) *error = 0;
  if (!options || !handle || !db) {
    if (error) *error = db ? -9810 : -349;
    return -1;
  }
  try {
    Query q(db->db, "INSERT INTO ifx_lo(data) VALUES (zeroblob(0))");
    q.Step();
  } catch (const SqlError& e) {
    if (error) *error = e.code;
    return -1;
  }
  int64_t id = sqlite3_last_insert_rowid(db->db);
  WriteHandle(handle, id);
  return NewDescriptor(db, id, mode);
}

IFX_API int EsqlLoOpen(ifx_lo_t* handle, int mode, int* error) {
  auto lock = Lock();
  Database* db = CurrentDatabase();
  int64_t id;
  if (error) *error = 0;
  if (!db || !handle || !ReadHandle(handle, &id)) {
    if (error) *error = -9810;
    return -1;
  }
  Query q(db->db, "SELECT 1 FROM ifx_lo WHERE id = ?");
  q.Bind(1, id);
  if (!q.Step()) {
    if (error) *error = -9810;
    return -1;
  }
  return NewDescriptor(db, id, mode);
}

IFX_API int EsqlLoClose(int fd) {
  auto lock = Lock();
  return Descriptors().erase(fd) ? 0 : -1;
}

IFX_API int ifx_lo_write(int fd, const char* buffer, int length, int* error) {
  auto lock = Lock();
  Descriptor* d = Transfer(fd, buffer, length, error);
  if (!d) return -1;
  std::string data = Bytes(*d);
  if (int64_t(data.size()) < d->position + length) data.resize(size_t(d->position + length));
  std::memcpy(data.data() + d->position, buffer, size_t(length));
  Query q(d->db->db, "UPDATE ifx_lo SET data = ? WHERE id = ?");
  sqlite3_bind_blob(q.stmt, 1, data.data(), int(data.size()), SQLITE_TRANSIENT);
  q.Bind(2, d->id);
  q.Step();
  d->position += length;
  return length;
}

IFX_API int ifx_lo_read(int fd, char* buffer, int length, int* error) {
  auto lock = Lock();
  Descriptor* d = Transfer(fd, buffer, length, error);
  if (!d) return -1;
  std::string data = Bytes(*d);
  int64_t available = std::max<int64_t>(0, int64_t(data.size()) - d->position);
  int n = int(std::min<int64_t>(available, length));
  std::memcpy(buffer, data.data() + d->position, size_t(n));
  d->position += n;
  return n;
}

IFX_API int ifx_lo_stat(int fd, ifx_lo_stat_t** stat) {
  auto lock = Lock();
  Descriptor* d = Find(fd);
  if (!d || !stat) return -1;
  *stat = new ifx_lo_stat_t{int64_t(Bytes(*d).size())};
  return 0;
}

IFX_API int ifx_lo_stat_size(ifx_lo_stat_t* stat, ifx_int8_t* size) {
  if (!stat || !size) return -1;
  size->value = stat->size;
  return 0;
}

IFX_API int EsqlLoStatFree(ifx_lo_stat_t* stat) {
  delete stat;
  return 0;
}

IFX_API int ifx_int8tolong(const ifx_int8_t* value, int32_t* out) {
  if (!value || !out) return -1;
  if (value->value > INT32_MAX || value->value < -INT32_MAX) return -1200;
  *out = int32_t(value->value);
  return 0;
}

// The object is dropped from the storage: its creator knows that no row holds it.
IFX_API int ifx_lo_release(ifx_lo_t* handle) {
  auto lock = Lock();
  Database* db = CurrentDatabase();
  int64_t id;
  if (!db || !handle || !ReadHandle(handle, &id)) return -1;
  for (auto it = Descriptors().begin(); it != Descriptors().end();)
    it = it->second.db == db && it->second.id == id ? Descriptors().erase(it) : std::next(it);
  Query q(db->db, "DELETE FROM ifx_lo WHERE id = ?");
  q.Bind(1, id).Step();
  return sqlite3_changes(db->db) == 1 ? 0 : -1;
}
