// Rows: clsRow, the abstract row the archive engine handles, and clsRowData,
// the row that owns its field objects.
//
// A row belongs to a row set of the archive engine (its owner, may be null),
// which hands it its object id from the archive's counter and the table
// description its fields are made from. The row sees its owner only as a
// clsRowOwner (row_owner.h). A clsRowReference (row_reference.h) stands in
// one row set for a clsRowData of another.
//
// Flags: bit 0 deleted, bit 1 modified, bit 2 temporary. Every operation
// that changes the fields or the content sets modified; the engine clears it
// after reading a row from a file.
//
// The operations marked "base" are implemented once here on top of GetField,
// so that a reference inherits them with its column mapping. The virtual
// operations are declared in the fixed order of the row's operation table.
//
// Field indexes out of range are never an error: GetField gives null, the
// setters change nothing, the getters give their defaults.
//
// Ownership: the row set owns its rows; a clsRowData owns its fields. Not
// thread-safe: the archive engine serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/file.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "QarnBase/variant.h"
#include "QarnOrvante/record/blob_id.h"
#include "QarnOrvante/record/field.h"
#include "QarnOrvante/record/row_owner.h"
#include "QarnOrvante/record/table_info.h"

namespace orvante {

using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsPCollection;

class clsRowArena;
class clsRowData;
class clsRowReference;

// The next tab-separated token of a row's text line from pos, as FromText
// reads it; pos becomes -1 once the line is used up. With quoted, a token
// that begins with a double quote runs to its closing quote, tabs and all
// (the form in which a text field writes itself); without it, and for a
// quote that never closes, a token ends at the next tab.
clsString NextTextToken(const clsString& line, int& pos, bool quoted = true);

// Whether a field of type letter type writes its value to a text line in
// double quotes: the text kinds (and '\0', a field of no known type, is
// taken as one). Numbers, dates, yes/no, characters and arrays never are,
// so a value of theirs that begins with a quote is not a quoted text.
bool QuotedTextKind(char type);

// A value for one field of a row: the field's index and its text in the form
// the field's reader takes exactly.
struct clsRowValue {
  int field;
  clsString text;
};

// Why a text holding a NUL cannot be read, or "" when it holds none:
// "<subject> holds a NUL character at byte N, which no field keeps". A NUL
// ends a token where a line or a statement is cut into values, moving the
// rest into the next value.
std::string NulFault(const clsString& text, const char* subject);

// The values a row's text reader (FromText, same arguments; types holds
// the type letter of each field of the row, fields their count) gives its
// fields, each read by its field's type (ReadFieldLine): a token that would
// read as another value than the one it names is refused. The values are
// added to out; returns "" or the reason, with badField (when given) the
// refused value's field.
std::string ReadTextLine(const clsString& line, const clsString& types, int fields, bool trim,
                         const clsString& lineBreak, bool useMap, const clsPCollection<int>* map,
                         int autoField, std::vector<clsRowValue>& out, int* badField = nullptr);

// The same for SetFromTexts: value i for field i, those in skip left out,
// each read literally by its field's type (ReadFieldText).
std::string ReadRowTexts(const clsCStrings& values, const clsString& types, int fields, const clsCInts& skip,
                         std::vector<clsRowValue>& out, int* badField = nullptr);

// The filter flags of Match (a 16-bit set built by the engine's condition
// parser from the operator characters ! = < > # % / ==).
enum tagRowFilter : uint16_t {
  rfNegate = 0x001,   // !  invert the result
  rfEqual = 0x010,    // =  true when equal
  rfLess = 0x020,     // <  true when less; text: begins with
  rfGreater = 0x040,  // >  true when greater; text: ends with
  rfText = 0x080,     // #  text test instead of comparison
  rfPattern = 0x100,  // %  text: pattern with '%' wild cards
  rfSwap = 0x200,     // /  text: the right operand's text comes first
  rfAlways = 0x400,   // == always true
};

// The outcome of Match's comparison of two values whose three-way order
// is order, rfNegate aside.
bool MatchOrder(int order, uint16_t flags);
// The outcome of Match's text test (rfText) of the left and right operands'
// texts, rfNegate aside.
bool MatchTexts(const clsString& left, const clsString& right, uint16_t flags);

// Room for a field made for the moment: a row that keeps its values without
// field objects (see clsRowData) shows a value for reading through a field
// of its kind made here, which goes with the view. Not copyable; one view
// holds one field at a time.
class clsFieldView {
 public:
  clsFieldView() = default;
  clsFieldView(const clsFieldView&) = delete;
  clsFieldView& operator=(const clsFieldView&) = delete;
  ~clsFieldView() { Reset(); }

