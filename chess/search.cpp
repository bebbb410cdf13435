// The engine's thinking.
#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

bool clsEngineCorvela::Stop() {
  stop_.store(true);
  return !Join();
}

bool clsEngineCorvela::Run() { return false; }

void clsEngineCorvela::MutateParameters(clsEngineInterface*) {}
clsString clsEngineCorvela::GetParameterText() { return clsString(); }
void clsEngineCorvela::LoadDefaultParameters() {}
clsString clsEngineCorvela::SanToMove(const clsString&, bool) { return clsString(); }

}  // namespace qrnChess
