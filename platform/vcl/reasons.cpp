// The reasons of the system, the network library, the database and the
// engine in the program's language: one table, walked in order.
#include <algorithm>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/text.h"
#include "platform/vcl/language.h"

namespace vcl {

namespace {

// One English wording and its Italian; `$1`... are the pattern's groups.
// More particular wordings come before the general ones that would take
// part of them ("Cannot open the file-backed sound output" before "Cannot
// open"), and a frame before the reasons it holds.
struct TReasonRule {
  const char* english;  // a pattern (the part of ECMAScript that Compile reads)
  const char* italian;  // its replacement
};

// A curl reason runs to the end of its line.
#define QARN_CURL(code, italian) \
  { "libcurl " #code ": [^\r\n]*", italian }

constexpr TReasonRule kRules[] = {
    // The library's own frames.
    {"Cannot create the PDF file", "non riesco a creare il file PDF"},
    {"Cannot write the PDF file", "non riesco a scrivere il file PDF"},
    {"the configuration could not be made", "la configurazione non si \xE8 potuta preparare"},
    {"No printer is available: the print server (\\S+) cannot be reached",
     "nessuna stampante disponibile: il server di stampa $1 non risponde"},
    {"No printer is available on the print server", "nessuna stampante disponibile sul server di stampa"},
    {"No sound input device \\(ALSA default: ([^)]*)\\); set QARN_AUDIO_INPUT to a WAV file to record from a "
     "file instead",
     "nessun dispositivo per registrare il suono (ALSA: $1); con QARN_AUDIO_INPUT=file WAV si registra da "
     "quel file"},
    {"No sound output device \\(ALSA default: ([^)]*)\\); set QARN_AUDIO_OUTPUT to a WAV file to play into a "
     "file instead",
     "nessun dispositivo per riprodurre il suono (ALSA: $1); con QARN_AUDIO_OUTPUT=file WAV si suona in "
     "quel file"},
    {"The sound device refuses (\\d+) Hz, (\\d+) channels \\(ALSA: ",
     "il dispositivo audio non accetta $1 Hz, $2 canali (ALSA: "},
    {"The sound output failed", "l'uscita audio si \xE8 interrotta"},
    {"The sound input failed", "l'ingresso audio si \xE8 interrotto"},
    // ALSA's own codes, and numbers the system has no text for.
    {"\\(ALSA: ALSA error (\\d+)[^)\r\n]*\\)", "(errore $1 di ALSA)"},
    {"ALSA error (\\d+)[^)\r\n]*", "errore $1 di ALSA"},
    {"The file-backed sound input cannot be used", "l'ingresso audio da file non si pu\xF2 usare"},
    {"Cannot open the file-backed sound output", "non riesco ad aprire l'uscita audio su file"},
    {"Cannot write the file-backed sound output", "non riesco a scrivere l'uscita audio su file"},
    {"Cannot open the sound output log", "non riesco ad aprire il registro dell'uscita audio"},
    {"The sound file is empty", "il file audio \xE8 vuoto"},
    {"The file is neither a WAV nor an MP3 sound", "il file non \xE8 un suono WAV o MP3"},
    {"No sound device is open", "nessun dispositivo audio aperto"},
    {"No sound is open", "nessun suono aperto"},
    {"The sound device keeps time in milliseconds only",
     "il dispositivo audio misura il tempo solo in millisecondi"},
    {"The sound can be handed over only while recording or stopped",
     "il suono si passa solo durante la registrazione o da fermo"},
    {"Cannot hold sound of (\\d+) Hz, (\\d+) channels", "non riesco a tenere un suono di $1 Hz, $2 canali"},
    {"The sound is too long for a WAV file \\((\\d+) ms\\)",
     "il suono \xE8 troppo lungo per un file WAV ($1 ms)"},
    // A WAV file that does not read, and why.
    {"Not a valid WAV file", "non \xE8 un file WAV valido"},
    {"its \"fmt \" chunk is shorter than (\\d+) bytes",
     "il suo blocco \"fmt \" \xE8 pi\xF9 corto di $1 byte"},
    {"its extensible \"fmt \" chunk is shorter than (\\d+) bytes",
     "il suo blocco \"fmt \" esteso \xE8 pi\xF9 corto di $1 byte"},
    {"its sub-format is not PCM or float", "il suo sottoformato non \xE8 PCM n\xE9 in virgola mobile"},
    {"its samples are compressed \\(format (\\d+)\\); only PCM and float are read",
     "i suoi campioni sono compressi (formato $1); si leggono solo PCM e virgola mobile"},
    {"it has (\\d+) channels \\(1 to (\\d+) allowed\\)", "ha $1 canali (se ne ammettono da 1 a $2)"},
    {"its sample rate (\\d+) Hz is absurd", "la sua frequenza di $1 Hz \xE8 assurda"},
    {"(\\d+)-bit samples are not supported", "i campioni a $1 bit non si leggono"},
    {"its block size (\\d+) does not match (\\d+) channels of (\\d+) bits",
     "la sua dimensione di blocco $1 non corrisponde a $2 canali di $3 bit"},
    // A name that is no file (OpenToRead refuses it).
    {"it is a FIFO, not a file", "\xE8 una FIFO, non un file"},
    {"it is a character device, not a file", "\xE8 un dispositivo a caratteri, non un file"},
    {"it is a block device, not a file", "\xE8 un dispositivo a blocchi, non un file"},
    {"it is a socket, not a file", "\xE8 un socket, non un file"},
    {"it is something other, not a file", "non \xE8 un file"},
    {"it is shorter than its 12-byte RIFF header",
     "\xE8 pi\xF9 corto della sua intestazione RIFF di 12 byte"},
    {"it does not start with RIFF....WAVE", "non comincia con RIFF....WAVE"},
    {"its RIFF size says (\\d+) bytes but the file holds (\\d+)",
     "la sua dimensione RIFF dice $1 byte ma il file ne contiene $2"},
    {"its RIFF size is smaller than its header", "la sua dimensione RIFF \xE8 minore della sua intestazione"},
    {"a chunk header is cut off at byte (\\d+)", "l'intestazione di un blocco \xE8 tagliata al byte $1"},
    {"chunk (\"[^\"]*\") says (\\d+) bytes but only (\\d+) follow",
     "il blocco $1 dice $2 byte ma ne seguono solo $3"},
    {"it has no (\"[^\"]*\") chunk", "non ha il blocco $1"},
    // An MP3 that does not read or cannot be written; the decoder's own
    // reasons by their code.
    {"the connection to the display (\\S*) is lost", "la connessione allo schermo $1 \xE8 persa"},
    // The file a machine without a sound card plays into.
    {"Cannot open the file-backed sound output ", "non riesco ad aprire l'uscita audio su file "},
    {"Cannot write the file-backed sound output ", "non riesco a scrivere l'uscita audio su file "},
    {"Cannot read the MP3 file", "non riesco a leggere il file MP3"},
    {"Cannot write the MP3 file", "non riesco a scrivere il file MP3"},
    {"Cannot write an MP3 of (\\d+) channels \\(1 or 2 allowed\\)",
     "non riesco a scrivere un MP3 di $1 canali (se ne ammettono 1 o 2)"},
    {"its rate or channels change midway", "la frequenza o i canali cambiano a met\xE0"},
    {"it holds no MPEG audio frames", "non contiene audio MPEG"},
    {"mpg123 (-?\\d+): [^\r\n]*", "errore $1 della libreria MP3"},
    {"the encoder did not start", "il codificatore non si avvia"},
    {"the encoder refuses (\\d+) Hz at (\\d+) kbps", "il codificatore non accetta $1 Hz a $2 kbps"},
    {"encoder error (-?\\d+)", "errore $1 del codificatore"},
    {"Cannot open database '([^']*)'", "non riesco ad aprire il database '$1'"},
    {"The row was changed or deleted by another user",
     "il record \xE8 stato cambiato o eliminato da un altro utente"},
    {"Cannot modify a read-only dataset", "i dati sono di sola lettura"},
    {"Field '([^']*)' must have a value", "il campo '$1' deve avere un valore"},
    {"Field '([^']*)' cannot be modified", "il campo '$1' non si pu\xF2 cambiare"},
    {"'([^']*)' is not a valid value for field '([^']*)'\\. The allowed range is (\\S+) to (\\S+)",
     "'$1' non \xE8 un valore valido per il campo '$2': si va da $3 a $4"},
    {"'([^']*)' is not a valid (?:boolean )?value for field '([^']*)'",
     "'$1' non \xE8 un valore valido per il campo '$2'"},
    // The conversions of typed text.
    {"'([^']*)' is not a valid date and time", "'$1' non \xE8 una data e ora valida"},
    {"'([^']*)' is not a valid date", "'$1' non \xE8 una data valida"},
    {"'([^']*)' is not a valid time", "'$1' non \xE8 un'ora valida"},
    {"'([^']*)' is not a valid integer value", "'$1' non \xE8 un numero intero valido"},
    {"'([^']*)' is not a valid floating point value", "'$1' non \xE8 un numero valido"},
    {"'([^']*)' is not a valid amount", "'$1' non \xE8 un importo valido"},
    // Pictures that do not read.
    {"Unknown picture file extension \\(\\.([^)]*)\\)", "il tipo di immagine .$1 non si conosce"},
    {"Unknown picture format", "formato di immagine sconosciuto"},
    {"(\\S+) image is not valid", "l'immagine $1 non \xE8 valida"},
    {"PNG image too large", "l'immagine PNG \xE8 troppo grande"},
    {"Metafile files cannot be read", "i metafile non si leggono"},
    {"JPEG error: [^\r\n]*", "l'immagine JPEG non \xE8 valida"},
    {"Cannot open ", "non riesco ad aprire "},
    {"Cannot read ", "non riesco a leggere "},
    {"Cannot write ", "non riesco a scrivere "},
    // The web layer's reasons.
    {"\\bcancelled\\b", "annullato"},
    {"the reply is larger than (\\d+) bytes", "la risposta supera $1 byte"},
    {"no complete answer within (\\d+) s", "nessuna risposta completa entro $1 s"},
    {"not an http or https address", "non \xE8 un indirizzo http o https"},
    {"the web library cannot start", "la libreria di rete non si avvia"},
    {"cannot read the file ", "non riesco a leggere il file "},
    // The network library's, by its code.
    {"libcurl 6: Could not resolve host: ([^\r\n]*)", "indirizzo sconosciuto: $1"},
    {"libcurl 7: Failed to connect to (\\S+) port (\\d+)[^:\r\n]*: Could(?:n't| not) connect to server",
     "non riesco a collegarmi a $1 sulla porta $2"},
    {"libcurl 7: Failed to connect to (\\S+) port (\\d+)[^:\r\n]*: ([^\r\n]*)",
     "non riesco a collegarmi a $1 sulla porta $2: $3"},
    QARN_CURL(7, "non riesco a collegarmi al server"),
    QARN_CURL(3, "indirizzo non valido"),
    QARN_CURL(5, "proxy sconosciuto"),
    QARN_CURL(18, "il trasferimento si \xE8 interrotto prima della fine"),
    QARN_CURL(23, "non riesco a scrivere i dati ricevuti"),
    QARN_CURL(28, "tempo scaduto"),
    QARN_CURL(35, "il collegamento sicuro non \xE8 riuscito"),
    QARN_CURL(47, "troppi rinvii"),
    QARN_CURL(52, "il server non ha risposto"),
    QARN_CURL(55, "l'invio si \xE8 interrotto"),
    QARN_CURL(56, "la ricezione si \xE8 interrotta"),
    QARN_CURL(60, "il certificato del sito non \xE8 valido"),
    {"libcurl (\\d+): [^\r\n]*", "errore $1 della rete"},
    // The database's.
    {"UNIQUE constraint failed: ([^\r\n]*)", "valore gi\xE0 presente in $1 (deve essere unico)"},
    {"NOT NULL constraint failed: ([^\r\n]*)", "manca il valore di $1"},
    {"CHECK constraint failed: ([^\r\n]*)", "valore non ammesso dalla regola $1"},
    {"FOREIGN KEY constraint failed", "il record collegato non esiste"},
    {"database is locked", "il database \xE8 in uso da un altro programma"},
    {"attempt to write a readonly database", "il database \xE8 di sola lettura"},
    {"unable to open database file", "non riesco ad aprire il file del database"},
    {"file is not a database", "il file non \xE8 un database"},
    {"database disk image is malformed", "il file del database \xE8 danneggiato"},
    {"database or disk is full", "il disco \xE8 pieno"},
    {"no such table: (\\S+)", "la tabella $1 non esiste"},
    {"no such column: (\\S+)", "la colonna $1 non esiste"},
    {"Field '([^']*)' not found", "il campo '$1' non esiste"},
    {"datatype mismatch", "tipo di dato sbagliato"},
    // Failures the libraries raise with a text of their own.
    {"clsParser::Compute: Return value overwrites formula!",
     "il risultato di una formula ne sovrascriverebbe il testo"},
    {"Archive's not connected", "l'archivio non \xE8 collegato"},
    {"Assert failed", "un valore fuori dai limiti \xE8 stato rifiutato"},
    {"invalid xml type", "tipo di nodo XML non valido"},
    {"clsRowData: Error in GetField", "un campo \xE8 stato chiesto in un modo che la riga non ammette"},
    {"Error in clsRowReference", "riferimento a una riga che non esiste"},
    {"TOrvanteArchive::MergeArchive called with bVirtual=true!",
     "un archivio non si unisce in modo virtuale"},
    {"clsTcpPacket: Null Buffer!", "un pacchetto di rete senza memoria"},
    {"clsTcpPacket: Read Buffer Overflow!", "un pacchetto di rete pi\xF9 corto del previsto"},
    {"clsTcpPacket::CheckCode failed!", "un pacchetto di rete con un valore di tipo inatteso"},
    {"UnPack_bool failed!", "un pacchetto di rete con un valore s\xEC/no non valido"},
    {"Invalid string in packet", "un pacchetto di rete con un testo non valido"},
    {"Function (\\S+) is not available in TCP mode!",
     "un archivio remoto non permette questa operazione ($1)"},
    {"\\bno connection\\b", "nessun collegamento"},
    {"TQarnGraphic: invalid index for Labels array", "indice di asse non valido per le etichette"},
    {"TQarnGraphic: invalid index for MinValue array", "indice di asse non valido per il minimo"},
    {"TQarnGraphic: invalid index for MaxValue array", "indice di asse non valido per il massimo"},
    // A value that its field cannot take, and where it was given.
    {"MergeFromList: malformed line (\\d+): ", "riga $1 non accettata: "},
    {"SetAllFieldValues: ", "valori della riga non accettati: "},
    {"UpdateField: ", "colonna non aggiornata: "},
    {"SetTextFields: ", "campi non aggiornati: "},
    {"it holds more values than there are columns", "contiene pi\xF9 valori delle colonne"},
    {"its key '([^']*)' is not a whole number", "la sua chiave '$1' non \xE8 un numero intero"},
    {"'([^']*)' is not a whole number", "'$1' non \xE8 un numero intero"},
    {"'([^']*)' is not a number", "'$1' non \xE8 un numero"},
    {"'([^']*)' lies outside the range of its field \\(from ([-\\d.e]+) to ([-\\d.e]+)\\)",
     "'$1' \xE8 fuori dai limiti del suo campo (da $2 a $3)"},
    {"'([^']*)' lies outside the range of its field", "'$1' \xE8 fuori dai limiti del suo campo"},
    {"the statement holds a NUL character at byte (\\d+), which no field keeps",
     "l'istruzione contiene un carattere NUL al byte $1, che nessun campo tiene"},
    {"it holds a NUL character at byte (\\d+), which no field keeps",
     "contiene un carattere NUL al byte $1, che nessun campo tiene"},
    {"'([^']*)' holds a NUL character, which no field keeps",
     "'$1' contiene un carattere NUL, che nessun campo tiene"},
    {" \\(a time keeps milliseconds\\)", " (un'ora tiene i millesimi di secondo)"},
    {"'([^']*)' has more digits than its field keeps",
     "'$1' ha pi\xF9 cifre di quante il suo campo ne tenga"},
    {"'([^']*)' is not a yes/no value", "'$1' non \xE8 un valore s\xEC/no"},
    {"'([^']*)' is not one character", "'$1' non \xE8 un solo carattere"},
    {"element (\\d+): ", "elemento $1: "},
    {" for the field (\\S+)", " per il campo $1"},
    // The engine's: an archive that does not read whole, and why.
    {"Allocation error loading archive!", "memoria insufficiente per caricare l'archivio"},
    {"not enough memory|memory error", "memoria insufficiente"},
    {"Unknown exception", "errore sconosciuto"},
    {"ARCHIVE TOO OLD!", "archivio di un formato troppo vecchio"},
    {"Needs new Orvante engine!", "formato pi\xF9 recente di questo programma"},
    {"registration failed", "memoria insufficiente per registrare una tabella"},
    {"the file ends inside its header", "il file finisce dentro la sua intestazione"},
    {"not an archive of this system: its first bytes are not an archive's",
     "non \xE8 un archivio di questo sistema: i suoi primi byte non sono quelli di un archivio"},
    {"bad deleted-object count", "conteggio degli oggetti eliminati non valido"},
    {"table block skipped", "blocco di tabella saltato"},
    {"bad table block", "blocco di tabella non valido"},
    {"not a table block", "non \xE8 un blocco di tabella"},
    {"tables end missing", "manca la fine dell'elenco delle tabelle"},
    {"table end missing", "manca la fine della tabella"},
    {"count beyond the end of the file", "conteggio oltre la fine del file"},
    {"field count differs from the fields", "il numero dei campi non corrisponde ai campi"},
    {"clsRowSet: bad field type!", "tipo di campo non valido"},
    {"bad flags", "indicatori non validi"},
    {"bad text", "testo non valido"},
    {"bad row change", "modifica di riga non valida"},
    {"bad row", "riga non valida"},
    {"clsString: length overflow!", "un testo pi\xF9 lungo di quanto un file o la memoria possano tenere"},
    {"a change block cut short", "un blocco di modifiche interrotto"},
    {"a damaged change block", "un blocco di modifiche danneggiato"},
    {"bytes after the last change block", "byte dopo l'ultimo blocco di modifiche"},
    {"a change block names a table the file does not have",
     "un blocco di modifiche nomina una tabella che il file non ha"},
    {"a change block does not close", "un blocco di modifiche non si chiude"},
    {"a change block does not match its checksum", "un blocco di modifiche non corrisponde al suo checksum"},
    {"a change block without its checksum", "un blocco di modifiche senza il suo checksum"},
    {"the file does not hold the table yet: save the archive first",
     "il file non contiene ancora la tabella: prima salva l'archivio"},
    {"the file does not read back whole, so no change can be added to it",
     "il file non si rilegge intero, quindi non gli si pu\xF2 aggiungere alcuna modifica"},
    // Around two paths, which may hold spaces.
    {" is missing and ", " manca e "},
    {" holds a save that did not read back whole: move one of them back or away first",
     " contiene un salvataggio che non si rilegge intero: prima rimettine a posto o spostane via uno"},
    {"Object ids used up: the archive cannot make another row or table",
     "identificativi esauriti: l'archivio non pu\xF2 creare altre righe o tabelle"},
    // Why a save did not take the file's place.
    {"a write error", "errore di scrittura"},
    {"the file was removed or replaced while it was being written",
     "il file \xE8 stato rimosso o sostituito mentre lo si scriveva"},
    {"the written file did not read back the same", "il file scritto non si rilegge uguale"},
    {"; it is kept as ", "; \xE8 conservato come "},
    {"the file is open in (.*), so it was opened read-only here; save the changes under another name",
     "il file \xE8 aperto in $1, quindi qui \xE8 aperto in sola lettura; salva le modifiche con un altro "
     "nome"},
    {"the file was changed by another program since it was loaded here, and was not replaced; save the "
     "changes under another name",
     "il file \xE8 stato cambiato da un altro programma dopo essere stato caricato qui, e non \xE8 stato "
     "sostituito; salva le modifiche con un altro nome"},
    {"the file is open in (.*); it was not replaced", "il file \xE8 aperto in $1; non \xE8 stato sostituito"},
    {"\\(process (\\d+)\\)", "(processo $1)"},
    // The system's text for a number it has no name for.
    {"Unknown error (-?\\d+)", "errore di sistema $1"},
    {"Unknown error", "errore sconosciuto"},
};

#undef QARN_CURL

// The system's usual reasons; any other keeps its number.
struct TErrnoText {
  int code;
  const char* italian;
};

constexpr TErrnoText kErrnoTexts[] = {
    {ENOENT, "file o cartella inesistente"},
    {EACCES, "permesso negato"},
    {EPERM, "operazione non permessa"},
    {EEXIST, "il file esiste gi\xE0"},
    {ENOTDIR, "non \xE8 una cartella"},
    {EISDIR, "\xE8 una cartella"},
    {ENOSPC, "spazio esaurito sul disco"},
    {EDQUOT, "quota del disco superata"},
    {EROFS, "disco di sola lettura"},
    {EIO, "errore di lettura o scrittura sul disco"},
    {ENAMETOOLONG, "nome troppo lungo"},
    {EMFILE, "troppi file aperti"},
    {ENFILE, "troppi file aperti nel sistema"},
    {ENOTEMPTY, "cartella non vuota"},
    {EBUSY, "risorsa occupata"},
    {ETXTBSY, "file in uso"},
    {ENOMEM, "memoria insufficiente"},
    {EFBIG, "file troppo grande"},
    {EXDEV, "non si sposta da un disco all'altro"},
    {EINVAL, "argomento non valido"},
    {EAGAIN, "risorsa momentaneamente non disponibile"},
    {EINTR, "chiamata interrotta"},
    {ECONNREFUSED, "connessione rifiutata"},
    {ECONNRESET, "connessione chiusa dall'altra parte"},
    {ECONNABORTED, "connessione interrotta"},
    {ETIMEDOUT, "tempo di connessione scaduto"},
    {EHOSTUNREACH, "host non raggiungibile"},
    {ENETUNREACH, "rete non raggiungibile"},
    {ENETDOWN, "rete non attiva"},
    {EADDRINUSE, "indirizzo gi\xE0 in uso"},
    {EADDRNOTAVAIL, "indirizzo non disponibile"},
    {EPIPE, "connessione chiusa"},
    {ENOTCONN, "non collegato"},
};

// A rule's pattern, compiled for a matcher whose cost is linear in the line.
// The patterns are a small part of ECMAScript's: literal text with \( \) \.
// escapes, the classes \d \S . and [...] (with ^, \r, \n), once or repeated
// with * or +, one character made optional with ?, a group (...) captured
// for $1..., a choice (?:a|b) of texts (optionally ?), \b, and | between
// whole wordings. Each wording is found by its first literal text (a plain
// search), and a repeated class never backtracks: it takes all it can, which
// gives the same match as backtracking would because what follows it cannot
// start with a character of its class; the one exception, .* before a
// wording's last text, takes everything up to that text's last place.
struct TNode {
  enum TKind { kText, kRun, kOne, kChoice, kBoundary } kind = kText;
  std::string text;                  // kText
  std::bitset<256> set;              // kRun, kOne: the class
  bool atLeastOne = false;           // kRun: + rather than *
  bool toLast = false;               // kRun: .* up to the last place of the text after it
  std::vector<std::string> choices;  // kChoice, in the order tried ("" for none)
  int opens = 0;                     // groups that open before this node
  std::vector<int> closes;           // groups that close after this node
};

TNode KindNode(TNode::TKind kind) {
  TNode node;
  node.kind = kind;
  return node;
}

TNode TextNode(std::string text) {
  TNode node;
  node.text = std::move(text);
  return node;
}

struct TPattern {
  std::vector<TNode> nodes;
  int anchor = -1;  // the first kText node
  int groups = 0;
};

[[noreturn]] void Unsupported(const std::string& pattern, const char* why) {
  throw std::logic_error("reason rule \"" + pattern + "\": " + why);
}

// The class of an escape (\d, \S) or the byte it stands for.
bool EscapeClass(char c, std::bitset<256>& set) {
  set.reset();
  if (c == 'd') {
    for (int b = '0'; b <= '9'; ++b) set.set(b);
    return true;
  }
  if (c == 'S') {
    set.set();
    for (unsigned char b : std::string(" \t\r\n\f\v")) set.reset(b);
    return true;
  }
  return false;
}

char EscapedByte(char c) { return c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c; }

TPattern Compile(const std::string& p) {
  TPattern out;
  std::vector<int> open;  // groups open now
  int pendingOpens = 0;
  auto add = [&](TNode node) {
    node.opens = pendingOpens;
    pendingOpens = 0;
    out.nodes.push_back(std::move(node));
  };
  auto addByte = [&](char c) {
    if (!out.nodes.empty() && out.nodes.back().kind == TNode::kText && pendingOpens == 0 &&
        out.nodes.back().closes.empty())
      out.nodes.back().text += c;
    else
      add(TextNode(std::string(1, c)));
  };
  for (size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    TNode run;
    run.kind = TNode::kRun;
    bool isClass = false;
    if (c == '\\') {
      if (++i >= p.size()) Unsupported(p, "an escape at the end");
      if (p[i] == 'b') {
        add(KindNode(TNode::kBoundary));
        continue;
      }
      isClass = EscapeClass(p[i], run.set);
      if (!isClass) {
        const char byte = EscapedByte(p[i]);
        if (i + 1 < p.size() && (p[i + 1] == '*' || p[i + 1] == '+')) Unsupported(p, "a repeated byte");
        if (i + 1 < p.size() && p[i + 1] == '?') {
          ++i;
          TNode choice = KindNode(TNode::kChoice);
          choice.choices = {std::string(1, byte), ""};
          add(choice);
        } else {
          addByte(byte);
        }
        continue;
      }
    } else if (c == '.') {
      isClass = true;
      run.set.set();
      run.set.reset('\n');
      run.set.reset('\r');
    } else if (c == '[') {
      isClass = true;
      const bool negated = i + 1 < p.size() && p[i + 1] == '^';
      if (negated) ++i;
      std::bitset<256> members;
      for (++i; i < p.size() && p[i] != ']'; ++i) {
        if (p[i] == '\\' && i + 1 < p.size()) {
          std::bitset<256> escaped;
          if (EscapeClass(p[++i], escaped))
            members |= escaped;
          else
            members.set(static_cast<unsigned char>(EscapedByte(p[i])));
        } else {
          members.set(static_cast<unsigned char>(p[i]));
        }
      }
      if (i >= p.size()) Unsupported(p, "a class not closed");
      run.set = negated ? ~members : members;
    } else if (c == '(' && p.compare(i, 3, "(?:") == 0) {
      const size_t end = p.find(')', i);
      if (end == std::string::npos) Unsupported(p, "a choice not closed");
      TNode choice = KindNode(TNode::kChoice);
      for (size_t from = i + 3;;) {
        const size_t bar = std::min(p.find('|', from), end);
        const std::string text = p.substr(from, bar - from);
        if (text.find_first_of("\\[(.*+?") != std::string::npos)
          Unsupported(p, "a choice of more than texts");
        choice.choices.push_back(text);
        if (bar == end) break;
        from = bar + 1;
      }
      i = end;
      if (i + 1 < p.size() && p[i + 1] == '?') {
        ++i;
        choice.choices.push_back("");
      }
      add(choice);
      continue;
    } else if (c == '(') {
      open.push_back(++out.groups);
      ++pendingOpens;
      continue;
    } else if (c == ')') {
      if (open.empty() || out.nodes.empty()) Unsupported(p, "a group closed that is not open");
      out.nodes.back().closes.push_back(open.back());
      open.pop_back();
      continue;
    } else if (c == '*' || c == '+' || c == '?' || c == '|' || c == '{') {
      Unsupported(p, "a repeat of something other than a class");
    } else {
      if (i + 1 < p.size() && p[i + 1] == '?') {
        ++i;
        TNode choice = KindNode(TNode::kChoice);
        choice.choices = {std::string(1, c), ""};
        add(choice);
      } else if (i + 1 < p.size() && (p[i + 1] == '*' || p[i + 1] == '+')) {
        Unsupported(p, "a repeated byte");
      } else {
        addByte(c);
      }
      continue;
    }
    if (isClass) {
      if (i + 1 < p.size() && (p[i + 1] == '*' || p[i + 1] == '+'))
        run.atLeastOne = p[++i] == '+';
      else if (i + 1 < p.size() && (p[i + 1] == '?' || p[i + 1] == '{'))
        Unsupported(p, "a class repeated otherwise than with * or +");
      else
        run.kind = TNode::kOne;
      add(run);
    }
  }
  if (!open.empty()) Unsupported(p, "a group not closed");
  // The group markers of a group that opens before a node belong to it.
  for (size_t k = 0; k < out.nodes.size(); ++k)
    if (out.nodes[k].kind == TNode::kText && out.anchor < 0) out.anchor = static_cast<int>(k);
  if (out.anchor < 0) Unsupported(p, "no text to look for");
  for (int k = 0; k < out.anchor; ++k) {
    const TNode& n = out.nodes[k];
    if (n.kind == TNode::kChoice || n.kind == TNode::kOne || (n.kind == TNode::kRun && k != out.anchor - 1))
      Unsupported(p, "more than a class before its first text");
  }
  // A run never backtracks: what follows it must not begin with a byte of
  // its class, or be a run of a wider class (which ends where it would).
  for (size_t k = 0; k < out.nodes.size(); ++k) {
    TNode& n = out.nodes[k];
    if (n.kind != TNode::kRun) continue;
    bool safe = true;
    for (size_t next = k + 1; next < out.nodes.size(); ++next) {
      const TNode& m = out.nodes[next];
      if (m.kind == TNode::kBoundary) continue;
      if (m.kind == TNode::kText) safe = !n.set[static_cast<unsigned char>(m.text[0])];
      if (m.kind == TNode::kOne) safe = (m.set & n.set).none();
      if (m.kind == TNode::kRun) safe = (m.set & n.set) == n.set;
      if (m.kind == TNode::kChoice) {
        bool empty = false;
        for (const std::string& c : m.choices) {
          if (c.empty())
            empty = true;
          else if (n.set[static_cast<unsigned char>(c[0])])
            safe = false;
        }
        if (empty && safe) continue;
      }
      break;
    }
    if (safe) continue;
    if (k + 2 == out.nodes.size() && out.nodes[k + 1].kind == TNode::kText && n.set.count() == 254 &&
        !n.set['\n'] && !n.set['\r'])
      n.toLast = true;
    else
      Unsupported(p, "a repeated class that would have to give back");
  }
  return out;
}

// One match of a pattern in a line: where it lies and its groups.
struct TMatch {
  size_t start = 0, end = 0;
  std::vector<std::pair<size_t, size_t>> groups;  // [1..groups]
  std::vector<std::pair<size_t, size_t>> words;   // where its own texts lie
};

bool IsWordByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return std::isalnum(b) || b == '_';
}

bool BoundaryAt(const std::string& line, size_t at) {
  const bool before = at > 0 && IsWordByte(line[at - 1]);
  const bool after = at < line.size() && IsWordByte(line[at]);
  return before != after;
}

// Matches a pattern's nodes in one line, remembering how far each run
// reached: a run that starts where an earlier one of the same node already
// went ends where that one did, so no byte is scanned twice by one node.
class TMatcher {
 public:
  TMatcher(const TPattern& pattern, const std::string& line)
      : p_(pattern), line_(line), reach_(pattern.nodes.size(), {1, 0}) {}

