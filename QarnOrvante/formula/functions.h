// The built-in functions of the formula language: one table of names and
// codes.
//
// The code of a name is the evaluation step's selector: an entry with code N
// is applied as function N. Every list of names, the enumeration of codes and
// the look-up by name come from QARN_FORMULA_FUNCTIONS below, so a name and
// its code are written once. The codes 276 and 365 are not used; 352 to 355
// have no name: the parser makes them for the word operators AND, OR, NOT
// and NEG.
#pragma once

#include <cstdint>

namespace orvante {

// X(name, code), grouped by subject. Kept by hand: a formatter cannot lay
// out a table written as one macro.
// clang-format off
#define QARN_FORMULA_FUNCTIONS(X)                                                            \
  /* table lookups */                                                                        \
  X(FT, 257) X(FTY, 258) X(FMIN, 259) X(FMAX, 260) X(FINTER, 261) X(FGET, 268)               \
  X(FGETX, 269) X(FGETF, 270) X(FGETV, 271) X(FLIST, 272)                                    \
  /* archive search and row counts */                                                        \
  X(FSEARCH, 274) X(FTSEARCH, 275) X(FRADD, 356) X(FRADDM, 357) X(FRADDM2, 358)              \
  X(FRMAX, 359) X(FRMIN, 360) X(FRMED, 361) X(FRCOUNT, 362) X(FRNOZERO, 363) X(FRZERO, 364)  \
  /* arguments, texts and number lists */                                                    \
  X(FP, 262) X(FN, 263) X(FE, 264) X(FQ, 265) X(FS, 266) X(FSS, 267) X(FSORT, 273)           \
  X(FSUBST, 277) X(FMID, 278) X(FMUL, 279) X(FSUM, 280)                                      \
  /* logic, selection and aggregates */                                                      \
  X(IF, 288) X(AND, 289) X(OR, 290) X(NOT, 291) X(NEG, 292) X(MIN, 293) X(MAX, 294)          \
  X(AVG, 295) X(FNE, 319) X(FSELECT, 320) X(FVALIDATE, 321)                                  \
  /* texts and encodings */                                                                  \
  X(FTRIM, 285) X(FTRIML, 286) X(FTRIMR, 287) X(FLEN, 296) X(FCASE, 297) X(FTEXT, 298)       \
  X(FCHAR, 299) X(FMD5, 300) X(FHEX, 301) X(FBIN, 302) X(F64, 303) X(FREVERSE, 304)          \
  X(FINSTR, 318)                                                                             \
  /* lists */                                                                                \
  X(FNOREP, 281) X(FANY, 282) X(FONLYONE, 283) X(FMIX, 284)                                  \
  /* variables and options */                                                                \
  X(FNOTA, 305) X(FV, 306) X(FVAR, 307) X(FVARN, 308) X(FVARNAMES, 309) X(FVAROK, 310)       \
  X(FVARKO, 311) X(FSET, 312) X(FSETVARS, 313) X(FSWAP, 314) X(FSETOPT, 315)                 \
  X(FGETOPT, 316) X(FPARSE, 317)                                                             \
  /* numbers */                                                                              \
  X(FABS, 328) X(FSIN, 329) X(FCOS, 330) X(FTAN, 331) X(FASIN, 332) X(FACOS, 333)            \
  X(FATAN, 334) X(FRAD, 335) X(FDEG, 336) X(FSQR, 337) X(FINT, 338) X(FMOD, 339)             \
  X(FROUND, 340) X(FDIST, 341) X(FDPIC, 350) X(FCURR, 351) X(SUM, 366) X(ROUND, 367)         \
  X(ROUNDUP, 368) X(ROUNDDOWN, 369)                                                          \
  /* tokens, equality and fill */                                                            \
  X(FEQ, 322) X(FTOKEN, 323) X(FTOKENL, 324) X(FTOKENR, 325) X(FTOKENLW, 326)                \
  X(FTOKENRW, 327) X(FFILL, 342)                                                             \
  /* macros, execution and scripts */                                                        \
  X(FMACRO, 343) X(FMACROGET, 344) X(FMACROADD, 345) X(FMACRODEL, 346) X(FMACROCLEAR, 347)   \
  X(FEXECUTE, 348) X(FSCRIPT, 349)

// The code of every function as fnNAME, and the unnamed word-operator codes.
enum tagFunction : int32_t {
#define QARN_FUNCTION_CODE(name, code) fn##name = code,
  QARN_FORMULA_FUNCTIONS(QARN_FUNCTION_CODE)
#undef QARN_FUNCTION_CODE
  fnWordAnd = 352,
  fnWordOr = 353,
  fnWordNot = 354,
  fnWordNeg = 355,
};
// clang-format on

// One name of the table.
struct clsFunctionName {
  const char* Name;
  int32_t Code;
};

// Number of names in the table.
inline constexpr int kFunctionCount = 0
#define QARN_FUNCTION_COUNT(name, code) +1
    QARN_FORMULA_FUNCTIONS(QARN_FUNCTION_COUNT)
#undef QARN_FUNCTION_COUNT
    ;

// The names in upper case, sorted by name (bytes), for FindFunction.
const clsFunctionName* SortedFunctionNames();

// The code of a function name, letter case ignored; -1 when the name is not
// a function. A null name gives -1.
int32_t FindFunctionCode(const char* name);

}  // namespace orvante
