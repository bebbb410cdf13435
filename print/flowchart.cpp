// TQarnFlowChart: the flowchart editor's properties, painting, mouse protocol
// and navigation between nested diagrams.
#include "print/flowchart.h"

#include <cxxabi.h>

#include <algorithm>
#include <memory>

#include "platform/vcl/metafile.h"
#include "platform/vcl/property.h"

namespace qarngrafica {

using namespace vcl;

TQarnFlowChart::TQarnFlowChart(TComponent* owner) : TPaintBox(owner) {
  // The root diagram has no owning group. That null owner is what ends the walk in GetLabelCaption
  // and suppresses the parent preview.
  root_graf_ = new clsGraf(nullptr);
  current_graf_ = root_graf_;
  // Each editor may repeat this, because the registry keeps the first creator of a name.
  RegisterBoxTypes();
}

TQarnFlowChart::~TQarnFlowChart() {
  // The label and image are not owned here, so only the notifications are withdrawn.
  if (label_) label_->RemoveFreeNotification(this);
  if (image_) image_->RemoveFreeNotification(this);
  // Nested diagrams go with the group boxes that own them. current_graf_ may point at one of
  // these, so it must not be deleted separately.
  delete root_graf_;
}

// ---- Properties ----

void TQarnFlowChart::SetGridShow(bool v) {
  if (v == grid_show_) return;
  grid_show_ = v;
  // The diagram holds its own copy of the grid settings and DrawOn does not pass them on, so a
  // change has to be handed over here.
  if (current_graf_) current_graf_->GridShow = v;
  RePaint();
}

void TQarnFlowChart::SetGridAlignTo(bool v) {
  if (v == grid_align_to_) return;
  grid_align_to_ = v;
  if (current_graf_) current_graf_->GridAlignTo = v;
}

void TQarnFlowChart::SetGridColor(TColor c) {
  if (c == grid_color_) return;
  grid_color_ = c;
  if (current_graf_) current_graf_->GridColor = c;
  RePaint();
}

void TQarnFlowChart::SetLabel(TLabel* label) {
  if (label == label_) return;
  // The old label must stop notifying before the pointer is replaced, and the new one must start,
  // so that Notification can clear label_ when that component is destroyed. SetImage follows the
  // same pairing.
  if (label_) label_->RemoveFreeNotification(this);
  label_ = label;
  if (label_) label_->FreeNotification(this);
  SetLabelCaption();
}

void TQarnFlowChart::SetGridChar(bool v) {
  SetProperty(grid_char_, v, [this] { RePaint(); });
}

void TQarnFlowChart::SetImage(TImage* image) {
  if (image == image_) return;
  if (image_) image_->RemoveFreeNotification(this);
  image_ = image;
  if (image_) image_->FreeNotification(this);
  Paint();
}

void TQarnFlowChart::SetAndRepaint(int& field, int v) {
  if (v == field) return;
  field = v;
  RePaint();
}

void TQarnFlowChart::Notification(TComponent* component, TOperation operation) {
  TPaintBox::Notification(component, operation);
  if (operation != opRemove) return;
  // The component is about to be destroyed; a pointer kept here would be used by the next paint,
  // caption update or destructor.
  if (component == label_) label_ = nullptr;
  if (component == image_) image_ = nullptr;
}

// ---- Painting ----

void TQarnFlowChart::Paint() { DrawOn(Canvas()); }

void TQarnFlowChart::RePaint() { Repaint(); }

void TQarnFlowChart::DrawOn(TCanvas* canvas) {
  if (busy_ || !canvas || !current_graf_) return;
  // Blocks a nested paint, and makes the mouse handlers skip their own work, until drawing ends.
  // Every way out below has to clear it, or the editor would stop painting.
  busy_ = true;
  try {
    TGraphic* picture = image_ ? image_->Picture()->Graphic() : nullptr;
    if (image_) {
      canvas->Brush()->SetColor(clWhite);
      canvas->Brush()->SetStyle(bsSolid);
      canvas->FillRect(TRect(0, 0, Width(), Height()));
    }
    canvas->SetFont(Font());
    if (picture) canvas->StretchDraw(TRect(image_left_, image_top_, image_right_, image_bottom_), picture);
    // Set again on every paint, because DrawParentPreview gives a parent diagram a page of its own
    // extent. When that parent becomes the current diagram, this returns it to the control's size.
    current_graf_->SetPage(Width(), Height(), grid_horizontal_chars_, grid_vertical_chars_);
    // With a background image the diagram must not fill its page, as that would cover the picture
    // just stretched under it.
    current_graf_->DrawOn(canvas, /*fill=*/image_ == nullptr, show_box_name_, show_box_text_, draw_flags_);
    DrawParentPreview(canvas);
  } catch (const abi::__forced_unwind&) {
    busy_ = false;
    throw;
  } catch (...) {
    // A paint that fails leaves what it drew; the editor stays usable.
  }
  busy_ = false;
}

void TQarnFlowChart::DrawParentPreview(TCanvas* canvas) {
  clsBoxGroup* group = current_graf_->Owner;
  if (!group) return;
  TMetafile metafile;
  clsGraf* parent = group->Owner;
  if (parent) {
    // An extent of 0, as an empty diagram may have, still gives a metafile one unit wide and high.
    metafile.SetWidth(std::max(1, parent->GetExtentRight()));
    metafile.SetHeight(std::max(1, parent->GetExtentBottom()));
    // A metafile receives its recording when the metafile canvas is destroyed, so the recorder has
    // to go out of scope before the StretchDraw below.
    TMetafileCanvas recorder(&metafile, canvas);
    parent->SetPage(parent->GetExtentRight(), parent->GetExtentBottom(), grid_horizontal_chars_,
                    grid_vertical_chars_);
    parent->DrawOn(&recorder, /*fill=*/image_ == nullptr, show_box_name_, show_box_text_, draw_flags_);
  }
  // The preview goes on the control's own canvas, whatever canvas was given.
  Canvas()->StretchDraw(TRect(preview_left_, preview_top_, preview_width_, preview_height_), &metafile);
}

void TQarnFlowChart::Selezione() {
  TCanvas* canvas = Canvas();
  TPen* pen = canvas->Pen();
  const TPenMode mode = pen->Mode();
  const TColor color = pen->Color();
  pen->SetColor(clBlack);
  // A black pen in this mode inverts the pixels under it, so drawing the same outline twice
  // restores the picture. Callers rely on this: they call once to erase, change selection_rect_,
  // then call again to draw. Changing the rectangle without erasing first leaves a stray outline.
  pen->SetMode(pmNotMerge);
  const TRect& r = selection_rect_;
  // A rectangle without width or height is drawn as a single line, and so is a connection being
  // dragged, whatever its shape.
  if (r.Left == r.Right || r.Top == r.Bottom || input_state_ == qfcConnect) {
    canvas->MoveTo(r.Left, r.Top);
    canvas->LineTo(r.Right, r.Bottom);
  } else {
    canvas->Polyline({TPoint(r.Left, r.Top), TPoint(r.Right, r.Top), TPoint(r.Right, r.Bottom),
                      TPoint(r.Left, r.Bottom), TPoint(r.Left, r.Top)});
  }
  pen->SetMode(mode);
  pen->SetColor(color);
}

// ---- Boxes ----

int TQarnFlowChart::CheckBoxMargin(int x, int y) {
  clsBox* box = GetSelectedBox();
  if (!box) return input_state_;
  const TRect& f = box->Frame;
  // Besides returning the zone, the call records where in the box the pointer is; a later move
  // uses this to keep the grabbed point under the pointer.
  mouse_offset_ = TPoint(x - f.Left, y - f.Top);
  // Without a selected box or outside its frame, the current state is handed back unchanged.
  if (x < f.Left || y < f.Top || x > f.Right || y > f.Bottom) return input_state_;
  const int b = resize_border_width_;
  // Columns left, middle, right; rows top, middle, bottom.
  static constexpr InputStates kZones[3][3] = {
      {qfcResizeNW, qfcResizeW, qfcResizeSW},
      {qfcResizeN, qfcMoveBox, qfcResizeS},
      {qfcResizeNE, qfcResizeE, qfcResizeSE},
  };
  // For a frame from 100 to 200 and a border of 5, x 104 is the left column, 105 to 194 the middle
  // and 195 onwards the right. Left is tested first, so it wins in a box too narrow for both
  // borders.
  const int column = x - f.Left < b ? 0 : (x + b >= f.Right ? 2 : 1);
  const int row = y - f.Top < b ? 0 : (y + b >= f.Bottom ? 2 : 1);
  return kZones[column][row];
}

clsBox* TQarnFlowChart::CreateBox(const clsString& name, const TRect& rect, bool inChars) {
  if (!current_graf_) return nullptr;
  // The box belongs to this pointer until it is added, so a bad size, a cancelling handler or an
  // exception in the handler frees it.
  std::unique_ptr<clsBox> box(CreateBoxByType(current_graf_, box_style_));
  if (!box) return nullptr;
  box->Name = name;
  box->Frame = rect;
  if (inChars)
    box->Frame = TRect(Chars2X(rect.Left), Chars2Y(rect.Top), Chars2X(rect.Right), Chars2Y(rect.Bottom));
  box->ShadowWidth = shadow_width_;
  box->ShadowColor = shadow_color_;
  box->FillColor = box_fill_color_;
  bool cancel = box->Frame.Right - box->Frame.Left <= 0 || box->Frame.Bottom - box->Frame.Top <= 0;
  // The handler sees the box before it joins the diagram and may still rename it: the name is read
  // from the box afterwards when it is added.
  if (!cancel && OnAfterNewBox) OnAfterNewBox(this, box.get(), cancel);
  if (cancel) return nullptr;
  clsBox* added = box.release();
  current_graf_->Add(added->Name, added);
  ++box_id_;
  return added;
}

void TQarnFlowChart::ClearBoxes() {
  if (current_graf_) current_graf_->Clear();
  RePaint();
}

void TQarnFlowChart::DataTo(clsConfig& lines) const {
  // Only the diagram on show is written, so inside a group this saves that group's diagram rather
  // than the root. DataFrom loads into the same place.
  if (current_graf_) current_graf_->Save(lines);
}

void TQarnFlowChart::DataFrom(const clsConfig& lines) {
  if (current_graf_) current_graf_->Load(lines);
  RePaint();
}

void TQarnFlowChart::SetSelectedBox(clsBox* box) {
  if (!current_graf_ || box == current_graf_->Selected) return;
  // The selection is stored in the diagram, so each nesting level keeps its own while the user
  // moves between them.
  current_graf_->Selected = box;
  BoxSelected(box);
}

clsBox* TQarnFlowChart::GetSelectedBox() const { return current_graf_ ? current_graf_->Selected : nullptr; }

void TQarnFlowChart::BoxSelected(clsBox*) {}

void TQarnFlowChart::RemoveBox() {
  clsBox* box = GetSelectedBox();
  if (!box) return;
  bool cancel = false;
  // The handler runs while the box is still in the diagram and can veto the removal.
  if (OnRemoveBox) OnRemoveBox(this, box, cancel);
  if (cancel) return;
  current_graf_->RemoveBox(box->Name);
  RePaint();
}

// ---- Navigation ----

clsString TQarnFlowChart::GetLabelCaption() const {
  clsString path;
  // Walks outwards and puts each group in front of the path. In group B inside group A, path
  // becomes "B : ", then "A : B : ", and the caption is "Main : A : B : ".
  for (const clsGraf* g = current_graf_; g && g->Owner; g = g->Owner->Owner)
    path = g->Owner->Name + " : " + path;
  return clsString("Main : ") + path;
}

void TQarnFlowChart::SetLabelCaption() {
  if (label_) label_->SetCaption(AnsiString(GetLabelCaption().c_str()));
}

void TQarnFlowChart::PreviousGraf() {
  clsBoxGroup* group = current_graf_ ? current_graf_->Owner : nullptr;
  // At the root there is no owning group, so the view stays on the root diagram.
  current_graf_ = group && group->Owner ? group->Owner : root_graf_;
  SetLabelCaption();
  RePaint();
}

// ---- The current diagram's operations ----

int TQarnFlowChart::GetScripts(const clsString& typeName, clsCollection<clsStrings>& scripts) const {
  return current_graf_ ? current_graf_->GetScripts(typeName, scripts) : 0;
}

int TQarnFlowChart::GetNames(const clsString& typeName, qarnbase::clsCStrings& names) const {
  return current_graf_ ? current_graf_->GetNames(typeName, names) : 0;
}

int TQarnFlowChart::Compute(const clsString& name, bool upstream, bool reset) {
  const int result = current_graf_ ? current_graf_->Compute(name, upstream, reset) : 0;
  // The walk changes the states of boxes, which the flags show only after a repaint.
  RePaint();
  return result;
}

int TQarnFlowChart::GetBoxCount() const { return current_graf_ ? current_graf_->GetBoxCount() : 0; }
clsBox* TQarnFlowChart::GetBox(int index) const {
  return current_graf_ ? current_graf_->GetBox(index) : nullptr;
}
clsBox* TQarnFlowChart::GetBox(const clsString& name) const {
  return current_graf_ ? current_graf_->GetBox(name) : nullptr;
}
clsBox* TQarnFlowChart::FindBoxAt(int x, int y) const {
  return current_graf_ ? current_graf_->FindBoxAt(x, y) : nullptr;
}
int TQarnFlowChart::X2Chars(int x) const { return current_graf_ ? current_graf_->X2Chars(x) : 0; }
int TQarnFlowChart::Y2Chars(int y) const { return current_graf_ ? current_graf_->Y2Chars(y) : 0; }
int TQarnFlowChart::Chars2X(int c) const { return current_graf_ ? current_graf_->Chars2X(c) : 0; }
int TQarnFlowChart::Chars2Y(int r) const { return current_graf_ ? current_graf_->Chars2Y(r) : 0; }

void TQarnFlowChart::AllineaXY(int& x, int& y) const {
  if (!current_graf_) return;
  x = current_graf_->SnapX(x);
  y = current_graf_->SnapY(y);
}

void TQarnFlowChart::SetUnlockAll(bool v) {
  if (current_graf_) current_graf_->UnlockAll = v;
}

bool TQarnFlowChart::GetUnlockAll() const { return current_graf_ && current_graf_->UnlockAll; }

// ---- Mouse ----

void TQarnFlowChart::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!busy_ && current_graf_) {
    const int sx = current_graf_->SnapX(x), sy = current_graf_->SnapY(y);
    selection_rect_ = TRect(sx, sy, sx, sy);
    // A gesture starts only from the idle state, so a second button pressed during a drag does not
    // change what the drag does.
    if (input_state_ == qfcNothing) {
      if (button == mbLeft) {
        // Hit tests use the raw pointer position, while outlines use snapped ones. Holding Alt
        // clears the selection, which lets a new box be started on top of an existing one.
        SetSelectedBox(shift.Contains(ssAlt) ? nullptr : FindBoxAt(x, y));
        input_state_ = GetSelectedBox() ? static_cast<InputStates>(CheckBoxMargin(x, y)) : qfcCreateBox;
        Selezione();
        RePaint();
      } else if (button == mbRight) {
        // Connecting starts from the box already selected; the right button does not select one
        // itself.
        if (GetSelectedBox()) input_state_ = connect_boxes_ ? qfcConnect : qfcNothing;
      } else {
        input_state_ = qfcNothing;
      }
    }
  }
  TPaintBox::MouseDown(button, shift, x, y);
}

