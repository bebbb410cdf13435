// A user session of an archive: its queries and the row sets it finds.
#include "QarnOrvante/archive/user.h"

#include "QarnOrvante/archive/archive.h"

namespace orvante {

clsUser::clsUser(clsArchivio* archive, int number)
    : clsParser(archive), archive_(archive), UserNumber(number) {}

clsUser::~clsUser() {
  // Close from the last: each close takes its index out of the list.
  while (OpenQueries.Count() > 0) {
    const int query = OpenQueries.GetValue(OpenQueries.Count() - 1);
    OpenQueries.Delete(OpenQueries.Count() - 1, /*removeSlot=*/true);
    if (archive_) archive_->CloseQuery(query, this);
  }
}

void clsUser::AddQuery(int query) { OpenQueries.AddCopy(query); }

bool clsUser::RemoveQuery(int query) {
  const int index = OpenQueries.IndexOf(query);
  if (index < 0) return false;
  OpenQueries.Delete(index, /*removeSlot=*/true);
  return true;
}

clsRowSet* clsUser::FindRowSet(const clsString& name) {
  if (!RowSets.IsSorted()) RowSets.Sort();
  return RowSets.Find(qarnbase::clsVariantString(name));
}

}  // namespace orvante
