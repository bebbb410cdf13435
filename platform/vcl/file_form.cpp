// The open, save and folder dialogs as modal forms: the folder's entries, the name typed, the file types.
#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text/text.h"
#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/language.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/listbox.h"
#include "platform/vcl/stdctrls.h"

namespace vcl::dialog_forms {

namespace {

// Runs the file and folder dialogs as a modal form and turns the user's choice into an answer. Run
// prepares the filters, which Build needs for the list of types, and Build makes the controls that
// Navigate and Refill write to, so that order matters. Navigate changes the folder shown and
// Refill rebuilds the rows; clicks, keys and Accept work on those rows and the name field. Accept
// either moves on to another folder or listing, or stores the choice and closes the form. Paths
// are kept normalised with '/', and are converted only where the file system is called.
std::filesystem::path Os(const std::string& path) { return std::filesystem::path(qarntext::OsPath(path)); }

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(Os(path), ec);
}

// An absolute path with '/' between folders, without ".", ".." or a final
// '/' (but "/" itself).
std::string Normalize(const std::string& path) {
  // "/a/./b/../c/" leaves the parts a and c and gives "/a/c". A ".." with no part left to drop
  // stays at "/", and a relative "a" comes out as "/a", so callers put a folder in front first.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find_first_of("/\\", start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// An absolute name replaces the folder; otherwise ".." in "/a/b" gives "/a", and an empty name
// gives the folder itself.
std::string Join(const std::string& folder, const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return Normalize(name);
  return Normalize(folder + "/" + name);
}

bool Below(const std::string& path, const std::string& root) {
  // An empty root sets no limit. "/" needs its own case because the test below expects a separator
  // right after the root. That separator is what keeps "/home/ab" out of the root "/home/a". Both
  // paths must be normalised, as the comparison is plain text.
  if (root.empty() || root == "/") return true;
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// Names compared as the user reads them: letter case ignored.
bool NameLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned, or accented letters, whose codes lie above 127, would sort before A
    // where char is signed.
    return static_cast<unsigned char>(AnsiUpperChar(x)) < static_cast<unsigned char>(AnsiUpperChar(y));
  });
}

// The pairs of a "description|patterns|..." filter.
std::vector<std::pair<std::string, std::string>> FilterPairs(const AnsiString& filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string f = filter.str();
  size_t start = 0;
  // "Text|*.txt;*.md|All|*.*" gives two pairs. A last description without a bar gets empty
  // patterns, which Matches takes as every name, and a bar at the very end adds no further pair.
  while (start < f.size()) {
    size_t bar = f.find('|', start);
    std::string description = f.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    std::string patterns;
    if (bar != std::string::npos) {
      size_t next = f.find('|', bar + 1);
      patterns = f.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
      start = next == std::string::npos ? f.size() : next + 1;
    } else {
      start = f.size();
    }
    pairs.emplace_back(description, patterns);
  }
  return pairs;
}

