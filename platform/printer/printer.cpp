// TPrinter over libcups: queues, their paper, and documents sent as PDF jobs.
#include "platform/printer/printer.h"

#include <cups/cups.h>
#include <netdb.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/pdf/pdf_printer.h"
#include "platform/text/text.h"
#include "platform/win/files.h"

namespace vcl {

namespace {

// Pages are drawn at the resolution of a good office printer; the PDF keeps
// text and lines as vectors anyway.
constexpr int kDpi = 600;

// The queues of the server, released when done.
class TDests {
 public:
  TDests() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &list_); }
  // Frees the entries too, so a pointer from At, Default or Named must not outlive this object.
  ~TDests() { cupsFreeDests(count_, list_); }
  TDests(const TDests&) = delete;
  TDests& operator=(const TDests&) = delete;
  int Count() const { return count_; }
  // Null for an index outside the list, which happens when a queue has gone since the index was
  // chosen.
  cups_dest_t* At(int i) const { return i >= 0 && i < count_ ? &list_[i] : nullptr; }
  // A null name asks libcups for the default destination; the result is null when none is set.
  cups_dest_t* Default() const { return cupsGetDest(nullptr, nullptr, count_, list_); }
  cups_dest_t* Named(const AnsiString& name) const {
    return cupsGetDest(name.c_str(), nullptr, count_, list_);
  }

 private:
  cups_dest_t* list_ = nullptr;
  int count_ = 0;
};

// The server libcups talks to: a host and port, or a local socket.
AnsiString ServerText() {
  std::string server = cupsServer();
  // A name starting with '/' is a local socket's path and has no port to show.
  if (!server.empty() && server[0] != '/') server += ":" + std::to_string(ippPort());
  return AnsiString(qarntext::Utf8ToCp1252(server));
}

[[noreturn]] void FailWithServer(const char* what) {
  throw EPrinter(AnsiString(what) + " (print server " + ServerText() +
                 "): " + AnsiString(qarntext::Utf8ToCp1252(cupsLastErrorString())));
}

// 0 when a connection to the server can be opened, else the reason.
int ConnectError() {
  // Makes a plain connection of its own, because an empty queue list alone does not tell a dead
  // server from one without queues.
  std::string server = cupsServer();
  int error = 0;
  if (!server.empty() && server[0] == '/') {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure starts zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(a.sun_path, server.c_str(), sizeof a.sun_path - 1);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) error = errno;
    close(s);
    return error;
  }
  addrinfo hints{}, *list = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  // getaddrinfo's failure codes are not errno values, so a fixed one stands in that strerror can
  // put into words.
  if (getaddrinfo(server.c_str(), std::to_string(ippPort()).c_str(), &hints, &list) != 0) return EHOSTUNREACH;
  error = ECONNREFUSED;
  for (addrinfo* a = list; a; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    bool ok = s >= 0 && connect(s, a->ai_addr, a->ai_addrlen) == 0;
    // errno is taken before close, which may change it. When no address answers, the reason of the
    // last one tried is returned.
    error = ok ? 0 : errno;
    if (s >= 0) close(s);
    if (ok) break;
  }
  freeaddrinfo(list);
  return error;
}

// Why no queue was found: the server cannot be reached, or it has none.
[[noreturn]] void FailWithoutQueues() {
  if (int error = ConnectError())
    throw EPrinter("No printer is available: the print server " + ServerText() + " cannot be reached (" +
                   AnsiString(std::strerror(error)) + ")");
  throw EPrinter("No printer is available on the print server " + ServerText());
}

// The paper a size name of the queue stands for: a PWG name
// ("iso_a5_148x210mm"), a legacy one ("A4", "Letter") or a PPD one.
pwg_media_t* MediaFor(const char* name) {
  // The forms are tried from PWG to legacy to PPD. "iso_a5_148x210mm" matches at once and gives
  // 14800 by 21000, in hundredths of a millimetre.
  if (!name || !*name) return nullptr;
  if (pwg_media_t* m = pwgMediaForPWG(name)) return m;
  if (pwg_media_t* m = pwgMediaForLegacy(name)) return m;
  return pwgMediaForPPD(name);
}

}  // namespace

