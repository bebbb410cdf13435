// Edits and memos on the headless backend: typing, keys, selection, clipboard, mouse, lines, painting.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// One stroke of the keyboard: a key (down and up) or, with key 0, the
// characters typed.
struct Stroke {
  // A nonzero key decides the stroke, and Press then ignores chars. Key 0 marks a stroke of typed
  // characters.
  Word key = 0;
  TShiftState shift;
  // Control characters in here stand for Ctrl keys, as typed input delivers them: "\x03" is
  // Ctrl+C, "\x16" Ctrl+V, "\x18" Ctrl+X, "\x1A" Ctrl+Z. Only the pointer is held, so the text
  // must outlive the stroke; the tests pass literals.
  const char* chars = "";
};
Stroke K(Word key, TShiftState shift = {}) { return Stroke{key, shift, ""}; }
Stroke T(const char* chars) { return Stroke{0, {}, chars}; }

// A form with one edit above one memo, built anew for each test. The form owns both controls, so
// deleting it in TearDown frees them too; a test that adds a control gives it the same owner.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipboard outlives a single test, so it is emptied here; otherwise text copied by an
    // earlier test could be pasted in this one.
    Clipboard()->SetAsText("");
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 200, 21);
    // Counts the edit's events alone; a test that wants the memo's sets a handler of its own.
    edit->OnChange = [this](TObject*) { ++changes; };
    memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetBounds(10, 50, 200, 100);
    form->Show();
    // Strokes start out in the edit. Tests of the memo move the focus there before they press
    // anything.
    edit->SetFocus();
  }
  void TearDown() override { delete form; }

  // Sends the strokes to the form, not to a control, so each lands in whatever has the focus at
  // that moment. A Tab inside one string can therefore send its remaining characters to another
  // control.
  void Press(const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) {
      if (s.key)
        headless::Key(*form, s.key, s.shift);
      else
        headless::Type(*form, s.chars);
    }
  }
  // The x of a text position inside the edit (its frame is 2 pixels, the
  // text starts one further in), from the same font's metrics.
  int XOf(TCustomEdit* e, const AnsiString& prefix) {
    // Measures on a bitmap of its own, so nothing needs painting first. The result counts from the
    // control's left edge: callers add the control's Left for a form position, and it holds for
    // left-aligned text that isn't scrolled.
    TBitmap probe;
    probe.Canvas()->SetFont(e->Font());
    return 3 + probe.Canvas()->TextWidth(prefix);
  }

  TForm* form;
  TEdit* edit;
  TMemo* memo;
  int changes = 0;
};

// One row of the key table: the text and selection to start from, the strokes, and the text and
// selection they must leave.
struct EditKeyCase {
  const char* name;
  const char* text;
  int selStart, selLength;
  std::vector<Stroke> strokes;
  const char* expect;
  int expectStart, expectLength;
};

