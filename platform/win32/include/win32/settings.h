// The one settings facility of the platform layer. Every name and default is listed in
// kernel/settings_table.inc. A value comes from, in order: a test override, the environment
// variable QV_<Name> (only for names that allow it), the settings file (path from the environment
// variable QV_SETTINGS, default $XDG_CONFIG_HOME/quivane/settings.ini), the listed default.
// Security settings (trust store, pinned signers, key files) never come from the environment.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::settings {

// Value of a listed setting as UTF-8 text. Asking for a name that is not listed aborts: it is a
// programming error, not a user error.
std::string Get(std::string_view name);
// The value as a decimal integer (a leading zero is still decimal), or hexadecimal written with
// 0x; the default's value when the text is not such a number.
long GetInt(std::string_view name);
bool GetBool(std::string_view name);  // "1", "true", "yes", "on" (any case) are true

// Tests and the self-check set values for this process; nullopt removes the override.
void Override(std::string_view name, std::optional<std::string> value);
void ClearOverrides();
// Re-reads the settings file (after a test wrote one or changed QV_SETTINGS).
void Reload();
// Changes whenever an override is set or removed or the file is read, so that a reader of
// file-only settings can keep what it derived from them until then (environment variables are
// not watched).
unsigned long Generation();

// Text of this format ("Name = value" a line, blanks around both trimmed, '#' or ';' starting a
// comment line, the last of a repeated name counting) as a map; other configuration files of
// the layer and of its users share the format. ReadFile reads a file of it; a missing file reads
// as empty.
std::map<std::string, std::string, std::less<>> Parse(std::string_view text);
std::map<std::string, std::string, std::less<>> ReadFile(const std::string& path);

// Where the settings file is read from, and each listed name with its current value.
std::string FilePath();
// A secret's value is never printed (only whether it is set).
struct Listed {
  std::string_view name, defaultValue, description;
  bool fromEnvironment;
  bool secret = false;
};
const Listed* Table(size_t* count);

}  // namespace qv::settings
