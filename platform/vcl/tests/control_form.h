// A form made of the window controls as a program's main window uses
// them (a menu, an action list with shortcuts, a tool bar with pictures and
// a progress bar, a tree view with pictures, a pop-up menu and dragging, a
// splitter, panels, a label, a shape and a scroll bar), and the steps of a
// user working it. The headless and the X11 tests drive the same steps,
// each in its own way, and expect the same log and the same picture.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/vcl.h"

namespace vcl::testform {

// Pictures of size x size, one per colour (0xRRGGBB), each a filled disc
// on a transparent ground, cut by the image list from one PNG strip.
inline void LoadDiscs(TImageList& list, int size, const std::vector<uint32_t>& colours) {
  list.SetWidth(size);
  list.SetHeight(size);
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size * static_cast<int>(colours.size()), size);
  cairo_t* cr = cairo_create(s);
  for (size_t i = 0; i < colours.size(); ++i) {
    uint32_t c = colours[i];
    cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
    cairo_arc(cr, (static_cast<double>(i) + 0.5) * size, size / 2.0, size / 2.0 - 1, 0, 6.2832);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  TMemoryStream png;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<TMemoryStream*>(closure)->WriteBuffer(data, static_cast<int>(length));
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  png.SetPosition(0);
  list.AddPngStrip(png);
}

class TLessonForm : public TForm {
 public:
  std::vector<std::string> log;

  explicit TLessonForm(TComponent* owner) : TForm(owner) {
    SetBounds(60, 40, 640, 420);
    SetCaption("Lezioni");
    SetShowHint(true);
    tools_images = new TImageList(this);
    LoadDiscs(*tools_images, 24, {0x2060C0, 0xC03030, 0x30A030, 0xE0A000});
    tree_images = new TImageList(this);
    LoadDiscs(*tree_images, 16, {0xE0B040, 0x3070D0, 0xB0B0B0});

    actions = new TActionList(this);
    actions->SetImages(tools_images);
    run = NewAction("run", "Avvia la lezione", "avvia la lezione selezionata", 0, VK_F9);
    stop = NewAction("stop", "Stop", "ferma la lezione", 1, VK_F7);
    zoom = NewAction("zoom", "&Zoom", "espande l'immagine", 2, VK_F3);
    list = NewAction("list", "Scarica l'elenco", "aggiorna l'elenco", 3, 0);
    hidden = NewAction("hidden", "Seleziona tutte", "", 3, 0);
    hidden->SetVisible(false);

    menu = new TMainMenu(this);
    TMenuItem* file = NewItem(menu->Items(), "&File");
    NewItem(file, "&Apri...");
    NewItem(file, "-");
    NewItem(file, "&Esci");
    TMenuItem* lesson = NewItem(menu->Items(), "&Lezione");
    NewItem(lesson, "")->SetAction(run);
    NewItem(lesson, "")->SetAction(stop);
    NewItem(lesson, "-");
    NewItem(lesson, "")->SetAction(zoom);
    TMenuItem* elenco = NewItem(menu->Items(), "&Elenco");
    NewItem(elenco, "")->SetAction(list);
    NewItem(elenco, "")->SetAction(hidden);
    SetMenu(menu);

    bar = new TToolBar(this);
    bar->SetParent(this);
    bar->SetFlat(true);
    bar->SetImages(tools_images);
    bar->SetButtonWidth(34);
    bar->SetButtonHeight(32);
    bar->SetHeight(34);
    run_button = NewButton(run, tbsButton);
    NewButton(stop, tbsButton);
    NewButton(nullptr, tbsSeparator);
    zoom_button = NewButton(zoom, tbsCheck);
    zoom_button->SetGrouped(true);
    zoom_button->SetAllowAllUp(true);
    NewButton(list, tbsButton);
    NewButton(hidden, tbsButton);
    progress = new TProgressBar(this);
    progress->SetParent(bar);
    progress->SetBounds(0, 0, 14, 32);
    progress->SetOrientation(pbVertical);
    progress->SetBounds(0, 0, 14, 32);
    progress->SetSmooth(true);
    progress->SetPosition(60);

    left = new TPanel(this);
    left->SetParent(this);
    left->SetAlign(alLeft);
    left->SetWidth(220);
    left->SetBevelOuter(bvNone);
    status = new TPanel(this);
    status->SetParent(left);
    status->SetAlign(alBottom);
    status->SetHeight(20);
    status->SetCaption("...");
    status->SetColor(static_cast<TColor>(12910532));
    tree = new TTreeView(this);
    tree->SetParent(left);
    tree->SetAlign(alClient);
    tree->SetImages(tree_images);
    tree->SetStateImages(tree_images);
    tree->SetHotTrack(true);
    tree->SetIndent(20);
    tree->SetReadOnly(true);
    tree->SetDragMode(dmAutomatic);
    splitter = new TSplitter(this);
    splitter->SetParent(this);
    splitter->SetLeft(220);

    right = new TPanel(this);
    right->SetParent(this);
    right->SetAlign(alClient);
    right->SetBevelOuter(bvLowered);
    title = new TLabel(this);
    title->SetParent(right);
    title->SetAlign(alTop);
    title->SetAlignment(taCenter);
    title->SetCaption("lezione selezionata");
    title->Font()->SetHeight(-16);
    title->Font()->SetStyle({fsBold});
    strip = new TPanel(this);
    strip->SetParent(right);
    strip->SetAlign(alBottom);
    strip->SetHeight(20);
    strip->SetCursor(crHSplit);
    strip->SetBevelOuter(bvNone);
    strip->SetColor(static_cast<TColor>(12910532));
    done = new TShape(this);
    done->SetParent(strip);
    done->SetBounds(0, 0, 120, 20);
    done->SetShape(stRoundRect);
    done->Pen()->SetStyle(psClear);
    done->Brush()->SetColor(clGreen);
    scroll = new TScrollBar(this);
    scroll->SetParent(right);
    scroll->SetAlign(alBottom);
    scroll->SetParams(30, 0, 100);

    pop = new TPopupMenu(this);
    NewItem(pop->Items(), "")->SetAction(run);
    NewItem(pop->Items(), "-");
    TMenuItem* del = NewItem(pop->Items(), "&Elimina la lezione...");
    del->OnClick = [this](TObject*) { log.push_back("delete " + Name(tree->Selected())); };
    tree->SetPopupMenu(pop);

    office = AddNode(nullptr, "Office", 0);
    word = AddNode(office, "Word", 0);
    lesson1 = AddNode(word, "Lezione 1.dat", 1);
    lesson2 = AddNode(word, "Lezione 2.dat", 2);
    varie = AddNode(nullptr, "Varie", 0);
    intro = AddNode(varie, "Intro.dat", 1);
    intro->SetStateIndex(2);
    tree->FullExpand();
    tree->OnChange = [this](TObject*, TTreeNode* n) { log.push_back("select " + Name(n)); };
    tree->OnDblClick = [this](TObject*) {
      log.push_back("tree dblclick");
      run->Execute();
    };
    tree->OnStartDrag = [this](TObject*, TDragObject*&) {
      log.push_back("start drag " + Name(tree->Selected()));
    };
    tree->OnDragOver = [this](TObject*, TObject* source, int, int, TDragState, bool& accept) {
      accept = source == tree;
    };
    tree->OnDragDrop = [this](TObject*, TObject*, int, int) {
      log.push_back("drop " + Name(tree->Selected()) + " on " + Name(tree->DropTarget()));
      tree->Selected()->MoveTo(tree->DropTarget(), naAddChild);
    };
    tree->OnEndDrag = [this](TObject*, TObject* target, int, int) {
      log.push_back(std::string("end drag ") + (target ? "dropped" : "cancelled"));
    };
  }