TPrinter::TPrinter() = default;

// Defined here because the header only declares TWPPDFPrinter, and deleting it through pdf_ needs
// the full type. Abort also removes the file of a document still open.
TPrinter::~TPrinter() { Abort(); }

TStringList TPrinter::Printers() const {
  TStringList names;
  TDests dests;
  for (int i = 0; i < dests.Count(); ++i) {
    std::string name = dests.At(i)->name;
    if (dests.At(i)->instance) name += std::string("/") + dests.At(i)->instance;
    names.Add(AnsiString(qarntext::Utf8ToCp1252(name)));
  }
  return names;
}

AnsiString TPrinter::PrinterName() const {
  TDests dests;
  // The list is fetched anew, so a stored index refers to the server's present order of queues.
  cups_dest_t* d = index_ >= 0 ? dests.At(index_) : dests.Default();
  if (d) return AnsiString(std::string(d->name));
  // An empty list is explained first; the errors below it concern a server that does have queues.
  if (dests.Count() == 0) FailWithoutQueues();
  throw EPrinter(index_ >= 0 ? "No printer has the index " + IntToStr(index_)
                             : AnsiString("No default printer is set on print server ") + ServerText());
}

TPrinter::Paper TPrinter::QueuePaper() const {
  // Throws when there is no queue. If the queue disappears before the second list is fetched, the
  // A4 portrait defaults are returned.
  AnsiString name = PrinterName();
  TDests dests;
  Paper paper;
  cups_dest_t* d = dests.Named(name);
  if (!d) return paper;
  // A missing or unknown media name leaves the A4 size in place.
  if (pwg_media_t* m = MediaFor(cupsGetOption("media", d->num_options, d->options))) {
    paper.widthMm100 = m->width;
    paper.heightMm100 = m->length;
  }
  const char* orientation = cupsGetOption("orientation-requested", d->num_options, d->options);
  // 4 is landscape, 5 reverse landscape.
  paper.landscape = orientation && (std::strcmp(orientation, "4") == 0 || std::strcmp(orientation, "5") == 0);
  return paper;
}

TPrinterOrientation TPrinter::DefaultOrientation() const {
  return QueuePaper().landscape ? poLandscape : poPortrait;
}

int TPrinter::GetDeviceCaps(int index) const {
  // An open document keeps the paper read by BeginDoc; otherwise the server is asked at each call.
  Paper p = Printing() ? paper_ : QueuePaper();
  // Only orientation_ turns the page. The queue's own landscape default has no effect until a
  // caller passes DefaultOrientation to SetOrientation.
  bool turned = orientation_ == poLandscape;
  int w = turned ? p.heightMm100 : p.widthMm100, h = turned ? p.widthMm100 : p.heightMm100;
  switch (index) {
    case HORZSIZE: return w / 100;
    case VERTSIZE: return h / 100;
    // 2540 hundredths of a millimetre make an inch, and MulDiv rounds to nearest: A4's width of
    // 21000 gives 4960.6, so 4961 pixels.
    case HORZRES: return MulDiv(w, kDpi, 2540);
    case VERTRES: return MulDiv(h, kDpi, 2540);
    case LOGPIXELSX:
    case LOGPIXELSY: return kDpi;
    default: return 0;
  }
}

bool TPrinter::Printing() const { return pdf_ && pdf_->Printing(); }

TCanvas* TPrinter::Canvas() {
  // Gives callers a canvas before any document. BeginDoc puts a new object in place of this one,
  // so ask for the canvas again afterwards.
  if (!pdf_) pdf_ = std::make_unique<pdf::TWPPDFPrinter>(nullptr);
  return pdf_->Canvas();
}

