// The grid that shows and edits a table's description.
#include "controls/orvo_table_info.h"

#include <cctype>
#include <exception>
#include <string>

#include "QarnOrvante/archive/row_set.h"
#include "framework/utilitiescomuni.h"

namespace {

using orvante::clsTableInfo;
using qarnbase::clsString;

// The decimal number at the start of text, after blanks and a sign; 0 when
// there is none. Digits past the range of int stop the reading.
int NumberOf(const clsString& text) {
  int i = 0;
  while (i < text.Length() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.Length() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.Length() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483647LL) return negative ? -2147483647 - 1 : 2147483647;
  }
  return static_cast<int>(negative ? -value : value);
}

clsString DecimalText(long long n) { return clsString(std::to_string(n).c_str()); }

// One property row: caption, how it reads, how it stores (false: refused).
struct Property {
  const char* caption;
  clsString (*read)(const clsTableInfo&, int tableId);
  bool (*store)(clsTableInfo&, const clsString&);
};

bool Refuse(clsTableInfo&, const clsString&) { return false; }

const Property kProperties[TOrvoTableInfo::kRows] = {
    {"Table Name", [](const clsTableInfo& t, int) { return t.TableName; },
     [](clsTableInfo& t, const clsString& s) { return t.TableName = s, true; }},
    {"Fields", [](const clsTableInfo& t, int) { return t.GetFields(); }, Refuse},
    {"Field Types", [](const clsTableInfo& t, int) { return t.FieldTypes; }, Refuse},
    {"Primary Key", [](const clsTableInfo& t, int) { return t.PrimaryKey; },
     [](clsTableInfo& t, const clsString& s) { return t.PrimaryKey = s, true; }},
    {"Order By", [](const clsTableInfo& t, int) { return t.OrderBy; },
     [](clsTableInfo& t, const clsString& s) { return t.OrderBy = s, true; }},
    {"Folder Id", [](const clsTableInfo& t, int) { return DecimalText(t.FolderId); },
     [](clsTableInfo& t, const clsString& s) { return t.FolderId = NumberOf(s), true; }},
    // A width list of the wrong length is refused by the description, and
    // the refusal is reported rather than passed off as a store.
    {"Display Widths", [](const clsTableInfo& t, int) { return t.GetDisplayWidths(); },
     [](clsTableInfo& t, const clsString& s) { return t.SetDisplayWidths(s) != 0; }},
    {"Row Count", [](const clsTableInfo& t, int) { return DecimalText(t.RowCount); },
     [](clsTableInfo& t, const clsString& s) { return t.RowCount = NumberOf(s), true; }},
    {"AutoIncIndex", [](const clsTableInfo& t, int) { return DecimalText(t.AutoIncIndex); },
     [](clsTableInfo& t, const clsString& s) { return t.AutoIncIndex = NumberOf(s), true; }},
    {"AutoIncValue", [](const clsTableInfo& t, int) { return DecimalText(t.AutoIncValue); },
     [](clsTableInfo& t, const clsString& s) { return t.AutoIncValue = NumberOf(s), true; }},
    {"Corrupted", [](const clsTableInfo& t, int) { return DecimalText(t.Corrupted); },
     [](clsTableInfo& t, const clsString& s) { return t.Corrupted = NumberOf(s), true; }},
    {"Filter", [](const clsTableInfo& t, int) { return t.Filter; },
     [](clsTableInfo& t, const clsString& s) { return t.Filter = s, true; }},
    {"Filtered", [](const clsTableInfo& t, int) { return DecimalText(t.Filtered); },
     [](clsTableInfo& t, const clsString& s) { return t.Filtered = NumberOf(s), true; }},
    {"ExternalDB", [](const clsTableInfo& t, int) { return t.ExternalDB; },
     [](clsTableInfo& t, const clsString& s) { return t.ExternalDB = s, true; }},
    {"OriginalQuery", [](const clsTableInfo& t, int) { return clsString(t.OriginalQuery ? "1" : "0"); },
     [](clsTableInfo& t, const clsString& s) { return t.OriginalQuery = NumberOf(s) != 0, true; }},
    {"TempFields", [](const clsTableInfo& t, int) { return t.GetTempFields(); },
     [](clsTableInfo& t, const clsString& s) { return t.SetTempFields(s), true; }},
    {"LinkFields", [](const clsTableInfo& t, int) { return t.GetLinkFields(); },
     [](clsTableInfo& t, const clsString& s) { return t.SetLinkFields(s), true; }},
    {"FastGet", [](const clsTableInfo& t, int) { return t.FastGet; },
     [](clsTableInfo& t, const clsString& s) { return t.FastGet = s, true; }},
    {"idObj", [](const clsTableInfo&, int id) { return DecimalText(id); },
     [](clsTableInfo&, const clsString&) { return true; }},
};

}  // namespace

