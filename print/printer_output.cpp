// TQarnPrinter: printing page ranges to a printer, to PDF files split by
// document, or to a caller's canvas, and a page as an enhanced metafile.
#include <cxxabi.h>

#include <chrono>
#include <exception>
#include <thread>

#include "platform/pdf/pdf_printer.h"
#include "platform/printer/printer.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"
#include "platform/vcl/metafile.h"
#include "print/qarn_printer.h"

namespace qarngrafica {

using namespace vcl;

namespace {

clsString Number(int n) {
  clsString s;
  s.SetInt(n);
  return s;
}

clsString ToClsString(const AnsiString& s) {
  clsString c;
  c.SetBytes(s.c_str(), s.Length());
  return c;
}

AnsiString ToAnsi(const clsString& s) { return AnsiString(std::string(s.c_str(), s.Length())); }

// A file name without its extension; a dot in a folder name is no
// extension.
clsString WithoutExtension(const clsString& name) {
  std::string s(name.c_str(), name.Length());
  size_t dot = s.rfind('.'), folder = s.find_last_of("/\\:");
  if (dot == std::string::npos || (folder != std::string::npos && dot < folder)) return name;
  return ToClsString(AnsiString(s.substr(0, dot)));
}

}  // namespace

// Where a PDF split stands: the document number seen last (-1 before any),
// the documents in the current file and its number (0 for base.pdf).
struct TQarnPrinter::PrintRun {
  pdf::TWPPDFPrinter* pdf = nullptr;
  int documentsPerFile = 0;
  bool splitByDocument = false;
  int lastDocument = -1;
  int documentsInFile = 0;
  int fileNumber = 0;
};

TQarnPrinter::FileStep TQarnPrinter::NextFile(const PrintRun& run, int pageIndex) const {
  FileStep step;
  step.fileNumber = run.fileNumber;
  step.lastDocument = run.lastDocument;
  step.documentsInFile = run.documentsInFile;
  if (!run.pdf || !(run.splitByDocument || run.documentsPerFile != 0)) return step;
  // Pages without a document number neither start a file nor count.
  int d = page_documents_.GetValue(pageIndex);
  if (d == 0 || d == run.lastDocument) return step;
  ++step.documentsInFile;
  if (run.lastDocument > 0 && step.documentsInFile > run.documentsPerFile) {
    step.newFile = true;
    step.fileNumber = pageIndex + 1;
    step.documentsInFile = 1;
  }
  step.lastDocument = d;
  return step;
}

clsString TQarnPrinter::PdfFileName(int fileNumber) const {
  clsString name = output_base_name_;
  if (fileNumber > 0) name.Append("_pag_").Append(Number(fileNumber));
  return name.Append(".pdf");
}

void TQarnPrinter::BeginDoc(pdf::TWPPDFPrinter* pdf, int fileNumber) {
  pdf->SetFilename(ToAnsi(PdfFileName(fileNumber)));
  pdf->BeginDoc();
  try {
    print_dpi_ = pdf->Canvas()->DpiX();
  } catch (const std::exception&) {
    print_dpi_ = 0;
  }
  if (print_dpi_ <= 0) print_dpi_ = 300;
  print_page_width_px_ = MulDiv(print_page_width_dmm_, print_dpi_, 254);
  print_page_height_px_ = MulDiv(print_page_height_dmm_, print_dpi_, 254);
}

int TQarnPrinter::PrintPages(const AnsiString& title, TPrinter* printer, pdf::TWPPDFPrinter* pdf,
                             TCanvas* canvas, int firstPage, int lastPage, int /*unusedCount*/,
                             int documentsPerFile, bool keepOpen, bool splitByDocument,
                             TPrintProgress progress, void* data) {
  ClearPageRecords();
  // Exactly one output.
  if (printer) {
    pdf = nullptr;
    canvas = nullptr;
  } else if (pdf) {
    canvas = nullptr;
  }
  // A sheet no PDF page can be is refused before any file is touched (a
  // good file of that name stays as it was).
  if (pdf && !pdf::PageFits(GetRealPageWidth(), GetRealPageHeight(), 254, 254))
    throw Exception("A page of " + IntToStr(GetRealPageWidth()) + " x " + IntToStr(GetRealPageHeight()) +
                    " tenths of a millimetre cannot be a PDF page");
  if (TotalPages() == 0 || printing_to_device_) return kPrintRefused;
  printing_to_device_ = !canvas;
  needs_compute_ = true;
  // The page flags live for the whole print: a handler sets them as it needs.
  bool print = true, stop = true, abort = false;
  print_dpi_ = 600;
  print_page_width_dmm_ = GetRealPageWidth();
  print_page_height_dmm_ = GetRealPageHeight();
  print_page_width_px_ = MulDiv(print_page_width_dmm_, print_dpi_, 254);
  print_page_height_px_ = MulDiv(print_page_height_dmm_, print_dpi_, 254);
  output_base_name_ = pdf ? WithoutExtension(ToClsString(pdf->Filename())) : clsString();

  bool begun = false;
  // An error of the output (a printer out of reach, a file that cannot be
  // written) leaves the printer ready for the next print and no document
  // half done: what was begun is dropped.
  struct Cleanup {
    TQarnPrinter* self;
    TPrinter* printer;
    pdf::TWPPDFPrinter* pdf;
    bool& begun;
    int exceptions = std::uncaught_exceptions();
    ~Cleanup() {
      if (std::uncaught_exceptions() <= exceptions) return;
      try {
        if (begun && printer) printer->Abort();
        if (begun && pdf) pdf->Abort();
      } catch (const std::exception&) {
      }
      self->ResetCanvas(self->scaled_canvas_);
      self->computing_ = false;
      self->printing_to_device_ = false;
      self->Preview();
    }
  } cleanup{this, printer, pdf, begun};

  // The closing steps of every print that got past the refusals.
  auto finish = [&](int firstShown, int lastShown, int answer) {
    if (begun) {
      if (abort) {
        if (printer) printer->Abort();
        // An aborted PDF is dropped rather than left half written.
        if (pdf) pdf->Abort();
      } else if (!keepOpen) {
        if (printer) printer->EndDoc();
        if (pdf) pdf->EndDoc();
      }
    }
    ResetCanvas(scaled_canvas_);
    if (OnAfterPrint) OnAfterPrint(this, firstShown, lastShown, abort);
    computing_ = false;
    printing_to_device_ = false;
    Preview();
    return answer;
  };

  bool go = true;
  if (OnPrint) OnPrint(this, go);
  if (!go) return finish(firstPage, lastPage, 0);

  bool pageOpen = false;
  if (printer) {
    printer->SetOrientation(page_orientation_ ? poLandscape : poPortrait);
    printer->SetTitle(title);
    printer->BeginDoc();
    begun = true;
  } else if (pdf) {
    // Begun before the first page, so that a page that fails drops the
    // document rather than leaving it for the component to end.
    if (documentsPerFile > 0) {
      BeginDoc(pdf, 1);
      begun = true;
    } else {
      BeginDoc(pdf, 0);
      begun = true;
      pdf->StartPage(print_page_width_px_, print_page_height_px_, print_dpi_, print_dpi_, 0);
      pageOpen = true;
    }
  }
  TCanvas* target = printer ? printer->Canvas() : pdf ? pdf->Canvas() : canvas;
  if (!target) return finish(firstPage, lastPage, kPrintRefused);

  int w = pdf ? print_page_width_px_ : 0, h = pdf ? print_page_height_px_ : 0;
  SetCanvas(target, w, h);
  computing_ = true;
  Compute(target);
  computing_ = false;

  if (lastPage == -1) lastPage = TotalPages();
  if (firstPage < 1 || lastPage > TotalPages()) return finish(firstPage, lastPage, 0);

  PrintRun run;
  run.pdf = pdf;
  run.documentsPerFile = documentsPerFile;
  run.splitByDocument = splitByDocument;
  run.fileNumber = documentsPerFile > 0 ? 1 : 0;
  // A new sheet is started only once a page is on the current one, so a
  // skipped first page leaves no empty sheet behind.
  bool sheetUsed = false;
  int r = firstPage - 1;
  for (; r < lastPage; ++r) {
    clsString counter = Number(r + 1).Append("/").Append(Number(lastPage));
    if (caption_label_) {
      caption_label_->SetCaption(ToAnsi(counter));
      caption_label_->Refresh();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The file the page goes into: a page that starts a file is reported
    // with that file, not the one before.
    FileStep next = NextFile(run, r);
    clsPrintRecord record;
    record.DocumentNumber = run.lastDocument;
    if (pdf) {
      record.FileName = next.newFile ? PdfFileName(next.fileNumber) : ToClsString(pdf->Filename());
      counter.Append(" -> ").Append(
          record.FileName.ExtractFileName(/*keepExtension=*/true, /*keepFolder=*/false));
    }
    if (progress && !progress(counter, r + 1, lastPage, data, &record)) break;
    if (OnPrintPage) {
      OnPrintPage(this, r, print, stop, abort);
      if (!print) continue;
      if (stop || abort) break;
    }
    if (next.newFile) {
      pdf->EndDoc();
      BeginDoc(pdf, next.fileNumber);
      pageOpen = false;
    }
    run.lastDocument = next.lastDocument;
    run.documentsInFile = next.documentsInFile;
    run.fileNumber = next.fileNumber;

    if (printer && sheetUsed) printer->NewPage();
    if (pdf && !pageOpen) {
      pdf->StartPage(print_page_width_px_, print_page_height_px_, print_dpi_, print_dpi_, 0);
      pageOpen = true;
      target = pdf->Canvas();
      SetCanvas(target, print_page_width_px_, print_page_height_px_);
    }
    // A flagged page is turned a quarter: (x, y) goes to (width - y, x).
    TXForm turn;
    if (rotated_pages_.GetValue(r) != 0) {
      turn.eM11 = 0;
      turn.eM12 = 1;
      turn.eM21 = -1;
      turn.eM22 = 0;
      turn.eDx = print_page_width_px_;
    }
    try {
      target->SetWorldTransform(turn);
    } catch (const Exception&) {
      target->SetWorldTransform(TXForm());  // a canvas of pixels cannot turn
    }
    bool drawn = DrawPage(target, r, w, h);
    sheetUsed = true;
    if (pdf) {
      pdf->EndPage();
      pageOpen = false;
    }
    if (!drawn) break;
  }
  ResetCanvas(target);
  return finish(firstPage, lastPage, r);
}

int TQarnPrinter::PrintAll(const AnsiString& title, int unusedCount, bool keepOpen, int firstPage,
                           int lastPage, TPrintProgress progress, void* data) {
  return PrintPages(title, Printer(), /*pdf=*/nullptr, /*canvas=*/nullptr, firstPage, lastPage, unusedCount,
                    0, keepOpen,
                    /*splitByDocument=*/false, progress, data);
}

int TQarnPrinter::PrintAll(pdf::TWPPDFPrinter* pdf, int documentsPerFile, bool keepOpen, bool splitByDocument,
                           TPrintProgress progress, void* data) {
  if (pdf) pdf->SetCanvasReference(pdf::wprefPrinter);
  return PrintPages("", /*printer=*/nullptr, pdf, /*canvas=*/nullptr, 1, -1, 1, documentsPerFile, keepOpen,
                    splitByDocument, progress, data);
}

const char* TQarnPrinter::MetafileCreator() { return "Qarn"; }

bool TQarnPrinter::SaveEmf(int page, const clsString& path, const clsString& description) {
  try {
    TMetafile metafile;
    // A4 portrait, whatever the page setting.
    metafile.SetMMWidth(21000);
    metafile.SetMMHeight(29700);
    metafile.SetWidth(MulDiv(96, 2100, 254));
    metafile.SetHeight(MulDiv(96, 2970, 254));
    int printed;
    {
      TMetafileCanvas canvas(&metafile, /*referenceDevice=*/nullptr, MetafileCreator(), ToAnsi(description));
      printed =
          PrintPages(ToAnsi(path.ExtractFileName(/*keepExtension=*/true, /*keepFolder=*/false)),
                     /*printer=*/nullptr, /*pdf=*/nullptr, &canvas, page, page, 1, 0, /*keepOpen=*/false,
                     /*splitByDocument=*/false, /*progress=*/nullptr, /*data=*/nullptr);
    }
    // No layout, a page out of range or a cancelled print: nothing to save.
    if (printed == kPrintRefused || printed == 0) return false;
    clsString file = path;
    file.Append(Number(page)).Append(".emf");
    std::vector<uint8_t> bytes = metafile.EmfBytes();
    return qarntext::WriteFileAtomic(qarntext::OsPath(std::string(file.c_str(), file.Length())), bytes.data(),
                                     bytes.size());
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qarngrafica
