// Tests of clsJSON: reading objects, arrays and scalars, and bad input.
#include "QarnBase/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnBase/xml.h"

namespace qarnbase {
namespace {

namespace fs = std::filesystem;

using test::C;
using test::S;

// Runs the reader with standard output captured.
struct Reading {
  int result;
  std::string output;
};
Reading Read(clsJSON& json, const std::string& text) {
  testing::internal::CaptureStdout();
  int r = json.Parse(C(text));
  return {r, testing::internal::GetCapturedStdout()};
}

TEST(JsonRead, ObjectsArraysAndScalars) {
  clsJSON json;
  Reading r = Read(json,
                   "{\"n\": null, \"s\": \"a\\tb\\\"\", \"m\": -1, \"o\": {\"k\": 2}, "
                   "\"arr\": [1, true, \"s\", 2.5, null, {\"x\": \"y\"}]}");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.output, "");  // tracing is off by default
  ASSERT_EQ(json.ChildCount(), 1);
  const clsJSON* object = json.GetChild(0);
  EXPECT_EQ(S(object->GetName()), "");
  ASSERT_EQ(object->ChildCount(), 5);
  const clsJSON* n = object->Children().Find("n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(S(n->GetValue()), "null");
  EXPECT_EQ(S(object->Children().Find("s")->GetValue()), "a\tb\"");
  // A member value may be negative; only items must begin with a digit.
  EXPECT_EQ(S(object->Children().Find("m")->GetValue()), "-1");
  // An object that is a member value has no node of its own.
  const clsJSON* o = object->Children().Find("o");
  ASSERT_EQ(o->ChildCount(), 1);
  EXPECT_EQ(S(o->GetChild(0)->GetName()), "k");
  EXPECT_EQ(S(o->GetChild(0)->GetValue()), "2");

  const clsJSON* arr = object->Children().Find("arr");
  ASSERT_EQ(arr->ChildCount(), 6);
  const char* values[] = {"1", "true", "s", "2.5", "null"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(S(arr->GetChild(i)->GetValue()), values[i]) << i;
    EXPECT_EQ(S(arr->Children().GetKeyText(i)), "_object_") << i;
  }
  // An object inside an array is an unnamed node without key.
  EXPECT_EQ(arr->Children().GetKey(5), nullptr);
  EXPECT_EQ(S(arr->GetChild(5)->GetChild(0)->GetValue()), "y");
  EXPECT_EQ(arr->GetChild(6), nullptr);
}

// An item is a number when it begins with a digit, 0 and 9 included.
TEST(JsonRead, ItemsBeginningWithEachEndDigit) {
  const struct {
    const char* text;
    const char* values[2];
  } cases[] = {
      {"[0, 1]", {"0", "1"}},
      {"[9, 0.5]", {"9", "0.5"}},
  };
  for (const auto& c : cases) {
    clsJSON json;
    EXPECT_EQ(Read(json, c.text).result, 1) << c.text;
    ASSERT_EQ(json.ChildCount(), 1) << c.text;
    const clsJSON* arr = json.GetChild(0);
    ASSERT_EQ(arr->ChildCount(), 2) << c.text;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(S(arr->GetChild(i)->GetValue()), c.values[i]) << c.text;
  }
}

TEST(JsonRead, BadTokensStopTheReadingWithOneLine) {
  struct Case {
    const char* text;
    const char* line;
    int read;  // children of the first object/array read before the failure
  };
  const Case cases[] = {
      {"[1, -1, 2]", "# bad JSON token: '-1'\n", 1},
      {"[1, x'y]", "# bad JSON token: 'x''y'\n", 1},
      {"[1, /]", "# bad JSON token: '/'\n", 1},  // the byte before '0'
      {"{\"a\": 1, b: 2}", "# bad JSON token: 'b'\n", 1},
  };
  for (const auto& c : cases) {
    clsJSON json;
    Reading r = Read(json, c.text);
    EXPECT_EQ(r.result, 0) << c.text;
    EXPECT_EQ(r.output, c.line) << c.text;
    ASSERT_EQ(json.ChildCount(), 1) << c.text;
    EXPECT_EQ(json.GetChild(0)->ChildCount(), c.read) << c.text;
  }
}

TEST(JsonRead, EmptyTextReadsAsNothing) {
  clsJSON json;
  EXPECT_EQ(Read(json, "").result, 1);
  EXPECT_EQ(Read(json, "  \r\n ").result, 1);
  EXPECT_EQ(json.ChildCount(), 0);
}

TEST(JsonRead, LineEndsAndTabsAreBlanks) {
  const std::string lf = "{\n\t\"a\": 1,\n\t\"b\": [\n\t\t\"x\",\n\t\t2\n\t],\n\t\"c\": \"two\nlines\"\n}\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf}) {
    clsJSON json;
    Reading r = Read(json, text);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, "");
    const clsJSON* o = json.GetChild(0);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->ChildCount(), 3);
    EXPECT_EQ(S(o->GetChild(0)->GetValue()), "1");
    EXPECT_EQ(o->GetChild(1)->ChildCount(), 2);
    // A line end inside a string is one blank, as a CR LF pair always was.
    EXPECT_EQ(S(o->GetChild(2)->GetValue()), "two lines");
  }
}

