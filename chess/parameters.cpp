// The named weight sets of the evaluation and breeding one set from another.
#include <mutex>

#include "QarnBase/random.h"
#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

namespace {

// The numbers are stored by position and Evaluate reads them by index, so their order must not
// change: in Simple5 index 13 is 15, the worth of one bishop more, up to two.
const char* const kPresets[] = {
    "Simple5=7 20 20 5 5 8 8 10 10 20 5 1 5 15 5 10",
    "GEN_26_12_1=7 70 20 5 5 8 8 10 10 20 5 1 5 10 5 10",
    "GEN_26_12_2=7 70 20 46 46 8 8 10 10 20 5 1 5 64 5 10",
    "GEN_26_12_3=33 80 20 5 88 8 32 10 10 20 5 1 5 10 5 10",
    "GEN_28_18_1=7 70 20 5 5 8 8 15 87 99 5 1 5 10 5 10",
};

// Splits text at the separator into exactly kWeights integers, 0 for each
// one missing.
void ReadWeights(const clsString& text, char separator, int* weights) {
  const qarnbase::clsCStrings tokens(text, separator);
  for (int i = 0; i < clsEngineCorvela::kWeights; ++i) weights[i] = tokens.GetValue(i).ToInt();
}

}  // namespace

int GuardedRandom(int low, int high) {
  // The lock serialises draws from the shared generator, since engines run on their own threads.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  return qarnbase::clsRandom::Shared().Random(low, high);
}

void clsEngineCorvela::LoadParameterSet(const clsString& name) {
  // An empty name falls back to the "soul" option, then the "-soul" start option, then Simple5. If
  // no preset matches, the weights stay as they were while the unknown name is kept.
  parameterSetName_ = name;
  if (parameterSetName_.Length() == 0) parameterSetName_ = options_.GetValue(clsString("soul"));
  if (parameterSetName_.Length() == 0) parameterSetName_ = startOptions_.GetValue(clsString("-soul"));
  if (parameterSetName_.Length() == 0) parameterSetName_ = "Simple5";
  for (const char* preset : kPresets) {
    const clsString text(preset);
    const clsString presetName = text.BeforeFirst('=');
    if (presetName.Compare(parameterSetName_) != 0) continue;
    parameterSetName_ = presetName;
    ReadWeights(text.AfterFirst('='), ' ', weights_);
    // Scores stored under other weights no longer match the evaluation.
    tableStale_ = true;
  }
}

void clsEngineCorvela::LoadDefaultParameters() { LoadParameterSet(clsString("simple5")); }

clsString clsEngineCorvela::GetParameterText() {
  clsString text;
  for (int w : weights_) text.Append(clsString() + w).Append('\t');
  return text;
}

void clsEngineCorvela::MutateParameters(clsEngineInterface* other) {
  if (!other) return;
  int theirs[kWeights];
  ReadWeights(other->GetParameterText(), '\t', theirs);
  // Each weight gets its own draw: 0 or 1 gives a random value, 2 to 9 the mean of both sets, 10
  // to 69 the other's value, and a higher draw keeps the present one. The mean drops fractions, so
  // 7 and 20 give 13.
  for (int i = 0; i < kWeights; ++i) {
    const int r = GuardedRandom(0, 100);
    if (r <= 1) {
      weights_[i] = GuardedRandom(0, 105);
    } else if (r < 10) {
      weights_[i] = (theirs[i] + weights_[i]) / 2;
    } else if (r < 70) {
      weights_[i] = theirs[i];
    }
  }
  tableStale_ = true;
}

}  // namespace qrnChess
