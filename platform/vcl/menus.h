// Menus: the form's menu bar (TMainMenu), pop-up menus (TPopupMenu) and
// their items (TMenuItem).
//
// An item shows its caption with the "&" accelerator underlined, its
// shortcut's text, a check mark or its picture, and an arrow when it has
// items below; a caption "-" is a separator line; hidden items take no
// room. Clicking an item, or pressing its accelerator or Enter while the
// menu is open, closes every open menu and then clicks it; an item linked
// to an action executes the action. Menus open in popup windows
// (popup.h): the mouse and the keys (arrows, Enter, Escape, accelerators)
// work them as on the platform.
//
// The main menu draws its bar along the top of the form it is given to
// (TCustomForm::SetMenu); Alt with an accelerator letter or F10 opens a
// menu of the bar. Shortcuts of visible, enabled items reach their items
// from the keys of the form.
//
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/controls.h"

namespace vcl {

class TCustomImageList;
class TMenu;
class TMenuBar;
class TMenuWindow;

class TMenuItem : public TComponent, public TActionClient {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& c);
  // A separator: the caption "-".
  bool IsLine() const { return caption_ == "-"; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Checked() const { return checked_; }
  void SetChecked(bool c);
  bool AutoCheck() const { return auto_check_; }
  void SetAutoCheck(bool a) { auto_check_ = a; }
  TShortCut ShortCut() const { return shortcut_; }
  void SetShortCut(TShortCut s);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int i);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& h) { hint_ = h; }
  // Takes caption, hint, picture, shortcut, states and the click from the
  // action while linked. Not owned.
  TBasicAction* Action() const { return link_.Action(); }
  void SetAction(TBasicAction* action) { link_.Set(action); }

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(index); }
  TMenuItem* operator[](int index) const { return Items(index); }
  TMenuItem* Parent() const { return parent_; }
  // The position among the parent's items, -1 without a parent.
  int MenuIndex() const;
  int IndexOf(const TMenuItem* item) const;
  // Puts item (taken out of any other menu) at the end or at index.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out without destroying it.
  void Remove(TMenuItem* item);
  // Destroys the item at index, or every item.
  void Delete(int index);
  void Clear();
  // The menu the item belongs to, or null.
  TMenu* GetParentMenu() const;

  // Checks an AutoCheck item, then executes the action or raises OnClick.
  virtual void Click();

  TNotifyEvent OnClick;

  void ActionChanged(TBasicAction* action) override;
  void ActionDestroyed(TBasicAction* action) override;

 private:
  friend class TMenu;
  void Changed();

  AnsiString caption_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  bool auto_check_ = false;
  TShortCut shortcut_ = 0;
  int image_index_ = -1;
  AnsiString hint_;
  TActionLink link_{this};
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item of a menu
  std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  // The root item; its items are the menu's.
  TMenuItem* Items() const { return items_.get(); }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);

  // The key is the shortcut of a visible, enabled item: clicks it and
  // returns true.
  virtual bool IsShortCut(Word key, TShiftState shift);
  // An item changed: menus shown now are drawn again.
  virtual void MenuChanged() {}

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::unique_ptr<TMenuItem> items_;
  TCustomImageList* images_ = nullptr;
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  // Alt with an accelerator letter of the bar, or F10, opens a menu;
  // otherwise as TMenu.
  bool IsShortCut(Word key, TShiftState shift) override;
  void MenuChanged() override;
  // Puts the bar on form (null takes it away). Called by SetMenu.
  virtual void AttachTo(TCustomForm* form);
  // The bar on the form (a control aligned to its top), or null.
  TControl* Bar() const;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TMenuBar* bar_ = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  // Raises OnPopup, then shows the menu at the screen point (its
  // Alignment edge there). Returns at once; the menu stays open until an
  // item is chosen or it is dismissed.
  virtual void Popup(int x, int y);
  // Closes the menu when it is open.
  void CloseMenu();
  bool IsOpen() const;
  // Whether a right click on a control that names this menu pops it up.
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool a) { auto_popup_ = a; }
  // The control that was right-clicked (set before Popup by the form).
  TComponent* PopupComponent() const { return popup_component_; }
  void SetPopupComponent(TComponent* c) { SetReference(popup_component_, c); }
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment a) { alignment_ = a; }
  void MenuChanged() override;

  TNotifyEvent OnPopup;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::unique_ptr<TMenuWindow> window_;
  bool auto_popup_ = true;
  TComponent* popup_component_ = nullptr;
  TPopupAlignment alignment_ = paLeft;
};

}  // namespace vcl
