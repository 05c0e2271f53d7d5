// The ESQL/C client library (isqlt15a.dll): the published structures as their callers lay them out
// and the entry points of the Esql family, the smart large-object calls and the GLS helpers.
// Each Informix database is an SQLite file in its server's folder with an emulated system catalog.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(QV_INFORMIX_BUILD)
#define IFX_API extern "C" __attribute__((visibility("default")))
#else
#define IFX_API extern "C"
#endif

// ---- SQL communication area -------------------------------------------------------------------
struct ifx_sqlca_t {
  int32_t sqlcode;   // 0 ok, 100 no more rows, negative: error
  char sqlerrm[72];  // the "%s" parameter of the message template
  char sqlerrp[8];
  int64_t sqlerrd[6];  // 0 estimated rows, 1 serial value / ISAM code, 2 rows processed
  char sqlwarn[8];     // sqlwarn0 'W' when any other flag is set; 1..7 as documented
  char sqlstate[6];
};
static_assert(offsetof(ifx_sqlca_t, sqlerrm) == 4);
static_assert(offsetof(ifx_sqlca_t, sqlerrd) == 88);
static_assert(offsetof(ifx_sqlca_t, sqlwarn) == 136);
static_assert(sizeof(ifx_sqlca_t) == 152);

// ---- login block (narrow texts, each NUL-terminated inside its field) --------------------------
struct ifx_login_t {
  char InfxServer[19];  // @0
  char DbPath[129];     // @19   INET_DBPATH
  char reserved1[984];
  char DelimIdent[4];  // @1132 "YES" / "NO"
  char Host[19];       // @1136
  char User[19];       // @1155
  char Pass[19];       // @1174
  char reserved2[2];
  char Service[19];   // @1195 INET_SERVICE
  char Protocol[19];  // @1214 INET_PROTOCOL
  char reserved3[1167];
};
static_assert(offsetof(ifx_login_t, DbPath) == 19);
static_assert(offsetof(ifx_login_t, DelimIdent) == 1132);
static_assert(offsetof(ifx_login_t, Host) == 1136);
static_assert(offsetof(ifx_login_t, User) == 1155);
static_assert(offsetof(ifx_login_t, Pass) == 1174);
static_assert(offsetof(ifx_login_t, Service) == 1195);
static_assert(offsetof(ifx_login_t, Protocol) == 1214);
static_assert(sizeof(ifx_login_t) == 2400);

// ---- descriptors -----------------------------------------------------------------------------
struct ifx_sqlvar_t {
  int16_t sqltype;  // SQL type (0-45) or client C type (100-120)
  int32_t sqllen;
  char* sqldata;
  int16_t* sqlind;  // -1 NULL; the value's length after a truncation
  char* sqlname;
  char* sqlformat;
  int16_t sqlitype;
  int16_t sqlilen;
  char* sqlidata;
  int32_t sqlxid;     // extended type id (BOOLEAN 5, BLOB 10, CLOB 11, LVARCHAR 1)
  char* sqltypename;  // "blob" / "clob" for a smart large-object input
  int16_t sqltypelen;
  int16_t sqlownerlen;
  int16_t sqlsourcetype;
  char* sqlownername;
  int32_t sqlsourceid;
  char* sqlilongdata;
  int32_t sqlflags;
  void* sqlreserved;
};
static_assert(offsetof(ifx_sqlvar_t, sqllen) == 4);
static_assert(offsetof(ifx_sqlvar_t, sqldata) == 8);
static_assert(offsetof(ifx_sqlvar_t, sqlind) == 16);
static_assert(offsetof(ifx_sqlvar_t, sqlname) == 24);
static_assert(sizeof(ifx_sqlvar_t) == 120);

// A descriptor area: the count and the array, nothing more (callers build their own).
struct ifx_sqlda_t {
  int16_t sqld;
  ifx_sqlvar_t* sqlvar;
};
static_assert(sizeof(ifx_sqlda_t) == 16);

