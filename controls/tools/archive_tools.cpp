// The archive programs' shared pieces: the archive opened to be edited, a table made from typed field names,
// and orvanteform's row form.
#include "controls/tools/archive_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "QarnOrvante/archive/archive.h"
#include "framework/utilitiescomuni.h"
#include "platform/text/text.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"

namespace orvantetools {

namespace {

// Tells the person what happened to the archive named (text in UTF-8): on
// standard error, and in a box, since a program started from a desktop has
// no terminal to read (without a display the box goes nowhere).
void Tell(const char* program, const std::string& text, unsigned icon) {
  std::fprintf(stderr, "%s: %s\n", program, text.c_str());
  vcl::MessageBox(vcl::AnsiString(qarntext::Utf8ToCp1252(text)), vcl::AnsiString(program), vcl::MB_OK | icon);
}

}  // namespace

bool OpenArchiveToEdit(TOrvanteArchive& archive, const char* path, const char* program) {
  std::error_code missing;
  const bool isNew = !std::filesystem::exists(std::filesystem::symlink_status(path, missing));
  archive.SetArchive(vcl::AnsiString(qarntext::Utf8ToCp1252(path)));
  archive.SetConnected(true);
  const orvante::clsArchivio* engine = archive.Engine();
  if (archive.Connected() && engine && !engine->GetHeldBy().IsEmpty()) {
    // Its save would replace what the other program saved, or be refused
    // at the close: the person is told now, before editing anything.
    const std::string holder = qarntext::Cp1252ToUtf8(engine->GetHeldBy().c_str());
    Tell(program,
         std::string(path) + " is open in " + holder + "; an archive is edited in one program at a time",
         vcl::MB_ICONERROR);
    archive.SetConnected(false);
    return false;
  }
  if (archive.Connected() && engine && !engine->IsCorrupted()) {
    // A mistyped name would otherwise open an empty archive without a word.
    if (isNew)
      Tell(program,
           std::string(path) + " does not exist yet: it is a new archive, made when the program saves",
           vcl::MB_ICONINFORMATION);
    return true;
  }
  std::string reason;
  if (engine && engine->GetLoadDamage().Found()) {
    const qarnbase::clsString& why = engine->GetLoadDamage().Reason();
    reason = qarntext::Cp1252ToUtf8(std::string(why.c_str(), why.Length()));
  }
  Tell(program,
       std::string(path) + " does not open as a whole archive" + (reason.empty() ? "" : ": ") + reason +
           "; it is left as it is",
       vcl::MB_ICONERROR);
  archive.SetConnected(false);
  return false;
}

using namespace vcl;

bool PlainName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

std::string MakeTable(TOrvanteArchive& archive, const std::string& table,
                      const std::vector<std::string>& fields) {
  if (!PlainName(table)) return table + " is not a table name";
  if (archive.FindRowSet(clsString(table.c_str()))) return std::string();
  if (fields.empty()) return "the archive has no table " + table;
  std::string names, types;
  for (const std::string& field : fields) {
    const size_t colon = field.find(':');
    const std::string name = field.substr(0, colon);
    const std::string type = colon == std::string::npos ? "T" : field.substr(colon + 1);
    if (!PlainName(name)) return name + " is not a field name";
    if (type.size() != 1 || !std::strchr("LTFDUCBHIS", type[0]))
      return "the type of " + name + " is one letter of L, T, F, D, U, C, B, H, I, S";
    if (!names.empty()) names += ",";
    names += name;
    types += type;
  }
  // Name, fields, types, primary key, order, widths, no outside database.
  const char* definition[] = {table.c_str(), names.c_str(), types.c_str(), "", "", "", ""};
  archive.CreateTablesFromStrings(definition, 7);
  if (!archive.FindRowSet(clsString(table.c_str()))) return "the table " + table + " could not be made";
  return std::string();
}

void RowForm::ShowPosition() {
  if (!position || !data) return;
  position->SetCaption(AnsiString("row " + std::to_string(data->GetCurrentRow() + 1) + " of " +
                                  std::to_string(data->GetRowCount())));
}

bool RowForm::PostEdits() {
  for (TOrvanteEdit* edit : edits)
    if (!edit->Post()) {
      if (edit->CanFocus()) edit->SetFocus();
      return false;
    }
  return true;
}

std::vector<std::string> RowForm::Texts() const {
  std::vector<std::string> texts;
  for (TOrvanteEdit* edit : edits) texts.emplace_back(edit->Text().c_str());
  return texts;
}

bool RowForm::FreshUntouched() const {
  return data && fresh_->row >= 0 && data->GetCurrentRow() == fresh_->row && Texts() == fresh_->texts;
}

bool RowForm::DropFreshUntouched() {
  const bool drop = FreshUntouched();
  if (drop) data->DeleteRow(fresh_->row);
  fresh_->row = -1;
  return drop;
}

void RowForm::FocusFirst() {
  if (!edits.empty() && edits.front()->CanFocus()) edits.front()->SetFocus();
}

void RowForm::Command(int which) {
  if (!data || which < 0 || which > 4 || !PostEdits()) return;
  // "+" on a row just made and still untouched makes no second one.
  if (which == 4 && FreshUntouched()) {
    FocusFirst();
    return;
  }
  // An untouched new row is the last: once it goes, the cursor is on the
  // row before it, where "<" was going.
  const bool dropped = DropFreshUntouched();
  switch (which) {
    case 0: data->First(); break;
    case 1:
      if (!dropped) data->Previous();
      break;
    case 2: data->Next(); break;
    case 3: data->Last(); break;
    case 4:
      if (const int row = data->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false); row >= 0) {
        fresh_->row = row;
        fresh_->texts = Texts();
      }
      // The person types the new row's values next.
      FocusFirst();
      break;
  }
  ShowPosition();
}

