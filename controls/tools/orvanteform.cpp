// orvanteform: one table of an archive file in a window, one field edit per
// field, to browse the rows and edit them.
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/utilitiescomuni.h"
#include "controls/tools/open_archive.h"
#include "controls/controls.h"
#include "platform/text/text.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/vcl.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: orvanteform ARCHIVE TABLE\n"
               "Shows the rows of TABLE of the archive file, one at a time, with an edit per field.\n");
  return 2;
}

// A table name goes into a statement: only plain names are taken.
bool PlainName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vcl;
  if (argc != 3) return Usage();
  if (std::string(Backend().Name()) == "headless") {
    std::fprintf(stderr, "orvanteform: needs a display (DISPLAY names none that answers)\n");
    return 1;
  }
  const std::string table = argv[2];
  if (!PlainName(table)) {
    std::fprintf(stderr, "orvanteform: %s is not a table name\n", argv[2]);
    return 2;
  }
  Application->Initialize();
  Application->SetTitle("orvanteform");

  // Arguments come as UTF-8; the library keeps Windows-1252.
  TOrvanteArchive archive(nullptr);
  if (!OpenArchiveToEdit(archive, argv[1], "orvanteform")) return 1;
  TOrvanteDataSet data(nullptr);
  data.SetSql(AnsiToClsString(AnsiString("select * from " + table)));
  data.SetOrvanteArchive(&archive);
  data.SetConnected(true);
  if (!data.GetConnected()) {
    std::fprintf(stderr, "orvanteform: the archive has no table %s\n", table.c_str());
    return 1;
  }
  TOrvanteDataSource source(nullptr);
  source.SetOrvanteDataSet(&data);

  TForm* form = nullptr;
  Application->CreateForm(form);
  const int fields = data.GetColCount();
  form->SetBounds(80, 60, 480, 90 + 32 * fields);
  form->SetCaption(AnsiString(argv[1]) + " - " + AnsiString(table));
  auto* position = new TLabel(form);
  position->SetParent(form);
  position->SetBounds(250, 14, 220, 20);
  auto showPosition = [&] {
    position->SetCaption(AnsiString("row " + std::to_string(data.GetCurrentRow() + 1) + " of " +
                                    std::to_string(data.GetRowCount())));
  };
  std::vector<TOrvanteEdit*> edits;
  for (int column = 0; column < fields; ++column) {
    const AnsiString name = ClsStringToAnsi(data.GetFieldName(column));
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 50 + 32 * column + 3, 110, 20);
    label->SetCaption(name);
    auto* edit = new TOrvanteEdit(form);
    edit->SetParent(form);
    edit->SetBounds(120, 50 + 32 * column, 340, 24);
    edit->SetFieldName(name);
    edit->SetOrvanteDataSource(&source);
    edit->SetTabStop(true);
    edits.push_back(edit);
  }
  // Each button moves the cursor; a field being typed in is saved first.
  struct Command {
    const char* caption;
    std::function<void()> run;
  };
  const std::vector<Command> commands = {
      {"|<", [&] { data.First(); }},
      {"<", [&] { data.Previous(); }},
      {">", [&] { data.Next(); }},
      {">|", [&] { data.Last(); }},
      {"+", [&] { data.NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false); }},
  };
  for (size_t i = 0; i < commands.size(); ++i) {
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(10 + 44 * static_cast<int>(i), 10, 40, 26);
    button->SetCaption(commands[i].caption);
    button->OnClick = [&, i](TObject*) {
      commands[i].run();
      showPosition();
    };
  }
  data.First();
  showPosition();
  // The edit being typed in saves when it loses the focus; the archive is
  // written when the window closes.
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    data.PostChanges();
    if (archive.Modified() && !archive.Save(false)) {
      canClose = false;
      WarningBox("The archive could not be saved.");
    }
  };
  form->Show();
  if (!edits.empty()) edits.front()->SetFocus();
  Application->Run();
  return 0;
}
