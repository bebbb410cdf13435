// clsParser: the formula language's parser and evaluator front end.
//
// Owns the evaluation states (one per nesting depth, reused), the formula
// macro list, the substitution list and the parser options, and points at
// the archive the formulas work on (through what formulas may ask of it,
// clsFormulaHost). A parser is the formula language's half of a user
// session: the archive's session (clsUser) is a parser, so sessions keep
// their macros, options and errors apart.
//
// Not thread-safe: the archive's callers serialise access.
#pragma once

#include <cstdint>

#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/formula/expression_state.h"
#include "QarnOrvante/formula/formula_host.h"
#include "QarnOrvante/formula/functions.h"
#include "QarnOrvante/formula/operand.h"
#include "QarnOrvante/formula/variables.h"

namespace orvante {

using qarnbase::clsPCollection;
using qarnbase::clsString;
using qarnbase::clsStrings;

// Told of each variable name a formula reads, before it is looked up: a
// sheet computation computes first a cell that a formula names by a text it
// made while running.
class clsVariableReads {
 public:
  virtual void Reading(const clsString& name) = 0;

 protected:
  ~clsVariableReads() = default;
};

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
    peFunction = 14,
    peMissingParameter = 16,
    peMissingQuote = 17,
    peMacro = 18,
    peLastErrorCode = 25,
  };
  // The message of an error code; "Generic error" for a code outside 0..25.
  static const char* ErrorMessage(int code);

  // The deepest nesting of evaluation states.
  static constexpr int kMaxDepth = 64;

  // archive may be null. One evaluation state (depth 0) exists afterwards,
  // two variable levels, and the option FT_FIELD is "@0".
  explicit clsParser(clsFormulaHost* archive);
  clsParser(const clsParser&) = delete;
  clsParser& operator=(const clsParser&) = delete;
  virtual ~clsParser();

  clsFormulaHost* GetArchive() const { return Archive; }

  // ----- Evaluation -----
  // Evaluates formula in the current state (a fresh state when the current
  // one is in use by an evaluation under way). 0 and the result text on
  // success; otherwise the error code (result empty), or -1 for a failure
  // outside the evaluation step. With substitute, a result equal to a
  // substitution key becomes its text.
  int Compute(const clsString& formula, clsString& result, bool substitute);
  // The failure Compute raises, and returns -1 for, when result is the very
  // text formula (the formula is left as it was).
  static constexpr const char* kResultOverwritesFormula =
      "clsParser::Compute: Return value overwrites formula!";
  // Compute, inside a state of its own with newState.
  int Solve(const clsString& formula, clsString& result, bool substitute, bool newState);
  // The result of Solve; empty when it fails.
  clsString SolveText(const clsString& formula, bool substitute, bool newState);
  // The evaluation step: applies one entry to the current state's operand
  // stack. 0, or the error code it also stored in the state.
  int ApplyEntry(clsStack& stack, const clsEntry& entry, bool substitute);

  // ----- Evaluation states -----
  // Depth + 1: the state of that depth is reused when it exists, else a new
  // empty one is made; it becomes current. Returns the new depth, or -1
  // (nothing changed) at the nesting limit or when no state can be made.
  int PushState();
  // Depth - 1 while the depth is above 0; returns the depth.
  int PopState();
  int GetDepth() const { return Depth; }
  // Checks (QARN_DCHECK) the states: the depth inside the limit and the
  // states made, the current state the one of that depth, every operand
  // stack within its slots, and no state above the depth still busy (an
  // evaluation that ended gave its state back).
  void CheckInvariants() const;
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

  // ----- Variable levels -----
  // A new empty level on top; true.
  bool PushVariables();
  // Deletes the top level; false at level 0.
  bool PopVariables();
  // Back to two empty levels, 0 (the stored variables) and 1, current;
  // then the archive defines the built-in and stored variables in level 0.
  bool ClearVariables();
  int GetLevel() const { return Level; }
  clsVariabili* GetVariables(int level) const { return Levels.GetItem(level); }
  // A text variable in level 0; its position there.
  int AddGlobalVariable(const clsString& name, const clsString& text);
  // "name=value" into the current level as text; "?name=formula" stores the
  // formula's result (empty when it fails). False for an empty name.
  bool AddVariable(const clsString& item);
  int AddVariables(const qarnbase::clsCStrings& items);
  // Clears (and unbinds) the current level, then AddVariable of each item.
  int SetVariables(const clsStrings& items);
  // The value as it is, into the current level; false for an empty name.
  bool AddVariable2(const clsString& name, const clsOperando& value);
  // Runs "select * from " + table on the archive and passes "Nome=Valore" of
  // each row, in the order the query delivers them, to AddVariable (so a name
  // written "?name" stores its formula's result). Always 1; nothing happens
  // without an archive or when the query fails.
  int SetConstantsFromTable(const clsString& table);
  // Binds the current level to a table's current row.
  void SetVariablesRow(clsFormulaTable* table, int row);
  // The levels, bottom first, lent to out (which must not own them).
  int ListVariables(clsPCollection<clsVariabili>& out) const;
  // The level holding name (current level first) and its index there; null
  // when no level has it. "$T.$F" is looked for as "$T.F".
  clsVariabili* FindVariable(const clsString& name, int& index) const;
  bool GetVariable(const clsString& name, clsOperando& value) const;
  // Told of every GetVariable (the name as looked for); not owned, null for
  // none.
  void SetVariableReads(clsVariableReads* reads) { Reads = reads; }

  // ----- What formulas may reach outside the archive -----
  // Capability bits. A formula of an archive that was not created here, or
  // of a remote session, is untrusted: whoever evaluates it clears the bits
  // it must not use.
  enum : uint32_t {
    pcReadFiles = 1u,  // FTEXT
    pcWriteRows = 2u,  // the script statements copy, update, new and set of a field
    pcScripts = 4u,    // FSCRIPT
    pcMacros = 8u,     // FMACRO, FMACROGET, FMACROADD, FMACRODEL, FMACROCLEAR, FEXECUTE
    // The login table ZSYSUSERS and the ODBC table ZSYSODBC through
    // statements and formulas (the login operations reach ZSYSUSERS anyway)
    pcSecretTables = 16u,
    // what an untrusted formula loses
    pcUntrusted = pcReadFiles | pcWriteRows | pcScripts | pcMacros | pcSecretTables,
    pcAll = 0xFFFFFFFFu,
  };
  bool Can(uint32_t bits) const { return (Capabilities & bits) == bits; }
  uint32_t GetCapabilities() const { return Capabilities; }
  void SetCapabilities(uint32_t mask) { Capabilities = mask; }
  // The folder below which FTEXT reads files; empty (the default) lets it
  // read none.
  const clsString& GetFileBase() const { return FileBase; }
  void SetFileBase(const clsString& folder) { FileBase = folder; }

  // ----- Budget of nested work -----
  // Macros, executed texts, scripts and searches can call themselves or
  // loop without end. Every evaluation nested in another and every script
  // statement spends one unit of the budget of the outermost run under way
  // (an evaluation or a script run from outside); once it is spent, every
  // further step fails until that run ends, and the next outermost run
  // starts afresh.
  //
  // Bytes count too, so that a short formula cannot spend minutes or
  // gigabytes within its units: a text an operator builds spends one unit
  // per kBuiltBytesPerUnit of its length, and a nested evaluation one more
  // unit per kNestedBytesPerUnit of its formula, which it copies and holds
  // while it runs.
  static constexpr int64_t kDefaultWorkBudget = 1000000;
  static constexpr int64_t kBuiltBytesPerUnit = 1024;
  static constexpr int64_t kNestedBytesPerUnit = 64;
  void SetWorkBudget(int64_t units) { WorkBudget = units; }
  int64_t GetWorkBudget() const { return WorkBudget; }
  // Takes that many units; false once the budget is spent (it stays spent).
  bool SpendWork(int64_t units = 1);
  bool WorkSpent() const { return WorkLeft < 0; }
  // Marks the budget spent: a nesting limit was met.
  void SpendAllWork() { WorkLeft = -1; }
  // True while an evaluation or a script of this parser is under way.
  bool IsRunning() const { return Running > 0; }
  // Marks a run under way for its lifetime; the outermost refills the
  // budget.
  class clsRunScope {
   public:
    explicit clsRunScope(clsParser& parser) : parser_(parser) {
      if (parser_.Running++ == 0) parser_.WorkLeft = parser_.WorkBudget;
    }
    ~clsRunScope() { --parser_.Running; }
    clsRunScope(const clsRunScope&) = delete;
    clsRunScope& operator=(const clsRunScope&) = delete;

   private:
    clsParser& parser_;
  };

  // ----- Scripts (script.cpp) -----
  // Runs the script lines in this parser's session on its archive,
  // appending output lines to output (never cleared). The return value of
  // the last formula a statement evaluated, 0 when none; error 18 when the
  // work budget ran out.
  int ExecuteScript(const clsStrings& lines, clsStrings& output);

  bool GetSmartExpression() const { return SmartExpression; }
  void SetSmartExpression(bool on) { SmartExpression = on; }
  uint8_t DecimalComma = 0;

 protected:
  // Two empty variable levels, nothing loaded.
  void ResetLevels();
  // Compute in the current state, which is free.
  int ComputeHere(const clsString& formula, clsString& result, bool substitute);
  // The arithmetic, comparison, pattern and bitwise operators.
  int ApplyOperator(clsStack& stack, const clsEntry& entry);
  // A function or word operator (codes from 257).
  int ApplyFunction(clsStack& stack, const clsEntry& entry, bool substitute);

  int32_t Depth = -1;
  clsExpressionState* State = nullptr;
  clsPCollection<clsExpressionState> States{1};
  clsFormulaHost* Archive;
  clsStrings Macros;
  clsStrings Substitutions;
  int32_t Level = -1;
  clsVariableReads* Reads = nullptr;
  clsPCollection<clsVariabili> Levels{1};
  clsString FtField{"@0"};
  clsStrings Options;
  bool SmartExpression = false;
  uint32_t Capabilities = pcAll;
  clsString FileBase;
  int64_t WorkBudget = kDefaultWorkBudget;
  int64_t WorkLeft = kDefaultWorkBudget;
  int32_t Running = 0;
};

}  // namespace orvante