  // A new field of class F in the view's room, the previous one destroyed.
  template <class F>
  F* Make() {
    static_assert(sizeof(F) <= kRoom && alignof(F) <= alignof(std::max_align_t));
    Reset();
    F* made = ::new (static_cast<void*>(room_)) F;
    field_ = made;
    return made;
  }
  void Reset() {
    if (field_) field_->~clsField();
    field_ = nullptr;
  }

 private:
  static constexpr size_t kRoom = 48;
  alignas(std::max_align_t) unsigned char room_[kRoom];
  clsField* field_ = nullptr;
};

class clsRow {
 public:
  // Bits of the flag word.
  enum : uint32_t { kDeleted = 1, kModified = 2, kTemporary = 4 };

  // Stores the owner; the row id is the owner's NextId (the archive's counter
  // advances), or -1 without an owner.
  explicit clsRow(clsRowOwner* owner);
  clsRow(const clsRow&) = delete;
  clsRow& operator=(const clsRow&) = delete;

  int GetRowId() const { return rowId_; }
  // Raises the archive's counter to id through the owner, stores the id and
  // returns whether the counter was raised (false without an owner).
  bool SetRowId(int id);
  // The element count of the field (1 for a scalar); -1 when there is none.
  int GetFieldItemCount(int index) const;
  // Always the empty id: no row operation reads or writes a row's blob id,
  // so rows keep none of their own (16 bytes less in every row and result).
  const clsBlobID& GetBlobId() const;

  // ----- Virtual operations, in table order. -----

  // The field at index, for reading and changing; null when out of range.
  // Not const: a row of bare values turns them into field objects here for
  // good, which gives back the bytes every view of the row (ViewField) reads.
  // A reader takes views; only a change takes fields, and a change that
  // reads another row (which may be this one) takes what it needs of it
  // before it takes a field of its own.
  virtual clsField* GetField(int index) = 0;
  // Row data does not support finding a field this way: throws
  // qarnbase::clsException("clsRowData: Error in GetField").
  virtual clsField* GetField(const clsString& name) const = 0;
  virtual ~clsRow() = default;
  // Row data: sets modified and deletes every field.
  virtual void Clear() = 0;
  // Copies the source's fields into this row from index first on (clones),
  // a deleted source only makes this row deleted; with copyId the source's
  // id is taken without touching the archive's counter. False without source.
  virtual bool CopyFrom(const clsRow* source, int first, bool copyId) = 0;
  virtual bool IsModified() const;  // base
  virtual void SetModified();       // base
  virtual void ClearModified();     // base
  virtual bool IsDeleted() const;   // base
  virtual void SetDeleted();        // base: deleted and modified
  virtual void Undelete();          // base: clears deleted, sets modified
  // Moves on at every SetDeleted and Undelete of any row: a count of rows
  // not deleted, kept under one value of it, still holds.
  static unsigned DeletionEpoch();
  virtual bool IsTemporary() const;  // base
  virtual void SetTemporary();       // base: temporary and modified
  virtual void ClearTemporary();     // base: clears temporary, sets modified
  // base. The filter test between two operands: an operand >= 0 is a field
  // index, a negative k names constants[~k]. flags: tagRowFilter. A missing
  // operand gives false (rfAlways aside).
  virtual bool Match(int left, int right, short flags, const clsPCollection<clsField>* constants) const;
  // Adds a computed column (addField: a new field of the type letter) or
  // recomputes field index, then sets it (element 0) to the formula's text
  // as the owner's session evaluates it, empty for an empty formula; with
  // quoteCurrent to the field's own text in double quotes instead (inner
  // double quotes doubled). The owner's variables for the row are defined
  // by the caller. Returns index; -1 when there is no such field. The name
  // is not used by row data.
  virtual int SetFromFormula(clsRowOwner* rowSet, const clsString& name, char type, const clsString& formula,
                             bool addField, bool quoteCurrent, int index) = 0;
  // The owner.
  virtual clsRowOwner* GetRowSet() const = 0;
  // The row set that holds the row's data.
  virtual clsRowOwner* GetSourceRowSet() const = 0;
  // The row that holds the fields.
  virtual clsRowData* GetRowData() = 0;
  // base. Three-way comparison with another row's field: -1 without owner;
  // a missing field of this row gives -1 (0 when both are missing), a
  // missing field of the other row 1.
  virtual int CompareField(int index, const clsRow* other, int otherIndex) const;
  // base. Three-way comparison with a value; -1 when the field is missing.
  virtual int CompareField(int index, const clsField* value) const;
  // base. True when every listed text equals the text of the field at its
  // position (letter case ignored); null entries are skipped.
  virtual bool EqualsTexts(const clsPCollection<clsString>& texts) const;

