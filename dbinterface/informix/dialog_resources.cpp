// The library's dialog templates (the user and security dialogs, the database selection and the
// six database profile pages) and the texts of its dialogs, editors and profile pages. A group
// box follows the buttons it frames, so that clicks reach them before the box.
#include <vector>

#include "windows.h"

namespace {

using qv::dialogs::Template;

// Builds ten dialog templates in memory and gathers them, with the library's texts, in one
// resource table. Each builder starts from Dialog, which fixes the size, style and font, adds its
// controls and returns the finished bytes. kTemplates keeps those bytes, and kResources gives each
// template its number while pointing into the stored vectors. Both arrays are filled in the order
// they are declared, so kTemplates has to stay above kResources. Within a builder the order of the
// items is also the keyboard order of the controls.
constexpr WORD kLabel = 0xffff;
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// WS_CHILD places the page inside a parent window, and DS_CONTROL lets Tab move between the page's
// controls and the parent's.
constexpr DWORD kPage = WS_CHILD | WS_CAPTION | DS_CONTROL;
constexpr DWORD kStatic = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// BS_3STATE does not react to a click by itself, unlike the automatic style in kCheck: the dialog
// procedure has to set the checked, unchecked or indeterminate state.
constexpr DWORD kThreeState = WS_VISIBLE | WS_TABSTOP | BS_3STATE;
// Not the automatic style either, so the dialog procedure must mark the chosen button and clear
// the others.
constexpr DWORD kRadio = WS_VISIBLE | BS_RADIOBUTTON;
// LBS_NOTIFY makes the list tell its parent about clicks and double-clicks; without it the dialog
// procedure would not hear of them.
constexpr DWORD kList = WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY;
// CBS_DROPDOWNLIST allows a choice from the list but no typed text.
constexpr DWORD kDropList = WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefault = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;

// Positions and sizes are dialog units, which scale with the font chosen here, so changing the
// font resizes every dialog in the table.
Template Dialog(short cx, short cy, const char16_t* caption, DWORD style = kModal) {
  return Template(style, 0, 0, cx, cy, caption, 8, u"Tahoma");
}

// WS_GROUP on Connect opens the arrow-key group and WS_GROUP on the frame closes it, so the arrows
// move only among the three authority levels. OK starts disabled and stays so until the dialog
// procedure enables it.
std::vector<BYTE> CreateUser() {
  Template t = Dialog(156, 108, u"Create User");
  // kLabel is the customary id for controls that no code looks up, which is why several controls
  // can share it.
  t.Item(u"Static", u"&User Name:", kLabel, kStatic, 8, 6, 50, 10)
      .Item(u"Edit", u"", 1003, kEdit, 8, 20, 62, 13)
      .Item(u"Button", u"&Connect", 1005, kRadio | WS_GROUP | WS_TABSTOP, 90, 19, 54, 12)
      .Item(u"Button", u"&Resource", 1006, kRadio, 90, 34, 54, 12)
      .Item(u"Button", u"&DBA", 1007, kRadio, 90, 49, 54, 12)
      .Item(u"Button", u"Authority Level", kLabel, kGroup | WS_GROUP, 86, 4, 60, 65)
      .Item(u"Button", u"OK", IDOK, kDefault | WS_GROUP | WS_DISABLED, 20, 82, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, kPush, 86, 82, 50, 14);
  return t.Bytes();
}

// Modify carries IDOK and the default style, so once it is enabled Enter acts as Modify. It starts
// disabled, while New and Delete can be pressed from the start.
std::vector<BYTE> Users() {
  Template t = Dialog(160, 124, u"Users");
  t.Item(u"Static", u"Select User:", kLabel, kStatic, 8, 4, 46, 10)
      .Item(u"ListBox", u"", 1002, kList | LBS_SORT, 8, 18, 70, 100)
      .Item(u"Button", u"&Modify...", IDOK, kDefault | WS_DISABLED, 96, 24, 50, 14)
      .Item(u"Button", u"&New...", 1001, kPush, 96, 48, 50, 14)
      .Item(u"Button", u"&Delete", 1000, kPush, 96, 72, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, kPush, 96, 96, 50, 14);
  return t.Bytes();
}

// The seven privilege boxes have consecutive ids, 1008 to 1014, and form one arrow-key group.
// Users and columns allow several selections, tables only one. The column list and Done start
// disabled. Id 1002 is also the list in Users, which is allowed because ids need to be distinct
// only within one dialog.
std::vector<BYTE> TableSecurity() {
  Template t = Dialog(308, 166, u"Table Security");
  t.Item(u"Button", u"&All", 1008, kThreeState | WS_GROUP, 14, 18, 42, 12)
      .Item(u"Button", u"A&lter", 1009, kThreeState, 14, 33, 42, 12)
      .Item(u"Button", u"&Delete", 1010, kThreeState, 14, 48, 42, 12)
      .Item(u"Button", u"&Index", 1011, kThreeState, 14, 63, 42, 12)
      .Item(u"Button", u"I&nsert", 1012, kThreeState, 14, 78, 42, 12)
      .Item(u"Button", u"&Select", 1013, kThreeState, 14, 93, 42, 12)
      .Item(u"Button", u"&Update", 1014, kThreeState, 14, 108, 42, 12)
      .Item(u"Button", u"Privileges", kLabel, kGroup | WS_GROUP, 9, 4, 48, 122)
      .Item(u"Static", u"Select User(s):", kLabel, kStatic, 68, 6, 66, 10)
      .Item(u"ListBox", u"", 1002, kList | LBS_SORT | LBS_MULTIPLESEL | WS_GROUP, 68, 20, 70, 111)
      .Item(u"Static", u"Select Table:", kLabel, kStatic, 148, 6, 66, 10)
      .Item(u"ListBox", u"", 1015, kList | LBS_SORT | WS_GROUP, 148, 20, 70, 111)
      .Item(u"Static", u"Select Column(s):", kLabel, kStatic, 228, 6, 66, 10)
      .Item(u"ListBox", u"", 1016, kList | LBS_SORT | LBS_MULTIPLESEL | WS_GROUP | WS_DISABLED, 228, 20, 70, 111)
      .Item(u"Button", u"Done", IDOK, kDefault | WS_GROUP | WS_DISABLED, 80, 140, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, kPush, 170, 140, 50, 14);
  return t.Bytes();
}

// This list has no LBS_SORT, unlike the lists of the other dialogs, so the names stay in the order
// they are added. Its label has a real id, 108, and can therefore be addressed by code.
std::vector<BYTE> ChangeDatabase() {
  Template t = Dialog(184, 90, u"Change Database");
  t.Item(u"Static", u"&Databases:", 108, kStatic, 8, 6, 100, 10)
      .Item(u"ListBox", u"", 303, kList, 8, 18, 110, 66)
      .Item(u"Button", u"OK", IDOK, kDefault, 126, 18, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, kPush, 126, 36, 50, 14);
  return t.Bytes();
}

// A label at the left and its field beside it, one row of a profile page.
void Field(Template& t, const char16_t* label, WORD id, short x, short y, short labelWidth, short width,
           DWORD extra = 0) {
  // The label sits 2 units lower to line up with the text inside the 12-unit edit. With x 8, y 6,
  // label width 60 and width 150, the label is at (8, 8) and the edit runs from 70 to 220, inside
  // a page 227 wide. The casts are needed because adding shorts gives an int.
  t.Item(u"Static", label, kLabel, kStatic, x, short(y + 2), labelWidth, 8)
      .Item(u"Edit", u"", id, kEdit | extra, short(x + labelWidth + 2), y, width, 12);
}

// The connect rows are 16 units apart, the last ending at 112, inside a frame that ends at 116. A
// new row needs a taller frame and everything below moved down.
std::vector<BYTE> ConnectionPage() {
  Template t = Dialog(227, 215, u"Connection", kPage);
  Field(t, u"Profile Name:", 8000, 8, 6, 60, 150);
  t.Item(u"Button", u"Connect Information", kLabel, kGroup, 4, 24, 219, 92);
  Field(t, u"Host Name:", 8001, 10, 36, 58, 146);
  Field(t, u"Server:", 8002, 10, 52, 58, 146);
  Field(t, u"User ID:", 8003, 10, 68, 58, 146);
  // ES_PASSWORD hides the typed characters on screen; the control's text itself is unchanged.
  Field(t, u"Password:", 8004, 10, 84, 58, 146, ES_PASSWORD);
  Field(t, u"Database:", 8005, 10, 100, 58, 146);
  // The height of 80 given to the combo box covers its opened list, not just the closed field, so
  // it may overlap the check boxes below.
  t.Item(u"Button", u"Other", kLabel, kGroup, 4, 120, 219, 90)
      .Item(u"Static", u"Isolation Level:", kLabel, kStatic, 10, 134, 58, 8)
      .Item(u"ComboBox", u"", 8006, kDropList, 70, 132, 146, 80)
      .Item(u"Button", u"AutoCommit Mode", 8007, kCheck, 10, 150, 200, 10)
      .Item(u"Button", u"Commit on Disconnect", 8008, kCheck, 10, 162, 200, 10)
      .Item(u"Button", u"Thread Safe", 8009, kCheck, 10, 174, 200, 10)
      .Item(u"Button", u"Prompt for Database Information", 8010, kCheck, 10, 186, 200, 10)
      .Item(u"Button", u"Generate Trace", 8011, kCheck, 10, 198, 200, 10);
  return t.Bytes();
}

// The labels here are longer than on the connection page, hence the wider label columns: the owner
// field starts at 8 + 110 + 2 = 120 and ends at 220.
std::vector<BYTE> SystemPage() {
  Template t = Dialog(227, 215, u"System", kPage);
  Field(t, u"Quivane Catalog Table Owner:", 8040, 8, 6, 110, 100);
  t.Item(u"Button", u"Column-Level Encryption", kLabel, kGroup, 4, 26, 219, 48);
  Field(t, u"Encryption Password:", 8041, 10, 38, 78, 126, ES_PASSWORD);
  Field(t, u"Hint:", 8042, 10, 54, 78, 126);
  t.Item(u"Button", u"Enable SQL Statement Cache", 8043, kCheck, 8, 84, 210, 10)
      .Item(u"Button", u"Create or Drop Non-Clustered Indexes Without Locking Tables", 8044, kCheck, 8, 98, 215, 10);
  return t.Bytes();
}

// Both locale edits start at 10 + 68 + 2 = 80 and end at 216, level with the right edge of the
// check box under them.
std::vector<BYTE> RegionalPage() {
  Template t = Dialog(227, 215, u"Regional Settings", kPage);
  t.Item(u"Button", u"Informix Global Language Support", kLabel, kGroup, 4, 6, 219, 70);
  Field(t, u"Client Locale:", 8060, 10, 20, 68, 136);
  Field(t, u"Database Locale:", 8061, 10, 36, 68, 136);
  t.Item(u"Button", u"String Conversion is Based on Informix Client Locale", 8062, kCheck, 10, 56, 206, 10);
  return t.Bytes();
}

// Check box 8103 stands before 8102: the keyboard follows the order of the items, not their ids.
// ES_NUMBER lets only digits be typed into the seconds field.
std::vector<BYTE> TransactionPage() {
  Template t = Dialog(227, 215, u"Transaction", kPage);
  t.Item(u"Button", u"Asynchronous Operations", kLabel, kGroup, 4, 6, 219, 48)
      .Item(u"Button", u"Asynchronous", 8100, kCheck, 10, 20, 100, 10);
  Field(t, u"Number of Seconds to Wait:", 8101, 10, 34, 100, 40, ES_NUMBER);
  t.Item(u"Button", u"Other", kLabel, kGroup, 4, 60, 219, 42)
      .Item(u"Button", u"Use a Scroll Cursor", 8103, kCheck, 10, 74, 200, 10)
      .Item(u"Button", u"Disable Bind", 8102, kCheck, 10, 88, 200, 10);
  return t.Bytes();
}

// Three plain rows 18 units apart, without a frame.
std::vector<BYTE> NetworkPage() {
  Template t = Dialog(227, 215, u"Network", kPage);
  Field(t, u"Database Path:", 8150, 8, 6, 60, 150);
  Field(t, u"Protocol Type:", 8151, 8, 24, 60, 150);
  Field(t, u"Service Name:", 8152, 8, 42, 60, 150);
  return t.Bytes();
}

// This page is 230 units high where the other five are 215. Its ids are not in screen order, so a
// control must be found by id and not by counting.
std::vector<BYTE> SyntaxPage() {
  Template t = Dialog(227, 230, u"Syntax", kPage);
  t.Item(u"Button", u"Enclose Table and Column Names in Quotes", 8153, kCheck, 8, 8, 210, 10)
      .Item(u"Button", u"DateTime Allowed", 8154, kCheck, 8, 22, 210, 10)
      .Item(u"Button", u"Trim Trailing Spaces in CHAR Data", 8157, kCheck, 8, 36, 210, 10);
  Field(t, u"Decimal Separator:", 8155, 8, 52, 80, 30);
  t.Item(u"Static", u"Outer Join Syntax:", kLabel, kStatic, 8, 72, 80, 8)
      .Item(u"ComboBox", u"", 8156, kDropList, 90, 70, 80, 60);
  return t.Bytes();
}

// The vectors must live as long as the resource table, which stores their addresses and makes no
// copy.
const std::vector<BYTE> kTemplates[] = {CreateUser(),     Users(),      TableSecurity(), ChangeDatabase(),
                                        ConnectionPage(), SystemPage(), RegionalPage(),  TransactionPage(),
                                        NetworkPage(),    SyntaxPage()};

// The record only borrows the bytes. Passing a temporary vector would leave it pointing at freed
// memory.
qv::resources::Resource Dialog(WORD id, const std::vector<BYTE>& bytes) {
  return {RT_DIALOG_ID, nullptr, id, nullptr, bytes.data(), DWORD(bytes.size())};
}

// The index must match the position in kTemplates: 1102 takes kTemplates[2], the TableSecurity
// bytes. A template inserted in the middle shifts the later ones, so add new ones at the end or
// renumber. Texts 1200 and 4813 contain %s and need one string when they are formatted. Texts 83
// and 84 spell the two values that the OJSyntax keyword accepts.
const qv::resources::Resource kResources[] = {
    Dialog(1100, kTemplates[0]),
    Dialog(1101, kTemplates[1]),
    Dialog(1102, kTemplates[2]),
    Dialog(1103, kTemplates[3]),
    Dialog(7030, kTemplates[4]),
    Dialog(7031, kTemplates[5]),
    Dialog(7032, kTemplates[6]),
    Dialog(7033, kTemplates[7]),
    Dialog(7034, kTemplates[8]),
    Dialog(7035, kTemplates[9]),
    QV_STRING(68, u"Only one database can be open at a time."),
    QV_STRING(83, u"QV"),
    QV_STRING(84, u"ANSI"),
    QV_STRING(1200, u"About to delete user %s.  Are you sure?"),
    QV_STRING(1206, u"User already exists!"),
    QV_STRING(1207, u"Modify User"),
    QV_STRING(1210, u"About to undo all security \n  changes. Are you sure?"),
    QV_STRING(4813, u"User (%s) - "),
    QV_STRING(4814, u"Properties"),
    QV_STRING(4815, u"User"),
    QV_STRING(4816, u"Authority Level"),
    QV_STRING(4817, u"Connect"),
    QV_STRING(4818, u"Resource"),
    QV_STRING(4819, u"DBA"),
    QV_STRING(4820, u"A name for the user is required."),
    QV_STRING(4821, u"A Resource level must be selected."),
    QV_STRING(7000, u"Dirty Read"),
    QV_STRING(7001, u"Committed Read"),
    QV_STRING(7002, u"Cursor Stability"),
    QV_STRING(7003, u"Repeatable Read"),
    QV_STRING(7004, u"(Default Behavior)"),
    QV_STRING(7036, u"Database Profile Setup - INFORMIX I15"),
    QV_STRING(7038, u"I15 INFORMIX-15.0"),
};
QV_MODULE_RESOURCES(kResources)

}  // namespace
