// Actions and action lists, and keyboard shortcuts.
//
// An action is one command of a form with its caption, hint, picture,
// shortcut and its enabled, visible and checked states. Menu items and tool
// buttons that are linked to an action (their Action property) take those
// properties from it and stay in step when it changes; clicking them
// executes the action. A form's action lists answer the keys pressed on the
// form: the shortcut of a visible, enabled action executes it.
//
// GUI thread only.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/hotkey.h"

namespace vcl {

class TCustomImageList;

// A key with its modifiers: the virtual key in the low byte, scShift,
// scCtrl and scAlt above it. 0 is no shortcut.
using TShortCut = Word;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift);
// "F9", "Ctrl+S", "Shift+Ctrl+Del"; "" for no shortcut.
AnsiString ShortCutToText(TShortCut shortCut);
// The reverse of ShortCutToText (letter case ignored); 0 when not a shortcut.
TShortCut TextToShortCut(const AnsiString& text);

// The part of a hint before "|", and the part after it (the whole hint
// when it has no "|").
AnsiString GetShortHint(const AnsiString& hint);
AnsiString GetLongHint(const AnsiString& hint);

class TBasicAction;

// Something linked to an action: a menu item, a tool button. The action
// calls ActionChanged after any change of its properties, and
// ActionDestroyed when it goes away (the client then drops its link).
class TActionClient {
 public:
  virtual void ActionChanged(TBasicAction* action) = 0;
  virtual void ActionDestroyed(TBasicAction* action) = 0;

 protected:
  ~TActionClient() = default;
};

class TCustomAction;

// The link of a client (a menu item, a tool button) to its action: the
// client is registered with the action while they are linked, and the link
// is dropped when the action goes. The client owns its link.
class TActionLink {
 public:
  explicit TActionLink(TActionClient* client) : client_(client) {}
  ~TActionLink();
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;

  TBasicAction* Action() const { return action_; }
  // Links action (null unlinks) and tells the client of its properties.
  void Set(TBasicAction* action);
  // For the client's ActionDestroyed: drops the link to action.
  void Forget(TBasicAction* action) {
    if (action == action_) action_ = nullptr;
  }
  // The linked action when it is action and carries properties, else null:
  // what the client's ActionChanged copies from.
  TCustomAction* Properties(TBasicAction* action) const;

 private:
  TActionClient* client_;
  TBasicAction* action_ = nullptr;
};

class TBasicAction : public TComponent {
 public:
  explicit TBasicAction(TComponent* owner);
  ~TBasicAction() override;

  // Raises OnExecute; returns whether it was set.
  virtual bool Execute();
  // Raises OnUpdate; returns whether it was set.
  virtual bool Update();
  // The shortcut was pressed: executes the action.
  virtual bool HandleShortCut() { return Execute(); }

  void RegisterClient(TActionClient* client);
  void UnRegisterClient(TActionClient* client);

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

 protected:
  // Tells every client that a property changed.
  void Change();

 private:
  std::vector<TActionClient*> clients_;
};

class TCustomActionList;

// An action that belongs to an action list.
class TContainedAction : public TBasicAction {
 public:
  explicit TContainedAction(TComponent* owner);
  ~TContainedAction() override;

  TCustomActionList* ActionList() const { return action_list_; }
  // Moves the action into list (null takes it out).
  void SetActionList(TCustomActionList* list);
  int Index() const;
  const AnsiString& Category() const { return category_; }
  void SetCategory(const AnsiString& c) { category_ = c; }

 private:
  friend class TCustomActionList;
  TCustomActionList* action_list_ = nullptr;
  AnsiString category_;
};

class TCustomAction : public TContainedAction {
 public:
  explicit TCustomAction(TComponent* owner);

  // Updates the action, then raises OnExecute when it is enabled, visible
  // and set; returns whether it ran.
  bool Execute() override;
  // A shortcut reaches a visible, enabled action only.
  bool HandleShortCut() override;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& c);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& h);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int i);
  TShortCut ShortCut() const { return shortcut_; }
  void SetShortCut(TShortCut s);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Checked() const { return checked_; }
  // Checking an action of a group (GroupIndex > 0) unchecks the others of
  // the same list and group.
  void SetChecked(bool c);
  bool AutoCheck() const { return auto_check_; }
  void SetAutoCheck(bool a) { auto_check_ = a; }
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int g) { group_index_ = g; }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int h) { help_context_ = h; }

 private:
  AnsiString caption_;
  AnsiString hint_;
  int image_index_ = -1;
  TShortCut shortcut_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  bool auto_check_ = false;
  int group_index_ = 0;
  int help_context_ = 0;
};

class TAction : public TCustomAction {
 public:
  explicit TAction(TComponent* owner) : TCustomAction(owner) {}
};

// Answers the keys of the form that owns it (forms.cpp asks every owned
// component that is one).
class TShortCutHandler {
 public:
  // Handles the key when it is a shortcut of this component; returns
  // whether it was used.
  virtual bool IsShortCut(Word key, TShiftState shift) = 0;

 protected:
  ~TShortCutHandler() = default;
};

// An ordered list of actions that it does not own (their owner, usually
// the form, does); its images are the pictures of its actions' clients.
class TCustomActionList : public TComponent, public TShortCutHandler {
 public:
  explicit TCustomActionList(TComponent* owner);
  ~TCustomActionList() override;

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TContainedAction* Actions(int index) const { return actions_.at(index); }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);

  // The first action whose shortcut is that key executes when it is
  // visible and enabled; returns whether one did.
  bool IsShortCut(Word key, TShiftState shift) override;
  // Raises OnExecute (which may set handled) for an action about to run.
  bool ExecuteAction(TBasicAction* action);

  using TActionEvent = std::function<void(TBasicAction* action, bool& handled)>;
  TActionEvent OnExecute;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> actions_;
  TCustomImageList* images_ = nullptr;
};

class TActionList : public TCustomActionList {
 public:
  explicit TActionList(TComponent* owner) : TCustomActionList(owner) {}
};

}  // namespace vcl
