// The configured printer devices, read by the default-printer service and the printer DCs.
//
// The setting PrintersFile names a UTF-8 text file with one section per device, named by the
// device name; every key is optional and takes the value of the built-in device when missing:
//
//   # full-line comments start with '#' or ';'
//   [Quivane PDF]
//   Driver = winspool
//   Port = PDF:
//   Resolution = 600              dots per inch; "600 x 300" gives x and y apart
//   Paper = 1                     DMPAPER_ code of the paper (1 Letter, 9 A4)
//   PaperSize = 2159 x 2794       width and length in tenths of a millimetre, portrait
//   Offset = 150, 100             unprintable left and top margins in device pixels
//   Orientation = portrait        or landscape
//   Bins = 15 Automatically Select; 1 Upper tray     code and name of each paper bin
//   Default = yes                 the default printer (else the first device is)
//   Output = /var/spool/pdf       folder that receives the PDF output; empty: PrintFolder
//
// PrintersFile empty: the built-in device above, one 600-dpi Letter printer whose output is PDF.
// PrintersFile "none", a file without sections, or a file that cannot be read: no printer at all.
#pragma once
#include "win32/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::printers {

struct Bin {
  WORD code;
  std::u16string name;
};

struct Device {
  std::u16string name = u"Quivane PDF";
  std::u16string driver = u"winspool";
  std::u16string port = u"PDF:";
  LONG dpiX = 600, dpiY = 600;
  SHORT paper = 1;                             // DMPAPER_LETTER
  LONG paperWidth = 2159, paperLength = 2794;  // tenths of a millimetre, portrait
  LONG offsetX = 150, offsetY = 100;           // device pixels
  bool landscape = false;
  std::vector<Bin> bins = {{15, u"Automatically Select"}};
  bool isDefault = true;
  std::string output;  // POSIX folder; empty: the setting PrintFolder (empty: the temporary folder)

  // The paper in device pixels, portrait.
  LONG PhysicalWidth() const;
  LONG PhysicalHeight() const;
};

// The devices in file order, read anew on each call.
std::vector<Device> List();
std::optional<Device> Default();
// By device name, ignoring case.
std::optional<Device> Find(std::u16string_view name);

}  // namespace qv::printers
