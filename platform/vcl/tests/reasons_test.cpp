// The reasons of the system, the network library, the web and the database,
// as a message gives them, in the program's language.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/language.h"
#include "platform/vcl/tests/one_language.h"

namespace vcl {
namespace {

std::string Errno(int code) { return strerrordesc_np(code); }

TEST(Reasons, UsualReasonsAreTranslatedAndUnusualOnesKeepTheirCode) {
  const struct {
    std::string english, italian;
  } cases[] = {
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
      // Unusual: the code, beside a translated frame.
      {"http://h/x: libcurl 99: Some rare failure", "http://h/x: errore 99 della rete"},
      {"Cannot open /dev/x: " + Errno(EREMOTEIO), "Non riesco ad aprire /dev/x: errore di sistema 121"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    const std::string said = SaidText(c.english);
    EXPECT_EQ(said, c.italian);
    EXPECT_EQ(test::EnglishWordIn(said), "");
    EXPECT_FALSE(test::NamesAFunction(said));
  }
}

// A reason may carry outside text of any length (a constraint's expression
// read from the database file): it is said whole, never a crash.
TEST(Reasons, ALongReasonIsSaidWhole) {
  const std::string expression(1 << 16, 'a');
  const std::string said =
      SaidText("CHECK constraint failed: " + expression + "\nCannot open x: " + Errno(EACCES));
  EXPECT_EQ(said.size(), 25 + expression.size() + 1 + 39);
  EXPECT_EQ(said.substr(said.size() - 39), "Non riesco ad aprire x: permesso negato");
  EXPECT_EQ(SaidText("HTTP 404 " + expression).rfind("Il server risponde 404 (non trovato) ", 0), 0u);
}

// An English program shows the reasons as they come; its boxes too.
TEST(Reasons, AnEnglishProgramKeepsThemAndEveryBoxComesThisWay) {
  const std::string english = "Cannot open database 'a.db': " + Errno(ENOENT);
  SetLanguage(TLanguage::kEnglish);
  const std::string kept = SaidText(english);
  SetLanguage(TLanguage::kItalian);
  EXPECT_EQ(kept, english);
  ScriptedDialogs().Clear();
  MessageBox(AnsiString(english), "x", MB_OK);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(ScriptedDialogs().asked[0].text.str(),
            "Non riesco ad aprire il database 'a.db': file o cartella inesistente");
  ScriptedDialogs().Clear();
}

}  // namespace
}  // namespace vcl
