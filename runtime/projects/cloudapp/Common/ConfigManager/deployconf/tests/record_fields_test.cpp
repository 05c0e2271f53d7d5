// Each record's field table drives both its reader and its writer: every member it lists is
// written under its key, in table order, and reads back into the same field.
#include "test_support.h"

#include "record_fields.h"

#include <set>
#include <vector>

namespace deployconf::testing {
namespace {

using fields::FieldKind;
using fields::FieldSpec;

// A record's bytes with a distinct value in each listed field.
std::vector<unsigned char> Filled(std::span<const FieldSpec> table, size_t size) {
  // Bytes outside the listed fields stay zero. The test later compares whole records, so both
  // buffers have to start out the same.
  std::vector<unsigned char> record(size, 0);
  // Raised before each use, so the first field gets 3, the next 4 and so on. Two number fields of
  // the same kind therefore differ, and swapped offsets would show.
  int32_t n = 2;
  for (const FieldSpec& field : table) {
    unsigned char* at = record.data() + field.offset;
    ++n;
    switch (field.kind) {
      case FieldKind::Text: {
        // The key doubles as the sample text, cut to one unit less than the field so that the zero
        // already in the record still ends it.
        const std::u16string text = std::u16string(field.key).substr(0, field.width - 1);
        std::memcpy(at, text.data(), 2 * text.size());
        break;
      }
      case FieldKind::Int: std::memcpy(at, &n, 4); break;
      case FieldKind::Flag: {
        // A flag lost on the way would read back as its fallback, so only the opposite value
        // reveals the loss.
        const BOOL flag = field.fallback ? 0 : 1;  // the value that is not the default
        std::memcpy(at, &flag, 4);
        break;
      }
      case FieldKind::Port:
      case FieldKind::Int16: {
        // For the third field n is 5: a port becomes 1005, and an Int16 becomes -5, held as the
        // bits of 65531.
        const uint16_t number = uint16_t(field.kind == FieldKind::Port ? 1000 + n : -n);
        std::memcpy(at, &number, 2);
        break;
      }
    }
  }
  return record;
}

TEST(RecordFields, EveryListedFieldIsWrittenAndReadBack) {
  const struct {
    const char* name;
    std::span<const FieldSpec> table;
    size_t size;
  } records[] = {
      {"PackageSettings", fields::kPackageSettingsFields, sizeof(PackageSettings)},
      {"SigningSettings", fields::kSigningFields, sizeof(SigningSettings)},
      {"RemoteServerNode", fields::kRemoteServerFields, sizeof(RemoteServerNode)},
      {"ServerOptions", fields::kServerOptionsFields, sizeof(ServerOptions)},
      {"ProjectSettings names", fields::kProjectNameFields, sizeof(ProjectSettings)},
      {"ProjectSettings head", fields::kProjectHeadFields, sizeof(ProjectSettings)},
      {"ProjectSettings body", fields::kProjectBodyFields, sizeof(ProjectSettings)},
      {"LibraryNode", fields::kLibraryFields, sizeof(LibraryNode)},
      {"CSharpUIOptions", fields::kCSharpUIFields, sizeof(CSharpUIOptions)},
      {"IniFileNode", fields::kIniFileFields, sizeof(IniFileNode)},
  };
  for (const auto& r : records) {
    std::set<std::u16string_view> keys;
    for (const FieldSpec& field : r.table) {
      EXPECT_TRUE(keys.insert(field.key).second) << r.name;  // one entry per key
      const size_t bytes = field.kind == FieldKind::Text                                   ? 2 * field.width
                           : field.kind == FieldKind::Int || field.kind == FieldKind::Flag ? 4
                                                                                           : 2;
      // Filled copies to these offsets without a check of its own, so the table has to keep each
      // field inside its record. Text widths count 16-bit units, hence twice the width in bytes.
      EXPECT_LE(field.offset + bytes, r.size) << r.name;
    }
    const std::vector<unsigned char> written = Filled(r.table, r.size);
    JsonBuilder builder;
    JsonContainer root(builder, builder.BeginRoot());
    fields::WriteFields(root, r.table, written.data());
    ASSERT_EQ(builder.root->Count(), r.table.size()) << r.name;
    // Member i must carry the key of table entry i. The count asserted above keeps both indexes in
    // range.
    for (size_t i = 0; i < r.table.size(); ++i)
      EXPECT_EQ(builder.root->Members()[i].name.Text(), r.table[i].key) << r.name;

    const std::u16string text = builder.ToText();
    JsonDoc doc;
    // The length is in bytes, two for each UTF-16 unit.
    ASSERT_EQ(doc.ParseText(text.data(), 2 * text.size()), 0);
    // Zeroed like the buffer in Filled, so that the comparison can cover the whole record.
    std::vector<unsigned char> read(r.size, 0);
    fields::ReadFields(doc, doc.root, r.table, read.data());
    EXPECT_EQ(read, written) << r.name;
  }
}

}  // namespace
}  // namespace deployconf::testing
