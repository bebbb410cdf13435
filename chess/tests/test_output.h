// An engine output sink that the tests read back line by line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "QarnBase/thread.h"

namespace qrnChess::test {

struct CapturedOutput {
  std::ostringstream stream;
  qarnbase::clsTSafeOutput sink{/*direct=*/true, &stream};

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(stream.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

}  // namespace qrnChess::test
