// Stand-in for the painter library: each callback is recorded and answers what the test set.
#include "qvgridpaint.h"

#include <map>

namespace qv::gridpaint {
namespace {

struct Script {
  std::vector<Call> calls;
  std::map<std::string, LONG> answers;
};
Script& Recorded() {
  static Script script;
  return script;
}

LONG Record(const char* name, void* context, const WCHAR* text) {
  Recorded().calls.push_back({name, context, text ? std::u16string(text) : std::u16string()});
  auto answer = Recorded().answers.find(name);
  return answer == Recorded().answers.end() ? 0 : answer->second;
}

}  // namespace

const std::vector<Call>& Calls() { return Recorded().calls; }
void SetAnswer(const std::string& name, LONG answer) { Recorded().answers[name] = answer; }
void Reset() { Recorded() = Script{}; }

}  // namespace qv::gridpaint

extern "C" {
#define QGF_RTE_DEFINE(name) \
  LONG WINAPI QGF_RTE_##name(void* context, const WCHAR* text) { return qv::gridpaint::Record(#name, context, text); }
QGF_RTE_CALLBACKS(QGF_RTE_DEFINE)
#undef QGF_RTE_DEFINE
}
