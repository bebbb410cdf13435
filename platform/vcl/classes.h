// The object model of the VCL-style layer: TObject (class names, message
// dispatch), TPersistent (assignment) and TComponent (owner, owned
// components, name, component state, free notification).
//
// Components are used on the GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/vcl/system.h"

namespace vcl {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// A message for Dispatch: the number first, as in the class library, so a
// handler may read any message record through a TMessage.
struct TMessage {
  Cardinal Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// First message number free for applications.
constexpr Cardinal WM_APP = 0x8000;

class TObject;
using TNotifyEvent = std::function<void(TObject* sender)>;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The unqualified name of the object's dynamic class ("TTimer").
  AnsiString ClassName() const;
  // Exact match of ClassName, letter case ignored as in the class library.
  bool ClassNameIs(const AnsiString& name) const;
  // The class names from the object's own class up through each class's
  // first base to TObject ("TTimer", "TComponent", "TPersistent", "TObject"):
  // the chain the class library walks with ClassParent.
  std::vector<AnsiString> ClassChain() const;
  // True when the object is a T or derives from it.
  template <class T>
  bool InheritsFrom() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }

  // Hands a message record (whose first member is the Cardinal message
  // number, see TMessage) to the object. The base passes it to
  // DefaultHandler; classes that handle numbered messages override this.
  virtual void Dispatch(void* message);
  virtual void DefaultHandler(void* message);
};

// An object that can copy another one's state.
class TPersistent : public TObject {
 public:
  // Copies source into this object. Throws EConvertError when the two
  // classes cannot be assigned to each other.
  virtual void Assign(const TPersistent& source);

 protected:
  // Lets source copy itself into dest when dest does not know source.
  virtual void AssignTo(TPersistent& dest) const;
};

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csUpdating };
using TComponentState = Set<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

class EComponentError : public Exception {
  using Exception::Exception;
};

// A component: owned by at most one owner, which destroys it. Destroying a
// component destroys the components it owns, the last created first.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  int ComponentIndex() const;
  // The owned component of that name (letter case ignored), or null.
  TComponent* FindComponent(const AnsiString& name) const;
  // Takes ownership of component, removing it from its previous owner.
  void InsertComponent(TComponent* component);
  // Gives up ownership without destroying the component.
  void RemoveComponent(TComponent* component);

  const AnsiString& Name() const { return name_; }
  // Throws EComponentError when another component of the same owner already
  // has that name (letter case ignored); the empty name may repeat.
  virtual void SetName(const AnsiString& name);

  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }

  TComponentState ComponentState() const { return state_; }
  bool IsDestroying() const { return state_.Contains(csDestroying); }
  // Marks design mode (the component is being edited, not run).
  void SetDesigning(bool designing);
  // Marks the component and everything it owns as being read; EndLoading
  // then calls Loaded on each of them, this one first.
  void BeginLoading();
  void EndLoading();

  // Marks this component and all it owns as being destroyed. Destructors of
  // components that can be reached by callbacks while they go call it first.
  void Destroying();

  // Asks to be told (Notification with opRemove) when component is destroyed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Points reference (a member naming a component this one does not own) at
  // component, and asks to be told when it is destroyed, so Notification
  // can clear the reference. The old component's notification stays: another
  // member may still name it. Returns whether the reference changed.
  template <class T>
  bool SetReference(T*& reference, T* component) {
    if (reference == component) return false;
    reference = component;
    if (component) FreeNotification(component);
    return true;
  }

 protected:
  // Called when the component's properties have all been read.
  virtual void Loaded();
  // Called for components inserted into or removed from this owner, and for
  // components this one asked to be notified of.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  void DestroyComponents();

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> free_notifies_;
  AnsiString name_;
  intptr_t tag_ = 0;
  TComponentState state_;
};

}  // namespace vcl
