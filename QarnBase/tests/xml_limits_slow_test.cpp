// The bounds of one Parse at their full size: included files that would
// multiply memory, and class copies spread over many included files.
#include <gtest/gtest.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnBase/xml.h"

namespace qarnbase {
namespace {

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  out.reserve(piece.size() * size_t(n));
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(XmlLimits, ElementsReadThroughIncludesAreBoundedPerParse) {
  const test::TempDir tmp("qarn_limits");
  // Each include brings a third of the bound and a little more.
  const int third = clsXML::kMaxNodes / 3 + 10;
  tmp.Write("many.xml", "<r>" + Repeat("<a/>", third) + "</r>");
  const clsString folder(tmp.String().c_str());
  clsXML doc;
  EXPECT_EQ(doc.Parse("<x vk:include='many.xml'/><y vk:include='many.xml'/>", folder), -1);
  EXPECT_GT(
      doc.Parse("<x vk:include='many.xml'/><y vk:include='many.xml'/><z vk:include='many.xml'/>", folder), 0);
}

TEST(XmlLimits, ClassCopiesShareOneBudgetOverAllIncludes) {
  const test::TempDir tmp("qarn_limits");
  // Every include copies the class of 1101 nodes: within the budget for one
  // file, beyond it for the thousand files of one Parse.
  tmp.Write("use.xml", "<x><u vk:class='d:name=b'/></x>");
  // The children carry names of their own, or each would merge into the first.
  std::string base = "<d name='b'>";
  for (int i = 0; i < 1100; ++i) base += "<c name='" + std::to_string(i) + "'/>";
  base += "</d>";
  const clsString folder(tmp.String().c_str());
  clsXML doc;
  EXPECT_EQ(doc.Parse((base + Repeat("<i vk:include='use.xml'/>", 10)).c_str(), folder), -1);
  ASSERT_NE(doc.GetChildAt(1), nullptr);
  EXPECT_EQ(doc.GetChildAt(1)->GetChildAt(0)->ChildCount(), 1100);
  const int perParse = clsXML::kMaxClassCopies / 1101 + 1;
  EXPECT_GT(doc.Parse((base + Repeat("<i vk:include='use.xml'/>", perParse)).c_str(), folder), 0);
}

}  // namespace
}  // namespace qarnbase
