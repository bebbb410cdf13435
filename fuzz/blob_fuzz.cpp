// Reads arbitrary bytes as a blob file, plain and scrambled, and stores them
// back: reading must never fail badly on a damaged file, and every byte
// string must come back from a store exactly as it went in.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "QarnOrvante/archive/archive.h"

using namespace orvante;
using qarnbase::clsOrvoBlob;
using qarnbase::clsString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  clsArchivio archive;
  archive.SetArchiveId(0x1234ABCD);
  // A folder of this input's own, empty again when it is done (the fuzzer
  // ends without running exit handlers).
  char folder[] = "/tmp/qarn_blob_fuzz_XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  archive.SetBlobFolder(clsString(folder));
  auto set = std::make_unique<clsRowSet>(&archive);
  set->GetTableInfo() = clsTableInfo(set.get(), "ZSYSBLOBS", "idBlob,Type,FileName,CryptCode,BlobID", "LLTLU",
                                     "idBlob", "idBlob", clsString(), 0, nullptr, 0, 0, 0);
  clsRowSet* table = set.get();
  if (archive.RegisterRowSet(clsString("ZSYSBLOBS"), table, 0) < 0) return 0;
  set.release();
  const int row = table->NewDataRow();
  const int cryptCode = static_cast<int8_t>(data[0]);
  table->SetIntField("CryptCode", cryptCode, row);
  const clsString bytes(
      clsString().Assign(static_cast<int>(size - 1), reinterpret_cast<const char*>(data + 1)));

  // The input as a damaged file.
  const clsString path = archive.GetBlobPath(1);
  if (FILE* f = std::fopen(path.ToSlash().c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  delete archive.GetBlob(1);

  // The input as a blob's bytes: what is stored comes back.
  clsOrvoBlob blob(bytes);
  blob.identifier = 1;
  if (archive.SetBlob(&blob) != 1) std::abort();
  std::unique_ptr<clsOrvoBlob> back(archive.GetBlob(1));
  if (!back || back->data.Length() != bytes.Length() ||
      !std::equal(bytes.c_str(), bytes.c_str() + bytes.Length(), back->data.c_str()))
    std::abort();
  if (archive.DeleteBlob(1) != 1) std::abort();
  ::rmdir(folder);
  return 0;
}
