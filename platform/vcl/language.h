// The language of the window layer's own texts: button captions, the common
// dialogs' titles and labels, their questions and warnings, the grid's
// question before a delete. A program shows them in the language of its
// own texts, so that one box never speaks two. Italian unless the program
// says otherwise at its start, before its first window; GUI thread only.
#pragma once

namespace vcl {

enum class TLanguage { kItalian, kEnglish };

void SetLanguage(TLanguage language);
TLanguage Language();

// A text of the window layer, written here in Italian (Windows-1252), in
// the program's language; one the table does not know is given as written.
const char* PlatformText(const char* italian);

}  // namespace vcl
