// TOrvanteExcel: hands the rows of a query holder to the spreadsheet
// program. OleOpen starts the program's automation server and opens a
// workbook; OleSendData puts the text of every field of every row on the
// clipboard as one tab-separated text (rows ended by line feeds, nothing
// quoted) and pastes it into the active sheet from A1, in one request
// however many cells there are. OnSendRow and OnSendColumn let the owner
// watch the rows go and change any cell's text on its way.
//
// The automation server here is the platform's stand-in (platform/excel):
// the workbook opened is a new .xlsx file, written by each paste.
//
// The query holder is held, not owned, and not watched: the owner must not
// let it go before the export. GUI thread only (the clipboard).
#pragma once

#include <functional>

#include "QarnBase/string.h"
#include "platform/excel/excel.h"
#include "platform/vcl/classes.h"

class TOrvanteDataSet;

class TOrvanteExcel : public vcl::TComponent {
 public:
  using clsString = qarnbase::clsString;
  using TSendColumnEvent = std::function<void(vcl::TObject* sender, int row, int column, clsString& text)>;
  using TSendRowEvent = std::function<void(vcl::TObject* sender, int row, int rowCount)>;

  // The values given to the application's "Visible", and the automation
  // members the export calls (with some it does not), each with its kind
  // of call.
  static const excel::TOleValue covFalse, covTrue;
  static const excel::TAutoCommand WorkbooksP, OpenF, SaveAsF, CloseF, QuitF, NewWorkBook, Paste, GetRange,
      SetRange, GetValue, SetValue, WS, GetActiveSheet;

  explicit TOrvanteExcel(vcl::TComponent* owner);
  // Lets go of the automation objects; the workbook is not closed.
  ~TOrvanteExcel() override;

  // Whether OleOpen makes the application visible.
  bool OleVisible() const { return ole_visible_; }
  void SetOleVisible(bool value) { ole_visible_ = value; }
  // True after the last OleOpen succeeded.
  bool GetOleConnected() const { return ole_connected_; }
  TOrvanteDataSet* GetOrvanteDataSet() const { return data_set_; }
  void SetOrvanteDataSet(TOrvanteDataSet* dataSet) { data_set_ = dataSet; }

  // Starts the application and opens the workbook at path; the new
  // OleConnected. An application made before a failure stays held.
  bool OleOpen(const clsString& path);
  // Pastes the data set's rows into the active sheet from A1; false on any
  // failure (no data set, no workbook, no rows, more than 702 columns, a
  // refused paste), with what was done before it left done (the
  // application made visible, the text on the clipboard).
  bool OleSendData();
  // The cells whose text was too long for a workbook cell and was cut to
  // its 32,767 characters by the last OleSendData ("B2, D7"); empty when
  // none. The user is told of them in a box; the export still succeeds.
  const vcl::AnsiString& CutCells() const { return cut_cells_; }
  // Saves nothing: the workbook stays as the last paste left it.
  bool OleSave(const clsString& path);

  // The A1 name of a 1-based column (A..Z, AA..ZZ); empty outside 1..702.
  static vcl::AnsiString ColumnName(int column);

  TSendColumnEvent OnSendColumn;
  TSendRowEvent OnSendRow;

 private:
  bool ole_visible_ = false;
  bool ole_connected_ = false;
  TOrvanteDataSet* data_set_ = nullptr;
  excel::TOleValue application_;
  excel::TOleValue workbooks_;
  excel::TOleValue workbook_;
  vcl::AnsiString cut_cells_;
};