  // Row record ("T" id fields [0xB0 tag] 0xAA; "E" id for a deleted row).
  // False for an unknown kind byte, the end of the file, a field that fails,
  // an id above 0x7FFFFFFF (the file's format error is then set) or a record
  // that does not close with 0xAA; the row then holds what was read so far.
  // Never throws for bad data; throws std::bad_alloc when memory runs out,
  // which is no damage of the file.
  virtual bool Read(long long key, clsFile& file, bool statusByte) = 0;
  // Fills the fields from a packed record image (their images end to end).
  virtual bool ReadImage(long long key, const char* data) = 0;
  // Fills the fields from a tab-separated line; map (with useMap) gives the
  // field of each token; a token for autoField whose value is below 1 leaves
  // that field as it is. False on an exception, and, with nothing changed,
  // when a token is not a value of its field's type (ReadTextLine).
  virtual bool FromText(const clsString& line, bool trim, const clsString& lineBreak, bool useMap,
                        const clsPCollection<int>* map, int autoField) = 0;
  // Writes the row record; a deleted row only with writeDeleted ("E" id).
  // False when the closing byte cannot be written or a field's write throws.
  virtual bool Write(long long key, clsFile& file, bool writeDeleted) const = 0;
  // The fields' text forms joined with a tab (mode 0) or ";" (mode 1); any
  // other mode leaves the line empty. False on an exception.
  virtual bool ToText(clsString& out, bool trim, int mode, const clsString& lineBreak) const = 0;
  // Appends the row record with the fields' record images to buffer.
  virtual bool WriteImage(clsString& buffer, long long key) const = 0;

  // Typed setters: when the field exists, set modified and the field's value.
  virtual void SetField(int index, const clsString& value, int element = 0) = 0;
  virtual void SetField(int index, int value, int element = 0) = 0;
  virtual void SetField(int index, char value, int element = 0) = 0;
  virtual void SetField(int index, unsigned char value, int element = 0) = 0;
  virtual void SetField(int index, unsigned long long value, int element = 0) = 0;
  virtual void SetField(int index, double value, int element = 0) = 0;
  virtual void SetField(int index, const clsCurrency& value, int element = 0) = 0;
  virtual void SetField(int index, const clsDateTime& value, int element = 0) = 0;

  // base. Typed getters; defaults when the field is missing (a new variant
  // owned by the caller, or null).
  virtual clsVariant* AsVariant(int index, int element = 0) const;
  virtual clsString AsString(int index, int element = 0) const;
  virtual int AsInt(int index, int element = 0) const;
  virtual char AsChar(int index, int element = 0) const;
  virtual bool AsBool(int index, int element = 0) const;
  virtual unsigned long long AsUInt64(int index, int element = 0) const;
  virtual double AsDouble(int index, int element = 0) const;
  virtual clsCurrency AsCurrency(int index, int element = 0) const;
  virtual clsDateTime AsDateTime(int index, int element = 0) const;