void TPrinter::StartPage() {
  // Read for each page, so a changed orientation applies from the next page on, while the paper
  // stays that of the document.
  bool turned = orientation_ == poLandscape;
  int w = turned ? paper_.heightMm100 : paper_.widthMm100,
      h = turned ? paper_.widthMm100 : paper_.heightMm100;
  pdf_->StartPage(MulDiv(w, kDpi, 2540), MulDiv(h, kDpi, 2540), kDpi, kDpi, 0);
}

void TPrinter::BeginDoc() {
  if (Printing()) throw EPrinter("Printing is already in progress");
  // The queue is fixed here: a later change of index or default does not redirect the document.
  // Both queries come before the file is made, so their failure leaves nothing behind.
  queue_ = PrinterName();
  paper_ = QueuePaper();
  // The document is drawn into a private temporary PDF file first.
  std::string folder = win::GetTempPath();
  if (folder.empty()) throw EPrinter("No private temporary folder for the print job");
  std::string pattern = folder + "print-XXXXXX.pdf";
  // Replaces the six X's in place and creates the file; 4 is the length of the ".pdf" suffix to
  // keep.
  int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) throw EPrinter("Cannot create the print job's file in " + AnsiString(folder));
  close(fd);
  // Recorded as soon as the file exists, so that Abort can remove it if a later step fails.
  temp_file_ = pattern;
  pdf_ = std::make_unique<pdf::TWPPDFPrinter>(nullptr);
  pdf_->SetCanvasReference(pdf::wprefPrinter);
  pdf_->SetFilename(AnsiString(qarntext::Utf8ToCp1252(temp_file_)));
  try {
    pdf_->BeginDoc();
    StartPage();
  } catch (const Exception& e) {
    Abort();
    throw EPrinter(e.Message);
  }
  aborted_ = false;
  page_number_ = 1;
}

void TPrinter::NewPage() {
  if (!Printing()) throw EPrinter("Printing is not in progress");
  // May throw, so the page is counted after it has started.
  StartPage();
  ++page_number_;
}

void TPrinter::EndDoc() {
  if (!Printing()) throw EPrinter("Printing is not in progress");
  std::string path = temp_file_;
  // Whatever happens below, the temporary file goes.
  struct Remove {
    std::string path;
    ~Remove() { unlink(path.c_str()); }
  } remove{path};
  // The local guard owns the file from here, and a later Abort finds no path to remove.
  temp_file_.clear();
  try {
    // Completes the PDF, which has to be whole before it is read back below.
    pdf_->EndDoc();
  } catch (const Exception& e) {
    throw EPrinter(e.Message);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EPrinter("The print job's file cannot be read back");
  std::string queue = queue_.str();
  std::string title = qarntext::Cp1252ToUtf8(title_.IsEmpty() ? "Qarn" : title_.str());
  // The title is read now, so it can be set until the document ends. Job number 0 means failure.
  int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), title.c_str(), 0, nullptr);
  if (job == 0) FailWithServer("The printer did not take the job");
  // The final 1 marks this as the job's last document.
  bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) ==
              HTTP_STATUS_CONTINUE;
  // The document goes in pieces: a long report need not fit in memory.
  std::vector<char> chunk(1 << 16);
  while (sent && in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // have to be sent: the count decides, not the state.
    std::streamsize n = in.gcount();
    if (n > 0)
      sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.data(), static_cast<size_t>(n)) ==
             HTTP_STATUS_CONTINUE;
  }
  ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
  // Status codes up to this one are successes, including those where the server ignored or
  // replaced some attributes.
  if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
    // The job already exists on the server, so it is cancelled rather than left with a partial
    // document.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    FailWithServer("The printer did not take the document");
  }
  last_job_ = job;
}

void TPrinter::Abort() {
  // Without an open document aborted_ keeps its value, so repeated calls are harmless.
  if (pdf_ && pdf_->Printing()) {
    pdf_->Abort();
    aborted_ = true;
  }
  if (!temp_file_.empty()) unlink(temp_file_.c_str());
  temp_file_.clear();
}

TPrinter* Printer() {
  // Built at the first call and destroyed at program exit, when the destructor drops a document
  // still open.
  static TPrinter printer;
  return &printer;
}

}  // namespace vcl
