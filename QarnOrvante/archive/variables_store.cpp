// The archive's stored variables (ZSYSVARS) and substitutions (ZSYSSUBSTS),
// loaded into session parsers; and the formula capabilities of sessions.
#include "QarnOrvante/archive/archive.h"

namespace orvante {

void clsArchivio::SetFormulaCapabilities(uint32_t mask) {
  capabilities_ = mask;
  for (int i = 0; i < users_.Count(); ++i)
    if (clsUser* user = users_.GetItem(i)) user->SetCapabilities(mask);
}

bool clsArchivio::SetRemoteSession(int session) {
  clsUser* user = users_.GetItem(session);
  if (!user) return false;
  user->SetCapabilities(user->GetCapabilities() & ~clsParser::pcUntrusted);
  return true;
}

void clsArchivio::LoadVariablesInto(clsParser& parser) {
  static const struct {
    const char* name;
    const char* value;
  } kBuiltIn[] = {{"CR", "\r"}, {"LF", "\n"}, {"CRLF", "\r\n"}, {"TAB", "\t"}, {"NULL", ""}};
  for (const auto& v : kBuiltIn) parser.AddGlobalVariable(clsString(v.name), clsString(v.value));
  // Stored after the built-in ones, so a stored variable of the same name
  // wins. A missing table only fails the query.
  if (!FindRowSet(clsString("ZSYSVARS"))) return;
  const int q = SqlQuery(clsString("select * from ZSYSVARS order by Name"), 0, clsString());
  for (; q >= 0 && !SqlEof(q); SqlNext(q))
    parser.AddGlobalVariable(SqlGetTextFieldByName(q, clsString("Name"), -1),
                             SqlGetTextFieldByName(q, clsString("Value"), -1));
  SqlClose(q);
}

int clsArchivio::ListVariables(clsPCollection<clsVariabili>& out) const {
  out.Clear(/*deleteItems=*/false, /*keepArray=*/false);
  return current_ ? current_->ListVariables(out) : 0;
}

int clsArchivio::LoadVariables() {
  if (!current_) return 0;
  LoadVariablesInto(*current_);
  return 1;
}

int clsArchivio::LoadMacros() {
  if (!current_) return 0;
  if (!FindRowSet(clsString("ZSYSSUBSTS"))) return 1;
  const int q = SqlQuery(clsString("select * from ZSYSSUBSTS order by Order"), 0, clsString());
  for (; q >= 0 && !SqlEof(q); SqlNext(q))
    current_->AddMacro(SqlGetTextFieldByName(q, clsString("Macro"), -1),
                       SqlGetTextFieldByName(q, clsString("Value"), -1));
  SqlClose(q);
  return 1;
}

}  // namespace orvante
