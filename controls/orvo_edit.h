// TOrvoEdit: a data-aware control carrying an in-place text editor (a child
// TOrvoMemo) that it lays over an editing frame, fills from a source text and
// whose edited text it writes back to the source when the editor loses the
// focus, when the data cursor is about to move or when the layout changes.
// The frame, the source text and the editor text are reached through virtual
// operations only: here the frame is the whole control and the texts are
// empty, so a plain TOrvoEdit edits nothing. The owner-drawn grids build on
// it and supply the current cell's frame, its text and the key handling.
//
// TOrvoMemo is the editor: a memo that offers every key first to the
// TOrvoEdit that owns it and tells it when it is entered and left. TQarnMemo
// is the memo it derives from, able to take new bounds without repainting.
//
// The editor is owned by the control (component ownership). GUI thread only.
#pragma once

#include "controls/orvante_control.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/edit.h"

class TOrvoEdit;

// A memo that can take new bounds without moving or repainting its window.
class TQarnMemo : public vcl::TCustomMemo {
 public:
  explicit TQarnMemo(vcl::TComponent* owner) : vcl::TCustomMemo(owner) {}
  // Takes r as the bounds (left, top, width r.Right - r.Left, height
  // r.Bottom - r.Top) without repainting or realigning.
  void SetBoundsRectNoRefresh(const vcl::TRect& r) { UpdateBoundsRect(r); }
};

// The in-place editor of a TOrvoEdit; a plain memo under any other owner.
class TOrvoMemo : public TQarnMemo {
 public:
  explicit TOrvoMemo(vcl::TComponent* owner);
  TOrvoEdit* Edit() const { return edit_; }
  // Enter and Esc are the owning control's keys (the grid moves on and
  // grows its editor): they never press a default or cancel button of the
  // form, which would leave the typing behind.
  int DialogCode() const override;

 protected:
  // A key the owning control consumes skips the memo's own key event; the
  // memo then only performs the default action of what the control left.
  void KeyDown(vcl::Word& key, vcl::TShiftState shift) override;
  void KeyPress(char& key) override;
  // Entering loads the editor from the source; leaving writes it back.
  void DoEnter() override;
  void DoExit() override;

 private:
  TOrvoEdit* edit_ = nullptr;
};

enum TOrvoEditOption { oeSelectOnfocus };
using TOrvoEditOptions = vcl::Set<TOrvoEditOption>;

class TOrvoEdit : public TOrvanteControl {
 public:
  explicit TOrvoEdit(vcl::TComponent* owner);

  // The data being edited; empty here.
  virtual vcl::AnsiString GetSourceText();
  // Stores edited text into the data; nothing here.
  virtual void SetSourceText(const vcl::AnsiString& text);
  // The editor's text; empty here.
  virtual vcl::AnsiString GetEditText();
  // Puts text into the editor; nothing here.
  virtual void SetEditText(const vcl::AnsiString& text);
  // The click of the optional button; a beep here.
  virtual void ButtonClick(vcl::TObject* sender);
  // Called after every layout of the editor; nothing here.
  virtual void EditorResized(const vcl::TRect& frame);
  // Shows or hides the editor and records its bounds inside frame, without
  // moving or repainting its window. Nothing without an editor.
  virtual void SetEditorFrame(vcl::TRect frame, bool visible);
  // Where the editor goes: here the whole control.
  virtual vcl::TRect GetEditorFrame();
  // Creates the editor (hidden, without parent, with this control's
  // alignment, brush, font, ReadOnly and anchors of this moment).
  virtual void CreateEditor();
  // Keys and characters offered first to the control: true when consumed.
  // Nothing is consumed here, so the memo edits normally.
  virtual bool EditorKeyDown(vcl::Word& key, vcl::TShiftState shift);
  virtual bool EditorKeyPress(char& key);
  // Lays the editor over the frame (or the whole control with
  // MaximizeEditor), loads it from the source, shows or hides it and, with
  // focus, focuses it. False at design time, without an editor or on error,
  // and for a call made while the editor is being placed (entering the
  // editor places it): that placing does the work.
  virtual bool SetEditor(bool show, bool focus);

  // Writes pending edits of a visible editor to the source (once, even when
  // the source's write comes back here), calls OnEditChanged, then sets the
  // editor's visibility. False when the source refused the text as no
  // value of its field (vcl::EConvertError): the person is told why (in a
  // box, or through `refused` for a caller that says it in its own words),
  // and the editor stays shown with the typing, for the caller not to move on.
  bool SaveEditorChanges(bool visible, vcl::AnsiString* refused = nullptr);
  // Gives up the typing: the editor shows the source's text again, and
  // nothing is left to write (a refused value that cannot stay where it was
  // typed, or that the person chose not to keep).
  void DiscardEditorChanges();
  // Whether the editor's text differs from what was last loaded or saved.
  bool Modified();

  bool GetMaximizeEditor() const { return maximizeEditor_; }
  // Saves pending edits, then shows the editor over the whole control.
  void SetMaximizeEditor(bool value);
  const vcl::AnsiString& OldText() const { return oldText_; }
  void SetOldText(const vcl::AnsiString& text) { oldText_ = text; }
  vcl::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(vcl::TAlignment value) { alignment_ = value; }
  vcl::TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(vcl::TScrollStyle value) { scrollBars_ = value; }
  TOrvoEditOptions EditOptions() const { return editOptions_; }
  void SetEditOptions(TOrvoEditOptions value) { editOptions_ = value; }
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool value) { wantReturns_ = value; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool value) { wantTabs_ = value; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value) { wordWrap_ = value; }

  TOrvoMemo* Editor() const { return editor_; }

  // Called after the editor's text was written to the source.
  vcl::TNotifyEvent OnEditChanged;

 protected:
  void Paint() override;
  void Resize() override;
  // A data or cursor change reloads the editor; a coming move saves it.
  void DataChanged(const clsNotifyMessage* message) override;
  void CursorChanged(const clsNotifyMessage* message) override;
  void ArrayIndexChanged(const clsNotifyMessage* message) override;
  void CursorWillChange(const clsNotifyMessage* message) override;

  // Asks a descendant to create a button next to the editor.
  bool showButton_ = false;
  vcl::TBitBtn* button_ = nullptr;

 private:
  bool maximizeEditor_ = false;
  vcl::AnsiString oldText_;
  bool wantReturns_ = false;
  bool wantTabs_ = false;
  bool wordWrap_ = false;
  vcl::TScrollStyle scrollBars_ = vcl::ssNone;
  vcl::TAlignment alignment_ = vcl::taLeftJustify;
  TOrvoEditOptions editOptions_;
  TOrvoMemo* editor_ = nullptr;
  bool saving_ = false;
  // SetEditor is placing the editor.
  bool placing_ = false;
};
