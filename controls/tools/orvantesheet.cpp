// orvantesheet: one sheet of an archive file in a window, to edit its cells,
// compute its formulas and import an XBRL instance document into it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QarnBase/string.h"
#include "framework/utilitiescomuni.h"
#include "controls/controls.h"
#include "controls/tools/archive_tools.h"
#include "platform/text/text.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/quit_keys.h"
#include "platform/vcl/vcl.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: orvantesheet ARCHIVE SHEET [XBRL-FILE]\n"
               "Shows sheet number SHEET of the archive file; with XBRL-FILE its facts are imported first.\n"
               "Ctrl+Q closes the window; the archive is saved then.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vcl;
  if (argc < 3 || argc > 4) return Usage();
  char* end = nullptr;
  const long sheetId = std::strtol(argv[2], &end, 10);
  if (!end || *end || sheetId < 0 || sheetId > 1000000000) return Usage();
  if (std::string(Backend().Name()) == "headless") {
    std::fprintf(stderr, "orvantesheet: needs a display (%s)\n", NoDisplayReason().c_str());
    return 1;
  }
  SetLanguage(TLanguage::kEnglish);  // the language of this program's own texts
  Application->Initialize();
  Application->SetTitle("orvantesheet");

  TOrvanteArchive archive(nullptr);
  if (!orvantetools::OpenArchiveToEdit(archive, argv[1], "orvantesheet")) return 1;
  TOrvanteDataSet data(nullptr);
  data.SetSql(qarnbase::clsString(
      ("select * from ZSYST_CELLS where idSheet=" + std::to_string(sheetId) + " order by Row,Column")
          .c_str()));
  data.SetOrvanteArchive(&archive);
  TOrvanteDataSource source(nullptr);
  source.SetOrvanteDataSet(&data);

  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(80, 60, 720, 480);
  form->SetCaption(AnsiString(argv[1]) + " - sheet " + AnsiString(argv[2]));
  auto* sheet = new TOrvanteSheet(form);
  sheet->SetParent(form);
  sheet->SetBounds(10, 46, 700, 424);
  sheet->SetOptions(sheet->Options() + TGridOptions{goEditing, goColSizing, goRowSizing});
  sheet->SetOrvanteDataSource(&source);
  auto* compute = new TButton(form);
  compute->SetParent(form);
  compute->SetBounds(10, 10, 100, 26);
  compute->SetCaption("Compute");
  compute->OnClick = [&](TObject*) { sheet->Compute(); };
  data.SetConnected(true);
  // A new sheet still has a screenful of cells to type into.
  sheet->SetMinimumSize(40, 8);

  // A document that cannot be imported leaves the archive unsaved and as it was.
  if (argc == 4 && !orvantetools::ImportXbrlFile(*sheet, data, argv[3], "orvantesheet")) return 1;
  // Typed cells are written at once; the archive is saved when the window closes.
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    sheet->HideEditor();
    canClose = orvantetools::SaveToClose(archive);
  };
  // Esc belongs to the cell editor; Ctrl+Q closes.
  CloseOnQuitKeys(form, /*escape=*/false);
  form->Show();
  sheet->SetFocus();
  Application->Run();
  return orvantetools::ExitStatus();
}
