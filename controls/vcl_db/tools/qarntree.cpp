// qarntree: the records of a SQLite table that hang under each other, as a tree to edit beside a striped
// grid. It speaks Italian, its menu, its questions, the window layer's
// buttons and its terminal lines alike.
#include <cstdio>
#include <exception>
#include <string>

#include "controls/vcl_db/qarn_db_edit.h"
#include "controls/vcl_db/qarn_db_grid.h"
#include "controls/vcl_db/qarn_tree_view.h"
#include "platform/vcl/huge_page_heap.h"
#include "platform/db/sqlite_query.h"
#include "platform/text/text.h"
#include "platform/vcl/quit_keys.h"
#include "platform/vcl/vcl.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "uso: qarntree FILE TABELLA [CHIAVE=id] [NOME=name] [LEGAME=parent] [ORDINE=ord]\n"
               "Mostra i record di TABELLA come un albero: CHIAVE \xC3\xA8 la chiave intera di un record,\n"
               "NOME la sua voce, LEGAME la chiave del record da cui dipende (0 o vuoto in cima),\n"
               "ORDINE il suo posto tra i fratelli.\n");
  return 2;
}

// A name for the select, quoted: whatever the user typed stays a name.
std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  // A million rows in memory: the heap asks for huge pages (see huge_page_heap.h).
  vcl::UseHugePageHeap();
  using namespace vcl;
  if (argc < 3 || argc > 7) return Usage();
  if (std::string(Backend().Name()) == "headless") {
    std::fprintf(stderr, "qarntree: serve uno schermo (%s)\n", NoDisplayReason(/*italian=*/true).c_str());
    return 1;
  }
  auto arg = [&](int i, const char* fallback) {
    return qarntext::Utf8ToCp1252(i < argc ? argv[i] : fallback);
  };
  AnsiString file(arg(1, ""));
  std::string table = arg(2, ""), key = arg(3, "id"), name = arg(4, "name"), link = arg(5, "parent"),
              order = arg(6, "ord");
  Application->Initialize();
  Application->SetTitle("qarntree");
  std::string ordering = " order by " + Quoted(order) + ", " + Quoted(key);
  TSQLiteQuery master(nullptr), slave(nullptr);
  master.SetDatabaseName(file);
  master.SQL()->SetText(AnsiString("select * from " + Quoted(table) + ordering));
  slave.SetDatabaseName(file);
  slave.SQL()->SetText(
      AnsiString("select * from " + Quoted(table) + " where " + Quoted(link) + " = :parent" + ordering));
  slave.BeforeOpen = [&](TDataSet*) {
    slave.SetParam("parent",
                   master.Active() && !master.IsEmpty() ? master.FieldByName(key)->Value() : Variant());
  };
  try {
    master.Open();
    slave.Open();
    // A field the table lacks is refused now, as a missing table is: the
    // select would take a quoted name it does not know as a text, and the
    // tree would open empty without a word.
    for (const std::string& field : {key, name, link, order}) master.FieldByName(AnsiString(field));
  } catch (const std::exception& e) {
    TellTerminal("qarntree", e.what());
    return 1;
  }

  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(80, 60, 900, 560);
  form->SetCaption(file + " - " + AnsiString(table));
  auto* masterSource = new TDataSource(form);
  masterSource->SetDataSet(&master);
  auto* slaveSource = new TDataSource(form);
  slaveSource->SetDataSet(&slave);
  auto* tree = new TQarnTreeView(form);
  tree->SetParent(form);
  tree->SetAlign(alLeft);
  tree->SetWidth(300);
  tree->SetListField(name);
  tree->SetKeyField(key);
  tree->SetLinkField(link);
  tree->SetOrderField(order);
  tree->SetKeyFieldSlave(key);
  tree->SetHideLinked(true);
  tree->SetAllowInternalEditing(true);
  tree->SetCaptionForCreateItem("Nuova voce");
  tree->SetCaptionForCreateSubItem("Nuova sottovoce");
  tree->SetCaptionForChangeItem("Rinomina");
  tree->SetCaptionForPromoteItem("Porta al primo livello");
  tree->SetCaptionForMoveUp("Sposta su");
  tree->SetCaptionForMoveDown("Sposta gi\xF9");
  tree->SetCaptionForDeleteItem("Elimina");
  tree->SetAskItemName("Nome:");
  tree->SetAskDeleteItem("Eliminare la voce?");
  tree->SetAskDeleteSubItems("Eliminare la voce con le sottovoci che ne dipendono (%d)?");
  tree->SetAskForMoveItem("Spostare la voce qui?");
  tree->SetDataSourceMaster(masterSource);
  tree->SetDataSourceSlave(slaveSource);
  tree->SetDragMode(dmAutomatic);
  // A name written through the box or the grid shows in the tree at once.
  master.AfterPost = [tree](TDataSet*) { tree->RecordChanged(); };
  auto* box = new QarnDbEdit(form);
  box->SetParent(form);
  box->SetAlign(alTop);
  box->SetHeight(26);
  box->SetFormatted(true);
  box->SetDataSource(masterSource);
  box->SetDataField(name);
  auto* grid = new TQarnDBGrid(form);
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetColorDefault(clWhite);
  grid->SetColorHighlight(clHighlight);
  grid->SetColorHighlightText(clHighlightText);
  grid->SetColorRows(TColor(0xF2E6D9));
  grid->SetPaintRows(true);
  grid->SetDataSource(masterSource);
  // A row still being edited, with the grid's cell being typed in, is
  // written when the window closes; if the database refuses it, the window
  // stays and says why.
  form->OnCloseQuery = [&](TObject*, bool& canClose) {
    try {
      grid->PostEditor();
      master.CheckBrowseMode();
    } catch (const std::exception& e) {
      canClose = false;
      Application->ShowException(e);
    }
  };
  // Escape belongs to the grid's and the tree's editors; Ctrl+Q closes.
  CloseOnQuitKeys(form, /*escape=*/false);
  form->Show();
  tree->Reload();
  // The first item starts selected, so that the box and the grid show the
  // record the tree shows chosen, not the one the loading ended on.
  if (!tree->Selected() && tree->Items()->GetFirstNode()) tree->SetSelected(tree->Items()->GetFirstNode());
  tree->SetFocus();
  Application->Run();
  masterSource->SetDataSet(nullptr);
  slaveSource->SetDataSet(nullptr);
  return 0;
}
