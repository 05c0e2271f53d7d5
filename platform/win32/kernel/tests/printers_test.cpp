/*
 * Checks the list of printers that is read from an ini-style settings file, and how the system
 * profile reports those printers. Each test sets PrintersFile, usually by writing a scratch file,
 * and then reads the devices through List, Default and Find. The profile test also sets
 * ProfileFile, because an entry there takes precedence over the one derived from a printer.
 */
#include "win32/printers.h"

#include "module_fixture.h"

namespace {

class PrintersFile : public qv::testing::ScratchFolder {
 protected:
  // Writes the text to the scratch folder and points the setting at it. A second call in one test
  // would replace the first file.
  void Use(const std::string& text) {
    std::string path = root_ + "/printers.ini";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything reads the file.
    std::ofstream(path) << text;
    qv::settings::Override("PrintersFile", path);
  }
};

TEST_F(PrintersFile, BuiltInDeviceIsOne600DpiLetterPdfPrinter) {
  // An empty setting selects the built-in device. That differs from "none" and from a missing
  // file, which give no device at all.
  qv::settings::Override("PrintersFile", "");
  std::vector<qv::printers::Device> devices = qv::printers::List();
  ASSERT_EQ(devices.size(), 1u);
  const qv::printers::Device& d = devices[0];
  EXPECT_EQ(d.name, u"Quivane PDF");
  EXPECT_EQ(d.driver, u"winspool");
  EXPECT_EQ(d.dpiX, 600);
  EXPECT_EQ(d.paper, 1);
  // Letter is 8.5 by 11 inches, so at 600 dpi it measures 5100 by 6600 pixels.
  EXPECT_EQ(d.PhysicalWidth(), 5100);
  EXPECT_EQ(d.PhysicalHeight(), 6600);
  EXPECT_TRUE(d.isDefault);
  EXPECT_EQ(qv::printers::Default()->name, u"Quivane PDF");
}

TEST_F(PrintersFile, DevicesComeFromTheFileWithDefaultsForMissingKeys) {
  // The text mixes both comment signs, a byte order mark in the middle of the file, an unknown key
  // and broken bin entries. None of them may disturb the keys around them.
  Use("# office printers\n"
      "[Laser One]\n"
      "Port = LPT1:\n"
      "Resolution = 300 x 150\n"
      "\xEF\xBB\xBF; a comment\n"
      "[A4 Jet]\n"
      "Driver = HP Jet\n"
      "Paper = 9\n"
      "PaperSize = 2100 x 2970\n"
      "Offset = 50, 60\n"
      "Orientation = Landscape\n"
      "Bins = 7 Auto; 1 Upper tray ;; x broken\n"
      "Default = yes\n"
      "Output = /tmp/pdf out\n"
      "Unknown = ignored\n");
  std::vector<qv::printers::Device> devices = qv::printers::List();
  ASSERT_EQ(devices.size(), 2u);
  const qv::printers::Device& laser = devices[0];
  EXPECT_EQ(laser.name, u"Laser One");
  EXPECT_EQ(laser.driver, u"winspool");
  EXPECT_EQ(laser.port, u"LPT1:");
  EXPECT_EQ(laser.dpiX, 300);
  EXPECT_EQ(laser.dpiY, 150);
  // Each axis uses its own resolution: 8.5 x 300 = 2550 and 11 x 150 = 1650.
  EXPECT_EQ(laser.PhysicalWidth(), 2550);
  EXPECT_EQ(laser.PhysicalHeight(), 1650);
  EXPECT_FALSE(laser.isDefault);
  const qv::printers::Device& jet = devices[1];
  EXPECT_EQ(jet.driver, u"HP Jet");
  EXPECT_EQ(jet.paper, 9);
  // PaperSize counts tenths of a millimetre: 2100 / 254 x 600 = 4960.6. Landscape is set on this
  // device, yet the width is still that of the upright sheet.
  EXPECT_EQ(jet.PhysicalWidth(), 4961);  // 210 mm at 600 dpi, rounded
  EXPECT_EQ(jet.offsetX, 50);
  EXPECT_EQ(jet.offsetY, 60);
  EXPECT_TRUE(jet.landscape);
  // Of the four pieces between semicolons, the empty one and the one without a leading number are
  // dropped. Blanks around a name are trimmed.
  ASSERT_EQ(jet.bins.size(), 2u);
  EXPECT_EQ(jet.bins[1].code, 1);
  EXPECT_EQ(jet.bins[1].name, u"Upper tray");
  EXPECT_EQ(jet.output, "/tmp/pdf out");
  EXPECT_EQ(qv::printers::Default()->name, u"A4 Jet");
  EXPECT_EQ(qv::printers::Find(u"laser ONE")->port, u"LPT1:");
  // Find ignores case but wants the whole name, so a prefix finds nothing.
  EXPECT_FALSE(qv::printers::Find(u"Laser"));
}

TEST_F(PrintersFile, FirstDeviceIsTheDefaultWhenNoneIsFlagged) {
  // "Default = no" does not count as a flag. The order is that of the file, not of the alphabet,
  // so B comes first.
  Use("[B]\n[A]\nDefault = no\n");
  EXPECT_EQ(qv::printers::Default()->name, u"B");
}

TEST_F(PrintersFile, NoPrinterModes) {
  for (std::string setting : {"none", "NONE", "/no/such/printers.ini"}) {
    qv::settings::Override("PrintersFile", setting);
    EXPECT_TRUE(qv::printers::List().empty()) << setting;
    EXPECT_FALSE(qv::printers::Default()) << setting;
  }
  // A key above the first section belongs to no device and creates none.
  Use("# no sections\nDriver = lost\n");
  EXPECT_TRUE(qv::printers::List().empty());
}

}  // namespace

namespace {

// The system profile's [devices] gives "driver,port" for each configured printer, unless the
// profile file names the printer itself.
TEST_F(PrintersFile, TheDevicesSectionAnswersEachConfiguredPrinter) {
  // Laser One names no driver, so its entry below shows the default, winspool.
  Use("[Laser One]\nPort = LPT1:\n[A4 Jet]\nDriver = HP Jet\nPort = \\\\server\\jet\n");
  std::string profile = root_ + "/win.ini";
  std::ofstream(profile) << "[devices]\nA4 Jet=local,FILE:\n";
  qv::settings::Override("ProfileFile", profile);
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"laser one", u"winspool,LPT1:"},  // names ignore case
      {u"A4 Jet", u"local,FILE:"},        // the profile's own entry wins
      {u"Nobody", u"none"},
  };
  for (const auto& [name, entry] : cases) {
    WCHAR text[300];
    DWORD n = GetProfileStringW(u"devices", name, u"none", text, 300);
    // The text is built from the returned length, so a wrong count fails the test as well as wrong
    // characters.
    EXPECT_EQ(std::u16string(text, n), entry);
  }
  // Only the system profile answers so.
  WCHAR text[300];
  // The 4 is the length of the default "none": a private file gets no entry derived from a
  // printer.
  EXPECT_EQ(GetPrivateProfileStringW(u"devices", u"Laser One", u"none", text, 300, u"other.ini"), 4u);
  WCHAR cut[6];
  // "winspool,LPT1:" has 14 characters. Six cells hold five of them and the NUL.
  EXPECT_EQ(GetProfileStringW(u"Devices", u"Laser One", u"", cut, 6), 5u);  // cut to the buffer
  EXPECT_EQ(std::u16string(cut), u"winsp");
}

}  // namespace
