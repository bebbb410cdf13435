// The object model: class names, message dispatch, assignment, components and their owners.
#include "platform/vcl/classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vcl {

namespace {

// Derives class names from C++ type information and keeps the tree of components and their owners
// consistent. A component is linked both ways, through its owner's list and its own owner pointer,
// and insertion, removal and destruction change the two together. Free notification is a second,
// mutual link: each side lists the other, so whichever dies first can erase itself from the
// survivor. State flags for designing, loading and destroying are pushed down the tree by
// recursion.
bool SameText(const AnsiString& a, const AnsiString& b) { return a.UpperCase() == b.UpperCase(); }

}  // namespace

namespace {

// The unqualified name of a class from its type information.
AnsiString NameOf(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  // The demangler allocates its result with malloc, so it is released with free. When demangling
  // fails, the mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> full(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                              std::free);
  std::string name = (status == 0 && full) ? full.get() : mangled;
  // Cuts after the last "::": in "vcl::TTimer" it is found at 3, five characters go, and "TTimer"
  // remains.
  size_t colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return AnsiString(std::move(name));
}

}  // namespace

AnsiString TObject::ClassName() const { return NameOf(typeid(*this)); }

std::vector<AnsiString> TObject::ClassChain() const {
  // The C++ ABI's type information names each class's bases; the first base
  // is the one the class library's single inheritance knows.
  std::vector<AnsiString> chain;
  const std::type_info* type = &typeid(*this);
  while (type) {
    chain.push_back(NameOf(*type));
    // A class with several bases, such as TToolButton, has the second kind of type information,
    // and only its first base is followed. A class without bases has neither kind, which ends the
    // loop.
    if (auto* single = dynamic_cast<const abi::__si_class_type_info*>(type))
      type = single->__base_type;
    else if (auto* multi = dynamic_cast<const abi::__vmi_class_type_info*>(type))
      type = multi->__base_count > 0 ? multi->__base_info[0].__base_type : nullptr;
    else
      type = nullptr;
  }
  return chain;
}

bool TObject::ClassNameIs(const AnsiString& name) const { return SameText(ClassName(), name); }

void TObject::Dispatch(void* message) { DefaultHandler(message); }

void TObject::DefaultHandler(void*) {}

// An override that does not know source falls back to this, which lets source try through
// AssignTo. If source has no override either, the base AssignTo throws.
void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

void TPersistent::AssignTo(TPersistent& dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone who asked, then forget them, so no dangling pointer stays.
  std::vector<TComponent*> notifies;
  // The swap empties the member first, so a Notification handler that changes free_notifies_
  // cannot disturb this loop.
  notifies.swap(free_notifies_);
  for (TComponent* c : notifies) {
    auto& theirs = c->free_notifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    // By now the derived parts of this object are already destroyed, so a handler should use the
    // pointer only to compare and clear references.
    c->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    // Unlinking before the delete keeps the child's destructor from calling RemoveComponent on
    // this owner. The list is read again each round, so a child may delete its siblings as it
    // goes.
    components_.pop_back();
    last->owner_ = nullptr;
    delete last;
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EComponentError("List index out of bounds (" + IntToStr(index) + ")");
  return components_[index];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
  if (name.IsEmpty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  // Checked before the component leaves its old owner, so a throw leaves both owners as they were.
  if (!component->name_.IsEmpty() && FindComponent(component->name_))
    throw EComponentError("A component named " + component->name_ + " already exists");
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // Sent while the component is still in the list and still owned; opInsert, in contrast, is sent
  // once the link is complete.
  Notification(component, opRemove);
  components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
  component->owner_ = nullptr;
}

void TComponent::SetName(const AnsiString& name) {
  if (name == name_) return;
  if (owner_ && !name.IsEmpty()) {
    TComponent* other = owner_->FindComponent(name);
    // Finding this component itself is no clash, so a name may change in letter case alone.
    if (other && other != this) throw EComponentError("A component named " + name + " already exists");
  }
  name_ = name;
}

void TComponent::SetDesigning(bool designing) {
  if (designing)
    state_ << csDesigning;
  else
    state_ >> csDesigning;
  for (TComponent* c : components_) c->SetDesigning(designing);
}

void TComponent::BeginLoading() {
  state_ << csLoading;
  for (TComponent* c : components_) c->BeginLoading();
}

void TComponent::EndLoading() {
  // An override of Loaded must call the base, which clears csLoading; otherwise a second
  // EndLoading would call Loaded again.
  if (state_.Contains(csLoading)) Loaded();
  // Copy: a Loaded handler may create or free components.
  std::vector<TComponent*> owned = components_;
  // Looks the pointer up in the current list before using it, since an earlier handler may have
  // freed that component.
  for (TComponent* c : owned)
    if (std::find(components_.begin(), components_.end(), c) != components_.end()) c->EndLoading();
}

void TComponent::Loaded() { state_ >> csLoading; }

void TComponent::Destroying() {
  // A derived destructor may call this before ~TComponent does; the second call stops here instead
  // of walking the tree again.
  if (state_.Contains(csDestroying)) return;
  state_ << csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end())
    free_notifies_.push_back(component);
  // Registers the other direction too, so that if this component goes first, it is erased from the
  // other's list.
  if (std::find(component->free_notifies_.begin(), component->free_notifies_.end(), this) ==
      component->free_notifies_.end())
    component->free_notifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), component),
                       free_notifies_.end());
  auto& theirs = component->free_notifies_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace vcl