TEST_F(EditTest, KeysEditAndMoveAsTheUserExpects) {
  const TShiftState shift{ssShift}, ctrl{ssCtrl}, ctrlShift{ssCtrl, ssShift};
  // SelStart is the lower end of a selection whichever way it grew: Shift+Left twice from 4 gives
  // start 2, length 2. Ctrl+Shift+Left from 7 in "one two" stops at the word's start, 4, so the
  // length is 3. A second Ctrl+Z undoes the undo, which brings "abc" back.
  const std::vector<EditKeyCase> cases = {
      {"typing appends", "", 0, 0, {T("abc")}, "abc", 3, 0},
      {"typing replaces the selection", "abcd", 1, 2, {T("X")}, "aXd", 2, 0},
      {"backspace deletes before the caret", "abcd", 2, 0, {T("\b")}, "acd", 1, 0},
      {"backspace at the start does nothing", "ab", 0, 0, {T("\b")}, "ab", 0, 0},
      {"delete removes the selection", "abcd", 1, 2, {K(VK_DELETE)}, "ad", 1, 0},
      {"delete at the end does nothing", "ab", 2, 0, {K(VK_DELETE)}, "ab", 2, 0},
      {"shift+left extends backwards", "abcd", 4, 0, {K(VK_LEFT, shift), K(VK_LEFT, shift)}, "abcd", 2, 2},
      {"left collapses a selection to its start", "abcd", 1, 2, {K(VK_LEFT)}, "abcd", 1, 0},
      {"right collapses a selection to its end", "abcd", 1, 2, {K(VK_RIGHT)}, "abcd", 3, 0},
      {"ctrl+left goes to the word start", "one two", 7, 0, {K(VK_LEFT, ctrl)}, "one two", 4, 0},
      {"ctrl+right goes to the next word", "one two", 0, 0, {K(VK_RIGHT, ctrl)}, "one two", 4, 0},
      {"ctrl+shift+left selects a word", "one two", 7, 0, {K(VK_LEFT, ctrlShift)}, "one two", 4, 3},
      {"shift+end selects to the end", "abc", 1, 0, {K(VK_END, shift)}, "abc", 1, 2},
      {"home goes to the start", "abc", 2, 0, {K(VK_HOME)}, "abc", 0, 0},
      {"up and down move like left and right", "abc", 1, 0, {K(VK_DOWN), K(VK_DOWN), K(VK_UP)}, "abc", 2, 0},
      {"ctrl+backspace deletes the word before", "one two", 7, 0, {T("\x7F")}, "one ", 4, 0},
      {"ctrl+a selects all", "abc", 1, 0, {T("\x01")}, "abc", 0, 3},
      {"undo takes back the typing", "ab", 2, 0, {T("cd"), T("\x1A")}, "ab", 2, 0},
      {"undo twice redoes", "ab", 2, 0, {T("c"), T("\x1A"), T("\x1A")}, "abc", 3, 0},
      {"enter types nothing in one line", "ab", 2, 0, {T("\r")}, "ab", 2, 0},
      {"cp1252 letters are typed as they are", "", 0, 0, {T("\xE0\x80")}, "\xE0\x80", 2, 0},
  };
  for (const EditKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one edit, so each sets its whole starting state. The text goes first,
    // because a new text moves the caret back to 0 and would undo a selection set before it.
    edit->SetText(c.text);
    edit->SetSelStart(c.selStart);
    edit->SetSelLength(c.selLength);
    Press(c.strokes);
    EXPECT_EQ(edit->Text(), c.expect);
    EXPECT_EQ(edit->SelStart(), c.expectStart);
    EXPECT_EQ(edit->SelLength(), c.expectLength);
  }
}

TEST_F(EditTest, MaxLengthLimitsTypingAndPastingButNotSetText) {
  edit->SetMaxLength(4);
  Press({T("abcdef")});
  EXPECT_EQ(edit->Text(), "abcd");
  edit->SetSelStart(1);
  edit->SetSelLength(1);
  Press({T("X")});  // replacing fits
  EXPECT_EQ(edit->Text(), "aXcd");
  edit->SetText("");
  Clipboard()->SetAsText("1234");
  // The typed x takes one of the four places, so the paste of "1234" is cut to the three
  // characters that still fit.
  Press({T("x\x16")});
  EXPECT_EQ(edit->Text(), "x123");
  // Sixteen characters against a limit of four: the limit binds the user's input, while text set
  // by the program goes in whole.
  edit->SetText("longer than four");
  EXPECT_EQ(edit->Text(), "longer than four");
  // A memo never keeps half of a line break.
  memo->SetMaxLength(3);
  memo->SetFocus();
  // Three characters of this text would be "ab" and a lone CR. The CR is dropped as well, so the
  // memo ends up with two characters although three are allowed.
  Clipboard()->SetAsText("ab\r\ncd");
  Press({T("\x16")});
  EXPECT_EQ(memo->Text(), "ab");
}

