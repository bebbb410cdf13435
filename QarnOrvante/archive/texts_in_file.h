// clsTextsInFile: the long texts an archive load left in its file, and the
// file they are read back from. A player of long recordings holds its rows
// (times, kinds, small values) and reads each picture or sound piece when it
// shows it: the load reads every text once, as always, takes its CRC-32 and
// keeps only where it lies; a text read back is checked against that CRC,
// so a file changed or damaged since the load is told, never shown.
//
// Owned by the archive that loaded the file; not thread-safe (the archive's
// thread uses it).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "QarnBase/file.h"
#include "QarnBase/string.h"

namespace orvante {

class clsRowSet;

class clsTextsInFile final : public qarnbase::clsLongTexts {
 public:
  // Texts of more than longer bytes are left in the file.
  explicit clsTextsInFile(int longer) : longer_(longer) {}

  // Opens path for reading the texts back: the file must be the one read
  // (its device and inode those of read). False, with why, when it is not
  // or cannot be opened.
  bool Open(const qarnbase::clsString& path, const qarnbase::clsFile& read, std::string& why);

  int Longer() const override { return longer_; }
  // A text of the record being read was left (clsString::Read).
  void Left(long long at, int length, uint32_t crc) override;

  // The record readers' calls: a row record starts (what was left before
  // belonged to a record not taken); the record just read became the row of
  // id in table, its texts scrambled under key. The row's texts left before
  // (an older record of the same id) are forgotten.
  void RowStart();
  void RowTaken(const clsRowSet& table, int id, long long key);

  // Whether the text of field (its index in table, of name tableName) of
  // the row of id was left in the file.
  bool Holds(const qarnbase::clsString& tableName, int id, int field) const;
  // Reads that text back; true with text set. False, text empty and why
  // set, when it was not left, cannot be read or no longer matches what the
  // load read there.
  bool Read(const qarnbase::clsString& tableName, int id, int field, qarnbase::clsString& text,
            std::string& why);

  // The texts left, and the bytes this index holds for them.
  size_t Count() const { return texts_.size(); }
  long long IndexBytes() const;

 private:
  struct tagText {
    long long at = 0;  // where the text's bytes begin in the file
    long long key = 0;
    int length = 0;
    uint32_t crc = 0;  // of the bytes as stored
    int table = 0;     // in tables_
  };
  struct tagPending {
    int field;
    long long at;
    int length;
    uint32_t crc;
  };
  static unsigned long long KeyOf(int id, int field) {
    return static_cast<unsigned long long>(static_cast<unsigned>(id)) << 32 | static_cast<unsigned>(field);
  }
  int longer_;
  std::vector<tagPending> pending_;
  std::unordered_map<unsigned long long, tagText> texts_;
  // The names of the tables whose rows left texts.
  std::vector<qarnbase::clsString> tables_;
  qarnbase::clsFile file_;
};

}  // namespace orvante
