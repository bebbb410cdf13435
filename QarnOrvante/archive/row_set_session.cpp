// What the rows of a set ask of the archive's current session: formula
// evaluation for formula fields and computed columns.
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"

namespace orvante {

int clsRowSet::SolveFormula(const clsString& formula, clsString& result) {
  clsUser* user = archive_ ? archive_->GetCurrentUser() : nullptr;
  if (!user) {
    result = clsString();
    return -1;
  }
  return user->Solve(formula, result, /*substitute=*/false, /*newState=*/false);
}

}  // namespace orvante
