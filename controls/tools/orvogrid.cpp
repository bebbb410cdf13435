// The "orvogrid" program: an archive's tables in the owner-drawn grid.
//
//   orvogrid ARCHIVE [table=NAME]
//
// The list on the left names the archive's tables; a click shows a table's
// rows in the grid, where a cell is edited in place (Enter or the arrows
// move on, Alt+Insert adds a row, Alt+Delete deletes one, a right click
// copies or pastes through the clipboard). The grid on the right shows the
// table's description; its corner button writes an edited description
// back. Closing the window saves the archive.
#include <cstdio>
#include <exception>
#include <string>

#include "QarnOrvante/archive/component/orvante_archive.h"
#include "controls/orvo_grid_tcp.h"
#include "controls/orvo_table_info.h"
#include "controls/tools/archive_tools.h"
#include "platform/vcl/huge_page_heap.h"
#include "platform/text/text.h"
#include "platform/vcl/listbox.h"
#include "platform/vcl/quit_keys.h"
#include "platform/vcl/vcl.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: orvogrid ARCHIVE [table=NAME]\n"
               "  shows the archive's tables; a click on a name shows its rows, which are\n"
               "  edited in place, and its description; closing the window (Ctrl+Q) saves.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A million rows in memory: the heap asks for huge pages (see huge_page_heap.h).
  vcl::UseHugePageHeap();
  if (argc < 2 || argv[1][0] == '-') return Usage();
  std::string first;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("table=", 0) == 0)
      first = qarntext::Utf8ToCp1252(arg.substr(6));
    else
      return Usage();
  }
  if (std::string(vcl::Backend().Name()) == "headless") {
    std::fprintf(stderr, "orvogrid: needs a display (%s)\n", vcl::NoDisplayReason().c_str());
    return 1;
  }
  try {
    vcl::SetLanguage(vcl::TLanguage::kEnglish);  // the language of this program's own texts
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Orvogrid");
    auto* archive = new TOrvanteArchive(vcl::Application);
    if (!orvantetools::OpenArchiveToEdit(*archive, argv[1], "orvogrid")) return 1;
    qarnbase::clsStrings names;
    archive->ListTables(names, -1, /*skipCorrupted=*/false, /*subfolders=*/true);

    auto* form = new vcl::TForm(vcl::Application);
    form->SetBounds(80, 60, 960, 560);
    form->SetCaption(vcl::AnsiString("Orvogrid - ") + vcl::AnsiString(qarntext::Utf8ToCp1252(argv[1])));
    auto* ds = new TOrvanteDataSet(form);
    auto* src = new TOrvanteDataSource(form);
    src->SetOrvanteDataSet(ds);
    ds->SetOrvanteArchive(archive);

    auto* list = new vcl::TListBox(form);
    list->SetParent(form);
    list->SetAlign(vcl::alLeft);
    list->SetWidth(160);
    for (int i = 0; i < names.Count(); ++i) list->Items()->Add(vcl::AnsiString(names.GetString(i).c_str()));

    auto* info = new TOrvoTableInfo(form);
    info->SetParent(form);
    info->SetAlign(vcl::alRight);
    info->SetWidth(300);
    info->SetOrvanteDataSource(src);

    auto* grid = new TOrvoGridTcp(form);
    grid->SetName("Grid");
    grid->SetParent(form);
    grid->SetAlign(vcl::alClient);
    grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing, ogRowHeadersStartFromOne});
    grid->SetOrvanteDataSource(src);
    grid->Loaded();

    auto show = [ds, grid](const vcl::AnsiString& table) {
      ds->SetConnected(false);
      ds->SetSql(qarnbase::clsString("select * from ") + qarnbase::clsString(table.c_str()));
      ds->SetConnected(true);
      grid->SetCellFocus(0, 0);
    };
    list->OnClick = [list, show](vcl::TObject*) {
      if (list->ItemIndex() >= 0) show(list->Items()->Strings(list->ItemIndex()));
    };
    const int start = first.empty() ? (names.Count() > 0 ? 0 : -1) : list->Items()->IndexOf(first.c_str());
    if (start >= 0) {
      list->SetItemIndex(start);
      show(list->Items()->Strings(start));
    }
    // The cell being typed in is written first; a value its field refuses,
    // and a failed save, keep the window unless the person chooses to
    // close without them.
    form->OnCloseQuery = [archive, grid](vcl::TObject*, bool& canClose) {
      canClose = orvantetools::GridToClose(*grid) && orvantetools::SaveToClose(*archive);
    };
    form->OnClose = [](vcl::TObject*, vcl::TCloseAction&) { vcl::Application->Terminate(); };
    // Esc belongs to the grid's editor; Ctrl+Q closes.
    vcl::CloseOnQuitKeys(form, /*escape=*/false);
    form->Show();
    // The keys go to the rows shown, not to the list of tables: the cell
    // chosen before the window was on the screen could not take them.
    if (start >= 0) grid->SetCellFocus(grid->GetCol(), grid->GetRow());
    vcl::Application->Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvogrid: %s\n", e.what());
    return 1;
  }
  return orvantetools::ExitStatus();
}
