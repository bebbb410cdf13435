// AbsorbErrors: runs a step whose failure must leave a control as it was
// (painting, zooming, mouse handling of the picture, chart, design surface
// and sizing handle) and drops any exception it raises, except the unwinding
// of a cancelled thread, which must go on.
#pragma once

#include <cxxabi.h>

#include <exception>

namespace qarngrafica {

// Returns false when f raised.
template <class F>
bool AbsorbErrors(F&& f) {
  try {
    f();
    return true;
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    return false;
  }
}

}  // namespace qarngrafica
