// Class names, message dispatch, ownership and free notification of components.
#include "platform/vcl/classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcl {
namespace {

// Shared by all probes. Tests that read it clear it first, because probes on the stack of an
// earlier test add entries after that test's last check.
std::vector<std::string> events;

class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, const char* name) : TComponent(owner) { SetName(name); }
  // Runs before the TComponent destructor, which frees the owned components, so an owner's entry
  // comes before those of its components.
  ~TProbe() override { events.push_back("~" + std::string(Name().c_str())); }
  void Loaded() override {
    TComponent::Loaded();
    events.push_back("loaded " + std::string(Name().c_str()));
  }
  // The component passed in has already left its TProbe destructor, as "~a" before "root lost a"
  // shows; only its TComponent part, such as the name, can still be used.
  void Notification(TComponent* c, TOperation op) override {
    if (op == opRemove && !IsDestroying())
      events.push_back(std::string(Name().c_str()) + " lost " + c->Name().c_str());
  }
};

TEST(TComponent, OwnerDestroysOwnedComponentsLastCreatedFirst) {
  events.clear();
  auto* root = new TProbe(/*owner=*/nullptr, "root");
  auto* a = new TProbe(root, "a");
  new TProbe(a, "a1");
  new TProbe(root, "b");
  // Only direct components count: a1 belongs to a.
  EXPECT_EQ(root->ComponentCount(), 2);
  EXPECT_EQ(root->FindComponent("B")->Name(), "b");
  delete root;
  EXPECT_EQ(events, (std::vector<std::string>{"~root", "~b", "~a", "~a1"}));
}

// The owner must drop the deleted component from its list, or it would delete it a second time
// when root goes out of scope.
TEST(TComponent, DestroyingAnOwnedComponentLeavesItsOwner) {
  events.clear();
  TProbe root(/*owner=*/nullptr, "root");
  auto* a = new TProbe(&root, "a");
  delete a;
  EXPECT_EQ(root.ComponentCount(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"~a", "root lost a"}));
}

TEST(TComponent, DuplicateNamesAreRefusedUnlessEmpty) {
  TComponent root(nullptr);
  auto* a = new TComponent(&root);
  a->SetName("Button1");
  auto* b = new TComponent(&root);
  // Names are compared without regard to case. The refused component stays with its owner, so the
  // count below is 3.
  EXPECT_THROW(b->SetName("button1"), EComponentError);
  b->SetName("");
  auto* c = new TComponent(&root);
  c->SetName("");
  EXPECT_EQ(root.ComponentCount(), 3);
}

TEST(TComponent, StateFlagsReachOwnedComponents) {
  events.clear();
  TProbe root(/*owner=*/nullptr, "root");
  auto* a = new TProbe(&root, "a");
  root.SetDesigning(true);
  EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
  root.BeginLoading();
  EXPECT_TRUE(a->ComponentState().Contains(csLoading));
  root.EndLoading();
  EXPECT_FALSE(a->ComponentState().Contains(csLoading));
  // EndLoading calls Loaded on the owner before the components it owns.
  EXPECT_EQ(events, (std::vector<std::string>{"loaded root", "loaded a"}));
  // Only marks the components; a is still alive and can be asked.
  root.Destroying();
  EXPECT_TRUE(a->IsDestroying());
}

TEST(TComponent, FreeNotificationTellsTheWatcherOnce) {
  events.clear();
  TProbe watcher(/*owner=*/nullptr, "watcher");
  auto* image = new TProbe(/*owner=*/nullptr, "image");
  // Neither component owns the other, so this request is what brings the notice.
  watcher.FreeNotification(image);
  delete image;
  EXPECT_EQ(events, (std::vector<std::string>{"~image", "watcher lost image"}));
}

TEST(TObject, ClassNameIsTheUnqualifiedDynamicClass) {
  TProbe p(/*owner=*/nullptr, "p");
  TObject* o = &p;
  // The probe's class sits in nested namespaces, and none of them appears in the name.
  EXPECT_EQ(o->ClassName(), "TProbe");
  EXPECT_TRUE(o->ClassNameIs("tprobe"));
  EXPECT_TRUE(o->InheritsFrom<TComponent>());
  EXPECT_FALSE(TObject().InheritsFrom<TComponent>());
}

}  // namespace
}  // namespace vcl
