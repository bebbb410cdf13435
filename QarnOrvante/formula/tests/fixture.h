// What the formula tests share: tables of formulas, each with the code
// Compute returns and the result it gives, evaluated in order in one parser.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante::test {

struct FormulaCase {
  std::string formula;
  int code;            // what Compute returns
  std::string result;  // the result text when code is 0 (none otherwise)
};

// Evaluates every case in order in one parser, so a case may rely on what an
// earlier one set. Results are compared whole; a failure shows their first
// 200 characters, so that a wrong megabyte result stays readable.
inline void ExpectAll(clsParser& parser, std::initializer_list<FormulaCase> cases) {
  for (const FormulaCase& c : cases) {
    qarnbase::clsString result;
    EXPECT_EQ(c.code, parser.Compute(qarnbase::test::C(c.formula), result, /*substitute=*/false))
        << c.formula;
    const std::string expected = c.code == 0 ? c.result : "";
    const std::string actual = qarnbase::test::S(result);
    EXPECT_TRUE(expected == actual) << c.formula << "\n  expected: " << expected.substr(0, 200)
                                    << "\n  actual:   " << actual.substr(0, 200) << " (" << actual.size()
                                    << " bytes)";
  }
}

}  // namespace orvante::test
