// The library's attach and detach: the loader's constructor and destructor of richpane.dll. The
// entry names the window procedures of every layer and so sits above them.
#include "control/container_proc.h"
#include "control/icon_bar.h"
#include "control/ruler.h"
#include "control/splitter_pane.h"
#include "control/status_bar.h"
#include "control/tab_bar.h"
#include "control/tool_button_row.h"
#include "editor/window_proc.h"
#include "formats/converter.h"
#include "editor/preview.h"
#include "layout/printing.h"
#include "library.h"

#include <iterator>

namespace richpane {

namespace {

// The pairs rise by ordinal but leave gaps (19 is followed by 22, 38 by 50), so an entry's index
// does not give its ordinal. Callers that link by number depend on the pair: a name keeps its
// number when entries are added.
const qv::modules::Ordinal kOrdinals[] = {
    {1, "WEP"},
    {2, "CreateInstance"},
    {3, "EnumFuncFontsFamExX"},
    {4, "EnumFuncFontsX"},
    {5, "GrayOutputFunc"},
    {6, "IWPreviewEditWndFn"},
    {7, "IWPreviewMonitorWndFn"},
    {8, "IWPreviewPanelWndFn"},
    {9, "IWPreviewWndFn"},
    {10, "InkweaveDlgFn"},
    {11, "RTC_WndProc"},
    {12, "RTC_PrtAbortDlg"},
    {13, "RTC_DlgComputeProc"},
    {14, "RTC_DlgGeneralProc"},
    {15, "RTC_DlgIFProc"},
    {16, "RTC_DlgBitmapProc"},
    {17, "RTC_DlgSelectedTextProc"},
    {18, "RTC_DlgPrintSpecProc"},
    {19, "RTC_PrtAbortProc"},
    {22, "RTC_BitmapUpdate"},
    {23, "RTC_GeneralUpdate"},
    {24, "RTC_ComputeUpdate"},
    {25, "RTC_IFUpdate"},
    {26, "RTC_SelectedTextUpdate"},
    {27, "RTC_UtilPropFontUpdate"},
    {28, "RTC_PropPtrUpdate"},
    {29, "RTC_PrintSpecUpdate"},
    {30, "InkweaveFlags"},
    {31, "InkweaveInfo"},
    {32, "InkweaveStyle"},
    {33, "InkweaveVersion"},
    {34, "InkweaveWndFn"},
    {35, "PaginateFunc"},
    {36, "PrinterAbortProc"},
    {37, "PrinterDlgProc"},
    {38, "ProtectEditProc"},
    {50, "RTC_UtilGetProp"},
    {51, "RTC_GetExtension"},
    {100, "RTC_Attr_InputFieldBackColor"},
    {101, "RTC_Attr_BackColor"},
    {102, "RTC_Attr_DocumentName"},
    {103, "RTC_Attr_Margin"},
    {104, "RTC_Attr_Modified"},
    {105, "RTC_Attr_WordWrap"},
    {106, "RTC_Attr_PictureFrame"},
    {108, "RTC_Attr_InputFieldsVisible"},
    {109, "RTC_Attr_InputFieldNamesVisible"},
    {110, "RTC_Attr_Pointer"},
    {111, "RTC_Attr_RulerBar"},
    {115, "RTC_Attr_ToolBar"},
    {116, "RTC_Attr_HeaderFooter"},
    {117, "RTC_Attr_UndoDepth"},
    {118, "RTC_Attr_PopMenu"},
    {119, "RTC_Attr_ReadOnly"},
    {120, "RTC_Attr_HScrollBar"},
    {121, "RTC_Attr_VScrollBar"},
    {122, "RTC_Attr_Unit"},
    {150, "RTC_InsertDocument"},
    {151, "RTC_Clear"},
    {152, "RTC_Copy"},
    {153, "RTC_CopyRTF"},
    {154, "RTC_CopyRTFLength"},
    {155, "RTC_Cut"},
    {156, "RTC_Find"},
    {157, "RTC_FindNext"},
    {158, "RTC_IsPreview"},
    {159, "RTC_LineCount"},
    {160, "RTC_LineLength"},
    {161, "RTC_InsertPicture"},
    {162, "RTC_PageCount"},
    {163, "RTC_PageNo"},
    {164, "RTC_Paste"},
    {165, "RTC_PasteRTF"},
    {166, "RTC_Position"},
    {167, "RTC_Preview"},
    {168, "RTC_Print"},
    {169, "RTC_ReplaceText"},
    {170, "RTC_SaveDocument"},
    {200, "RTC_Scroll"},
    {201, "RTC_ScrollNextPage"},
    {202, "RTC_ScrollPriorPage"},
    {203, "RTC_ScrollNextRow"},
    {204, "RTC_ScrollPriorRow"},
    {205, "RTC_ScrollToRow"},
    {210, "RTC_SelectedColumn"},
    {211, "RTC_SelectedLength"},
    {212, "RTC_SelectedLine"},
    {213, "RTC_SelectedPage"},
    {214, "RTC_SelectedStart"},
    {215, "RTC_SelectedText"},
    {216, "RTC_SelectText"},
    {217, "RTC_SelectTextAll"},
    {218, "RTC_SelectTextLine"},
    {219, "RTC_SelectTextWord"},
    {250, "RTC_SetAlignment"},
    {251, "RTC_SetParagraphSetting"},
    {252, "RTC_SetSpacing"},
    {253, "RTC_ShowHeadFoot"},
    {254, "RTC_TextLine"},
    {255, "RTC_SetTextColor"},
    {257, "RTC_SetTextStyle"},
    {258, "RTC_GetTextColor"},
    {260, "RTC_GetAlignment"},
    {261, "RTC_GetParagraphSetting"},
    {262, "RTC_GetSpacing"},
    {270, "RTC_SetCursor"},
    {271, "RTC_SetCursorPosition"},
    {272, "RTC_GetTextBold"},
    {273, "RTC_GetTextItalic"},
    {274, "RTC_GetTextSubscript"},
    {275, "RTC_GetTextSuperscript"},
    {276, "RTC_GetTextStrikeOut"},
    {277, "RTC_GetTextUnderline"},
    {278, "RTC_GetMargins"},
    {279, "RTC_SetMargins"},
    {300, "RTC_IFChangeData"},
    {301, "RTC_IFGetCurrentName"},
    {302, "RTC_IFDeleteCurrent"},
    {303, "RTC_IFDeleteAll"},
    {304, "RTC_IFGetData"},
    {305, "RTC_IFInsert"},
    {306, "RTC_IFLocate"},
    {307, "RTC_IFGetCurrentNameLength"},
    {308, "RTC_IFGetDataLength"},
    {310, "RTC_UNDOCanUndo"},
    {311, "RTC_UNDOUndo"},
    {320, "RTC_GFShareData"},
    {322, "RTC_ClearAll"},
};
QV_MODULE_ORDINALS(kOrdinals)

enum Cursor { kNoCursor, kArrow, kIBeam };
// Names for brushes rather than handles, so the class table can be constant; BackgroundOf turns
// them into handles at registration.
enum Background { kNoBackground, kButtonFace, kWhite, kLightGrey };

struct WindowClass {
  const WCHAR* name;
  WNDPROC procedure;  // DefWindowProcW until the class's own procedure exists
  UINT style;
  // Bytes reserved in each window of the class, zero at creation: 8 have room for one 64-bit
  // pointer at offset 0, 16 for a second one at offset 8.
  int extraBytes;
  Cursor cursor;
  Background background;
};

// Registered in this order: the seven tool classes, then the four engine classes.
const WindowClass kClasses[] = {
    {u"DEZID", ConverterWndProc, 0x4000, 8, kNoCursor, kNoBackground},
    {u"QV100IconBar", IconBarProc, 0x4008, 8, kArrow, kButtonFace},
    {u"QV100ToolsRuler", RulerProc, 0x4008, 8, kArrow, kButtonFace},
    {u"QV100ToolsStatus", StatusBarProc, 0x4000, 8, kArrow, kButtonFace},
    {u"QV100ToolsPane", SplitterPaneProc, 0x400B, 8, kNoCursor, kWhite},
    {u"QV100ToolsButton", ToolButtonRowProc, 0x4000, 8, kArrow, kButtonFace},
    {u"QV100ToolsTab", TabBarProc, 0x4000, 8, kArrow, kButtonFace},
    {u"QV100RichTextEdit", InkweaveWndFn, 0x4028, 8, kIBeam, kWhite},
    {u"QV80Preview", IWPreviewWndFn, 0x4000, 16, kArrow, kButtonFace},
    {u"QV80PreviewMonitor", IWPreviewMonitorWndFn, 0x4023, 16, kArrow, kWhite},
    {u"QV80ProtectEdit", ProtectEditProc, 0x4020, 8, kIBeam, kLightGrey},
};
// Splits kClasses for Detach: the loop there releases indexes 0 to 6, and the four engine classes
// after them go by name. A tool class added to the table needs this count raised, or the last tool
// class stays registered.
constexpr size_t kToolClasses = 7;

// A class brush may be a system colour index plus one, cast to a handle; the button face is given
// that way. White and light grey are stock objects, so nothing returned here has to be deleted.
// With null, default erasing paints nothing and the window procedure must cover its own area.
HBRUSH BackgroundOf(Background background) {
  switch (background) {
    case kButtonFace: return HBRUSH(INT_PTR(COLOR_BTNFACE + 1));
    case kWhite: return HBRUSH(GetStockObject(WHITE_BRUSH));
    case kLightGrey: return HBRUSH(GetStockObject(LTGRAY_BRUSH));
    default: return nullptr;
  }
}

// Starts from a zeroed structure, so the icons, the menu name and the extra class bytes stay empty
// for every class.
void Register(const WindowClass& c, HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = c.style;
  wc.lpfnWndProc = c.procedure;
  wc.cbWndExtra = c.extraBytes;
  wc.hInstance = instance;
  // System cursors are shared and need no release. A class without a cursor leaves it to the
  // window procedure to set one.
  wc.hCursor = c.cursor == kArrow   ? LoadCursorW(nullptr, IDC_ARROW)
               : c.cursor == kIBeam ? LoadCursorW(nullptr, IDC_IBEAM)
                                    : nullptr;
  wc.hbrBackground = BackgroundOf(c.background);
  wc.lpszClassName = c.name;
  // Registration copies the structure and the class name, so the local may end with this call.
  RegisterClassExW(&wc);
}

// The container: global, double clicks, window long 0 the hosting data object.
void RegisterContainer(HINSTANCE instance) {
  // The temporary row takes the same path as the table's rows; its 8 extra bytes are the one
  // pointer-sized window long.
  Register({u"QVRTC", RTC_WndProc, CS_GLOBALCLASS | CS_DBLCLKS, 8, kArrow, kNoBackground}, instance);
}

// Runs while the library loads. The classes go in table order, the container follows them, and the
// library state is loaded last.
void Attach() {
  HINSTANCE instance = LibraryInstance();
  for (const WindowClass& c : kClasses) Register(c, instance);
  RegisterContainer(instance);
  LoadLibraryState();
}

// Takes the container away first and the library state last, the reverse of Attach at both ends.
// Windows refuses to unregister a class that still has a window, so the windows have to be gone by
// then.
void Detach() {
  HINSTANCE instance = LibraryInstance();
  UnregisterClassW(u"QVRTC", instance);
  for (size_t i = 0; i < kToolClasses; ++i) UnregisterClassW(kClasses[i].name, instance);
  UnloadLibraryCursors();
  // The engine classes, indexes 7 to 10 of the table. A new engine class has to be added to this
  // list as well as to kClasses.
  for (const WCHAR* name : {u"QV80ProtectEdit", u"QV80Preview", u"QV80PreviewMonitor", u"QV100RichTextEdit"})
    UnregisterClassW(name, instance);
  UnloadLibraryState();
}

// Static objects rather than priority constructors, so that the resource tables (registered
// by the sources linked before this one) are in place first and still there at the end.
struct EngineLibraryMain {
  // kClasses stands above this object in the same source, so it is ready when the constructor
  // walks it.
  EngineLibraryMain() { Attach(); }
  ~EngineLibraryMain() { Detach(); }
} engineLibraryMain;

}  // namespace

}  // namespace richpane
