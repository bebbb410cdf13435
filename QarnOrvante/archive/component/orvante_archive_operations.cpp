// The ordered operations, generated from the table of archive_operations.h,
// those whose work goes beyond forwarding to the engine, and the component's
// construction and destruction.
#include <cstddef>
#include <exception>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "QarnBase/blob.h"
#include "QarnBase/exception.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "QarnOrvante/archive/component/table_arguments.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/formula/variables.h"

using qarnbase::clsString;

namespace {

// Keeps the arguments of an operation whose engine side is still missing
// from counting as unused.
template <class... T>
void IgnoreArgs(const T&...) {}

// SqlGetRecords into the collection the remote protocol carries; the
// records move over, the collection taking ownership.
int CollectRecords(orvante::clsArchivio& archive, int query, const clsString& fields,
                   qarnbase::clsCollection<qarnbase::clsStrings>& records) {
  qarnbase::clsPCollection<qarnbase::clsStrings> rows(0);
  // The records made before a failure (a statement budget passed) are the
  // collection's all the same, which frees them with the rest.
  struct clsMoveOver {
    qarnbase::clsPCollection<qarnbase::clsStrings>& rows;
    qarnbase::clsCollection<qarnbase::clsStrings>& records;
    ~clsMoveOver() {
      for (int i = 0; i < rows.Count(); ++i) records.Add(rows.GetItem(i));
    }
  } moveOver{rows, records};
  return archive.SqlGetRecords(query, fields, rows);
}

// A table that an argument of the role names and the current session may
// not use, copied into scratch; null when the argument names none.
template <orvante::enRole Role, class T>
const clsString* HiddenTable(orvante::clsArchivio& engine, const T& value, clsString& scratch) {
  using orvante::enRole;
  auto hidden = [&](const clsString& name) -> const clsString* {
    if (engine.MayUseTable(name)) return nullptr;
    scratch = name;
    return &scratch;
  };
  if constexpr (!orvante::NamesTables(Role)) {
    return nullptr;
  } else if constexpr (Role == enRole::Table) {
    static_assert(std::is_same_v<T, clsString>);
    return hidden(value);
  } else if constexpr (Role == enRole::Tables) {
    static_assert(std::is_same_v<T, clsString>);
    for (int pos = value.IsEmpty() ? -1 : 0; pos >= 0;)
      if (const clsString* name = hidden(value.GetToken(',', pos))) return name;
    return nullptr;
  } else if constexpr (Role == enRole::TableInfo) {
    static_assert(std::is_same_v<T, orvante::clsTableInfo>);
    return hidden(value.TableName);
  } else if constexpr (Role == enRole::TableDefinitions) {
    static_assert(std::is_same_v<T, qarnbase::clsStrings>);
    for (int g = 0; g < value.Count(); g += 7)
      if (const clsString* name = hidden(value.GetString(g))) return name;
    return nullptr;
  } else {
    static_assert(Role == enRole::TableEntries && std::is_same_v<T, qarnbase::clsCStrings>);
    for (int i = 0; i < value.Count(); ++i) {
      int pos = 0;
      if (const clsString* name = hidden(value.GetValue(i).GetToken(',', pos))) return name;
    }
    return nullptr;
  }
}

// Whether operation number No names, in an argument whose role names
// tables, a table the current session may not use; a refusal is written to
// the engine log under the operation's name.
template <int No, class... A, std::size_t... I>
bool RefusesTables(orvante::clsArchivio* engine, const char* operation, std::index_sequence<I...>,
                   const A&... args) {
  constexpr const orvante::clsRoles& roles = orvante::OperationRoles(No);
  static_assert(roles.count == sizeof...(A), "every parameter of the operation has its role");
  if constexpr (!roles.NamesTables()) {
    return false;
  } else {
    clsString scratch;
    const clsString* name = nullptr;
    ((name = name ? name : HiddenTable<roles[I]>(*engine, args, scratch)), ...);
    if (!name) return false;
    engine->Log(clsString("TOrvanteArchive::") + operation + ": " + *name + " is not open to this session");
    return true;
  }
}

template <int No, class... A>
bool RefusesTables(orvante::clsArchivio* engine, const char* operation, const std::tuple<A&...>& args) {
  return std::apply(
      [&](const A&... a) {
        return RefusesTables<No>(engine, operation, std::index_sequence_for<A...>{}, a...);
      },
      args);
}

// What an operation refused for a table gives.
template <class R, int No>
R RefusedResult() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, int>) {
    return orvante::OperationRoles(No).refused;
  } else {
    return R{};
  }
}

