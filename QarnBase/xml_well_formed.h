// Whether a text is a whole XML document. The library's reader (clsXML)
// reads as far as it can and keeps what it read; an import that must take
// a document whole or not at all asks this first.
#pragma once

#include <string>

#include "QarnBase/string.h"

namespace qarnbase {

// "" when text is a whole, well-formed XML document; else why not, with the
// line where it breaks ("the document is not well-formed XML (it breaks at
// line 3: ...)"). Reads no file and no DTD.
std::string XmlWellFormedBreak(const clsString& text);

}  // namespace qarnbase
