// Actions, action lists, and the text of shortcuts, accelerators and hints.
#include "platform/vcl/actnlist.h"

#include <algorithm>
#include <cctype>

#include "platform/vcl/imglist.h"
#include "platform/vcl/property.h"

namespace vcl {

namespace {

// Carries a command from a key press to its handler, and carries property changes back to the
// controls linked to it. A key reaches an action list, which packs it with ShortCut and looks for
// an action holding the same value; that action updates itself, then offers the run to its list
// before raising its own OnExecute. Property changes reach the registered clients through Change.
// Clients, actions and lists refer to each other by plain pointers, so the destructors here detach
// an object from whatever still points to it.
struct KeyName {
  Word key;
  const char* name;
};

// The names of the keys that are not a letter, a digit or a function key.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},   {VK_END, "End"},      {VK_HOME, "Home"},  {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},    {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

struct Modifier {
  TShortCut bit;
  const char* prefix;
};

constexpr Modifier kModifiers[] = {{scShift, "Shift+"}, {scCtrl, "Ctrl+"}, {scAlt, "Alt+"}};

bool SameText(const AnsiString& a, const AnsiString& b) { return a.UpperCase() == b.UpperCase(); }

AnsiString KeyText(Word key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return AnsiString(static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F12) return "F" + IntToStr(key - VK_F1 + 1);
  for (const KeyName& k : kKeyNames)
    if (k.key == key) return k.name;
  // The empty name marks a key that has no text form; ShortCutToText and TextToShortCut both test
  // for it.
  return "";
}

}  // namespace

TShortCut ShortCut(Word key, TShiftState shift) {
  // The mask keeps the key out of the modifier bits: 'S' (0x53) with Ctrl gives 0x4053.
  TShortCut s = key & 0xFF;
  if (shift.Contains(ssShift)) s |= scShift;
  if (shift.Contains(ssCtrl)) s |= scCtrl;
  if (shift.Contains(ssAlt)) s |= scAlt;
  return s;
}

void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift) {
  key = shortCut & 0xFF;
  shift = TShiftState();
  if (shortCut & scShift) shift << ssShift;
  if (shortCut & scCtrl) shift << ssCtrl;
  if (shortCut & scAlt) shift << ssAlt;
}

AnsiString ShortCutToText(TShortCut shortCut) {
  AnsiString key = KeyText(shortCut & 0xFF);
  if (key.IsEmpty()) return "";
  AnsiString text;
  for (const Modifier& m : kModifiers)
    if (shortCut & m.bit) text += m.prefix;
  return text + key;
}

// Strips modifier prefixes in whatever order they come, then tries the name of each key code.
// "ctrl+shift+s" loses "ctrl+" in the first pass and "shift+" in the second, and the remaining "s"
// matches 0x53, giving 0x6053.
TShortCut TextToShortCut(const AnsiString& text) {
  AnsiString rest = text;
  TShortCut mods = 0;
  for (bool found = true; found;) {
    found = false;
    for (const Modifier& m : kModifiers) {
      AnsiString prefix(m.prefix);
      // The strict comparison leaves at least one character for the key, so "Ctrl+" alone is not
      // stripped, matches no key name and yields 0.
      if (rest.Length() > prefix.Length() && SameText(rest.SubString(1, prefix.Length()), prefix)) {
        mods |= m.bit;
        rest = rest.SubString(prefix.Length() + 1, rest.Length());
        found = true;
      }
    }
  }
  for (int key = 1; key < 256; ++key) {
    AnsiString name = KeyText(static_cast<Word>(key));
    if (!name.IsEmpty() && SameText(name, rest)) return static_cast<TShortCut>(key | mods);
  }
  return 0;
}

AnsiString GetShortHint(const AnsiString& hint) {
  // Pos counts from 1 and gives 0 when there is no bar. In "Save|Save the file" bar is 5, so the
  // short hint is the first 4 characters and the long one starts at 6.
  int bar = hint.Pos("|");
  return bar ? hint.SubString(1, bar - 1) : hint;
}

AnsiString GetLongHint(const AnsiString& hint) {
  int bar = hint.Pos("|");
  return bar ? hint.SubString(bar + 1, hint.Length()) : hint;
}

// ---- TBasicAction ----

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() {
  Destroying();
  std::vector<TActionClient*> clients;
  // Emptying clients_ first means a client that unregisters while it is being told cannot disturb
  // the loop.
  clients.swap(clients_);
  for (TActionClient* c : clients) c->ActionDestroyed(this);
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterClient(TActionClient* client) {
  // A client is held once however often it registers, so one change reaches it once.
  if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end())
    clients_.push_back(client);
}