// A text getter of a component that is not connected raises "Archive's not
// connected" and catches it itself: its caller gets the empty text.
template <class R>
void RaiseNotConnected(bool connected) {
  if constexpr (std::is_same_v<R, clsString>) {
    if (connected) return;
    try {
      throw qarnbase::clsException(TOrvanteArchive::kNotConnected);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

// How each column of the table becomes code.
#define QARN_LOG_NOLOG
#define QARN_LOG_LOG(text) Log2Tcp(clsString(text));
#define QARN_ERR_PASS \
  Pass {}
#define QARN_ERR_CATCH(...) [&]() { return __VA_ARGS__; }
#define QARN_EAT(...)
#define QARN_CALL_FWD(ret, name, args, nc) archive_->name args
#define QARN_CALL_OWN(ret, name, args, nc) Own##name args
#define QARN_CALL_EXPR(...) __VA_ARGS__ QARN_EAT

#define QARN_DEFINE_OPERATION(no, name, ret, params, cq, args, need, nc, log, notify, err, call, roles)  \
  auto TOrvanteArchive::name params cq->ret {                                                            \
    if (!Ready(kNeed##need)) {                                                                           \
      RaiseNotConnected<ret>(Ready(kNeedConnected));                                                     \
      return nc;                                                                                         \
    }                                                                                                    \
    if (RefusesTables<no>(archive_, #name, std::forward_as_tuple args)) return RefusedResult<ret, no>(); \
    QARN_LOG_##log return Run<ret>(notify, QARN_ERR_##err, [&]() -> ret {                                \
      return static_cast<ret>(QARN_CALL_##call(ret, name, args, nc));                                    \
    });                                                                                                  \
  }
QARN_ARCHIVE_OPERATIONS(QARN_DEFINE_OPERATION)
#undef QARN_DEFINE_OPERATION

namespace {

#define QARN_OPERATION_NUMBER(no, ...) no,
constexpr int kNumbers[] = {QARN_ARCHIVE_OPERATIONS(QARN_OPERATION_NUMBER)};
#undef QARN_OPERATION_NUMBER

constexpr bool NumberedInOrder() {
  for (int i = 0; i < kArchiveOperationCount; ++i)
    if (kNumbers[i] != i + 1) return false;
  return true;
}
static_assert(sizeof kNumbers / sizeof kNumbers[0] == kArchiveOperationCount, "208 operations");
static_assert(NumberedInOrder(), "operations are numbered 1, 2, 3, ... in table order");

#define QARN_OPERATION_NAME(no, name, ...) #name,
constexpr const char* kNames[] = {QARN_ARCHIVE_OPERATIONS(QARN_OPERATION_NAME)};
#undef QARN_OPERATION_NAME

}  // namespace

const char* TOrvanteArchive::OperationName(int number) {
  return number >= 1 && number <= kArchiveOperationCount ? kNames[number - 1] : nullptr;
}

clsString TOrvanteArchive::FirstLine(const clsStrings& script) {
  for (int i = 0; i < script.Count(); ++i)
    if (script.GetItem(i)) return script.GetString(i);
  return clsString();
}

// ----- Construction -----

TOrvanteArchive::TOrvanteArchive(vcl::TComponent* owner) : vcl::TComponent(owner), key_(DefaultKey()) {
  peers_ = new qarnbase::clsIntegers();
  archive_ = new orvante::clsArchivio();
  archive_->SetBlobFolder(ToCls(blobFolder_));
  notifier_ = new clsComponentNotify(this);
}

// The destructor is the class's key function: the vtable, which names every
// operation, is emitted here, beside them, above the component's state.
TOrvanteArchive::~TOrvanteArchive() {
  // While destroying, SetConnected notifies nobody and nothing is saved.
  Destroying();
  try {
    SetConnected(false);
    delete notifier_;
    notifier_ = nullptr;
    delete archive_;
    archive_ = nullptr;
  } catch (const std::exception&) {
  }
  delete peers_;
}

// ----- File operations -----

int TOrvanteArchive::OwnDiscardChanges() { return LoadArchive() ? 1 : 0; }

bool TOrvanteArchive::OwnNew(const clsString& path, const clsString& blobFolder) {
  SetConnected(false);
  SetBlobFolder(vcl::AnsiString(blobFolder.c_str(), blobFolder.Length()));
  // Names the archive while the engine makes the new file: a failure leaves
  // the component on this name rather than on a file it did not write.
  archivePath_ = "BadArchive.qrn";
  archive_->New(path, blobFolder, key_, backupOnSaving_);
  archivePath_ = vcl::AnsiString(path.c_str(), path.Length());
  SetConnected(true);
  return connected_;
}

bool TOrvanteArchive::OwnSaveAs(const clsString& path, bool structureMode, bool changesOnly) {
  const bool saved = Saver().SaveAs(*archive_, path, structureMode, changesOnly);
  archivePath_ = vcl::AnsiString(saver_.Archive.c_str(), saver_.Archive.Length());
  return saved;
}

bool TOrvanteArchive::OwnExportArchive(const clsString& path, const clsString& tables) {
  if (!tables.IsEmpty() || archive_->SeesSecretTables())
    return Saver().ExportArchive(*archive_, path, tables);
  // No list exports every table: a session that may not see them all
  // exports those it sees.
  clsStrings names;
  archive_->ListTables(names, -1, /*skipCorrupted=*/false, /*includeSubfolders=*/true);
  clsString visible;
  for (int i = 0; i < names.Count(); ++i) {
    if (!visible.IsEmpty()) visible.Append(",");
    visible.Append(names.GetString(i));
  }
  return !visible.IsEmpty() && Saver().ExportArchive(*archive_, path, visible);
}

bool TOrvanteArchive::OwnTestForSave() { return Saver().TestForSave(*archive_, connected_); }

int TOrvanteArchive::OwnMergeArchive(const clsString& path, const clsString& tables, bool isVirtual) {
  if (isVirtual) throw qarnbase::clsException("TOrvanteArchive::MergeArchive called with bVirtual=true!");
  // Every table of the file is merged: the table list is not used.
  IgnoreArgs(tables);
  return archive_->MergeArchive(path, clsString());
}

bool TOrvanteArchive::OwnSheetImportXML(const clsString& path) {
  // The engine reads XML text; the operation names the file that holds it.
  clsString xml;
  if (xml.LoadFromFile(path) <= 0) return false;
  return archive_->SheetImportXML(xml) != 0;
}

bool TOrvanteArchive::OwnCreateTablesFromStrings(const char** definitions, int count) {
  const clsStrings list(definitions, definitions && count > 0 ? count : 0);
  return CreateTables(list);
}

// ----- Formulas and variables -----

clsString TOrvanteArchive::OwnCompute(const clsString& formula) {
  clsString result;
  return Solve(formula, result, /*substitute=*/false) == 0 ? result : clsString();
}

int TOrvanteArchive::OwnListVariables(clsStrings& list) const {
  qarnbase::clsPCollection<orvante::clsVariabili> levels(0);  // lent, not owned
  archive_->ListVariables(levels);
  for (int level = 0; level < levels.Count(); ++level) {
    const orvante::clsVariabili* variables = levels.GetItem(level);
    if (!variables) continue;
    for (int i = 0; i < variables->GetCount(); ++i)
      list.AddValue(variables->GetName(i), variables->GetValue(i).GetText());
  }
  return list.Count();
}

// ----- Blobs -----

clsString TOrvanteArchive::OwnGetBlob(int id) {
  const std::unique_ptr<qarnbase::clsOrvoBlob> blob(archive_->GetBlob(id));
  return blob ? blob->GetData() : clsString();
}

int TOrvanteArchive::OwnSetBlob(int id, const clsString& data, const clsString& fileName, int cryptCode) {
  // The crypt code travels for the caller's sake only: the CryptCode of the
  // blob's row alone decides whether the blob file is scrambled.
  IgnoreArgs(cryptCode);
  qarnbase::clsOrvoBlob blob(data);
  blob.identifier = id;
  blob.type = 1;
  blob.fileName = fileName;
  return archive_->SetBlob(&blob);
}
