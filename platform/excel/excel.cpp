// The automation objects of the spreadsheet stand-in: application, workbooks, workbook, sheet and range.
#include "platform/excel/excel.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>

#include "platform/excel/workbook_file.h"
#include "platform/text/text.h"
#include "platform/vcl/clipbrd.h"

namespace excel {

namespace {

// Automation names and class strings ignore case.
bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The kind must match as well as the name: "Range" called as a method is an unknown name.
bool Is(const TAutoCommand& command, const char* name, TInvokeKind kind) {
  return command.kind == kind && SameName(command.name.str(), name);
}

// Marked noreturn so that an Invoke can end with this call and return no value after it.
[[noreturn]] void UnknownName(const TAutoCommand& command) {
  throw EOleError("Unknown name: " + command.name);
}

// Turns a missing argument into an automation error instead of a read past the end. The reference
// points into args.
const TOleValue& Arg(const std::vector<TOleValue>& args, size_t index) {
  if (index >= args.size()) throw EOleError("Invalid number of parameters");
  return args[index];
}

// Declared ahead because Range and Workbook refer to each other; Range::Invoke is defined after
// Workbook, whose members it uses.
struct Workbook;

// The top-left corner of a paste, 0-based. It holds the workbook strongly, so a range kept by the
// caller keeps its workbook alive.
struct Range : TDispatch {
  Range(std::shared_ptr<Workbook> book, int row, int column)
      : book(std::move(book)), row(row), column(column) {}
  TOleValue Invoke(const TAutoCommand& command, const std::vector<TOleValue>& args, unsigned lcid) override;
  std::shared_ptr<Workbook> book;
  int row, column;
};

// The workbook owns its sheet, so the sheet points back weakly; a strong pointer would make a
// cycle that is never freed.
struct Sheet : TDispatch {
  explicit Sheet(std::weak_ptr<Workbook> book) : book(std::move(book)) {}
  TOleValue Invoke(const TAutoCommand& command, const std::vector<TOleValue>& args, unsigned) override {
    if (!Is(command, "Range", ikPropertyGet)) UnknownName(command);
    // The second corner is only checked for validity: a paste starts at the first and runs as far
    // as its text does. With one argument c2 and r2 stay unset and unread.
    int c1, r1, c2, r2;
    if (!ParseCellName(Arg(args, 0).AsText(), c1, r1) ||
        (args.size() > 1 && !ParseCellName(Arg(args, 1).AsText(), c2, r2)))
      throw EOleError("Method 'Range' of object '_Worksheet' failed");
    // lock() gives null once the workbook is gone; the range is still made, and its PasteSpecial
    // then raises.
    return TOleValue(std::make_shared<Range>(book.lock(), r1, c1));
  }
  std::weak_ptr<Workbook> book;
};

// Must be held by a shared_ptr, as "Open" makes it; otherwise weak_from_this gives the sheet an
// empty pointer.
struct Workbook : TDispatch, std::enable_shared_from_this<Workbook> {
  explicit Workbook(std::string path) : path(std::move(path)) {}
  TOleValue Invoke(const TAutoCommand& command, const std::vector<TOleValue>&, unsigned) override {
    if (Is(command, "ActiveSheet", ikPropertyGet)) {
      // Made on first request and kept, so later requests get the same object.
      if (!sheet) sheet = std::make_shared<Sheet>(weak_from_this());
      return TOleValue(sheet);
    }
    // Nothing is left to save here, since each paste has already written the file.
    if (Is(command, "Close", ikMethod)) return TOleValue();
    if (Is(command, "CutCells", ikPropertyGet)) return TOleValue(vcl::AnsiString(cut));
    UnknownName(command);
  }
  std::string path;  // OS path
  // All that was pasted so far, since each paste writes the whole sheet again.
  TCells cells;
  std::string cut;  // the cells whose text the last paste cut: "A1, C4"
  std::shared_ptr<Sheet> sheet;
};

TOleValue Range::Invoke(const TAutoCommand& command, const std::vector<TOleValue>&, unsigned) {
  if (!Is(command, "PasteSpecial", ikMethod)) UnknownName(command);
  if (!book) throw EOleError("The workbook is closed");
  // The paste is tried on a copy. If the write throws, the workbook keeps its earlier cells and
  // cut list, and the next paste does not carry the refused ones.
  TCells cells = book->cells;
  PasteText(cells, row, column, vcl::Clipboard()->AsText());
  std::string cut;
  // The list covers the whole sheet, so cells from earlier pastes that are still too long are
  // named again.
  for (const std::string& name : WriteWorkbook(book->path, cells)) cut += (cut.empty() ? "" : ", ") + name;
  book->cells = std::move(cells);
  book->cut = std::move(cut);
  return TOleValue(true);
}

struct Workbooks : TDispatch {
  TOleValue Invoke(const TAutoCommand& command, const std::vector<TOleValue>& args, unsigned) override {
    if (!Is(command, "Open", ikMethod)) UnknownName(command);
    vcl::AnsiString name = Arg(args, 0).AsText();
    std::string path = qarntext::OsPath(name.str());
    auto fail = [&](const char* why) -> EOleError { return EOleError("'" + name + "' " + why); };
    // Six characters are the five of the extension and at least one before them; the length test
    // also keeps the substr from starting before the text.
    if (path.size() < 6 || !SameName(path.substr(path.size() - 5), ".xlsx"))
      throw fail("is not the name of an .xlsx workbook");
    struct stat st;
    // A folder of that name is refused as well. Opening creates no file: the first one appears
    // with the first paste.
    if (stat(path.c_str(), &st) == 0) throw fail("exists: only new workbooks are written");
    size_t slash = path.rfind('/');
    // "a.xlsx" gives ".", "/a.xlsx" gives "/", and "/tmp/a.xlsx" gives "/tmp".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw fail("could not be found");
    return TOleValue(std::make_shared<Workbook>(path));
  }
};

struct Application : TDispatch {
  TOleValue Invoke(const TAutoCommand& command, const std::vector<TOleValue>& args, unsigned) override {
    if (Is(command, "Visible", ikPropertySet)) {
      visible = Arg(args, 0).AsBool();
      return TOleValue();
    }
    if (Is(command, "Visible", ikPropertyGet)) return TOleValue(visible);
    // Answers to both ways of calling it, and with the same object each time.
    if (Is(command, "Workbooks", ikMethod) || Is(command, "Workbooks", ikPropertyGet)) {
      if (!workbooks) workbooks = std::make_shared<Workbooks>();
      return TOleValue(workbooks);
    }
    if (Is(command, "Quit", ikMethod)) return TOleValue();
    UnknownName(command);
  }
  bool visible = false;
  std::shared_ptr<Workbooks> workbooks;
};

}  // namespace

// No conversion is made: a text "True" is a mismatch, not a boolean.
bool TOleValue::AsBool() const {
  if (auto* b = std::get_if<bool>(&value_)) return *b;
  throw EOleError("Type mismatch");
}

vcl::AnsiString TOleValue::AsText() const {
  if (auto* s = std::get_if<vcl::AnsiString>(&value_)) return *s;
  throw EOleError("Type mismatch");
}

// The pointer is still owned by the value, so the value must outlive its use.
TDispatch* TOleValue::AsObject() const {
  if (auto* o = std::get_if<std::shared_ptr<TDispatch>>(&value_)) return o->get();
  throw EOleError("Type mismatch");
}

TOleValue Exec(const TOleValue& target, const TAutoCommand& command, const std::vector<TOleValue>& args,
               unsigned lcid) {
  // Only a value holding nothing is caught here; a boolean or a text fails in AsObject with "Type
  // mismatch".
  if (target.IsEmpty()) throw EOleError("Variant does not reference an automation object");
  return target.AsObject()->Invoke(command, args, lcid);
}

TOleValue CreateOleObject(const vcl::AnsiString& progId) {
  if (!SameName(progId.str(), "Excel.Application")) throw EOleError("Invalid class string");
  return TOleValue(std::make_shared<Application>());
}

bool ParseCellName(const vcl::AnsiString& name, int& column, int& row) {
  const std::string& s = name.str();
  size_t i = 0;
  long long c = 0, r = 0;
  for (; i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])); ++i) {
    // Letters count from A = 1 in base 26: "AA" is 1 * 26 + 1 = 27, which becomes column 26.
    c = c * 26 + (std::toupper(static_cast<unsigned char>(s[i])) - 'A' + 1);
    // Checked at each letter, so a long name is refused before c can overflow; the row below is
    // bounded the same way.
    if (c > 16384) return false;
  }
  // Refuses names without letters or without digits, and rows starting with 0, such as "A0" or
  // "A01".
  if (i == 0 || i == s.size() || s[i] == '0') return false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    r = r * 10 + (s[i] - '0');
    if (r > 1048576) return false;
  }
  // The results are set only on success; after a false the caller's variables are unchanged.
  column = static_cast<int>(c - 1);
  row = static_cast<int>(r - 1);
  return true;
}

}  // namespace excel
