// qarndb: a SQLite database file in a window, the rows of a select in a grid to browse and edit.
// It speaks Italian, as the other programs over the platform's datasets do:
// its lines on the terminal, its boxes and the reasons it passes on.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/vcl/huge_page_heap.h"
#include "platform/db/dbgrids.h"
#include "platform/db/sqlite_query.h"
#include "platform/text/text.h"
#include "platform/vcl/quit_keys.h"
#include "platform/vcl/vcl.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "uso: qarndb FILE [SELECT]\n"
               "Mostra in una finestra le righe di SELECT (senza, la prima tabella del file);\n"
               "Ctrl+Q la chiude.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A million rows in memory: the heap asks for huge pages (see huge_page_heap.h).
  vcl::UseHugePageHeap();
  using namespace vcl;
  if (argc < 2 || argc > 3) return Usage();
  if (std::string(Backend().Name()) == "headless") {
    std::fprintf(stderr, "qarndb: serve uno schermo (%s)\n", NoDisplayReason(/*italian=*/true).c_str());
    return 1;
  }
  // Arguments come as UTF-8; the library keeps Windows-1252.
  AnsiString file(qarntext::Utf8ToCp1252(argv[1]));
  AnsiString select(argc == 3 ? qarntext::Utf8ToCp1252(argv[2]) : std::string());
  Application->Initialize();
  Application->SetTitle("qarndb");
  TSQLiteQuery query(nullptr);
  query.SetDatabaseName(file);
  try {
    if (select.IsEmpty()) {
      TSQLiteQuery tables(nullptr);
      tables.SetDatabaseName(file);
      tables.SQL()->SetText("select name from sqlite_master where type = 'table' order by rowid limit 1");
      tables.Open();
      if (tables.IsEmpty()) {
        std::fprintf(stderr, "qarndb: il file non ha tabelle\n");
        return 1;
      }
      std::string name = tables.Fields(0)->AsString().str(), quoted = "\"";
      for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      select = AnsiString("select * from " + quoted + "\"");
    }
    query.SQL()->SetText(select);
    query.Open();
  } catch (const std::exception& e) {
    TellTerminal("qarndb", e.what());
    return 1;
  }

  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(80, 60, 720, 480);
  form->SetCaption(file + " - " + select +
                   (query.CanModify() ? AnsiString() : AnsiString(" (sola lettura)")));
  auto* source = new TDataSource(form);
  source->SetDataSet(&query);
  auto* grid = new TDBGrid(form);
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetDataSource(source);
  // A row still being edited, with the cell being typed in, is written
  // when the window closes; if the field or the database refuses it, the
  // window stays and says why.
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    try {
      grid->PostEditor();
    } catch (const std::exception& e) {
      canClose = false;
      Application->ShowException(e);
    }
  };
  // Escape gives up a row's changes; Ctrl+Q closes.
  CloseOnQuitKeys(form, /*escape=*/false);
  form->Show();
  grid->SetFocus();
  Application->Run();
  source->SetDataSet(nullptr);
  return 0;
}
