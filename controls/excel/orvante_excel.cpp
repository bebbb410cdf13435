// The export of a query holder's rows to the spreadsheet program, through its automation and the clipboard.
#include "controls/excel/orvante_excel.h"

#include "framework/utilitiescomuni.h"
#include "controls/orvante_data_set.h"
#include "platform/vcl/clipbrd.h"

using excel::Exec;
using excel::ikMethod;
using excel::ikPropertyGet;
using excel::ikPropertySet;
using excel::TOleValue;

// Copies a data set's rows into a workbook by automation calls, each described by a name and a
// kind of call. OleOpen must come first: it fills the application and workbook values that
// OleSendData works on. OleSendData then builds one text from all the cells, letting the owner's
// handlers see and change them, and moves it through the clipboard into a range sized to the data.
// Exceptions from the automation end as a false result in both methods.
const TOleValue TOrvanteExcel::covFalse(false);
const TOleValue TOrvanteExcel::covTrue(true);
const excel::TAutoCommand TOrvanteExcel::WorkbooksP{"Workbooks", ikMethod};
const excel::TAutoCommand TOrvanteExcel::OpenF{"Open", ikMethod};
const excel::TAutoCommand TOrvanteExcel::SaveAsF{"SaveAs", ikMethod};
const excel::TAutoCommand TOrvanteExcel::CloseF{"Close", ikMethod};
const excel::TAutoCommand TOrvanteExcel::QuitF{"Quit", ikMethod};
const excel::TAutoCommand TOrvanteExcel::NewWorkBook{"Add", ikMethod};
const excel::TAutoCommand TOrvanteExcel::Paste{"PasteSpecial", ikMethod};
const excel::TAutoCommand TOrvanteExcel::GetRange{"Range", ikPropertyGet};
const excel::TAutoCommand TOrvanteExcel::SetRange{"Range", ikPropertySet};
const excel::TAutoCommand TOrvanteExcel::GetValue{"Value", ikPropertyGet};
const excel::TAutoCommand TOrvanteExcel::SetValue{"Value", ikPropertySet};
const excel::TAutoCommand TOrvanteExcel::WS{"ActiveSheet", ikPropertyGet};
const excel::TAutoCommand TOrvanteExcel::GetActiveSheet{"ActiveSheet", ikPropertyGet};

namespace {

// Every automation call names the system's default locale.
constexpr unsigned kDefaultLocale = 0x0800;

const excel::TAutoCommand kVisible{"Visible", ikPropertySet};
// The stand-in's own account of the cells the last paste had to cut.
const excel::TAutoCommand kCutCells{"CutCells", ikPropertyGet};

// The cut cells as a box names them: the first ten, then how many more.
vcl::AnsiString ShownCells(const vcl::AnsiString& cells) {
  constexpr int kShown = 10;
  const std::string& text = cells.str();
  size_t at = 0;
  // Starts at one because n cells have n - 1 separators between them.
  int count = 1;
  // The eleventh cell sets the cut at the comma before it. With 12 cells the text keeps ten and
  // ends in " e altre 2".
  for (size_t comma = text.find(", "); comma != std::string::npos; comma = text.find(", ", comma + 2))
    if (++count == kShown + 1) at = comma;
  if (count <= kShown) return cells;
  return vcl::AnsiString(text.substr(0, at) + " e altre " + std::to_string(count - kShown));
}

}  // namespace

TOrvanteExcel::TOrvanteExcel(vcl::TComponent* owner) : TComponent(owner) {}

TOrvanteExcel::~TOrvanteExcel() = default;

vcl::AnsiString TOrvanteExcel::ColumnName(int column) {
  if (column < 1 || column > 702) return vcl::AnsiString();
  std::string name;
  // The first letter counts the full groups of 26 before this column. For 53, 52 / 26 is 2, giving
  // B, and 52 % 26 is 0, giving A: "BA". Taking one off first keeps 52 at "AZ".
  if (column > 26) name += static_cast<char>('A' + (column - 1) / 26 - 1);
  name += static_cast<char>('A' + (column - 1) % 26);
  return vcl::AnsiString(name);
}

bool TOrvanteExcel::OleOpen(const clsString& path) {
  try {
    application_ = excel::CreateOleObject("Excel.Application");
    Exec(application_, kVisible, {ole_visible_ ? covTrue : covFalse}, kDefaultLocale);
    workbooks_ = Exec(application_, WorkbooksP, {}, kDefaultLocale);
    workbook_ = Exec(workbooks_, OpenF, {ClsStringToAnsi(path)}, kDefaultLocale);
    ole_connected_ = true;
  } catch (const std::exception&) {
    // Clears the flag that an earlier successful open may have left set.
    ole_connected_ = false;
  }
  return ole_connected_;
}

bool TOrvanteExcel::OleSendData() {
  // Emptied before anything can fail, so a failed export does not show the cells cut by the one
  // before.
  cut_cells_ = vcl::AnsiString();
  try {
    if (!data_set_) return false;
    int rows = data_set_->GetRowCount();
    int cols = data_set_->GetColCount();
    Exec(application_, kVisible, {covTrue}, kDefaultLocale);
    TOleValue sheet = Exec(workbook_, GetActiveSheet, {}, kDefaultLocale);
    // Four columns and three rows give "D3". With no rows it would be "D0", which names no cell,
    // so the range request fails before the clipboard is touched.
    vcl::AnsiString endCell = ColumnName(cols) + vcl::AnsiString(std::to_string(rows));
    TOleValue range = Exec(sheet, GetRange, {vcl::AnsiString("A1"), endCell}, kDefaultLocale);
    std::string text;
    for (int r = 0; r < rows; ++r) {
      if (OnSendRow) OnSendRow(this, r, rows);
      for (int c = 0; c < cols; ++c) {
        clsString cell = data_set_->GetTextFieldByColumn(c, r, -1);
        // The handler gets the text by reference before it is joined to the rest, so what it
        // leaves there is what is pasted.
        if (OnSendColumn) OnSendColumn(this, r, c, cell);
        if (c > 0) text += '\t';
        text += ClsStringToAnsi(cell).str();
      }
      text += '\n';
    }
    vcl::Clipboard()->SetAsText(vcl::AnsiString(std::move(text)));
    Exec(range, Paste, {}, kDefaultLocale);
    // Has its own try because the paste is already done: a failure here must not turn the result
    // into false.
    try {
      cut_cells_ = Exec(workbook_, kCutCells, {}, kDefaultLocale).AsText();
    } catch (const std::exception&) {
      // A server that cuts nothing does not say so.
    }
    if (!cut_cells_.IsEmpty())
      InfoBox("Testo troppo lungo, tagliato a 32767 caratteri nelle celle: " + ShownCells(cut_cells_));
    try {
      Exec(application_, kVisible, {covTrue}, kDefaultLocale);
    } catch (const std::exception&) {
      // The data went over; the window's state does not matter.
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TOrvanteExcel::OleSave(const clsString&) { return true; }