  // The match at the leftmost place at or after from; false when none.
  bool Find(size_t from, TMatch& match) {
    const TNode& anchor = p_.nodes[p_.anchor];
    size_t lowest = from;
    for (size_t at = line_.find(anchor.text, from); at != std::string::npos;
         at = line_.find(anchor.text, at + 1)) {
      size_t start = at;
      bool fits = true;
      for (int k = p_.anchor - 1; k >= 0 && fits; --k) {
        const TNode& n = p_.nodes[k];
        if (n.kind == TNode::kBoundary) {
          fits = BoundaryAt(line_, start);
        } else {
          // The run before the first text reaches back as far as it can,
          // never into what an earlier place already looked at.
          while (start > lowest && n.set[static_cast<unsigned char>(line_[start - 1])]) --start;
          fits = !n.atLeastOne || start < at;
        }
      }
      lowest = at + 1;
      if (!fits) continue;
      match = TMatch();
      match.groups.assign(static_cast<size_t>(p_.groups) + 1, {0, 0});
      if (MatchFrom(0, start, match)) {
        match.start = start;
        return true;
      }
      if (gaveUp_) return false;
    }
    return false;
  }

 private:
  bool MatchFrom(size_t k, size_t at, TMatch& match) {
    if (k == p_.nodes.size()) {
      match.end = at;
      return true;
    }
    const TNode& n = p_.nodes[k];
    const size_t begin = at;
    switch (n.kind) {
      case TNode::kBoundary:
        if (!BoundaryAt(line_, at)) return false;
        break;
      case TNode::kText:
        if (line_.compare(at, n.text.size(), n.text) != 0) return false;
        match.words.push_back({at, at + n.text.size()});
        at += n.text.size();
        break;
      case TNode::kRun:
        if (n.toLast) {
          // .* before the last text: up to that text's last place, found
          // once for the line. None after here means none after any later
          // place either.
          const std::string& last = p_.nodes[k + 1].text;
          if (!lastKnown_) {
            lastAt_ = line_.rfind(last);
            lastKnown_ = true;
          }
          if (lastAt_ == std::string::npos || lastAt_ < at) {
            gaveUp_ = true;
            return false;
          }
          at = lastAt_;
        } else {
          auto& [from, to] = reach_[k];
          if (from <= at && at <= to) {
            at = to;
          } else {
            from = at;
            while (at < line_.size() && n.set[static_cast<unsigned char>(line_[at])]) ++at;
            to = at;
          }
        }
        if (n.atLeastOne && at == begin) return false;
        break;
      case TNode::kOne:
        if (at >= line_.size() || !n.set[static_cast<unsigned char>(line_[at])]) return false;
        ++at;
        break;
      case TNode::kChoice:
        for (const std::string& c : n.choices) {
          if (line_.compare(at, c.size(), c) != 0) continue;
          const size_t words = match.words.size();
          match.words.push_back({at, at + c.size()});
          Mark(k, at, at, match);
          Mark(k, at + c.size(), std::string::npos, match);
          if (MatchFrom(k + 1, at + c.size(), match)) return true;
          match.words.resize(words);
        }
        return false;
    }
    Mark(k, begin, at, match);
    return MatchFrom(k + 1, at, match);
  }

