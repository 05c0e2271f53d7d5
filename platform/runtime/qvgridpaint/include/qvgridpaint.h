// qvgridpaint.dll: the development environment's painter callbacks of the rich text control
// (found by name), and the record of their calls that tests read and script.
#pragma once
#include "windows.h"

#include <functional>
#include <string>
#include <vector>

// Every callback takes the painter context's first field first.
extern "C" {
QV_EXPORT LONG WINAPI QGF_RTE_SetNeedSave(void* context, const WCHAR* text);
QV_EXPORT LONG WINAPI QGF_RTE_GeneralInit(void* context, LONG* wordWrap, LONG* popupMenu, LONG* headerFooter,
                                          LONG* fieldNamesVisible, LONG* fieldsVisible, LONG* tabsVisible,
                                          LONG* picturesAsFrame, LONG* spacesVisible, LONG* returnsVisible, LONG* ruler,
                                          LONG* tabBar, LONG* toolBar, LONG* displayOnly, WORD* unit,
                                          DWORD* fieldBackColor, DWORD* backColor);
QV_EXPORT LONG WINAPI QGF_RTE_GeneralUpdate(void* context, LONG wordWrap, LONG popupMenu, LONG headerFooter,
                                            LONG fieldNamesVisible, LONG fieldsVisible, LONG tabsVisible,
                                            LONG picturesAsFrame, LONG spacesVisible, LONG returnsVisible, LONG ruler,
                                            LONG tabBar, LONG toolBar, LONG displayOnly, WORD unit,
                                            DWORD fieldBackColor, DWORD backColor);
QV_EXPORT LONG WINAPI QGF_RTE_PrintSpecInit(void* context, WCHAR* documentName, LONG chars, LONG* left, LONG* right,
                                            LONG* top, LONG* bottom, WORD* orientation, WORD* paperSize,
                                            WORD* paperSource, WORD* prompt);
QV_EXPORT LONG WINAPI QGF_RTE_PrintSpecUpdate(void* context, const WCHAR* documentName, LONG left, LONG right, LONG top,
                                              LONG bottom, WORD orientation, WORD paperSize, WORD paperSource,
                                              WORD prompt);
QV_EXPORT const WCHAR* WINAPI QGF_RTE_PtrGet(void* context);
QV_EXPORT LONG WINAPI QGF_RTE_PtrUpdate(void* context, const WCHAR* name);
QV_EXPORT LONG WINAPI QGF_RTE_GetColumnAttributes(void* context, const WCHAR* name);
QV_EXPORT LONG WINAPI QGF_RTE_GetColumnWidth(void* context, const WCHAR* name);
QV_EXPORT const WCHAR* WINAPI QGF_RTE_GetComputeExpression(void* context, const WCHAR* name);
QV_EXPORT LONG WINAPI QGF_RTE_GetComputeAttributes(void* context, const WCHAR* name);
QV_EXPORT LONG WINAPI QGF_RTE_GetComputeWidth(void* context, const WCHAR* name);
QV_EXPORT LONG WINAPI QGF_RTE_VerifyComputeName(void* context, const WCHAR* name);
QV_EXPORT LONG WINAPI QGF_RTE_VerifyExpr(void* context, HWND page, LONG quiet);
QV_EXPORT const WCHAR* WINAPI QGF_RTE_ModifyExpr(void* context, HWND sheet, const WCHAR* expression, const WCHAR* name);
QV_EXPORT LONG WINAPI QGF_RTE_ModifyCompute(void* context, const WCHAR* name, const WCHAR* expression, WORD attributes,
                                            WORD width, WORD verifyResult);
QV_EXPORT LONG WINAPI QGF_RTE_ModifyColumn(void* context, const WCHAR* name, WORD attributes, WORD width);
QV_EXPORT LONG WINAPI QGF_RTE_DeleteCompute(void* context, const WCHAR* text);
QV_EXPORT LONG WINAPI QGF_RTE_AddCompute(void* context, const WCHAR* name, const WCHAR* expression, WORD attributes,
                                         WORD width, WORD verifyResult);
QV_EXPORT LONG WINAPI QGF_RTE_ValidationPropSheet(void* context, const WCHAR* name, void* page);
QV_EXPORT LONG WINAPI QGF_RTE_FormatPropSheet(void* context, const WCHAR* name, void* page, LONG inputField);
QV_EXPORT LONG WINAPI QGF_RTE_BackColorUpdate(void* context, DWORD colour);
QV_EXPORT LONG WINAPI QGF_RTE_IFBackColorUpdate(void* context, DWORD colour);
QV_EXPORT LONG WINAPI QGF_RTE_RedoView(void* context, const WCHAR* text);
QV_EXPORT LONG WINAPI QGF_RTE_UpdateHeaderFooter(void* context, LONG headerFooter);
}

namespace qv::gridpaint {

struct Call {
  std::string name;  // without the QGF_RTE_ prefix
  void* context;
  std::u16string text;                // the first text argument
  std::vector<std::u16string> texts;  // every text argument, in order (null as empty)
  std::vector<INT_PTR> numbers;       // every other argument, in order (pointers as addresses)
};
// The calls in order, since the last Reset.
QV_EXPORT const std::vector<Call>& Calls();
// The answer of a callback from now on (0 until set).
QV_EXPORT void SetAnswer(const std::string& name, LONG answer);
// The text a text callback answers from now on (null until set).
QV_EXPORT void SetTextAnswer(const std::string& name, const std::u16string& answer);
// What a callback does from now on with its call as recorded (out-parameters are in numbers).
QV_EXPORT void SetAction(const std::string& name, std::function<void(const Call&)> action);
// Forgets the calls, the answers and the actions.
QV_EXPORT void Reset();

}  // namespace qv::gridpaint
