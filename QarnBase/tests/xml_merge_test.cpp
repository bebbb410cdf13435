// Tests of XML includes and merges.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnBase/xml.h"

namespace qarnbase {
namespace {

using test::S;

const clsString kFolder(QARN_TEST_DATA "/xml");
clsString Fixture(const char* name) { return kFolder + "/" + name; }

// Names of the children of a node, joined with ','.
std::string Names(const clsXML* node) {
  std::string out;
  for (int i = 0; node && i < node->ChildCount(); ++i) {
    if (i) out += ',';
    out += S(node->GetChildAt(i)->GetName());
  }
  return out;
}

TEST(XmlInclude, ReadsTheRootContentOfTheLastFile) {
  clsXML doc;
  ASSERT_EQ(doc.LoadFromFile(Fixture("include.xml")), -1);
  clsXML* a = doc.FindNode("doc/a");
  EXPECT_EQ(Names(a), "x,y");
  EXPECT_EQ(S(a->GetValue("y")), "1");
  EXPECT_EQ(a->GetKind(), clsXML::xkElement);
  EXPECT_EQ(S(a->GetAttribute("vk:include")), "");
  EXPECT_EQ(a->Attributes().Count(), 0);
  // Two items leave only the second file; its declaration's '>' is the first
  // one, so its root comes in, left open.
  EXPECT_EQ(Names(doc.FindNode("doc/b")), "r");
  EXPECT_NE(doc.FindNode("doc/b/r/z"), nullptr);
}

TEST(XmlInclude, NamesLeavingTheFolderAreRefused) {
  struct Case {
    const char* name;
    const char* folder;
    bool read;
  };
  const Case cases[] = {
      {"part.xml", QARN_TEST_DATA "/xml", true},
      {"./part.xml", QARN_TEST_DATA "/xml", true},
      {"../xml/part.xml", QARN_TEST_DATA "/xml", false},
      {"sub/../part.xml", QARN_TEST_DATA "/xml", false},
      {"..\\xml\\part.xml", QARN_TEST_DATA "/xml", false},
      {"/etc/hostname", QARN_TEST_DATA "/xml", false},
      {"\\part.xml", QARN_TEST_DATA "/xml", false},
      {"C:part.xml", QARN_TEST_DATA "/xml", false},
      // A text read without a folder has nothing to resolve against.
      {"part.xml", "", false},
  };
  for (const auto& c : cases) {
    clsXML doc;
    std::string text = std::string("<a vk:include=\"") + c.name + "\"/>";
    ASSERT_EQ(doc.Parse(text.c_str(), c.folder), -1) << c.name;
    EXPECT_EQ(doc.GetChild("a")->ChildCount(), c.read ? 2 : 0) << c.name << " in " << c.folder;
  }
}

TEST(XmlInclude, AFileIncludingItselfEndsCleanly) {
  clsXML doc;
  ASSERT_EQ(doc.LoadFromFile(Fixture("self.xml")), -1);
  // One level is read; the file is then already open and refused.
  clsXML* a = doc.FindNode("doc/a");
  EXPECT_EQ(Names(a), "a,b");
  EXPECT_EQ(a->GetChildAt(0)->ChildCount(), 0);
  EXPECT_EQ(a->GetChildAt(1)->ChildCount(), 0);
}

TEST(XmlInclude, DepthIsLimited) {
  const test::TempDir tmp("qarn_include");
  // f0 includes f1, which includes f2, ... a chain longer than the limit.
  const int files = clsXML::kMaxIncludeDepth + 5;
  for (int i = 0; i < files; ++i)
    std::ofstream(tmp.Dir() / ("f" + std::to_string(i) + ".xml"))
        << "<r><n" << i << " vk:include=\"f" << i + 1 << ".xml\"/></r>";
  clsXML doc;
  ASSERT_EQ(doc.LoadFromFile(tmp.LibPath("f0.xml")), -1);
  int depth = 0;
  for (const clsXML* node = doc.GetChild("r"); node && node->ChildCount() > 0; node = node->GetChildAt(0))
    ++depth;
  // The top file's own element, then one level per included file.
  EXPECT_EQ(depth, clsXML::kMaxIncludeDepth + 1);
}

TEST(XmlMerge, MergeKeepsFirstValuesUpdateAppendsAll) {
  clsXML doc;
  ASSERT_EQ(doc.LoadFromFile(Fixture("merge.xml")), -1);
  clsXML* merged = doc.FindNode("doc/a");
  ASSERT_EQ(Names(merged), "e");
  clsXML* e = merged->GetChild("e");
  EXPECT_EQ(S(e->GetAttribute("c")), "1");
  EXPECT_EQ(S(e->GetAttribute("d")), "3");
  EXPECT_EQ(e->Attributes().Count(), 3);
  EXPECT_EQ(S(e->GetText()), "second");
  EXPECT_EQ(Names(e), "s,n");
  EXPECT_EQ(S(e->GetChild("s")->GetAttribute("k")), "a");
  // The merged text is written out.
  EXPECT_EQ(S(e->GetXML()),
            "<e id=\"1\" c=\"1\" d=\"3\">second\t<s id=\"2\" k=\"a\"/>\r\n\t<n id=\"3\"/>\r\n</e>\r\n");

  clsXML* updated = doc.FindNode("doc/b/e");
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(updated->Attributes().Count(), 5);
  EXPECT_EQ(S(updated->GetAttribute("c")), "1");
  EXPECT_EQ(S(updated->GetXML("", true)).rfind("<e id=\"1\" c=\"1\" id=\"1\" c=\"2\" d=\"3\">second", 0), 0u);
}

TEST(XmlMerge, MergeChildrenByKey) {
  clsXML target;
  ASSERT_EQ(target.Parse("<r><i id='1' a='x'>old<j id='2'/></i><i id='3'/></r>"), -1);
  clsXML source;
  ASSERT_EQ(source.Parse("<i id='1' a='y' b='z'><j id='2' c='1'/><j id='4'/></i><i id='5'/><free/>"), -1);
  clsXML* r = target.GetChild("r");
  EXPECT_EQ(r->MergeChildren(source, "id", false), r);
  EXPECT_EQ(Names(r), "i,i,i");
  clsXML* one = r->FindByAttribute("id", "1");
  EXPECT_EQ(S(one->GetAttribute("a")), "x");
  EXPECT_EQ(S(one->GetAttribute("b")), "z");
  EXPECT_EQ(S(one->GetText()), "");  // replaced, also by an empty text
  EXPECT_EQ(Names(one), "j,j");
  EXPECT_EQ(S(r->FindByAttribute("id", "2")->GetAttribute("c")), "1");
  // A child without the key matches the first node without it: r itself.
  EXPECT_EQ(r->GetChild("free"), nullptr);

  // Merging a tree into its own subtree works on a snapshot.
  clsXML* i3 = r->FindByAttribute("id", "3");
  i3->MergeFrom(*r, "id");
  EXPECT_EQ(Names(r), "i,i,i");
  clsXML* self = r->GetChildAt(0);
  self->AppendChildCopies(*self);
  EXPECT_EQ(Names(self), "j,j,j,j");
}

// MergeChildren as its contract states it: for each source child the first
// depth-first match in the target's subtree, found by walking the subtree.
void WalkingMerge(clsXML* node, const clsXML& source, const clsString& key, bool appendAll) {
  for (int i = 0; i < source.ChildCount(); ++i) {
    const clsXML* child = source.GetChildAt(i);
    clsXML* target = node->FindByAttribute(key, child->GetAttribute(key));
    if (target) {
      target->Attributes().AddFrom(child->Attributes(), appendAll);
      WalkingMerge(target, *child, key, appendAll);
    } else {
      clsXML single;
      single.Parse(child->GetXML("", true));
      node->AppendChildCopies(single);
    }
  }
}

// A small tree whose keys repeat, differ in letter case, are empty or absent,
// so that which match comes first matters.
std::string RandomTree(uint32_t& seed, int depth) {
  static const char* const kIds[] = {"",        " id='1'", " id='2'",       " id='A'",
                                     " id='a'", " id=''",  " id='1' id='2'"};
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string out;
  const uint32_t children = depth > 0 ? next(4) : 0;
  for (uint32_t i = 0; i < children; ++i) {
    const std::string name = next(2) ? "a" : "b";
    out += "<" + name + kIds[next(7)] + " v" + std::to_string(next(3)) + "='" + std::to_string(next(9)) + "'";
    const std::string inner = RandomTree(seed, depth - 1);
    out += inner.empty() ? "/>" : ">" + inner + "</" + name + ">";
  }
  return out;
}

TEST(XmlMerge, IndexedMergeFindsWhatTheWalkFinds) {
  uint32_t seed = 7;
  for (int round = 0; round < 400; ++round) {
    const std::string target = "<r>" + RandomTree(seed, 3) + "</r>";
    const std::string source = RandomTree(seed, 3);
    const bool appendAll = round % 2 == 1;
    clsXML merged, walked, from;
    ASSERT_EQ(merged.Parse(target.c_str()), -1);
    ASSERT_EQ(walked.Parse(target.c_str()), -1);
    ASSERT_EQ(from.Parse(source.c_str()), -1);
    merged.GetChild("r")->MergeChildren(from, "id", appendAll);
    WalkingMerge(walked.GetChild("r"), from, "id", appendAll);
    ASSERT_EQ(S(merged.GetXML("", true)), S(walked.GetXML("", true))) << target << " + " << source;
  }
}

TEST(XmlInclude, BytesReadThroughIncludesAreBoundedPerParse) {
  const test::TempDir tmp("qarn_include");
  // Half the allowance and a little more: one include fits, two do not.
  const size_t half = size_t(clsXML::kMaxIncludeBytes / 2) + 1;
  tmp.Write("big.xml", "<r><t>" + std::string(half - 13, 'x') + "</t></r>");
  tmp.Write("huge.xml", "<r>" + std::string(size_t(clsXML::kMaxIncludeBytes), 'x') + "</r>");
  const clsString folder(tmp.String().c_str());
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"<d><a vk:include='big.xml'/></d>", true},
      {"<d><a vk:include='big.xml'/><b vk:include='big.xml'/></d>", false},
      {"<d><a vk:include='big.xml,big.xml'/></d>", false},
      {"<d><a vk:include='huge.xml'/></d>", false},  // refused before it is read
  };
  for (const auto& c : cases) {
    clsXML doc;
    const int result = doc.Parse(c.text, folder);
    if (c.ok)
      EXPECT_EQ(result, -1) << c.text;
    else
      EXPECT_GT(result, 0) << c.text;
  }
}

