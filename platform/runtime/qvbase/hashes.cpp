// Hash tables of records keyed by a text the caller's callback finds in each record, and the
// escaping of SQL string literals.
#include <cstring>

#include "qvbase.h"
#include "qvbase_db.h"

// Keeps each record's node in two chains: one per bucket for searches by key, and one across the
// table in insertion order for walking and destroying. Nodes and the bucket array come from the
// caller's pool, while the records stay the caller's and are not freed here. The search and the
// walk each keep one position inside the table, so starting a second search ends the first. A
// separate function doubles the quotes in SQL literals.
struct QvHashNode {
  QvHashNode* nextInBucket;
  QvHashNode* nextInserted;
  void* record;
};

struct QvHash {
  HANDLE pool;
  UINT bucketCount;
  bool exact;
  QvHashKey key;
  QvHashNode** buckets;
  QvHashNode* first;
  QvHashNode* last;
  QvHashNode* found;  // the position of HashFindFirst/HashFindNext
  // Borrowed from HashFindFirst and read again by HashFindNext, so the caller's text must stay
  // alive and unchanged between them.
  const WCHAR* findKey;
  QvHashNode* walked;  // the position of HashIterFirst/HashIterNext
};

namespace {

// Only A to Z are folded; other letters, such as accented ones, still differ by case.
WCHAR Folded(WCHAR c, bool exact) { return !exact && c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c; }

// Folds as SameKey does, so that keys which compare equal land in the same bucket. A null key
// shares the bucket of the empty text, but SameKey keeps the two apart.
UINT BucketOf(const QvHash* hash, const WCHAR* key) {
  UINT32 value = 2166136261u;
  for (; key && *key; ++key) value = (value ^ Folded(*key, hash->exact)) * 16777619u;
  return value % hash->bucketCount;
}

bool SameKey(const QvHash* hash, const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return a == b;
  for (; *a && Folded(*a, hash->exact) == Folded(*b, hash->exact); ++a, ++b) {
  }
  // Comparing where the loop stopped also covers the terminators, so "ab" does not match "abc".
  return Folded(*a, hash->exact) == Folded(*b, hash->exact);
}

QvHashNode* NextWithKey(const QvHash* hash, QvHashNode* node) {
  while (node && !SameKey(hash, hash->key(node->record), hash->findKey)) node = node->nextInBucket;
  return node;
}

}  // namespace

extern "C" {

QvHash* WINAPI HashCreate(UINT buckets, HANDLE pool, UINT flags, QvHashKey key) {
  if (buckets == 0 || !key) return nullptr;
  auto* hash = static_cast<QvHash*>(HeapAllocIn(pool, 0, sizeof(QvHash)));
  if (!hash) return nullptr;
  // The pool's zero-filled blocks provide the empty buckets and the null chain ends and positions
  // that the other functions test for.
  hash->buckets = static_cast<QvHashNode**>(HeapAllocIn(pool, 0, buckets * sizeof(QvHashNode*)));
  if (!hash->buckets) {
    HeapFreeIn(pool, hash);
    return nullptr;
  }
  hash->pool = pool;
  hash->bucketCount = buckets;
  hash->exact = flags & 1;
  hash->key = key;
  return hash;
}

BOOL WINAPI HashInsert(QvHash* hash, void* record) {
  if (!hash) return FALSE;
  auto* node = static_cast<QvHashNode*>(HeapAllocIn(hash->pool, 0, sizeof(QvHashNode)));
  if (!node) return FALSE;
  node->record = record;
  // Appending at the bucket's end makes records with equal keys come back in insertion order. The
  // key is computed again during searches, so it must not change while the record is in the table.
  QvHashNode** slot = &hash->buckets[BucketOf(hash, hash->key(record))];
  while (*slot) slot = &(*slot)->nextInBucket;
  *slot = node;
  (hash->last ? hash->last->nextInserted : hash->first) = node;
  hash->last = node;
  return TRUE;
}

void* WINAPI HashFindFirst(QvHash* hash, const WCHAR* key) {
  if (!hash) return nullptr;
  hash->findKey = key;
  hash->found = NextWithKey(hash, hash->buckets[BucketOf(hash, key)]);
  return hash->found ? hash->found->record : nullptr;
}

void* WINAPI HashFindNext(QvHash* hash) {
  if (!hash || !hash->found) return nullptr;
  hash->found = NextWithKey(hash, hash->found->nextInBucket);
  return hash->found ? hash->found->record : nullptr;
}

void* WINAPI HashIterFirst(QvHash* hash) {
  if (!hash) return nullptr;
  hash->walked = hash->first;
  return hash->walked ? hash->walked->record : nullptr;
}

void* WINAPI HashIterNext(QvHash* hash) {
  if (!hash || !hash->walked) return nullptr;
  hash->walked = hash->walked->nextInserted;
  return hash->walked ? hash->walked->record : nullptr;
}

void WINAPI HashDestroy(QvHash* hash) {
  if (!hash) return;
  for (QvHashNode* node = hash->first; node;) {
    // The link is read before its node is freed.
    QvHashNode* next = node->nextInserted;
    HeapFreeIn(hash->pool, node);
    node = next;
  }
  HeapFreeIn(hash->pool, hash->buckets);
  HeapFreeIn(hash->pool, hash);
}

WCHAR* WINAPI EscapeSqlLiteral(HANDLE pool, UINT64 tag, const WCHAR* text) {
  if (!text) return nullptr;
  size_t length = 0, quotes = 0;
  for (; text[length]; ++length) quotes += text[length] == u'\'';
  // One extra unit per quote and one for the terminator: O'Brien needs 7 + 1 + 1 = 9.
  auto* copy = static_cast<WCHAR*>(HeapAllocIn(pool, tag, (length + quotes + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  WCHAR* out = copy;
  for (const WCHAR* c = text; *c; ++c) {
    *out++ = *c;
    if (*c == u'\'') *out++ = u'\'';
  }
  *out = 0;
  return copy;
}

}  // extern "C"