bool RowForm::SaveOnClose(TOrvanteArchive& archive) {
  // Closing moves no focus: without this the text typed last is lost.
  if (!PostEdits()) return false;
  DropFreshUntouched();
  if (form) form->SetActiveControl(nullptr);
  if (data) data->PostChanges();
  return SaveToClose(archive);
}

namespace {

// The archive's path as the system names it: '/' between folders, also
// where the library kept a backslash.
std::string ArchivePath(TOrvanteArchive& archive) {
  std::string path = archive.Archive().c_str();
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

std::string SaveFailure(TOrvanteArchive& archive, long failuresBefore) {
  const orvante::clsArchivio* engine = archive.Engine();
  const std::string path = ArchivePath(archive);
  // The engine's account of the save: the file as the system names it and
  // the system's reason; the file is said apart.
  if (engine && !engine->GetSaveFailure().IsEmpty()) {
    std::string why = engine->GetSaveFailure().c_str();
    const std::string file = qarntext::OsPath(archive.Archive().c_str()) + ": ";
    if (why.compare(0, file.size(), file) == 0) why.erase(0, file.size());
    return qarntext::Utf8ToCp1252(why);
  }
  if (engine && engine->GetFailureCount() != failuresBefore && engine->GetLastFailure().Length() > 0)
    return std::string(engine->GetLastFailure().c_str(), engine->GetLastFailure().Length());
  // The file itself, when it is there; else the folder it would be made in.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != ENOENT) {
    return std::strerror(errno);
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) return std::strerror(errno);
  return "the system gave no reason";
}

namespace {

// Whether the last window closed on an archive lost changes its save could
// not write (the person chose to close without them).
bool closedUnsaved = false;

}  // namespace

bool SaveToClose(TOrvanteArchive& archive) {
  closedUnsaved = false;
  if (!archive.Modified()) return true;
  const long failures = archive.Engine() ? archive.Engine()->GetFailureCount() : 0;
  if (archive.Save(false)) return true;
  const std::string why = SaveFailure(archive, failures);
  const std::string question = "The archive could not be saved (" + why + "): " + ArchivePath(archive) +
                               "\n\nClose without saving? The changes since the last save are lost.";
  const bool close = AppMessageBox(AnsiString(question), /*defaultSecond=*/true, MB_YESNO | MB_ICONWARNING,
                                   AnsiString()) == IDYES;
  if (close) closedUnsaved = true;
  return close;
}

int ExitStatus() { return closedUnsaved ? 1 : 0; }

bool GridToClose(TOrvoGrid& grid) {
  // One question, with the reason in it: Ctrl+Q does not bring the
  // refusal back on its own, as a box to be answered before the question.
  AnsiString why;
  if (grid.SaveEditorChanges(grid.Editor() && grid.Editor()->Visible(), &why)) return true;
  if (AppMessageBox(why + "\n\nThe value typed was not stored. Close without it?",
                    /*defaultSecond=*/true, MB_YESNO | MB_ICONWARNING, AnsiString()) != IDYES)
    return false;
  grid.DiscardEditorChanges();
  return true;
}

bool ImportXbrlAndShow(TOrvanteSheet& sheet, TOrvanteDataSet& data, const qarnbase::clsString& xml) {
  if (!sheet.ImportXBRL(xml)) return false;
  data.Reload(/*connect=*/true);
  return true;
}

bool ImportXbrlFile(TOrvanteSheet& sheet, TOrvanteDataSet& data, const char* path, const char* program) {
  // The file is read whole first: one that cannot be read changes nothing.
  qarnbase::clsString xml;
  std::string why;
  errno = 0;
  if (xml.LoadFromFile(qarnbase::clsString(qarntext::Utf8ToCp1252(path).c_str())) <= 0) {
    const int error = errno;
    std::error_code size;
    why = error                                                  ? std::strerror(error)
          : std::filesystem::file_size(path, size) == 0 && !size ? "the file is empty"
                                                                 : "the file could not be read whole";
  } else if (!ImportXbrlAndShow(sheet, data, xml)) {
    why = qarntext::Cp1252ToUtf8(sheet.ImportFailure());
  }
  if (why.empty()) return true;
  Tell(program, std::string(path) + " could not be imported: " + why + "; the sheet is left as it was",
       vcl::MB_ICONERROR);
  return false;
}

RowForm BuildRowForm(TForm* form, TOrvanteDataSet& data, TOrvanteDataSource& source) {
  RowForm result;
  result.data = &data;
  result.form = form;
  source.SetOrvanteDataSet(&data);
  const int fields = data.GetColCount();
  form->SetBounds(80, 60, 480, 90 + 32 * fields);
  result.position = new TLabel(form);
  result.position->SetParent(form);
  result.position->SetBounds(250, 14, 220, 20);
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
    result.edits.push_back(edit);
  }
  static const char* const kCaptions[] = {"|<", "<", ">", ">|", "+"};
  // The buttons hold a copy of what they need: the form outlives this call.
  RowForm commands = result;
  for (int i = 0; i < 5; ++i) {
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(10 + 44 * i, 10, 40, 26);
    button->SetCaption(kCaptions[i]);
    button->OnClick = [commands, i](TObject*) mutable { commands.Command(i); };
  }
  // A data source passes on only what its query holder says once it knows
  // the holder is connected: bound to one that already is, it would stay
  // silent, and the edits empty.
  if (data.GetConnected() && !source.GetConnected()) source.SetConnected(true);
  for (TOrvanteEdit* edit : result.edits) edit->ShowData();
  // Every move of the cursor shows where it is, also the one that a first
  // value typed into an empty table makes onto the row it adds.
  data.OnCursorChanged = [commands](TObject*) mutable { commands.ShowPosition(); };
  result.ShowPosition();
  return result;
}

}  // namespace orvantetools
