// Numeric functions: FABS FSIN FCOS FTAN FASIN FACOS FATAN FRAD FDEG FSQR
// FINT FMOD FROUND FDIST FDPIC FCURR SUM ROUND ROUNDUP ROUNDDOWN.
#include <cmath>
#include <limits>
#include <vector>

#include "QarnBase/currency.h"
#include "QarnBase/numeric.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sheets.h"
#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

namespace {

constexpr double kPi = 3.141592653589793;

// One argument through a C library function.
int Elementary(clsCall& call, double (*f)(double)) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Result().SetDouble(f(call.Arg(1).AsDouble()));
  return 0;
}

// A divisor test that takes a NaN for zero.
bool IsZero(double value) { return value == 0.0 || std::isnan(value); }

// Truncation toward zero into 32 bits; values beyond saturate, NaN gives 0.
int32_t ToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// FINT's rounding: -1 floor, 0 half away from zero, 1 ceiling, else 0.
int32_t RoundInt(double x, int mode) {
  switch (mode) {
    case -1: return ToInt32(std::floor(x));
    case 0: return ToInt32(x + std::fmod(x, 1.0));
    case 1: return ToInt32(std::ceil(x));
    default: return 0;
  }
}

// ROUND, ROUNDUP and ROUNDDOWN at digits decimals.
int RoundDigits(clsCall& call, int direction) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const int digits = call.Arg(2).AsInt();
  if (digits < 0 || digits > 10) return call.Fail(feBadParameter2);
  const double m = qarnbase::kPow10Table[digits];
  double x = call.Arg(1).AsDouble();
  if (m > 1) x *= m;
  if (direction == 0) {
    const double f = std::fmod(x, 1.0);
    if (f >= 0.5) x += 1;
    if (f <= -0.5) x -= 1;
    x -= f;
  } else {
    x = direction > 0 ? std::ceil(x) : std::floor(x);
  }
  if (m > 1) x /= m;
  call.Result().SetDouble(x);
  return 0;
}

// The sum of the stored values of a range of sheet cells, "Code.A1:C4"
// ("$" around the code allowed). The cells are found by scanning ZSYST_CELLS
// in table order until every cell of the range was met; a sheet without a
// matching code is sheet 0. Deleted cells do not count.
double SumRange(clsParser& parser, const clsString& text) {
  clsArchivio* archive = parser.GetArchive();
  if (!archive) return 0.0;
  clsString code;
  clsString first;
  clsString second;
  const int point = text.Find('.');
  if (point >= 0) {
    code = text.Left(point);
    int from = 0;
    int to = code.Length();
    while (from < to && code[from] == '$') ++from;
    while (to > from && code[to - 1] == '$') --to;
    code = code.Mid(from, to - from);
    int pos = point + 1;
    first = text.GetToken(':', pos);
    if (pos >= 0) second = text.GetToken(':', pos);
  }
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  first.ParseCellAddress(r1, c1);
  second.ParseCellAddress(r2, c2);
  long long count = (static_cast<long long>(c2) - c1 + 1) * (static_cast<long long>(r2) - r1 + 1);

  clsString sql("select idSheet from ZSYST_SHEETS where Code=");
  sql.Append(code.Quote('\''));
  const int idSheet = archive->QueryInt(sql, 0, /*store=*/false);
  clsRowSet* cells = archive->FindRowSet(clsString("ZSYST_CELLS"));
  if (!cells) return 0.0;
  const int sheetColumn = cells->GetFieldIndex("idSheet");
  const int columnColumn = cells->GetFieldIndex("Column");
  const int rowColumn = cells->GetFieldIndex("Row");
  const int valueColumn = cells->GetFieldIndex("Value");
  const auto inRange = [&](int sheet, int row, int column) {
    return sheet == idSheet && row >= r1 && row <= r2 && column >= c1 && column <= c2;
  };
  double sum = 0.0;
  const clsSheetCellKeys* keys = archive->GetSheetCellKeys();
  if (keys && keys->Table() == cells && keys->Keys().size() == static_cast<size_t>(cells->GetRowCount())) {
    // The same walk over the keys ComputeSheets took; the cursor ends where
    // the walk over the table would have left it.
    const std::vector<clsSheetCellKeys::Key>& all = keys->Keys();
    const int slots = static_cast<int>(all.size());
    int at = 0;
    while (at < slots && !all[at].slot) ++at;
    while (count != 0 && at < slots) {
      const clsSheetCellKeys::Key& key = all[at];
      if (!key.deleted && inRange(key.sheet, key.row, key.column)) {
        --count;
        sum += cells->GetTextField(valueColumn, at).ToDouble(0.0, /*dotIsThousands=*/false);
      }
      do ++at;
      while (at < slots && !all[at].slot);
    }
    cells->SetCurrentRow(at < slots ? at : clsRowSet::kPastLast);
    return sum;
  }
  for (cells->First(); count != 0 && !cells->Eof(); cells->Next()) {
    if (cells->GetDeleted(clsRowSet::kCurrentRow)) continue;
    if (!inRange(cells->GetIntField(sheetColumn), cells->GetIntField(rowColumn),
                 cells->GetIntField(columnColumn)))
      continue;
    --count;
    sum += cells->GetTextField(valueColumn).ToDouble(0.0, /*dotIsThousands=*/false);
  }
  return sum;
}

}  // namespace