TEST_F(EditTest, ReadOnlyRefusesChangesFromTheUserOnly) {
  edit->SetText("abc");
  edit->SetReadOnly(true);
  edit->SetSelStart(3);
  Clipboard()->SetAsText("zz");
  // The typed x, Backspace, Ctrl+V, Ctrl+X and Delete must all leave the text alone. Home and
  // Shift+End then select the three letters, and Ctrl+C replaces the "zz" on the clipboard, which
  // proves that the copy took place.
  Press({T("x\b\x16\x18"), K(VK_DELETE), K(VK_HOME), K(VK_END, {ssShift}), T("\x03")});
  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_EQ(edit->SelLength(), 3);          // moving and selecting still work
  EXPECT_EQ(Clipboard()->AsText(), "abc");  // and copying
  // Shift+End left the whole text selected, so this call from the program replaces all of "abc"
  // despite the read-only state.
  edit->SetSelText("d");
  EXPECT_EQ(edit->Text(), "d");
}

TEST_F(EditTest, ClipboardCutCopyAndPaste) {
  edit->SetText("hello world");
  edit->SetSelStart(0);
  edit->SetSelLength(5);
  Press({T("\x03")});  // Ctrl+C
  EXPECT_EQ(Clipboard()->AsText(), "hello");
  // End drops the selection first; without it the paste would replace the selected "hello" instead
  // of adding a second one.
  Press({K(VK_END), T("\x16")});  // Ctrl+V
  EXPECT_EQ(edit->Text(), "hello worldhello");
  // Positions 5 to 11 hold the blank and "world", six characters.
  edit->SetSelStart(5);
  edit->SetSelLength(6);
  Press({T("\x18")});  // Ctrl+X
  EXPECT_EQ(Clipboard()->AsText(), " world");
  EXPECT_EQ(edit->Text(), "hellohello");
  Press({K(VK_HOME), K(VK_INSERT, {ssShift})});  // Shift+Insert pastes
  EXPECT_EQ(edit->Text(), " worldhellohello");
  // Shift+Right from the start selects one character, the blank that the last paste put there.
  Press({K(VK_HOME), K(VK_RIGHT, {ssShift}), K(VK_INSERT, {ssCtrl})});  // Ctrl+Insert copies
  EXPECT_EQ(Clipboard()->AsText(), " ");
  // Copying leaves the selection in place, so the cut takes the same blank without selecting it
  // again.
  Press({K(VK_DELETE, {ssShift})});  // Shift+Delete cuts
  EXPECT_EQ(edit->Text(), "worldhellohello");
  // One line takes the first line of a pasted text.
  Clipboard()->SetAsText("first\r\nsecond");
  edit->SetText("");
  Press({T("\x16")});
  EXPECT_EQ(edit->Text(), "first");
  // A password is never copied out.
  edit->SetPasswordChar('*');
  Clipboard()->SetAsText("before");
  // Select all, copy, cut: with a password character set, neither the clipboard nor the text may
  // change.
  Press({T("\x01\x03\x18")});
  EXPECT_EQ(Clipboard()->AsText(), "before");
  EXPECT_EQ(edit->Text(), "first");
}

TEST_F(EditTest, OnChangeAndModifiedFollowTheText) {
  // Setting the text raises OnChange but leaves Modified false, since Modified tells of the user's
  // edits.
  edit->SetText("a");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(edit->Modified());
  edit->SetText("a");  // unchanged: no event
  EXPECT_EQ(changes, 1);
  edit->SetSelStart(1);
  // Of these three strokes the b alone changes the text, so the count goes from 1 to 2; moving the
  // caret raises no event.
  Press({T("b"), K(VK_LEFT), K(VK_HOME)});
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(edit->Modified());
  Press({T("\b")});  // nothing before the caret: no change
  EXPECT_EQ(changes, 2);
  // A text set by the program starts afresh: no modification, nothing to undo, and the caret at
  // the start.
  edit->SetText("new");
  EXPECT_FALSE(edit->Modified());
  EXPECT_FALSE(edit->CanUndo());
  EXPECT_EQ(edit->SelStart(), 0);
}