  // Appends the field (the row takes ownership); its index, -1 when the list
  // cannot grow (the field is then deleted).
  virtual int AddField(clsField* field) = 0;
  // Deletes the field and moves the later ones down; false out of range.
  virtual bool RemoveField(int index) = 0;
  // Sets every field not listed in skip from values[i] (empty when absent);
  // nothing when a value is not one of its field's type (ReadRowTexts).
  virtual void SetFromTexts(const clsCStrings& values, const clsCInts& skip) = 0;
  // Appends AsString of every field; returns the number of field entries.
  virtual int GetTexts(clsPCollection<clsString>& out) const = 0;
  virtual int GetFieldCount() const = 0;
  virtual int GetColCount() const = 0;
  // The display width of the column in the owner's description (80 when
  // missing); 80 without an owner.
  virtual int GetColWidth(int index) const = 0;
  // Sets the width in the owner's description; returns width.
  virtual int SetColWidth(int index, int width) = 0;
  virtual int GetTag() const;    // base
  virtual void SetTag(int tag);  // base; does not set modified
  // Start of field index in an offset image of count fields (null when the
  // image cannot be read).
  virtual const char* FieldImageAddress(const char* image, int index, int count) const = 0;
  // Fills the fields from an offset image; fields with an empty slice keep
  // their value.
  virtual bool ReadOffsetImage(const char* image) = 0;
  // Replaces the fields by one per type letter of info; returns their number.
  virtual int CreateFields(const clsTableInfo& info) = 0;
  // Removes trailing blanks of every text field.
  virtual bool TrimTextFields() = 0;
  virtual bool ExchangeFields(int a, int b) = 0;
  virtual bool MoveField(int from, int to) = 0;
  // clsString::TextSignature of the trimmed text of the field; 0 without it.
  virtual int GetTextSignature(int index) const = 0;
  // Asks the processor to fetch the memory of the row that holds the fields
  // without waiting for it: a reader going through rows in an order of its
  // own calls it for rows ahead. Without values, the row and the fields in
  // its block; with them, what the fields keep elsewhere (a text's bytes),
  // which reads the fields: for a row fetched without values earlier.
  virtual void Prefetch(bool values) const = 0;
  // The field at index for reading, null when out of range: the row's own
  // field, or one made in view that borrows the value, for a row that keeps
  // its values without field objects. Valid while the view and the row are
  // and the row is not changed: every change is a non-const operation, and
  // none is called while a view of the row it changes is held. Reading
  // leaves such rows as they are (GetField turns them into field objects).
  virtual const clsField* ViewField(int index, clsFieldView& view) const = 0;

 protected:
  clsRowOwner* owner_;
  int32_t rowId_ = -1;
  int32_t tag_ = 0;
  uint8_t flags_ = 0;
};

// The row that owns its fields.
//
// A row made by NewPacked lies in one block with the fields of its table's
// types, taken from the table's arena: a row is then one allocation instead
// of one per field, and a table's rows lie packed side by side. Such a row
// keeps no pointers to its fields either: they lie where the arena's layout
// of its types says (the same for every row of the table), until the row's
// list of fields changes shape. Fields added or replaced later live on the
// heap. Either way a row is deleted with delete, which gives its block back
// where it came from.
//
// A packed row of a table whose columns are all scalars (no arrays, no
// formulas) keeps no field objects at all while it is only read and set:
// its block holds the bare values (a text as its bytes' place and length,
// the bytes in the arena), and ViewField, the typed getters and setters, the
// file record and the comparisons work on them through fields made for the
// moment. The first GetField, or any change of the row's list of fields,
// turns the values into field objects on the heap for good. Either way every
// operation gives what the field objects give.
class clsRowData : public clsRow {
 public:
  // With createFields (needs an owner) one field per type letter of the
  // owner's description. The modified flag is set.
  explicit clsRowData(clsRowOwner* owner, bool createFields = false);
  // Deletes every field; the row does not remove itself from its row set.
  ~clsRowData() override;

  // A row as clsRowData(owner, true) makes it, in one block taken from
  // arena (from the heap when arena is null). Throws std::bad_alloc as new
  // does.
  static clsRowData* NewPacked(clsRowOwner* owner, clsRowArena* arena);
  // The bytes of NewPacked's block for a row of that description.
  static size_t PackedBytes(const clsTableInfo& info);
  // Destroys the row and gives its block back to its arena or the heap.
  static void operator delete(clsRowData* row, std::destroying_delete_t);

  // The field factory: a new field for the type letter, appended. Upper-case
  // letters give scalar fields set from the empty text, lower-case ones
  // empty arrays, "=" a formula field of this row carrying formula, any
  // other letter a text field. Returns the field, or null when the list
  // cannot grow.
  clsField* AddField(char letter, const clsString& formula);
  using clsRow::SetField;
  // The field at index becomes a clone of from (the empty text when from is
  // null); nothing when this row has no field there. The caller sees to it
  // that from is of the column's kind. from may be a view of this very row:
  // it is cloned before the row changes. Sets modified.
  void CopyFieldFrom(int index, const clsField* from);

