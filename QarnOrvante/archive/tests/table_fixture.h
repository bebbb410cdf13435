// A small table of a fresh archive: rows inside a real row set, which draws
// their ids from the archive's object counter.
#pragma once

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tests/temp_file.h"

struct TableFixture {
  // A table of the given field names and type letters.
  TableFixture(const char* fields, const char* types) : set(&archive) {
    set.GetTableInfo() = orvante::clsTableInfo(&set, "T", fields, types);
  }
  // A new row of the table, made as the engine makes it, not in the set.
  orvante::clsRowData Row() { return orvante::clsRowData(&set, /*createFields=*/true); }

  orvante::clsArchivio archive;
  orvante::clsRowSet set;
};
