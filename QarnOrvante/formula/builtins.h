// The built-in functions that work on their arguments, the parser's
// variables and options: declared here for the evaluation step's table,
// defined one subject per file (functions_args.cpp, functions_logic.cpp, ...).
//
// Each follows the calling convention of call.h. Internal to the formula
// language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QarnBase/string.h"
#include "QarnOrvante/formula/call.h"

namespace orvante {

// clang-format off
#define QARN_BUILTIN_FUNCTIONS(X)                                                                  \
  X(FP) X(FN) X(FE) X(FQ) X(FS) X(FSS) X(FSORT) X(FSUBST) X(FMID) X(FMUL) X(FSUM)                  \
  X(IF) X(AND) X(OR) X(NOT) X(NEG) X(MIN) X(MAX) X(AVG) X(FNE) X(FSELECT) X(FVALIDATE)             \
  X(FTRIM) X(FTRIML) X(FTRIMR) X(FLEN) X(FCASE) X(FTEXT) X(FCHAR) X(FMD5) X(FHEX) X(FBIN) X(F64)   \
  X(FREVERSE) X(FINSTR)                                                                            \
  X(FNOREP) X(FANY) X(FONLYONE) X(FMIX)                                                            \
  X(FNOTA) X(FV) X(FVAR) X(FVARN) X(FVARNAMES) X(FVAROK) X(FVARKO) X(FSET) X(FSETVARS) X(FSWAP)    \
  X(FSETOPT) X(FGETOPT) X(FPARSE)                                                                  \
  X(FABS) X(FSIN) X(FCOS) X(FTAN) X(FASIN) X(FACOS) X(FATAN) X(FRAD) X(FDEG) X(FSQR) X(FINT)       \
  X(FMOD) X(FROUND) X(FDIST) X(FDPIC) X(FCURR) X(SUM) X(ROUND) X(ROUNDUP) X(ROUNDDOWN)             \
  X(FEQ) X(FTOKEN) X(FTOKENL) X(FTOKENR) X(FTOKENLW) X(FTOKENRW) X(FFILL)                        \
  X(FT) X(FTY) X(FMIN) X(FMAX) X(FINTER) X(FGET) X(FGETX) X(FGETF) X(FGETV) X(FLIST)               \
  X(FSEARCH) X(FTSEARCH) X(FRCOUNT)                                                                \
  X(FMACRO) X(FMACROGET) X(FMACROADD) X(FMACRODEL) X(FMACROCLEAR) X(FEXECUTE) X(FSCRIPT)
// clang-format on

#define QARN_BUILTIN_DECLARE(name) int Fn##name(clsCall& call);
QARN_BUILTIN_FUNCTIONS(QARN_BUILTIN_DECLARE)
#undef QARN_BUILTIN_DECLARE

// Error codes of the built-in functions beyond those named in clsParser.
enum : int32_t {
  feErrorInFE = 9,
  feBadFE = 10,
  feBadParameter2 = 12,
  feBadParameter3 = 13,
  feErrorInFINTER = 15,
  feSqrtNegative = 19,
  feDivisionByZero = 20,
  feFileNotFound = 22,
  feDefaultIndex = 23,
  feEmptyList = 24,
};

// The longest text a built-in function builds. Formulas come from archives
// and remote peers: a formula must not make the process allocate gigabytes
// (a fill width, a product of two lists, a replacement that multiplies).
inline constexpr int64_t kMaxBuiltText = int64_t{16} << 20;

// A text built piece by piece under kMaxBuiltText. Once a piece would pass
// the limit nothing more is added and Over() stays true.
class clsTextBuilder {
 public:
  void Add(const char* bytes, int64_t n) {
    if (over_ || n <= 0) return;
    if (static_cast<int64_t>(text_.size()) + n > kMaxBuiltText) {
      over_ = true;
      return;
    }
    text_.append(bytes, static_cast<size_t>(n));
  }
  void Add(const qarnbase::clsString& piece) { Add(piece.Data(), piece.Length()); }
  void Add(char c) { Add(&c, 1); }
  bool Over() const { return over_; }
  qarnbase::clsString Text() const {
    qarnbase::clsString out;
    out.SetBytes(text_.data(), static_cast<int>(text_.size()));
    return out;
  }

 private:
  std::string text_;
  bool over_ = false;
};

// The items joined by sep.
inline qarnbase::clsString JoinItems(const std::vector<qarnbase::clsString>& items, char sep) {
  clsTextBuilder out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.Add(sep);
    out.Add(items[i]);
  }
  return out.Text();
}

// Whether a statement of the archive's dialect is a select (its first word,
// letters only, is "select" in any letter case): what a read-only function
// may run.
bool IsSelectStatement(const qarnbase::clsString& statement);

// text with every occurrence of what (letter case ignored, left to right,
// no overlap) replaced by with; false, text unchanged, when the result would
// pass kMaxBuiltText.
bool ReplaceCapped(qarnbase::clsString& text, const qarnbase::clsString& what,
                   const qarnbase::clsString& with);

}  // namespace orvante