TEST_F(EditTest, CharCaseAppliesToTextAndTyping) {
  edit->SetText("Mixed \xE8");
  edit->SetCharCase(ecUpperCase);
  EXPECT_EQ(edit->Text(), "MIXED \xC8");
  edit->SetSelStart(edit->Text().Length());
  // In cp1252 the capital of 0xFF is 0x9F, away from the other accented letters, whose two cases
  // lie 0x20 apart (0xE8 and 0xC8). Case conversion by plain subtraction would get this letter
  // wrong.
  Press({T("a\xFF")});
  // The literal is split because a hex escape takes in all hex digits that follow: the A written
  // directly after \xC8 would become part of the number.
  EXPECT_EQ(edit->Text(),
            "MIXED \xC8"
            "A\x9F");
  edit->SetCharCase(ecLowerCase);
  EXPECT_EQ(edit->Text(),
            "mixed \xE8"
            "a\xFF");
}

TEST_F(EditTest, MousePlacesTheCaretSelectsByDragAndWordByDoubleClick) {
  edit->SetText("alpha beta");
  int y = 10 + 8;
  // The edit has the focus from SetUp; it is moved away so that the click has to bring it back.
  memo->SetFocus();
  headless::Click(*form, 10 + XOf(edit, "alpha ") + 1, y);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->SelStart(), 6);
  EXPECT_EQ(edit->SelLength(), 0);  // focus by click: no select-all
  // The drag runs from behind the first letter to behind the fourth, so the selection covers
  // positions 1 to 4.
  headless::MouseDown(*form, 10 + XOf(edit, "a"), y);
  headless::MouseMove(*form, 10 + XOf(edit, "alph"), y);
  headless::MouseUp(*form, 10 + XOf(edit, "alph"), y);
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 3);
  // Shift+click keeps the end where the drag began, 1, and moves the other to 7, behind the b: six
  // characters.
  headless::Click(*form, 10 + XOf(edit, "alpha b"), y, mbLeft, {ssShift});
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 6);
  headless::DoubleClick(*form, 10 + XOf(edit, "alpha be"), y);
  EXPECT_EQ(edit->SelText(), "beta");
  // A click right of the text puts the caret at the end.
  headless::Click(*form, 205, y);
  // x 205 is still inside the edit, which spans 10 to 210, but right of its ten characters.
  EXPECT_EQ(edit->SelStart(), 10);
}

TEST_F(EditTest, KeyboardFocusSelectsAllButHandlersSeeKeysFirst) {
  edit->SetText("abc");
  // The edit already has the focus, so it must lose it before it can gain it again. Focus given
  // this way selects the text, whereas focus gained by a click does not.
  memo->SetFocus();
  edit->SetFocus();
  EXPECT_EQ(edit->SelLength(), 3);
  // A handler that takes a character or key away leaves nothing to edit.
  edit->OnKeyPress = [](TObject*, char& key) {
    if (key == 'x') key = 0;
    if (key == '.') key = ',';
  };
  edit->OnKeyDown = [](TObject*, Word& key, TShiftState) {
    if (key == VK_DELETE) key = 0;
  };
  // Drops the selection made by the focus change; otherwise the first character to get through
  // would replace "abc".
  edit->SetSelStart(3);
  Press({T("x.y"), K(VK_HOME), K(VK_DELETE)});
  EXPECT_EQ(edit->Text(), "abc,y");
}

TEST_F(EditTest, PasswordIsDrawnAsItsCharacter) {
  TEdit* plain = new TEdit(form);
  plain->SetParent(form);
  plain->SetBounds(10, 150, 200, 21);
  plain->SetText("****");
  // Both edits get the same rectangle, just below the memo, and are shown in turn. Their frames
  // and text then fall on the same pixels and the two pictures can be compared point by point.
  edit->SetBounds(10, 150, 200, 21);
  edit->SetText("word");
  edit->SetPasswordChar('*');
  memo->SetFocus();  // no caret in either
  plain->Hide();
  auto secret = headless::Snapshot(*form);
  edit->Hide();
  plain->Show();
  auto shown = headless::Snapshot(*form);
  int differ = 0;
  for (int y = 150; y < 171; ++y)
    for (int x = 10; x < 210; ++x)
      if (secret->Canvas()->Pixel(x, y) != shown->Canvas()->Pixel(x, y)) ++differ;
  EXPECT_EQ(differ, 0);
}