// Whether name matches one of the ';'-separated patterns ("*.*" is every
// name, as on the platform).
bool Matches(const std::string& name, const std::string& patterns) {
  if (patterns.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t semi = patterns.find(';', start);
    std::string p = patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    while (!p.empty() && p.front() == ' ') p.erase(0, 1);
    // "*.*" is tested apart because fnmatch would demand a dot and leave out a name such as
    // README. An empty piece, as after a final ';', matches no file.
    if (p == "*.*" || p == "*" || fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    if (semi == std::string::npos) return false;
    start = semi + 1;
  }
}

// Serves one request: r_ is a reference, so the request must outlive the chooser, and Run is meant
// to be called once, as the answer is built from the fields it leaves behind.
class TFileChooser {
 public:
  explicit TFileChooser(const TDialogRequest& r) : r_(r), folder_mode_(r.kind == TDialogRequest::kFolder) {}

  TDialogAnswer Run();

 private:
  struct Entry {
    std::string name;
    bool folder;
  };

  void Build();
  // Shows folder's entries; false (and nothing changes) when it cannot be
  // read, which the user is told when tell is set, or lies outside the root.
  bool Navigate(const std::string& folder, bool tell = true);
  void Refill();
  void Accept();
  // Null while no row is selected. The pointer goes into entries_, which Refill rebuilds, so it
  // must not be used after a call to Navigate or Refill.
  const Entry* Chosen() const {
    int i = list_->ItemIndex();
    return i >= 0 && i < static_cast<int>(entries_.size()) ? &entries_[i] : nullptr;
  }

  const TDialogRequest& r_;
  bool folder_mode_;
  // Set only for a folder dialog with an initial folder; empty means the user may go anywhere.
  std::string root_;
  std::string folder_;
  // Counts from 1, as in the request and the answer; filters_ is read at this value less 1.
  int filter_index_ = 1;
  std::vector<std::pair<std::string, std::string>> filters_;
  // Row i of the list shows entry i, so the two are always rebuilt together.
  std::vector<Entry> entries_;
  std::string chosen_;
  // Owns the form, which as their owner deletes the controls that the plain pointers below refer
  // to.
  std::unique_ptr<TForm> form_;
  TLabel* path_ = nullptr;
  TListBox* list_ = nullptr;
  TEdit* name_ = nullptr;
  TListBox* types_ = nullptr;
};

void TFileChooser::Build() {
  AnsiString title = r_.caption;
  if (title.IsEmpty())
    title = folder_mode_                           ? "Sfoglia per cartelle"
            : r_.kind == TDialogRequest::kSaveFile ? "Salva con nome"
                                                   : "Apri";
  form_ = NewForm(title);
  TForm* f = form_.get();
  const int width = 460, field = 100;
  int y = kMargin;
  auto label = [&](const AnsiString& text, int x, int top) {
    auto* l = new TLabel(f);
    l->SetParent(f);
    l->SetCaption(PlatformText(text.c_str()));
    l->SetLeft(x);
    l->SetTop(top);
    return l;
  };
  if (folder_mode_ && !r_.text.IsEmpty()) {
    label(r_.text, kMargin, y);
    y += 20;
  }
  label(folder_mode_ ? "Cartella:" : "Cerca in:", kMargin, y);
  path_ = label("/", field, y);
  // With AutoSize on, the label's width would follow its caption, and Navigate needs a fixed width
  // to shorten the path to.
  path_->SetAutoSize(false);
  path_->SetWidth(width - kMargin - field);
  y += 22;
  list_ = new TListBox(f);
  list_->SetParent(f);
  list_->SetBounds(kMargin, y, width - 2 * kMargin, 220);
  y += 220 + kGap;
  name_ = new TEdit(f);
  name_->SetParent(f);
  label(folder_mode_ ? "Scelta:" : "Nome file:", kMargin, y + 4);
  name_->SetBounds(field, y, width - kMargin - field, name_->Height());
  y += name_->Height() + kGap;
  if (!folder_mode_) {
    label("Tipo file:", kMargin, y + 4);
    types_ = new TListBox(f);
    types_->SetParent(f);
    for (const auto& [description, patterns] : filters_) types_->Items()->Add(AnsiString(description));
    int rows = std::clamp(static_cast<int>(filters_.size()), 1, 3);
    types_->SetBounds(field, y, width - kMargin - field, rows * types_->ItemHeight() + 4);
    types_->SetItemIndex(filter_index_ - 1);
    types_->OnClick = [this](TObject*) {
      filter_index_ = types_->ItemIndex() + 1;
      Refill();
    };
    y += types_->Height() + kGap;
  }
  y += kMargin;
  AnsiString okCaption = folder_mode_ ? "OK" : r_.kind == TDialogRequest::kSaveFile ? "&Salva" : "&Apri";
  int cancelLeft = width - kMargin - ButtonWidth("Annulla");
  // mrNone keeps the button from closing the form by itself; Accept sets the modal result once the
  // choice has passed its checks.
  TButton* ok = AddButton(f, okCaption, mrNone, cancelLeft - kGap - ButtonWidth(okCaption), y);
  ok->SetDefault(true);
  ok->OnClick = [this](TObject*) { Accept(); };
  AddButton(f, "Annulla", mrCancel, cancelLeft, y)->SetCancel(true);
  PlaceForm(*f, width, y + kButtonHeight + kMargin);

  // Choosing a folder in a file dialog leaves the name alone, so a name typed for saving survives
  // a walk through the folders.
  list_->OnClick = [this](TObject*) {
    const Entry* e = Chosen();
    if (!e) return;
    if (folder_mode_ && e->name != "..")
      name_->SetText(AnsiString(Join(folder_, e->name)));
    else if (!folder_mode_ && !e->folder)
      name_->SetText(AnsiString(e->name));
  };
  list_->OnDblClick = [this](TObject*) {
    const Entry* e = Chosen();
    if (e && e->folder)
      Navigate(Join(folder_, e->name));
    else if (e)
      Accept();
  };
  // Left and Backspace go up a folder, Right into the chosen one, as in a
  // tree of folders.
  list_->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
    const Entry* e = Chosen();
    if (key == VK_BACK || key == VK_LEFT)
      Navigate(Join(folder_, ".."));
    else if (key == VK_RIGHT && e && e->folder)
      Navigate(Join(folder_, e->name));
    else
      return;
    key = 0;
  };
  // Typing goes to the name (the path in the folder dialog), whose text is
  // offered selected: what is typed replaces it. The list is a Tab away.
  f->SetActiveControl(name_);
}

