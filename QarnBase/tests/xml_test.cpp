// Tests of clsXML: reading, writing, nodes, attributes and malformed input.
#include "QarnBase/xml.h"

#include <gtest/gtest.h>

#include <string>

#include "QarnBase/exception.h"
#include "QarnBase/tests/test_support.h"

namespace qarnbase {
namespace {

using test::C;
using test::S;

// What a document reads back as when written again.
struct RoundTrip {
  const char* input;
  const char* written;
};

TEST(XmlRead, WritesBackAsExpected) {
  const RoundTrip cases[] = {
      // Single quotes become double quotes; text entities decoded and re-encoded.
      {"<a y='2'>t &amp; u</a>", "<a y=\"2\">t &amp; u</a>\r\n"},
      // Whitespace collapses everywhere, text content included.
      {"<r>  a \t\r\n  b  </r>", "<r>a b</r>\r\n"},
      // The prefix is read but never written; no children gives " />".
      {"<p:r></p:r>", "<r />\r\n"},
      {"<!-- x -->", "<!--!== x ==-->\r\n"},
      // Text before a CDATA section is dropped; its content is ordinary text.
      {"<a>x <![CDATA[1<2]]></a>", "<a>1&lt;2</a>\r\n"},
      {"<config><a>1</a><b></b></config>", "<config>\r\n\t<a>1</a>\r\n\t<b />\r\n</config>\r\n"},
      {"<e/>", "<e/>\r\n"},
      {"<?xml version=\"1.0\"?><r/>", "<?xml version=\"1.0\"?>\r\n<r/>\r\n"},
      // A double quote inside a single-quoted value, an apostrophe inside a
      // double-quoted one.
      {"<a x=\"it's\" y='say \"hi\"'/>", "<a x=\"it&apos;s\" y=\"say &quot;hi&quot;\"/>\r\n"},
      // Blanks around '=' are not allowed: three attributes.
      {"<e a = '1'/>", "<e a=\"\" =\"\" '1'=\"\"/>\r\n"},
      // Decimal references give one byte; unknown entities lose their '&'.
      {"<a>&#65;&nbsp;</a>", "<a>Anbsp;</a>\r\n"},
      {"<!DOCTYPE html><p>x</p>", "<!--!DOCTYPE html-->\r\n<p>x</p>\r\n"},
  };
  for (const auto& c : cases) {
    clsXML doc;
    EXPECT_EQ(doc.Parse(c.input), -1) << c.input;
    EXPECT_EQ(S(doc.GetXML()), c.written) << c.input;
  }
}

TEST(XmlRead, NodesKindsNamesAndAttributes) {
  clsXML doc;
  ASSERT_EQ(doc.Parse("\xEF\xBB\xBF<?xml version='1.0'?><p:a y='2' y=\"3\">t &amp; u<b k='v'/></p:a>"), -1);
  ASSERT_EQ(doc.ChildCount(), 2);
  clsXML* decl = doc.GetChildAt(0);
  EXPECT_EQ(decl->GetKind(), clsXML::xkProcessing);
  EXPECT_EQ(S(decl->GetName()), "xml");
  clsXML* a = doc.GetChildAt(1);
  EXPECT_EQ(a->GetKind(), clsXML::xkText);
  EXPECT_EQ(S(a->GetPrefix()), "p");
  EXPECT_EQ(S(a->GetName(true)), "p:a");
  EXPECT_EQ(S(a->GetText()), "t & u");
  // Duplicates are kept; lookups give the first.
  EXPECT_EQ(a->Attributes().Count(), 2);
  EXPECT_EQ(S(a->GetAttribute("Y")), "2");
  clsXML* b = a->GetChild("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetKind(), clsXML::xkEmpty);
  EXPECT_EQ(b->GetParent(), a);
  EXPECT_EQ(b->GetRoot(), &doc);
}

TEST(XmlRead, MalformedInputGivesTheIndexWhereReadingStopped) {
  clsXML doc;
  EXPECT_EQ(doc.Parse("<a></b>"), 6);
  EXPECT_EQ(doc.ChildCount(), 0);

  // Elements completed before the error stay; the open ones go.
  EXPECT_EQ(doc.Parse("<ok/><a><b>x</b></c>"), 16);
  ASSERT_EQ(doc.ChildCount(), 1);
  EXPECT_EQ(S(doc.GetChildAt(0)->GetName()), "ok");

  // A missing closing tag is no error.
  ASSERT_EQ(doc.Parse("<a><b>"), -1);
  ASSERT_NE(doc.FindNode("a/b"), nullptr);

  const struct {
    const char* text;
    int result;
  } bad[] = {
      {"<a", 2}, {"<>", 2}, {"<a x=\"1>", 2}, {"</a>", 3}, {"<a><<b>></a>", 5},
  };
  for (const auto& c : bad) {
    clsXML d;
    EXPECT_EQ(d.Parse(c.text), c.result) << c.text;
  }

  // A "<?" tag whose next token but one is ">" ends the content it stands in
  // with "<" and the tag read: the enclosing level reads on after them.
  struct Case {
    const char* text;
    int result;
    const char* compact;
  };
  const Case cases[] = {
      {"<?x?>><b/>", -1, ""},
      {"<a><?x?>><b/>", -1, "<>&gt;&gt;<a /><b/></>"},
      {"<r><a><?x?>></a></r>", 13, ""},
  };
  for (const auto& c : cases) {
    clsXML d;
    int r = d.Parse(c.text);
    EXPECT_EQ(r, c.result) << c.text;
    EXPECT_EQ(S(d.GetXML("", true)), c.compact) << c.text;
  }
}

// Where a broken document stops, as a line a person can look up: blanks,
// tabs and CR LF line ends are collapsed by the reader, yet counted.
TEST(XmlRead, TheLineWhereReadingStopped) {
  const struct {
    const char* text;
    int line;
  } cases[] = {
      {"<a></b>", 1},
      {"<Pagine>\n  <stile nome=\"x\"/>\n\n  <riga>\n  </rigga>\n</Pagine>\n", 5},
      {"\xEF\xBB\xBF<a>\r\n\t<b>x</b>\r\n\r\n\r\n</c>", 5},
      {"<r>\n<a>\n\n\n\n      </b></r>", 6},
      {"<ok/>\n<a", 2},
      {"<a>\n<b>x</b>\n<", 3},  // cut inside its last closing tag
  };
  for (const auto& c : cases) {
    clsXML d;
    const int stop = d.Parse(c.text);
    ASSERT_GT(stop, 0) << c.text;
    EXPECT_EQ(clsXML::LineOfParseStop(c.text, stop), c.line) << c.text;
  }
  EXPECT_EQ(clsXML::LineOfParseStop("<a/>", -1), 0);
  EXPECT_EQ(clsXML::LineOfParseStop("", 3), 0);
}

TEST(XmlRead, DeepNestingFailsInsteadOfExhaustingTheStack) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  clsXML doc;
  // Three tokens an element: reading stops after the first one too deep.
  EXPECT_EQ(doc.Parse(C(deep)), 3 * (clsXML::kMaxDepth + 1));

  std::string fine;
  for (int i = 0; i < 500; ++i) fine += "<a>";
  EXPECT_EQ(doc.Parse(C(fine)), -1);
}

TEST(XmlRead, VkNullDissolvesIntoItsParent) {
  clsXML doc;
  ASSERT_EQ(doc.Parse("<r><g vk:null='TRUE' k='1'><x/><y>1</y></g><z/></r>"), -1);
  clsXML* r = doc.GetChild("r");
  ASSERT_EQ(r->ChildCount(), 3);
  EXPECT_EQ(S(r->GetChildAt(0)->GetName()), "x");
  EXPECT_EQ(S(r->GetChildAt(1)->GetName()), "y");
  EXPECT_EQ(S(r->GetChildAt(2)->GetName()), "z");
  EXPECT_EQ(r->GetChildAt(0)->GetParent(), r);

  // Any other value keeps the element, the directive among its attributes.
  ASSERT_EQ(doc.Parse("<r><g vk:null='false'><x/></g></r>"), -1);
  r = doc.GetChild("r");
  ASSERT_EQ(r->ChildCount(), 1);
  EXPECT_EQ(S(r->GetChildAt(0)->GetName()), "g");
  EXPECT_EQ(r->GetChildAt(0)->ChildCount(), 1);
}

TEST(XmlWrite, ConfigExampleExactAndCompact) {
  clsXML doc;
  clsXML* config = doc.AddChild("config");
  config->AddValue("a", "1");
  config->AddChild("b");
  EXPECT_EQ(S(doc.GetXML()), "<config>\r\n\t<a>1</a>\r\n\t<b />\r\n</config>\r\n");
  EXPECT_EQ(S(doc.GetXML("", true)), "<config><a>1</a><b /></config>");
  EXPECT_EQ(S(config->GetXML("\t")), "\t<config>\r\n\t\t<a>1</a>\r\n\t\t<b />\r\n\t</config>\r\n");
  clsXML* c = config->AddNode(clsXML::xkComment, "c");
  c->SetText("x");
  config->AddNode(clsXML::xkCData, "d")->SetText("<&>");
  std::string compact = S(doc.GetXML("\t\t", /*compact=*/true));
  EXPECT_EQ(compact.find_first_of("\r\n\t"), std::string::npos);
  EXPECT_EQ(compact, "<config><a>1</a><b /><!--cx--><![CDATA[d<&>]]></config>");
}

TEST(XmlWrite, TextSetOnAnElementIsWritten) {
  clsXML doc;
  clsXML* a = doc.AddChild("a");
  a->SetText("kept & safe");
  EXPECT_EQ(S(doc.GetXML()), "<a>kept &amp; safe</a>\r\n");
  // So is text set on an element read as "<e/>".
  clsXML read;
  ASSERT_EQ(read.Parse("<e/>"), -1);
  read.GetChild("e")->SetText("t");
  EXPECT_EQ(S(read.GetXML()), "<e>t</e>\r\n");
  a->AddValue("b", "1");
  clsXML back;
  ASSERT_EQ(back.Parse(doc.GetXML()), -1);
  EXPECT_EQ(S(back.GetValue("a")), "kept & safe");
  EXPECT_EQ(S(back.GetValue("a/b")), "1");
}

TEST(XmlNodes, ConstructionAndNames) {
  EXPECT_THROW(clsXML(7, nullptr, "x"), clsException);
  try {
    clsXML bad(-1, /*parent=*/nullptr, "x");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "invalid xml type");
  }
  clsXML n(clsXML::xkElement, /*parent=*/nullptr, "p:q:r");
  EXPECT_EQ(S(n.GetPrefix()), "p");
  EXPECT_EQ(S(n.GetName()), "q:r");
  n.SetName("s");  // no ':' keeps the prefix
  EXPECT_EQ(S(n.GetName(true)), "p:s");
  EXPECT_EQ(n.AddNode(clsXML::xkElement, ""), nullptr);
  EXPECT_EQ(n.SetAttribute("", "v"), &n);
  EXPECT_EQ(n.Attributes().Count(), 0);
  n.SetAttribute("k", "1")->SetAttribute("K", "2");
  EXPECT_EQ(n.Attributes().Count(), 1);
  EXPECT_EQ(S(n.GetAttribute("k")), "2");
}

TEST(XmlNodes, InheritedAttributeIsOneLevelOnly) {
  clsXML doc;
  ASSERT_EQ(doc.Parse("<g k='grand' j='x'><p k='parent'><c/></p><q><c/></q></g>"), -1);
  EXPECT_EQ(S(doc.FindNode("g/p/c")->GetAttribute("k", true)), "parent");
  EXPECT_EQ(S(doc.FindNode("g/q/c")->GetAttribute("k", true)), "");
  EXPECT_EQ(S(doc.FindNode("g/q/c")->GetAttribute("k", false)), "");
}

TEST(XmlNodes, PathsAndValues) {
  clsXML doc;
  ASSERT_EQ(doc.Parse("<a><b n='1'>x</b><b n='2'>y<c n='3'/></b></a>"), -1);
  EXPECT_EQ(S(doc.GetValue("a/b")), "x");
  EXPECT_EQ(S(doc.GetValue("/a//B/")), "x");
  EXPECT_EQ(S(doc.GetValue("a/zz", "dflt")), "dflt");
  EXPECT_EQ(doc.FindNode("///"), nullptr);
  EXPECT_EQ(doc.FindNode(""), &doc);
  EXPECT_EQ(S(doc.FindNode("a", "n", "2")->GetText()), "y");
  EXPECT_EQ(S(doc.FindNode("a", "n", "3")->GetName()), "c");

  clsXML empty;
  clsXML* added = empty.SetValue("a/b", "1");
  EXPECT_EQ(empty.ChildCount(), 1);
  EXPECT_EQ(S(added->GetName()), "a/b");
  // The child is named by the whole path, which no path walk finds again.
  EXPECT_NE(empty.SetValue("a/b", "2"), added);
  EXPECT_EQ(empty.ChildCount(), 2);
  EXPECT_EQ(S(empty.SetValue("", "3")->GetText()), "3");
  EXPECT_EQ(S(doc.GetChildText("a")), "");
}

TEST(XmlNodes, FindByAttribute) {
  clsXML doc;
  ASSERT_EQ(doc.Parse("<r id='0'><a><x id='1'/></a><b><y id='1'/></b></r>"), -1);
  clsXML* r = doc.GetChild("r");
  EXPECT_EQ(S(r->FindByAttribute("id", "1")->GetName()), "x");
  // A hit with another name passes over the rest of that child's subtree.
  EXPECT_EQ(S(r->FindByAttribute("id", "1", "y")->GetName()), "y");
  EXPECT_EQ(r->FindByAttribute("id", "0"), r);
  // An empty value matches the first node without the attribute.
  EXPECT_EQ(S(r->FindByAttribute("id", "")->GetName()), "a");
  EXPECT_EQ(r->FindByAttribute("id", "9", "z", false), nullptr);
  clsXML* made = r->FindByAttribute("id", "9", "z", /*create=*/true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetParent(), r);
  EXPECT_EQ(S(made->GetAttribute("id")), "9");
}

TEST(XmlNodes, TreeFindAllListValuesAndClone) {
  clsXML doc;
  EXPECT_EQ(doc.AddTree("a(b,c)"), &doc);
  EXPECT_NE(doc.FindNode("a/b"), nullptr);
  EXPECT_NE(doc.FindNode("a/c"), nullptr);
  clsXML other;
  other.AddTree("a,b");
  EXPECT_EQ(other.ChildCount(), 1);
  EXPECT_EQ(other.AddTree("(x)"), nullptr);

  doc.FindNode("a/b")->SetText("1")->SetAttribute("u", "m");
  doc.GetChild("a")->AddValue("bb", "2");
  clsXMLCollection found;
  EXPECT_EQ(doc.FindAll("b", found, scStartsWith), 2);
  clsPCollection<clsXML> owning(1);
  EXPECT_EQ(doc.FindAll("b", owning, scStartsWith), 0);

  doc.FindNode("a/b")->SetText("");
  clsXML data;
  ASSERT_EQ(data.Parse("<r><b u='m'>1</b><c>2</c></r>"), -1);
  clsCStrings names;
  names.Add(new clsString("u"));
  names.Add(new clsString("w"));
  clsCStrings lines;
  EXPECT_EQ(data.ListValues("p.", names, lines), 2);
  EXPECT_EQ(S(*lines.GetItem(0)), "p.b:m:=1");
  EXPECT_EQ(S(*lines.GetItem(1)), "p.c::=2");

  clsXML* copy = clsXML::Clone(*data.GetChild("r"), /*parent=*/nullptr);
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(S(copy->GetXML()), S(data.GetChild("r")->GetXML()));
  EXPECT_EQ(copy->GetChildAt(0)->GetParent(), copy);
  delete copy;
}

class XmlFiles : public ::testing::Test {
 protected:
  clsString Path(const std::string& name) const { return tmp_.LibPath(name); }
  void Put(const std::string& name, const std::string& bytes) const { tmp_.Write(name, bytes); }
  test::TempDir tmp_{"qarn_xml"};
};

TEST_F(XmlFiles, SaveAndLoad) {
  clsXML doc;
  doc.AddChild("config")->AddValue("a", "1 & 2");
  ASSERT_TRUE(doc.SaveToFile(Path("c.xml"), true));
  ASSERT_TRUE(doc.SaveToFile(Path("c.xml"), false));  // appended
  clsXML back;
  EXPECT_EQ(back.LoadFromFile(Path("c.xml")), -1);
  EXPECT_EQ(back.ChildCount(), 2);
  EXPECT_EQ(S(back.GetValue("config/a")), "1 & 2");
  EXPECT_EQ(back.LoadFromFile(Path("missing.xml")), 0);
  Put("empty.xml", "");
  EXPECT_EQ(back.LoadFromFile(Path("empty.xml")), 0);
}

std::string Base64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    unsigned v = (uint8_t)in[i] << 16;
    if (i + 1 < in.size()) v |= (uint8_t)in[i + 1] << 8;
    if (i + 2 < in.size()) v |= (uint8_t)in[i + 2];
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < in.size() ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? abc[v & 63] : '=';
    if (out.size() % 66 == 64) out += "\r\n";  // line breaks are ignored
  }
  return out;
}