TOrvoTableInfo::TOrvoTableInfo(vcl::TComponent* owner) : TOrvoGridOrvante(owner) {
  SetAutoSizeFixedCol(false);
  SetFixedColWidth(100);
  showButton_ = true;
}

TOrvoGrid::clsString TOrvoTableInfo::GetRowHeader(int number) const {
  return number >= 0 && number < kRows ? clsString(kProperties[number].caption) : clsString();
}

TOrvoGrid::clsString TOrvoTableInfo::GetCellText(int, int row) {
  return row >= 0 && row < kRows ? kProperties[row].read(tableInfo_, tableId_) : clsString();
}

bool TOrvoTableInfo::SaveCellText(int, int row, const clsString& text) {
  if (row < 0 || row >= kRows) return false;
  return kProperties[row].store(tableInfo_, text);
}

vcl::AnsiString TOrvoTableInfo::NotStoredReason(int, int row, const clsString& text) {
  if (row < 0 || row >= kRows) return TOrvoGridOrvante::NotStoredReason(0, row, text);
  const vcl::AnsiString caption(kProperties[row].caption);
  if (kProperties[row].store == Refuse)
    return caption + " follows the table's fields and is not changed here.";
  // The one property that refuses some texts.
  return "'" + ClsStringToAnsi(text) + "' was not stored: " + caption +
         " takes one width for each field of the table, or none.";
}

bool TOrvoTableInfo::NotifyMe(const clsNotifyMessage* message) {
  if (message && message->Kind == NM_CONNECTED && GetAutoConnect() && !GetConnected()) {
    Reload(true);
    return true;
  }
  // A row added shows in the count at once (a delete reloads the query).
  if (message && message->Kind == NM_NEW_RECORD && GetConnected()) CountRows();
  return TOrvoGridOrvante::NotifyMe(message);
}

bool TOrvoTableInfo::Reload(const bool connect) {
  try {
    captions_.assign(1, clsString("Value"));
    colCount_ = 1;
    SetRowCount(kRows);
    SetConnected(connect);
    if (GetConnected()) {
      tableInfo_.Clear();
      tableId_ = 0;
      if (TOrvanteDataSet* ds = GetOrvanteDataSet()) {
        ds->GetSourceTableInfo(tableInfo_);
        if (const auto* rowSet = dynamic_cast<const orvante::clsRowSet*>(tableInfo_.owner))
          tableId_ = rowSet->GetTableId();
      }
      CountRows();
    }
    TOrvoGridOrvante::Reload(connect);
    colWidths_.assign(1, ClientWidth() - GetFixedColWidth() - GetVerticalScrollBar()->Width() - 2);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TOrvoTableInfo::CountRows() {
  // The count the description keeps is the one read at load: rows added or
  // deleted since (or a table made after loading) are not in it.
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  if (!ds) return;
  clsTableInfo now;
  ds->GetSourceTableInfo(now);
  const auto* rowSet = dynamic_cast<const orvante::clsRowSet*>(now.owner);
  if (!rowSet) return;
  // A deleted row stays in its table until the archive is saved, and is no
  // longer one of its rows. The table keeps the count, so that a row added
  // or deleted costs what one row does.
  tableInfo_.RowCount = rowSet->LiveRowCount();
  Invalidate();
}

void TOrvoTableInfo::ButtonClick(vcl::TObject* sender) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  if (!ds) return;
  SaveEditorChanges(false);
  bool cancel = false;
  if (OnBeforeSaveTableInfo) OnBeforeSaveTableInfo(sender, &tableInfo_, cancel);
  if (cancel) return;
  ds->SetSourceTableInfo(tableInfo_);
  if (OnAfterSaveTableInfo) OnAfterSaveTableInfo(sender, tableInfo_);
}
