// The language of the window layer's own texts: button captions, the common
// dialogs' titles and labels, their questions and warnings, the grid's
// question before a delete. A program shows them in the language of its
// own texts, so that one box never speaks two. Italian unless the program
// says otherwise at its start, before its first window; GUI thread only.
#pragma once

#include <string>
#include <string_view>

namespace vcl {

enum class TLanguage { kItalian, kEnglish };

void SetLanguage(TLanguage language);
TLanguage Language();

// A text of the window layer, written here in Italian (Windows-1252), in
// the program's language; one the table does not know is given as written.
const char* PlatformText(const char* italian);

// A message for the person, in the program's language. The library words
// its own frames in English where it speaks English and passes on the
// reasons of the system (errno texts), the network library ("libcurl N:
// ..."), the database, the web ("HTTP 404") and the engine as they come;
// this is the one place that turns them into Italian for an Italian
// program: the usual reasons are translated, an unusual one keeps its code
// beside a translated frame ("errore di sistema 121"). An English program
// gets the text as it was. Windows-1252 in and out; any thread.
std::string SaidText(std::string_view message);

// The system's reason for an error number (errno) in the program's
// language, as SaidText says it inside a message (not capitalised).
std::string SystemReason(int error);

// A failure told on standard error by a program run from a terminal:
// "program: message", the message as SaidText gives it, in UTF-8.
void TellTerminal(const char* program, std::string_view message);

}  // namespace vcl
