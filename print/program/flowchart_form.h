// The "diagramma" program's window: a box diagram edited in a flowchart
// editor, with the breadcrumb of nested diagrams and a line of messages.
// Mouse: drag on empty space to make a box, drag a box or its border to move
// or resize it, right-drag from the selected box to another to link them,
// double-click a group to enter it (empty space to leave), double-click any
// other box to edit its text. Keys: R, G and L choose the kind of the next
// box (rectangle, group, line); Del removes the selected box; the arrows
// move it by a grid cell, Shift with the arrows resizes it; Backspace leaves
// a nested diagram; F9 computes from the selected box along its links; S
// saves; Esc closes.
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

  TQarnFlowChart* Chart() const { return chart_; }
  const vcl::AnsiString& Message() const { return message_->Caption(); }
  // The key handling, as the keyboard reaches it; key becomes 0 when used.
  void KeyPressed(vcl::Word& key, vcl::TShiftState shift);
  // Reads the diagram file; false with the reason on the message line.
  bool Open();
  bool Save();

 private:
  void Tell(const vcl::AnsiString& text);
  void MoveSelected(int dx, int dy, bool resize);

  vcl::AnsiString path_;
  TQarnFlowChart* chart_;
  vcl::TLabel* crumbs_;
  vcl::TLabel* message_;
};

}  // namespace qarngrafica
