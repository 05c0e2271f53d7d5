// Records exchanged with the runtime: byte-packed, laid out as the runtime reads them.
#pragma once

#include <cstddef>

#include "windows.h"

#pragma pack(push, 1)

// Name takes 129 x 2 = 258 bytes, so TableId starts at 258; without the byte packing it would move
// to 260 and shift what follows. Pointers such as Owner at 262 are therefore unaligned and must
// not be bound to plain references.
struct TableRecord {
  WCHAR Name[129];  // 0
  LONG TableId;     // 258
  WCHAR* Owner;     // 262
  BYTE reserved270[4];
  WCHAR* Comment;   // 274
  LONG NumColumns;  // 282
  BYTE reserved286[4];
  // The three fonts are embedded, not pointed to. Each LOGFONTW is 92 bytes, which gives 290, 382,
  // 474 and then 566 for Columns.
  LOGFONTW DataFont;     // 290
  LOGFONTW HeadingFont;  // 382
  LOGFONTW LabelFont;    // 474
  void* Columns;         // 566
  void* Indexes;         // 574
  WCHAR* OldName;        // 582: the previous name, for a rename
  // Reserved ranges keep the later fields in place: 590 + 284 = 874. A field carved out of one
  // must shrink it by the same number of bytes.
  BYTE reserved590[284];
  LONG IsView;    // 874
  LONG IsSystem;  // 878
  BYTE reserved882[4];
  LONG ColumnsState;  // 886
  LONG IsSynonym;     // 890
  BYTE reserved894[120];
};
// These checks stop the build when a changed field moves its successors; the size check also
// covers the tail, 894 + 120 = 1014.
static_assert(offsetof(TableRecord, TableId) == 258);
static_assert(offsetof(TableRecord, Owner) == 262);
static_assert(offsetof(TableRecord, Comment) == 274);
static_assert(offsetof(TableRecord, NumColumns) == 282);
static_assert(offsetof(TableRecord, DataFont) == 290);
static_assert(offsetof(TableRecord, HeadingFont) == 382);
static_assert(offsetof(TableRecord, LabelFont) == 474);
static_assert(offsetof(TableRecord, Columns) == 566);
static_assert(offsetof(TableRecord, Indexes) == 574);
static_assert(offsetof(TableRecord, OldName) == 582);
static_assert(offsetof(TableRecord, IsView) == 874);
static_assert(offsetof(TableRecord, IsSystem) == 878);
static_assert(offsetof(TableRecord, ColumnsState) == 886);
static_assert(offsetof(TableRecord, IsSynonym) == 890);
static_assert(sizeof(TableRecord) == 1014);

