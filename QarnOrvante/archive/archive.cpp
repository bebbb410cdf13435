#include "QarnOrvante/archive/archive.h"

#include "QarnBase/random.h"

namespace orvante {

clsArchivio::clsArchivio() {
  // Two 15-bit draws: bits 15 and 31 of a new identifier are always 0.
  qarnbase::clsRandom& random = qarnbase::clsRandom::Shared();
  random.Randomize();
  const unsigned high = static_cast<unsigned>(random.Random(0, 32768));
  const unsigned low = static_cast<unsigned>(random.Random(0, 32768));
  SetArchiveId((high << 16) ^ low);
}

clsArchivio::~clsArchivio() { deletedObjects_.Clear(); }

unsigned clsArchivio::NextId() { return ++nextId_; }

bool clsArchivio::RaiseNextId(unsigned id) {
  if (id <= nextId_) return false;
  nextId_ = id;
  return true;
}

void clsArchivio::SetArchiveId(unsigned id) {
  archiveId_ = id;
  archiveIdText_.SetHex(id, false, 8);
}

int clsArchivio::GetUserRelease(clsString& out) const {
  out = __DATE__ " " __TIME__;
  return userRelease_;
}

}  // namespace orvante
