// Type tables and the type requests.
#include "types.h"

#include <algorithm>
#include <cstdio>

#include "session.h"

namespace {

// Columns follow TypeRow: LowerName, TypeId, HostType, MaxLength, DefaultLength, ColumnType.
// Lookups take the first matching row, so row order decides wherever a value repeats: host type 4
// stands in the rows of types 2 and 9 and resolves to 2, host type 2 resolves to 15. Column types
// are unique here. TYPE_TIME and TYPE_INTERVAL have no row, so the functions below handle them by
// hand.
const TypeRow kTypeTable[] = {
    {20, 1, 1, 32511, 10, 0}, {21, 2, 4, 32, 16, 5},      {22, 3, 5, 0, 0, 2},      {23, 4, 6, 0, 0, 1},
    {32, 13, 21, 0, 0, 4},    {33, 14, 3, 0, 0, 3},       {24, 5, 7, 0, 0, 7},      {26, 7, 9, 0, 0, 10},
    {28, 9, 4, 32, 16, 8},    {29, 10, 1, 32511, 10, 15}, {34, 15, 2, 255, 10, 13}, {30, 11, 2, 255, 10, 16},
    {31, 12, 5, 0, 0, 6},     {35, 16, 15, 0, 0, 11},     {37, 18, 2, 2048, 0, 43}, {38, 19, 16, 0, 0, 45},
    {41, 39, 15, 0, 0, 91},   {42, 40, 15, 0, 0, 92},     {43, 45, 23, 0, 0, 17},   {44, 46, 23, 0, 0, 18},
    {36, 17, 14, 0, 0, 12},
};
static_assert(std::size(kTypeTable) == 21);

// Searched by name in TypeNameToHostType and nowhere else. FindTypeRow doesn't see these rows, so
// ids such as 47 or 55 count as unknown in lookups by type id.
const TypeRow kTypeAliasTable[] = {
    {51, 47, 4, 32, 16, 5}, {52, 48, 4, 32, 16, 5},    {54, 50, 5, 0, 0, 2},
    {53, 49, 21, 0, 0, 4},  {56, 55, 1, 32511, 10, 0},
};

// Returns a pointer into the static table, so the row needs no release and stays valid; null means
// no match.
template <typename Match>
const TypeRow* FirstRow(Match match) {
  auto row = std::find_if(std::begin(kTypeTable), std::end(kTypeTable), match);
  return row == std::end(kTypeTable) ? nullptr : row;
}

LONG TypeIdArgument(const RequestBlock* request) { return static_cast<LONG>(request->IntArgument); }

void Answer(RequestBlock* request, LONG value) { request->ResultValue = value; }

// Loads the row's name from the string table at every call and compares it without regard to case,
// so a search by name costs one string load per row visited.
bool NameIs(const TypeRow& row, const WCHAR* name) {
  WCHAR text[64];
  LoadText(UINT(row.TypeId), text, 64);
  return _wcsicmp(text, name) == 0;
}

// `buffer` must already be terminated if `at` may reach `capacity`, since then nothing is written
// and its length is still measured. Otherwise the text is cut to fit with its terminator: capacity
// 10 and at 7 leave room for two characters. The result is the length of the whole buffer, ready
// to be the next `at`.
int Append(WCHAR* buffer, int capacity, int at, const WCHAR* text) {
  if (at < capacity) lstrcpynW(buffer + at, text, capacity - at);
  return lstrlenW(buffer);
}

}  // namespace

const TypeRow* FindTypeRow(LONG typeId) {
  return FirstRow([typeId](const TypeRow& row) { return row.TypeId == typeId; });
}

LONG ColtypeToTypeIdOf(LONG columnType) {
  // No row carries column type 14, so without this line it would come back as 0, the answer for an
  // unknown type.
  if (columnType == 14) return TYPE_INTERVAL;
  const TypeRow* row = FirstRow([columnType](const TypeRow& r) { return r.ColumnType == columnType; });
  return row ? row->TypeId : 0;
}

