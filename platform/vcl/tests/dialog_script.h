// Driving modal dialogs in tests: steps run from the event loop one after
// another, so that a step that opens a modal form finds the next one run
// inside that form's loop, and the controls of the dialog on screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/vcl.h"

namespace vcl {

// The dialog on screen now.
inline TCustomForm& Box() { return *Screen->ActiveForm(); }

inline void Collect(TWinControl* parent, std::vector<TControl*>& all) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    all.push_back(parent->Controls(i));
    if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) Collect(w, all);
  }
}

// The n-th control of class T inside parent (depth first), or null.
template <class T>
T* Find(TWinControl* parent, int n = 0) {
  std::vector<TControl*> all;
  Collect(parent, all);
  for (TControl* c : all)
    if (auto* t = dynamic_cast<T*>(c); t && n-- == 0) return t;
  return nullptr;
}

struct TScriptSteps {
  std::vector<std::function<void()>> steps;
  size_t next = 0;
};

// Posts the step after this one, then runs this one.
inline void RunScriptStep(std::shared_ptr<TScriptSteps> s) {
  if (s->next >= s->steps.size()) return;
  std::function<void()> step = s->steps[s->next++];
  Application->Post([s] { RunScriptStep(s); });
  step();
}

// Runs the steps one after another from the event loop, each once the
// previous one has let the loop run: a step that opens a modal form finds
// the next step run inside that form's loop. While the returned guard
// lives, a dialog still open after 60 seconds is a failure, and is closed
// so that the test ends: only a stall, since a script's dialogs close in
// milliseconds on a quiet machine and took more than five seconds on two
// busy cores.
inline std::unique_ptr<TTimer> Script(std::vector<std::function<void()>> steps) {
  auto s = std::make_shared<TScriptSteps>();
  s->steps = std::move(steps);
  Application->Post([s] { RunScriptStep(s); });
  auto guard = std::make_unique<TTimer>(nullptr);
  guard->SetInterval(60000);
  guard->OnTimer = [](TObject*) {
    ADD_FAILURE() << "a dialog is still open";
    if (TCustomForm* f = Screen->ActiveForm()) f->SetModalResult(mrAbort);
  };
  return guard;
}

}  // namespace vcl