  clsField* GetField(int index) override;
  clsField* GetField(const clsString& name) const override;
  void Clear() override;
  bool CopyFrom(const clsRow* source, int first, bool copyId) override;
  int SetFromFormula(clsRowOwner* rowSet, const clsString& name, char type, const clsString& formula,
                     bool addField, bool quoteCurrent, int index) override;
  clsRowOwner* GetRowSet() const override { return owner_; }
  clsRowOwner* GetSourceRowSet() const override { return owner_; }
  clsRowData* GetRowData() override { return this; }
  bool Read(long long key, clsFile& file, bool statusByte) override;
  bool ReadImage(long long key, const char* data) override;
  bool FromText(const clsString& line, bool trim, const clsString& lineBreak, bool useMap,
                const clsPCollection<int>* map, int autoField) override;
  bool Write(long long key, clsFile& file, bool writeDeleted) const override;
  bool ToText(clsString& out, bool trim, int mode, const clsString& lineBreak) const override;
  bool WriteImage(clsString& buffer, long long key) const override;
  void SetField(int index, const clsString& value, int element = 0) override;
  void SetField(int index, int value, int element = 0) override;
  void SetField(int index, char value, int element = 0) override;
  void SetField(int index, unsigned char value, int element = 0) override;
  void SetField(int index, unsigned long long value, int element = 0) override;
  void SetField(int index, double value, int element = 0) override;
  void SetField(int index, const clsCurrency& value, int element = 0) override;
  void SetField(int index, const clsDateTime& value, int element = 0) override;
  int AddField(clsField* field) override;
  bool RemoveField(int index) override;
  void SetFromTexts(const clsCStrings& values, const clsCInts& skip) override;
  int GetTexts(clsPCollection<clsString>& out) const override;
  int GetFieldCount() const override { return GetColCount(); }
  int GetColCount() const override { return fieldCount_; }
  int GetColWidth(int index) const override;
  int SetColWidth(int index, int width) override;
  const char* FieldImageAddress(const char* image, int index, int count) const override;
  bool ReadOffsetImage(const char* image) override;
  int CreateFields(const clsTableInfo& info) override;
  bool TrimTextFields() override;
  bool ExchangeFields(int a, int b) override;
  bool MoveField(int from, int to) override;
  int GetTextSignature(int index) const override;
  void Prefetch(bool values) const override;
  const clsField* ViewField(int index, clsFieldView& view) const override;
  // The getters a reader of every row calls most, straight from the bare
  // values of the common kinds (the same answers the fields give).
  clsString AsString(int index, int element = 0) const override;
  int AsInt(int index, int element = 0) const override;
  double AsDouble(int index, int element = 0) const override;

  // Whether the row keeps bare values instead of field objects (for tests).
  bool KeepsBareValues() const { return Compact(); }

 private:
  template <class T>
  void SetTyped(int index, const T& value, int element);
  // Read without its guard against throwing field readers.
  bool ReadRecord(long long key, clsFile& file, bool statusByte);

  // The row of NewPacked in a block of bytes from arena.
  clsRowData(clsRowOwner* owner, clsRowArena* arena, uint32_t bytes);
  // Whether p lies in this row's block past the row itself: a field or the
  // field list placed there is destroyed with the row, never freed alone.
  bool InBlock(const void* p) const {
    const char* at = static_cast<const char*>(p);
    const char* self = reinterpret_cast<const char*>(this);
    return at >= self + sizeof(clsRowData) && at < self + BlockBytes();
  }
  // A new field for the type letter, built at where (the heap when null).
  clsField* MakeField(char letter, const clsString& formula, void* where);
  // Destroys a field of this row, freeing it when it lives on the heap.
  void DropField(clsField* field);
  // Drops every field and the field list (count 0 first: a field's
  // destructor must not see half-dropped slots).
  void DropFields();
  // Room for n field pointers; false when memory cannot be had.
  bool ReserveFields(int n);
  // Appends a field pointer; -1 when the list cannot grow.
  int PushField(clsField* field);
  // Turns a laid-out list into pointers on the heap with room for at least
  // capacity of them, before the list changes shape; false when memory
  // cannot be had (the list is then as it was).
  bool Unpack(int capacity);
  // The arena's layout of the types for this row's block (see FieldSlots),
  // null when the row has no arena or its block cannot hold those fields.
  // With bare, the layout of bare values (each entry the value's offset
  // shifted up by 8 bits over its type letter), null when a type has none.
  const uint32_t* LayoutFor(const clsString& types, bool bare);

