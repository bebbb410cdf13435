// Reads arbitrary bytes as a run of row records, as an archive load does: a
// damaged record must read false and never throw, crash, allocate what a
// length claims, or raise the archive's counter beyond the ids it hands out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QarnBase/file.h"
#include "fuzz/fuzz_input_file.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tests/test_row_owner.h"

using qarnbase::clsFile;
using qarnbase::clsString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  // The first byte chooses the reading options; the rest is the file.
  const uint8_t options = data[0];
  FILE* out = std::fopen(qarnfuzz::InputPath().c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 1) std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);

  // One field of every scalar kind, a text, and collections of texts,
  // dates and integers.
  TestRowOwner table("b,c,d,f,h,i,l,s,u,t,dl,tl,ll", "BCDFHILSUTdtl");
  clsFile file;
  if (!file.Open(qarnfuzz::InputPath(), "rb")) std::abort();
  file.SetOldDateFormat(options & 1);
  const bool statusByte = options & 2;
  const long long key = options & 4 ? 0x5A5A1234 : 0;
  // One row reads every record, as a load reads into place: a new row would
  // draw an id of its own and move the counter itself.
  orvante::clsRowData row(&table, true);
  for (int records = 0; records < 64; ++records) {
    if (!row.Read(key, file, statusByte)) break;
    if (row.GetRowId() < 0) std::abort();
  }
  // Ids are non-negative 32-bit signed values: reading never raises the
  // counter past them.
  if (table.GetNextIdCounter() > 0x7FFFFFFFu) std::abort();
  return 0;
}
