// Blank compaction of a text where it stands: clsString::CompactBlanks makes
// a copy, which a text of megabytes whose owner keeps only the compacted
// form need not pay for.
#pragma once

#include "QarnBase/string.h"

namespace qarnbase {

// As clsString::CompactBlanks, on text itself.
void CompactBlanksInPlace(clsString& text, bool afterPunctuation = false);

}  // namespace qarnbase