  static std::string Name(const TTreeNode* n) { return n ? n->Text().c_str() : "none"; }

  // The middle of a node's caption on the screen.
  TPoint NodePoint(TTreeNode* n) const {
    TRect r = n->DisplayRect(/*textOnly=*/true);
    return tree->ClientToScreen(TPoint(r.Left + 6, (r.Top + r.Bottom) / 2));
  }
  TPoint Middle(const TControl* c) const {
    return c->ClientToScreen(TPoint(c->Width() / 2, c->Height() / 2));
  }
  // The middle of the index-th item of the menu bar.
  TPoint MenuPoint(int index) {
    TControl* menuBar = menu->Bar();
    TCanvas* c = Canvas();
    c->SetFont(menuBar->Font());
    int x = 2;
    for (int i = 0;; ++i) {
      // Each bar item is its caption with 7 pixels on either side.
      int width = c->TextWidth(StripHotkey(menu->Items()->Items(i)->Caption())) + 14;
      if (i == index) return menuBar->ClientToScreen(TPoint(x + width / 2, menuBar->Height() / 2));
      x += width;
    }
  }

  TImageList* tools_images;
  TImageList* tree_images;
  TActionList* actions;
  TAction *run, *stop, *zoom, *list, *hidden;
  TMainMenu* menu;
  TToolBar* bar;
  TToolButton* run_button;
  TToolButton* zoom_button;
  TProgressBar* progress;
  TPanel* left;
  TPanel* status;
  TTreeView* tree;
  TSplitter* splitter;
  TPanel* right;
  TLabel* title;
  TPanel* strip;
  TShape* done;
  TScrollBar* scroll;
  TPopupMenu* pop;
  TTreeNode *office, *word, *lesson1, *lesson2, *varie, *intro;

 private:
  TAction* NewAction(const char* name, const char* caption, const char* hint, int image, Word key) {
    auto* a = new TAction(this);
    a->SetActionList(actions);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->SetImageIndex(image);
    a->SetShortCut(key ? ShortCut(key, {}) : 0);
    std::string n = name;
    a->OnExecute = [this, n](TObject*) { log.push_back(n + " executed"); };
    return a;
  }
  TMenuItem* NewItem(TMenuItem* parent, const char* caption) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  }
  TToolButton* NewButton(TAction* action, TToolButtonStyle style) {
    auto* b = new TToolButton(this);
    b->SetParent(bar);
    b->SetStyle(style);
    if (action) b->SetAction(action);
    return b;
  }
  TTreeNode* AddNode(TTreeNode* parent, const char* text, int image) {
    TTreeNode* n = tree->Items()->AddChild(parent, text);
    n->SetImageIndex(image);
    n->SetSelectedIndex(image);
    return n;
  }
};