void TBasicAction::UnRegisterClient(TActionClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TBasicAction::Change() {
  // A client may drop its link while it hears of the change.
  std::vector<TActionClient*> clients = clients_;
  // The copy keeps the iteration valid, and the lookup in the live list skips a client that
  // unregistered before its turn and may no longer exist.
  for (TActionClient* c : clients)
    if (std::find(clients_.begin(), clients_.end(), c) != clients_.end()) c->ActionChanged(this);
}

// ---- TActionLink ----

TActionLink::~TActionLink() {
  // Relies on the client having called Forget from ActionDestroyed; otherwise action_ would still
  // point to a destroyed action here.
  if (action_) action_->UnRegisterClient(client_);
}

void TActionLink::Set(TBasicAction* action) {
  if (action == action_) return;
  if (action_) action_->UnRegisterClient(client_);
  // Must be set before ActionChanged below, because Properties answers null for an action other
  // than action_. Unlinking returns without telling the client.
  action_ = action;
  if (!action) return;
  action->RegisterClient(client_);
  client_->ActionChanged(action);
}

TCustomAction* TActionLink::Properties(TBasicAction* action) const {
  return action && action == action_ ? dynamic_cast<TCustomAction*>(action) : nullptr;
}

// ---- TContainedAction ----

TContainedAction::TContainedAction(TComponent* owner) : TBasicAction(owner) {}

TContainedAction::~TContainedAction() {
  Destroying();
  SetActionList(nullptr);
}

void TContainedAction::SetActionList(TCustomActionList* list) {
  if (list == action_list_) return;
  if (action_list_) {
    auto& a = action_list_->actions_;
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
  }
  action_list_ = list;
  // A moved action goes to the end of its new list, which also puts it last when IsShortCut
  // searches.
  if (list) list->actions_.push_back(this);
}

int TContainedAction::Index() const {
  if (!action_list_) return -1;
  auto& a = action_list_->actions_;
  return static_cast<int>(std::find(a.begin(), a.end(), this) - a.begin());
}

// ---- TCustomAction ----

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

bool TCustomAction::Execute() {
  // OnUpdate may change enabled_, so it has to run before the test.
  Update();
  if (!enabled_) return false;
  // The state flips before the handlers run, so they see the new value.
  if (auto_check_) SetChecked(!checked_);
  // The list's handler comes first; when it reports the action handled, the action's own OnExecute
  // is not raised.
  if (ActionList() && ActionList()->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TCustomAction::HandleShortCut() {
  Update();
  if (!visible_ || !enabled_) return false;
  return Execute();
}

void TCustomAction::SetCaption(const AnsiString& c) {
  SetProperty(caption_, c, [this] { Change(); });
}

void TCustomAction::SetHint(const AnsiString& h) {
  SetProperty(hint_, h, [this] { Change(); });
}

void TCustomAction::SetImageIndex(int i) {
  SetProperty(image_index_, i, [this] { Change(); });
}

void TCustomAction::SetShortCut(TShortCut s) {
  SetProperty(shortcut_, s, [this] { Change(); });
}

void TCustomAction::SetEnabled(bool e) {
  SetProperty(enabled_, e, [this] { Change(); });
}

void TCustomAction::SetVisible(bool v) {
  SetProperty(visible_, v, [this] { Change(); });
}

void TCustomAction::SetChecked(bool c) {
  if (c == checked_) return;
  checked_ = c;
  if (c && group_index_ > 0 && ActionList()) {
    for (int i = 0; i < ActionList()->ActionCount(); ++i) {
      auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
      // The nested call passes false and so skips this loop, which ends the recursion. The others'
      // clients hear of their change before this action's clients do.
      if (other && other != this && other->group_index_ == group_index_) other->SetChecked(false);
    }
  }
  Change();
}

// ---- TCustomActionList ----

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {}

TCustomActionList::~TCustomActionList() {
  Destroying();
  // The actions outlive the list; without this their destructors would reach into a destroyed
  // list.
  for (TContainedAction* a : actions_) a->action_list_ = nullptr;
  actions_.clear();
}

void TCustomActionList::SetImages(TCustomImageList* images) { SetReference(images_, images); }

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

bool TCustomActionList::IsShortCut(Word key, TShiftState shift) {
  TShortCut wanted = ShortCut(key, shift);
  // Actions without a shortcut hold 0, so key code 0 must not get as far as the comparison.
  if ((wanted & 0xFF) == 0) return false;
  for (TContainedAction* a : actions_) {
    auto* action = dynamic_cast<TCustomAction*>(a);
    // The search stops at the first match even when that action is hidden or disabled; a later
    // action with the same shortcut is not tried.
    if (action && action->ShortCut() == wanted) return action->HandleShortCut();
  }
  return false;
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
  bool handled = false;
  if (OnExecute) OnExecute(action, handled);
  return handled;
}

}  // namespace vcl
