// Whether a text is a whole XML document, asked of libxml2.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <string>

#include "QarnBase/xml_well_formed.h"

namespace qarnbase {

std::string XmlWellFormedBreak(const clsString& text) {
  if (text.Length() <= 0) return "the document is not well-formed XML (it is empty)";
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return "not enough memory to read the document";
  // Only the structure is checked, whatever the declaration says of the
  // encoding: every byte reads as a character of ISO-8859-1. No file, no
  // network and no entity of a DTD is read.
  xmlDocPtr document = xmlCtxtReadMemory(context, text.c_str(), text.Length(), nullptr, "ISO-8859-1",
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string why;
  if (!document || !context->wellFormed) {
    why = "the document is not well-formed XML";
    const xmlError* error = xmlCtxtGetLastError(context);
    if (error && error->line > 0) {
      std::string message = error->message ? error->message : "";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      why += " (it breaks at line " + std::to_string(error->line) + (message.empty() ? "" : ": " + message) +
             ")";
    }
  }
  if (document) xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  return why;
}

}  // namespace qarnbase
