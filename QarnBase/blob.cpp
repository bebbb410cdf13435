// clsOrvoBlob: the blob's bytes, its descriptor and the fetched flag.
#include "QarnBase/blob.h"

namespace qarnbase {

clsOrvoBlob::clsOrvoBlob(const clsString& bytes) { SetData(bytes, /*reset=*/true); }

clsOrvoBlob::~clsOrvoBlob() = default;

void clsOrvoBlob::SetData(const clsString& bytes, bool reset) {
  if (reset) {
    identifier = -1;
    type = 0;
    flag = 1;
  }
  data = bytes;
}

clsString clsOrvoBlob::GetData() const { return data; }

}  // namespace qarnbase
