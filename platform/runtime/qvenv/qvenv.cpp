// Stand-in for the environment library: help requests are recorded and answered from a script.
#include "qvenv.h"

namespace qv::env {
namespace {

struct Script {
  std::vector<HelpCall> calls;
  LONG answer = 0;
};
Script& Recorded() {
  static Script script;
  return script;
}

}  // namespace

const std::vector<HelpCall>& HelpCalls() { return Recorded().calls; }
void SetHelpAnswer(LONG answer) { Recorded().answer = answer; }
void Reset() { Recorded() = Script{}; }

}  // namespace qv::env

LONG WINAPI QV_HelpForDialogEx(HWND dialog, LONG topic, LONG flags) {
  qv::env::Recorded().calls.push_back({dialog, topic, flags});
  return qv::env::Recorded().answer;
}
