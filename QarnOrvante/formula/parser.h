// clsParser: the formula language's parser and evaluator front end.
//
// Owns the evaluation states (one per nesting depth, reused), the formula
// macro list, the substitution list, the parser options and the archive
// pointer the formulas work on. Each user session of an archive is a parser
// (clsUser), so sessions keep their macros, options and errors apart.
//
// Not thread-safe: the archive's callers serialise access.
#pragma once

#include <cstdint>

#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/formula/expression_state.h"
#include "QarnOrvante/formula/functions.h"

namespace orvante {

using qarnbase::clsPCollection;
using qarnbase::clsString;
using qarnbase::clsStrings;

class clsArchivio;

class clsParser {
 public:
  // Error codes shared by the parser and the evaluation step.
  enum : int32_t {
    peOk = 0,
    peGeneric = 1,
    peParser = 2,
    peUnknownFunction = 3,
    peUnknownVariable = 4,
    peParentheses = 5,
    peMissingOperator = 6,
    peArchiveClosed = 7,
    peParameters = 8,
    peLastErrorCode = 25,
  };
  // The message of an error code; "Generic error" for a code outside 0..25.
  static const char* ErrorMessage(int code);

  // archive may be null. One evaluation state (depth 0) exists afterwards,
  // and the option FT_FIELD is "@0".
  explicit clsParser(clsArchivio* archive);
  clsParser(const clsParser&) = delete;
  clsParser& operator=(const clsParser&) = delete;
  virtual ~clsParser();

  clsArchivio* GetArchive() const { return Archive; }

  // ----- Evaluation states -----
  // Depth + 1: the state of that depth is reused when it exists, else a new
  // empty one is made; it becomes current. Returns the new depth.
  int PushState();
  // Depth - 1 while the depth is above 0; returns the depth.
  int PopState();
  int GetDepth() const { return Depth; }
  clsExpressionState& GetState() { return *State; }
  const clsExpressionState& GetState() const { return *State; }

  // ----- Errors of the current state -----
  // Sets Error and ErrorPosition; returns code.
  int SetError(int code, int position);
  // Sets Error only; returns code.
  int SetErrorCode(int code);
  // The current state's Error; text receives its message, followed (for a
  // code other than 0) by ": " and the formula from the error position on.
  int GetError(clsString& text) const;

  // ----- Functions -----
  // The code of a function name (letter case ignored); -1 when unknown.
  int32_t FindFunction(const char* name) const { return FindFunctionCode(name); }

  // ----- Options, macros, substitutions -----
  // Replaces or adds the pair, keeping the list sorted by name; FT_FIELD also
  // becomes FtField.
  void SetOption(const clsString& name, const clsString& value);
  // The option's value; empty when absent.
  clsString GetOption(const clsString& name) const { return Options.GetValue(name); }
  const clsString& GetFtField() const { return FtField; }
  // Appends a substitution (duplicate keys stay; the first match wins);
  // returns its index.
  int AddMacro(const clsString& name, const clsString& value);
  const clsStrings& GetSubstitutions() const { return Substitutions; }
  // Replace-or-add, remove and clear on the formula macro list.
  int SetMacro(const clsString& name, const clsString& value);
  bool RemoveMacro(const clsString& name);
  void ClearMacros() { Macros.Clear(true); }
  const clsStrings& GetMacros() const { return Macros; }

  bool GetSmartExpression() const { return SmartExpression; }
  void SetSmartExpression(bool on) { SmartExpression = on; }
  uint8_t DecimalComma = 0;

 protected:
  int32_t Depth = -1;
  clsExpressionState* State = nullptr;
  clsPCollection<clsExpressionState> States{1};
  clsArchivio* Archive;
  clsStrings Macros;
  clsStrings Substitutions;
  clsString FtField{"@0"};
  clsStrings Options;
  bool SmartExpression = false;
};

}  // namespace orvante
