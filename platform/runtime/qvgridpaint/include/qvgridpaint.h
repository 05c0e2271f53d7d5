// qvgridpaint.dll: the development environment's painter callbacks of the rich text control
// (found by name), and the record of their calls that tests read and script.
#pragma once
#include "windows.h"

#include <string>
#include <vector>

// Every callback takes the painter context's first field and, where the control passes one, a text.
#define QGF_RTE_CALLBACKS(X)                                                                            \
  X(SetNeedSave) X(GeneralInit) X(GeneralUpdate) X(PrintSpecInit) X(PrintSpecUpdate) X(PtrGet) X(PtrUpdate) \
  X(GetColumnAttributes) X(GetColumnWidth) X(GetComputeExpression) X(GetComputeAttributes)                \
  X(GetComputeWidth) X(VerifyComputeName) X(VerifyExpr) X(ModifyExpr) X(ModifyCompute) X(ModifyColumn)     \
  X(DeleteCompute) X(AddCompute) X(ValidationPropSheet) X(FormatPropSheet) X(BackColorUpdate)              \
  X(IFBackColorUpdate) X(RedoView) X(UpdateHeaderFooter)

extern "C" {
#define QGF_RTE_DECLARE(name) QV_EXPORT LONG WINAPI QGF_RTE_##name(void* context, const WCHAR* text);
QGF_RTE_CALLBACKS(QGF_RTE_DECLARE)
#undef QGF_RTE_DECLARE
}

namespace qv::gridpaint {

struct Call {
  std::string name;  // without the QGF_RTE_ prefix
  void* context;
  std::u16string text;
};
// The calls in order, since the last Reset.
QV_EXPORT const std::vector<Call>& Calls();
// The answer of a callback from now on (0 until set).
QV_EXPORT void SetAnswer(const std::string& name, LONG answer);
// Forgets the calls and the answers.
QV_EXPORT void Reset();

}  // namespace qv::gridpaint
