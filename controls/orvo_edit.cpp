// The in-place editor control, its editor memo and the memo it stands on.
#include "controls/orvo_edit.h"

#include <algorithm>
#include <exception>

#include "framework/utilitiescomuni.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/sound.h"

// ----- TOrvoMemo -----

TOrvoMemo::TOrvoMemo(vcl::TComponent* owner) : TQarnMemo(owner), edit_(dynamic_cast<TOrvoEdit*>(owner)) {
  // The memo works as a single-line field: text does not wrap, Enter and Tab alone are not typed
  // into it, and its size is whatever the owning control sets.
  SetAutoSize(false);
  SetWantReturns(false);
  SetWantTabs(false);
  SetWordWrap(false);
}

int TOrvoMemo::DialogCode() const { return TQarnMemo::DialogCode() | (edit_ ? vcl::DLGC_WANTALLKEYS : 0); }

void TOrvoMemo::KeyDown(vcl::Word& key, vcl::TShiftState shift) {
  // The key goes by reference, so the control can also replace it and return false; the memo then
  // handles the new value.
  if (edit_ && edit_->EditorKeyDown(key, shift)) return;
  TQarnMemo::KeyDown(key, shift);
}

void TOrvoMemo::KeyPress(char& key) {
  if (edit_ && edit_->EditorKeyPress(key)) return;
  TQarnMemo::KeyPress(key);
}

void TOrvoMemo::DoEnter() {
  if (edit_) {
    try {
      // Errors stop here so that the inherited enter handling below still runs.
      edit_->SetEditor(Visible(), Focused());
    } catch (const std::exception&) {
    }
  }
  TQarnMemo::DoEnter();
}

void TOrvoMemo::DoExit() {
  if (edit_) {
    try {
      edit_->SaveEditorChanges(Visible());
    } catch (const std::exception&) {
    }
  }
  TQarnMemo::DoExit();
}

// ----- TOrvoEdit -----

TOrvoEdit::TOrvoEdit(vcl::TComponent* owner) : TOrvanteControl(owner) {
  try {
    // A virtual call from a constructor reaches TOrvoEdit's own version, even when a descendant
    // overrides it. If creation fails before editor_ is set, it stays null, which the other
    // methods test for.
    CreateEditor();
  } catch (const std::exception&) {
  }
}

vcl::AnsiString TOrvoEdit::GetSourceText() { return vcl::AnsiString(); }
void TOrvoEdit::SetSourceText(const vcl::AnsiString&) {}
vcl::AnsiString TOrvoEdit::GetEditText() { return vcl::AnsiString(); }
void TOrvoEdit::SetEditText(const vcl::AnsiString&) {}
void TOrvoEdit::ButtonClick(vcl::TObject*) { win::MessageBeep(0); }
void TOrvoEdit::EditorResized(const vcl::TRect&) {}
bool TOrvoEdit::EditorKeyDown(vcl::Word&, vcl::TShiftState) { return false; }
bool TOrvoEdit::EditorKeyPress(char&) { return false; }

vcl::TRect TOrvoEdit::GetEditorFrame() { return vcl::TRect(0, 0, Width() - 1, Height() - 1); }

void TOrvoEdit::CreateEditor() {
  // Passing this as owner is also what links the two: the memo's constructor casts its owner to
  // TOrvoEdit to fill edit_.
  editor_ = new TOrvoMemo(this);
  editor_->SetAlignment(alignment_);
  editor_->Brush()->Assign(*Brush());
  editor_->SetFont(Font());
  editor_->SetVisible(false);
  editor_->SetReadOnly(GetReadOnly());
  editor_->SetAnchors(Anchors());
}

void TOrvoEdit::SetEditorFrame(vcl::TRect frame, bool visible) {
  if (!editor_) return;
  editor_->SetVisible(visible);
  // One pixel is kept free at the right and bottom: a frame of (0, 0, 99, 19) records bounds of
  // (0, 0, 98, 18).
  const int width = frame.Right - frame.Left - 1;
  const int height = frame.Bottom - frame.Top - 1;
  editor_->SetBoundsRectNoRefresh(vcl::TRect(frame.Left, frame.Top, frame.Left + width, frame.Top + height));
}

