// clsTableInfo: the description of one table or query result.
//
// Names and type letters of the fields, the auto-increment field and its
// counter, primary key, sort order, display widths, filter, external link,
// linked fields and formulas. Every row set embeds one; rows make their
// fields from its type letters; the engine stores it with the table, the
// remote service carries it in packets.
//
// A plain value: copied whole by assignment (the owner pointer included), no
// virtual operations. The members are public because the engine, the
// controls and the packet codec read and write them all; the operations
// below keep Fields, FieldTypes and DisplayWidths in step.
//
// Invariant: FieldTypes has one letter per item of Fields. DisplayWidths
// normally has one entry per field; a missing entry reads as 80.
//
// Not thread-safe: callers serialise access.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"
#include "QarnBase/strings.h"

namespace orvante {

using qarnbase::clsCInts;
using qarnbase::clsString;
using qarnbase::clsStrings;

class clsRowOwner;

class clsTableInfo {
 public:
  // The width a field shows with when its description has none.
  static constexpr int kDefaultWidth = 80;

  // An empty description: no fields, AutoIncIndex -1.
  explicit clsTableInfo(clsRowOwner* owner = nullptr);
  // A description from definition texts. fields is a comma-separated list;
  // a field may carry its type in brackets: "id(+)" is the auto-increment
  // integer field, "Name(T)" a text field, "idStyle(L=TABLE.id:Name)" an
  // integer with a link specification. widths holds one entry per field, or
  // is null. formulas holds "name=formula" pairs separated by CR. When the
  // number of type letters does not match the number of fields the result is
  // the empty description (owner null).
  clsTableInfo(clsRowOwner* owner, const char* tableName, const char* fields, const char* types,
               const char* primaryKey = "", const char* orderBy = "", const clsString& filter = clsString(),
               uint8_t filtered = 0, const int* widths = nullptr, int folderId = 0, int autoIncIndex = -1,
               int autoIncValue = 0, uint8_t transient = 0, const clsString& externalDB = clsString(),
               uint8_t originalQuery = 0, const char* tempFields = "", const char* linkFields = "",
               const char* fastGet = "", const char* formulas = "");
  clsTableInfo(const clsTableInfo&) = default;
  clsTableInfo& operator=(const clsTableInfo&) = default;
  ~clsTableInfo();

  // Every member back to the empty description, the owner included (null).
  void Clear();

  // The invariant above, with each name of Fields also its key and
  // AutoIncIndex -1 or a field's index. The construction from definitions
  // and the operations that keep the lists in step (AddField down to
  // AddFieldPrefix) check it on their way out when QARN_DCHECK is on; the
  // text setters and the public members may leave it broken in between.
  void CheckInvariants() const;

  int GetColCount() const { return Fields.Count(); }
  // Empty out of range.
  clsString GetFieldName(int index) const { return Fields.GetString(index); }
  // Index of the named field (letter case ignored); -1 when absent. A name
  // beginning with "@" that is not a field falls back to "NuovoValore" when
  // its second character is '1', then to "Valore".
  int GetFieldColumn(const clsString& name) const;
  // Type letter of the named field; 0 when absent.
  char GetFieldType(const clsString& name) const;
  // True when the type letter at index is one of b c d f h i l s t u.
  bool IsArray(int index) const;
  // The display width at index; 80 when there is no entry or it is not
  // positive.
  int GetColWidth(int index) const;
  // Stores the width when index is a field with a width entry; returns width.
  int SetColWidth(int index, int width);

  // Appends a field with width 80 (listed in TempFields too when temporary);
  // -1 when a field of that name exists, else the new index.
  int AddField(const clsString& name, char type, bool temporary = false);
  // Removes the named field with its type letter, width, Order By entry and
  // TempFields entry; the auto-increment index follows. Primary Key,
  // LinkFields and Formulas stay as they are.
  void RemoveField(const clsString& name);
  // False when oldName is absent or newName exists (letter case ignored).
  // Whole entries of Order By and Primary Key follow the new name.
  bool RenameField(const clsString& oldName, const clsString& newName);
  // Swaps names, type letters and widths; AutoIncIndex follows its field.
  bool ExchangeFields(int a, int b);
  // Moves a field, the ones between shifting toward from; false for a bad
  // index. AutoIncIndex follows its field.
  bool MoveField(int from, int to);
  // prefix + name for every field and temporary field, and before every
  // entry of Primary Key and Order By (a table qualifier such as "t.").
  void AddFieldPrefix(const clsString& prefix);

  // Text forms. Fields and TempFields: names joined with ","; LinkFields:
  // name=specification joined with ","; Formulas: name=formula joined with
  // CR. The setters replace the list and return its new count; setting
  // Fields does not touch FieldTypes or DisplayWidths.
  clsString GetFields() const;
  int SetFields(const clsString& text);
  clsString GetTempFields() const;
  int SetTempFields(const clsString& text);
  clsString GetLinkFields() const;
  int SetLinkFields(const clsString& text);
  clsString GetFormulas() const;
  int SetFormulas(const clsString& text);
  // Widths in decimal joined with ","; the setter takes the text only when it
  // has exactly one piece per stored width (1), else changes nothing (0).
  clsString GetDisplayWidths() const;
  int SetDisplayWidths(const clsString& text);

  // ----- Members, in the order of the description. -----
  // The row set holding the description; not owned; may be null.
  clsRowOwner* owner = nullptr;
  int RowCount = 0;  // rows of the stored table, set while loading
  int FolderId = 0;
  int AutoIncValue = 0;  // the last value given to a new row
  int AutoIncIndex = -1;
  int Corrupted = 0;
  clsString TableName;
  clsString Filter;
  int Filtered = 0;
  // Deleting a row removes it at once; dropping the table records no id.
  uint8_t Transient = 0;
  clsString ExternalDB;
  uint8_t OriginalQuery = 0;
  clsStrings LinkFields;  // link specification under the field's name
  clsStrings Formulas;    // formula text under the field's name
  clsStrings Fields;      // each name as item and as its own key
  clsStrings TempFields;  // each name under itself
  clsString FieldTypes;   // one type letter per field
  clsString OrderBy;      // comma-separated field names
  clsCInts DisplayWidths;
  clsString PrimaryKey;  // comma-separated field names
  clsString FastGet;     // kept and carried, not interpreted here
};

}  // namespace orvante
