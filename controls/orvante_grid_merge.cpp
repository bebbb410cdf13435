// TOrvanteGrid: merging text as new rows, and moving columns and rows.
#include <exception>

#include "app/utilitiescomuni.h"
#include "controls/orvante_grid.h"
#include "platform/vcl/clipbrd.h"

using qarnbase::clsString;

// Adds delimited text to the connected data set as new rows and passes column and row drags on to
// it. The merge methods form a chain: clipboard text goes to MergeFromText, which cuts it into
// rows and cells, and MergeFromList writes those through SetLinkedFieldValue. Changes end in
// ShowData, which rebuilds the column map, so data column numbers have to be read from the map
// before that call.
int TOrvanteGrid::MergeFromClipboard() {
  vcl::TClipboard* clipboard = vcl::Clipboard();
  if (!clipboard || !clipboard->HasFormat(vcl::CF_TEXT)) return 0;
  return MergeFromText(AnsiToClsString(clipboard->AsText()), /*header=*/false);
}

int TOrvanteGrid::MergeFromText(const clsString& text, bool header) {
  qarnbase::clsPCollection<clsCStrings> rows(1);
  if (!text.IsEmpty()) {
    // Rows end at CR LF only: a lone CR or LF stays inside its cell.
    std::string joined(text.c_str(), text.Length());
    // SetText splits at a single character, hence the replacement. The search resumes at the
    // character just put in, so pairs that follow directly, as around an empty line, are each
    // found.
    for (size_t at = 0; (at = joined.find("\r\n", at)) != std::string::npos;) joined.replace(at, 2, "\x01");
    clsCStrings lines;
    lines.SetText(clsString(joined.c_str()), '\x01');
    for (int i = 0; i < lines.Count(); ++i) {
      auto* cells = new clsCStrings();
      cells->SetText(lines.GetValue(i), '\t');
      rows.Add(cells);
    }
  }
  return MergeFromList(rows, header);
}

int TOrvanteGrid::MergeFromList(const qarnbase::clsPCollection<clsCStrings>& rows, bool header) {
  int result = 0;
  clsComponentNotify* sourceHub = dataSource_ ? dataSource_->Notifier() : nullptr;
  if (dataSource_ && notifier_ && sourceHub && rows.Count() > 0) {
    // Both hubs stay busy while the rows go in: the grid hears none of the
    // single appends and writes, and the closing reload shows them all.
    notifier_->EnterNotify();
    sourceHub->EnterNotify();
    const int before = RowCount();
    bool failed = false;
    try {
      if (TOrvanteDataSet* ds = ConnectedDataSet()) {
        clsCInts map;
        if (header) {
          const clsCStrings* names = rows.GetItem(0);
          for (int i = 0; names && i < names->Count(); ++i) {
            int found = -1;
            for (int k = 0; k < visible_.Count() && found < 0; ++k)
              if (const clsString* name = visible_.GetItem(k); name && name->Compare(names->GetValue(i)) == 0)
                found = k;
            // A name that matches no visible field is kept as -1, so its cells are skipped while
            // the later ones still line up with their columns.
            map.AddCopy(found);
          }
        } else {
          for (int k = 0; k < visible_.Count(); ++k) map.AddCopy(k);
        }
        for (int j = header ? 1 : 0; j < rows.Count(); ++j) {
          const int r = ds->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
          if (r < 0) continue;
          const clsCStrings* cells = rows.GetItem(j);
          for (int i = 0; i < map.Count(); ++i) {
            const clsString cell = cells ? cells->GetValue(i) : clsString();
            if (!cell.IsEmpty() && map.GetValue(i) >= 0) SetLinkedFieldValue(ds, map.GetValue(i), r, cell);
          }
        }
      }
    } catch (const std::exception&) {
      failed = true;
    }
    // The hubs are released before the reload and outside the try block, so an exception cannot
    // leave them busy.
    sourceHub->LeaveNotify();
    notifier_->LeaveNotify();
    ShowData();
    result = failed ? 0 : RowCount() - before;
  } else {
    ShowData();
  }
  return result;
}

void TOrvanteGrid::ColumnMoved(int fromIndex, int toIndex) {
  try {
    if (TOrvanteDataSet* ds = ConnectedDataSet()) {
      // The target is translated through the map as well, because hidden fields make grid and data
      // positions differ.
      ds->MoveField(DataColumn(fromIndex - FixedCols()), DataColumn(toIndex - FixedCols()));
      ShowData();
    }
  } catch (const std::exception&) {
  }
  vcl::TCustomGrid::ColumnMoved(fromIndex, toIndex);
}

void TOrvanteGrid::RowMoved(int fromIndex, int toIndex) {
  // Without a field to renumber, the data set is not told of the drag.
  if (rowMovingField_.IsEmpty()) return;
  try {
    if (TOrvanteDataSet* ds = ConnectedDataSet()) {
      ds->MoveRow(fromIndex - FixedRows(), toIndex - FixedRows(), AnsiToClsString(rowMovingField_));
      ShowData();
    }
  } catch (const std::exception&) {
  }
}