// Unlike TableRecord, the column's own name is a pointer, while the name of its table is embedded
// at 184. Replacing a text such as Comment or Label therefore means replacing a pointer, with its
// memory held elsewhere.
struct ColumnRecord {
  WCHAR* Name;  // 0
  BYTE reserved8[4];
  WCHAR* Comment;  // 12
  BYTE reserved20[8];
  LONG Length;      // 28
  LONG TypeId;      // 32
  LONG HostType;    // 36
  LONG NativeType;  // 40
  BYTE reserved44[4];
  LONG Scale;             // 48
  LONG ColumnNumber;      // 52
  LONG Nulls;             // 56
  WCHAR* Label;           // 60
  LONG LabelPosition;     // 68
  WCHAR* Heading;         // 72
  LONG HeadingPosition;   // 80
  LONG Justify;           // 84
  WCHAR* Format;          // 88
  LONG Case;              // 96
  LONG Height;            // 100
  LONG Width;             // 104
  WCHAR* ValidationRule;  // 108
  WCHAR* InitialValue;    // 116
  LONG NeedsQuotes;       // 124
  BYTE reserved128[4];
  LONG HasLength;      // 132
  LONG ShowAsPicture;  // 136
  BYTE reserved140[4];
  void* Table;              // 144
  // A pointer to the value and one to its 64-bit indicator, the same pair that opens
  // ColumnBinding.
  void* ValuePointer;       // 152
  INT64* IndicatorPointer;  // 160
  LONG DescribeMarkA;       // 168
  LONG DescribeMarkB;       // 172
  BYTE reserved176[4];
  LONG Precision;        // 180
  // 129 characters are 258 bytes, ending at 442; the longest name is 128 characters if the NUL is
  // to fit.
  WCHAR TableName[129];  // 184
  BYTE reserved442[258];
  LONG IsCatalogColumn;  // 700
  WCHAR* OldName;        // 704
  BYTE reserved712[12];
  WCHAR* EditStyle;  // 724
  BYTE reserved732[24];
  LONG IsOutput;  // 756
  LONG IsSerial;  // 760
  BYTE reserved764[8];
  WCHAR* DefaultText;  // 772
  BYTE reserved780[120];
};
static_assert(offsetof(ColumnRecord, Comment) == 12);
static_assert(offsetof(ColumnRecord, Length) == 28);
static_assert(offsetof(ColumnRecord, NativeType) == 40);
static_assert(offsetof(ColumnRecord, Scale) == 48);
static_assert(offsetof(ColumnRecord, Nulls) == 56);
static_assert(offsetof(ColumnRecord, Label) == 60);
static_assert(offsetof(ColumnRecord, Format) == 88);
static_assert(offsetof(ColumnRecord, InitialValue) == 116);
static_assert(offsetof(ColumnRecord, NeedsQuotes) == 124);
static_assert(offsetof(ColumnRecord, HasLength) == 132);
static_assert(offsetof(ColumnRecord, Table) == 144);
static_assert(offsetof(ColumnRecord, ValuePointer) == 152);
static_assert(offsetof(ColumnRecord, IndicatorPointer) == 160);
static_assert(offsetof(ColumnRecord, DescribeMarkA) == 168);
static_assert(offsetof(ColumnRecord, Precision) == 180);
static_assert(offsetof(ColumnRecord, TableName) == 184);
static_assert(offsetof(ColumnRecord, IsCatalogColumn) == 700);
static_assert(offsetof(ColumnRecord, OldName) == 704);
static_assert(offsetof(ColumnRecord, EditStyle) == 724);
static_assert(offsetof(ColumnRecord, IsOutput) == 756);
static_assert(offsetof(ColumnRecord, IsSerial) == 760);
static_assert(offsetof(ColumnRecord, DefaultText) == 772);
// In an array, the second record starts at 900, which is no multiple of 8, so a pointer aligned in
// one record is unaligned in the next.
static_assert(sizeof(ColumnRecord) == 900);

struct IndexRecord {
  WCHAR Name[129];  // 0
  LONG PartCount;   // 258
  // Room for 16 parts, 64 bytes up to 326. A larger PartCount would lead a loop over Parts into
  // the reserved bytes.
  LONG Parts[16];   // 262
  BYTE reserved326[320];
  LONG FromCatalog;  // 646
  LONG IsUnique;     // 650
  LONG IsClustered;  // 654
  BYTE reserved658[16];
  WCHAR Owner[129];  // 674
  BYTE reserved932[14];
  // This single byte puts the LONG after it at the odd offset 947, so that field is unaligned even
  // in an aligned record.
  BYTE IsSystemNamed;    // 946
  LONG ServerAtLeast92;  // 947
  BYTE reserved951[108];
};
static_assert(offsetof(IndexRecord, PartCount) == 258);
static_assert(offsetof(IndexRecord, Parts) == 262);
static_assert(offsetof(IndexRecord, FromCatalog) == 646);
static_assert(offsetof(IndexRecord, IsUnique) == 650);
static_assert(offsetof(IndexRecord, IsClustered) == 654);
static_assert(offsetof(IndexRecord, Owner) == 674);
static_assert(offsetof(IndexRecord, IsSystemNamed) == 946);
static_assert(offsetof(IndexRecord, ServerAtLeast92) == 947);
// 951 + 108 = 1059, an odd size, so alignment changes from record to record in an array.
static_assert(sizeof(IndexRecord) == 1059);

struct TableNameRecord {
  // Twice the room of the other name fields: 258 characters are 516 bytes, where Owner begins.
  WCHAR Name[258];   // 0
  WCHAR Owner[129];  // 516
};
static_assert(offsetof(TableNameRecord, Owner) == 516);

// The runtime's date and time value.
struct DateTimeValue {
  // A fraction of .12345 seconds is stored as 12345 x 100 = 1234500, and .5 as 50000 x 100 =
  // 5000000.
  LONG Fraction;  // 0: five fraction digits x 100
  // Signed, because years before 1900 are negative: 1899 is -1. The date 2024-03-15 has Year 124,
  // Month 2 and Day 15; the day is not shifted.
  SHORT Year;     // 4: year - 1900, kNoDate without a date part
  BYTE Month;     // 6: month - 1
  BYTE Day;       // 7
  BYTE Hour;      // 8: kNoTime without a time part
  BYTE Minute;    // 9
  BYTE Second;    // 10
  BYTE unused;    // 11
};
static_assert(offsetof(DateTimeValue, Year) == 4);
static_assert(offsetof(DateTimeValue, Hour) == 8);
static_assert(sizeof(DateTimeValue) == 12);
// Both marks lie outside real values: as a year, -32767 would mean -30867, and no hour reaches
// 255. Test for them before doing arithmetic on the fields.
inline constexpr SHORT kNoDate = -32767;
inline constexpr BYTE kNoTime = 255;

