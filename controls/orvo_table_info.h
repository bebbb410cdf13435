// TOrvoTableInfo: a grid that shows and edits the description of the table
// behind the query of a data source: name, fields, types, keys, widths,
// counters and flags, one property a row in a single "Value" column. Edits
// change only the grid's own copy of the description; the corner button
// writes it back to the table through the query holder, between the events
// OnBeforeSaveTableInfo (which may change the description or cancel) and
// OnAfterSaveTableInfo.
//
// GUI thread only.
#pragma once

#include <functional>

#include "QarnOrvante/record/table_info.h"
#include "controls/orvo_grid_tcp.h"

class TOrvoTableInfo : public TOrvoGridOrvante {
 public:
  using clsTableInfo = orvante::clsTableInfo;
  using TBeforeSaveTableInfoEvent =
      std::function<void(vcl::TObject* sender, clsTableInfo* info, bool& cancel)>;
  using TAfterSaveTableInfoEvent = std::function<void(vcl::TObject* sender, const clsTableInfo& info)>;

  // The number of property rows.
  static constexpr int kRows = 19;

  explicit TOrvoTableInfo(vcl::TComponent* owner);

  const clsTableInfo& TableInfo() const { return tableInfo_; }

  // Shows the 19 rows; when connected, takes a fresh copy of the source
  // table's description first.
  bool Reload(const bool connect) override;
  // The corner button: stores the pending edit, then writes the
  // description to the table (unless OnBeforeSaveTableInfo cancels).
  void ButtonClick(vcl::TObject* sender) override;
  clsString GetRowHeader(int number) const override;
  clsString GetCellText(int col, int row) override;
  // Stores text into the property of row. False for the rows that cannot
  // be stored (field names and types, a display-width list whose count
  // differs from the fields') and for rows outside 0 .. 18.
  bool SaveCellText(int col, int row, const clsString& text) override;
  vcl::AnsiString NotStoredReason(int col, int row, const clsString& text) override;
  // Its reasons name the property already.
  vcl::AnsiString RefusedCellName(int, int) override { return vcl::AnsiString(); }

  // Connecting on the source's NM_CONNECTED goes through Reload(true), so
  // that the description is read: a plain connect reloads without it.
  bool NotifyMe(const clsNotifyMessage* message) override;

  // Takes the number of the table's rows (those not deleted) into the
  // description's Row Count.
  void CountRows();

  TBeforeSaveTableInfoEvent OnBeforeSaveTableInfo;
  TAfterSaveTableInfoEvent OnAfterSaveTableInfo;

 protected:
  // The description follows neither the cursor nor its coming moves.
  void CursorChanged(const clsNotifyMessage*) override {}
  void CursorWillChange(const clsNotifyMessage*) override {}

 private:
  clsTableInfo tableInfo_;
  // The id of the table of the description's row set when it was taken;
  // 0 without one. Kept apart so that the row set need not outlive it.
  int tableId_ = 0;
};
