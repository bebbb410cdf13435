// The damage report of outside data and the one throw that carries it.
#include "QarnBase/corruption.h"

#include <string>

namespace qarnbase {

clsString clsDamage::Text() const {
  if (!found_) return clsString();
  const std::string text = "corrupt data at offset " + std::to_string(offset_) + " (" +
                           where_.function_name() + ", " + where_.file_name() + ":" +
                           std::to_string(where_.line()) + ")";
  return clsString(text.c_str());
}

bool clsDamage::Record(const clsDamage& report) {
  if (!report.found_) return false;
  if (found_) {
    // A low-level report (a varint too long) has no text for the user: the
    // first reader above it that names the damage gives it one.
    if (reason_.IsEmpty()) reason_ = report.reason_;
    return false;
  }
  *this = report;
  return true;
}

void Corrupt(const char* reason, long long offset, clsDamage* record, SourceLocation where) {
  const clsDamage damage(clsString(reason), offset, where);
  if (record) record->Record(damage);
  throw clsCorruptData(damage);
}

}  // namespace qarnbase