bool TOrvoEdit::SetEditor(bool show, bool focus) {
  if (ComponentState().Contains(vcl::csDesigning) || !editor_) return false;
  // Placing the editor can take the focus out of it and give it back: a
  // scroll towards a cell that never fits (wider or lower than the grid)
  // ends the editing and hides the editor, and focusing it again enters it,
  // which places it. The placing under way finishes the work; starting it
  // again would go round without end.
  if (placing_) return false;
  placing_ = true;
  struct Placed {
    bool& flag;
    ~Placed() { flag = false; }
  } placed{placing_};
  try {
    // Asked for even when maximized, because a descendant's version can do more than measure: the
    // grid's scrolls the current cell into view, which may hide the editor. SetVisible(show)
    // further down settles the visibility again.
    const vcl::TRect frame = GetEditorFrame();
    if (maximizeEditor_) {
      editor_->SetBounds(0, 0, Width() - 1, Height() - 1);
    } else {
      // The width is cut at the control's right edge: with Left 80, Right 130 and a control 100
      // wide, the editor gets 20.
      editor_->SetBounds(frame.Left, frame.Top, std::min(frame.Right, Width()) - frame.Left,
                         frame.Bottom - frame.Top - 1);
    }
    EditorResized(frame);
    // CreateEditor leaves the editor without a parent; it needs one before it can be shown or
    // focused.
    editor_->SetParent(this);
    editor_->SetCtl3D(false);
    editor_->Brush()->SetColor(vcl::TColor(0xDCFFFF));
    SetEditText(GetSourceText());
    // Read back from the editor rather than copied from the source, so that Modified() compares
    // like with like if the editor alters the text it is given.
    oldText_ = GetEditText();
    editor_->SetVisible(show);
    if (show) {
      editor_->BringToFront();
      if (focus && editor_->CanFocus()) editor_->SetFocus();
      editor_->Invalidate();
    }
    if (editOptions_.Contains(oeSelectOnfocus)) {
      // Done after the text is loaded, and start before length, since setting the start drops any
      // selection.
      editor_->SetSelStart(0);
      editor_->SetSelLength(editor_->Text().Length());
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Compares contents, not keystrokes: typing a letter and deleting it again leaves nothing to save.
bool TOrvoEdit::Modified() {
  const vcl::AnsiString text = GetEditText();
  return !(text == oldText_);
}

bool TOrvoEdit::SaveEditorChanges(bool visible, vcl::AnsiString* refusedWhy) {
  if (!editor_) return true;
  try {
    // A nested call during the write skips this block but still applies its visibility.
    if (editor_->Visible() && Modified() && !saving_) {
      saving_ = true;
      try {
        SetSourceText(GetEditText());
        // The new baseline is set before OnEditChanged runs, so a handler that saves again finds
        // nothing to write.
        oldText_ = GetEditText();
      } catch (...) {
        saving_ = false;
        throw;
      }
      saving_ = false;
      if (OnEditChanged) OnEditChanged(this);
    }
    // Reached only after the write succeeded or was not needed; a refusal jumps past it, so the
    // editor is not hidden.
    editor_->SetVisible(visible);
  } catch (const vcl::EConvertError& refused) {
    if (refusedWhy)
      *refusedWhy = refused.Message;
    else
      AppMessageBox(refused.Message, /*defaultSecond=*/false, vcl::MB_OK | vcl::MB_ICONSTOP,
                    vcl::AnsiString());
    if (editor_->CanFocus()) editor_->SetFocus();
    return false;
  } catch (const std::exception&) {
  }
  return true;
}

void TOrvoEdit::DiscardEditorChanges() {
  if (!editor_) return;
  try {
    SetEditText(GetSourceText());
  } catch (const std::exception&) {
  }
  // Taken even if the source could not be read: whatever the editor shows becomes the baseline, so
  // Modified() turns false.
  oldText_ = GetEditText();
}

void TOrvoEdit::SetMaximizeEditor(bool value) {
  if (!editor_ || value == maximizeEditor_) {
    maximizeEditor_ = value;
    return;
  }
  // Saving comes before the switch because SetEditor reloads the text from the source; the flag
  // must then be set before SetEditor, which picks the bounds by it.
  SaveEditorChanges(true);
  maximizeEditor_ = value;
  SetEditor(true, true);
}

void TOrvoEdit::Resize() {
  TOrvanteControl::Resize();
  SetEditorFrame(GetEditorFrame(), true);
}

void TOrvoEdit::Paint() {
  // Only the form designer gets an outline; at run time nothing is drawn here.
  if (!ComponentState().Contains(vcl::csDesigning)) return;
  Canvas()->Brush()->SetStyle(vcl::bsClear);
  Canvas()->Rectangle(1, 1, Width() - 1, Height() - 1);
}

void TOrvoEdit::DataChanged(const clsNotifyMessage*) {
  // Typing not yet written stays (see TOrvoGrid::DataChanged).
  if (editor_ && !(editor_->Visible() && Modified())) SetEditor(editor_->Visible(), false);
}

void TOrvoEdit::CursorChanged(const clsNotifyMessage*) {
  // No test of Modified() as in DataChanged: the editor must now show the new row's text.
  if (editor_) SetEditor(editor_->Visible(), false);
}

void TOrvoEdit::CursorWillChange(const clsNotifyMessage*) {
  // Runs before the move, while the source still stands for the record the text was typed into.
  if (editor_) SaveEditorChanges(editor_->Visible());
}

void TOrvoEdit::ArrayIndexChanged(const clsNotifyMessage*) {
  if (!editor_) return;
  SetEditor(editor_->Visible(), false);
  try {
    // This focus change happens after placing has ended, so entering the memo runs SetEditor once
    // more.
    if (editor_->CanFocus()) editor_->SetFocus();
  } catch (const std::exception&) {
  }
}
