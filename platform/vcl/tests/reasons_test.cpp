// The reasons of the system, the network library, the web and the database,
// as a message gives them, in the program's language.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/language.h"
#include "platform/vcl/tests/one_language.h"

namespace vcl {
namespace {

// strerrordesc_np is glibc's description of an errno code, always in English whatever the locale,
// so the expected inputs do not shift with the machine's settings as strerror's could. It returns
// a null pointer for a code glibc does not know, and a std::string cannot be built from that: pass
// only known codes. The row for code 524 spells its text out for this reason.
std::string Errno(int code) { return strerrordesc_np(code); }

// A reason in English and how a person is told it.
struct Said {
  // `english` is what goes into SaidText and `italian` is the exact result, byte for byte. Both
  // are std::string because many rows are joined at run time with Errno().
  std::string english, italian;
};

// The reason is said as expected, with no English word and no function
// name left in it.
void ExpectSaidInWords(const Said& c) {
  // The checks below fail at lines in this helper, the same for each row of a table; the trace
  // adds the English reason, which tells the rows apart.
  SCOPED_TRACE(c.english);
  // SaidText takes no language: it follows the one set with SetLanguage, and the expectations here
  // hold only while that is Italian.
  const std::string said = SaidText(c.english);
  EXPECT_EQ(said, c.italian);
  // Since `said` should equal c.italian, this check and the next also test the table itself: a row
  // whose expected text still holds an English word fails even when SaidText returns just that
  // text. Comparing with "" rather than testing for emptiness makes a failure print the word
  // found.
  EXPECT_EQ(test::EnglishWordIn(said), "");
  // A name in brackets at the end may stay: the row for SaveAs in the table of raised texts
  // expects "(SaveAs)" and has to pass here too.
  EXPECT_FALSE(test::NamesAFunction(said));
}

// A known reason is put in words and an unknown one is reduced to its number, its English text
// dropped: "libcurl 6: Could not resolve host" becomes "indirizzo sconosciuto", while "libcurl 99:
// Some rare failure" becomes "errore 99 della rete". HTTP lies between the two: 404 gets "(non
// trovato)" after the number, 418 gets the number alone.
TEST(Reasons, UsualReasonsAreTranslatedAndUnusualOnesKeepTheirCode) {
  // Accented letters are single Latin-1 bytes written as hex escapes (\xE8 is è). An escape
  // swallows every hex digit after it, so one followed by a letter from a to f needs the literal
  // split there. Frames that are already Italian, such as "Non riesco a scaricare", must come back
  // unchanged around the translated reason. The EREMOTEIO row expects 121 although its input holds
  // no number: the code has to be found again from the description, and 121 is its usual value on
  // Linux.
  const Said cases[] = {
      {"Impossibile scrivere il diagramma /proc/d.txt: " + Errno(ENOENT),
       "Impossibile scrivere il diagramma /proc/d.txt: file o cartella inesistente"},
      {"Cannot create the PDF file \"/r/p.pdf\": " + Errno(EACCES),
       "Non riesco a creare il file PDF \"/r/p.pdf\": permesso negato"},
      {"Cannot write the PDF file \"p.pdf\": " + Errno(ENOSPC),
       "Non riesco a scrivere il file PDF \"p.pdf\": spazio esaurito sul disco"},
      {"No printer is available: the print server 127.0.0.1:9 cannot be reached (" + Errno(ECONNREFUSED) +
           ")",
       "Nessuna stampante disponibile: il server di stampa 127.0.0.1:9 non risponde (connessione rifiutata)"},
      {"The file-backed sound input cannot be used: Cannot open /m.wav: " + Errno(ENOENT),
       "L'ingresso audio da file non si pu\xF2 usare: non riesco ad aprire /m.wav: file o cartella "
       "inesistente"},
      {"Non riesco a scaricare http://h/x.php: libcurl 6: Could not resolve host: sito.inesistente",
       "Non riesco a scaricare http://h/x.php: indirizzo sconosciuto: sito.inesistente"},
      {"Non riesco a scaricare http://127.0.0.1:9/x: libcurl 7: Failed to connect to 127.0.0.1 port 9 after "
       "0 ms: "
       "Couldn't connect to server",
       "Non riesco a scaricare http://127.0.0.1:9/x: non riesco a collegarmi a 127.0.0.1 sulla porta 9"},
      {"Non riesco a scaricare http://h/d.php: HTTP 404",
       "Non riesco a scaricare http://h/d.php: il server risponde 404 (non trovato)"},
      {"http://h/d.php: HTTP 418", "http://h/d.php: il server risponde 418"},
      {"http://h/d.php: cancelled", "http://h/d.php: annullato"},
      {"UNIQUE constraint failed: node.name", "Valore gi\xE0 presente in node.name (deve essere unico)"},
      {"'ieri' is not a valid date.", "'ieri' non \xE8 una data valida."},
      // The archive engine's, inside the lesson program's frames.
      {"La registrazione /l/R.dat.recording non si pu\xF2 leggere (ARCHIVE TOO OLD!).",
       "La registrazione /l/R.dat.recording non si pu\xF2 leggere (archivio di un formato troppo vecchio)."},
      {"\xC8 danneggiata (a damaged change block): se ne possono leggere 4 righe",
       "\xC8 danneggiata (un blocco di modifiche danneggiato): se ne possono leggere 4 righe"},
      {"(a change block cut short)", "(un blocco di modifiche interrotto)"},
      {"(registration failed)", "(memoria insufficiente per registrare una tabella)"},
      {"(Needs new Orvante engine!)", "(formato pi\xF9 recente di questo programma)"},
      {"(not an archive of this system: its first bytes are not an archive's)",
       "(non \xE8 un archivio di questo sistema: i suoi primi byte non sono quelli di un archivio)"},
      {"(bad row change) (bad row) (clsRowSet: bad field type!) (tables end missing) (table end missing)",
       "(modifica di riga non valida) (riga non valida) (tipo di campo non valido) (manca la fine "
       "dell'elenco delle tabelle) (manca la fine della tabella)"},
      {"/l/Le mie/a.dat is missing and /l/Le mie/a.dat.0.bad holds a save that did not read back whole: move "
       "one of them "
       "back or away first",
       "/l/Le mie/a.dat manca e /l/Le mie/a.dat.0.bad contiene un salvataggio che non si rilegge intero: "
       "prima "
       "rimettine a posto o spostane via uno"},
      {"/l/a.dat: the file is open in kestro (process 42); it was not replaced",
       "/l/a.dat: il file \xE8 aperto in kestro (processo 42); non \xE8 stato sostituito"},
      {"/l/a.dat: the file does not hold the table yet: save the archive first",
       "/l/a.dat: il file non contiene ancora la tabella: prima salva l'archivio"},
      {"Allocation error loading archive!", "Memoria insufficiente per caricare l'archivio"},
      {"/l/a.dat: clsString: length overflow!",
       "/l/a.dat: un testo pi\xF9 lungo di quanto un file o la memoria possano tenere"},
      // The sound system's and the sound files'.
      {"No sound input device (ALSA default: " + Errno(EBUSY) +
           "); set QARN_AUDIO_INPUT to a WAV file to record from a file instead",
       "Nessun dispositivo per registrare il suono (ALSA: risorsa occupata); con QARN_AUDIO_INPUT=file WAV "
       "si "
       "registra da quel file"},
      {"The sound device refuses 44100 Hz, 2 channels (ALSA: " + Errno(EINVAL) + ")",
       "Il dispositivo audio non accetta 44100 Hz, 2 canali (ALSA: argomento non valido)"},
      {"/m/x.wav: Not a valid WAV file: it has no \"data\" chunk",
       "/m/x.wav: non \xE8 un file WAV valido: non ha il blocco \"data\""},
      {"Not a valid WAV file: its RIFF size says 100 bytes but the file holds 44",
       "Non \xE8 un file WAV valido: la sua dimensione RIFF dice 100 byte ma il file ne contiene 44"},
      {"Not a valid WAV file: its samples are compressed (format 2); only PCM and float are read",
       "Non \xE8 un file WAV valido: i suoi campioni sono compressi (formato 2); si leggono solo PCM e "
       "virgola "
       "mobile"},
      {"Cannot read the MP3 file: it holds no MPEG audio frames",
       "Non riesco a leggere il file MP3: non contiene audio MPEG"},
      {"PNG image is not valid", "L'immagine PNG non \xE8 valida"},
      {"/d/a.bmp: Bitmap image is not valid", "/d/a.bmp: l'immagine Bitmap non \xE8 valida"},
      {"Unknown picture file extension (.)", "Il tipo di immagine . non si conosce"},
      {"Unknown picture file extension (.tiff)", "Il tipo di immagine .tiff non si conosce"},
      {"JPEG error: Not a JPEG file: starts with 0x78 0x78", "L'immagine JPEG non \xE8 valida"},
      // Unusual: the code, beside a translated frame.
      {"http://h/x: libcurl 99: Some rare failure", "http://h/x: errore 99 della rete"},
      {"Cannot open /dev/x: " + Errno(EREMOTEIO), "Non riesco ad aprire /dev/x: errore di sistema 121"},
      {"Cannot read /dev/x: Unknown error 524", "Non riesco a leggere /dev/x: errore di sistema 524"},
      {"No sound output device (ALSA default: ALSA error 500000: Sound protocol is not compatible); set "
       "QARN_AUDIO_OUTPUT to a WAV file to play into a file instead",
       "Nessun dispositivo per riprodurre il suono (errore 500000 di ALSA); con QARN_AUDIO_OUTPUT=file WAV "
       "si "
       "suona in quel file"},
      {"The sound input failed: ALSA error 500001: Lisp encountered an error during acall.",
       "L'ingresso audio si \xE8 interrotto: errore 500001 di ALSA"},
      {"Cannot read the MP3 file: mpg123 37: A rare decoder failure.",
       "Non riesco a leggere il file MP3: errore 37 della libreria MP3"},
  };
  // The helper uses EXPECT checks, which do not stop the test, so one run reports every row that
  // is wrong.
  for (const Said& c : cases) ExpectSaidInWords(c);
}

// Every failure the libraries raise with a text of their own reaches a
// person in words, as it is or inside a frame (a reason that begins in
// lower case keeps that case).
TEST(Reasons, EveryRaisedTextIsSaidInWords) {
  const Said cases[] = {
      {"clsString: length overflow!", "un testo pi\xF9 lungo di quanto un file o la memoria possano tenere"},
      {"not enough memory", "memoria insufficiente"},
      {"memory error", "memoria insufficiente"},
      {"invalid xml type", "tipo di nodo XML non valido"},
      {"clsRowData: Error in GetField", "un campo \xE8 stato chiesto in un modo che la riga non ammette"},
      {"Error in clsRowReference", "Riferimento a una riga che non esiste"},
      {"clsParser::Compute: Return value overwrites formula!",
       "il risultato di una formula ne sovrascriverebbe il testo"},
      {"Allocation error loading archive!", "Memoria insufficiente per caricare l'archivio"},
      {"ARCHIVE TOO OLD!", "Archivio di un formato troppo vecchio"},
      {"clsRowSet: bad field type!", "tipo di campo non valido"},
      {"Archive's not connected", "L'archivio non \xE8 collegato"},
      {"TOrvanteArchive::MergeArchive called with bVirtual=true!",
       "Un archivio non si unisce in modo virtuale"},
      {"clsTcpPacket: Null Buffer!", "un pacchetto di rete senza memoria"},
      {"clsTcpPacket: Read Buffer Overflow!", "un pacchetto di rete pi\xF9 corto del previsto"},
      {"clsTcpPacket::CheckCode failed!", "un pacchetto di rete con un valore di tipo inatteso"},
      {"UnPack_bool failed!", "Un pacchetto di rete con un valore s\xEC/no non valido"},
      {"Invalid string in packet", "Un pacchetto di rete con un testo non valido"},
      {"no connection", "nessun collegamento"},
      {"Function SaveAs is not available in TCP mode!",
       "Un archivio remoto non permette questa operazione (SaveAs)"},
      {"Assert failed", "Un valore fuori dai limiti \xE8 stato rifiutato"},
      {"TQarnGraphic: invalid index for Labels array", "Indice di asse non valido per le etichette"},
      {"TQarnGraphic: invalid index for MinValue array", "Indice di asse non valido per il minimo"},
      {"TQarnGraphic: invalid index for MaxValue array", "Indice di asse non valido per il massimo"},
      // A value a field cannot take, in the frames of the text import.
      {"MergeFromList: malformed line 3: '2.5' is not a whole number for the field Timer",
       "Riga 3 non accettata: '2.5' non \xE8 un numero intero per il campo Timer"},
      {"MergeFromList: malformed line 2: its key 'x5' is not a whole number",
       "Riga 2 non accettata: la sua chiave 'x5' non \xE8 un numero intero"},
      {"MergeFromList: malformed line 9: it holds more values than there are columns",
       "Riga 9 non accettata: contiene pi\xF9 valori delle colonne"},
      {"SetAllFieldValues: '1e400' lies outside the range of its field (from -1.7976931348623157e308 to "
       "1.7976931348623157e308) for the field F",
       "Valori della riga non accettati: '1e400' \xE8 fuori dai limiti del suo campo (da "
       "-1.7976931348623157e308 "
       "a 1.7976931348623157e308) per il campo F"},
      {"MergeFromList: malformed line 4: it holds a NUL character at byte 7, which no field keeps",
       "Riga 4 non accettata: contiene un carattere NUL al byte 7, che nessun campo tiene"},
      {"'10:00:00.9999' has more digits than its field keeps (a time keeps milliseconds) for the field D",
       "'10:00:00.9999' ha pi\xF9 cifre di quante il suo campo ne tenga (un'ora tiene i millesimi di "
       "secondo) "
       "per il campo D"},
      {"'0.123456789012345678' has more digits than its field keeps for the field S",
       "'0.123456789012345678' ha pi\xF9 cifre di quante il suo campo ne tenga per il campo S"},
      {"UpdateField: 'abc' is not a number for the field F",
       "Colonna non aggiornata: 'abc' non \xE8 un numero per il campo F"},
      {"'forse' is not a yes/no value for the field B", "'forse' non \xE8 un valore s\xEC/no per il campo B"},
      {"SetTextFields: 'ab' is not one character for the field H",
       "Campi non aggiornati: 'ab' non \xE8 un solo carattere per il campo H"},
      {"element 1: '31/02/2003' is not a valid date for the field D",
       "elemento 1: '31/02/2003' non \xE8 una data valida per il campo D"},
  };
  // Many of these inputs begin with a class or function name, as "clsParser::Compute:" does, so
  // here the helper's function-name check matters as much as the comparison.
  for (const Said& c : cases) ExpectSaidInWords(c);
}

// A reason may carry outside text of any length (a constraint's expression
// read from the database file): it is said whole, never a crash.
TEST(Reasons, ALongReasonIsSaidWhole) {
  // 65536 characters, 64 times the 1024-byte bound up to which a line is matched.
  const std::string expression(1 << 16, 'a');
  // The bound counts for each line by itself: the first line is far over it and keeps its English
  // wording, while the short one after the newline is still translated.
  const std::string said =
      SaidText("CHECK constraint failed: " + expression + "\nCannot open x: " + Errno(EACCES));
  // 25 is the length of "CHECK constraint failed: ", 1 the newline and 39 the length of the
  // Italian second line: 25 + 65536 + 1 + 39 = 65601 bytes, so nothing was cut.
  EXPECT_EQ(said.size(), 25 + expression.size() + 1 + 39);
  // If the result were shorter than 39 bytes the subtraction would wrap round and substr would
  // throw std::out_of_range, which fails the test as well.
  EXPECT_EQ(said.substr(said.size() - 39), "Non riesco ad aprire x: permesso negato");
  // This line is over the bound too, yet its HTTP status is still put in words. rfind with
  // position 0 looks only at the start of the text, so it is a test for a prefix that does not
  // search the long rest.
  EXPECT_EQ(SaidText("HTTP 404 " + expression).rfind("Il server risponde 404 (non trovato) ", 0), 0u);
}

// The names a reason quotes (paths, addresses) are said as they are: only
// the reason's own words are translated, even where a name holds a wording.
TEST(Reasons, TheNamesAReasonQuotesAreNeverTranslated) {
  // These rows do not go through ExpectSaidInWords, because their expected texts keep English
  // wordings inside the names. In "Cannot write /tmp/Cannot open /a.pdf: " only the outer frame
  // and the final reason change. The runs of digits stay under the 1024-byte bound (900 + 30 = 930
  // bytes, and 1000), so they do reach the matching; longer runs would pass through unmatched and
  // prove nothing about it.
  const struct {
    std::string english, italian;
  } cases[] = {
      {"/home/u/Permission denied/shop.qrn: " + Errno(ENOENT),
       "/home/u/Permission denied/shop.qrn: file o cartella inesistente"},
      {"Cannot write /tmp/Cannot open /a.pdf: " + Errno(ENOSPC),
       "Non riesco a scrivere /tmp/Cannot open /a.pdf: spazio esaurito sul disco"},
      {"Cannot create the PDF file \"/r/No such file or directory/p.pdf\": " + Errno(EACCES),
       "Non riesco a creare il file PDF \"/r/No such file or directory/p.pdf\": permesso negato"},
      {"Non riesco a scaricare http://h/cancelled/x: cancelled",
       "Non riesco a scaricare http://h/cancelled/x: annullato"},
      // Digits in a run before a wording, and a run that never ends in one.
      {std::string(900, '7') + "-bit samples are not supported",
       "i campioni a " + std::string(900, '7') + " bit non si leggono"},
      {std::string(1000, '7'), std::string(1000, '7')},
      {"the file is open in kestro (process 1), so it was opened read-only here; save the changes under "
       "another name",
       "il file \xE8 aperto in kestro (processo 1), quindi qui \xE8 aperto in sola lettura; salva le "
       "modifiche con un altro nome"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(SaidText(c.english), c.italian);
  }
}

// An English program shows the reasons as they come; its boxes too.
TEST(Reasons, AnEnglishProgramKeepsThemAndEveryBoxComesThisWay) {
  const std::string english = "Cannot open database 'a.db': " + Errno(ENOENT);
  // The language is shared by the whole process. It is put back to Italian before any check, since
  // the boxes below and the other tests here expect Italian without setting it.
  SetLanguage(TLanguage::kEnglish);
  const std::string kept = SaidText(english);
  SetLanguage(TLanguage::kItalian);
  EXPECT_EQ(kept, english);
  // The record of boxes is shared as well and only grows; the counts below hold only if it starts
  // empty.
  ScriptedDialogs().Clear();
  // The caller hands over the English text as it is: the translation happens on the way to the
  // box.
  MessageBox(AnsiString(english), "x", MB_OK);
  // ASSERT rather than EXPECT, so that a missing box ends the test before asked[0] is read out of
  // range.
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(ScriptedDialogs().asked[0].text.str(),
            "Non riesco ad aprire il database 'a.db': file o cartella inesistente");
  // A failure whose message is a reason alone gets a box that reads as a
  // sentence.
  Application->ShowException(Exception("attempt to write a readonly database"));
  // This reason already begins with a capital, unlike those before and after it, so the three
  // boxes cover both cases.
  Application->ShowException(Exception("Is a directory"));
  Application->ShowException(Exception("database or disk is full"));  // qarndb's, qarntree's
  // One box from MessageBox and three from ShowException, recorded in the order they were asked.
  ASSERT_EQ(ScriptedDialogs().asked.size(), 4u);
  // ShowException's box gains a capital and a full stop although the reason begins in lower case;
  // SaidText by itself would keep the lower case, and the MessageBox text above gets no full stop.
  EXPECT_EQ(ScriptedDialogs().asked[1].text.str(), "Il database \xE8 di sola lettura.");
  EXPECT_EQ(ScriptedDialogs().asked[2].text.str(), "\xC8 una cartella.");
  EXPECT_EQ(ScriptedDialogs().asked[3].text.str(), "Il disco \xE8 pieno.");
  // Leaves no boxes behind for a later test in the same process that counts them.
  ScriptedDialogs().Clear();
}

}  // namespace
}  // namespace vcl