TEST_F(EditTest, SelectionIsShownWhileFocusedUnlessHideSelectionIsOff) {
  edit->SetText("WWWW");
  edit->SelectAll();
  // A row near the top of the first letters. Letter strokes may cover some of the points, so a
  // single highlighted one among the twenty is enough.
  int x = 10 + XOf(edit, "W") / 2 + 2, y = 10 + 4;
  auto highlighted = [&] {
    auto shot = headless::Snapshot(*form);
    int count = 0;
    for (int dx = 0; dx < 20; ++dx)
      if (shot->Canvas()->Pixel(x + dx, y) == ColorToRGB(clHighlight)) ++count;
    return count > 0;
  };
  EXPECT_TRUE(highlighted());
  // Losing the focus hides the highlight but keeps the selection, which is why it can reappear
  // below without being made again.
  memo->SetFocus();
  EXPECT_FALSE(highlighted());
  edit->SetHideSelection(false);
  EXPECT_TRUE(highlighted());
}

TEST_F(EditTest, AlignmentPlacesTheTextAndWhereClicksLand) {
  edit->SetText("ab");
  int width = XOf(edit, "ab") - 3;
  struct Case {
    TAlignment alignment;
    int textLeft;  // in the edit
  };
  // With a text 12 pixels wide, for example, right alignment starts it at 200 - 3 - 1 - 12 = 184
  // and centring at 3 + (200 - 6 - 12) / 2 = 94.
  for (Case c : {Case{taLeftJustify, 3}, Case{taRightJustify, 200 - 3 - 1 - width},
                 Case{taCenter, 3 + (200 - 6 - width) / 2}}) {
    SCOPED_TRACE(c.alignment);
    edit->SetAlignment(c.alignment);
    memo->SetFocus();
    // Just before the text's first letter, and just after its last.
    headless::Click(*form, 10 + c.textLeft + 1, 18);
    EXPECT_EQ(edit->SelStart(), 0);
    headless::Click(*form, 10 + c.textLeft + width + 1, 18);
    EXPECT_EQ(edit->SelStart(), 2);
  }
}

TEST_F(EditTest, AutoSizeFitsTheHeightToTheFont) {
  int small = edit->Height();
  // The font alone changes here, so the edit must adjust its height without a call to SetBounds.
  edit->Font()->SetHeight(-20);
  EXPECT_GT(edit->Height(), small);
  edit->SetBounds(10, 10, 200, 100);
  EXPECT_LT(edit->Height(), 100);
  // While AutoSize is on, the edit overrules the height it is given, so it has to be off before
  // the 100 can hold.
  edit->SetAutoSize(false);
  edit->SetBounds(10, 10, 200, 100);
  EXPECT_EQ(edit->Height(), 100);
}

// ---- memos ----

TEST_F(EditTest, MemoTypesLinesAndKeepsLinesInStep) {
  memo->SetFocus();
  Press({T("one\rtwo")});
  EXPECT_EQ(memo->Text(), "one\r\ntwo");
  ASSERT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Strings(1), "two");
  // CaretPos counts columns and rows from 0: behind the third letter of the second line.
  EXPECT_EQ(memo->CaretPos(), TPoint(3, 1));
  // Backspace at a line start joins the lines (the CR LF goes at once).
  Press({K(VK_HOME), T("\b")});
  EXPECT_EQ(memo->Text(), "onetwo");
  // Hides the fixture's counter of the same name, which follows the edit, and counts the memo's
  // events instead.
  int changes = 0;
  memo->OnChange = [&](TObject*) { ++changes; };
  // The text doesn't end in a line break, so adding a line puts one before "three" as well as one
  // after it, yet raises a single event.
  memo->Lines()->Add("three");
  EXPECT_EQ(memo->Text(), "onetwo\r\nthree\r\n");
  EXPECT_EQ(changes, 1);
  memo->Lines()->Clear();
  EXPECT_EQ(memo->Text(), "");
  memo->SetText("a\r\nb");
  // The Lines view ends the last line with a break, even though the memo's own text has none
  // there.
  EXPECT_EQ(memo->Lines()->Text(), "a\r\nb\r\n");
}