// A signed container holding the XML as an OCTET STRING in chunks of 1000
// bytes; the header of the last chunk has the short, 0x81 or 0x82 form.
std::string Envelope(const std::string& xml) {
  std::string e(
      "\x30\x80\x06\x09*\x86H\x86\xF7\x0D\x01\x07\x02\xA0\x80\x30\x0D\x06\x09"
      "\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x24\x80",
      32);
  size_t pos = 0;
  while (xml.size() - pos > 1000) {
    e += std::string("\x04\x82\x03\xE8", 4) + xml.substr(pos, 1000);
    pos += 1000;
  }
  size_t rest = xml.size() - pos;
  if (rest < 128)
    e += std::string(1, '\x04') + char(rest);
  else if (rest < 256)
    e += std::string("\x04\x81", 2) + char(rest);
  else
    e += std::string("\x04\x82", 2) + char(rest >> 8) + char(rest & 255);
  e += xml.substr(pos);
  e += std::string("\0\0\0\0\x31\x82\x01\x00signature", 17);
  return e;
}

TEST_F(XmlFiles, SignedEnvelopeInChunksPlainAndBase64) {
  std::string items;
  for (int i = 0; i < 100; ++i)
    items += "<item n=\"" + std::to_string(i) + "\">value " + std::to_string(i) + "</item>";
  const std::string head = "<?xml version=\"1.0\"?><p:Invoice xmlns:p=\"urn:x\">";
  const std::string tail = "</p:Invoice>";
  for (size_t last : {20, 200, 300}) {
    // Padding puts the given number of bytes into the last chunk.
    std::string xml = head + items;
    xml += std::string(3000 + last - xml.size() - tail.size(), ' ') + tail;
    ASSERT_EQ(xml.size(), 3000 + last);
    Put("env.p7m", Envelope(xml));
    Put("env.b64", Base64(Envelope(xml)));
    for (const char* name : {"env.p7m", "env.b64"}) {
      clsXML doc;
      EXPECT_EQ(doc.LoadFromFile(Path(name), true), -1) << name << last;
      clsXML* invoice = doc.GetChild("Invoice");
      ASSERT_NE(invoice, nullptr) << name << last;
      EXPECT_EQ(invoice->ChildCount(), 100);
      EXPECT_EQ(S(invoice->FindByAttribute("n", "99")->GetText()), "value 99");
    }
  }
  // A plain XML file loads through the same path.
  Put("plain.xml", head + items + tail);
  clsXML plain;
  EXPECT_EQ(plain.LoadFromFile(Path("plain.xml"), true), -1);
  EXPECT_EQ(plain.GetChild("Invoice")->ChildCount(), 100);
}