// Not reversible for each type: TYPE_INTERVAL gives host type 1, but HostTypeToTypeIdOf(1) finds
// the first row with that host type and gives type 1.
LONG TypeIdToHostTypeOf(LONG typeId) {
  if (typeId == TYPE_TIME) return 8;
  if (typeId == TYPE_INTERVAL) return 1;
  const TypeRow* row = FindTypeRow(typeId);
  return row ? row->HostType : 0;
}

LONG HostTypeToTypeIdOf(LONG hostType) {
  const TypeRow* row = FirstRow([hostType](const TypeRow& r) { return r.HostType == hostType; });
  return row ? row->TypeId : 0;
}

void TypeNameToHostType(const WCHAR* name, LONG* hostType, LONG* length) {
  *hostType = -1;
  if (!name) return;
  const TypeRow* row = FirstRow([name](const TypeRow& r) { return NameIs(r, name); });
  if (!row) {
    // The aliases are tried after the main table fails, so a name present in both takes its values
    // from the main table.
    auto alias = std::find_if(std::begin(kTypeAliasTable), std::end(kTypeAliasTable),
                              [name](const TypeRow& r) { return NameIs(r, name); });
    if (alias != std::end(kTypeAliasTable)) row = alias;
  }
  if (!row) return;
  *hostType = row->HostType;
  *length = row->DefaultLength;
}

void ColtypeToTypeId(RequestBlock* request) { Answer(request, ColtypeToTypeIdOf(TypeIdArgument(request))); }
void TypeIdToHostType(RequestBlock* request) { Answer(request, TypeIdToHostTypeOf(TypeIdArgument(request))); }

// 0 has two meanings for the caller: the type is unknown to the table, or its row sets no maximum.
// Type 4, for example, has a row and still answers 0.
void TypeMaxLength(RequestBlock* request) {
  const TypeRow* row = FindTypeRow(TypeIdArgument(request));
  Answer(request, row ? row->MaxLength : 0);
}

void TypeDefaultLength(RequestBlock* request) {
  const TypeRow* row = FindTypeRow(TypeIdArgument(request));
  Answer(request, row ? row->DefaultLength : 0);
}

// Builds the type's name plus its length suffix and answers with the address of the text.
// ResultValue is cleared first, so a missing buffer or an unknown type leaves 0.
void TypeText(RequestBlock* request) {
  request->ResultValue = 0;
  LONG typeId = TypeIdArgument(request);
  auto* out = static_cast<WCHAR*>(request->ThirdArgument);
  // A buffer passed in ThirdArgument must hold at least 64 characters, as its size isn't passed
  // along. Without one the text goes into the session's statement buffer and replaces what was
  // there.
  int capacity = 64;
  if (!out) {
    if (!(out = StatementBufferOf(request))) return;
    capacity = request->Session->StatementCapacity;
  }
  const TypeRow* row = FindTypeRow(typeId);
  int at = 0;
  if (typeId == TYPE_TIME) at = Append(out, capacity, 0, u"DATETIME HOUR TO FRACTION(5)");
  else if (typeId == TYPE_INTERVAL) at = Append(out, capacity, 0, u"INTERVAL DAY(3) to DAY");
  else if (row) at = LoadText(UINT(row->TypeId), out, std::min(capacity, 19));
  else return;
  WORD length = 0, scale = 0;
  // SecondArgument packs two 16-bit values: the length in its first two bytes, the scale in the
  // next two. On little-endian Windows 0x0002000A means length 10 and scale 2, which for type 2
  // gives the suffix "(10,2)".
  std::memcpy(&length, &request->SecondArgument, 2);
  std::memcpy(&scale, reinterpret_cast<const char*>(&request->SecondArgument) + 2, 2);
  WCHAR suffix[48] = {};
  // The suffix depends on the type id alone, not on the lengths in the table. Types not named here
  // get an empty suffix, and Append then adds nothing.
  if (typeId == 1 || typeId == 10 || typeId == 11 || typeId == 15) swprintf(suffix, 48, u"(%i)", int(length));
  else if (typeId == 2 || typeId == 9) swprintf(suffix, 48, u"(%i,%i)", int(length), int(scale));
  else if (typeId == 7) lstrcpyW(suffix, u" YEAR TO FRACTION(5)");
  else if (typeId == 12) lstrcpyW(suffix, u"(1)");
  Append(out, capacity, at, suffix);
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(out));
}