bool TFileChooser::Navigate(const std::string& folder, bool tell) {
  std::string target = Normalize(folder);
  if (!Below(target, root_)) return false;
  std::error_code ec;
  // Opened only to learn whether the folder can be read, before any field changes; Refill opens
  // its own iterator for the listing.
  std::filesystem::directory_iterator it(Os(target), ec);
  if (ec) {
    if (tell)
      MessageBox(AnsiString(target) + "\n" + PlatformText("Impossibile aprire la cartella."),
                 form_->Caption(), MB_OK | MB_ICONWARNING);
    return false;
  }
  folder_ = target;
  // A label of the path's own size would run past the box's edge.
  path_->SetCaption(FitPath(path_->Font(), folder_, path_->Width()));
  if (folder_mode_) name_->SetText(AnsiString(folder_));
  Refill();
  return true;
}

void TFileChooser::Refill() {
  std::vector<Entry> folders, files;
  std::error_code ec;
  const std::string& patterns = filters_.empty() ? std::string() : filters_[filter_index_ - 1].second;
  // The error code forms do not throw: a failure part way ends the loop, and the entries read so
  // far are shown.
  for (std::filesystem::directory_iterator it(Os(folder_), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = qarntext::Utf8ToCp1252(it->path().filename().string());
    // Hidden entries stay hidden, as in the system's file managers.
    if (name.empty() || name[0] == '.') continue;
    std::error_code kind;
    if (it->is_directory(kind))
      folders.push_back(Entry{name, true});
    else if (!folder_mode_ && Matches(name, patterns))
      files.push_back(Entry{name, false});
  }
  auto byName = [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries_.clear();
  // The way up is offered only where Navigate would accept it, so not at "/" nor at the root.
  if (folder_ != "/" && folder_ != root_) entries_.push_back(Entry{"..", true});
  entries_.insert(entries_.end(), folders.begin(), folders.end());
  entries_.insert(entries_.end(), files.begin(), files.end());
  TStrings* items = list_->Items();
  items->BeginUpdate();
  items->Clear();
  for (const Entry& e : entries_) items->Add(AnsiString(e.folder ? e.name + "/" : e.name));
  items->EndUpdate();
  // The old row number would now point at some other entry, so nothing is chosen until the user
  // picks again.
  list_->SetItemIndex(-1);
  list_->SetTopIndex(0);
}

void TFileChooser::Accept() {
  const Entry* e = Chosen();
  // A selected row decides only while the list has the focus. Once the user is in the name field
  // or on a button, the name field counts, although the row is still selected.
  bool fromList = form_->ActiveControl() == list_;
  if (folder_mode_) {
    // The folder chosen in the list, else the one named, else the one shown.
    std::string choice = folder_;
    if (fromList && e && e->name == "..") {
      Navigate(Join(folder_, ".."));
      return;
    }
    if (fromList && e)
      choice = Join(folder_, e->name);
    else if (!name_->Text().IsEmpty())
      choice = Join(folder_, name_->Text().str());
    // Join has already resolved any ".." in the typed path, so the root test sees where the path
    // really leads.
    if (!IsFolder(choice) || !Below(choice, root_)) {
      MessageBox(AnsiString(choice) + "\n" + PlatformText("Percorso non trovato."), form_->Caption(),
                 MB_OK | MB_ICONWARNING);
      return;
    }
    chosen_ = choice;
    form_->SetModalResult(mrOk);
    return;
  }
  if (fromList && e && e->folder) {
    Navigate(Join(folder_, e->name));
    return;
  }
  std::string typed = name_->Text().str();
  if (typed.empty()) return;
  // A folder typed is opened; a pattern typed lists what matches it.
  std::string full = Join(folder_, typed);
  if (IsFolder(full)) {
    if (Navigate(full)) name_->SetText("");
    return;
  }
  if (typed.find_first_of("*?") != std::string::npos) {
    // The typed pattern replaces those of the selected file type until the dialog closes, so it
    // also applies in the folders visited next.
    filters_[filter_index_ - 1].second = typed;
    Refill();
    return;
  }
  AnsiString path(typed);
  if (!CheckFileChoice(r_, AnsiString(folder_), filter_index_, path)) return;
  chosen_ = path.str();
  form_->SetModalResult(mrOk);
}

TDialogAnswer TFileChooser::Run() {
  if (!folder_mode_) {
    filters_ = FilterPairs(r_.filter);
    // At least one filter must exist: the clamp below needs an upper bound of 1 or more, and
    // Refill indexes filters_ with the result. With two filters, a requested 5 becomes 2 and a 0
    // becomes 1.
    if (filters_.empty()) filters_.emplace_back(PlatformText("Tutti i file"), "*");
    filter_index_ = std::clamp(r_.filterIndex, 1, static_cast<int>(filters_.size()));
  }
  Build();
  root_ =
      r_.kind == TDialogRequest::kFolder && !r_.initialDir.IsEmpty() ? Normalize(r_.initialDir.str()) : "";
  // The folder offered, else the start folder, else the home folder.
  std::string start = folder_mode_ ? r_.value.str() : StartFolder(r_).str();
  // A relative start is taken from the current folder, and an empty one becomes the current folder
  // itself.
  if (start.empty() || (start[0] != '/' && start[0] != '\\')) {
    std::error_code ec;
    start = Join(qarntext::Utf8ToCp1252(std::filesystem::current_path(ec).string()), start);
  }
  const char* home = std::getenv("HOME");
  std::string fallback = !root_.empty() ? root_ : home ? qarntext::Utf8ToCp1252(home) : "/";
  // Each folder is tried only if the one before it failed, and quietly, since the form is not on
  // screen yet. The root comes before the home folder as fallback because Navigate refuses
  // anything outside it.
  if (!Navigate(start, /*tell=*/false) && !Navigate(fallback, /*tell=*/false)) Navigate("/", /*tell=*/false);
  if (!folder_mode_) {
    std::string offered = r_.value.str();
    size_t slash = offered.find_last_of("/\\");
    name_->SetText(AnsiString(slash == std::string::npos ? offered : offered.substr(slash + 1)));
  }
  name_->SelectAll();
  TDialogAnswer a;
  a.result = form_->ShowModal() == mrOk ? IDOK : IDCANCEL;
  // Cancelling hands back the value that came in, while the filter index below is the last one
  // selected either way.
  a.value = a.result == IDOK ? AnsiString(chosen_) : r_.value;
  a.filterIndex = filter_index_;
  return a;
}

}  // namespace

TDialogAnswer AskFile(const TDialogRequest& request) { return TFileChooser(request).Run(); }

}  // namespace vcl::dialog_forms
