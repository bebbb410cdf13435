// clsRowReference: a row of a derived row set that stands for a clsRowData
// of the row set it derives from; clsMaster: the link of a detail query to
// its master query.
//
// A reference passes every row operation on to the referenced row. Field
// indexes go through the owner's column map first (clsRowOwner::
// GetSourceColumn), so a derived set can show its source's columns in
// another order or a subset of them; whole-row operations (records, text
// lines, field list changes) work in the referenced row's own field order.
// Flags and tag are the referenced row's. Changes made through a reference
// change the referenced row.
//
// A reference made by New lies in a block of its row set's arena, so that a
// result of a million rows costs a few allocations; either way a reference
// is deleted with delete, which gives its block back where it came from.
//
// The referenced row is not owned. When it is deleted while the reference
// lives, the reference is told and goes dead: it then reads as a deleted row
// without fields (getters give their defaults, setters and row operations
// change nothing and report failure), never as freed memory.
// Not thread-safe.
#pragma once

#include "QarnOrvante/record/row.h"

namespace orvante {

class clsRowReference : public clsRow {
 public:
  // Draws a new id from the owner like every row (the archive's counter
  // advances), then takes over row's id. Throws qarnbase::clsException
  // ("Error in clsRowReference") for a null row.
  clsRowReference(clsRowOwner* owner, clsRowData* row);
  // The referenced row is untouched.
  ~clsRowReference() override;
  // A reference as the constructor makes it, in a block taken from arena
  // (from the heap when arena is null). Throws as the constructor does, and
  // std::bad_alloc when no memory can be had.
  static clsRowReference* New(clsRowOwner* owner, clsRowData* row, clsRowArena* arena);
  // Destroys the reference and gives its block back to its arena or the heap.
  static void operator delete(clsRowReference* reference, std::destroying_delete_t);
  using clsRow::SetField;

  // The referenced row; null after Clear or once that row was deleted.
  clsRowData* GetReferencedRow() const { return row_; }

  clsField* GetField(int index) override;
  const clsField* ViewField(int index, clsFieldView& view) const override;
  // The referenced row's getters of the mapped column (its fast ones).
  clsString AsString(int index, int element = 0) const override;
  int AsInt(int index, int element = 0) const override;
  double AsDouble(int index, int element = 0) const override;
  clsField* GetField(const clsString& name) const override;
  // Drops the reference; the referenced row is not changed. Afterwards the
  // reference is dead (see above).
  void Clear() override;
  bool CopyFrom(const clsRow* source, int first, bool copyId) override;
  // On the referenced row, index mapped through the owner's column map.
  int SetFromFormula(clsRowOwner* rowSet, const clsString& name, char type, const clsString& formula,
                     bool addField, bool quoteCurrent, int index) override;
  bool IsModified() const override;
  void SetModified() override;
  void ClearModified() override;
  bool IsDeleted() const override;
  void SetDeleted() override;
  void Undelete() override;
  bool IsTemporary() const override;
  void SetTemporary() override;
  void ClearTemporary() override;
  clsRowOwner* GetRowSet() const override { return owner_; }
  clsRowOwner* GetSourceRowSet() const override;
  clsRowData* GetRowData() override;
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
  int GetFieldCount() const override;
  // The column count of the referenced row's row set (of the row itself
  // when it has none).
  int GetColCount() const override;
  int GetColWidth(int index) const override;
  int SetColWidth(int index, int width) override;
  int GetTag() const override;
  void SetTag(int tag) override;
  const char* FieldImageAddress(const char* image, int index, int count) const override;
  bool ReadOffsetImage(const char* image) override;
  int CreateFields(const clsTableInfo& info) override;
  bool TrimTextFields() override;
  bool ExchangeFields(int a, int b) override;
  bool MoveField(int from, int to) override;
  int GetTextSignature(int index) const override;
  // The referenced row's, found without reading it.
  void Prefetch(bool values) const override;

 private:
  // The referenced row's field index for one of this row's.
  int Map(int index) const;

  clsRowData* row_;
  // The arena the block came from; null for a block from the heap.
  clsRowArena* arena_ = nullptr;
  // Neighbours in the referenced row's list of references.
  clsRowReference* prevRef_ = nullptr;
  clsRowReference* nextRef_ = nullptr;
};

// A master source of a detail query: the detail query keeps the rows whose
// detail field equals the master field's integer value in the master
// query's current row.
class clsMaster {
 public:
  clsMaster() = default;
  clsMaster(int query, const clsString& masterField, const clsString& detailField)
      : MasterQuery(query), MasterField(masterField), DetailField(detailField) {}

  int32_t MasterQuery = -1;  // query index of the master; -1 for none
  clsString MasterField;
  clsString DetailField;
};

}  // namespace orvante
