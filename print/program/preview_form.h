// The "pagine" program's window: the page preview of a text, fitted to the
// window, with a status line. Keys: Page Down / Page Up (or the arrows)
// move between pages, Home and End go to the first and last; + and - zoom
// the content, 0 sets it back; R shows the ruler, F the page frame; P
// prints on the default printer, S saves the pages as PDF, E saves the page
// shown as an enhanced metafile; Esc closes the window.
//
// GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "print/qarn_printer.h"

namespace qarngrafica {

// Where the exports go.
struct TPreviewSettings {
  AnsiString title;    // the document's name: job title, metafile description
  AnsiString pdfPath;  // S writes here (library path)
  AnsiString emfBase;  // E writes here + page number + ".emf"
  bool splitByDocument = false;
};

// Shows a page printer's shown page fitted to the view, on a grey desk.
class TPageView : public vcl::TGraphicControl {
 public:
  TPageView(vcl::TComponent* owner, TQarnPrinter* printer) : vcl::TGraphicControl(owner), printer_(printer) {}
  // Where the page lands in the view.
  vcl::TRect PageRect() const;
  // Called after each paint: the pages may have been laid out anew for it
  // (a style changed elsewhere), and what tells their count follows.
  std::function<void()> OnPainted;

 protected:
  void Paint() override;

 private:
  TQarnPrinter* printer_;
  std::unique_ptr<vcl::TBitmap> sheet_;  // the page last drawn
};

class TPreviewForm : public vcl::TForm {
 public:
  // The form owns pages (made with the form as owner). A click on the page
  // shown reaches the printer as a click on its own preview.
  TPreviewForm(vcl::TComponent* owner, TQarnPrinter* pages, const TPreviewSettings& settings);

  TQarnPrinter* Pages() const { return pages_; }
  TPageView* View() const { return view_; }
  const AnsiString& Status() const { return status_->Caption(); }
  // The last message of an action (saved, printed, failed); the line shows
  // it whole on hover, where it is wider than the window.
  const AnsiString& Message() const { return message_->Caption(); }
  const vcl::TLabel* MessageLine() const { return message_; }
  // The key handling, as the keyboard reaches it; Esc closes, asking first
  // when the styles were changed (the window cannot save them).
  void KeyPressed(vcl::Word& key);
  // Whether the styles differ from those the window opened with.
  bool StylesChanged() const { return !ChangedStyles().empty(); }
  // The names of the styles changed since the window opened (one removed
  // or added included), in order of name.
  std::vector<std::string> ChangedStyles() const;

 private:
  // Each style's written form, by its name.
  std::map<std::string, std::string> StylesText() const;
  bool MayClose();
  void Zoom(double factor);
  void Print();
  void SavePdf();
  void SaveEmf();
  void ShowStatus();
  // The status line's text: the page shown of how many, the zoom, the keys.
  AnsiString StatusText() const;
  void Tell(const AnsiString& text);

  TQarnPrinter* pages_;
  TPreviewSettings settings_;
  std::map<std::string, std::string> styles_;  // as the window opened
  TPageView* view_;
  vcl::TLabel* status_;
  vcl::TLabel* message_;
};

}  // namespace qarngrafica