TEST(XmlClass, CopiesTheReferencedElementAfterReading) {
  clsXML doc;
  ASSERT_EQ(doc.Parse("<r><item own='1' vk:class='r/defs:name=base'/>"
                      "<defs><skip name='other'/><t name='base' color='red' own='9'>txt<c/></t></defs></r>"),
            -1);
  clsXML* item = doc.FindNode("r/item");
  EXPECT_EQ(S(item->GetAttribute("own")), "1");
  EXPECT_EQ(S(item->GetAttribute("color")), "red");
  EXPECT_EQ(S(item->GetAttribute("vk:class")), "");
  EXPECT_EQ(S(item->GetText()), "txt");
  EXPECT_EQ(Names(item), "c");
  EXPECT_EQ(S(item->GetXML("", true)), "<item own=\"1\" name=\"base\" color=\"red\">txt<c/></item>");

  // A class that finds nothing is dropped; a failed reading applies none.
  ASSERT_EQ(doc.Parse("<r><item vk:class='nowhere:name=x'/></r>"), -1);
  EXPECT_EQ(doc.FindNode("r/item")->Attributes().Count(), 0);
  EXPECT_GT(doc.Parse("<r><item vk:class=':name=b'/><t name='b' k='v'/></x>"), 0);
}

TEST(XmlClass, ClassInsideVkNullIsDroppedWithItsElement) {
  clsXML doc;
  ASSERT_EQ(doc.Parse("<r><g vk:null='true'><item vk:class=':name=base'/></g><t name='base' k='v'/></r>"),
            -1);
  EXPECT_EQ(Names(doc.GetChild("r")), "item,t");
  EXPECT_EQ(S(doc.FindNode("r/item")->GetAttribute("k")), "");
}