TEST_F(EditTest, ReadOnlyMemoKeepsItsLinesButCopies) {
  memo->SetText("one\r\ntwo");
  memo->SetReadOnly(true);
  memo->SetFocus();
  Clipboard()->SetAsText("x");
  Press({K(VK_END, {ssCtrl}), T("\rz\b\x16"), K(VK_DELETE)});
  EXPECT_EQ(memo->Text(), "one\r\ntwo");
  // Shift+Down from the very start reaches the start of the second line, so the selection takes in
  // the line break. The Ctrl+X that follows the copy must remove nothing.
  Press({K(VK_HOME, {ssCtrl}), K(VK_DOWN, {ssShift}), T("\x03\x18")});
  EXPECT_EQ(Clipboard()->AsText(), "one\r\n");
  EXPECT_EQ(memo->Lines()->Count(), 2);
}

TEST_F(EditTest, MemoEnterTabAndCtrlEnterFollowWantReturnsAndWantTabs) {
  memo->SetFocus();
  // Tab leaves a memo that takes no tabs for the next control.
  Press({T("a\tb")});
  // The Tab moved the focus in the middle of the string, so the b went to the edit.
  EXPECT_EQ(memo->Text(), "a");
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->Text(), "b");
  memo->SetFocus();
  // Unlike the edit, the memo doesn't select its text when it gains the focus, so Enter adds a
  // line instead of replacing the "a".
  Press({T("\r")});
  EXPECT_EQ(memo->Text(), "a\r\n");
  memo->SetText("");
  memo->SetWantTabs(true);
  memo->SetWantReturns(false);
  Press({T("a\tb\r\nc")});  // Enter refused, Ctrl+Enter (line feed) breaks
  EXPECT_EQ(memo->Text(), "a\tb\r\nc");
}

TEST_F(EditTest, MemoMovesUpAndDownKeepingTheColumn) {
  memo->SetText("abcdef\r\nab\r\nabcdef");
  memo->SetFocus();
  memo->SetSelStart(5);
  Press({K(VK_DOWN)});
  EXPECT_EQ(memo->CaretPos(), TPoint(2, 1));  // the short line's end
  Press({K(VK_DOWN)});
  EXPECT_EQ(memo->CaretPos(), TPoint(5, 2));  // the column comes back
  // The caret stands at 8 + 4 + 5 = 17, counting two characters for each line break. Two rows up
  // at the same column is 5, so twelve characters are selected.
  Press({K(VK_UP, {ssShift}), K(VK_UP, {ssShift})});
  EXPECT_EQ(memo->SelStart(), 5);
  EXPECT_EQ(memo->SelText(), "f\r\nab\r\nabcde");
  Press({K(VK_HOME, {ssCtrl}), K(VK_END)});
  EXPECT_EQ(memo->SelStart(), 6);
  Press({K(VK_END, {ssCtrl})});
  EXPECT_EQ(memo->SelStart(), memo->Text().Length());
}

TEST_F(EditTest, MemoWrapsWordsAtTheRightEdge) {
  memo->SetFocus();
  memo->SetText("alpha beta gamma delta epsilon zeta");
  // Makes the memo just wide enough to cut "gamma" in two, so that this word has to move to the
  // second row.
  memo->SetBounds(10, 50, XOf(memo, "alpha beta gam"), 100);
  memo->SetSelStart(0);
  Press({K(VK_END)});
  EXPECT_EQ(memo->SelStart(), 10);  // the end of the first row, before its blank
  Press({K(VK_HOME), K(VK_DOWN)});
  EXPECT_EQ(memo->SelStart(), 11);  // "gamma" starts the second row
  // The caret keeps its position 11 while the rows are laid out anew, and End then runs to the end
  // of the whole text.
  memo->SetWordWrap(false);
  Press({K(VK_END)});
  EXPECT_EQ(memo->SelStart(), memo->Text().Length());  // one long row now
}