TEST_F(XmlFiles, BrokenEnvelopesFailCleanly) {
  const std::string xml = "<?xml version=\"1.0\"?><r a=\"1\"><x/></r>";
  const std::string cases[] = {
      "no xml here at all",                      // not found, not base64 either
      "<?xml version=\"1.0\"?>",                 // no root
      "<?xml version=\"1.0\"?><r a=\"1\"><x/>",  // no closing tag
      "<?xml version=\"1.0\"?><r>x</r>",         // root name without blank
  };
  for (const auto& c : cases) {
    Put("bad.p7m", c);
    clsXML doc;
    EXPECT_EQ(doc.LoadFromFile(Path("bad.p7m"), true), 0) << c;
  }
  // Chunk lengths that run past the end stop the scan instead of reading on.
  // The bytes a chunk header swallows are gone from the text read.
  const struct {
    std::string tail;
    const char* read;
  } truncated[] = {
      {std::string("\x04\x82\xFF\xFF", 4), "<r a=\"1\"><x/></r>"},
      {std::string("\x04\x82", 2), "<r a=\"1\">/&gt;</r>"},
      {std::string("\x04", 1), "<r a=\"1\">x/&gt;</r>"},
      {std::string("\x04\x81\xF0", 3), "<r a=\"1\"><x/></r>"},
  };
  for (const auto& c : truncated) {
    std::string body = "<?xml version=\"1.0\"?><r a=\"1\">" + c.tail + "<x/></r>";
    Put("t.p7m", body);
    clsXML doc;
    EXPECT_EQ(doc.LoadFromFile(Path("t.p7m"), true), -1);
    EXPECT_EQ(S(doc.GetXML("", true)), std::string("<?xml version=\"1.0\"?>") + c.read);
  }
}

}  // namespace
}  // namespace qarnbase
