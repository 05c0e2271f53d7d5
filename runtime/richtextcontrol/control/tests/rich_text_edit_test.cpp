/*
 * Tests the object through which a host drives the control by position in a table of virtual
 * operations. One part pins each operation to its slot number, since a host that calls by number
 * would otherwise reach the wrong function. Another attaches the object to a window, routes that
 * window's messages through it and checks that calls by slot act on the control behind it. The
 * rest covers the object's lifetime, its error texts and the answers of an object that was never
 * attached. Objects come from CreateInstance and must be given back through Destroy.
 */
#include "rich_text_edit.h"

#include "container_fixture.h"
#include "error_log.h"
#include "property_exports.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace richpane::control_test {
namespace {

using RichTextEdit::IRichTextEdit;

// The table position of a virtual operation, read from its member pointer (1 + the byte offset
// in the table, in this ABI).
template <class Member>
size_t SlotOf(Member member) {
  // Relies on a member pointer made of two pointer-sized words, the table position and an
  // adjustment of the object's address. Under an ABI that lays it out differently this stops the
  // build instead of reading nonsense.
  static_assert(sizeof(Member) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t raw[2];
  // Copied as bytes because a member pointer cannot be cast to integers.
  std::memcpy(raw, &member, sizeof raw);
  // With pointers of 8 bytes, a first word of 25 means byte offset 24 and so slot 3. The second
  // word is not needed.
  return size_t(raw[0] - 1) / sizeof(void*);
}

// Calls slot `slot` of the object's table as a host does: by position, the object first.
template <class R, class... Args>
R Call(IRichTextEdit* object, size_t slot, Args... args) {
  using Operation = R (*)(IRichTextEdit*, Args...);
  // The first word of the object is the address of its table.
  void* const* table = *reinterpret_cast<void* const* const*>(object);
  // Nothing checks that R and Args match the real operation. The caller must name the exact types,
  // because a wrong one would pass arguments or read the result in the wrong way.
  return reinterpret_cast<Operation>(table[slot])(object, args...);
}

// Both ends belong to the range, so a single slot is written as {44, 44}.
struct SlotRange {
  size_t first, last;
};
// Writes the ranges out as single numbers: {105, 106} followed by {110, 112} becomes 105, 106,
// 110, 111, 112.
std::vector<size_t> Slots(std::initializer_list<SlotRange> ranges) {
  std::vector<size_t> out;
  for (const SlotRange& r : ranges)
    for (size_t s = r.first; s <= r.last; ++s) out.push_back(s);
  return out;
}

// The placeholders by their answer.
const std::vector<size_t> kAnswerMinusOne =
    Slots({{44, 44},   {50, 50},   {66, 66},   {105, 106}, {110, 112}, {122, 123}, {125, 151},
           {186, 186}, {188, 188}, {191, 191}, {194, 194}, {196, 196}, {198, 198}, {200, 200},
           {205, 206}, {208, 208}, {213, 213}, {223, 223}, {225, 227}, {229, 229}});
// Kept apart from the false answers below because these slots are called as returning int, so the
// whole number has to be 0.
const std::vector<size_t> kAnswerZero =
    Slots({{7, 7},     {12, 14},   {23, 26},   {51, 52},   {76, 76},   {79, 79},   {108, 109},
           {113, 121}, {152, 153}, {155, 156}, {160, 161}, {163, 163}, {165, 166}, {172, 174},
           {176, 176}, {180, 182}, {210, 212}, {218, 219}, {224, 224}, {228, 228}});
// These slots are called as returning bool. A bool result need not define the upper bytes of the
// return register, so reading it as an int could give something other than 0.
const std::vector<size_t> kAnswerFalse =
    Slots({{124, 124}, {154, 154}, {157, 159}, {162, 162}, {164, 164}, {167, 171}, {175, 175},
           {177, 179}, {183, 185}, {187, 187}, {189, 190}, {192, 193}, {195, 195}, {197, 197},
           {199, 199}, {201, 204}, {207, 207}, {209, 209}, {214, 217}, {220, 221}});
// These are called as returning void: there is no result to compare, and the test merely shows
// that the call comes back.
const std::vector<size_t> kNoAnswer = {93, 240};

// The caller owns the new object and has to end it with Destroy. A failed creation is reported
// here but does not stop the test, and null is then returned.
IRichTextEdit* NewObject() {
  IRichTextEdit* object = nullptr;
  EXPECT_EQ(CreateInstance(nullptr, &object), 1);
  return object;
}

// Compares the table with a written list. An operation added, removed or moved in the interface
// shifts those behind it and is reported here by number. Destroy has two overloads, so rows 238
// and 239 select theirs with a static_cast.
TEST(RichTextEditSlots, EveryOperationHasItsPlace) {
  struct Place {
    size_t expected, actual;
  };
  const Place places[] = {
      {0, SlotOf(&IRichTextEdit::RTC_Attr_InputFieldBackColor)},
      {1, SlotOf(&IRichTextEdit::RTC_Attr_BackColor)},
      {2, SlotOf(&IRichTextEdit::RTC_Attr_DocumentName)},
      {3, SlotOf(&IRichTextEdit::RTC_Attr_Margin)},
      {4, SlotOf(&IRichTextEdit::RTC_Attr_Modified)},
      {5, SlotOf(&IRichTextEdit::RTC_Attr_WordWrap)},
      {6, SlotOf(&IRichTextEdit::RTC_Attr_PictureFrame)},
      {7, SlotOf(&IRichTextEdit::Placeholder7)},
      {8, SlotOf(&IRichTextEdit::RTC_Attr_InputFieldsVisible)},
      {9, SlotOf(&IRichTextEdit::RTC_Attr_InputFieldNamesVisible)},
      {10, SlotOf(&IRichTextEdit::RTC_Attr_Pointer)},
      {11, SlotOf(&IRichTextEdit::RTC_Attr_RulerBar)},
      {12, SlotOf(&IRichTextEdit::Placeholder12)},
      {13, SlotOf(&IRichTextEdit::Placeholder13)},
      {14, SlotOf(&IRichTextEdit::Placeholder14)},
      {15, SlotOf(&IRichTextEdit::RTC_Attr_ToolBar)},
      {16, SlotOf(&IRichTextEdit::RTC_Attr_HeaderFooter)},
      {17, SlotOf(&IRichTextEdit::RTC_Attr_UndoDepth)},
      {18, SlotOf(&IRichTextEdit::RTC_Attr_PopMenu)},
      {19, SlotOf(&IRichTextEdit::RTC_Attr_ReadOnly)},
      {20, SlotOf(&IRichTextEdit::RTC_Attr_HScrollBar)},
      {21, SlotOf(&IRichTextEdit::RTC_Attr_VScrollBar)},
      {22, SlotOf(&IRichTextEdit::RTC_Attr_Unit)},
      {23, SlotOf(&IRichTextEdit::Placeholder23)},
      {24, SlotOf(&IRichTextEdit::Placeholder24)},
      {25, SlotOf(&IRichTextEdit::Placeholder25)},
      {26, SlotOf(&IRichTextEdit::Placeholder26)},
      {27, SlotOf(&IRichTextEdit::RTC_InsertDocument)},
      {28, SlotOf(&IRichTextEdit::RTC_Clear)},
      {29, SlotOf(&IRichTextEdit::RTC_ClearAll)},
      {30, SlotOf(&IRichTextEdit::RTC_Copy)},
      {31, SlotOf(&IRichTextEdit::RTC_CopyRTF)},
      {32, SlotOf(&IRichTextEdit::RTC_CopyRTFLength)},
      {33, SlotOf(&IRichTextEdit::RTC_Cut)},
      {34, SlotOf(&IRichTextEdit::RTC_Find)},
      {35, SlotOf(&IRichTextEdit::RTC_FindNext)},
      {36, SlotOf(&IRichTextEdit::RTC_IsPreview)},
      {37, SlotOf(&IRichTextEdit::RTC_LineCount)},
      {38, SlotOf(&IRichTextEdit::RTC_LineLength)},
      {39, SlotOf(&IRichTextEdit::RTC_InsertPicture)},
      {40, SlotOf(&IRichTextEdit::RTC_PageCount)},
      {41, SlotOf(&IRichTextEdit::RTC_PageNo)},
      {42, SlotOf(&IRichTextEdit::RTC_Paste)},
      {43, SlotOf(&IRichTextEdit::RTC_PasteRTF)},
      {44, SlotOf(&IRichTextEdit::Placeholder44)},
      {45, SlotOf(&IRichTextEdit::RTC_Position)},
      {46, SlotOf(&IRichTextEdit::RTC_Preview)},
      {47, SlotOf(&IRichTextEdit::RTC_Print)},
      {48, SlotOf(&IRichTextEdit::RTC_ReplaceText)},
      {49, SlotOf(&IRichTextEdit::RTC_SaveDocument)},
      {50, SlotOf(&IRichTextEdit::Placeholder50)},
      {51, SlotOf(&IRichTextEdit::Placeholder51)},
      {52, SlotOf(&IRichTextEdit::Placeholder52)},
      {53, SlotOf(&IRichTextEdit::RTC_Scroll)},
      {54, SlotOf(&IRichTextEdit::RTC_ScrollNextPage)},
      {55, SlotOf(&IRichTextEdit::RTC_ScrollPriorPage)},
      {56, SlotOf(&IRichTextEdit::RTC_ScrollNextRow)},
      {57, SlotOf(&IRichTextEdit::RTC_ScrollPriorRow)},
      {58, SlotOf(&IRichTextEdit::RTC_ScrollToRow)},
      {59, SlotOf(&IRichTextEdit::RTC_SelectedColumn)},
      {60, SlotOf(&IRichTextEdit::RTC_SelectedLength)},
      {61, SlotOf(&IRichTextEdit::RTC_SelectedLine)},
      {62, SlotOf(&IRichTextEdit::RTC_SelectedPage)},
      {63, SlotOf(&IRichTextEdit::RTC_SelectedStart)},
      {64, SlotOf(&IRichTextEdit::RTC_SelectedText)},
      {65, SlotOf(&IRichTextEdit::RTC_SelectText)},
      {66, SlotOf(&IRichTextEdit::Placeholder66)},
      {67, SlotOf(&IRichTextEdit::RTC_SelectTextAll)},
      {68, SlotOf(&IRichTextEdit::RTC_SelectTextLine)},
      {69, SlotOf(&IRichTextEdit::RTC_SelectTextWord)},
      {70, SlotOf(&IRichTextEdit::RTC_SetAlignment)},
      {71, SlotOf(&IRichTextEdit::RTC_SetParagraphSetting)},
      {72, SlotOf(&IRichTextEdit::RTC_SetSpacing)},
      {73, SlotOf(&IRichTextEdit::RTC_ShowHeadFoot)},
      {74, SlotOf(&IRichTextEdit::RTC_TextLine)},
      {75, SlotOf(&IRichTextEdit::RTC_SetTextColor)},
      {76, SlotOf(&IRichTextEdit::Placeholder76)},
      {77, SlotOf(&IRichTextEdit::RTC_SetTextStyle)},
      {78, SlotOf(&IRichTextEdit::RTC_GetTextColor)},
      {79, SlotOf(&IRichTextEdit::Placeholder79)},
      {80, SlotOf(&IRichTextEdit::RTC_GetAlignment)},
      {81, SlotOf(&IRichTextEdit::RTC_GetParagraphSetting)},
      {82, SlotOf(&IRichTextEdit::RTC_GetSpacing)},
      {83, SlotOf(&IRichTextEdit::RTC_SetCursor)},
      {84, SlotOf(&IRichTextEdit::RTC_SetCursorPosition)},
      {85, SlotOf(&IRichTextEdit::RTC_GetTextBold)},
      {86, SlotOf(&IRichTextEdit::RTC_GetTextItalic)},
      {87, SlotOf(&IRichTextEdit::RTC_GetTextSubscript)},
      {88, SlotOf(&IRichTextEdit::RTC_GetTextSuperscript)},
      {89, SlotOf(&IRichTextEdit::RTC_GetTextStrikeOut)},
      {90, SlotOf(&IRichTextEdit::RTC_GetTextUnderline)},
      {91, SlotOf(&IRichTextEdit::RTC_GetMargins)},
      {92, SlotOf(&IRichTextEdit::RTC_SetMargins)},
      {93, SlotOf(&IRichTextEdit::Placeholder93)},
      {94, SlotOf(&IRichTextEdit::RTC_IFChangeData)},
      {95, SlotOf(&IRichTextEdit::RTC_IFGetCurrentName)},
      {96, SlotOf(&IRichTextEdit::RTC_IFDeleteCurrent)},
      {97, SlotOf(&IRichTextEdit::RTC_IFDeleteAll)},
      {98, SlotOf(&IRichTextEdit::RTC_IFGetData)},
      {99, SlotOf(&IRichTextEdit::RTC_IFInsert)},
      {100, SlotOf(&IRichTextEdit::RTC_IFLocate)},
      {101, SlotOf(&IRichTextEdit::RTC_IFGetCurrentNameLength)},
      {102, SlotOf(&IRichTextEdit::RTC_IFGetDataLength)},
      {103, SlotOf(&IRichTextEdit::RTC_UNDOCanUndo)},
      {104, SlotOf(&IRichTextEdit::RTC_UNDOUndo)},
      {105, SlotOf(&IRichTextEdit::Placeholder105)},
      {106, SlotOf(&IRichTextEdit::Placeholder106)},
      {107, SlotOf(&IRichTextEdit::RTC_GFShareData)},
      {108, SlotOf(&IRichTextEdit::Placeholder108)},
      {109, SlotOf(&IRichTextEdit::Placeholder109)},
      {110, SlotOf(&IRichTextEdit::Placeholder110)},
      {111, SlotOf(&IRichTextEdit::Placeholder111)},
      {112, SlotOf(&IRichTextEdit::Placeholder112)},
      {113, SlotOf(&IRichTextEdit::Placeholder113)},
      {114, SlotOf(&IRichTextEdit::Placeholder114)},
      {115, SlotOf(&IRichTextEdit::Placeholder115)},
      {116, SlotOf(&IRichTextEdit::Placeholder116)},
      {117, SlotOf(&IRichTextEdit::Placeholder117)},
      {118, SlotOf(&IRichTextEdit::Placeholder118)},
      {119, SlotOf(&IRichTextEdit::Placeholder119)},
      {120, SlotOf(&IRichTextEdit::Placeholder120)},
      {121, SlotOf(&IRichTextEdit::Placeholder121)},
      {122, SlotOf(&IRichTextEdit::Placeholder122)},
      {123, SlotOf(&IRichTextEdit::Placeholder123)},
      {124, SlotOf(&IRichTextEdit::Placeholder124)},
      {125, SlotOf(&IRichTextEdit::Placeholder125)},
      {126, SlotOf(&IRichTextEdit::Placeholder126)},
      {127, SlotOf(&IRichTextEdit::Placeholder127)},
      {128, SlotOf(&IRichTextEdit::Placeholder128)},
      {129, SlotOf(&IRichTextEdit::Placeholder129)},
      {130, SlotOf(&IRichTextEdit::Placeholder130)},
      {131, SlotOf(&IRichTextEdit::Placeholder131)},
      {132, SlotOf(&IRichTextEdit::Placeholder132)},
      {133, SlotOf(&IRichTextEdit::Placeholder133)},
      {134, SlotOf(&IRichTextEdit::Placeholder134)},
      {135, SlotOf(&IRichTextEdit::Placeholder135)},
      {136, SlotOf(&IRichTextEdit::Placeholder136)},
      {137, SlotOf(&IRichTextEdit::Placeholder137)},
      {138, SlotOf(&IRichTextEdit::Placeholder138)},
      {139, SlotOf(&IRichTextEdit::Placeholder139)},
      {140, SlotOf(&IRichTextEdit::Placeholder140)},
      {141, SlotOf(&IRichTextEdit::Placeholder141)},
      {142, SlotOf(&IRichTextEdit::Placeholder142)},
      {143, SlotOf(&IRichTextEdit::Placeholder143)},
      {144, SlotOf(&IRichTextEdit::Placeholder144)},
      {145, SlotOf(&IRichTextEdit::Placeholder145)},
      {146, SlotOf(&IRichTextEdit::Placeholder146)},
      {147, SlotOf(&IRichTextEdit::Placeholder147)},
      {148, SlotOf(&IRichTextEdit::Placeholder148)},
      {149, SlotOf(&IRichTextEdit::Placeholder149)},
      {150, SlotOf(&IRichTextEdit::Placeholder150)},
      {151, SlotOf(&IRichTextEdit::Placeholder151)},
      {152, SlotOf(&IRichTextEdit::Placeholder152)},
      {153, SlotOf(&IRichTextEdit::Placeholder153)},
      {154, SlotOf(&IRichTextEdit::Placeholder154)},
      {155, SlotOf(&IRichTextEdit::Placeholder155)},
      {156, SlotOf(&IRichTextEdit::Placeholder156)},
      {157, SlotOf(&IRichTextEdit::Placeholder157)},
      {158, SlotOf(&IRichTextEdit::Placeholder158)},
      {159, SlotOf(&IRichTextEdit::Placeholder159)},
      {160, SlotOf(&IRichTextEdit::Placeholder160)},
      {161, SlotOf(&IRichTextEdit::Placeholder161)},
      {162, SlotOf(&IRichTextEdit::Placeholder162)},
      {163, SlotOf(&IRichTextEdit::Placeholder163)},
      {164, SlotOf(&IRichTextEdit::Placeholder164)},
      {165, SlotOf(&IRichTextEdit::Placeholder165)},
      {166, SlotOf(&IRichTextEdit::Placeholder166)},
      {167, SlotOf(&IRichTextEdit::Placeholder167)},
      {168, SlotOf(&IRichTextEdit::Placeholder168)},
      {169, SlotOf(&IRichTextEdit::Placeholder169)},
      {170, SlotOf(&IRichTextEdit::Placeholder170)},
      {171, SlotOf(&IRichTextEdit::Placeholder171)},
      {172, SlotOf(&IRichTextEdit::Placeholder172)},
      {173, SlotOf(&IRichTextEdit::Placeholder173)},
      {174, SlotOf(&IRichTextEdit::Placeholder174)},
      {175, SlotOf(&IRichTextEdit::Placeholder175)},
      {176, SlotOf(&IRichTextEdit::Placeholder176)},
      {177, SlotOf(&IRichTextEdit::Placeholder177)},
      {178, SlotOf(&IRichTextEdit::Placeholder178)},
      {179, SlotOf(&IRichTextEdit::Placeholder179)},
      {180, SlotOf(&IRichTextEdit::Placeholder180)},
      {181, SlotOf(&IRichTextEdit::Placeholder181)},
      {182, SlotOf(&IRichTextEdit::Placeholder182)},
      {183, SlotOf(&IRichTextEdit::Placeholder183)},
      {184, SlotOf(&IRichTextEdit::Placeholder184)},
      {185, SlotOf(&IRichTextEdit::Placeholder185)},
      {186, SlotOf(&IRichTextEdit::Placeholder186)},
      {187, SlotOf(&IRichTextEdit::Placeholder187)},
      {188, SlotOf(&IRichTextEdit::Placeholder188)},
      {189, SlotOf(&IRichTextEdit::Placeholder189)},
      {190, SlotOf(&IRichTextEdit::Placeholder190)},
      {191, SlotOf(&IRichTextEdit::Placeholder191)},
      {192, SlotOf(&IRichTextEdit::Placeholder192)},
      {193, SlotOf(&IRichTextEdit::Placeholder193)},
      {194, SlotOf(&IRichTextEdit::Placeholder194)},
      {195, SlotOf(&IRichTextEdit::Placeholder195)},
      {196, SlotOf(&IRichTextEdit::Placeholder196)},
      {197, SlotOf(&IRichTextEdit::Placeholder197)},
      {198, SlotOf(&IRichTextEdit::Placeholder198)},
      {199, SlotOf(&IRichTextEdit::Placeholder199)},
      {200, SlotOf(&IRichTextEdit::Placeholder200)},
      {201, SlotOf(&IRichTextEdit::Placeholder201)},
      {202, SlotOf(&IRichTextEdit::Placeholder202)},
      {203, SlotOf(&IRichTextEdit::Placeholder203)},
      {204, SlotOf(&IRichTextEdit::Placeholder204)},
      {205, SlotOf(&IRichTextEdit::Placeholder205)},
      {206, SlotOf(&IRichTextEdit::Placeholder206)},
      {207, SlotOf(&IRichTextEdit::Placeholder207)},
      {208, SlotOf(&IRichTextEdit::Placeholder208)},
      {209, SlotOf(&IRichTextEdit::Placeholder209)},
      {210, SlotOf(&IRichTextEdit::Placeholder210)},
      {211, SlotOf(&IRichTextEdit::Placeholder211)},
      {212, SlotOf(&IRichTextEdit::Placeholder212)},
      {213, SlotOf(&IRichTextEdit::Placeholder213)},
      {214, SlotOf(&IRichTextEdit::Placeholder214)},
      {215, SlotOf(&IRichTextEdit::Placeholder215)},
      {216, SlotOf(&IRichTextEdit::Placeholder216)},
      {217, SlotOf(&IRichTextEdit::Placeholder217)},
      {218, SlotOf(&IRichTextEdit::Placeholder218)},
      {219, SlotOf(&IRichTextEdit::Placeholder219)},
      {220, SlotOf(&IRichTextEdit::Placeholder220)},
      {221, SlotOf(&IRichTextEdit::Placeholder221)},
      {222, SlotOf(&IRichTextEdit::WindowProc)},
      {223, SlotOf(&IRichTextEdit::Placeholder223)},
      {224, SlotOf(&IRichTextEdit::Placeholder224)},
      {225, SlotOf(&IRichTextEdit::Placeholder225)},
      {226, SlotOf(&IRichTextEdit::Placeholder226)},
      {227, SlotOf(&IRichTextEdit::Placeholder227)},
      {228, SlotOf(&IRichTextEdit::Placeholder228)},
      {229, SlotOf(&IRichTextEdit::Placeholder229)},
      {230, SlotOf(&IRichTextEdit::QueryVersion)},
      {231, SlotOf(&IRichTextEdit::GetErrorText)},
      {232, SlotOf(&IRichTextEdit::FreeErrorText)},
      {233, SlotOf(&IRichTextEdit::GetControlWindow)},
      {234, SlotOf(&IRichTextEdit::GetDataPointer)},
      {235, SlotOf(&IRichTextEdit::GetHostWindow)},
      {236, SlotOf(&IRichTextEdit::Attach)},
      {237, SlotOf(&IRichTextEdit::IsValid)},
      {238, SlotOf(static_cast<void (IRichTextEdit::*)()>(&IRichTextEdit::Destroy))},
      {239, SlotOf(static_cast<void (IRichTextEdit::*)(unsigned)>(&IRichTextEdit::Destroy))},
      {240, SlotOf(&IRichTextEdit::Placeholder240)},
  };
  // Slots 0 to 240 make 241 rows. A row forgotten at the end would go unnoticed by the loop, so
  // the count is checked first.
  ASSERT_EQ(std::size(places), 241u);
  for (size_t i = 0; i < std::size(places); ++i) {
    // Checks the list itself: a row left out or entered twice breaks the match with its index.
    EXPECT_EQ(places[i].expected, i);
    EXPECT_EQ(places[i].actual, places[i].expected);
  }
}

// The host's own window: its messages go through the object once it is attached.
IRichTextEdit*& Routed() {
  static IRichTextEdit* object = nullptr;
  return object;
}
LRESULT CALLBACK ObjectHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // While nothing is routed, as during the window's creation, the messages take the default way.
  if (Routed()) return Routed()->WindowProc(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}
// Has no effect of its own. Its address is handed to Attach and later looked for in the record.
void WINAPI HostProcedure() {}

// Supplies what a host brings along: a visible child window for the control and a separate popup
// as the host's main window. Tests that need a live control call Attached(); the others create an
// object themselves and destroy it themselves.
class RichTextEditObject : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    Register(u"ObjectHost", ObjectHostProc, 0, 8);
    // Created while Routed() is null, so the creation messages do not touch an object.
    control = CreateWindowExW(0, u"ObjectHost", u"", WS_CHILD | WS_VISIBLE, 10, 10, 400, 300, host, HMENU(INT_PTR(78)),
                              nullptr, nullptr);
    hostWindow =
        CreateWindowExW(0, u"ContainerHost", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Destroy comes first, while the control's window and the routing still exist, so messages
    // sent during the teardown still find a live object.
    if (object) object->Destroy();
    // The pointer is stale after Destroy. It must be cleared before the remaining windows go,
    // because their last messages would otherwise be sent through a deleted object.
    Routed() = nullptr;
    DestroyWindow(hostWindow);
    // The error log is shared by the whole program, so it is emptied before the next test.
    TheErrorLog().Reset();
    ContainerFixture::TearDown();
    // Left until after the base teardown, because a class cannot be unregistered while one of its
    // windows exists.
    UnregisterClassW(u"ObjectHost", nullptr);
  }

  // Creates the object and attaches it to the prepared windows. The object is also stored in the
  // fixture, whose TearDown destroys it unless the test clears that member.
  IRichTextEdit* Attached() {
    object = NewObject();
    // Set before Attach so that messages sent to the window while the control is being built
    // already go through the object.
    Routed() = object;
    params = Params();
    EXPECT_EQ(object->Attach(control, hostWindow, &params, reinterpret_cast<FARPROC>(&HostProcedure)), 1);
    return object;
  }

  HWND control = nullptr, hostWindow = nullptr;
  IRichTextEdit* object = nullptr;
  RtcCreateParams params{};
};

// Follows one object from Attach through calls by slot to Destroy. The calls build on one another:
// the text inserted first gives the lengths checked next, and the field inserted after it gives
// the name length.
TEST_F(RichTextEditObject, AttachBuildsTheControlOnTheHostsWindow) {
  IRichTextEdit* o = Attached();
  const RtcControlRecord* r = Record(control);
  ASSERT_NE(r, nullptr);
  // The engine is a child of the very window the host passed in, so no extra container window lies
  // between them.
  EXPECT_EQ(GetParent(r->engineWindow), control);
  EXPECT_EQ(r->hostProcedure.get(), reinterpret_cast<FARPROC>(&HostProcedure));
  EXPECT_EQ(o->GetControlWindow(), control);
  EXPECT_EQ(o->GetHostWindow(), hostWindow);
  EXPECT_EQ(o->IsValid(), 1);

  // The forwarding slots drive this control.
  const LRESULT empty = Engine(control, WM_GETTEXTLENGTH);
  // Slot 48 is RTC_ReplaceText. With nothing selected it inserts, and it answers the number of
  // characters, 5 for "Hello". The length is compared with the one taken before, so the test does
  // not depend on an empty document having length 0.
  EXPECT_EQ((Call<LONG, const WCHAR*>(o, 48, u"Hello")), 5);
  EXPECT_EQ(Engine(control, WM_GETTEXTLENGTH), empty + 5);
  EXPECT_EQ(Call<LONG>(o, 37), 1);                                    // RTC_LineCount
  EXPECT_EQ(Call<LONG>(o, 38), 5);                                    // RTC_LineLength
  EXPECT_EQ(Call<LONG>(o, 67), 5);                                    // RTC_SelectTextAll
  EXPECT_EQ(Call<LONG>(o, 60), 5);                                    // RTC_SelectedLength
  EXPECT_EQ((Call<LONG, LONG, const WCHAR*>(o, 99, 0, u"city")), 1);  // RTC_IFInsert
  EXPECT_EQ(Call<LONG>(o, 101), 0);         // RTC_IFGetCurrentNameLength: the caret stands behind the field
  Engine(control, IWM_SETDISPLAYFLAG8, 1);  // the caret takes every field's kind
  // Moves the caret from behind the field onto it, after which the name's length is no longer 0.
  Engine(control, WM_KEYDOWN, VK_LEFT);
  // The field was inserted as "city" but counts in its displayed form: four letters and two braces
  // make 6.
  EXPECT_EQ(Call<LONG>(o, 101), 6);  // "{CITY}" at the caret
  LONG on = 1;
  // Slot 11 is the ruler accessor, called with the value's address and 1 for set. The window it
  // creates must then appear in the record.
  EXPECT_EQ((Call<LONG, LONG*, LONG>(o, 11, &on, 1)), 0);
  ASSERT_NE(r->rulerWindow, nullptr);
  EXPECT_EQ(GetParent(r->rulerWindow), control);
  LONG margin = 720;
  // Slot 3 is the margin accessor. Index 2 is the left margin and the final 1 means set.
  Call<LONG, LONG*, LONG, LONG>(o, 3, &margin, 2, 1);
  EXPECT_EQ(r->printSpec.marginLeft.get(), 720);

  // Destroy runs the control's teardown on the window and frees the object (the fixture counts
  // pools and allocations).
  object = nullptr;
  // The fixture's pointer was cleared just before, so that TearDown does not destroy the object a
  // second time.
  o->Destroy();
  // From here on the window's messages must take the default way, as the object behind the routing
  // no longer exists.
  Routed() = nullptr;
  // The record and the window property are gone, but the window itself stays, because it belongs
  // to the host and not to the control.
  EXPECT_EQ(Record(control), nullptr);
  EXPECT_EQ(GetPropW(control, u"RTC"), nullptr);
  EXPECT_TRUE(IsWindow(control));
}

// The object answers painting and erasing itself and hands other messages to the container's
// procedure.
TEST_F(RichTextEditObject, PaintAndEraseNeverReachTheContainer) {
  IRichTextEdit* o = Attached();
  // Gives the window something to paint, so that the empty update region checked afterwards is the
  // work of the WM_PAINT handling.
  InvalidateRect(control, nullptr, TRUE);
  EXPECT_EQ(o->WindowProc(control, WM_PAINT, 0, 0), 1);
  // The region has to be validated. While it is not empty, Windows keeps producing WM_PAINT for
  // the window.
  EXPECT_FALSE(GetUpdateRect(control, nullptr, FALSE));
  HDC dc = GetDC(control);
  EXPECT_EQ(o->WindowProc(control, WM_ERASEBKGND, WPARAM(dc), 0), 1);
  // Counterpart to the line above: the container's own procedure answers 0 to the same message, so
  // the 1 can only come from the object.
  EXPECT_EQ(RTC_WndProc(control, WM_ERASEBKGND, WPARAM(dc), 0), 0);  // what the container would answer
  ReleaseDC(control, dc);
  EXPECT_EQ(o->WindowProc(control, 3171, 0, 0), 4);  // the rest is the container's
}

// Goes through three states: not attached, both windows alive, and the host's main window
// destroyed while the control's window remains.
TEST_F(RichTextEditObject, IsValidNeedsBothWindows) {
  IRichTextEdit* unattached = NewObject();
  EXPECT_EQ(unattached->IsValid(), 0);
  // This object is not known to the fixture, so it has to be destroyed here.
  unattached->Destroy();
  IRichTextEdit* o = Attached();
  EXPECT_EQ(o->IsValid(), 1);
  DestroyWindow(hostWindow);
  // The handle is dead now. Clearing it keeps TearDown from passing it to DestroyWindow again.
  hostWindow = nullptr;
  // Makes sure that the 0 expected next is due to the host window alone.
  EXPECT_TRUE(IsWindow(control));
  EXPECT_EQ(o->IsValid(), 0);
}

// An object that was never attached has no control to tear down, yet Destroy must still release
// its memory. The count of live allocations rises by exactly one on creation and falls back
// afterwards.
TEST_F(RichTextEditObject, DestroyUnattachedStillDeletesTheObject) {
  const long before = qv::host::LiveAllocations();
  IRichTextEdit* o = NewObject();
  EXPECT_EQ(qv::host::LiveAllocations(), before + 1);
  o->Destroy();
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

// If memory cannot be had, CreateInstance answers 0 and sets the caller's pointer to null.
TEST_F(RichTextEditObject, WithoutMemoryNoObjectIsMade) {
  // Starts as some address that is not null, so the null found at the end must have been written
  // by CreateInstance. The address is not used as an object.
  IRichTextEdit* o = reinterpret_cast<IRichTextEdit*>(&params);
  qv::host::FailAllocations(0, 1);
  EXPECT_EQ(CreateInstance(nullptr, &o), 0);
  // Failing allocations are switched off again at once, so that the checks and the teardown get
  // their memory.
  qv::host::FailAllocations(0, 0);
  EXPECT_EQ(o, nullptr);
}

// The object keeps no data pointer of its own. It takes the host pointer from the control's record
// and reads the data pointer stored 8 bytes into the block found there. Without a host pointer the
// answer is null.
TEST_F(RichTextEditObject, TheDataPointerIsReadThroughTheHostPointer) {
  IRichTextEdit* o = Attached();
  EXPECT_EQ(o->GetDataPointer(), nullptr);  // no host pointer
  int marker = 0;
  BYTE hostBlock[16] = {};
  void* data = &marker;
  // Copied as bytes because the block is a plain BYTE array with no promised alignment for a
  // pointer.
  std::memcpy(hostBlock + 8, &data, sizeof data);
  RtcControlRecord* r = Record(control);
  r->hostPointer.set(hostBlock);
  EXPECT_EQ(o->GetDataPointer(), &marker);
  // The same operation by position, to show that slot 234 returns the whole pointer.
  EXPECT_EQ(Call<void*>(o, 234), &marker);
  // The block is a local of this test and the control lives on until TearDown, so the record must
  // not keep pointing at it.
  r->hostPointer.set(nullptr);
}

// GetErrorText formats what the log holds and returns a separate copy, both as its result and
// through the pointer passed in. The host gives the copy back with FreeErrorText.
TEST_F(RichTextEditObject, ErrorTextsAreCopiesTheHostFrees) {
  // The flags choose what becomes text. With none set the result is "(null)", appended text gets a
  // space in front, and a signed number is stored as an unsigned 64-bit value but printed as -5. A
  // resource id without a string gives no text.
  struct Case {
    DWORD flags;
    const char16_t* text;
    UINT64 number;
    const char16_t* expected;  // null: no text
  } cases[] = {
      {0, u"", 0, u"(null)"},
      {kLogAppendText, u"x", 0, u" x"},
      {kLogNumber | kLogSigned64, u"", UINT64(-5), u"-5"},
      {kLogResource, u"", 0, nullptr},  // resource id 0 has no string
  };
  IRichTextEdit* o = NewObject();
  for (const Case& c : cases) {
    CErrorLog& log = TheErrorLog();
    // The log is shared, so flags and text from the previous case must not leak into this one.
    log.Reset();
    log.flags = c.flags;
    log.text = c.text;
    log.number = c.number;
    WCHAR untouched[] = u"-";
    // Points at real text, so the case without a result can tell an untouched pointer from one set
    // to null.
    WCHAR* out = untouched;
    WCHAR* answer = o->GetErrorText(&out);
    if (!c.expected) {
      // Without text the answer is null and the caller's pointer stays as it was. There is nothing
      // to free, hence the continue.
      EXPECT_EQ(answer, nullptr);
      EXPECT_EQ(out, untouched);
      continue;
    }
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(out, answer);
    EXPECT_EQ(std::u16string(answer), c.expected);
    EXPECT_NE(answer, log.result.c_str());  // a copy, not the log's own text
    // Takes the address of the pointer, so that it can set the host's variable to null after
    // freeing. A second call through the same variable then does no harm, as the calls after the
    // loop show.
    o->FreeErrorText(&out);
    EXPECT_EQ(out, nullptr);
  }
  WCHAR* none = nullptr;
  o->FreeErrorText(&none);
  o->FreeErrorText(nullptr);
  o->Destroy();
}

// Covers the answers given before a window is attached: first the placeholders, then the
// forwarding operations, then the queries about the object itself. Slots 222, 231, 232, 236 and
// 238 are not called here.
TEST_F(RichTextEditObject, UnattachedEverySlotGivesItsAnswer) {
  IRichTextEdit* o = NewObject();
  // The slot number goes into the failure message, since it is the one thing that tells these
  // calls apart.
  for (size_t s : kAnswerMinusOne) EXPECT_EQ(Call<int>(o, s), -1) << s;
  for (size_t s : kAnswerZero) EXPECT_EQ(Call<int>(o, s), 0) << s;
  for (size_t s : kAnswerFalse) EXPECT_FALSE(Call<bool>(o, s)) << s;
  for (size_t s : kNoAnswer) Call<void>(o, s);

  // Forwarding operations answer as their export does without record.
  DWORD colour = 0x123456;
  // Shared by many of the calls and not checked at the end: reading PictureFrame without a record
  // writes 0 to its target, so 55 need not survive.
  LONG value = 55;
  WCHAR buffer[64] = u"";
  LONG margins[4] = {};
  PrintSpec printSettings{};
  // The lambda fixes the argument and result types of its slot, which differ from row to row, and
  // turns the result into a LONG so that one loop can compare them.
  struct Forwarded {
    size_t slot;
    std::function<LONG()> call;
    LONG answer;
  };
  // The usual answer is -1. Slots 6, 17, 31, 32 and 43 answer 0 instead. Slot 78 returns a
  // COLORREF, and its value 0xFFFFFFFF becomes -1 when converted to LONG. The calls that fill
  // buffers still get real ones, so they do not depend on the operation checking for its record
  // first.
  const Forwarded forwarded[] = {
      {0, [&] { return LONG(Call<LONG, DWORD*, LONG>(o, 0, &colour, LONG(0))); }, -1},
      {1, [&] { return LONG(Call<LONG, DWORD*, LONG>(o, 1, &colour, LONG(0))); }, -1},
      {2, [&] { return LONG(Call<LONG, WCHAR*, LONG>(o, 2, buffer, LONG(0))); }, -1},
      {3, [&] { return LONG(Call<LONG, LONG*, LONG, LONG>(o, 3, &value, LONG(0), LONG(0))); }, -1},
      {4, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 4, &value, LONG(0))); }, -1},
      {5, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 5, &value, LONG(0))); }, -1},
      {6, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 6, &value, LONG(0))); }, 0},
      {8, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 8, &value, LONG(0))); }, -1},
      {9, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 9, &value, LONG(0))); }, -1},
      {10, [&] { return LONG(Call<LONG, WCHAR*, LONG>(o, 10, buffer, LONG(0))); }, -1},
      {11, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 11, &value, LONG(0))); }, -1},
      {15, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 15, &value, LONG(0))); }, -1},
      {16, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 16, &value, LONG(0))); }, -1},
      {17, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 17, &value, LONG(0))); }, 0},
      {18, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 18, &value, LONG(0))); }, -1},
      {19, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 19, &value, LONG(0))); }, -1},
      {20, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 20, &value, LONG(0))); }, -1},
      {21, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 21, &value, LONG(0))); }, -1},
      {22, [&] { return LONG(Call<LONG, LONG*, LONG>(o, 22, &value, LONG(0))); }, -1},
      {27, [&] { return LONG(Call<LONG, const WCHAR*, LONG, LONG>(o, 27, u"x", LONG(0), LONG(0))); }, -1},
      {28, [&] { return LONG(Call<LONG>(o, 28)); }, -1},
      {29, [&] { return LONG(Call<LONG>(o, 29)); }, -1},
      {30, [&] { return LONG(Call<LONG>(o, 30)); }, -1},
      {31, [&] { return LONG(Call<LONG, WCHAR*>(o, 31, buffer)); }, 0},
      {32, [&] { return LONG(Call<LONG>(o, 32)); }, 0},
      {33, [&] { return LONG(Call<LONG>(o, 33)); }, -1},
      {34,
       [&] {
         // Literal zeros are wrapped in LONG, here and in the other rows, so that the arguments
         // match the types named for the call.
         return LONG(Call<LONG, const WCHAR*, LONG, LONG, LONG, LONG>(o, 34, u"x", LONG(0), LONG(0), LONG(0), LONG(0)));
       },
       -1},
      {35, [&] { return LONG(Call<LONG>(o, 35)); }, -1},
      {36, [&] { return LONG(Call<LONG>(o, 36)); }, -1},
      {37, [&] { return LONG(Call<LONG>(o, 37)); }, -1},
      {38, [&] { return LONG(Call<LONG>(o, 38)); }, -1},
      {39, [&] { return LONG(Call<LONG, const WCHAR*>(o, 39, u"x")); }, -1},
      {40, [&] { return LONG(Call<LONG>(o, 40)); }, -1},
      {41, [&] { return LONG(Call<LONG>(o, 41)); }, -1},
      {42, [&] { return LONG(Call<LONG>(o, 42)); }, -1},
      {43, [&] { return LONG(Call<LONG, const WCHAR*, LONG, LONG>(o, 43, u"x", LONG(0), LONG(0))); }, 0},
      {45,
       [&] {
         // Four separate outputs share one variable, which is enough as their contents are of no
         // interest here.
         return LONG(Call<LONG, LONG*, LONG*, LONG*, LONG*, LONG>(o, 45, &value, &value, &value, &value, LONG(0)));
       },
       -1},
      {46, [&] { return LONG(Call<LONG, LONG>(o, 46, LONG(0))); }, -1},
      {47, [&] { return LONG(Call<LONG, HDC, PrintSpec*, LONG>(o, 47, HDC(nullptr), &printSettings, LONG(0))); }, -1},
      {48, [&] { return LONG(Call<LONG, const WCHAR*>(o, 48, u"x")); }, -1},
      {49, [&] { return LONG(Call<LONG, const WCHAR*, LONG>(o, 49, u"x", LONG(0))); }, -1},
      {53, [&] { return LONG(Call<LONG, LONG>(o, 53, LONG(0))); }, -1},
      {54, [&] { return LONG(Call<LONG>(o, 54)); }, -1},
      {55, [&] { return LONG(Call<LONG>(o, 55)); }, -1},
      {56, [&] { return LONG(Call<LONG>(o, 56)); }, -1},
      {57, [&] { return LONG(Call<LONG>(o, 57)); }, -1},
      {58, [&] { return LONG(Call<LONG, LONG>(o, 58, LONG(0))); }, -1},
      {59, [&] { return LONG(Call<LONG>(o, 59)); }, -1},
      {60, [&] { return LONG(Call<LONG>(o, 60)); }, -1},
      {61, [&] { return LONG(Call<LONG>(o, 61)); }, -1},
      {62, [&] { return LONG(Call<LONG>(o, 62)); }, -1},
      {63, [&] { return LONG(Call<LONG>(o, 63)); }, -1},
      {64, [&] { return LONG(Call<LONG, WCHAR*>(o, 64, buffer)); }, -1},
      {65, [&] { return LONG(Call<LONG, LONG, LONG>(o, 65, LONG(0), LONG(0))); }, -1},
      {67, [&] { return LONG(Call<LONG>(o, 67)); }, -1},
      {68, [&] { return LONG(Call<LONG>(o, 68)); }, -1},
      {69, [&] { return LONG(Call<LONG>(o, 69)); }, -1},
      {70, [&] { return LONG(Call<LONG, LONG>(o, 70, LONG(0))); }, -1},
      {71, [&] { return LONG(Call<LONG, LONG, LONG>(o, 71, LONG(0), LONG(0))); }, -1},
      {72, [&] { return LONG(Call<LONG, LONG>(o, 72, LONG(0))); }, -1},
      {73, [&] { return LONG(Call<LONG, LONG>(o, 73, LONG(0))); }, -1},
      {74, [&] { return LONG(Call<LONG, WCHAR*>(o, 74, buffer)); }, -1},
      {75, [&] { return LONG(Call<LONG, COLORREF>(o, 75, COLORREF(0))); }, -1},
      {77,
       [&] {
         return LONG(Call<LONG, LONG, LONG, LONG, LONG, LONG, LONG>(o, 77, LONG(0), LONG(0), LONG(0), LONG(0), LONG(0),
                                                                    LONG(0)));
       },
       -1},
      {78, [&] { return LONG(Call<COLORREF>(o, 78)); }, -1},
      {80, [&] { return LONG(Call<LONG>(o, 80)); }, -1},
      {81, [&] { return LONG(Call<LONG, LONG>(o, 81, LONG(0))); }, -1},
      {82, [&] { return LONG(Call<LONG>(o, 82)); }, -1},
      {83, [&] { return LONG(Call<LONG, const WCHAR*>(o, 83, u"x")); }, -1},
      {84, [&] { return LONG(Call<LONG, LONG, LONG>(o, 84, LONG(0), LONG(0))); }, -1},
      {85, [&] { return LONG(Call<LONG>(o, 85)); }, -1},
      {86, [&] { return LONG(Call<LONG>(o, 86)); }, -1},
      {87, [&] { return LONG(Call<LONG>(o, 87)); }, -1},
      {88, [&] { return LONG(Call<LONG>(o, 88)); }, -1},
      {89, [&] { return LONG(Call<LONG>(o, 89)); }, -1},
      {90, [&] { return LONG(Call<LONG>(o, 90)); }, -1},
      {91, [&] { return LONG(Call<LONG, LONG*>(o, 91, &value)); }, -1},
      {92, [&] { return LONG(Call<LONG, const LONG*>(o, 92, margins)); }, -1},
      {94, [&] { return LONG(Call<LONG, const WCHAR*, const WCHAR*>(o, 94, u"x", u"x")); }, -1},
      {95, [&] { return LONG(Call<LONG, WCHAR*>(o, 95, buffer)); }, -1},
      {96, [&] { return LONG(Call<LONG>(o, 96)); }, -1},
      {97, [&] { return LONG(Call<LONG, const WCHAR*>(o, 97, u"x")); }, -1},
      {98, [&] { return LONG(Call<LONG, const WCHAR*, WCHAR*>(o, 98, u"x", buffer)); }, -1},
      {99, [&] { return LONG(Call<LONG, LONG, const WCHAR*>(o, 99, LONG(0), u"x")); }, -1},
      {100, [&] { return LONG(Call<LONG, LONG, const WCHAR*>(o, 100, LONG(0), u"x")); }, -1},
      {101, [&] { return LONG(Call<LONG>(o, 101)); }, -1},
      {102, [&] { return LONG(Call<LONG, const WCHAR*>(o, 102, u"x")); }, -1},
      {103, [&] { return LONG(Call<LONG>(o, 103)); }, -1},
      {104, [&] { return LONG(Call<LONG, LONG>(o, 104, LONG(0))); }, -1},
      {107, [&] { return LONG(Call<LONG, void*>(o, 107, static_cast<void*>(nullptr))); }, -1},
  };
  for (const Forwarded& f : forwarded) EXPECT_EQ(f.call(), f.answer) << f.slot;
  // Slots 0 and 1 were asked to read into this variable. Without a record they must leave it
  // alone.
  EXPECT_EQ(colour, 0x123456u);

  // The version does not depend on a control and is answered without one, while the windows and
  // the data pointer are null and IsValid is 0.
  EXPECT_EQ(Call<int>(o, 230), 4);
  EXPECT_EQ(Call<HWND>(o, 233), nullptr);
  EXPECT_EQ(Call<void*>(o, 234), nullptr);
  EXPECT_EQ(Call<HWND>(o, 235), nullptr);
  EXPECT_EQ(Call<LONG>(o, 237), 0);
  // Slot 239 is the overload of Destroy that takes a number. It has to be the last call, because
  // the object no longer exists afterwards.
  Call<void, unsigned>(o, 239, 1u);  // the object's memory goes back: the fixture counts it
}

}  // namespace
}  // namespace richpane::control_test