TEST_F(EditTest, MemoScrollsByWheelAndByItsScrollBar) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line" + std::to_string(i) + "\r\n";
  memo->SetText(text);
  memo->SetScrollBars(ssVertical);
  memo->SetFocus();
  // The row under the top-left corner of the text area tells the scroll.
  auto topLine = [&] {
    // Probing has a side effect: the click moves the caret to the top visible row. That row is in
    // sight already, so the view stays where it is.
    headless::Click(*form, 10 + 5, 50 + 5);
    return memo->CaretPos().y;
  };
  EXPECT_EQ(topLine(), 0);
  // One notch of the wheel towards the user scrolls three rows.
  headless::Wheel(*form, 50, 80, -120);
  EXPECT_EQ(topLine(), 3);
  headless::Click(*form, 10 + 200 - 2 - 8, 50 + 100 - 2 - 8);  // the down arrow
  EXPECT_EQ(topLine(), 4);
  headless::Click(*form, 10 + 200 - 2 - 8, 50 + 2 + 8);  // the up arrow
  EXPECT_EQ(topLine(), 3);
  // The caret moved below the view scrolls it back into sight.
  Press({K(VK_END, {ssCtrl})});
  // The caret went to the last row, number 30, and a memo 100 pixels high shows few rows at a
  // time, so the top one must lie far down too.
  EXPECT_GT(topLine(), 20);
}

TEST_F(EditTest, FrameAndBackgroundFollowCtl3DAndTheBrush) {
  // Takes coordinates inside the memo and adds its position on the form.
  auto at = [&](int x, int y) { return headless::PixelAt(*form, 10 + x, 50 + y); };
  EXPECT_EQ(at(0, 0), ColorToRGB(clBtnShadow));  // the sunken frame
  EXPECT_EQ(at(1, 1), ColorToRGB(cl3DDkShadow));
  // The flat frame is one pixel thick where the sunken one takes two, so the point (1, 1) turns
  // into background.
  memo->SetCtl3D(false);
  EXPECT_EQ(at(0, 0), ColorToRGB(clWindowFrame));  // one flat line
  EXPECT_EQ(at(1, 1), ColorToRGB(clWindow));
  // The background is the brush's, which a control may set on its own.
  memo->Brush()->SetColor(RGB(255, 255, 220));
  memo->Invalidate();
  EXPECT_EQ(at(5, 80), RGB(255, 255, 220));
}

TEST_F(EditTest, AControlBroughtToTheFrontTakesTheClick) {
  // Created last, it lies in front of the fixture's edit, and the first click must reach it.
  auto* back = new TEdit(form);
  back->SetParent(form);
  back->SetBounds(10, 10, 200, 21);  // over the fixture's edit
  headless::Click(*form, 50, 15);
  EXPECT_TRUE(back->Focused());
  edit->BringToFront();
  headless::Click(*form, 100, 15);
  EXPECT_TRUE(edit->Focused());
  edit->SendToBack();
  headless::Click(*form, 150, 15);
  EXPECT_TRUE(back->Focused());
}

// UpdateBoundsRect can't be called from the test directly; this subclass opens it up through
// Place.
class TBoundsProbe : public TMemo {
 public:
  using TMemo::TMemo;
  void Place(const TRect& r) { UpdateBoundsRect(r); }
};

TEST_F(EditTest, BoundsCanChangeWithoutARepaint) {
  auto* probe = new TBoundsProbe(form);
  probe->SetParent(form);
  probe->SetBounds(0, 0, 50, 50);
  // Paints what is still pending, so that the PaintNow after Place can report nothing but what
  // Place itself caused.
  form->PaintNow();
  int resized = 0;
  probe->OnResize = [&](TObject*) { ++resized; };
  probe->Place(TRect(20, 30, 120, 90));
  EXPECT_EQ(probe->BoundsRect(), TRect(20, 30, 120, 90));
  EXPECT_FALSE(form->PaintNow());
  EXPECT_EQ(resized, 0);
}

}  // namespace
}  // namespace vcl