// The text is put together in a local char array and widened at the end. kNoDate in Year and
// kNoTime in Hour mark a missing half, and these two tests decide which parts and which closing
// qualifier are written.
void FormatDateTimeLiteral(const DateTimeValue& value, WCHAR* buffer, int capacity) {
  char text[96];
  int at = std::snprintf(text, sizeof text, "DATETIME (");
  bool date = value.Year != kNoDate, time = value.Hour != kNoTime;
  // Year counts from 1900 and Month from 0, while Day is used as it is: Year 124, Month 0, Day 5
  // gives 2024-01-05.
  if (date)
    at += std::snprintf(text + at, sizeof text - at, "%04u-%.2u-%.2u", unsigned(value.Year + 1900),
                        unsigned(value.Month + 1), unsigned(value.Day));
  if (time) {
    char fraction[24];
    std::snprintf(fraction, sizeof fraction, "%.5lu", static_cast<unsigned long>(ULONG(value.Fraction) / 100));
    fraction[5] = 0;
    at += std::snprintf(text + at, sizeof text - at, "%s%.2u:%.2u:%.2u.%s", date ? " " : "", unsigned(value.Hour),
                        unsigned(value.Minute), unsigned(value.Second), fraction);
  }
  // The qualifier has to name the same fields as the text before it, so it is chosen by the same
  // two flags.
  if (date && time) std::snprintf(text + at, sizeof text - at, ") YEAR TO FRACTION(5)");
  else if (date) std::snprintf(text + at, sizeof text - at, ") YEAR TO DAY");
  else if (time) std::snprintf(text + at, sizeof text - at, ") HOUR TO FRACTION(5)");
  int i = 0;
  // Plain widening works because the text is pure ASCII. `capacity` must be at least 1, as the
  // terminator is written in any case; a longer literal is cut.
  for (; text[i] && i < capacity - 1; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  buffer[i] = 0;
}

void DateTimeLiteral(RequestBlock* request) {
  WCHAR* buffer = StatementBufferOf(request);
  auto* value = reinterpret_cast<const DateTimeValue*>(static_cast<intptr_t>(request->SecondArgument));
  // With no buffer or no value the request is left as it came, ReturnCode and ResultValue
  // included.
  if (!buffer || !value) return;
  FormatDateTimeLiteral(*value, buffer, request->Session->StatementCapacity);
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(buffer));
  request->ReturnCode = 0;
}

// Answers with a list of TypeEntry records allocated through the request. An entry whose
// allocation fails is left out and the rest still follow.
void ListTypes(RequestBlock* request) {
  QvList* list = ListCreate();
  bool notDynamic = request->Session && (request->Session->SessionFlags & SESSION_NOT_DYNAMIC);
  auto add = [&](LONG nameId, LONG typeId, LONG hostType, LONG hasLength, LONG hasScale) {
    auto* entry = static_cast<TypeEntry*>(RequestAlloc(request, sizeof(TypeEntry)));
    if (!entry) return;
    LoadText(UINT(nameId), entry->Name, 129);
    entry->TypeId = typeId;
    entry->HostType = hostType;
    entry->HasLength = hasLength;
    entry->HasScale = hasScale;
    ListAppend(list, entry);
  };
  for (const TypeRow& row : kTypeTable) {
    // Leaves out six of the 21 rows: types 11, 15 and 18 with host type 2, and 16, 39 and 40 with
    // host type 15. A request without a session gets the full list.
    if (notDynamic && (row.HostType == 15 || row.HostType == 2)) continue;
    // HasLength follows the default length, not the maximum: type 18 has a maximum of 2048 but
    // default 0, and so is listed without a length.
    add(row.TypeId, row.TypeId, row.HostType, row.DefaultLength ? 1 : 0, row.HostType == 4 ? 1 : 0);
  }
  // These two have no table row and are added last, whatever the session flags say.
  add(TYPE_INTERVAL, TYPE_INTERVAL, 1, 0, 0);
  add(TYPE_TIME, TYPE_TIME, 8, 0, 0);
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(list));
}

