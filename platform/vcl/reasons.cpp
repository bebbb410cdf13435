// The reasons of the system, the network library, the database and the
// engine in the program's language: one table, walked in order.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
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
  const char* english;  // an ECMAScript pattern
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
    {"datatype mismatch", "tipo di dato sbagliato"},
    // The engine's: an archive that does not read whole, and why.
    {"not enough memory|memory error", "memoria insufficiente"},
    {"Unknown exception", "errore sconosciuto"},
    {"ARCHIVE TOO OLD!", "archivio di un formato troppo vecchio"},
    {"format newer than this engine", "formato pi\xF9 recente di questo programma"},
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
    {"bad field type", "tipo di campo non valido"},
    {"bad flags", "indicatori non validi"},
    {"bad text", "testo non valido"},
    {"bad row change", "modifica di riga non valida"},
    {"bad row", "riga non valida"},
    {"a text longer than the 10 MiB a file holds", "un testo pi\xF9 lungo dei 10 MiB che un file contiene"},
    {"a change block cut short", "un blocco di modifiche interrotto"},
    {"a damaged change block", "un blocco di modifiche danneggiato"},
    {"bytes after the last change block", "byte dopo l'ultimo blocco di modifiche"},
    {"a change block names a table the file does not have",
     "un blocco di modifiche nomina una tabella che il file non ha"},
    {"a change block does not close", "un blocco di modifiche non si chiude"},
    {"a change block does not match its checksum", "un blocco di modifiche non corrisponde al suo checksum"},
    {"a change block without its checksum", "un blocco di modifiche senza il suo checksum"},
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

struct TCompiledRule {
  std::regex pattern;
  std::string italian;
};

const std::vector<TCompiledRule>& Rules() {
  static const std::vector<TCompiledRule> rules = [] {
    std::vector<TCompiledRule> out;
    for (const TReasonRule& r : kRules) out.push_back({std::regex(r.english), r.italian});
    return out;
  }();
  return rules;
}

std::string ItalianSystemReason(int code) {
  for (const TErrnoText& t : kErrnoTexts)
    if (t.code == code) return t.italian;
  return "errore di sistema " + std::to_string(code);
}

struct TSystemText {
  std::string english;
  std::string italian;
};

// Every text the system gives for an error number, the longest first so
// that one never takes part of a longer one.
const std::vector<TSystemText>& SystemTexts() {
  static const std::vector<TSystemText> texts = [] {
    std::vector<TSystemText> out;
    for (int code = 1; code < 134; ++code)
      if (const char* english = strerrordesc_np(code)) out.push_back({english, ItalianSystemReason(code)});
    std::stable_sort(out.begin(), out.end(), [](const TSystemText& a, const TSystemText& b) {
      return a.english.size() > b.english.size();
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

std::string HttpInItalian(const std::string& text) {
  static const std::regex status("\\bHTTP (\\d{3})\\b");
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), status), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    const int code = std::stoi((*it)[1].str());
    out += "il server risponde " + std::to_string(code);
    if (const char* meaning = HttpMeaning(code)) out += std::string(" (") + meaning + ")";
    last = (*it)[0].second;
  }
  out.append(last, text.cend());
  return out;
}

// The wordings are matched only on lines no longer than this: the
// regular-expression engine recurses once per character it repeats over,
// and a reason carries outside text (a constraint's expression, a server's
// name) that could otherwise be long enough to exhaust the stack. The
// reasons themselves are far shorter; a longer line still has its system
// reasons and web statuses translated.
constexpr size_t kRuleLineLimit = 1024;

// Built anew rather than replaced in place: a line of many reasons costs
// its length, not its length times their number.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) return text;
  std::string out;
  size_t last = 0;
  for (; at != std::string::npos; at = text.find(from, last)) {
    out.append(text, last, at - last).append(to);
    last = at + from.size();
  }
  return out.append(text, last, std::string::npos);
}

std::string LineInItalian(std::string line) {
  const bool capital = !line.empty() && line[0] >= 'A' && line[0] <= 'Z';
  if (line.size() <= kRuleLineLimit)
    for (const TCompiledRule& r : Rules()) line = std::regex_replace(line, r.pattern, r.italian);
  line = HttpInItalian(line);
  for (const TSystemText& t : SystemTexts()) line = ReplaceAll(line, t.english, t.italian);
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
