// clsOrvoBlob: one binary object (a blob) on its way between a caller and the
// archive engine: its identifier in the archive, its type number, its bytes
// and the name of the file that holds them. The archive fills in the
// identifier when it stores the blob and the file name when it records it;
// the descriptor itself does no input or output.
//
// A plain value object: not thread-safe, callers serialise access.
#pragma once

#include "QarnBase/string.h"

namespace qarnbase {

class clsOrvoBlob {
 public:
  clsOrvoBlob() = default;
  // The defaults, then SetData(bytes, true).
  explicit clsOrvoBlob(const clsString& bytes);
  virtual ~clsOrvoBlob();

  // With reset, identifier, type and flag return to -1, 0 and 1 first; then
  // the data becomes a copy of bytes (NUL bytes included). The file name is
  // never changed here.
  void SetData(const clsString& bytes, bool reset);
  // A copy of the bytes.
  clsString GetData() const;

  // The blob's identifier in the archive; -1 (any value not above 0) for a
  // blob not stored yet.
  int identifier = -1;
  // The type number the archive stores with the blob.
  int type = 0;
  // Reset to 1 with the other defaults; nothing in the system reads it.
  int flag = 1;
  // The bytes; the length counts them.
  clsString data;
  // The file that holds the blob, as recorded by the archive engine.
  clsString fileName;
};

}  // namespace qarnbase
