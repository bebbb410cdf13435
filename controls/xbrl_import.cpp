// TOrvanteSheet::ImportXBRL: an XBRL instance document read into the archive's variables and the shown sheet.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "QarnBase/file.h"
#include "QarnBase/xml.h"
#include "app/utilitiescomuni.h"
#include "controls/orvante_sheet.h"

using qarnbase::clsString;
using qarnbase::clsXML;

namespace {

// A document larger than this is refused before it is parsed: instance
// documents are a few megabytes at most, and the text is held three times
// (the caller's, the tree, the archive's own parse).
constexpr int kMaxXbrlBytes = 64 << 20;

const char kFactPrefix[] = "itcc-ci:";
constexpr int kFactPrefixLength = sizeof(kFactPrefix) - 1;

// Every element below node (node included), depth first in document order,
// for which take answers true.
template <class Take>
void Collect(clsXML* node, std::vector<clsXML*>& out, Take&& take) {
  if (!node) return;
  if (take(*node)) out.push_back(node);
  for (int i = 0; i < node->ChildCount(); ++i) Collect(node->GetChildAt(i), out, take);
}

bool StartsWithNoCase(const clsString& text, const char* prefix, int length) {
  if (text.Length() < length) return false;
  for (int i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(text.c_str()[i])) != prefix[i]) return false;
  return true;
}

// "CapitaleSociale" -> "Capitale Sociale": a blank before every capital but
// a first character.
clsString SpacedName(const clsString& name) {
  std::string out;
  const char* text = name.c_str();
  for (int i = 0; i < name.Length(); ++i) {
    if (i > 0 && text[i] >= 'A' && text[i] <= 'Z') out += ' ';
    out += text[i];
  }
  return clsString(out.c_str());
}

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

}  // namespace

bool TOrvanteSheet::ImportXBRL(clsString xmlText) {
  TOrvanteDataSet* ds = DataSet();
  TOrvanteArchive* archive = ds ? ds->GetOrvanteArchive() : nullptr;
  if (!archive || xmlText.Length() > kMaxXbrlBytes) return false;
  try {
    archive->ClearVariables();
    // No include folder: a document from elsewhere reads no file.
    clsXML document(xmlText, nullptr, clsString());

    std::vector<clsXML*> contexts;
    Collect(&document, contexts, [](const clsXML& node) { return node.GetName().Compare("context") == 0; });
    struct Keyed {
      clsString key;
      clsXML* node;
    };
    std::vector<Keyed> sorted;
    for (clsXML* node : contexts)
      sorted.push_back({clsString("|") + node->GetValue(clsString("period/instant")) + "|" +
                            node->GetValue(clsString("period/startDate")),
                        node});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key.Compare(b.key) < 0; });

    qarnbase::clsStrings labels;
    int instants = 0, durations = 0;
    for (const Keyed& entry : sorted) {
      const bool instant = !entry.node->GetValue(clsString("period/instant")).IsEmpty();
      const clsString label = instant ? clsString("i_") + std::to_string(++instants).c_str()
                                      : clsString("d_") + std::to_string(++durations).c_str();
      const clsString id = entry.node->GetAttribute(clsString("id"));
      archive->AddVariable2(label, id);
      labels.AddValue(id, label);
    }

    // The archive binds the facts as variables and computes the reference
    // cells; it runs their formulas without capabilities.
    ArchiveImport(archive, xmlText);
    archive->SqlExecute(clsString("delete from ZSYST_CELLS where idSheet=") +
                        std::to_string(sheetId_).c_str() + " and Row>1");

    std::vector<clsXML*> facts;
    Collect(&document, facts, [](const clsXML& node) {
      const clsString name = node.GetName(/*withPrefix=*/true);
      const int kind = node.GetKind();
      const bool element = kind == clsXML::xkElement || kind == clsXML::xkEmpty || kind == clsXML::xkText;
      return element && StartsWithNoCase(name, kFactPrefix, kFactPrefixLength);
    });
    qarnbase::clsCStrings lines;
    for (clsXML* fact : facts) {
      const clsString full = fact->GetName(/*withPrefix=*/true);
      const clsString name = SpacedName(full.Mid(kFactPrefixLength));
      const clsString contextRef = fact->GetAttribute(clsString("contextRef"));
      const clsString tab("\t");
      lines.AddCopy(contextRef + tab + name + tab + fact->GetText() + tab +
                    fact->GetAttribute(clsString("unitRef")) + tab + labels.GetValue(contextRef) + tab);
    }
    MergeSheetFromCSV(2, 1, lines, '\t', 0);
    KeepFactsAsValues(archive, sheetId_);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