int FnFABS(clsCall& call) { return Elementary(call, std::fabs); }
int FnFSIN(clsCall& call) { return Elementary(call, std::sin); }
int FnFCOS(clsCall& call) { return Elementary(call, std::cos); }
int FnFTAN(clsCall& call) { return Elementary(call, std::tan); }
int FnFASIN(clsCall& call) { return Elementary(call, std::asin); }
int FnFACOS(clsCall& call) { return Elementary(call, std::acos); }
int FnFATAN(clsCall& call) { return Elementary(call, std::atan); }

int FnFRAD(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  const long double product = static_cast<long double>(call.Arg(1).AsDouble()) * kPi;
  call.Result().SetDouble(static_cast<double>(product * (1.0L / 180.0L)));
  return 0;
}

int FnFDEG(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  const long double product = static_cast<long double>(call.Arg(1).AsDouble()) * 180.0L;
  call.Result().SetDouble(static_cast<double>(product * (1.0L / static_cast<long double>(kPi))));
  return 0;
}

int FnFSQR(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  const double x = call.Arg(1).AsDouble();
  if (x < 0) return call.Fail(feSqrtNegative);
  call.Result().SetDouble(std::sqrt(x));
  return 0;
}

int FnFINT(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  const int mode = call.Count == 2 ? call.Arg(2).AsInt() : 0;
  call.Result().SetInt(RoundInt(call.Arg(1).AsDouble(), mode));
  return 0;
}

int FnFMOD(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const double b = call.Arg(2).AsDouble();
  if (IsZero(b)) return call.Fail(feDivisionByZero);
  call.Result().SetDouble(std::fmod(call.Arg(1).AsDouble(), b));
  return 0;
}

int FnFROUND(clsCall& call) {
  if (call.Count != 1 && call.Count != 2) return call.Fail(clsParser::peParameters);
  const double a = call.Arg(1).AsDouble();
  if (call.Count == 1) {
    call.Result().SetInt(RoundInt(a, 0));
    return 0;
  }
  const double step = call.Arg(2).AsDouble();
  if (IsZero(step)) return call.Fail(feDivisionByZero);
  call.Result().SetDouble(a - std::fmod(a, step));
  return 0;
}

int FnFDIST(clsCall& call) {
  if (call.Count != 6) return call.Fail(clsParser::peParameters);
  long double sum = 0;
  for (int i = 1; i <= 3; ++i) {
    const long double d = static_cast<long double>(call.Arg(i).AsDouble()) -
                          static_cast<long double>(call.Arg(i + 3).AsDouble());
    sum += d * d;
  }
  call.Result().SetDouble(static_cast<double>(std::sqrt(sum)));
  return 0;
}

int FnFDPIC(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Parser.DecimalComma = call.Arg(1).AsInt() != 0 ? 1 : 0;
  return 0;
}

int FnFCURR(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  // The amount saturates at 64 bits: no value, however large, makes a text
  // longer than about thirty characters.
  const qarnbase::clsCurrency amount(call.Arg(1).AsDouble(), 2);
  const bool group = call.Count < 2 || call.Arg(2).AsInt() == 0;
  const int mode = call.Count >= 3 ? call.Arg(3).AsInt() : 0;
  const bool comma = mode == 1 || (mode != 2 && call.Parser.DecimalComma != 0);
  call.Result().SetText(amount.GetText(comma, group));
  return 0;
}

int FnSUM(clsCall& call) {
  // Without arguments there is no value to leave.
  if (call.Count < 1) return 0;
  double sum = 0.0;
  for (int i = 1; i <= call.Count; ++i) {
    const clsOperando& arg = call.Arg(i);
    sum += arg.GetType() == clsOperando::otReference ? SumRange(call.Parser, arg.GetText()) : arg.AsDouble();
  }
  call.Result().SetDouble(sum);
  return 0;
}

int FnROUND(clsCall& call) { return RoundDigits(call, 0); }
int FnROUNDUP(clsCall& call) { return RoundDigits(call, 1); }
int FnROUNDDOWN(clsCall& call) { return RoundDigits(call, -1); }

}  // namespace orvante
