// clsBlobWritable and clsBlobID: the identifier of the binary object that
// belongs to a row.
//
// clsBlobWritable is the small interface of objects that can clear
// themselves, report their stored size and write and read themselves to and
// from a binary file. clsBlobID is the 8-byte identifier every row carries:
// 0 when empty, stored as its 8 bytes little-endian with no tag or length.
// Plain values: not thread-safe.
#pragma once

#include <cstdint>

#include "QarnBase/file.h"

namespace orvante {

class clsBlobWritable {
 public:
  virtual ~clsBlobWritable() = default;
  virtual void Clear() = 0;
  // Bytes of the file form.
  virtual long long GetSize() const = 0;
  virtual bool Read(qarnbase::clsFile& file) = 0;
  virtual bool Write(qarnbase::clsFile& file) = 0;
};

class clsBlobID : public clsBlobWritable {
 public:
  clsBlobID() = default;
  explicit clsBlobID(uint64_t value) : value_(value) {}
  ~clsBlobID() override = default;

  // Value 0.
  void Clear() override { value_ = 0; }
  // Always 8.
  long long GetSize() const override { return 8; }
  // Reads 8 bytes at the file's position; true when all 8 were read,
  // otherwise the value becomes 0. False without reading when no file is open.
  bool Read(qarnbase::clsFile& file) override;
  // Writes the 8 bytes; true when the file shows no error afterwards. False
  // without writing when no file is open.
  bool Write(qarnbase::clsFile& file) override;

  uint64_t GetValue() const { return value_; }
  void SetValue(uint64_t value) { value_ = value; }

 private:
  uint64_t value_ = 0;
};

}  // namespace orvante