TEST(XmlClass, InsideAnIncludeOnlyCompletedElementsAreReachable) {
  // Alone, the class finds the definition inside the same file.
  clsXML alone;
  ASSERT_EQ(alone.LoadFromFile(Fixture("withclass.xml")), -1);
  EXPECT_EQ(S(alone.FindNode("r/c")->GetAttribute("v")), "1");
  EXPECT_EQ(S(alone.FindNode("r/c")->GetText()), "body");

  // Included, it resolves from the including document, where only the
  // elements completed before the include exist: not the open "doc", nor
  // the definition inside the included text.
  clsXML doc;
  ASSERT_EQ(doc.Parse("<first name='base' k='early'/><doc><hidden name='base' k='open'/>"
                      "<a vk:include='withclass.xml'/></doc>",
                      kFolder),
            -1);
  clsXML* c = doc.FindNode("doc/a/c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(S(c->GetAttribute("k")), "early");
  EXPECT_EQ(S(c->GetAttribute("v")), "");
}

TEST(XmlInclude, FormFileTableFields) {
  clsXML doc;
  ASSERT_EQ(doc.LoadFromFile(Fixture("dfminclude.xml")), -1);
  clsXML* f = doc.FindNode("doc/f");
  ASSERT_EQ(Names(f), "field,field,field");
  const char* expected[][2] = {{"idCliente", "integer"}, {"Name", "string"}, {"Amount", "currency"}};
  for (int i = 0; i < 3; ++i) {
    clsXML* field = f->GetChildAt(i);
    EXPECT_EQ(field->GetKind(), clsXML::xkEmpty);
    EXPECT_EQ(S(field->GetAttribute("id")), expected[i][0]);
    EXPECT_EQ(S(field->GetAttribute("type")), expected[i][1]);
  }
  // Unknown table, unknown option, no option: nothing.
  EXPECT_EQ(doc.FindNode("doc/g")->ChildCount(), 0);
}

// The finder answers as FindByAttribute does, one value after another on the
// same node: the node itself, a hit passed over for its name (and the rest of
// that child with it), letter case, a nested hit, the first of two, and a
// child made for a missing value, found again afterwards. Each answer is
// marked in both trees, which must end alike.
TEST(XmlAttributeFinder, AnswersAsTheSearchOfTheWholeSubtree) {
  const char* const text =
      "<s Name='own'><Style Name='a'><Font Name='b'/></Style>"
      "<g><Other Name='c'/><Style Name='c'/></g><Style Name='C'/><w><Style Name='d'/></w>"
      "<Style Name='b'/><Style Name='a'/><Other Name='e2'/></s>";
  clsXML searched;
  clsXML found;
  ASSERT_EQ(searched.Parse(text), -1);
  ASSERT_EQ(found.Parse(text), -1);
  clsXML* s1 = searched.GetChild("s");
  clsXML* s2 = found.GetChild("s");
  clsXML::clsAttributeFinder finder(*s2, clsString("Name"), clsString("Style"));
  const char* const values[] = {"a", "b", "c", "d", "OWN", "e", "e", "e2", "A", "x"};
  for (size_t i = 0; i < std::size(values); ++i) {
    const bool create = values[i][0] != 'x';
    clsXML* one = s1->FindByAttribute("Name", values[i], "Style", create);
    clsXML* two = finder.Find(clsString(values[i]), create);
    ASSERT_EQ(one == nullptr, two == nullptr) << values[i];
    if (!one) continue;
    one->SetAttribute("hit", clsString().SetInt(static_cast<int>(i)));
    two->SetAttribute("hit", clsString().SetInt(static_cast<int>(i)));
  }
  EXPECT_EQ(S(found.GetXML()), S(searched.GetXML()));
}

}  // namespace
}  // namespace qarnbase
