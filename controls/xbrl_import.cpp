// TOrvanteSheet::ImportXBRL: an XBRL instance document read into the archive's variables and the shown sheet.
#include <cctype>
#include <exception>
#include <string>

#include "QarnBase/file.h"
#include "framework/utilitiescomuni.h"
#include "controls/orvante_sheet.h"
#include "controls/xbrl_facts.h"
#include "platform/text/text.h"

using qarnbase::clsString;

namespace {

// A document larger than this is refused before it is parsed: instance
// documents are a few megabytes at most, and the text is held several times
// (the caller's, the tree, the archive's own parse).
constexpr int kMaxXbrlBytes = 64 << 20;

// Hands the document to the archive's import through a private temporary
// file, removed afterwards.
bool ArchiveImport(TOrvanteArchive* archive, const clsString& xmlText) {
  const clsString path = TempFileName("xbrl", "xml", /*unique=*/false);
  clsString text = xmlText;
  if (path.IsEmpty() || !text.SaveToFile(path)) return false;
  bool done = false;
  try {
    done = archive->SheetImportXML(path);
  } catch (...) {
    qarnbase::clsFile::Remove(path);
    throw;
  }
  qarnbase::clsFile::Remove(path);
  return done;
}

// The merge makes a text that begins with "=" a formula. Every cell below
// row 1 now comes from the document, which is outside input: its texts stay
// values and are never computed.
void KeepFactsAsValues(TOrvanteArchive* archive, int sheetId) {
  const clsString formula("Formula");
  const int query = archive->SqlQuery(
      clsString("select * from ZSYST_CELLS where idSheet=") + std::to_string(sheetId).c_str() + " and Row>1",
      clsString());
  if (query < 0) return;
  for (archive->SqlFirst(query); !archive->SqlEof(query); archive->SqlNext(query)) {
    const clsString text = archive->SqlGetTextFieldByName(query, formula, -1);
    if (text.IsEmpty()) continue;
    archive->SqlSetTextFieldByName(query, clsString("Value"), text, -1);
    archive->SqlSetTextFieldByName(query, formula, clsString(), -1);
  }
  archive->SqlClose(query);
}

// The document's text in the system's 8-bit text. A document is UTF-8
// unless its declaration names another encoding; it is converted here once,
// so that neither the facts nor the archive's import keep UTF-8 bytes as
// two characters each ("Societ\xC3\xA0").
clsString SystemText(const clsString& xml) {
  const std::string text(xml.c_str(), xml.Length());
  std::string encoding = "utf-8";
  if (text.rfind("<?xml", 0) == 0) {
    const std::string declaration = text.substr(0, text.find("?>"));
    const size_t at = declaration.find("encoding=");
    if (at != std::string::npos && at + 10 < declaration.size()) {
      const char quote = declaration[at + 9];
      const size_t end = declaration.find(quote, at + 10);
      encoding = declaration.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10);
      for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (encoding != "utf-8" && encoding != "utf8") return xml;
  const std::string converted = qarntext::Utf8ToCp1252(text);
  return clsString(converted.c_str());
}

}  // namespace

bool TOrvanteSheet::ImportXBRL(clsString xmlText) {
  importFailure_.clear();
  TOrvanteDataSet* ds = DataSet();
  TOrvanteArchive* archive = ds ? ds->GetOrvanteArchive() : nullptr;
  if (!archive) {
    importFailure_ = "the sheet has no archive";
    return false;
  }
  if (xmlText.Length() > kMaxXbrlBytes) {
    importFailure_ = "the document is larger than " + std::to_string(kMaxXbrlBytes >> 20) + " MB";
    return false;
  }
  try {
    xmlText = SystemText(xmlText);
    // The whole document is read before the archive or the sheet changes:
    // one that cannot be read leaves both as they were.
    clsXbrlFacts document;
    importFailure_ = ReadXbrlFacts(xmlText, document);
    if (!importFailure_.empty()) return false;
    archive->ClearVariables();
    for (int i = 0; i < document.labels.Count(); ++i)
      if (const clsString* label = document.labels.GetItem(i))
        archive->AddVariable2(*label, document.labels.GetKeyText(i));
    // The archive binds the facts as variables and computes the reference
    // cells; it runs their formulas without capabilities.
    if (!ArchiveImport(archive, xmlText)) {
      importFailure_ = "the archive did not take the document";
      return false;
    }
    archive->SqlExecute(clsString("delete from ZSYST_CELLS where idSheet=") +
                        std::to_string(sheetId_).c_str() + " and Row>1");
    MergeSheetFromCSV(2, 1, document.lines, '\t', 0);
    KeepFactsAsValues(archive, sheetId_);
    return true;
  } catch (const std::exception& e) {
    importFailure_ = e.what();
    return false;
  }
}
