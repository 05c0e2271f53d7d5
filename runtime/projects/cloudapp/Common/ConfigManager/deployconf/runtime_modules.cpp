// The product's runtime module list as this library knows it: database interfaces, support
// libraries and controls. Display names compare exactly (UTF-16 units, case-sensitive); keys are
// lower-case letters and digits. Two display names share the rich-text key; four legacy names of
// the rich-text editor lead straight to that key as well.
#include "runtime_modules.h"

#include <iterator>

namespace deployconf {

namespace {

constexpr std::u16string_view kRichTextKey = u"richtext";
constexpr std::u16string_view kRichTextName = u"Rich Text Edit Control";

struct ModuleRow {
  std::u16string_view displayName;
  std::u16string_view key;
};

constexpr ModuleRow kModules[] = {
    {u"Informix Interface", u"ifx"},
    {u"ODBC Interface", u"odbc"},
    {u"OLE DB Interface", u"oledb"},
    {u"ADO.NET Interface", u"adonet"},
    {u"Oracle Interface", u"ora"},
    {u"SQL Server Interface", u"mss"},
    {u"SQL Anywhere Interface", u"sqa"},
    {u"PostgreSQL Interface", u"pgs"},
    {u"MySQL Interface", u"mys"},
    {u"DB2 Interface", u"db2"},
    {u"Sybase ASE Interface", u"syc"},
    {u"JDBC Interface", u"jdb"},
    {u"XML Support", u"xml"},
    {u"PDF Support", u"pdf"},
    {u"JSON Support", u"json"},
    {u"HTTP Client", u"http"},
    {u"Email Support", u"mail"},
    {u"Graph Support", u"graph"},
    {u"Gridform Export", u"gridexport"},
    {u"Credential Encryption", u"seal"},
    {u"Spell Checking", u"spell"},
    {kRichTextName, kRichTextKey},
    {u"Rich Text Edit Control (Inkweave)", kRichTextKey},
    {u"Web Browser Control", u"webbrowser"},
    {u"OLE Controls", u"ole"},
    {u"Ribbon Bar", u"ribbon"},
    {u"Tree View Control", u"treeview"},
    {u"Touch Controls", u"touch"},
};
static_assert(std::size(kModules) == 28);

// Names of the rich-text editor in older projects; the first two are its earlier display names.
constexpr std::u16string_view kLegacyRichText[] = {
    u"Rich Text Control",
    u"Rich Text Control 30",
    u"RichText Edit",
    u"Inkweave Rich Text",
};

bool IsLegacyRichText(std::u16string_view name) {
  for (std::u16string_view legacy : kLegacyRichText)
    if (name == legacy) return true;
  return false;
}

}  // namespace

std::u16string_view ModuleKeyOf(std::u16string_view name) {
  if (IsLegacyRichText(name)) return kRichTextKey;
  for (const ModuleRow& row : kModules)
    if (row.displayName == name) return row.key;
  return name;
}

std::u16string_view CurrentModuleName(std::u16string_view name) {
  return name == kLegacyRichText[0] || name == kLegacyRichText[1] ? kRichTextName : name;
}

}  // namespace deployconf
