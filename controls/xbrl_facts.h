// Reading an XBRL instance document for the sheet import: its contexts
// labelled by their place in period order ("i_1", "i_2", ... for instants,
// "d_1", ... for durations), and its facts of the "itcc-ci:" taxonomy as
// tab-separated sheet lines. Plain text in, plain lists out: no archive, no
// files (the parse reads no includes).
#pragma once

#include <string>

#include "QarnBase/strings.h"

struct clsXbrlFacts {
  // key = a context's "id", value = its label, in label order.
  qarnbase::clsStrings labels;
  // One line a fact: contextRef, name (capitals spaced), text, unitRef,
  // label, each followed by a TAB.
  qarnbase::clsCStrings lines;
};

// Fills facts from the document text, read whole: "" then. A document that
// is not well-formed XML (damaged, cut short) fills nothing and gives why,
// with the line where it breaks. Throws what the XML reader throws.
std::string ReadXbrlFacts(const qarnbase::clsString& xmlText, clsXbrlFacts& facts);