  // Records where the groups that open before node k start and the ones
  // that close after it end.
  void Mark(size_t k, size_t begin, size_t end, TMatch& match) {
    const TNode& n = p_.nodes[k];
    if (end == std::string::npos) {
      for (int g : n.closes) match.groups[static_cast<size_t>(g)].second = begin;
      return;
    }
    // Groups open in order: those opening here are the highest numbers not
    // yet started, which Compile numbered as it met them.
    for (int g = 1, opened = 0; g <= p_.groups && opened < n.opens; ++g)
      if (OpensAt(g) == static_cast<int>(k)) {
        match.groups[static_cast<size_t>(g)].first = begin;
        ++opened;
      }
    for (int g : n.closes) match.groups[static_cast<size_t>(g)].second = end;
  }

  int OpensAt(int group) const {
    if (opensAt_.empty()) {
      opensAt_.assign(static_cast<size_t>(p_.groups) + 1, -1);
      int g = 0;
      for (size_t k = 0; k < p_.nodes.size(); ++k)
        for (int o = 0; o < p_.nodes[k].opens; ++o) opensAt_[static_cast<size_t>(++g)] = static_cast<int>(k);
    }
    return opensAt_[static_cast<size_t>(group)];
  }

  const TPattern& p_;
  const std::string& line_;
  std::vector<std::pair<size_t, size_t>> reach_;
  mutable std::vector<int> opensAt_;
  bool lastKnown_ = false;
  size_t lastAt_ = std::string::npos;
  bool gaveUp_ = false;
};

// Where a line names a file or an address: those bytes are the name's, never
// words to translate ("/home/u/Permission denied/shop.qrn" is a path). A
// path starts with '/' at the start of a word and runs to a blank, a quote,
// or ": ", "; ", ", "; a blank is the path's when the next word holds a '/'
// too. Inside quotes it runs to the closing quote. An address runs from its
// scheme's "://" to a blank or a quote.
std::vector<std::pair<size_t, size_t>> NameSpans(const std::string& line) {
  std::vector<std::pair<size_t, size_t>> spans;
  const size_t n = line.size();
  auto stops = [&](size_t at) {
    const char c = line[at];
    return c == ' ' || c == '\t' || c == '"' || c == '\'' ||
           ((c == ':' || c == ';' || c == ',') && (at + 1 == n || line[at + 1] == ' '));
  };
  for (size_t i = 0; i < n; ++i) {
    if (line.compare(i, 3, "://") == 0 && i > 0 && std::isalpha(static_cast<unsigned char>(line[i - 1]))) {
      size_t start = i;
      while (start > 0 && std::isalpha(static_cast<unsigned char>(line[start - 1]))) --start;
      const size_t end = std::min(line.find_first_of(" \t\"'", i), n);
      spans.push_back({start, end});
      i = end;
      continue;
    }
    if (line[i] != '/' || (i > 0 && !std::strchr(" \t\"'(=[", line[i - 1]))) continue;
    size_t end = i;
    if (i > 0 && (line[i - 1] == '"' || line[i - 1] == '\'')) {
      end = std::min(line.find(line[i - 1], i), n);
    } else {
      for (;;) {
        while (end < n && !stops(end)) ++end;
        if (end >= n || line[end] != ' ') break;
        size_t word = end + 1;
        while (word < n && line[word] != '/' && !stops(word)) ++word;
        if (word >= n || line[word] != '/') break;
        end = word;
      }
    }
    spans.push_back({i, end});
    i = end;
  }
  return spans;
}

struct TCompiledRule {
  TPattern pattern;
  std::string italian;
};

// Applies one rule to every place of the line it matches, leftmost first,
// as a replacement with $1... for the groups; a match whose own words lie
// in a name the line quotes is left as it is.
std::string Apply(const std::string& line, const TCompiledRule& rule) {
  TMatcher matcher(rule.pattern, line);
  TMatch match;
  std::vector<std::pair<size_t, size_t>> names;
  bool namesKnown = false;
  std::string out;
  size_t last = 0;
  for (size_t from = 0; from < line.size() && matcher.Find(from, match);) {
    if (!namesKnown) {
      names = NameSpans(line);
      namesKnown = true;
    }
    // The names lie in order, apart: the first that ends after a word's
    // start is the only one that may hold it.
    const bool quoted = std::any_of(match.words.begin(), match.words.end(), [&](const auto& word) {
      const auto name = std::upper_bound(names.begin(), names.end(), word.first,
                                         [](size_t at, const auto& span) { return at < span.second; });
      return name != names.end() && name->first < word.second;
    });
    if (quoted) {
      // Looked for again past this place's first text.
      from = (match.words.empty() ? match.start : match.words.front().first) + 1;
      continue;
    }
    out.append(line, last, match.start - last);
    const std::string& to = rule.italian;
    for (size_t i = 0; i < to.size(); ++i) {
      if (to[i] == '$' && i + 1 < to.size() && to[i + 1] >= '1' && to[i + 1] <= '9' &&
          static_cast<size_t>(to[i + 1] - '0') < match.groups.size()) {
        const auto& [begin, end] = match.groups[static_cast<size_t>(to[++i] - '0')];
        if (end > begin) out.append(line, begin, end - begin);
      } else {
        out += to[i];
      }
    }
    last = match.end;
    from = match.end > match.start ? match.end : match.start + 1;
  }
  return out.append(line, last, std::string::npos);
}

// A wording's alternatives (a | b at the top level), each a rule of its own.
std::vector<std::string> Alternatives(const std::string& pattern) {
  std::vector<std::string> out(1);
  int depth = 0;
  bool inClass = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      out.back() += c;
      out.back() += pattern[++i];
      continue;
    }
    if (inClass && c == ']')
      inClass = false;
    else if (!inClass && c == '[')
      inClass = true;
    else if (!inClass && c == '(')
      ++depth;
    else if (!inClass && c == ')')
      --depth;
    if (c == '|' && depth == 0 && !inClass) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

const std::vector<TCompiledRule>& Rules() {
  static const std::vector<TCompiledRule> rules = [] {
    std::vector<TCompiledRule> out;
    for (const TReasonRule& r : kRules)
      for (const std::string& alternative : Alternatives(r.english))
        out.push_back({Compile(alternative), r.italian});
    return out;
  }();
  return rules;
}

std::string ItalianSystemReason(int code) {
  for (const TErrnoText& t : kErrnoTexts)
    if (t.code == code) return t.italian;
  return "errore di sistema " + std::to_string(code);
}

// Every text the system gives for an error number, as a rule of its own
// text alone, the longest first so that one never takes part of a longer
// one.
const std::vector<TCompiledRule>& SystemTexts() {
  static const std::vector<TCompiledRule> texts = [] {
    std::vector<TCompiledRule> out;
    for (int code = 1; code < 134; ++code)
      if (const char* english = strerrordesc_np(code)) {
        TCompiledRule rule;
        rule.pattern.nodes.push_back(TextNode(english));
        rule.pattern.anchor = 0;
        rule.italian = ItalianSystemReason(code);
        out.push_back(std::move(rule));
      }
    std::stable_sort(out.begin(), out.end(), [](const TCompiledRule& a, const TCompiledRule& b) {
      return a.pattern.nodes[0].text.size() > b.pattern.nodes[0].text.size();
    });
    return out;
  }();
  return texts;
}

// What a web server's status means; another keeps its number alone.
const char* HttpMeaning(int status) {
  switch (status) {
    case 400: return "richiesta non valida";
    case 401: return "serve l'accesso";
    case 403: return "accesso negato";
    case 404: return "non trovato";
    case 408: return "tempo scaduto";
    case 413: return "richiesta troppo grande";
    case 429: return "troppe richieste";
    case 500: return "errore interno del server";
    case 501: return "funzione non prevista";
    case 502: return "risposta non valida dal server intermedio";
    case 503: return "servizio non disponibile";
    case 504: return "tempo scaduto sul server intermedio";
    default: return nullptr;
  }
}

// Every "HTTP nnn" that stands as words of its own (three digits, a word's
// edge on both sides), found in one pass over the text.
std::string HttpInItalian(const std::string& text) {
  std::string out;
  size_t last = 0;
  for (size_t at = text.find("HTTP "); at != std::string::npos; at = text.find("HTTP ", at + 1)) {
    const size_t digits = at + 5;
    if (!BoundaryAt(text, at) || digits + 3 > text.size() ||
        !std::all_of(text.begin() + static_cast<long>(digits), text.begin() + static_cast<long>(digits + 3),
                     [](char c) { return c >= '0' && c <= '9'; }) ||
        !BoundaryAt(text, digits + 3))
      continue;
    out.append(text, last, at - last);
    const int code = std::stoi(text.substr(digits, 3));
    out += "il server risponde " + std::to_string(code);
    if (const char* meaning = HttpMeaning(code)) out += std::string(" (") + meaning + ")";
    last = digits + 3;
    at = last - 1;
  }
  return out.append(text, last, std::string::npos);
}

// The wordings are matched only on lines no longer than this: the reasons
// themselves are far shorter, and a longer line is mostly outside text (a
// constraint's expression, a server's answer) that is shown as it came. A
// longer line still has its system reasons and web statuses translated.
constexpr size_t kRuleLineLimit = 1024;

std::string LineInItalian(std::string line) {
  const bool capital = !line.empty() && line[0] >= 'A' && line[0] <= 'Z';
  if (line.size() <= kRuleLineLimit)
    for (const TCompiledRule& r : Rules()) line = Apply(line, r);
  line = HttpInItalian(line);
  for (const TCompiledRule& t : SystemTexts()) line = Apply(line, t);
  // A line that began as a sentence still does.
  if (capital && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
  return line;
}

}  // namespace

std::string SaidText(std::string_view message) {
  if (Language() != TLanguage::kItalian) return std::string(message);
  // A line at a time: no wording spans two.
  std::string out;
  out.reserve(message.size());
  for (size_t start = 0; start < message.size();) {
    const size_t end = std::min(message.find_first_of("\r\n", start), message.size());
    out += LineInItalian(std::string(message.substr(start, end - start)));
    if (end < message.size()) out += message[end];
    start = end + 1;
  }
  return out;
}

std::string SystemReason(int error) {
  if (Language() != TLanguage::kItalian) {
    const char* english = strerrordesc_np(error);
    return english ? english : "Unknown error " + std::to_string(error);
  }
  return ItalianSystemReason(error);
}

void TellTerminal(const char* program, std::string_view message) {
  std::fprintf(stderr, "%s: %s\n", program, qarntext::Cp1252ToUtf8(SaidText(message)).c_str());
}

}  // namespace vcl
