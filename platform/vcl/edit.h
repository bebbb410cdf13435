// Text boxes: TCustomEdit/TEdit for one line and TCustomMemo/TMemo for many
// lines, drawn by the layer. Both keep their text in Text (Windows-1252,
// line breaks CR LF in a memo), a caret and a selection (SelStart,
// SelLength, SelText), and answer the keyboard (typing, deleting, moving and
// extending the selection, cut, copy and paste through the clipboard, one
// level of undo) and the mouse (placing the caret, dragging a selection,
// a double click selecting a word) as the platform's edits do.
//
// Positions count bytes from 0, a line break of a memo counting as the
// characters it is made of. The caret is the moving end of the selection.
//
// GUI thread only.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/bevel.h"
#include "platform/vcl/scroll_track.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TCustomEdit : public TCustomControl {
 public:
  explicit TCustomEdit(TComponent* owner);
  ~TCustomEdit() override;

  // Setting a different text (SetText, SetCaption) keeps it as given
  // (CharCase applied, MaxLength not), puts the caret at the start, clears
  // Modified and the undo, and raises OnChange; the same text again changes
  // nothing.
  void SetCaption(const AnsiString& text) override;
  void Clear() { SetText(AnsiString()); }

  int SelStart() const { return std::min(anchor_, caret_); }
  // Collapses the selection at position (kept inside the text).
  void SetSelStart(int position);
  int SelLength() const { return std::abs(caret_ - anchor_); }
  // Selects length characters from SelStart; the caret goes to their end.
  void SetSelLength(int length);
  AnsiString SelText() const;
  // Replaces the selection by text, as far as MaxLength lets it (also on a
  // read-only control: only the user's typing is refused there).
  void SetSelText(const AnsiString& text);
  void SelectAll();
  void ClearSelection() { SetSelText(AnsiString()); }

  // Cut and copy do nothing with an empty selection or a password; cut and
  // paste do nothing on a read-only control.
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  // One level, as the platform's edits keep: Undo after Undo redoes.
  bool CanUndo() const { return can_undo_; }
  void Undo();
  void ClearUndo() { can_undo_ = false; }

  // 0: no limit. Limits what the user types or pastes, not what SetText sets.
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int length) { max_length_ = std::max(0, length); }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  // Non-zero: every character is shown as this one (one-line edits only).
  char PasswordChar() const { return password_char_; }
  void SetPasswordChar(char value);
  // Changes the case of the text now and of everything typed later.
  TEditCharCase CharCase() const { return char_case_; }
  void SetCharCase(TEditCharCase value);
  // Selects the whole text when the focus comes from the keyboard.
  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool value) { auto_select_ = value; }
  // Keeps the height of a one-line edit fitted to its font.
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle value);
  // A sunken 3D frame (the default) or a flat line.
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool value);
  // Shows the selection only while the control has the focus.
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool value);
  // Kept for the forms that set it; the text is single-byte already.
  bool OEMConvert() const { return oem_convert_; }
  void SetOEMConvert(bool value) { oem_convert_ = value; }
  // Set by every change the user makes, cleared by SetText.
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  void SetBounds(int left, int top, int width, int height) override;
  // The arrows and characters; a memo also Enter when it takes line breaks
  // and Tab when it takes tabs (else they go to the form).
  int DialogCode() const override;

  TNotifyEvent OnChange;

 protected:
  // Raises OnChange; called after every change of the text.
  virtual void Change();
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void DefaultKeyDown(Word& key, TShiftState shift) override;
  void DefaultKeyPress(char& key) override;
  void DoEnter() override;
  void DoExit() override;
  void Resize() override;

  // What a memo changes: several lines, line breaks typed with Enter, tabs
  // typed with Tab, wrapping at the right edge, scroll bars.
  void SetMultiLine(bool value);
  bool MultiLine() const { return multi_line_; }
  void SetWantReturnsFlag(bool value) { want_returns_ = value; }
  void SetWantTabsFlag(bool value) { want_tabs_ = value; }
  void SetWordWrapFlag(bool value);
  void SetScrollBarsFlag(TScrollStyle value);
  bool WantReturnsFlag() const { return want_returns_; }
  bool WantTabsFlag() const { return want_tabs_; }
  bool WordWrapFlag() const { return word_wrap_; }
  TScrollStyle ScrollBarsFlag() const { return scroll_bars_; }
  // The line and column (from 0) of the caret, counting only line breaks.
  TPoint CaretLineColumn() const;
  // Called after the text changed for any reason, before Change.
  virtual void TextChanged() {}
  // Sets the text as SetText does, without raising OnChange.
  void SetTextSilently(const AnsiString& text);
  // Pixels kept free at the right of the text (for a button there).
  void SetRightMargin(int pixels);

 private:
  // One row on screen: the bytes [start, end) of the text; a line break
  // after it is not part of the row.
  struct Row {
    int start;
    int end;
  };

  // Replaces [from, to) by text, as far as MaxLength lets it; the caret goes
  // after it. user: a change the user made (Modified is set, undo kept);
  // typing: a typed character, which joins the typing before it into one
  // step of undo.
  void Replace(int from, int to, const AnsiString& text, bool user, bool typing = false);
  void SetTextAndSelection(const AnsiString& text, int anchor, int caret);
  void SaveUndo();
  // Moves the caret, extending the selection or collapsing it.
  void MoveCaret(int position, bool extend);
  AnsiString ApplyCharCase(const AnsiString& text) const;
  bool IsBreak(int position) const;
  // Length of the line break at position, 0 when there is none.
  int BreakLength(int position) const;
  int PreviousPosition(int position) const;
  int NextPosition(int position) const;
  int WordStart(int position) const;
  int WordEnd(int position) const;
  int PreviousWord(int position) const;
  int NextWord(int position) const;

  // Layout, redone when the text, the size, the font or the wrapping changed.
  void Layout();
  void Relayout() { layout_valid_ = false; }
  const std::vector<Row>& Rows();
  int RowOf(int position);
  int RowHeight();
  TRect TextArea();
  int VisibleRows();
  // What the row shows (password characters in place of the text).
  AnsiString Shown(int from, int to) const;
  // Width of the shown bytes [from, to) of a row that starts at rowStart
  // (tabs reach the next tab stop).
  int SpanWidth(int rowStart, int from, int to);
  int RowLeft(const Row& row);
  int PositionX(int position);
  int PositionAt(int x, int y);
  void ScrollToCaret();
  void UpdateScrollBars();
  void ScrollRows(int rows);
  void PlaceScrollBars();
  int AutoHeight();
  int Border() const { return BorderWidth(border_style_ == bsSingle, ctl3d_); }
  bool ShowsSelection() const;

  int anchor_ = 0;
  int caret_ = 0;
  bool can_undo_ = false;
  // The last change was a typed character with the caret after it.
  bool typing_ = false;
  AnsiString undo_text_;
  int undo_anchor_ = 0;
  int undo_caret_ = 0;

  int max_length_ = 0;
  bool read_only_ = false;
  TAlignment alignment_ = taLeftJustify;
  char password_char_ = 0;
  TEditCharCase char_case_ = ecNormal;
  bool auto_select_ = true;
  bool auto_size_ = true;
  TBorderStyle border_style_ = bsSingle;
  bool ctl3d_ = true;
  bool hide_selection_ = true;
  bool oem_convert_ = false;
  bool modified_ = false;

  bool multi_line_ = false;
  bool want_returns_ = true;
  bool want_tabs_ = false;
  bool word_wrap_ = true;
  TScrollStyle scroll_bars_ = ssNone;
  int right_margin_ = 0;

  std::vector<Row> rows_;
  bool layout_valid_ = false;
  // What the layout was made for.
  int layout_width_ = -1;
  AnsiString layout_font_;
  int row_height_ = 0;
  // Width of the widest row, in pixels.
  int widest_ = 0;
  int top_row_ = 0;
  int scroll_x_ = 0;
  // Horizontal place the caret keeps while it moves up and down, -1 none.
  int desired_x_ = -1;
  bool selecting_ = false;
  bool mouse_entering_ = false;
  std::unique_ptr<TScrollTrack> vbar_;
  std::unique_ptr<TScrollTrack> hbar_;
  TScrollTrack* bar_tracking_ = nullptr;
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

