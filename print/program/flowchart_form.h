// The "diagramma" program's window: a box diagram edited in a flowchart
// editor, with the breadcrumb of nested diagrams and a line of messages.
// Mouse: drag on empty space to make a box, drag a box or its border to move
// or resize it, right-drag from the selected box to another to link them,
// double-click a group to enter it (empty space to leave), double-click any
// other box to edit its text. Keys: R, G and L choose the kind of the next
// box (rectangle, group, line); Del removes the selected box; the arrows
// move it by a grid cell, Shift with the arrows resizes it; Backspace leaves
// a nested diagram; F9 computes from the selected box along its links; S
// saves; Esc closes, asking first when the diagram has changes that are not
// in its file (a failed save leaves them there).
//
// A file that is refused (not a diagram, or damaged) is never written over
// unasked: the window forgets its name, and S asks where to save, offering
// that name and asking again before it replaces the file.
//
// GUI thread only.
#pragma once

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "print/flowchart.h"

namespace qarngrafica {

class TFlowChartForm : public vcl::TForm {
 public:
  // path: the diagram file (library path) read at once when it exists and
  // written by S.
  TFlowChartForm(vcl::TComponent* owner, const vcl::AnsiString& path);

  // The file S writes; empty when there is none yet (S then asks).
  const vcl::AnsiString& Path() const { return path_; }

  TQarnFlowChart* Chart() const { return chart_; }
  const vcl::AnsiString& Message() const { return message_->Caption(); }
  // The key handling, as the keyboard reaches it; key becomes 0 when used.
  void KeyPressed(vcl::Word& key, vcl::TShiftState shift);
  // Reads the diagram file; false with the reason on the message line, and
  // the file's name forgotten, so that no save writes over it unasked.
  bool Open();
  // Writes the diagram to its file, asking for one (in the save dialog)
  // when the window has none; false when not saved.
  bool Save();
  // Whether the diagram differs from what was last read or written.
  bool Modified() const;
  // Whether the last save failed and its changes are still not in a file:
  // the program then ends with status 1, as a failed save must be told
  // apart from a clean end.
  bool SaveFailed() const { return saveFailed_ && Modified(); }

 private:
  // True when nothing unsaved would be lost, or the person chose to lose it.
  bool MayClose();
  void Tell(const vcl::AnsiString& text);
  void ShowCaption();
  void MoveSelected(int dx, int dy, bool resize);

  vcl::AnsiString path_;
  // The diagram's text as last read or written.
  std::string saved_;
  // The name of the file last refused: offered when S asks for a name.
  vcl::AnsiString refused_;
  bool saveFailed_ = false;
  TQarnFlowChart* chart_;
  vcl::TLabel* crumbs_;
  vcl::TLabel* message_;
};

}  // namespace qarngrafica