// ---- value forms ------------------------------------------------------------------------------
struct dec_t {
  int16_t dec_exp;    // base-100 exponent
  int16_t dec_pos;    // 1 positive, 0 negative, -1 NULL
  int16_t dec_ndgts;  // significant base-100 digits
  char dec_dgts[16];  // base-100 digits, most significant first
};
static_assert(sizeof(dec_t) == 22);

struct dtime_t {
  int16_t dt_qual;
  dec_t dt_dec;  // the fields' decimal digits, the point before the fraction
};
static_assert(sizeof(dtime_t) == 24);

struct intrvl_t {
  int16_t in_qual;
  dec_t in_dec;
};
static_assert(sizeof(intrvl_t) == 24);

// Qualifier: (digits << 8) | (start << 4) | end; YEAR 0, MONTH 2, DAY 4, HOUR 6, MINUTE 8,
// SECOND 10, FRACTION(n) 10 + n as an end unit (FRACTION as a start unit is 12).
enum : int {
  TU_YEAR = 0,
  TU_MONTH = 2,
  TU_DAY = 4,
  TU_HOUR = 6,
  TU_MINUTE = 8,
  TU_SECOND = 10,
  TU_F1 = 11,
  TU_FRAC = 12,
  TU_F5 = 15
};
constexpr int TU_ENCODE(int digits, int start, int end) { return (digits << 8) | (start << 4) | end; }
constexpr int TU_START(int q) { return (q >> 4) & 0xf; }
constexpr int TU_END(int q) { return q & 0xf; }
constexpr int TU_LEN(int q) { return (q >> 8) & 0xff; }
static_assert(TU_ENCODE(19, TU_YEAR, TU_F5) == 4879);
static_assert(TU_ENCODE(11, TU_HOUR, TU_F5) == 2927);

struct ifx_int8_t {
  int64_t value;
};
static_assert(sizeof(ifx_int8_t) == 8);

// Simple large objects (BYTE, TEXT) in memory.
struct ifx_loc_t {
  int16_t loc_loctype;  // 1 in memory
  char* loc_buffer;
  int32_t loc_bufsize;
  int32_t loc_mflags;
  int32_t loc_indicator;  // -1 NULL; the needed size after -451
  int32_t loc_type;       // 11 BYTE, 12 TEXT
  int32_t loc_size;       // bytes held (-1 on select: unknown)
  int32_t loc_status;
  int32_t loc_xfercount;
};
static_assert(offsetof(ifx_loc_t, loc_buffer) == 8);
static_assert(sizeof(ifx_loc_t) == 48);

// Smart large-object handle: 72 opaque bytes as the column holds them.
struct ifx_lo_t {
  char data[72];
};
static_assert(sizeof(ifx_lo_t) == 72);
struct ifx_lo_stat_t;
struct ifx_lo_create_spec_t;

// Where a fetch goes: {value, direction, 0, 0}; direction 1 next, 2 prior, 3 first, 4 last.
struct ifx_fetchspec_t {
  int32_t fval;
  int32_t fdir;
  int32_t findchk;
  int32_t reserved;
};

// ---- type codes -------------------------------------------------------------------------------
enum : int16_t {
  SQLCHAR = 0,
  SQLSMINT = 1,
  SQLINT = 2,
  SQLFLOAT = 3,
  SQLSMFLOAT = 4,
  SQLDECIMAL = 5,
  SQLSERIAL = 6,
  SQLDATE = 7,
  SQLMONEY = 8,
  SQLDTIME = 10,
  SQLBYTES = 11,
  SQLTEXT = 12,
  SQLVCHAR = 13,
  SQLINTERVAL = 14,
  SQLNCHAR = 15,
  SQLNVCHAR = 16,
  SQLINT8 = 17,
  SQLSERIAL8 = 18,
  SQLUDTVAR = 40,
  SQLUDTFIXED = 41,
  SQLLVARCHAR = 43,
  SQLBOOL = 45,
  SQLNONULL = 0x100,
  CCHARTYPE = 100,
  CSHORTTYPE = 101,
  CINTTYPE = 102,
  CLONGTYPE = 103,
  CFLOATTYPE = 104,
  CDOUBLETYPE = 105,
  CDECIMALTYPE = 107,
  CFIXCHARTYPE = 108,
  CSTRINGTYPE = 109,
  CDATETYPE = 110,
  CMONEYTYPE = 111,
  CDTIMETYPE = 112,
  CLOCATORTYPE = 113,
  CVCHARTYPE = 114,
  CINVTYPE = 115,
  CLVCHARTYPE = 119,
  CFIXBINTYPE = 120,
};