// Many lines of text. Lines shows the text as a list of lines and changes it
// when the list is changed; the text after Lines is changed ends every line
// with CR LF.
class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* owner);
  ~TCustomMemo() override;

  TStrings* Lines() const { return lines_.get(); }
  void SetLines(const TStrings* lines) {
    if (lines) lines_->Assign(*lines);
  }
  // Enter types a line break (without it Ctrl+Enter does).
  bool WantReturns() const { return WantReturnsFlag(); }
  void SetWantReturns(bool value) { SetWantReturnsFlag(value); }
  // Tab types a tab character instead of leaving the control.
  bool WantTabs() const { return WantTabsFlag(); }
  void SetWantTabs(bool value) { SetWantTabsFlag(value); }
  // Long lines wrap at the right edge instead of scrolling sideways.
  bool WordWrap() const { return WordWrapFlag(); }
  void SetWordWrap(bool value) { SetWordWrapFlag(value); }
  TScrollStyle ScrollBars() const { return ScrollBarsFlag(); }
  void SetScrollBars(TScrollStyle value) { SetScrollBarsFlag(value); }
  // x: column, y: line of the caret.
  TPoint CaretPos() const { return CaretLineColumn(); }

 protected:
  void TextChanged() override;

 private:
  std::unique_ptr<TStrings> lines_;
  bool syncing_ = false;
};

class TMemo : public TCustomMemo {
 public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

}  // namespace vcl
