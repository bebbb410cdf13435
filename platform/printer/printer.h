// The printer object: the print queues of the machine's CUPS server. A
// document is drawn on a PDF page canvas at the printer's resolution and
// sent to the chosen queue as one PDF job when it ends. Without a print
// server, or with no queue, beginning a document fails with an EPrinter
// that says why; nothing is printed silently nowhere.
//
// The server is the one libcups finds (the CUPS_SERVER variable, the
// user's client.conf, else the local scheduler).
//
// GUI thread only.
#pragma once

#include <memory>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

namespace pdf {
class TWPPDFPrinter;
}

namespace vcl {

class EPrinter : public Exception {
  using Exception::Exception;
};

enum TPrinterOrientation { poPortrait, poLandscape };

// Indexes of GetDeviceCaps, with their Win32 values.
constexpr int HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90;

class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // The queue names, asked of the server again at each call (an empty
  // list without a server).
  TStringList Printers() const;
  // The queue used, as an index into Printers(); -1 (the default) is the
  // server's default queue.
  int PrinterIndex() const { return index_; }
  void SetPrinterIndex(int index) { index_ = index < 0 ? -1 : index; }
  // The name of the queue used: the chosen one, else the server's default.
  // Throws EPrinter when there is none.
  AnsiString PrinterName() const;

  // The orientation of the next document's pages (portrait at first).
  TPrinterOrientation Orientation() const { return orientation_; }
  void SetOrientation(TPrinterOrientation o) { orientation_ = o; }
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& t) { title_ = t; }

  // The queue's paper (its default media, A4 when it names none) and
  // resolution, in the terms of the Win32 device capabilities: HORZSIZE and
  // VERTSIZE in mm and HORZRES and VERTRES in pixels for the current
  // orientation, LOGPIXELSX and LOGPIXELSY. Throws EPrinter without a queue.
  int GetDeviceCaps(int index) const;
  // The queue's default orientation (landscape when it asks for it).
  TPrinterOrientation DefaultOrientation() const;
  int PageWidth() const { return GetDeviceCaps(HORZRES); }
  int PageHeight() const { return GetDeviceCaps(VERTRES); }

  // Starts a document on the first page. Throws EPrinter when no queue can
  // be reached or a document is already open.
  void BeginDoc();
  void NewPage();
  // Sends the document to the queue. Throws EPrinter when the server
  // refuses it; the document is gone either way.
  void EndDoc();
  // Drops the document: nothing is sent.
  void Abort();
  bool Printing() const;
  bool Aborted() const { return aborted_; }
  int PageNumber() const { return page_number_; }
  // The page canvas while printing; it draws nowhere otherwise.
  TCanvas* Canvas();
  // The job number the server gave the last document sent.
  int LastJob() const { return last_job_; }

 private:
  struct Paper {
    int widthMm100 = 21000;  // portrait, 0.01 mm
    int heightMm100 = 29700;
    bool landscape = false;
  };
  Paper QueuePaper() const;
  void StartPage();

  int index_ = -1;
  TPrinterOrientation orientation_ = poPortrait;
  AnsiString title_;
  std::unique_ptr<pdf::TWPPDFPrinter> pdf_;
  std::string temp_file_;
  AnsiString queue_;
  Paper paper_;
  bool aborted_ = false;
  int page_number_ = 0;
  int last_job_ = 0;
};

// The application's printer object, made on first use.
TPrinter* Printer();

}  // namespace vcl