// One thing the user does, at screen points of the form's controls.
struct TStep {
  enum Kind { kClick, kDoubleClick, kRightClick, kKey, kDrag } kind;
  TPoint at;
  TPoint to;                        // kDrag: where the button goes up
  Word key = 0;                     // kKey: the virtual key...
  const char* keysym = "";          // ...and its X key symbol
  std::vector<std::string> expect;  // what the step adds to the log
};

// The steps, worked out from the form as it is laid out. Some steps
// change the form between them (a menu opens), so the list is asked for
// one step at a time.
inline TStep StepAt(TLessonForm& f, int i) {
  // An open menu: a 3-pixel border, then rows as high as the default font
  // plus 6, separators 9 high.
  int rowHeight = f.Canvas()->TextHeight(" ") + 6;
  auto openMenu = [] {
    for (int k = 0; k < Screen->FormCount(); ++k)
      if (Screen->Forms(k)->WindowKind() == TWindowKind::kPopup && Screen->Forms(k)->IsShown())
        return Screen->Forms(k)->BoundsRect().TopLeft();
    return TPoint();
  };
  switch (i) {
    case 0: return {TStep::kClick, f.Middle(f.run_button), {}, 0, "", {"run executed"}};
    case 1: return {TStep::kKey, {}, {}, VK_F9, "F9", {"run executed"}};
    case 2: return {TStep::kClick, f.Middle(f.zoom_button), {}, 0, "", {"zoom executed"}};
    case 3: return {TStep::kClick, f.MenuPoint(1), {}, 0, "", {}};
    case 4: {
      // Stop, the second row of the Lezione menu.
      TPoint o = openMenu();
      return {TStep::kClick,    TPoint(o.x + 40, o.y + 3 + rowHeight + rowHeight / 2), {}, 0, "",
              {"stop executed"}};
    }
    case 5: return {TStep::kClick, f.NodePoint(f.word), {}, 0, "", {"select Word"}};
    case 6: return {TStep::kKey, {}, {}, VK_DOWN, "Down", {"select Lezione 1.dat"}};
    case 7:
      return {TStep::kDoubleClick,
              f.NodePoint(f.lesson2),
              {},
              0,
              "",
              {"select Lezione 2.dat", "tree dblclick", "run executed"}};
    case 8: return {TStep::kRightClick, f.NodePoint(f.lesson2), {}, 0, "", {}};
    case 9: {
      // Elimina, below the run item and a separator of the pop-up menu.
      TPoint o = openMenu();
      return {TStep::kClick,           TPoint(o.x + 40, o.y + 3 + rowHeight + 9 + rowHeight / 2), {}, 0, "",
              {"delete Lezione 2.dat"}};
    }
    case 10:
      return {TStep::kDrag,
              f.NodePoint(f.intro),
              f.NodePoint(f.office),
              0,
              "",
              {"select Intro.dat", "start drag Intro.dat", "drop Intro.dat on Office", "end drag dropped"}};
    default: return {TStep::kKey, {}, {}, VK_F7, "F7", {"stop executed"}};
  }
}
constexpr int kStepCount = 12;

// The tree after the steps, top to bottom, indented by level.
inline std::string TreeShape(TTreeView* tree) {
  std::string s;
  for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
    s += std::string(n->Level(), '.') + n->Text().c_str() + " ";
  return s;
}
constexpr const char* kShapeAfter = "Office .Word ..Lezione 1.dat ..Lezione 2.dat .Intro.dat Varie ";

// Works one step as the window system would deliver it without a display,
// then lets the loop run what the step posted (a chosen menu item).
inline void DriveHeadless(TLessonForm& f, const TStep& s) {
  TPoint at = f.ScreenToClient(s.at), to = f.ScreenToClient(s.to);
  switch (s.kind) {
    case TStep::kClick: headless::Click(f, at.x, at.y); break;
    case TStep::kDoubleClick: headless::DoubleClick(f, at.x, at.y); break;
    case TStep::kRightClick: headless::Click(f, at.x, at.y, mbRight); break;
    case TStep::kKey: headless::Key(f, s.key); break;
    case TStep::kDrag:
      headless::MouseDown(f, at.x, at.y);
      headless::MouseMove(f, at.x, at.y + 8, {ssLeft});
      headless::MouseMove(f, to.x, to.y, {ssLeft});
      headless::MouseUp(f, to.x, to.y);
      break;
  }
  Application->ProcessMessages();
}

// Where the pointer rests for the picture: on the label, away from
// anything that marks what lies under the pointer.
inline TPoint RestPoint(TLessonForm& f) { return f.title->ClientToScreen(TPoint(5, 5)); }

}  // namespace vcl::testform
