// The ZSYS tables every archive carries, and the table creation they use.
#include <memory>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

// Keeps the built-in tables as constant descriptions and turns them into row sets of an archive.
// CreateSystemTables walks the list, has Describe build a clsTableInfo from an entry and passes it
// to CreateTable, which registers the row set. The options and folder tables then get their first
// rows, the folders through AddFolder, which finds ZSYSFOLDERS in the archive and so needs it
// registered first. SystemTableInfo gives the same descriptions by name without touching an
// archive. The two folder numbers here must equal the codes of "Application" and "System" in
// kSeedFolders.
constexpr int kSystemFolder = 4;
constexpr int kApplicationFolder = 3;

// One row of kSystemTables, which is filled by position: a new member or a changed order means
// editing every entry.
struct SystemTable {
  const char* name;
  const char* fields;
  // One letter per name in fields, in the same order: "Code,Name,Parent,Type" goes with "LTLL", so
  // Name is 'T'. CreateTable refuses a description whose two counts differ.
  const char* types;
  const char* primaryKey;
  const char* orderBy;
  bool autoIncrement;  // field 0, counter from 0
  int folder;
  // Comma-separated entries, each a field name, '=' and either a list of quoted codes with their
  // texts or a table.field:field reference. Empty when the table has none.
  const char* links;
};

constexpr const char* kStyleLinks =
    "Align=|'0':'predefined'|'1':'left'|'2':'center'|'3':'right',Bold=|'0':'normal'|'1':'bold',"
    "Italic=|'0':'normal'|'1':'italic',Strikethrough=|'0':'normal'|'1':'strikethrough',"
    "Underline=|'0':'normal'|'1':'underline'";
constexpr const char* kCellLinks =
    "idSheet=ZSYST_SHEETS.idSheet:Name,idStyle=ZSYST_STYLES.idStyle:Name,"
    "Protection=|'0':'locked'|'1':'unlocked'|'2':'hidden',"
    "Type=|'0':'text'|'1':'currency'|'2':'date'|'3':'decimal'|'4':'integer'";

// In the order CreateSystemTables makes them.
constexpr SystemTable kSystemTables[] = {
    {"ZSYSOPTIONS", "Name,Value", "TT", "Name", "Name", false, kSystemFolder, ""},
    {"ZSYSFOLDERS", "Code,Name,Parent,Type", "LTLL", "Parent,Code", "Parent,Code", true, kSystemFolder, ""},
    {"ZSYSLORVENA", "Table,Fields,KeyField,DescField", "TTTT", "Table", "Table", false, kSystemFolder, ""},
    {"ZSYSSUBSTS", "Order,Macro,Value", "LTT", "Macro", "Order,Macro", false, kSystemFolder, ""},
    {"ZSYSRULES", "idRule,Name,Entry,Text", "LTTT", "idRule", "Name,Entry", true, kSystemFolder, ""},
    {"ZSYSPARS", "idPar,Key,Order,Name,Values,Note", "LTLTTT", "idPar", "Key,Order,Name", true, kSystemFolder,
     ""},
    {"ZSYSVARS", "Name,Value", "TT", "Name", "Name", true, kSystemFolder, ""},
    {"ZSYSUPDATES", "Batch,Table,Expression,ExpField,CopyField", "TTTTT", "Batch,Table", "Batch,Table", false,
     kSystemFolder, ""},
    {"ZSYSODBC", "idODBC,Name,Driver,Server,Options,DSN,User,Password,Database,Status", "LTTTTTTTTL",
     "idODBC", "Name", true, kSystemFolder, ""},
    {"ZSYSBLOBS", "idBlob,Type,FileName,CryptCode,BlobID", "LLTLU", "idBlob", "idBlob", true, kSystemFolder,
     ""},
    {"ZSYSMAILS", "idMail,idUser,Type,Date,To,CC,CCN,Subject,Text,Extra", "LLLDTTTTTT", "idMail", "idMail",
     true, kSystemFolder, ""},
    {"ZSYSMAILATT", "idMailAtt,idMail,idBlob", "LLL", "idMailAtt", "idMailAtt", true, kSystemFolder, ""},
    {"ZSYST_STYLES",
     "idStyle,Name,Font,Size,Color,BackColor,Bold,Italic,Strikethrough,Underline,Margins,Align,DrawFormula",
     "LTTFLLLLLLLLT", "idStyle", "Name", true, kSystemFolder, kStyleLinks},
    {"ZSYST_SHEETS", "idSheet,idStyle,Name,Code,Order,ColumnWidths,RowHeights", "LLTTLll", "idSheet",
     "Order,Name", true, kSystemFolder, "idStyle=ZSYST_STYLES.idStyle:Name"},
    {"ZSYST_CELLS",
     "idCell,idSheet,Row,Column,Protection,Type,Format,idStyle,Formula,Value,Validation,Reference,Error,"
     "Width,"
     "Height",
     "LLLLLLLTTTTTTLL", "idCell", "idSheet,Row,Column", true, kSystemFolder, kCellLinks},
    {"ZSYSMODULI", "idModulo,idSubKey,Nome,Note,Configurazione,Sistema,Sql,Rotture,Titolo", "LLTTTLTTT",
     "idModulo", "Nome", true, kApplicationFolder, ""},
    {"ZSYSCELLEMODULO", "idCellaModulo,idModulo,X,Y,W,H,Stile,Ordine,Testo,Caratteri,Sfondo", "LLLLLLTLTLT",
     "idCellaModulo", "idModulo,Ordine,Y,X,idCellaModulo", true, kSystemFolder,
     "idModulo=Moduli.idModulo:Nome"},
    {"ZSYSPAGINEMODULO", "idPaginaModulo,idModulo,Pagina,W,H,DX,DY,Rotazione", "LLLLLLLF", "idPaginaModulo",
     "idModulo,Pagina", true, kSystemFolder, "idModulo=Moduli.idModulo:Nome"},
    {"ZSYSFILES", "idFile,Key,Name,Source,Data,Size,UserId,Note", "LTTTTLLT", "idFile", "Key,Name", true,
     kSystemFolder, ""},
};