// ---- environment and connections ---------------------------------------------------------------
IFX_API const char* EsqlGetEnv(const char* name);
IFX_API int EsqlPutEnv(const char* assignment);  // "NAME=value"; empty value unsets
IFX_API void EsqlEnableUnicode(void);
IFX_API ifx_login_t* EsqlLoginBlock(void);
IFX_API int EsqlConnect(int version, int kind, const char* target, const char* name, void* conn, int concurrent);
IFX_API int EsqlDisconnect(int kind, const char* name, int a, int b);
IFX_API int EsqlDisconnectByName(const char* name);
IFX_API int EsqlSetConnection(int kind, const char* name, int dormant);
IFX_API int EsqlCommitWork(void);
IFX_API int EsqlRollbackWork(void);
IFX_API int EsqlBeginWork(int kind);

// ---- status -----------------------------------------------------------------------------------
IFX_API int32_t* EsqlSqlCode(void);
IFX_API ifx_sqlca_t* EsqlSqlca(void);
IFX_API int EsqlErrorMessage(int16_t code, char* buffer, int size);
IFX_API int64_t EsqlLastSerial8(void);

// ---- static host variables (client C types 100-120) ---------------------------------------------
IFX_API void EsqlBeginOutputVars(void);
IFX_API void EsqlAddOutputVar(int ctype, void* data, int length, int16_t* indicator);
IFX_API void EsqlBeginInputVars(void);
IFX_API void EsqlAddInputVar(int ctype, void* data, int length, int16_t* indicator, const char* typeName);
IFX_API int EsqlSelectInto(const char* text);
IFX_API int EsqlDeclareStaticCursor(const char* name, const char* text);
IFX_API int EsqlExecuteStatic(const char* text, const ifx_sqlda_t* inputs);
IFX_API int EsqlExecuteImmediate(const char* text);
IFX_API void EsqlFillBytes(void* to, int length, int byte);
IFX_API int EsqlIsNull(int ctype, const void* data);
IFX_API int EsqlSetNull(int ctype, void* data);

// ---- dynamic SQL ------------------------------------------------------------------------------
// Modes: bit 0 statement (else cursor), 0x100 must exist, 0x200 positioned statement.
IFX_API void* EsqlFindCursor(int kind, const char* name, int mode);
IFX_API int EsqlPrepare(int kind, const char* name, const char* text, int a, int b, int c, int d, int e);
IFX_API int EsqlDeclareCursor(int kind, void* cursor, const char* name, void* statement, int cursorKind, int flags);
IFX_API int EsqlOpenCursor(int kind, void* cursor, ifx_sqlda_t* inputs, void* a, void* b, int hasInputs, int c);
IFX_API int EsqlExecutePrepared(int kind, void* statement, ifx_sqlda_t* inputs, ifx_sqlda_t* out, int a, int b);
IFX_API int EsqlDescribe(int kind, void* statement, ifx_sqlda_t** out, int a);
IFX_API int EsqlFetch(int kind, void* cursor, void* a, ifx_sqlda_t* out, int b, const ifx_fetchspec_t* fetch);
// EsqlFetch for a caller that converts texts and decimals itself: those values stay in the
// client, each described by the entry of `values` for its descriptor, and the host variable
// receives nothing but its indicator 0. Left there: a text for a text host variable neither fixed
// nor padded that would receive it whole and unchanged (IFX_VALUE_TEXT, in the client code set);
// a decimal for a decimal or money host variable whose stored text [-]digits[.digits] (a full
// stop, at most 31 significant digits) is exactly the dec_t the fetch would write
// (IFX_VALUE_DECIMAL). Every other value goes into its host variable (IFX_VALUE_IN_HOST).
enum : int32_t { IFX_VALUE_IN_HOST = 0, IFX_VALUE_TEXT = 1, IFX_VALUE_DECIMAL = 2 };
struct ifx_value_t {
  int32_t form;
  int32_t length;    // bytes of the text, its NUL not counted
  const char* text;  // NUL-terminated; valid until the cursor's next call
};
IFX_API int EsqlFetchValues(int kind, void* cursor, ifx_sqlda_t* out, const ifx_fetchspec_t* fetch,
                            ifx_value_t* values);