namespace {

// A value set of the type boxes: type ids FirstType..LastType, texts from string FirstText on.
struct TypeComboSet {
  LONG FirstType, LastType, FirstText;
};
// A value's text id is FirstText plus its distance from FirstType: 14 lies in the second set and
// gives 32 + 1 = 33. The ranges don't overlap, so a value belongs to one set at most.
const TypeComboSet kTypeComboTable[] = {{1, 12, 20}, {13, 14, 32}, {15, 17, 34}};
const int kTypeComboItems[] = {6601, 6606, 6611, 6616, 6621, 6626, 6631, 6636, 6111};

// Which of the three sets a request consults. Setting a value looks into the last set on the
// server kind alone; listing and reading the box also need compatibility mode off.
struct OfferedSets {
  bool set[3];
};

// Without a session just the first set, types 1 to 12, is offered.
OfferedSets Offered(const RequestBlock* request, bool settingValue) {
  const SessionBlock* session = request->Session;
  bool modern = session && session->CompatMode == 0;
  bool server = session && session->ServerKind != 0;
  return {{true, modern, settingValue ? server : modern && server}};
}

// Accepts only the listed item ids, so a request naming another control gets null and its caller
// stops. The id travels as a number inside the pointer FifthArgument.
HWND TypeComboBox(const RequestBlock* request) {
  int item = static_cast<int>(reinterpret_cast<intptr_t>(request->FifthArgument));
  if (std::find(std::begin(kTypeComboItems), std::end(kTypeComboItems), item) == std::end(kTypeComboItems))
    return nullptr;
  return GetDlgItem(reinterpret_cast<HWND>(static_cast<intptr_t>(request->SecondArgument)), item);
}

// Calls visit(type id, text id) for each value of the offered sets in order until it answers true.
template <typename Visit>
void EachComboValue(const OfferedSets& offered, Visit visit) {
  for (int s = 0; s < 3; ++s) {
    if (!offered.set[s]) continue;
    const TypeComboSet& set = kTypeComboTable[s];
    for (LONG value = set.FirstType; value <= set.LastType; ++value)
      if (visit(value, UINT(set.FirstText + (value - set.FirstType)))) return;
  }
}

}  // namespace

void ComboFill(RequestBlock* request) {
  HWND box = TypeComboBox(request);
  if (!box) return;
  WCHAR* buffer = StatementBufferOf(request);
  if (!buffer) return;
  // The statement buffer is scratch space here: each text overwrites the one before, and the
  // buffer's earlier content is lost. Answering false keeps the walk going through every offered
  // value.
  EachComboValue(Offered(request, false), [&](LONG, UINT text) {
    LoadText(text, buffer, 38);
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(buffer));
    return false;
  });
}

void ComboSetValue(RequestBlock* request) {
  HWND box = TypeComboBox(request);
  if (!box) return;
  LONG wanted = TypeIdArgument(request);
  EachComboValue(Offered(request, true), [&](LONG value, UINT text) {
    if (value != wanted) return false;
    WCHAR name[64];
    LoadText(text, name, 64);
    // Start index -1 searches the list from its top. If the text isn't in the box the selection
    // stays as it was, and the walk still ends because the wanted value has been met.
    LRESULT index = SendMessageW(box, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(name));
    if (index != CB_ERR) SendMessageW(box, CB_SETCURSEL, WPARAM(index), 0);
    return true;
  });
}

void ComboGetValue(RequestBlock* request) {
  request->ResultValue = 0;
  HWND box = TypeComboBox(request);
  if (!box) return;
  LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return;
  // A longer text cannot be one of the type texts; reading it would overrun the buffer.
  LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(index), 0);
  if (length < 0 || length > 55) return;
  WCHAR selected[56] = {};
  SendMessageW(box, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(selected));
  // The box stores texts only, so the id is found by comparing the selection with the texts of the
  // sets ComboFill offers. A text that matches none leaves ResultValue at 0.
  EachComboValue(Offered(request, false), [&](LONG value, UINT text) {
    WCHAR name[64];
    LoadText(text, name, 64);
    if (_wcsicmp(name, selected) != 0) return false;
    Answer(request, value);
    return true;
  });
}
