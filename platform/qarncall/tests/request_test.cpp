// The command library's reading of requests, its addresses and its reply
// pieces.
#include <gtest/gtest.h>

#include <string>

#include "platform/qarncall/qarncall_dll.h"
#include "platform/qarncall/request.h"
#include "platform/qarncall/web.h"

namespace {

using namespace qarncall;

// Layout blanks between the elements are dropped while blanks inside a field's value survive, and
// escapes are resolved without turning the code page's single bytes into UTF-8: the \xE8 comes
// back as that one byte.
TEST(ReadRequest, WebCommandsKeepTheirBytes) {
  // As the program writes it: CR LF and TAB layout, escaped texts, single
  // bytes of its code page, blanks that matter inside a value.
  std::string text =
      "<qarn>\r\n\t<commands>\r\n\t\t<command type=\"get\">\r\n\t\t\t<fields />\r\n"
      "\t\t\t<url>http://h/x</url>\r\n\t\t</command>\r\n"
      "\t\t<command type=\"PATCH\">\r\n\t\t\t<fields>\r\n"
      "\t\t\t\t<field name=\"&amp;dat\">  Lez\xE8  &lt;1&gt; </field>\r\n"
      "\t\t\t\t<field name=\"empty\"></field>\r\n\t\t\t</fields>\r\n"
      "\t\t\t<url>https://h/y?a=1&amp;b=2</url>\r\n\t\t</command>\r\n"
      "\t\t<command type=\"\"><fields /><url>http://h/z</url></command>\r\n"
      "\t</commands>\r\n</qarn>\r\n";
  Request request;
  std::string error;
  ASSERT_TRUE(ReadRequest(text, request, error)) << error;
  ASSERT_EQ(request.kind, Request::Kind::Web);
  ASSERT_EQ(request.commands.size(), 3u);
  EXPECT_EQ(request.commands[0].method, WebMethod::Get);
  EXPECT_EQ(request.commands[0].url, "http://h/x");
  EXPECT_TRUE(request.commands[0].fields.empty());
  // The type is matched in either case: "get" above and "PATCH" here are both understood.
  EXPECT_EQ(request.commands[1].method, WebMethod::Patch);
  EXPECT_EQ(request.commands[1].url, "https://h/y?a=1&b=2");
  ASSERT_EQ(request.commands[1].fields.size(), 2u);
  // The unescaped name starts with "&", the mark by which CommandAddress moves a field into the
  // query, so losing it would send the field in the body instead.
  EXPECT_EQ(request.commands[1].fields[0].first, "&dat");
  EXPECT_EQ(request.commands[1].fields[0].second, "  Lez\xE8  <1> ");
  EXPECT_EQ(request.commands[1].fields[1].second, "");
  // An empty type counts as a post, not as an error.
  EXPECT_EQ(request.commands[2].method, WebMethod::Post);
}

// Stopping needs only the command attribute; speaking needs a text, whose own tags arrive escaped
// inside the XML and choose the voice once they are unescaped. Language=410 gives "it", Female
// gives 2, and the words keep their \xE9 byte.
TEST(ReadRequest, SpeechCommands) {
  Request request;
  std::string error;
  ASSERT_TRUE(ReadRequest("<voice engine=\"VOICE\" command=\"STOP\" />", request, error));
  EXPECT_EQ(request.kind, Request::Kind::StopSpeaking);
  ASSERT_TRUE(
      ReadRequest("<voice engine=\"VOICE\">\r\n\t<text>&lt;voice required=&apos;Language=410;Gender=Female"
                  "&apos;&gt;&lt;pitch absmiddle=&apos;-4&apos;&gt;&lt;volume level=&apos;70&apos;&gt;"
                  "Perch\xE9 no</text>\r\n</voice>\r\n",
                  request, error));
  ASSERT_EQ(request.kind, Request::Kind::Speak);
  EXPECT_EQ(request.speech.language, "it");
  EXPECT_EQ(request.speech.gender, 2);
  EXPECT_EQ(request.speech.pitch, -4);
  EXPECT_EQ(request.speech.volume, 70);
  EXPECT_EQ(request.speech.words, "Perch\xE9 no");
}

TEST(ReadRequest, RefusesWhatItCannotCarryOut) {
  // Each entry breaks one rule: no content, no XML, an unclosed element, no commands, a missing or
  // empty url, an entity declared by the document itself, a voice with neither text nor STOP, an
  // unknown root. The character references 0x263A and 256 are refused because neither fits the
  // single byte a character has here; 256 is the first number past that range.
  const char* refused[] = {
      "",
      "not xml",
      "<qarn><commands>",
      "<qarn><commands></commands></qarn>",
      "<qarn><commands><command type=\"get\"><fields /></command></commands></qarn>",
      "<qarn><commands><command><url></url></command></commands></qarn>",
      "<!DOCTYPE qarn [<!ENTITY a "
      "\"aaaa\">]><qarn><commands><command><url>&a;</url></command></commands></qarn>",
      "<qarn><commands><command><url>http://h/&#x263A;</url></command></commands></qarn>",
      "<qarn><commands><command><url>http://h/&#256;</url></command></commands></qarn>",
      "<voice engine=\"VOICE\" />",
      "<other />",
  };
  for (const char* text : refused) {
    // Both are made anew for each case, so a message left by one refusal cannot satisfy the check
    // of the next.
    Request request;
    std::string error;
    EXPECT_FALSE(ReadRequest(text, request, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(ReadSpeechText, LeadingTagsChooseTheVoice) {
  struct Case {
    const char* text;
    const char* language;
    int gender, pitch, volume;
    const char* words;
  };
  // Without tags the result is "it", gender 0, pitch 0, volume 100. An unknown language falls back
  // to "it", pitch -40 is held at -10 and volume 250 at 100. Tags may come in another order with
  // blanks between them, and an unknown one is dropped. Reading stops at the first thing that is
  // not a complete tag, so "<b>" after the words and "<unclosed" are spoken as text.
  const Case cases[] = {
      {"Ciao", "it", 0, 0, 100, "Ciao"},
      {"<voice required='Language=409;Gender=Male'>Hello", "en-us", 1, 0, 100, "Hello"},
      {"<voice required='Language=999;'><pitch absmiddle='-40'><volume level='250'>x", "it", 0, -10, 100,
       "x"},
      {"<volume level=\"5\"> <pitch absmiddle=\"3\">a <b>", "it", 0, 3, 5, "a <b>"},
      {"<unknown>rest", "it", 0, 0, 100, "rest"},
      {"<unclosed", "it", 0, 0, 100, "<unclosed"},
  };
  for (const Case& c : cases) {
    SpeechText s = ReadSpeechText(c.text);
    EXPECT_EQ(s.language, c.language) << c.text;
    EXPECT_EQ(s.gender, c.gender) << c.text;
    EXPECT_EQ(s.pitch, c.pitch) << c.text;
    EXPECT_EQ(s.volume, c.volume) << c.text;
    EXPECT_EQ(s.words, c.words) << c.text;
  }
}

// For a post only the "&" fields reach the address, without their mark; "append" belongs to the
// body and "?file" to the upload, so neither may show up here.
TEST(CommandAddress, QueryFieldsAreEncodedAndOnlyTheWebIsReached) {
  WebCommand post;
  post.url = "http://h/download-dat.php#top";
  post.fields = {{"&type", "kestro"}, {"&dat", "Office/Lez 1&2\xE8"}, {"append", "true"}, {"?file", "/x"}};
  // Inside a value even "/" and "&" are escaped (%2F, %26), since a bare "&" would begin another
  // parameter. The fragment is cut off first and put back last.
  EXPECT_EQ(CommandAddress(post), "http://h/download-dat.php?type=kestro&dat=Office%2FLez%201%262%E8#top");

  WebCommand get;
  get.method = WebMethod::Get;
  get.url = "HTTPS://h/a b?x=1";
  get.fields = {{"plain", "v"}};
  // A get has no body, so its plain field joins the query, with "&" because the address already
  // holds a "?". The scheme is recognised in capitals and left as written.
  EXPECT_EQ(CommandAddress(get), "HTTPS://h/a%20b?x=1&plain=v");

  for (const char* url : {"file:///etc/passwd", "ftp://h/x", "http://", "h/x", "javascript:x", ""}) {
    WebCommand other;
    other.url = url;
    EXPECT_EQ(CommandAddress(other), "") << url;
  }
}

TEST(Reply, PiecesAreBoundedAndSoIsTheWhole) {
  // At most 10 bytes in all, in pieces of 4: "abcdef" is split into "abcd" and "ef", and "gh" then
  // fills the second piece up to "efgh" before a third is begun.
  Reply reply(10, 4);
  ASSERT_TRUE(reply.Append("abcdef", 6));
  ASSERT_TRUE(reply.Append("gh", 2));
  EXPECT_FALSE(reply.Append("ijk", 3));  // 11 bytes would pass the limit
  // The refused bytes leave the 8 held ones untouched, which is why two more still fit. The flag
  // outlasts that later success; Clear resets it.
  EXPECT_TRUE(reply.Overflowed());
  ASSERT_TRUE(reply.Append("ij", 2));  // exactly the limit
  std::string joined;
  int pieces = 0;
  for (; !reply.Empty(); reply.PopFront(), ++pieces) {
    EXPECT_LE(reply.Front().size(), 4u);
    joined += reply.Front();
  }
  EXPECT_EQ(joined, "abcdefghij");
  // "abcd", "efgh" and "ij": small appends share a piece rather than each starting one.
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(reply.Bytes(), 0);
}

}  // namespace
