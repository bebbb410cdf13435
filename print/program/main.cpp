// The "pagine" program: a text laid out over pages, previewed, printed or
// exported as PDF and metafiles.
//
//   pagine file=TEXT [cells=1 | table=1] [config=XML] [module=NAME] [remark=TEXT]
//          [first=N] [pdf=FILE [split=1] [perfile=N]] [print=1]
//          [emf=BASE [page=N]] [saveconfig=XML]
//
// Without pdf, print, emf or saveconfig it opens the preview window. It
// speaks Italian, in its window and on the terminal alike.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/pdf/pdf_printer.h"
#include "platform/printer/printer.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_text.h"
#include "platform/text/text.h"
#include "platform/vcl/language.h"
#include "platform/vcl/vcl.h"
#include "print/program/preview_form.h"
#include "print/program/text_cells.h"
#include "print/program/text_table.h"
#include "print/qarn_style_editor.h"

namespace {

using qarnbase::clsString;
using qarngrafica::TTextCells;
using qarngrafica::TTextPages;
using vcl::AnsiString;

constexpr const char* kKeys[] = {"file", "cells", "table",   "config", "module", "remark", "first",
                                 "pdf",  "split", "perfile", "print",  "emf",    "page",   "saveconfig"};

int Usage() {
  std::fprintf(
      stderr,
      "uso: pagine file=TESTO [cells=1 | table=1] [config=XML] [module=NOME] [remark=TESTO] [first=N]\n"
      "            [pdf=FILE [split=1] [perfile=N]] [print=1] [emf=BASE [page=N]] [saveconfig=XML]\n"
      "  file        il testo: paragrafi tra righe vuote, i titoli \"# \" aprono una pagina\n"
      "  cells       dispone i paragrafi in celle collegate, con il numero di pagina in\n"
      "              basso; nella finestra un clic su una cella ne mostra lo stile, un\n"
      "              clic sul campione sceglie il carattere dello stile\n"
      "  table       dispone le righe in una tabella: campi separati da tabulazioni (o\n"
      "              \";\"), la prima riga ripetuta su ogni pagina, le tabelle larghe a\n"
      "              fette (pagine 1a, 1b ...)\n"
      "  config      una configurazione di stampa da leggere (pagina, margini, stili,\n"
      "              variabili)\n"
      "  module      il modulo della configurazione (Pagine se non dato)\n"
      "  remark      una riga scritta sotto il contenuto di ogni pagina\n"
      "  first       il numero della prima pagina (1 se non dato)\n"
      "  pdf         scrive le pagine in PDF; split=1 un file per titolo, perfile=N un\n"
      "              file ogni N titoli (FILE_pag_<pagina>.pdf)\n"
      "  print       stampa sulla stampante predefinita (print=NOME su quella stampante)\n"
      "  emf         scrive la pagina N (1 se non data) come BASE<N>.emf\n"
      "  saveconfig  scrive la configurazione in uso\n"
      "Senza pdf, print, emf o saveconfig si apre la finestra dell'anteprima.\n");
  return 2;
}

// The bytes of a file; false with errno saying why: a folder opens as a
// file would and fails only at its first read, which the stream reports in
// its own English words.
bool ReadBytes(const std::string& path, std::string& bytes) {
  // A folder, a FIFO or a device is refused at the open (errno EISDIR,
  // EINVAL), never waited on.
  FILE* in = qarntext::OpenStreamToRead(path);
  if (!in) return false;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  const bool read = !std::ferror(in);
  const int error = errno;
  std::fclose(in);
  errno = error;
  return read;
}

// The line (from 1) of the byte at offset at of text.
size_t LineOf(const std::string& text, size_t at) {
  return 1 +
         static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// A byte that no page can show: a control other than the blanks and line
// ends a text is made of, or one of the five Windows-1252 leaves undefined.
// A page would draw nothing for it, and the layout reads a text only up to a
// byte 0: printed, the text would lose what follows it without a word.
bool Unshowable(unsigned char c) {
  if (c < 0x20) return c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
  return c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// The text of a file as the library's Windows-1252, in the encoding its
// byte-order mark names (UTF-16, UTF-8), else UTF-8 when it is UTF-8, else
// Windows-1252 as it stands. A text that cannot be printed whole is refused
// with the reason in why (UTF-8); a character Windows-1252 cannot hold is
// printed as '?', and notice says so.
bool DecodeText(const std::string& name, const std::string& bytes, AnsiString& text, std::string& why,
                std::string& notice) {
  const qarntext::tagFileText read = qarntext::FileTextToCp1252(bytes);
  if (read.malformedAt != std::string::npos) {
    why = name + " non \xC3\xA8 " + read.encoding + " valido, come dice il suo inizio (byte " +
          std::to_string(read.malformedAt) + "): non lo stampo";
    return false;
  }
  for (size_t i = 0; i < read.text.size(); ++i) {
    const auto c = static_cast<unsigned char>(read.text[i]);
    if (!Unshowable(c)) continue;
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    why = name + " contiene byte che non si possono mostrare (" + code + " alla riga " +
          std::to_string(LineOf(read.text, i)) + ", letto come " + read.encoding + "): non lo stampo";
    return false;
  }
  if (read.lost > 0)
    notice =
        name + ": " + std::to_string(read.lost) +
        (read.lost == 1 ? " carattere non si pu\xC3\xB2 mostrare" : " caratteri non si possono mostrare") +
        " (il primo \"" + read.firstLost + "\" alla riga " +
        std::to_string(LineOf(read.text, read.firstLostAt)) + "): stampat" + (read.lost == 1 ? "o" : "i") +
        " come ?";
  text = AnsiString(read.text);
  return true;
}

clsString Cls(const std::string& s) {
  clsString c;
  c.SetBytes(s.data(), static_cast<int>(s.size()));
  return c;
}

// A library path for an argument (the arguments arrive as UTF-8).
std::string Lib(const std::string& osText) { return qarntext::Utf8ToCp1252(osText); }

// Each page as it goes: on the terminal, or kept in the string data names
// (a PDF's plan is told only once its files are written).
bool Progress(const clsString& text, int, int, void* data, const qarngrafica::clsPrintRecord*) {
  const std::string line = "  " + qarntext::Cp1252ToUtf8(std::string(text.c_str(), text.Length())) + "\n";
  if (data)
    static_cast<std::string*>(data)->append(line);
  else
    std::fputs(line.c_str(), stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (!equals) return Usage();
    std::string name(argv[i], static_cast<size_t>(equals - argv[i]));
    bool known = false;
    for (const char* k : kKeys) known = known || name == k;
    if (!known) return Usage();
    args[name] = equals + 1;
  }
  if (args["file"].empty()) return Usage();
  // A number mistyped would be read as 0 (a first page 0, no cells asked
  // for), and one out of its range would wrap or be taken as another: each is
  // refused with what was typed and, when out of range, the range.
  static constexpr struct {
    const char* key;
    long long least, most;
  } kNumbers[] = {{"cells", 0, 1}, {"table", 0, 1},           {"first", 1, 999999999},
                  {"split", 0, 1}, {"perfile", 0, 999999999}, {"page", 1, 999999999}};
  for (const auto& n : kNumbers) {
    const std::string& v = args[n.key];
    if (v.empty()) continue;
    const size_t sign = v.size() > 1 && (v[0] == '-' || v[0] == '+') ? 1 : 0;
    bool whole = sign < v.size();
    for (size_t i = sign; i < v.size() && whole; ++i) whole = v[i] >= '0' && v[i] <= '9';
    if (!whole) {
      std::fprintf(stderr, "pagine: %s=%s non \xC3\xA8 un numero intero\n", n.key, v.c_str());
      return 2;
    }
    // Past 18 digits it is out of any range here; the digits decide, not a
    // conversion that would wrap.
    const size_t first = v.find_first_not_of('0', sign);
    const bool huge = first != std::string::npos && v.size() - first > 18;
    const long long value = huge ? 0 : std::atoll(v.c_str());
    if (huge || value < n.least || value > n.most) {
      std::fprintf(stderr, "pagine: %s=%s \xC3\xA8 fuori intervallo: da %lld a %lld\n", n.key, v.c_str(),
                   n.least, n.most);
      return 2;
    }
  }
  auto number = [&](const char* key, int fallback) {
    const std::string& v = args[key];
    return v.empty() ? fallback : std::atoi(v.c_str());
  };

  try {
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Pagine");
    AnsiString text;
    std::string bytes;
    errno = 0;
    if (!ReadBytes(args["file"], bytes)) {
      // The system says why: a mistyped name, a folder, no permission.
      const int error = errno;
      std::string why = args["file"];
      const std::string notAFile = qarntext::NotAFileReason(args["file"]);
      if (!notAFile.empty())
        why += ": " + qarntext::Cp1252ToUtf8(vcl::SaidText(notAFile));
      else if (error != 0)
        why += ": " + qarntext::Cp1252ToUtf8(vcl::SystemReason(error));
      std::fprintf(stderr, "pagine: non riesco a leggere %s\n", why.c_str());
      return 1;
    }
    std::string why, notice;
    if (!DecodeText(args["file"], bytes, text, why, notice)) {
      std::fprintf(stderr, "pagine: %s\n", why.c_str());
      return 1;
    }
    if (!notice.empty()) std::fprintf(stderr, "pagine: %s\n", notice.c_str());
    // The text as paragraphs drawn one below the other, or as linked cells.
    TTextPages* textPages = nullptr;
    TTextCells* textCells = nullptr;
    qarngrafica::TTextTable* textTable = nullptr;
    qarngrafica::TQarnPrinter* pages;
    if (number("table", 0) != 0)
      pages = textTable = new qarngrafica::TTextTable(vcl::Application);
    else if (number("cells", 0) != 0)
      pages = textCells = new TTextCells(vcl::Application);
    else
      pages = textPages = new TTextPages(vcl::Application);
    std::string module = args["module"].empty() ? "Pagine" : args["module"];
    if (!args["config"].empty()) {
      qarnbase::clsXML config(qarnbase::clsXML::xkDocument);
      const int read = config.LoadFromFile(Cls(Lib(args["config"])));
      if (read == 0) {
        std::fprintf(stderr, "pagine: non riesco a leggere %s\n", args["config"].c_str());
        return 1;
      }
      if (read > 0) {
        // Broken XML: the line where it breaks, for the person to mend it.
        qarnbase::clsString content;
        content.LoadFromFile(Cls(Lib(args["config"])));
        std::fprintf(stderr, "pagine: %s non \xC3\xA8 XML ben formato: si interrompe alla riga %d\n",
                     args["config"].c_str(), qarnbase::clsXML::LineOfParseStop(content, read));
        return 1;
      }
      if (!pages->LoadConfiguration(&config, Cls(Lib(module)))) {
        std::fprintf(stderr, "pagine: %s non contiene il modulo %s\n", args["config"].c_str(),
                     module.c_str());
        return 1;
      }
      // A configuration that names no style of the text keeps the program's.
      if (textTable)
        textTable->NeedDefaultStyles();
      else if (textCells)
        textCells->NeedDefaultStyles();
      else
        textPages->NeedDefaultStyles();
    }
    std::string title = args["file"].substr(args["file"].find_last_of('/') + 1);
    if (textTable)
      textTable->SetText(text, AnsiString(Lib(title)));
    else if (textCells)
      textCells->SetText(text);
    else
      textPages->SetText(text);
    pages->SetRemark(AnsiString(Lib(args["remark"])));
    pages->SetFirstPageNumber(number("first", 1));
    pages->SetPrintTitle(AnsiString(Lib(title)));

    bool batch = false;
    if (!args["saveconfig"].empty()) {
      batch = true;
      const std::string why = qarngrafica::SaveConfigurationTo(*pages, Cls(Lib(module)), args["saveconfig"]);
      if (!why.empty()) {
        // The system's reason through the program's one table of reasons.
        vcl::TellTerminal("pagine", Lib("non riesco a scrivere " + args["saveconfig"] + " (" + why + ")"));
        return 1;
      }
      std::printf("configurazione scritta in %s\n", args["saveconfig"].c_str());
    }
    pages->Preview();
    if (!args["pdf"].empty()) {
      batch = true;
      pdf::TWPPDFPrinter pdf(nullptr);
      pdf.SetFilename(AnsiString(Lib(args["pdf"])));
      // The pages are counted by the layout made for the PDF's resolution,
      // the one that is printed, not by the preview's.
      // A failure is said alone: pages listed before it would read as written.
      std::string plan;
      const int printed = pages->PrintAll(&pdf, number("perfile", 0), /*keepOpen=*/false,
                                          number("split", 0) != 0, &Progress, &plan);
      if (printed == qarngrafica::kPrintRefused) {
        std::fprintf(stderr, "pagine: nessuna pagina da scrivere in %s\n", args["pdf"].c_str());
        return 1;
      }
      std::printf("PDF %s:\n%s%d %s nel PDF\n", args["pdf"].c_str(), plan.c_str(), printed,
                  printed == 1 ? "pagina" : "pagine");
    }
    if (!args["print"].empty()) {
      batch = true;
      if (args["print"] != "1") {
        vcl::TStringList queues = vcl::Printer()->Printers();
        int index = queues.IndexOf(AnsiString(Lib(args["print"])));
        if (index < 0) {
          std::fprintf(stderr, "pagine: nessuna stampante si chiama %s\n", args["print"].c_str());
          return 1;
        }
        vcl::Printer()->SetPrinterIndex(index);
      }
      std::printf("%d %s su %s:\n", pages->TotalPages(), pages->TotalPages() == 1 ? "pagina" : "pagine",
                  qarntext::Cp1252ToUtf8(vcl::Printer()->PrinterName().str()).c_str());
      pages->PrintAll(AnsiString(Lib(title)), 1, /*keepOpen=*/false, 1, -1, &Progress, /*data=*/nullptr);
    }
    if (!args["emf"].empty()) {
      batch = true;
      int page = number("page", 1);
      if (page < 1 || page > pages->TotalPages()) {
        std::fprintf(stderr, "pagine: la pagina %d non c'\xC3\xA8, le pagine sono %d\n", page,
                     pages->TotalPages());
        return 1;
      }
      if (!pages->SaveEmf(page, Cls(Lib(args["emf"])), Cls(Lib(title)))) {
        std::fprintf(stderr, "pagine: la pagina %d non si scrive come metafile\n", page);
        return 1;
      }
      std::printf("pagina %d scritta in %s%d.emf\n", page, args["emf"].c_str(), page);
    }
    if (batch) return 0;

    if (std::strcmp(vcl::Backend().Name(), "headless") == 0) {
      std::fprintf(stderr, "pagine: serve uno schermo per mostrare le pagine (%s); usa pdf=, print= o emf=\n",
                   vcl::NoDisplayReason(/*italian=*/true).c_str());
      return 1;
    }
    qarngrafica::TPreviewSettings settings;
    settings.title = AnsiString(Lib(title));
    std::string stem = args["file"];
    if (size_t dot = stem.rfind('.'); dot != std::string::npos && dot > stem.find_last_of('/') + 1)
      stem.resize(dot);
    settings.pdfPath = AnsiString(Lib(stem + ".pdf"));
    settings.emfBase = AnsiString(Lib(stem + "_"));
    // S in the window writes the PDF as pdf= would: one file, or with
    // split=1 a file per heading.
    settings.splitByDocument = number("split", 0) != 0;
    auto* form = new qarngrafica::TPreviewForm(vcl::Application, pages, settings);
    form->OnClose = [formClose = form->OnClose](vcl::TObject* sender, vcl::TCloseAction& action) {
      if (formClose) formClose(sender, action);
      vcl::Application->Terminate();
    };
    if (textCells) {
      // A click on a cell shows its style in a sample; a click on the
      // sample chooses the style's font, and the pages are laid out again.
      auto* sample = new qarngrafica::TQarnStyleEditor(form);
      sample->SetParent(form);
      sample->SetBounds(16, 16, 280, 80);
      sample->SetVisible(false);
      textCells->SetQarnStyleEditor(sample);
      textCells->OnClickCell = [textCells, sample](vcl::TObject*, qarngrafica::clsCell* cell) {
        if (!cell->IsOnPage(textCells->Page(), textCells->TotalPages())) return;
        textCells->SetStyleEditor(textCells->GetStyleP(cell->EffectiveStyle), cell->Text);
        sample->SetVisible(true);
        sample->Invalidate();
      };
      sample->OnClick = [textCells, form, sample](vcl::TObject*) {
        textCells->Preview();
        sample->Invalidate();
        form->View()->Invalidate();
      };
    }
    form->Show();
    vcl::Application->Run();
  } catch (const std::exception& e) {
    vcl::TellTerminal("pagine", e.what());
    return 1;
  }
  return 0;
}
