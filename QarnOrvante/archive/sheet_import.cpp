// Outside data into spreadsheet tables: delimited lines merged into a
// sheet's cells, and the facts of an XML instance document as variables
// that fill the cells holding a reference formula.
//
// Both read text from elsewhere. Lines only ever become stored formulas and
// values (ComputeSheets runs every sheet formula without capabilities); the
// XML is read without its include directives, and the formulas it feeds run
// without capabilities too.
#include <climits>
#include <string>

#include "QarnBase/strings.h"
#include "QarnBase/xml.h"
#include "QarnBase/xml_well_formed.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/sheets.h"
#include "QarnOrvante/archive/user.h"

namespace orvante {

bool clsSheets::MergeSheetFromCSV(int idSheet, int firstRow, int firstColumn,
                                  const qarnbase::clsCStrings& lines, char separator, char quote) {
  if (!Archive().GetCurrentUser() || firstRow < 1 || firstColumn < 1 || idSheet < 0) return true;
  clsScopedQuery query(Archive(), SheetRegionQuery(idSheet, firstRow, firstColumn));
  clsRowSet* cells = query.Rows();
  if (!cells) return true;
  const int formulaColumn = cells->GetFieldIndex("Formula");
  const int valueColumn = cells->GetFieldIndex("Value");
  clsSheetCellIndex index(*cells, cells->GetFieldIndex("idSheet"), cells->GetFieldIndex("Row"),
                          cells->GetFieldIndex("Column"));

  qarnbase::clsCStrings pieces;
  for (int k = 0; k < lines.Count(); ++k) {
    // Rows past the largest int have no number: the rest is not merged.
    const long long row = static_cast<long long>(firstRow) + k;
    if (row > INT_MAX) break;
    // Quotes do not protect the separator; they only go from each piece.
    pieces.SetText(lines.GetValue(k), separator);
    for (int i = 0; i < pieces.Count(); ++i) {
      const long long column = static_cast<long long>(firstColumn) + i;
      if (column > INT_MAX) break;
      clsString piece = pieces.GetValue(i);
      piece.Unquote(/*strip=*/true, quote);
      bool newCell = false;
      const int at = index.FindOrAdd(idSheet, static_cast<int>(row), static_cast<int>(column), newCell);
      if (at < 0) continue;
      const bool formula = piece.FirstChar() == '=';
      cells->SetTextField(formulaColumn, formula ? piece : clsString(), at);
      cells->SetTextField(valueColumn, formula ? clsString() : piece, at);
      Archive().SetModified();
    }
  }
  return true;
}

int clsSheets::SheetImportXML(const clsString& xml) {
  clsUser* user = Archive().GetCurrentUser();
  if (!user) return 0;
  clsUntrustedScope untrusted(*user);
  // The document is read whole before anything changes: one that breaks
  // off (a damaged or cut file) sets no variable and computes no cell. No
  // folder: the include directives of a document from elsewhere read no
  // file.
  const std::string broken = qarnbase::XmlWellFormedBreak(xml);
  qarnbase::clsXML document;
  if (!broken.empty() || document.Parse(xml, clsString()) != -1) {
    Archive().Fail(clsString(
        ("SheetImportXML: " + (broken.empty() ? std::string("the document is not well-formed XML") : broken))
            .c_str()));
    return 0;
  }
  qarnbase::clsCStrings attributes;
  attributes.AddCopy(clsString("contextRef"));
  qarnbase::clsCStrings facts;
  document.ListValues(clsString(), attributes, facts);
  user->AddVariables(facts);

  clsScopedQuery query(Archive(),
                       clsString("select * from ZSYST_CELLS where Reference>' ' order by Row,Column"));
  clsRowSet* cells = query.Rows();
  if (!cells) return 1;
  const int referenceColumn = cells->GetFieldIndex("Reference");
  const int valueColumn = cells->GetFieldIndex("Value");
  for (int i = 0; i < cells->GetRowCount(); ++i) {
    if (!cells->GetRow(i)) continue;
    cells->SetTextField(
        valueColumn,
        user->SolveText(cells->GetTextField(referenceColumn, i), /*substitute=*/false, /*newState=*/false),
        i);
    Archive().SetModified();
  }
  return 1;
}

}  // namespace orvante
