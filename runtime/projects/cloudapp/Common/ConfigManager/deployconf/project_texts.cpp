// Project texts: the incoming page-grouped shape and the outgoing deployment shape.
#include "config_helper.h"

namespace deployconf {

const WCHAR* CCloudConfigHelper::ProjectToText(const ProjectSettings*, const WCHAR* second, const WCHAR** text) {
  lastProjectArgument_ = second ? second : u"";
  BeginOutput();
  return FinishOutput(summaryText_, text);
}

int CCloudConfigHelper::TextToProject(const WCHAR*, ProjectSettings*) { return 3; }

}  // namespace deployconf
