#include "print/program/text_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/headless.h"
#include "print/program/preview_form.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

// The cells drawn on some page, in the order of addition.
std::vector<clsCell*> Drawn(TTextCells& t) {
  std::vector<clsCell*> cells;
  for (int i = 0; i < t.Cells().Count(); ++i)
    if (clsCell* c = t.Cells().GetItem(i); c && c->WhichPage & cwBodyPage) cells.push_back(c);
  return cells;
}

TEST(TextCells, HeadingsStartPagesAndParagraphsFlow) {
  TTextCells t(nullptr);
  t.SetText("Prima.\n\n# Uno\n\nTesto.\n# Due\n\nAltro testo.\n");
  t.Preview();
  ASSERT_EQ(t.TotalPages(), 3);
  std::vector<clsCell*> cells = Drawn(t);
  ASSERT_EQ(cells.size(), 5u);
  struct Want {
    int page;
    int document;
  } want[] = {{0, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 2}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cells[i]->EffectivePage, want[i].page) << i;
    EXPECT_EQ(t.PageDocuments().GetValue(want[i].page), want[i].document) << i;
  }
  EXPECT_EQ(cells[1]->RectPx.Top, cells[0]->RectPx.Top) << "a heading opens its page at the top";
  EXPECT_EQ(cells[3]->RectPx.Top, cells[0]->RectPx.Top);
  EXPECT_GT(cells[2]->RectPx.Top, cells[1]->RectPx.Bottom) << "paragraphs stand apart";

  // A long text fills pages down to the footer and goes on on the next.
  std::string text;
  for (int i = 0; i < 120; ++i) text += "Un paragrafo di prova, lungo quanto basta per una riga o due.\n\n";
  t.SetText(AnsiString(text));
  t.Preview();
  EXPECT_GE(t.TotalPages(), 3);
  clsCell* footer = t.Cells().GetItem(0);
  int previousPage = 0;
  for (clsCell* c : Drawn(t)) {
    EXPECT_LT(c->RectPx.Bottom, footer->RectPx.Top);
    EXPECT_GE(c->EffectivePage, previousPage);
    previousPage = c->EffectivePage;
  }
  EXPECT_EQ(previousPage, t.TotalPages() - 1);
}

TEST(TextCells, AClickOnThePreviewReachesTheCell) {
  // Declared first, so that the form goes first.
  auto owned = std::make_unique<TTextCells>(nullptr);
  TTextCells* cells = owned.get();
  cells->SetText("# Titolo\n\nUn paragrafo.\n");
  TPreviewForm form(nullptr, cells, TPreviewSettings());
  std::vector<clsCell*> clicked;
  cells->OnClickCell = [&](TObject*, clsCell* c) { clicked.push_back(c); };
  form.Show();
  headless::PixelAt(form, 0, 0);  // painted once: laid out at the view's size
  clsCell* title = Drawn(*cells)[0];
  TRect page = form.View()->PageRect();
  TPoint at(page.Left + (title->RectPx.Left + title->RectPx.Right) / 2,
            page.Top + (title->RectPx.Top + title->RectPx.Bottom) / 2);
  headless::Click(form, at.x, at.y);
  EXPECT_NE(std::find(clicked.begin(), clicked.end(), title), clicked.end());
  clicked.clear();
  headless::Click(form, page.Left / 2, page.Top + 10);
  EXPECT_TRUE(clicked.empty()) << "beside the page";
}

}  // namespace
}  // namespace qarngrafica
