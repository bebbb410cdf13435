// Tests of the form-description reader.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qarnbase