// The auto-increment flag becomes two equal numbers, the field index and the counter: 0 and 0 when
// set, -1 and -1 when not. SaveTable stores a counter only for an index of 0 or more.
clsTableInfo Describe(const SystemTable& t) {
  return clsTableInfo(/*owner=*/nullptr, t.name, t.fields, t.types, t.primaryKey, t.orderBy, clsString(), 0,
                      /*widths=*/nullptr, t.folder, t.autoIncrement ? 0 : -1, t.autoIncrement ? 0 : -1, 0,
                      clsString(), 0, "", t.links);
}

// The folders every archive starts with: name, code, parent.
struct SeedFolder {
  const char* name;
  int code;
  int parent;
};
// Parents stand before their children, so rows added in this order refer to folders already there.
// Code 1 matters to loading too: the table reader puts a table with a stored folder of 0 or less
// into folder 1.
constexpr SeedFolder kSeedFolders[] = {{"Tables", 1, 0}, {"User", 2, 1},     {"Application", 3, 1},
                                       {"System", 4, 1}, {"ZSYSCOPY", 5, 4}, {"ZSYSTRASH", 6, 4}};

}  // namespace

clsTableInfo SystemTableInfo(const clsString& name) {
  for (const SystemTable& t : kSystemTables)
    if (name.Compare(t.name) == 0) return Describe(t);
  // An unknown name is no error: the caller gets a default-made description.
  return clsTableInfo();
}

int clsArchivio::CreateTable(const clsTableInfo& description) {
  SetModified();
  // A name already in use leaves the existing table as it is, and the 0 tells CreateSystemTables
  // not to seed it again.
  if (FindRowSet(description.TableName)) return 0;
  // A description the table would refuse, or one without a name, must not
  // leave a registered table that no name finds.
  if (description.TableName.IsEmpty() || description.GetColCount() != description.FieldTypes.Length())
    return 0;
  auto table = std::make_unique<clsRowSet>(this);
  // Until registration succeeds the unique_ptr owns the table, so a refusal frees it. Afterwards
  // the pointer is released, since the archive has it registered.
  if (RegisterRowSet(description.TableName, table.get(), 4) < 0) return 0;
  return table.release()->SetTableInfo(description);
}

int clsArchivio::AddFolder(const clsString& name, int code, int parent) {
  SetModified();
  clsRowSet* folders = FindRowSet("ZSYSFOLDERS");
  if (!folders) return -1;
  // A negative code asks for the next free one; 0 or more is taken as given, with no check here
  // for duplicates. Deleted rows don't count: live codes 1 to 6 give 7, and an empty table gives
  // 1. The search runs before NewDataRow, so the new row's own drawn value can't raise the result.
  if (code < 0) {
    int largest = 0;
    for (int i = 0; i < folders->GetRowCount(); ++i)
      if (folders->GetRow(i) && !folders->GetDeleted(i) && folders->GetIntField("Code", i) > largest)
        largest = folders->GetIntField("Code", i);
    code = largest + 1;
  }
  // The folder table draws auto-increment values; the seeded codes are given.
  const int row = folders->NewDataRow();
  if (row < 0) return -1;
  folders->SetTextField("Name", name, row);
  // Overwrites the value the new row drew, so the row holds the code that is returned.
  folders->SetIntField("Code", code, row);
  folders->SetIntField("Parent", parent, row);
  return code;
}

void clsArchivio::CreateSystemTables() {
  for (const SystemTable& t : kSystemTables) {
    // Skips tables that exist or could not be made, so a second call adds no duplicate options or
    // folders.
    if (CreateTable(Describe(t)) != 1) continue;
    const clsString name(t.name);
    if (name.Compare("ZSYSOPTIONS") == 0) {
      clsRowSet* options = FindRowSet(name);
      // A missing table also yields -1, so the one test below covers both failures.
      const int row = options ? options->NewDataRow() : -1;
      if (row >= 0) {
        options->SetTextField("Name", "BACKUP_ON_SAVING", row);
        options->SetTextField("Value", "true", row);
      }
    } else if (name.Compare("ZSYSFOLDERS") == 0) {
      for (const SeedFolder& f : kSeedFolders) AddFolder(f.name, f.code, f.parent);
    }
  }
}

}  // namespace orvante