TEST(JsonRead, TracingIsOffUnlessSwitchedOn) {
  ASSERT_FALSE(clsJSON::Tracing());
  clsJSON::SetTracing(true);
  clsJSON json;
  Reading r = Read(json, "{\"pw\": \"secret\"}");
  clsJSON::SetTracing(false);
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.output.find("token 0: <{>\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("token 1: <\"pw\">\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("secret"), std::string::npos);

  clsJSON quiet;
  EXPECT_EQ(Read(quiet, "{\"pw\": \"secret\", bad}").output, "# bad JSON token: 'bad'\n");
}

TEST(JsonRead, DeepNestingFailsCleanly) {
  clsJSON json;
  Reading r = Read(json, std::string(100000, '['));
  EXPECT_EQ(r.result, 0);
  EXPECT_NE(r.output.find("nested too deeply"), std::string::npos);
  clsJSON fine;
  EXPECT_EQ(Read(fine, std::string(300, '[') + std::string(300, ']')).result, 1);
}

TEST(JsonToXml, ExactTextAndReading) {
  clsJSON json;
  ASSERT_EQ(Read(json, "{\"a\": 1, \"n\": null, \"e\": \"<&>\"}").result, 1);
  EXPECT_EQ(S(json.ToXml()),
            "\r\n\t<_object_>\r\n\t\t\t<_object_>"
            "\r\n\t\t\t\t\t<a>1</a>"
            "\r\n\t\t\t\t\t<n />"
            "\r\n\t\t\t\t\t<e>&lt;&amp;&gt;</e>"
            "\r\n\t\t\t</_object_>\r\n\t</_object_>");

  clsXML xml;
  testing::internal::CaptureStdout();
  EXPECT_EQ(xml.ParseJSON("{\"a\": {\"b\": \"1\"}, \"n\": null, \"my key\": 3, \"l\": [4, 5]}"), -1);
  testing::internal::GetCapturedStdout();
  clsXML* object = xml.FindObject("");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(S(object->GetChildAt(0)->GetName()), "a");
  EXPECT_EQ(S(xml.FindObject("a/b")->GetText()), "1");
  EXPECT_EQ(xml.FindObject("a/zz"), nullptr);
  EXPECT_EQ(xml.FindObject("n")->GetKind(), clsXML::xkEmpty);
  // A member name with a blank becomes a name and an attribute.
  clsXML* my = xml.FindObject("my");
  ASSERT_NE(my, nullptr);
  EXPECT_EQ(S(my->Attributes().GetKeyText(0)), "key");
  EXPECT_EQ(xml.FindObject("l")->ChildCount(), 2);

  // A text that fails half-way converts as far as it was read.
  testing::internal::CaptureStdout();
  EXPECT_EQ(xml.ParseJSON("{\"a\": 1, !}"), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(S(xml.FindObject("a")->GetText()), "1");
}

TEST(JsonToXml, FilesAndTraceFile) {
  const test::TempDir tmp("qarn_json");
  const std::string folder = tmp.String();
  const fs::path& dir = tmp.Dir();
  std::ofstream(dir / "in.json", std::ios::binary) << "{\"k\": \"v\"}";

  clsXML xml;
  EXPECT_EQ(xml.LoadFromJSONFile(C(folder + "\\in.json")), -1);
  EXPECT_EQ(S(xml.FindObject("k")->GetText()), "v");
  EXPECT_FALSE(fs::exists(dir / "trace.xml"));

  clsJSON::SetTraceFile(C(folder + "\\trace.xml"));
  EXPECT_EQ(xml.LoadFromJSONFile(C(folder + "\\in.json")), -1);
  clsJSON::SetTraceFile(clsString());
  std::ifstream in(dir / "trace.xml", std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(written.find("<k>v</k>"), std::string::npos);

  // A missing file reads as an empty text.
  clsJSON json;
  EXPECT_EQ(json.LoadFromFile(C(folder + "\\none.json")), 1);
}

}  // namespace
}  // namespace qarnbase