  // ----- Bare values (row_values.cpp) -----
  // Where the value at index lies, and its type letter.
  char* ValueAt(int index) const {
    char* list = const_cast<char*>(reinterpret_cast<const char*>(&fields_));
    // The values lie past the member in the row's block; the compiler, which
    // sees only the member, must not judge the writes by its size.
    asm("" : "+r"(list));
    return list + (fields_.layout[index] >> 8);
  }
  char LetterAt(int index) const { return static_cast<char>(fields_.layout[index] & 0xFF); }
  // Sets every bare value to what a new field of its kind holds.
  void ClearValues();
  // Gives back the texts' bytes of the bare values.
  void DropValues();
  // Turns the bare values into field objects on the heap, listed by pointers
  // with room for capacity of them; false when memory cannot be had (the
  // row is then as it was).
  bool Expand(int capacity);
  // Reads the bare values' file forms (the fields of the row record).
  void ReadValues(long long key, clsFile& file);
  // Calls change with a field made for the moment holding the value at
  // index, then keeps the field's value as the row's.
  template <class Change>
  void ChangeValue(int index, Change&& change);
  // The text's bytes of a bare text value: in the arena when short, else on
  // the heap; ReplaceText copies length bytes from text (which may lie in
  // the value's old bytes) and gives the old ones back; KeepText stores
  // value as the text at at, unless value still holds those very bytes.
  void ReplaceText(char* at, const char* text, int length);
  void KeepText(char* at, const clsString& value);
  char* NewText(int length);
  void FreeText(char* text, int length);

  // The fields: pointers to them (a list that keeps its capacity in the
  // word before its first pointer), or, when they all lie in the row's block
  // in the order of the table's types, the arena's layout of those types
  // (the offset of each field from this member, then the offset of the end
  // of the last), or the arena's layout of the bare values (see LayoutFor).
  // A laid-out row spends no room on pointers. The list owns nothing: a
  // field lives in the row's block or on the heap, and only the row knows
  // which (InBlock). shape_ tells which of the three it is.
  enum : uint8_t { kListed = 0, kLaidOut = 1, kCompact = 2 };
  struct FieldSlots {
    union {
      clsField** data = nullptr;
      const uint32_t* layout;
    };
  };
  bool LaidOut() const { return shape_ == kLaidOut; }
  bool Compact() const { return shape_ == kCompact; }
  // Whether index names a bare value of the row.
  bool HoldsBare(int index) const { return Compact() && index >= 0 && index < fieldCount_; }
  clsField* FieldAt(int index) const {
    if (!LaidOut()) return fields_.data[index];
    return reinterpret_cast<clsField*>(const_cast<char*>(reinterpret_cast<const char*>(&fields_)) +
                                       fields_.layout[index]);
  }
  clsField* FieldItem(int index) const {
    return index >= 0 && index < fieldCount_ ? FieldAt(index) : nullptr;
  }
  int ListCapacity() const {
    return fields_.data ? static_cast<int>(reinterpret_cast<intptr_t>(fields_.data[-1])) : 0;
  }
  // A list's words: the capacity, then the pointers.
  static size_t ListBytes(int capacity) { return sizeof(clsField*) * (static_cast<size_t>(capacity) + 1); }
  static clsField** StartList(void* words, int capacity) {
    auto** list = static_cast<clsField**>(words);
    list[0] = reinterpret_cast<clsField*>(static_cast<intptr_t>(capacity));
    return list + 1;
  }
  // Bytes of the row's block, in units of kBlockUnit: sizeof(clsRowData)
  // unless made by NewPacked.
  static constexpr size_t kBlockUnit = 8;
  size_t BlockBytes() const { return size_t{blockUnits_} * kBlockUnit; }

  // The row's own small members come first, so that they fill the base
  // row's tail padding: a row's own part is 56 bytes.
  uint8_t shape_ = kListed;
  uint16_t blockUnits_ = sizeof(clsRowData) / kBlockUnit;
  int32_t fieldCount_ = 0;
  FieldSlots fields_;

  // The references that stand for this row, an intrusive list through them.
  // The destructor tells each one that the row is gone, so no result is
  // left pointing at a deleted row, whoever deletes it (a table cleared or
  // filtered, rows merged with clearing, a table removed).
  friend class clsRowReference;
  clsRowReference* references_ = nullptr;
  // The arena the block came from; null for a block from the heap.
  clsRowArena* arena_ = nullptr;
};

}  // namespace orvante
