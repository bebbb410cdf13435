// The wordings of reasons are matched on lines up to a bound (the pattern
// engine recurses on long text): a line of exactly the bound is still said
// in the program's language, one byte longer keeps its wording.
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/language.h"

namespace vcl {

TEST(ReasonLineBounds, ALineOfExactlyTheBoundIsStillTranslated) {
  constexpr size_t kBound = 1024;
  const std::string frame = "Cannot open ";
  for (const size_t size : {kBound, kBound + 1}) {
    SCOPED_TRACE(size);
    const std::string name(size - frame.size(), 'x');
    const std::string said = SaidText(frame + name);
    EXPECT_EQ(said, (size <= kBound ? "Non riesco ad aprire " : frame) + name);
  }
}

}  // namespace vcl
