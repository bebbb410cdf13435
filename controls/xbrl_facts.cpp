// XBRL instance documents read into context labels and fact lines for the sheet import.
#include "controls/xbrl_facts.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "QarnBase/xml.h"
#include "QarnBase/xml_well_formed.h"

using qarnbase::clsString;
using qarnbase::clsXML;

namespace {

const char kFactPrefix[] = "itcc-ci:";
constexpr int kFactPrefixLength = sizeof(kFactPrefix) - 1;

// Every node below node (node included), depth first in document order, for
// which take answers true. Depth is the XML reader's to bound.
template <class Take>
void Collect(clsXML* node, std::vector<clsXML*>& out, Take&& take) {
  if (!node) return;
  if (take(*node)) out.push_back(node);
  for (int i = 0; i < node->ChildCount(); ++i) Collect(node->GetChildAt(i), out, take);
}

bool IsElement(const clsXML& node) {
  const int kind = node.GetKind();
  return kind == clsXML::xkElement || kind == clsXML::xkEmpty || kind == clsXML::xkText;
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

}  // namespace

std::string ReadXbrlFacts(const clsString& xmlText, clsXbrlFacts& facts) {
  // Whole, or not at all: the library's reader would keep what it read of
  // a document cut short.
  if (std::string broken = qarnbase::XmlWellFormedBreak(xmlText); !broken.empty()) return broken;
  // No include folder: a document from elsewhere reads no file.
  clsXML document;
  if (document.Parse(xmlText, clsString()) != -1) return "the document is not well-formed XML";

  std::vector<clsXML*> contexts;
  Collect(&document, contexts,
          [](const clsXML& node) { return IsElement(node) && node.GetName().Compare("context") == 0; });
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
  int instants = 0, durations = 0;
  for (const Keyed& entry : sorted) {
    const bool instant = !entry.node->GetValue(clsString("period/instant")).IsEmpty();
    const clsString label = instant ? clsString("i_") + std::to_string(++instants).c_str()
                                    : clsString("d_") + std::to_string(++durations).c_str();
    facts.labels.AddValue(entry.node->GetAttribute(clsString("id")), label);
  }

  std::vector<clsXML*> found;
  Collect(&document, found, [](const clsXML& node) {
    return IsElement(node) &&
           StartsWithNoCase(node.GetName(/*withPrefix=*/true), kFactPrefix, kFactPrefixLength);
  });
  const clsString tab("\t");
  for (clsXML* fact : found) {
    const clsString contextRef = fact->GetAttribute(clsString("contextRef"));
    const clsString name = SpacedName(fact->GetName(/*withPrefix=*/true).Mid(kFactPrefixLength));
    facts.lines.AddCopy(contextRef + tab + name + tab + fact->GetText() + tab +
                        fact->GetAttribute(clsString("unitRef")) + tab + facts.labels.GetValue(contextRef) +
                        tab);
  }
  return "";
}
