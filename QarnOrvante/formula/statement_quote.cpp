// Statement text that formulas and the archive build from outside values.
#include "QarnOrvante/formula/formula_host.h"

namespace orvante {

clsString SqlQuote(const clsString& value) {
  clsString out("'");
  for (int i = 0; i < value.Length(); ++i) {
    out.Append(value[i]);
    if (value[i] == '\'') out.Append('\'');
  }
  out.Append('\'');
  return out;
}

}  // namespace orvante
