// Stand-in for the painter library: each callback is recorded, runs the action the test set and
// answers what the test set.
#include "qvgridpaint.h"

#include <map>

namespace qv::gridpaint {
namespace {

// One state serves both sides: callbacks append to calls, and tests fill the three maps. The maps
// are keyed by the callback name without its prefix, the same spelling that Call::name holds.
struct Script {
  std::vector<Call> calls;
  std::map<std::string, LONG> answers;
  std::map<std::string, std::u16string> textAnswers;
  std::map<std::string, std::function<void(const Call&)>> actions;
};
// The static inside the function is built on first use, so a callback or setter that runs during
// another file's static initialisation still finds it ready.
Script& Recorded() {
  static Script script;
  return script;
}

// The null check has to come first, because building a std::u16string from a null pointer is
// undefined.
std::u16string TextOf(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// Copies the texts, so the record outlives the caller's buffers, then files the call and runs its
// action. For ModifyCompute with name "c1", expression "a+b" and numbers 1, 20, 1 the record holds
// texts {"c1", "a+b"}, text "c1" and numbers {1, 20, 1}.
void Run(const char* name, void* context, std::vector<const WCHAR*> texts, std::vector<INT_PTR> numbers) {
  Call call{name, context, {}, {}, std::move(numbers)};
  for (const WCHAR* t : texts) call.texts.push_back(TextOf(t));
  // Callbacks without a text argument, such as GeneralInit, pass an empty list. Their text stays
  // empty, and front() is not called on an empty vector.
  if (!call.texts.empty()) call.text = call.texts.front();
  // Filed before the action runs, so an action that reads Calls() finds its own call there. The
  // action gets the local copy, which stays valid even if a nested callback makes the vector
  // reallocate.
  Recorded().calls.push_back(call);
  auto action = Recorded().actions.find(name);
  if (action != Recorded().actions.end()) action->second(call);
}

// Uses find and not operator[], so asking for an unset answer adds no entry to the map.
LONG Answer(const char* name) {
  auto answer = Recorded().answers.find(name);
  return answer == Recorded().answers.end() ? 0 : answer->second;
}

// The pointer leads into the stored string. It holds until the text of that name is set again or
// Reset runs. A text set to empty answers a pointer to an empty string, which differs from the
// null of an unset one.
const WCHAR* TextAnswer(const char* name) {
  auto answer = Recorded().textAnswers.find(name);
  return answer == Recorded().textAnswers.end() ? nullptr : answer->second.c_str();
}

// The explicit cast takes integers and pointers alike; without it the braces would reject pointers
// and narrowing conversions. Order is kept, so an argument's position in the call is its index in
// Call::numbers.
template <typename... T>
std::vector<INT_PTR> Numbers(T... values) {
  return {INT_PTR(values)...};
}

// The answer is looked up after the action has run, so an action can still choose the answer of
// the very call it handles through SetAnswer.
LONG Record(const char* name, void* context, std::vector<const WCHAR*> texts, std::vector<INT_PTR> numbers = {}) {
  Run(name, context, std::move(texts), std::move(numbers));
  return Answer(name);
}

// Same order as Record, but it consults only the text answers; a LONG set under the same name has
// no effect here.
const WCHAR* RecordText(const char* name, void* context, std::vector<const WCHAR*> texts,
                        std::vector<INT_PTR> numbers = {}) {
  Run(name, context, std::move(texts), std::move(numbers));
  return TextAnswer(name);
}

}  // namespace

// Hands out the live vector, not a snapshot: later callbacks extend it and may move its elements,
// so copy a Call that must outlast the next callback.
const std::vector<Call>& Calls() { return Recorded().calls; }
// The name must match the literal the callback passes to Record, such as "GetColumnWidth". Any
// other spelling is stored but finds no callback.
void SetAnswer(const std::string& name, LONG answer) { Recorded().answers[name] = answer; }
void SetTextAnswer(const std::string& name, const std::u16string& answer) { Recorded().textAnswers[name] = answer; }
// One action per name: a second one replaces the first. Run invokes whatever entry it finds, so
// the action must be callable.
void SetAction(const std::string& name, std::function<void(const Call&)> action) {
  Recorded().actions[name] = std::move(action);
}
// Assigns over the same object, so a reference obtained from Calls() stays valid and sees an empty
// vector.
void Reset() { Recorded() = Script{}; }

}  // namespace qv::gridpaint

using qv::gridpaint::Numbers;
using qv::gridpaint::Record;
using qv::gridpaint::RecordText;

extern "C" {
LONG WINAPI QGF_RTE_SetNeedSave(void* c, const WCHAR* text) { return Record("SetNeedSave", c, {text}); }
// Writes none of the out-parameters itself. Their addresses land in numbers, wordWrap at 0 up to
// backColor at 15, and an action fills them by casting back. The unit at index 13 points to a
// WORD, so only 16 bits may be written there.
LONG WINAPI QGF_RTE_GeneralInit(void* c, LONG* wordWrap, LONG* popupMenu, LONG* headerFooter, LONG* fieldNamesVisible,
                                LONG* fieldsVisible, LONG* tabsVisible, LONG* picturesAsFrame, LONG* spacesVisible,
                                LONG* returnsVisible, LONG* ruler, LONG* tabBar, LONG* toolBar, LONG* displayOnly,
                                WORD* unit, DWORD* fieldBackColor, DWORD* backColor) {
  return Record(
      "GeneralInit", c, {},
      Numbers(wordWrap, popupMenu, headerFooter, fieldNamesVisible, fieldsVisible, tabsVisible, picturesAsFrame,
              spacesVisible, returnsVisible, ruler, tabBar, toolBar, displayOnly, unit, fieldBackColor, backColor));
}
// Keeps the index order of GeneralInit, but numbers holds the values themselves, not addresses.
LONG WINAPI QGF_RTE_GeneralUpdate(void* c, LONG wordWrap, LONG popupMenu, LONG headerFooter, LONG fieldNamesVisible,
                                  LONG fieldsVisible, LONG tabsVisible, LONG picturesAsFrame, LONG spacesVisible,
                                  LONG returnsVisible, LONG ruler, LONG tabBar, LONG toolBar, LONG displayOnly,
                                  WORD unit, DWORD fieldBackColor, DWORD backColor) {
  return Record(
      "GeneralUpdate", c, {},
      Numbers(wordWrap, popupMenu, headerFooter, fieldNamesVisible, fieldsVisible, tabsVisible, picturesAsFrame,
              spacesVisible, returnsVisible, ruler, tabBar, toolBar, displayOnly, unit, fieldBackColor, backColor));
}
// documentName is a buffer to fill here, so its address goes to numbers[0] and its capacity to
// numbers[1]; left follows at 2.
LONG WINAPI QGF_RTE_PrintSpecInit(void* c, WCHAR* documentName, LONG chars, LONG* left, LONG* right, LONG* top,
                                  LONG* bottom, WORD* orientation, WORD* paperSize, WORD* paperSource, WORD* prompt) {
  return Record("PrintSpecInit", c, {},
                Numbers(documentName, chars, left, right, top, bottom, orientation, paperSize, paperSource, prompt));
}
// Here documentName is input and goes to texts. The numbers therefore start with left at 0, two
// places earlier than in PrintSpecInit.
LONG WINAPI QGF_RTE_PrintSpecUpdate(void* c, const WCHAR* documentName, LONG left, LONG right, LONG top, LONG bottom,
                                    WORD orientation, WORD paperSize, WORD paperSource, WORD prompt) {
  return Record("PrintSpecUpdate", c, {documentName},
                Numbers(left, right, top, bottom, orientation, paperSize, paperSource, prompt));
}
const WCHAR* WINAPI QGF_RTE_PtrGet(void* c) { return RecordText("PtrGet", c, {}); }
LONG WINAPI QGF_RTE_PtrUpdate(void* c, const WCHAR* name) { return Record("PtrUpdate", c, {name}); }
LONG WINAPI QGF_RTE_GetColumnAttributes(void* c, const WCHAR* name) { return Record("GetColumnAttributes", c, {name}); }
LONG WINAPI QGF_RTE_GetColumnWidth(void* c, const WCHAR* name) { return Record("GetColumnWidth", c, {name}); }
const WCHAR* WINAPI QGF_RTE_GetComputeExpression(void* c, const WCHAR* name) {
  return RecordText("GetComputeExpression", c, {name});
}
LONG WINAPI QGF_RTE_GetComputeAttributes(void* c, const WCHAR* name) {
  return Record("GetComputeAttributes", c, {name});
}
LONG WINAPI QGF_RTE_GetComputeWidth(void* c, const WCHAR* name) { return Record("GetComputeWidth", c, {name}); }
LONG WINAPI QGF_RTE_VerifyComputeName(void* c, const WCHAR* name) { return Record("VerifyComputeName", c, {name}); }
LONG WINAPI QGF_RTE_VerifyExpr(void* c, HWND page, LONG quiet) {
  return Record("VerifyExpr", c, {}, Numbers(page, quiet));
}
// The first text is the expression and the second the name, the reverse of ModifyCompute and
// AddCompute. The sheet handle is numbers[0].
const WCHAR* WINAPI QGF_RTE_ModifyExpr(void* c, HWND sheet, const WCHAR* expression, const WCHAR* name) {
  return RecordText("ModifyExpr", c, {expression, name}, Numbers(sheet));
}
LONG WINAPI QGF_RTE_ModifyCompute(void* c, const WCHAR* name, const WCHAR* expression, WORD attributes, WORD width,
                                  WORD verifyResult) {
  return Record("ModifyCompute", c, {name, expression}, Numbers(attributes, width, verifyResult));
}
LONG WINAPI QGF_RTE_ModifyColumn(void* c, const WCHAR* name, WORD attributes, WORD width) {
  return Record("ModifyColumn", c, {name}, Numbers(attributes, width));
}
LONG WINAPI QGF_RTE_DeleteCompute(void* c, const WCHAR* text) { return Record("DeleteCompute", c, {text}); }
LONG WINAPI QGF_RTE_AddCompute(void* c, const WCHAR* name, const WCHAR* expression, WORD attributes, WORD width,
                               WORD verifyResult) {
  return Record("AddCompute", c, {name, expression}, Numbers(attributes, width, verifyResult));
}
// The page is recorded as an address and not read through.
LONG WINAPI QGF_RTE_ValidationPropSheet(void* c, const WCHAR* name, void* page) {
  return Record("ValidationPropSheet", c, {name}, Numbers(page));
}
LONG WINAPI QGF_RTE_FormatPropSheet(void* c, const WCHAR* name, void* page, LONG inputField) {
  return Record("FormatPropSheet", c, {name}, Numbers(page, inputField));
}
LONG WINAPI QGF_RTE_BackColorUpdate(void* c, DWORD colour) { return Record("BackColorUpdate", c, {}, Numbers(colour)); }
LONG WINAPI QGF_RTE_IFBackColorUpdate(void* c, DWORD colour) {
  return Record("IFBackColorUpdate", c, {}, Numbers(colour));
}
LONG WINAPI QGF_RTE_RedoView(void* c, const WCHAR* text) { return Record("RedoView", c, {text}); }
LONG WINAPI QGF_RTE_UpdateHeaderFooter(void* c, LONG headerFooter) {
  return Record("UpdateHeaderFooter", c, {}, Numbers(headerFooter));
}
}