IFX_API int EsqlCloseCursor(int kind, void* cursor);
IFX_API int EsqlFreeCursor(const char* name);
IFX_API void EsqlFreeSqlda(ifx_sqlda_t* area, int mode);
IFX_API int EsqlListDatabases(int* count, char** names, int maxNames, char* buffer, int size);

// ---- value conversions ------------------------------------------------------------------------
IFX_API int EsqlDecimalFromText(const char* text, int length, dec_t* out);
IFX_API int EsqlDecimalToText(const dec_t* value, char* out, int length, int scale);
IFX_API int EsqlDateFromFormattedText(int32_t* date, const char* format, const char* text);
IFX_API int EsqlFormatDate(int32_t date, const char* format, char* out);
// Month, day and year (1-9999) of a date; -1210 for a date outside those years.
IFX_API int EsqlDateToMdy(int32_t date, int16_t mdy[3]);
// The date of a month, day and year; -1204, -1205, -1206 for a bad year, month or day.
IFX_API int EsqlMdyToDate(const int16_t mdy[3], int32_t* date);
IFX_API int EsqlDatetimeFromText(const char* text, dtime_t* out);
IFX_API int EsqlDatetimeToText(const dtime_t* value, char* out);
IFX_API int EsqlExtendDatetime(const dtime_t* in, dtime_t* out);
IFX_API int EsqlIntervalToText(const intrvl_t* value, char* out);

// ---- code sets --------------------------------------------------------------------------------
IFX_API int EsqlConvertCodeset(int state[2], char** out, int* outLength, const char* toCodeSet, char** in,
                               int* inLength, const char* fromCodeSet);
IFX_API int EsqlConvertedLength(const char* toCodeSet, const char* fromCodeSet, int length);
IFX_API void* EsqlClientLocale(void);

// ---- asynchronous requests --------------------------------------------------------------------
// interval in milliseconds (-1 with a null function removes); phases 1 start, 2 waiting, 0 done.
IFX_API int EsqlSetWaitCallback(int interval, void (*callback)(int phase));
IFX_API int EsqlCancelRequest(void);

// ---- smart large objects ----------------------------------------------------------------------
IFX_API int EsqlLoOpen(ifx_lo_t* handle, int mode, int* error);
IFX_API int EsqlLoClose(int fd);
IFX_API int EsqlLoStatFree(ifx_lo_stat_t* stat);
IFX_API int EsqlLoSpecFree(ifx_lo_create_spec_t* created);
IFX_API int ifx_lo_stat(int fd, ifx_lo_stat_t** stat);
IFX_API int ifx_lo_stat_size(ifx_lo_stat_t* stat, ifx_int8_t* size);
IFX_API int ifx_int8tolong(const ifx_int8_t* value, int32_t* out);
IFX_API int ifx_lo_read(int fd, char* buffer, int length, int* error);
IFX_API int ifx_lo_def_create_spec(ifx_lo_create_spec_t** created);
IFX_API int ifx_lo_create(ifx_lo_create_spec_t* created, int mode, ifx_lo_t* handle, int* error);
IFX_API int ifx_lo_write(int fd, const char* buffer, int length, int* error);
// Drops an object that no row holds (its descriptors close); 0, or -1 when there is none.
IFX_API int ifx_lo_release(ifx_lo_t* handle);

// ---- GLS --------------------------------------------------------------------------------------
// Character counts of a narrow text in the client locale (see EsqlClientLocale).
IFX_API int gl_mbsbytes(void* locale, const char* text);
IFX_API int gl_mb_loc_min(void* locale);
IFX_API int _ifx_gl_im_mbfslen(void* locale, const char* text, int length);