// An entry of the type list for the painter.
struct TypeEntry {
  WCHAR Name[129];  // 0
  LONG TypeId;      // 258
  LONG HostType;    // 262
  LONG HasLength;   // 266
  LONG HasScale;    // 270
  BYTE unused[12];
};
static_assert(offsetof(TypeEntry, TypeId) == 258);
static_assert(offsetof(TypeEntry, HasScale) == 270);
// The painter's list has a stride of 286 bytes: 258 for the name, 16 for four LONGs and 12 unused.
static_assert(sizeof(TypeEntry) == 286);

// A result column of the array protocol.
struct ColumnBinding {
  void* ValuePointer;       // 0
  INT64* IndicatorPointer;  // 8
  UINT64 BufferSize;        // 16
  LONG HostType;            // 24
  LONG TypeId;              // 28
  BYTE reserved32[4];
  LONG Scale;  // 36
  BYTE reserved40[4];
  // A 64-bit field at 44, so it is unaligned in a record that starts on a multiple of 8.
  UINT64 CharLength;  // 44
  BYTE reserved52[64];
};
static_assert(offsetof(ColumnBinding, BufferSize) == 16);
static_assert(offsetof(ColumnBinding, HostType) == 24);
static_assert(offsetof(ColumnBinding, TypeId) == 28);
static_assert(offsetof(ColumnBinding, Scale) == 36);
static_assert(offsetof(ColumnBinding, CharLength) == 44);
// The second binding of an array starts at 116, which leaves its ValuePointer unaligned too.
static_assert(sizeof(ColumnBinding) == 116);

// An input parameter of a prepared statement.
struct ParamRecord {
  void* Value;       // 0
  // Held in the record itself, whereas a result column's binding points to its indicator.
  INT64 Indicator;   // 8
  INT64 ByteLength;  // 16
  BYTE reserved24[4];
  LONG HostType;    // 28
  LONG ResultKind;  // 32: an output text's kind (8 interval, 9 money, 19 boolean)
  BYTE reserved36[16];
  LONG IsOutput;  // 52
  BYTE reserved56[2];
  WORD Verbatim;  // 58: a text argument goes into a call unchanged
  // 60 + 254 = 314, so DeclaredLength falls on an offset that is not a multiple of 4.
  BYTE reserved60[254];
  LONG DeclaredLength;  // 314
  BYTE reserved318[16];
  // The last field, ending at 342. It is a char pointer, while the text fields of the other
  // records hold WCHAR.
  char* NarrowCopy;  // 334
};
static_assert(offsetof(ParamRecord, Indicator) == 8);
static_assert(offsetof(ParamRecord, ByteLength) == 16);
static_assert(offsetof(ParamRecord, HostType) == 28);
static_assert(offsetof(ParamRecord, ResultKind) == 32);
static_assert(offsetof(ParamRecord, IsOutput) == 52);
static_assert(offsetof(ParamRecord, Verbatim) == 58);
static_assert(offsetof(ParamRecord, DeclaredLength) == 314);
static_assert(offsetof(ParamRecord, NarrowCopy) == 334);

// A stored procedure of the database.
struct ProcedureRecord {
  // The array is larger than the names it takes: 256 x 2 = 512 bytes fix the offset of ProcId.
  WCHAR Name[256];  // 0: at most 129 characters
  LONG ProcId;      // 512
  WCHAR* Owner;     // 516
  BYTE reserved524[12];
  // Test for -1 before using this as a host type.
  LONG ReturnHostType;  // 536: -1 when unknown
  LONG IsFunction;      // 540
  BYTE reserved544[620];
};
static_assert(offsetof(ProcedureRecord, ProcId) == 512);
static_assert(offsetof(ProcedureRecord, Owner) == 516);
static_assert(offsetof(ProcedureRecord, ReturnHostType) == 536);
static_assert(offsetof(ProcedureRecord, IsFunction) == 540);
static_assert(sizeof(ProcedureRecord) == 1164);

#pragma pack(pop)
