// clsUser: one user session of an archive.
//
// A session has two halves, one for each layer: the formula language's is
// the parser it derives from (its own variables, states, macros, options and
// capabilities); the archive's is what one user of the archive holds here: a
// registry of row sets by table name, the query indexes it opened and not
// yet closed, and a cache of archive options. The archive creates, selects
// and deletes sessions (clsArchivio::Login, SetUserId, RemoveUser); session
// 0 is the base session that registers the stored tables.
//
// The registry does not own its row sets: the archive's list of open row
// sets does. Deleting a session closes the queries it opened. Not
// thread-safe: the archive's callers serialise access.
#pragma once

#include <cstdint>

#include "QarnBase/collection.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

class clsArchivio;

// Row sets by table name (letter case ignored), not owned.
using clsNamedRowSets = qarnbase::clsCollection<clsRowSet>;

class clsUser : public clsParser {
 public:
  // A session of archive (may be null) numbered number, with empty lists.
  clsUser(clsArchivio* archive, int number);
  // Closes every query index still listed as open (through the archive),
  // then drops the lists; registered row sets are not deleted.
  ~clsUser() override;

  int GetUserNumber() const { return UserNumber; }
  clsNamedRowSets& GetRowSets() { return RowSets; }
  const clsNamedRowSets& GetRowSets() const { return RowSets; }
  qarnbase::clsCInts& GetOpenQueries() { return OpenQueries; }
  const qarnbase::clsCInts& GetOpenQueries() const { return OpenQueries; }
  clsStrings& GetOptionCache() { return OptionCache; }

  // Records a query index this session opened.
  void AddQuery(int query);
  // Removes the index from the open queries, shifting the later ones down;
  // false when this session did not open it.
  bool RemoveQuery(int query);
  // The row set registered under name, sorting the registry first when an
  // addition left it unsorted; null when absent.
  clsRowSet* FindRowSet(const clsString& name);

 private:
  clsArchivio* archive_;
  int32_t UserNumber;
  clsNamedRowSets RowSets{/*ownsItems=*/false};
  qarnbase::clsCInts OpenQueries;
  clsStrings OptionCache;
};

}  // namespace orvante
