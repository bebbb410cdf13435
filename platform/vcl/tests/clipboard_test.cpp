// The clipboard inside a process without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/tests/fixture.h"

namespace vcl {
namespace {

TEST(Clipboard, KeepsTheTextUpToItsFirstNulUntilClearedOrReplaced) {
  TClipboard* c = Clipboard();
  // The clipboard is shared by the whole process, so an earlier test may have left text on it.
  c->Clear();
  EXPECT_FALSE(c->HasFormat(CF_TEXT));
  EXPECT_EQ(c->AsText(), "");

  c->SetAsText("riga 1\r\nCitt\xE0 \x80");
  EXPECT_TRUE(c->HasFormat(CF_TEXT));
  EXPECT_FALSE(c->HasFormat(2));
  EXPECT_EQ(c->AsText(), "riga 1\r\nCitt\xE0 \x80");

  // The length is given because the literal holds a NUL: 5 + 1 + 4 = 10 characters.
  c->SetAsText(AnsiString("prima\0dopo", 10));
  EXPECT_EQ(c->AsText(), "prima");
  // An empty text is still a text on the clipboard.
  c->SetTextBuf(nullptr);
  EXPECT_TRUE(c->HasFormat(CF_TEXT));
  c->Clear();
  EXPECT_FALSE(c->HasFormat(CF_TEXT));
}

TEST(Clipboard, GetTextBufCutsToTheBufferAndEndsWithNul) {
  Clipboard()->SetTextBuf("abcdef");
  char buffer[8] = "zzzzzzz";
  struct Case {
    int size;
    int copied;
    const char* text;
  };
  // The size includes the closing NUL, so 4 leaves room for three characters. The buffer still
  // holds the previous, longer text, so each shorter result depends on a newly written NUL.
  for (Case c : {Case{8, 6, "abcdef"}, Case{4, 3, "abc"}, Case{1, 0, ""}}) {
    EXPECT_EQ(Clipboard()->GetTextBuf(buffer, c.size), c.copied);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_EQ(Clipboard()->GetTextBuf(buffer, 0), 0);
}

}  // namespace
}  // namespace vcl
