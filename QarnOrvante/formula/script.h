// clsScriptQuery: one named query of a script run (clsParser::ExecuteScript).
//
// The script walks the read query row by row; copy, update, new and the set
// of a field write through a second opening of the same statement, the write
// query. Only a select is opened twice: any other statement runs once, as
// the read query. Destruction closes both.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"

namespace orvante {

class clsFormulaHost;

class clsScriptQuery {
 public:
  // Opens sql on archive; with withWrite (and a select) a second time.
  clsScriptQuery(clsFormulaHost* archive, const qarnbase::clsString& sql, bool withWrite);
  ~clsScriptQuery();
  clsScriptQuery(const clsScriptQuery&) = delete;
  clsScriptQuery& operator=(const clsScriptQuery&) = delete;

  clsFormulaHost* Archive;
  int32_t ReadQuery = -1;   // -1 when the statement failed
  int32_t WriteQuery = -1;  // -1 when not opened
};

}  // namespace orvante
