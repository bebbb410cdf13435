// Damage in data from outside (a file, a packet): the one way its readers
// report it.
//
// A reader that meets bytes that cannot be right calls Corrupt (or a
// wrapper of it such as clsFile::Corrupt) at the very point it sees them,
// with the text the user is shown. The report keeps that text, the reader's
// place in the code and the position in the data, so a failed load or a
// dropped packet can say where it broke; the exception it throws carries the
// text unchanged as its what(). Readers that stop without throwing (a scan
// that resynchronises, a receipt that answers false) keep the same record.
#pragma once

#include <source_location>
#include <utility>

#include "QarnBase/exception.h"
#include "QarnBase/string.h"

namespace qarnbase {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Where std::source_location is missing (clang before 15 over libstdc++, the
// fuzzers' compiler), the same facts from the compiler's builtins.
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) {
    SourceLocation where;
    where.file_ = file;
    where.line_ = line;
    where.function_ = function;
    return where;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr const char* function_name() const { return function_; }
  constexpr unsigned line() const { return static_cast<unsigned>(line_); }

 private:
  const char* file_ = "";
  const char* function_ = "";
  int line_ = 0;
};
#endif

// One report of damage: what was wrong, where in the data, which reader saw
// it. Empty (Found() false, Offset -1) until a reader records one.
class clsDamage {
 public:
  clsDamage() = default;
  clsDamage(clsString reason, long long offset, SourceLocation where)
      : reason_(std::move(reason)), offset_(offset), where_(where), found_(true) {}

  bool Found() const { return found_; }
  // The text the reader gives the user; may be empty for a low-level report
  // (a varint too long) that a reader above names.
  const clsString& Reason() const { return reason_; }
  // Position in the data when the damage was seen; -1 when unknown.
  long long Offset() const { return offset_; }
  const SourceLocation& Where() const { return where_; }
  // "corrupt data at offset N (function, file:line)"; empty when none.
  clsString Text() const;
  // Keeps the first report: later ones are echoes of the same damage (a row
  // that fails after its varint did), though the first text a reader gives
  // names a report that had none. True when this one was recorded.
  bool Record(const clsDamage& report);
  void Clear() { *this = clsDamage(); }

 private:
  clsString reason_;
  long long offset_ = -1;
  SourceLocation where_;
  bool found_ = false;
};

// What a reader throws on damage: a clsException whose what() is the
// reader's text, with the report beside it.
class clsCorruptData : public clsException {
 public:
  explicit clsCorruptData(const clsDamage& damage)
      : clsException(damage.Reason().c_str() ? damage.Reason().c_str() : ""), damage_(damage) {}
  const clsDamage& Damage() const { return damage_; }

 private:
  clsDamage damage_;
};

// Reports damage met at offset of the data and throws clsCorruptData with
// reason as its message. When record is given, the report also goes there
// (first report kept), so the owner of the data still knows after the throw
// is caught.
[[noreturn]] void Corrupt(const char* reason, long long offset, clsDamage* record = nullptr,
                          SourceLocation where = SourceLocation::current());

}  // namespace qarnbase
