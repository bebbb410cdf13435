// orvanteform: one table of an archive file in a window, one field edit per
// field, to browse the rows and edit them.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "framework/utilitiescomuni.h"
#include "controls/controls.h"
#include "controls/tools/archive_tools.h"
#include "platform/vcl/huge_page_heap.h"
#include "platform/text/text.h"
#include "platform/vcl/quit_keys.h"
#include "platform/vcl/vcl.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: orvanteform ARCHIVE TABLE [FIELD[:TYPE]...]\n"
               "Shows the rows of TABLE of the archive file, one at a time, with an edit per field.\n"
               "When the archive has no TABLE, the FIELDs make it: a name, and after a colon its type\n"
               "(T text, the default; L integer; F number; D date; C currency; B yes/no;\n"
               "U unsigned 64-bit integer; H one character; I short integer; S single-precision number).\n"
               "Esc or Ctrl+Q closes the window; the archive is saved then.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A million rows in memory: the heap asks for huge pages (see huge_page_heap.h).
  vcl::UseHugePageHeap();
  using namespace vcl;
  if (argc < 3 || argv[1][0] == '-') return Usage();
  if (std::string(Backend().Name()) == "headless") {
    std::fprintf(stderr, "orvanteform: needs a display (%s)\n", NoDisplayReason().c_str());
    return 1;
  }
  const std::string table = qarntext::Utf8ToCp1252(argv[2]);
  std::vector<std::string> fields;
  for (int i = 3; i < argc; ++i) fields.push_back(qarntext::Utf8ToCp1252(argv[i]));
  if (!orvantetools::PlainName(table)) {
    std::fprintf(stderr, "orvanteform: %s is not a table name\n", argv[2]);
    return 2;
  }
  SetLanguage(TLanguage::kEnglish);  // the language of this program's own texts
  Application->Initialize();
  Application->SetTitle("orvanteform");

  // Arguments come as UTF-8; the library keeps Windows-1252.
  TOrvanteArchive archive(nullptr);
  if (!orvantetools::OpenArchiveToEdit(archive, argv[1], "orvanteform")) return 1;
  if (const std::string error = orvantetools::MakeTable(archive, table, fields); !error.empty()) {
    std::fprintf(stderr, "orvanteform: %s%s\n", qarntext::Cp1252ToUtf8(error).c_str(),
                 fields.empty() ? " (name its fields after the table to make it)" : "");
    return 1;
  }
  TOrvanteDataSet data(nullptr);
  data.SetSql(AnsiToClsString(AnsiString("select * from " + table)));
  data.SetOrvanteArchive(&archive);
  data.SetConnected(true);
  if (!data.GetConnected()) {
    std::fprintf(stderr, "orvanteform: %s\n",
                 qarntext::Cp1252ToUtf8(archive.Engine()->GetLastFailure().c_str()).c_str());
    return 1;
  }
  TOrvanteDataSource source(nullptr);

  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetCaption(AnsiString(argv[1]) + " - " + AnsiString(table));
  orvantetools::RowForm rows = orvantetools::BuildRowForm(form, data, source);
  CloseOnQuitKeys(form, /*escape=*/true);
  // The edit being typed in saves when it loses the focus; the archive is
  // written when the window closes.
  form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = rows.SaveOnClose(archive); };
  form->Show();
  if (!rows.edits.empty()) rows.edits.front()->SetFocus();
  Application->Run();
  return orvantetools::ExitStatus();
}
