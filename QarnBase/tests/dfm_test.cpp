// Tests of the form-description reader.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnBase/xml.h"

namespace qarnbase {
namespace {

using test::S;

const clsString kForm(QARN_TEST_DATA "/dfm/form.dfm");

std::string Texts(const clsXML* node) {
  std::string out;
  for (int i = 0; node && i < node->ChildCount(); ++i) {
    if (i) out += '|';
    out += S(node->GetChildAt(i)->GetName()) + "=" + S(node->GetChildAt(i)->GetText());
  }
  return out;
}

TEST(Dfm, ComponentsPropertiesListsAndCollections) {
  clsXML doc;
  doc.AddChild("existing");
  EXPECT_EQ(doc.LoadFromDfm(kForm), -1);
  ASSERT_EQ(doc.ChildCount(), 2);
  clsXML* form = doc.GetChildAt(1);
  EXPECT_EQ(S(form->GetName()), "TForm2");
  EXPECT_EQ(S(form->GetAttribute("Name")), "Form2");
  EXPECT_EQ(S(form->GetAttribute("Inherited")), "true");
  // "Left = 10" stores nothing; strings and sets lose their delimiters.
  EXPECT_EQ(S(form->GetValue("Left", "none")), "none");
  EXPECT_EQ(S(form->GetValue("Caption")), "Tom & Jerry <1>");
  EXPECT_EQ(S(form->GetValue("Anchors")), "akLeft, akTop");
  // Stored plain, escaped once on writing.
  EXPECT_EQ(S(form->GetChild("Caption")->GetXML()), "<Caption>Tom &amp; Jerry &lt;1&gt;</Caption>\r\n");

  clsXML* memo = form->FindByAttribute("Name", "Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(S(memo->GetName()), "TMemo");
  EXPECT_EQ(Texts(memo->GetChild("Lines.Strings")), "item='a'|item='b'");

  clsXML* list = form->FindByAttribute("Name", "List");
  // "end>" closes the item and the collection.
  EXPECT_EQ(Texts(list), "Items=|Odd.Strings=");
  clsXML* item = list->FindNode("Items/Items.item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(S(item->GetValue("Caption")), "x");
  // Only the first word of a list line counts.
  EXPECT_EQ(Texts(list->GetChild("Odd.Strings")), "item='a|item='c'");

  clsXML* image = form->FindByAttribute("Name", "Image1");
  EXPECT_EQ(image->GetChild("Picture.Data")->ChildCount(), 0);
  EXPECT_EQ(S(image->GetValue("Hint")), "h");
}

TEST(Dfm, DataLinesKeptOnRequestAndMissingFile) {
  clsXML doc;
  EXPECT_EQ(doc.LoadFromDfm(kForm, true), -1);
  clsXML* data = doc.FindNode("TForm2/TImage/Picture.Data");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->ChildCount(), 2);
  EXPECT_EQ(data->GetChildAt(0)->GetKind(), clsXML::xkCData);
  EXPECT_EQ(S(data->GetChildAt(0)->GetText()), "0954426974");
  EXPECT_EQ(S(data->GetChildAt(1)->GetText()), "0000");

  clsXML none;
  EXPECT_EQ(none.LoadFromDfm(QARN_TEST_DATA "/dfm/missing.dfm"), -1);
  EXPECT_EQ(none.ChildCount(), 0);
}

// A form file written to a temporary folder and read into a fresh tree
// that already holds one child; the reader's result.
int LoadText(const std::string& text, clsXML& doc) {
  test::TempDir dir;
  std::ofstream(dir.Path("f.dfm"), std::ios::binary) << text;
  doc.AddChild("existing");
  return doc.LoadFromDfm(test::C(dir.Path("f.dfm")));
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Nesting is bounded as in the XML reader, and a name no longer than the
// notation's identifiers: past either the file is refused at its line and
// nothing of it stays; up to them it is read whole.
TEST(Dfm, DepthAndNameLengthAreBounded) {
  const int depth = clsXML::kMaxDepth;
  const std::string longName(clsXML::kMaxDfmName + 1, 'N');
  struct Case {
    std::string text;
    int result;
  };
  const Case cases[] = {
      {Repeat("object a: T\n", depth) + Repeat("end\n", depth), -1},
      {Repeat("object a: T\n", depth + 1), depth + 1},
      {"object a: T\n" + Repeat("L = <\n", depth - 1) + "item\n", depth + 1},
      {"object a: " + longName.substr(1) + "\nend\n", -1},
      {"object a: " + longName + "\nend\n", 1},
      {"object a: T\n" + longName + " = <\n", 2},
      {"object a: T\n" + longName.substr(1) + " = <\n", -1},
      {"object a: T\n" + Repeat("L = <\n", depth - 1), -1},
      {"object a: T\n" + Repeat("L = <\n", depth), depth + 1},
  };
  for (const Case& c : cases) {
    clsXML doc;
    EXPECT_EQ(LoadText(c.text, doc), c.result) << c.text.substr(0, 40);
    EXPECT_EQ(doc.ChildCount(), c.result < 0 ? 2 : 1);
    EXPECT_EQ(S(doc.GetChildAt(0)->GetName()), "existing");
  }
}

// A line is read whole, however long: a text of 70,000 bytes is kept as it
// is, and what stands in it past the 65,534th byte of its line is no
// structure of the form.
TEST(Dfm, LongLinesAreReadWhole) {
  const std::string head = "  Caption = '";
  const std::string caption =
      std::string(65534 - head.size(), 'x') + "object Evil: TEvil" + std::string(4400, 'y');
  clsXML doc;
  ASSERT_EQ(LoadText("object a: TForm\n" + head + caption + "'\nend\n", doc), -1);
  ASSERT_EQ(doc.ChildCount(), 2);
  clsXML* form = doc.GetChildAt(1);
  EXPECT_EQ(S(form->GetValue("Caption")), caption);
  EXPECT_EQ(form->ChildCount(), 1);
  EXPECT_EQ(doc.FindNode("TForm/TEvil"), nullptr);
}

// An item nested in an item keeps its parent's name rather than growing it
// by ".item" a level.
TEST(Dfm, NestedItemsKeepTheirCollectionsName) {
  clsXML doc;
  ASSERT_EQ(LoadText("object a: T\nItems = <\nitem\nitem\nitem\nend\nend\nend>\nend\n", doc), -1);
  const clsXML* inner = doc.FindNode("T/Items/Items.item/Items.item/Items.item");
  ASSERT_NE(inner, nullptr);
}

// A tree far deeper than any reader makes (built by hand, each node made
// on its own so that no check walks the chain above it) is deleted without
// recursion.
TEST(Dfm, DeepTreesAreTornDownWithoutRecursion) {
  auto doc = std::make_unique<clsXML>();
  clsXML* node = doc.get();
  for (int i = 0; i < 50000; ++i) {
    auto* child = new clsXML(clsXML::xkElement, nullptr, clsString("a"));
    node->Children().Add(clsString("a"), child, /*notOwned=*/false);
    node = child;
  }
  doc.reset();
}

}  // namespace
}  // namespace qarnbase
