// The print dialog: a printer, copies and collation, answered with a printer DC.
#include "qvbase.h"
#include "qvbase_db.h"

#include "win32/printers.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs a modal printer dialog from a template built in memory and moves its values to and from the
// caller's record. ShowPrintDialog passes the record as the dialog parameter, and PrintDialogProc
// keeps it in DWLP_USER. Fill copies it into the controls on WM_INITDIALOG, and Confirm copies the
// controls back on OK. Cancel ends the dialog without writing to the record.
std::vector<BYTE> PrintTemplate() {
  qv::dialogs::Template t(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 120, u"Print", 8,
                          u"Tahoma");
  const DWORD shown = WS_VISIBLE | WS_TABSTOP;
  t.Item(u"Static", u"&Printer:", 0xFFFF, WS_VISIBLE, 7, 7, 100, 9)
      .Item(u"ListBox", u"", QV_PRINT_PRINTERS, shown | LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 7, 18, 186, 50)
      .Item(u"Static", u"&Copies:", 0xFFFF, WS_VISIBLE, 7, 76, 40, 9)
      .Item(u"Edit", u"", QV_PRINT_COPIESEDIT, shown | ES_NUMBER | WS_BORDER, 50, 74, 30, 12)
      .Item(u"Button", u"C&ollate", QV_PRINT_COLLATE, shown | BS_AUTOCHECKBOX, 100, 75, 60, 10)
      .Item(u"Button", u"OK", IDOK, shown | BS_DEFPUSHBUTTON, 88, 98, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, shown, 143, 98, 50, 14);
  return t.Bytes();
}

// The printer the dialog opens on: the one named, else the default one.
int FirstChoice(const std::vector<qv::printers::Device>& devices, const WCHAR* named) {
  // A null or empty name skips the lookup, and a name that Find does not resolve falls through to
  // the default printer below.
  std::optional<qv::printers::Device> found = named && *named ? qv::printers::Find(named) : std::nullopt;
  for (size_t i = 0; found && i < devices.size(); ++i)
    if (devices[i].name == found->name) return int(i);
  auto chosen = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.isDefault; });
  // Without a default device the first row is chosen, so the dialog does not open without a
  // selection.
  return chosen == devices.end() ? 0 : int(chosen - devices.begin());
}

void Fill(HWND dialog, const QV_PRINT_DIALOG* record) {
  HWND list = GetDlgItem(dialog, QV_PRINT_PRINTERS);
  std::vector<qv::printers::Device> devices = qv::printers::List();
  for (const auto& device : devices) SendMessageW(list, LB_ADDSTRING, 0, LPARAM(device.name.c_str()));
  // The index from FirstChoice is also the list row, because the list box has no LBS_SORT and is
  // filled in the order of devices.
  SendMessageW(list, LB_SETCURSEL, WPARAM(FirstChoice(devices, record->printerName)), 0);
  SetDlgItemInt(dialog, QV_PRINT_COPIESEDIT, UINT(std::max<LONG>(1, record->copies)), FALSE);
  CheckDlgButton(dialog, QV_PRINT_COLLATE, record->collate ? BST_CHECKED : BST_UNCHECKED);
  const bool copies = record->options & QV_PRINT_COPIES;
  for (int id : {QV_PRINT_COPIESEDIT, QV_PRINT_COLLATE}) ShowWindow(GetDlgItem(dialog, id), copies ? SW_SHOW : SW_HIDE);
}

// The chosen printer's settings go back into the record; false when no printer can be had.
bool Confirm(HWND dialog, QV_PRINT_DIALOG* record) {
  HWND list = GetDlgItem(dialog, QV_PRINT_PRINTERS);
  LRESULT chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
  // Nothing selected gives LB_ERR, which is negative; the false result keeps the dialog open.
  if (chosen < 0) return false;
  // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes; it lands on the string's own
  // closing zero.
  std::u16string name(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(chosen), 0)), u'\0');
  SendMessageW(list, LB_GETTEXT, WPARAM(chosen), LPARAM(name.data()));
  HDC dc = nullptr;
  // The DC is made before any field is written, so a failure leaves the record as it was. On
  // success the handle passes to the caller through the record.
  if (record->flags & QV_PRINT_RETURNDC) {
    dc = CreateDCW(u"winspool", name.c_str(), nullptr, nullptr);
    if (!dc) return false;
  }
  record->dc = dc;
  if (record->options & QV_PRINT_COPIES) {
    // An empty field reads as 0 and is stored as one copy.
    record->copies = LONG(std::max<UINT>(1, GetDlgItemInt(dialog, QV_PRINT_COPIESEDIT, nullptr, FALSE)));
    record->collate = IsDlgButtonChecked(dialog, QV_PRINT_COLLATE) == BST_CHECKED;
  }
  if (record->printerName && record->nameSize) {
    // nameSize counts the terminator: a 10-character name with nameSize 8 is cut to 7 characters,
    // and the zero goes to index 7.
    size_t n = std::min<size_t>(name.size(), record->nameSize - 1);
    std::copy_n(name.data(), n, record->printerName);
    record->printerName[n] = 0;
  }
  return true;
}

INT_PTR CALLBACK PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* record = reinterpret_cast<QV_PRINT_DIALOG*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    Fill(dialog, reinterpret_cast<QV_PRINT_DIALOG*>(lParam));
    FinishDialogInit(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // When Confirm fails the dialog stays open, so the user can pick another printer or cancel.
  if (LOWORD(wParam) == IDOK && Confirm(dialog, record)) EndDialog(dialog, IDOK);
  if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
  return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI ShowPrintDialog(HWND owner, QV_PRINT_DIALOG* record) {
  if (!record || qv::printers::List().empty()) return FALSE;
  std::vector<BYTE> bytes = PrintTemplate();
  // Cancel and a dialog that could not be created both give FALSE.
  return DialogBoxIndirectParamW(nullptr, bytes.data(), owner, PrintDialogProc, LPARAM(record)) == IDOK;
}

}  // extern "C"