void TQarnFlowChart::MouseMove(TShiftState shift, int x, int y) {
  if (!busy_ && current_graf_) {
    SetCursor(crArrow);
    const int sx = current_graf_->SnapX(x), sy = current_graf_->SnapY(y);
    switch (input_state_) {
      case qfcNothing: {
        if (select_on_mouse_move_)
          if (clsBox* box = FindBoxAt(x, y)) SetSelectedBox(box);
        // Indexed by InputStates, so the order must follow that enumeration and change with it.
        static constexpr TCursor kCursors[] = {crArrow,  crArrow,    crHandPoint, crSizeNWSE,
                                               crSizeNS, crSizeNESW, crSizeWE,    crSizeNWSE,
                                               crSizeNS, crSizeNESW, crSizeWE,    crArrow};
        const int zone = CheckBoxMargin(x, y);
        SetCursor(zone >= 0 && zone <= qfcConnect ? kCursors[zone] : crArrow);
        break;
      }
      case qfcCreateBox:
        // While this is set DrawOn returns at once, so no paint can come between erasing the old
        // outline and drawing the new one.
        busy_ = true;
        SetCursor(crCross);
        Selezione();
        selection_rect_.Right = sx;
        selection_rect_.Bottom = sy;
        Selezione();
        busy_ = false;
        break;
      case qfcConnect:
        Selezione();
        selection_rect_.Right = sx;
        selection_rect_.Bottom = sy;
        Selezione();
        break;
      default:
        if (clsBox* box = GetSelectedBox()) {
          // Erases the outline at the old rectangle before the box and selection_rect_ change.
          Selezione();
          const TRect f = box->Frame;
          const int w = f.Right - f.Left, h = f.Bottom - f.Top;
          const int dx = sx - f.Left, dy = sy - f.Top;
          switch (input_state_) {
            case qfcMoveBox:
              // Pressed at x 112 in a box whose left is 100, the offset is 12; with the pointer at
              // 150 the left edge goes to 138 before snapping. The two zeros keep the size.
              box->SetPosition(current_graf_->SnapX(x - mouse_offset_.x),
                               current_graf_->SnapY(y - mouse_offset_.y), 0, 0);
              break;
            // Dragging a left or top edge must hold the opposite one still. Here -1 keeps the
            // right edge, and h - dy the bottom: with top 50, bottom 90 and the pointer at 60, the
            // height becomes 30 and the bottom stays at 90.
            case qfcResizeNW: box->SetPosition(sx, sy, -1, h - dy); break;
            case qfcResizeN: box->SetPosition(f.Left, sy, 0, h - dy); break;
            case qfcResizeNE: box->SetPosition(f.Left, sy, dx, h - dy); break;
            case qfcResizeE: box->SetPosition(f.Left, f.Top, dx, -1); break;
            case qfcResizeSE: box->SetPosition(f.Left, f.Top, dx, dy); break;
            case qfcResizeS: box->SetPosition(f.Left, f.Top, -1, dy); break;
            case qfcResizeSW: box->SetPosition(sx, f.Top, w - dx, dy); break;
            case qfcResizeW: box->SetPosition(sx, f.Top, w - dx, h); break;
            default: break;
          }
          // MouseUp judges by this rectangle whether anything was dragged. After a plain click it
          // is still empty, so no frame change is reported.
          selection_rect_ = box->Frame;
          Selezione();
        }
        break;
    }
  }
  TPaintBox::MouseMove(shift, x, y);
}

