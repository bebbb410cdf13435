// What the archive programs (orvanteform, orvogrid, orvantesheet) share: the
// archive file opened to be edited and saved back, a table made from the field names a user types, and the
// one-row-at-a-time form of orvanteform, built apart from its program so that it can be tried without a
// display. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/orvante_data_set.h"
#include "controls/orvante_data_source.h"
#include "controls/orvante_edit.h"
#include "controls/orvante_sheet.h"
#include "controls/orvo_grid.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace orvantetools {

// Connects archive to the file at path (an argument, UTF-8). A missing file
// gives a new, empty archive that the first save creates, and the person is
// told so. False, with the reason on standard error and in a message box,
// when the file is no archive or is damaged (a damaged archive loads only in
// part, and the program's save would write that part over the whole file),
// and when another program holds it (it is edited in one program at a time;
// the message names the holder).
bool OpenArchiveToEdit(TOrvanteArchive& archive, const char* path, const char* program);

// A name that can go into a statement as it is: letters, digits and '_'.
bool PlainName(const std::string& name);

// Makes table in the archive when it has none of that name, from fields
// written "Name" (text) or "Name:X" with X a field type letter (L integer,
// T text, F number, D date and time, C currency, B yes/no, U, H, I, S).
// Returns the empty text when the table exists or was made, else why not.
// A table that exists is left as it is, whatever the fields say.
std::string MakeTable(TOrvanteArchive& archive, const std::string& table,
                      const std::vector<std::string>& fields);

// The form of orvanteform on form: a label and a field edit per column of
// data's statement, the buttons that move between rows and add one, and the
// row's place. data must be connected; source is bound to it here. The
// edits show the current row at once and follow the cursor.
struct RowForm {
  std::vector<TOrvanteEdit*> edits;
  vcl::TLabel* position = nullptr;
  // Moves the cursor as the buttons do: 0 first, 1 previous, 2 next, 3 last,
  // 4 a new row, whose first field then takes the focus. Typed text is
  // written first; a text that does not read as its field's value keeps the
  // cursor where it is (the person was told). A new row left as it was made
  // (nothing typed into it) is no row: it goes as the cursor leaves it, or
  // as the window closes.
  void Command(int which);
  void ShowPosition();
  // Writes the text typed into the edits, as leaving them does. False when
  // one holds a text refused as its field's value: it has the focus again.
  bool PostEdits();
  // What closing the window does: the typed text is written (into a new
  // row when there is none), then the archive is saved when it changed
  // (SaveToClose). False when the window must stay: a typed value was
  // refused, or the save failed and the person chose not to lose it.
  bool SaveOnClose(TOrvanteArchive& archive);
  TOrvanteDataSet* data = nullptr;
  vcl::TForm* form = nullptr;

 private:
  // The row the last "+" made, while nothing typed has changed it: its
  // index (-1: none) and the texts its edits showed when it was made. Shared
  // by the copies the buttons hold.
  struct FreshRow {
    int row = -1;
    std::vector<std::string> texts;
  };
  std::shared_ptr<FreshRow> fresh_ = std::make_shared<FreshRow>();
  std::vector<std::string> Texts() const;
  // Whether the cursor is on the fresh row and nothing typed changed it.
  bool FreshUntouched() const;
  // Deletes the fresh row when it is untouched; whether it did. Either way
  // it is fresh no longer.
  bool DropFreshUntouched();
  void FocusFirst();
};
RowForm BuildRowForm(vcl::TForm* form, TOrvanteDataSet& data, TOrvanteDataSource& source);

// For a window that closes on archive: saves it when it changed. When the
// save fails, says why (the system's reason and the archive's path) and
// asks whether to close without saving. True when the window may close.
bool SaveToClose(TOrvanteArchive& archive);
// For a window that closes on grid: writes the cell being typed. A value
// the cell refuses never keeps the window: the person is asked, in one box
// that says why it was refused, whether to close without it, and Yes gives
// it up.
bool GridToClose(TOrvoGrid& grid);
// The program's exit status: 1 when its window closed without the changes
// whose save failed (the person answered Yes to closing without saving),
// so a script can tell; else 0.
int ExitStatus();
// Why archive's last save failed, in the library's code page: the system's
// reason the engine gave for the save, else the failure it logged since its count was
// failuresBefore, else what the system says of writing the archive's file
// or folder. The file on disk is as it was before the save.
std::string SaveFailure(TOrvanteArchive& archive, long failuresBefore);

// Imports an XBRL instance document into sheet and shows the facts: they
// are new cells, which data (the sheet's query) holds only once its
// statement runs again. False when the document could not be imported.
bool ImportXbrlAndShow(TOrvanteSheet& sheet, TOrvanteDataSet& data, const qarnbase::clsString& xml);
// The same from the file at path (an argument, UTF-8), read whole first.
// False, with the reason (the system's for a file that cannot be read, else
// where the document breaks) on standard error and in a box, when nothing
// was imported: the sheet is then as it was.
bool ImportXbrlFile(TOrvanteSheet& sheet, TOrvanteDataSet& data, const char* path, const char* program);

}  // namespace orvantetools
