// clsLessonIndex: the rows of a lesson being played, kept small. Per row only
// what the player reads of it: its time, kind, pointer and click, and the row
// whose picture it shows; a caption's rectangle and time window, and any
// short text a row holds itself, lie beside the few rows that have them. The
// long texts (pictures, pieces of sound) stay in the lesson's file, read back
// by the row's id as they are shown (clsArchivio::ReadTextLeftInFile).
//
// The archive's load hands the rows of "Frames" over one at a time as it
// reads them (clsLoadArchive::TakeRow) and keeps none itself, so a lesson of
// any length is never held as full records, not even while it loads: Take
// them all, then Finish. Rows are then in the order of the player's frame
// query, by time and then idFrame, and LinkedFrame positions count in it.
//
// Not thread-safe: the loader's thread fills it, the GUI thread reads it
// once the load is done.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "QarnBase/string.h"

namespace orvante {
class clsRow;
class clsRowSet;
}  // namespace orvante

class clsLessonIndex {
 public:
  // The fields read by number (IntAt).
  enum tagField { kMouseX, kMouseY, kMouseFlags, kLinkedFrame, kX, kY, kW, kH, kTxtStart, kTxtTicks };
  // The column of "Frames" a field is read from.
  static const char* FieldName(tagField field);

  // Takes row, just read by the load, when table is the lesson's "Frames":
  // a record of a change block (change) replaces the first row of its id
  // taken before, as the archive's own load does; any other row is a row of
  // its own. False for any other table, whose rows the archive keeps.
  bool Take(const orvante::clsRowSet& table, const orvante::clsRow& row, bool change);
  // Puts the rows in play order (time, then idFrame) and lets go of what only the
  // load needed. Called once, after the last Take.
  void Finish();

  int Count() const { return static_cast<int>(rows_.size()); }
  // Out of range, as the frame query gives: 0, an empty kind.
  int Time(int row) const { return InRange(row) ? rows_[static_cast<size_t>(row)].time : 0; }
  int Id(int row) const { return InRange(row) ? rows_[static_cast<size_t>(row)].id : 0; }
  // Its idFrame, which names the row in the lesson.
  int IdFrame(int row) const { return InRange(row) ? rows_[static_cast<size_t>(row)].order : -1; }
  // The kind (Type) as the row holds it; empty for one of a lesson of more
  // than 249 kinds the player does not know.
  const qarnbase::clsString& Kind(int row) const;
  int IntAt(int row, tagField field) const;
  // The text of "Frame" or "Text" the row holds itself (empty when it holds
  // none, or when its text was left in the file).
  const qarnbase::clsString& HeldText(int row, bool frame) const;

  // The bytes this index holds: its rows, the extras beside them, the kinds.
  long long Bytes() const;

 private:
  struct tagRow {
    int32_t time = 0, id = 0;  // id: the row's, by which its texts are found
    int32_t order = 0;         // its idFrame, which orders rows of one time
    int32_t mouseX = 0, mouseY = 0, linked = 0;
    int32_t extra = -1;  // in extras_, or -1
    uint8_t kind = 0;    // in kinds_
    uint8_t flags = 0;   // MouseFlags' low byte
  };
  struct tagExtra {
    int32_t x = 0, y = 0, w = 0, h = 0, txtStart = 0, txtTicks = 0;
    qarnbase::clsString text, frame;
  };
  bool InRange(int row) const { return row >= 0 && row < Count(); }
  // The slot of the first row of id taken before; -1 when none.
  int SlotOf(int id);
  uint8_t KindOf(const qarnbase::clsString& kind);

  std::vector<tagRow> rows_;
  std::vector<tagExtra> extras_;
  // Distinct kinds: the empty one, those the player knows, then others as
  // they come; a file of more than fit in a byte gets the empty kind for the
  // rest of its others, which the player passes over as it does any other.
  std::vector<qarnbase::clsString> kinds_{"", "jpg", "bmp", "mou", "wav", "wav+", "txt"};
  // While ids come in rising order (as a recording writes them) the rows
  // are found by a binary search; past the first that does not, by a map.
  int32_t lastId_ = INT32_MIN;
  bool rising_ = true;
  std::unordered_map<int32_t, int32_t> slots_;
  // The columns of "Frames", found at its first row.
  const orvante::clsRowSet* table_ = nullptr;
  int timer_ = -1, idFrame_ = -1, type_ = -1, frame_ = -1, text_ = -1, fields_[kTxtTicks + 1] = {};
};