void TQarnFlowChart::MouseUp(TMouseButton, TShiftState, int x, int y) {
  if (busy_ || !current_graf_) {
    RePaint();
    return;
  }
  if (read_only_) {
    Selezione();
    input_state_ = qfcNothing;
    RePaint();
    return;
  }
  if (Width() != 0) {
    const TRect& r = selection_rect_;
    const int c = current_graf_->SnapX(r.Left), d = current_graf_->SnapY(r.Top);
    const int e = current_graf_->SnapX(r.Right), f = current_graf_->SnapY(r.Bottom);
    if (input_state_ == qfcConnect) {
      if (clsBox* selected = GetSelectedBox()) {
        clsBox* found = FindBoxAt(x, y);
        // A release over empty space or over the starting box makes no link. AddLink itself
        // ignores a target name that is linked already.
        if (found && found != selected) {
          AddLink(selected, found);
          RePaint();
        }
      }
    } else {
      Selezione();
      // Only a drag to the right and down counts for a new box: pressing at x 50 and releasing at
      // 20 gives c 50 and e 20, and nothing is created.
      if (c < e && d < f) {
        if (input_state_ == qfcCreateBox) CreateBox(clsString(), TRect(c, d, e, f), /*inChars=*/false);
        if (OnBoxFrameChanged && GetSelectedBox()) OnBoxFrameChanged(this, GetSelectedBox());
      }
    }
  }
  input_state_ = qfcNothing;
  RePaint();
}

void TQarnFlowChart::Click() {
  if (clsBox* box = GetSelectedBox(); box && OnBoxClick) OnBoxClick(this, box);
}

void TQarnFlowChart::DblClick() {
  if (clsBox* box = GetSelectedBox()) {
    auto* group = dynamic_cast<clsBoxGroup*>(box);
    // Entering a group only moves current_graf_; the group stays selected in the outer diagram.
    // The event below still fires for it, with the box taken before the switch.
    if (group && group->Graf) current_graf_ = group->Graf;
    if (OnBoxDblClick) OnBoxDblClick(this, box);
  } else {
    // A double click with nothing selected goes one level up.
    PreviousGraf();
  }
  SetLabelCaption();
  RePaint();
}

}  // namespace qarngrafica
