// The printers file: the configured devices and the default printer.
#include "win32/printers.h"

#include "win32/settings.h"
#include "win32/strings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace qv::printers {
namespace {

// Turns the printer configuration into a list of devices and picks the default or a named one from
// it. List asks the settings for a file, ReadDevicesFile splits that file into sections, and Apply
// stores each key=value line in the device of the latest section. Default and Find call List
// afresh, so no state is kept between calls and a changed file is seen at once.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool SameWord(const std::string& text, const char* word) { return _stricmp(text.c_str(), word) == 0; }

// The decimal numbers in a text such as "600", "2159 x 2794" or "150, 100".
std::vector<long> Numbers(const std::string& text) {
  std::vector<long> out;
  for (size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    char* end = nullptr;
    // The character here is a digit, so strtol consumes at least one and the loop advances. A sign
    // before it has already been skipped as a separator.
    out.push_back(std::strtol(text.c_str() + i, &end, 10));
    i = size_t(end - text.c_str());
  }
  return out;
}

// "15 Automatically Select; 1 Upper tray"
std::vector<Bin> Bins(const std::string& text) {
  std::vector<Bin> out;
  size_t start = 0;
  while (start <= text.size()) {
    // The last item has no semicolon, so its end is clamped to the text's size; start then becomes
    // size + 1 and ends the loop.
    size_t end = std::min(text.find(';', start), text.size());
    std::string item = Trim(text.substr(start, end - start));
    char* rest = nullptr;
    long code = std::strtol(item.c_str(), &rest, 10);
    // An item without a leading number leaves rest at its start and is dropped.
    if (rest != item.c_str()) out.push_back({WORD(code), text::FromUtf8(Trim(rest))});
    start = end + 1;
  }
  return out;
}

// Keys match without regard to case. An unknown key, or one with too few numbers, leaves the
// device unchanged; a single resolution such as "600" sets both dpiX and dpiY.
void Apply(Device& device, const std::string& key, const std::string& value) {
  std::vector<long> n = Numbers(value);
  if (SameWord(key, "driver")) device.driver = text::FromUtf8(value);
  else if (SameWord(key, "port")) device.port = text::FromUtf8(value);
  else if (SameWord(key, "resolution") && !n.empty())
    device.dpiX = LONG(n[0]), device.dpiY = LONG(n.size() > 1 ? n[1] : n[0]);
  else if (SameWord(key, "paper") && !n.empty()) device.paper = SHORT(n[0]);
  else if (SameWord(key, "papersize") && n.size() >= 2) device.paperWidth = LONG(n[0]), device.paperLength = LONG(n[1]);
  else if (SameWord(key, "offset") && n.size() >= 2) device.offsetX = LONG(n[0]), device.offsetY = LONG(n[1]);
  else if (SameWord(key, "orientation")) device.landscape = SameWord(value, "landscape");
  else if (SameWord(key, "bins")) device.bins = Bins(value);
  else if (SameWord(key, "default"))
    device.isDefault = SameWord(value, "yes") || SameWord(value, "true") || value == "1";
  else if (SameWord(key, "output")) device.output = value;
}

std::vector<Device> ReadDevicesFile(const std::string& path) {
  std::vector<Device> devices;
  std::ifstream in(path);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text.front() == '[' && text.back() == ']') {
      Device device;
      device.name = text::FromUtf8(Trim(text.substr(1, text.size() - 2)));
      // Cleared so that a "default" line or the fallback in List decides which device is the
      // default.
      device.isDefault = false;
      devices.push_back(std::move(device));
      continue;
    }
    size_t eq = text.find('=');
    // Settings before the first section have no device to go to and are skipped.
    if (eq != std::string::npos && !devices.empty())
      Apply(devices.back(), Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)));
  }
  return devices;
}

// A tenth of a millimetre is 1/254 inch; adding 127 rounds to nearest. 2100 at 600 dpi gives
// 1260127 / 254 = 4961. The product is 64-bit so that it cannot overflow a LONG.
LONG ToPixels(LONG tenthsOfMillimetre, LONG dpi) { return LONG((int64_t(tenthsOfMillimetre) * dpi + 127) / 254); }

}  // namespace

LONG Device::PhysicalWidth() const { return ToPixels(paperWidth, dpiX); }
LONG Device::PhysicalHeight() const { return ToPixels(paperLength, dpiY); }

std::vector<Device> List() {
  std::string file = settings::Get("PrintersFile");
  if (file.empty()) return {Device{}};
  if (SameWord(file, "none")) return {};
  std::vector<Device> devices = ReadDevicesFile(file);
  if (!devices.empty() && std::none_of(devices.begin(), devices.end(), [](const Device& d) { return d.isDefault; }))
    devices.front().isDefault = true;
  return devices;
}

std::optional<Device> Default() {
  for (Device& device : List())
    if (device.isDefault) return std::move(device);
  return std::nullopt;
}

std::optional<Device> Find(std::u16string_view name) {
  for (Device& device : List())
    if (_wcsicmp(device.name.c_str(), std::u16string(name).c_str()) == 0) return std::move(device);
  return std::nullopt;
}

}  // namespace qv::printers
