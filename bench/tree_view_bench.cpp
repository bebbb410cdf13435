// The tree view with many nodes: filling it, walking it, and drawing a
// window of rows from the middle of a long list, on the headless backend.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/vcl.h"

namespace {

const bool kHeadless = (setenv("QARN_BACKEND", "headless", 1), true);

using namespace vcl;

// A shown form with a tree of folders of lessons: n nodes in all.
struct TreeForm {
  explicit TreeForm(int n) : form(nullptr) {
    form.SetBounds(0, 0, 300, 400);
    tree = new TTreeView(&form);
    tree->SetParent(&form);
    tree->SetAlign(alClient);
    Fill(n);
    form.Show();
  }
  void Fill(int n) {
    tree->Items()->BeginUpdate();
    TTreeNode* folder = nullptr;
    for (int i = 0; i < n; ++i) {
      if (i % 50 == 0)
        folder = tree->Items()->AddChild(nullptr, "Cartella " + IntToStr(i / 50));
      else
        tree->Items()->AddChildObject(folder, "Lezione " + IntToStr(i) + ".dat", reinterpret_cast<void*>(i));
    }
    tree->FullExpand();
    tree->Items()->EndUpdate();
  }
  TForm form;
  TTreeView* tree;
};

void BM_TreeFill(benchmark::State& state) {
  TreeForm f(0);
  for (auto _ : state) {
    f.tree->Items()->Clear();
    f.Fill(static_cast<int>(state.range(0)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreeFill)->Arg(1000)->Arg(10000);

void BM_TreeWalk(benchmark::State& state) {
  TreeForm f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int count = 0;
    for (TTreeNode* n = f.tree->Items()->GetFirstNode(); n; n = n->GetNext()) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreeWalk)->Arg(10000);

void BM_TreePaintMiddle(benchmark::State& state) {
  TreeForm f(static_cast<int>(state.range(0)));
  f.tree->SetTopItem(f.tree->Items()->Item(static_cast<int>(state.range(0)) / 2));
  for (auto _ : state) {
    f.tree->Invalidate();
    f.form.PaintNow();
  }
}
BENCHMARK(BM_TreePaintMiddle)->Arg(1000)->Arg(10000);

// One Down key and the paint after it, in the middle of a tree of n shown
// nodes: flat in n, since the shown rows are laid out once per change of the
// tree's shape.
void BM_TreeKeyDownAndPaint(benchmark::State& state) {
  TreeForm f(static_cast<int>(state.range(0)));
  f.tree->SetSelected(f.tree->Items()->Item(static_cast<int>(state.range(0)) / 2));
  f.tree->SetFocus();
  f.form.PaintNow();
  for (auto _ : state) {
    headless::Key(f.form, VK_DOWN);
    f.form.PaintNow();
  }
}
BENCHMARK(BM_TreeKeyDownAndPaint)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
