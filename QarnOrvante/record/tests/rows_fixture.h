// Rows need an owner (for their ids and description): a small table held by
// a stand-in row set, so these tests check the record model alone.
#pragma once

#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tests/temp_file.h"
#include "QarnOrvante/record/tests/test_row_owner.h"

struct RowsFixture {
  // A table of the given field names and type letters.
  RowsFixture(const char* fields, const char* types) : set(fields, types) {}
  // A new row of the table, made as the engine makes it, not in the set.
  orvante::clsRowData Row() { return orvante::clsRowData(&set, /*createFields=*/true); }

  TestRowOwner set;
};
