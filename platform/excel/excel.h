// A stand-in for the spreadsheet program's automation server: programs
// create "Excel.Application", open a workbook in it, take its active sheet,
// ask the sheet for a range and paste the clipboard's text into it, all
// through named calls on automation objects as they would on the real
// server. The workbook is an .xlsx file written with libxlsxwriter.
//
// What differs from the real server, because nothing here can read a
// workbook:
// - "Open" takes the name of a workbook to be made: the folder must exist,
//   the name must end in ".xlsx", and no file may have that name yet (an
//   existing workbook's contents could not be kept, so it is not
//   overwritten).
// - Every paste writes the workbook whole to its file (through a temporary
//   file renamed into place), as a user who pastes and saves would find it.
// - "Visible" is kept but shows nothing.
// - A cell's text longer than a workbook holds (32,767 characters) is cut to
//   that length rather than the paste refused; the workbook's "CutCells" (a
//   property of the stand-in alone) names the cells the last paste cut, as
//   "A1, C4", and is empty when none was.
//
// A pasted text is split into rows at line feeds (a carriage return before
// one is dropped) and into cells at tabs, from the range's top-left cell.
// A cell's text becomes a number when it reads as one with the user's
// decimal separator (thousands separators in their places allowed), a date
// when it reads as one by the user's date format, and stays text
// otherwise; an empty text leaves the cell empty.
//
// Failures raise EOleError, as a failed automation call does. GUI thread
// only (the clipboard).
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "platform/vcl/system.h"

namespace excel {

class EOleError : public vcl::Exception {
  using vcl::Exception::Exception;
};

enum TInvokeKind { ikMethod, ikPropertyGet, ikPropertySet };

// One named member of an automation object and the way it is called.
struct TAutoCommand {
  vcl::AnsiString name;
  TInvokeKind kind = ikMethod;
};

class TDispatch;

// An automation value: nothing, a boolean, a text or an object.
class TOleValue {
 public:
  TOleValue() = default;
  TOleValue(bool value) : value_(value) {}
  TOleValue(const vcl::AnsiString& value) : value_(value) {}
  TOleValue(const char* value) : value_(vcl::AnsiString(value)) {}
  TOleValue(std::shared_ptr<TDispatch> object) : value_(std::move(object)) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  // Raise EOleError "Type mismatch" for a value of another kind.
  bool AsBool() const;
  vcl::AnsiString AsText() const;
  TDispatch* AsObject() const;

 private:
  std::variant<std::monostate, bool, vcl::AnsiString, std::shared_ptr<TDispatch>> value_;
};

// An automation object: answers named calls.
class TDispatch {
 public:
  virtual ~TDispatch() = default;
  // Runs the member; names are compared without regard to case. Raises
  // EOleError "Unknown name" for a member the object does not have.
  virtual TOleValue Invoke(const TAutoCommand& command, const std::vector<TOleValue>& args,
                           unsigned lcid) = 0;
};

// Calls command on target (an object value). EOleError when target holds
// no object.
TOleValue Exec(const TOleValue& target, const TAutoCommand& command, const std::vector<TOleValue>& args = {},
               unsigned lcid = 0x0800);

// A new instance of the server registered under progId; only
// "Excel.Application" is. EOleError "Invalid class string" otherwise.
TOleValue CreateOleObject(const vcl::AnsiString& progId);

// Reads an A1 cell name ("B3", "AA10"; letters in either case) into a
// 0-based column and row; false for anything else or a cell outside the
// sheet (16384 columns, 1048576 rows).
bool ParseCellName(const vcl::AnsiString& name, int& column, int& row);

}  // namespace excel
