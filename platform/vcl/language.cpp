// The window layer's own texts in English, keyed by their Italian.
#include "platform/vcl/language.h"

#include <cstring>

namespace vcl {

namespace {

// Holds the language chosen for the window layer's texts and translates them through a fixed
// table. Captions are written in Italian and double as the keys, so Italian needs no lookup at
// all, while English scans the table on each call. The setting is a plain global without locking,
// and a text already fetched does not change when the language does.
TLanguage g_language = TLanguage::kItalian;

struct TPair {
  const char* italian;
  const char* english;
};

// Keys match byte for byte, accelerator mark and punctuation included, which is why "Apri" and
// "&Apri" each have a row. Accented letters are Windows-1252 escapes such as \xEC, so a caller
// must pass the same bytes.
constexpr TPair kTexts[] = {
    {"Annulla", "Cancel"},
    {"Riga", "Row"},
    {"&S\xEC", "&Yes"},
    {"&Interrompi", "&Abort"},
    {"Interrompi", "Abort"},
    {"&Riprova", "&Retry"},
    {"&Ignora", "&Ignore"},
    {"&Tutti", "&All"},
    {"N&o a tutti", "N&o to All"},
    {"S\xEC a t&utti", "Yes to &All"},
    {"&Aiuto", "&Help"},
    {"&Chiudi", "&Close"},
    {"Sfoglia per cartelle", "Browse for Folder"},
    {"Salva con nome", "Save As"},
    {"Apri", "Open"},
    {"&Salva", "&Save"},
    {"&Apri", "&Open"},
    {"Cartella:", "Folder:"},
    {"Cerca in:", "Look in:"},
    {"Scelta:", "Folder name:"},
    {"Nome file:", "File name:"},
    {"Tipo file:", "Files of type:"},
    {"Tutti i file", "All files"},
    {"Impossibile aprire la cartella.", "The folder cannot be opened."},
    {"Percorso non trovato.", "Path not found."},
    {"Percorso non trovato.\nVerificare che il percorso sia corretto.",
     "Path not found.\nCheck that the path is right."},
    {"File non trovato.\nVerificare che il nome del file sia corretto.",
     "File not found.\nCheck that the file name is right."},
    {" esiste gi\xE0.\nSostituirlo?", " already exists.\nDo you want to replace it?"},
    {"Carattere", "Font"},
    {"Carattere:", "Font:"},
    {"Stile:", "Font style:"},
    {"Dimensione:", "Size:"},
    {"Esempio:", "Sample:"},
    {"Normale", "Regular"},
    {"Corsivo", "Italic"},
    {"Grassetto", "Bold"},
    {"Grassetto corsivo", "Bold Italic"},
    {"La dimensione deve essere un numero tra 1 e 1638.", "The size must be a number from 1 to 1638."},
    {"Eliminare il record?", "Delete record?"},
};

}  // namespace

void SetLanguage(TLanguage language) { g_language = language; }

TLanguage Language() { return g_language; }

// The result is either a literal from the table or the caller's own pointer, so it must not be
// freed and may live only as long as the argument.
const char* PlatformText(const char* italian) {
  if (g_language == TLanguage::kItalian) return italian;
  for (const TPair& p : kTexts)
    if (std::strcmp(p.italian, italian) == 0) return p.english;
  return italian;
}

}  // namespace vcl
