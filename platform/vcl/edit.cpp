// Edits and memos: text, caret and selection, keys, mouse, layout of rows, painting.
#include "platform/vcl/edit.h"

#include <algorithm>

#include "platform/vcl/bevel.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/property.h"

namespace vcl {

namespace {

// Tab stops lie every kTabChars widths of an "x".
constexpr int kTabChars = 8;

// The no-break space 0xA0 counts as a blank, but CR and LF do not, so word moves and wrapping have
// to test for line breaks on their own.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\xA0'; }

// Letters and digits of Windows-1252, and the underscore.
bool IsWordChar(char ch) {
  // A plain char may be signed, which would make bytes from 0x80 up negative and fail every range
  // test below.
  auto c = static_cast<unsigned char>(ch);
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
  return c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

}  // namespace

// ---- TCustomEdit: construction and properties ----

TCustomEdit::TCustomEdit(TComponent* owner) : TCustomControl(owner) {
  SetColor(clWindow);
  SetTabStop(true);
  SetCursor(crIBeam);
  // Widths and row height come from the font, so the layout is marked stale first. Passing the
  // current bounds back through SetBounds then makes a one-line edit take the height of the new
  // font.
  Font()->OnChange = [this](TObject*) {
    Relayout();
    if (auto_size_ && !multi_line_) SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
  };
  // AutoSize is on at this point, so the 21 is replaced by AutoHeight; just the position and the
  // width are taken as given.
  SetBounds(0, 0, 121, 21);
}

TCustomEdit::~TCustomEdit() { Destroying(); }

// The texts are compared after the set, not before it, because CharCase may turn the new text into
// the old one. With ecUpperCase and "ABC" shown, setting "abc" raises no OnChange.
void TCustomEdit::SetCaption(const AnsiString& text) {
  AnsiString old = Text();
  SetTextSilently(text);
  if (Text() != old) Change();
}

void TCustomEdit::SetTextSilently(const AnsiString& text) {
  AnsiString t = ApplyCharCase(text);
  // The same text again changes nothing, the caret and selection included.
  if (t == Text()) return;
  // The positions go to 0 before the text is swapped, so nothing that runs during the swap can
  // find a caret beyond the end of a shorter text.
  anchor_ = caret_ = 0;
  scroll_x_ = 0;
  top_row_ = 0;
  desired_x_ = -1;
  can_undo_ = false;
  modified_ = false;
  // The call names the base class because the virtual SetCaption would lead back to this method.
  TControl::SetCaption(t);
  Relayout();
  TextChanged();
}

void TCustomEdit::SetReadOnly(bool value) {
  SetProperty(read_only_, value, [this] { Invalidate(); });
}

void TCustomEdit::SetAlignment(TAlignment value) {
  SetProperty(alignment_, value, [this] { Invalidate(); });
}

void TCustomEdit::SetPasswordChar(char value) {
  if (value == password_char_) return;
  password_char_ = value;
  Relayout();
  Invalidate();
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
  if (value == char_case_) return;
  char_case_ = value;
  AnsiString t = ApplyCharCase(Text());
  if (t == Text()) return;
  // The old positions stay right in the new text, since ApplyCharCase maps byte for byte and keeps
  // the length.
  int anchor = anchor_, caret = caret_;
  SetTextAndSelection(t, anchor, caret);
  Change();
}

// Turning it on fits the height at once through SetBounds; turning it off leaves the present
// height in place.
void TCustomEdit::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  SetBounds(Left(), Top(), Width(), Height());
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  // The frame takes its width out of the text area, so the rows must be measured again, and an
  // auto-sized height changes with it.
  Relayout();
  SetBounds(Left(), Top(), Width(), Height());
  Invalidate();
}

void TCustomEdit::SetHideSelection(bool value) {
  SetProperty(hide_selection_, value, [this] { Invalidate(); });
}

// A height asked for is overruled while a one-line edit sizes itself, so callers can pass the
// current Height() just to have it worked out again.
void TCustomEdit::SetBounds(int left, int top, int width, int height) {
  if (auto_size_ && !multi_line_) height = AutoHeight();
  TCustomControl::SetBounds(left, top, width, height);
}

// One row, the frame at top and bottom, and a little air. With a 13-pixel row and a 2-pixel single
// frame that is 13 + 4 + 4 = 21.
int TCustomEdit::AutoHeight() { return RowHeight() + 2 * Border() + (border_style_ == bsSingle ? 4 : 2); }

void TCustomEdit::SetCtl3D(bool value) {
  if (value == ctl3d_) return;
  ctl3d_ = value;
  Relayout();
  SetBounds(Left(), Top(), Width(), Height());
  Invalidate();
}

// AutoSize goes off for good here: going back to one line does not turn it on again.
void TCustomEdit::SetMultiLine(bool value) {
  multi_line_ = value;
  if (value) auto_size_ = false;
  Relayout();
  Invalidate();
}

void TCustomEdit::SetWordWrapFlag(bool value) {
  if (value == word_wrap_) return;
  word_wrap_ = value;
  // RowLeft subtracts scroll_x_ from left-aligned rows, so an offset left from unwrapped text
  // would push the start of the wrapped rows out of view.
  if (value) scroll_x_ = 0;
  Relayout();
  Invalidate();
}

void TCustomEdit::SetScrollBarsFlag(TScrollStyle value) {
  if (value == scroll_bars_) return;
  scroll_bars_ = value;
  // This is a bare pointer to one of the bars replaced below. Left set during a drag, it would
  // send the next mouse move to a destroyed bar.
  bar_tracking_ = nullptr;
  auto make = [this](bool vertical) {
    auto bar = std::make_unique<TScrollTrack>(vertical);
    TScrollTrack* b = bar.get();
    // Capturing the bare b is sound because the bar owns this callback and so outlives it.
    b->OnInvalidate = [this, b] { InvalidateRect(b->Bounds()); };
    // A bar's position is used directly: a row index for the vertical bar, pixels for the
    // horizontal one. The caret stays where it is, possibly out of view.
    b->OnChange = [this, vertical](int position) {
      if (vertical)
        top_row_ = position;
      else
        scroll_x_ = position;
      Invalidate();
    };
    return bar;
  };
  vbar_ = value == ssVertical || value == ssBoth ? make(true) : nullptr;
  hbar_ = value == ssHorizontal || value == ssBoth ? make(false) : nullptr;
  PlaceScrollBars();
  Relayout();
  Invalidate();
}

void TCustomEdit::SetRightMargin(int pixels) {
  if (pixels == right_margin_) return;
  right_margin_ = std::max(0, pixels);
  Relayout();
  Invalidate();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

AnsiString TCustomEdit::ApplyCharCase(const AnsiString& text) const {
  if (char_case_ == ecNormal) return text;
  std::string s = text.str();
  for (char& c : s) c = char_case_ == ecUpperCase ? AnsiUpperChar(c) : AnsiLowerChar(c);
  return AnsiString(std::move(s));
}

// ---- selection and changes ----

void TCustomEdit::SetSelStart(int position) {
  // The clamp keeps both ends inside the text, which the string indexing elsewhere relies on.
  // Clearing typing_ makes the next typed character start a new undo step.
  position = std::clamp(position, 0, Text().Length());
  anchor_ = caret_ = position;
  desired_x_ = -1;
  typing_ = false;
  ScrollToCaret();
  Invalidate();
}

void TCustomEdit::SetSelLength(int length) {
  // The start is read before anchor_ changes, as SelStart is the smaller of the two ends. A
  // negative length selects backwards: from 5 with -2 the anchor is 5, the caret 3, and SelStart
  // becomes 3.
  int start = SelStart();
  anchor_ = start;
  caret_ = std::clamp(start + length, 0, Text().Length());
  desired_x_ = -1;
  typing_ = false;
  ScrollToCaret();
  Invalidate();
}

// Positions count from 0 but SubString counts from 1, hence the added 1 here and wherever the text
// is cut.
AnsiString TCustomEdit::SelText() const { return Text().SubString(SelStart() + 1, SelLength()); }

// As this is not a user change, it saves no undo step, leaves Modified alone and keeps line breaks
// even in a one-line edit.
void TCustomEdit::SetSelText(const AnsiString& text) {
  Replace(SelStart(), SelStart() + SelLength(), text, /*user=*/false);
}

void TCustomEdit::SelectAll() {
  anchor_ = 0;
  caret_ = Text().Length();
  desired_x_ = -1;
  typing_ = false;
  ScrollToCaret();
  Invalidate();
}

void TCustomEdit::CopyToClipboard() {
  // A password character has no effect in a multi-line edit, which shows its text plainly, so
  // copying is allowed there.
  if (SelLength() == 0 || (password_char_ && !multi_line_)) return;
  Clipboard()->SetAsText(SelText());
}

void TCustomEdit::CutToClipboard() {
  if (read_only_ || SelLength() == 0 || (password_char_ && !multi_line_)) return;
  Clipboard()->SetAsText(SelText());
  Replace(SelStart(), SelStart() + SelLength(), AnsiString(), /*user=*/true);
}

// Going through Replace applies CharCase, MaxLength and the one-line cut to the pasted text. A
// paste is not typing, so it gets an undo step of its own.
void TCustomEdit::PasteFromClipboard() {
  if (read_only_) return;
  Replace(SelStart(), SelStart() + SelLength(), Clipboard()->AsText(), /*user=*/true);
}

// Must run before the text changes: it stores the text and both selection ends in the single slot,
// overwriting what was there.
void TCustomEdit::SaveUndo() {
  undo_text_ = Text();
  undo_anchor_ = anchor_;
  undo_caret_ = caret_;
  can_undo_ = true;
}

void TCustomEdit::Undo() {
  if (!can_undo_) return;
  // The stored state is copied out first, because SaveUndo then fills the same slot with the
  // current one. After typing "d" behind "abc", Undo shows "abc" and leaves "abcd" in the slot for
  // the next Undo.
  AnsiString text = undo_text_;
  int anchor = undo_anchor_, caret = undo_caret_;
  SaveUndo();
  modified_ = true;
  SetTextAndSelection(text, anchor, caret);
  Change();
}

// The shared way to put in a new text and keep a chosen selection. It clamps against the new
// length, ends a run of typing and calls TextChanged, but leaves Change to its callers.
void TCustomEdit::SetTextAndSelection(const AnsiString& text, int anchor, int caret) {
  TControl::SetCaption(text);
  anchor_ = std::clamp(anchor, 0, text.Length());
  caret_ = std::clamp(caret, 0, text.Length());
  desired_x_ = -1;
  typing_ = false;
  Relayout();
  ScrollToCaret();
  Invalidate();
  TextChanged();
}

void TCustomEdit::Replace(int from, int to, const AnsiString& text, bool user, bool typing) {
  AnsiString t = ApplyCharCase(text);
  const AnsiString& old = Text();
  if (!multi_line_ && user) {
    // A one-line edit takes the first line of what is pasted.
    int cut = 0;
    while (cut < t.Length() && t[cut + 1] != '\r' && t[cut + 1] != '\n') ++cut;
    t = t.SubString(1, cut);
  }
  if (max_length_ > 0) {
    // Room counts the bytes about to be removed as free: a limit of 10, a text of 8 and a
    // selection of 3 give 10 - (8 - 3) = 5.
    int room = max_length_ - (old.Length() - (to - from));
    // With no room, an insertion is refused as a whole and the selection survives. A pure deletion
    // goes on, so a text that SetText made longer than the limit can still be shortened.
    if (room <= 0 && !t.IsEmpty()) return;
    if (t.Length() > room) {
      // Never keep half of a CR LF.
      if (room > 0 && t[room] == '\r' && room < t.Length() && t[room + 1] == '\n') --room;
      t = t.SubString(1, room);
    }
  }
  if (t.IsEmpty() && from == to) return;
  if (user) {
    // Typing "abc" in one go saves the state before "a" alone, since "b" and "c" each land at the
    // caret the previous one left; one Undo removes all three. Typing over a selection has from !=
    // to and starts a new step.
    if (!(typing && typing_ && from == to && from == caret_)) SaveUndo();
    modified_ = true;
  }
  // The new text is built in full before it is set, because old is a reference to the current
  // text. The count for the tail is larger than needed and relies on SubString stopping at the
  // end.
  AnsiString next = old.SubString(1, from) + t + old.SubString(to + 1, old.Length());
  int caret = from + t.Length();
  SetTextAndSelection(next, caret, caret);
  // Set after SetTextAndSelection, which clears it, and before Change, so that a handler that
  // moves the caret still ends the run of typing.
  typing_ = typing;
  Change();
}

// desired_x_ is left alone here: vertical moves need it to survive, so callers that move sideways
// reset it themselves.
void TCustomEdit::MoveCaret(int position, bool extend) {
  caret_ = std::clamp(position, 0, Text().Length());
  if (!extend) anchor_ = caret_;
  typing_ = false;
  ScrollToCaret();
  Invalidate();
}

// ---- positions in the text ----

bool TCustomEdit::IsBreak(int position) const { return BreakLength(position) > 0; }

// Gives 2 for CR LF and 1 for a lone CR or LF. The end of the text and positions outside it give
// 0, so callers need no range check.
int TCustomEdit::BreakLength(int position) const {
  const std::string& s = Text().str();
  if (position < 0 || position >= static_cast<int>(s.size())) return 0;
  if (s[position] == '\r')
    return position + 1 < static_cast<int>(s.size()) && s[position + 1] == '\n' ? 2 : 1;
  return s[position] == '\n' ? 1 : 0;
}

// A CR LF is crossed in one step, so the caret does not stop between its halves: in "a\r\nb",
// position 3 leads to 1.
int TCustomEdit::PreviousPosition(int position) const {
  const std::string& s = Text().str();
  if (position <= 0) return 0;
  if (position >= 2 && s[position - 2] == '\r' && s[position - 1] == '\n') return position - 2;
  return position - 1;
}

int TCustomEdit::NextPosition(int position) const {
  int length = Text().Length();
  if (position >= length) return length;
  int b = BreakLength(position);
  return position + (b > 0 ? b : 1);
}

// Returns position itself when the byte before it is no word character. A double click compares
// this with WordEnd to see whether it hit a word.
int TCustomEdit::WordStart(int position) const {
  const std::string& s = Text().str();
  int p = position;
  while (p > 0 && IsWordChar(s[p - 1])) --p;
  return p;
}

int TCustomEdit::WordEnd(int position) const {
  const std::string& s = Text().str();
  int p = position;
  while (p < static_cast<int>(s.size()) && IsWordChar(s[p])) ++p;
  return p;
}

// The start of the word before position: blanks first, then the word (or
// the run of other marks) they follow.
int TCustomEdit::PreviousWord(int position) const {
  const std::string& s = Text().str();
  int p = position;
  // A line break is a stop of its own: from the start of a line the caret goes to the end of the
  // line above, not to its last word.
  if (p > 0 && (s[p - 1] == '\n' || s[p - 1] == '\r')) return PreviousPosition(p);
  while (p > 0 && IsSpace(s[p - 1])) --p;
  // In "foo, bar", going back from 8 stops at 5, then at 3 before the comma, then at 0.
  if (p > 0 && IsWordChar(s[p - 1]))
    while (p > 0 && IsWordChar(s[p - 1])) --p;
  else
    while (p > 0 && !IsWordChar(s[p - 1]) && !IsSpace(s[p - 1]) && s[p - 1] != '\n' && s[p - 1] != '\r') --p;
  return p;
}

// The start of the next word: the rest of this word (or run of marks), then
// the blanks after it.
int TCustomEdit::NextWord(int position) const {
  const std::string& s = Text().str();
  int n = static_cast<int>(s.size());
  int p = position;
  // A break is crossed alone, and the loops below stop in front of one, so a single move does not
  // run through the end of a line into a word of the next. In "foo, bar" the stops from 0 are 3, 5
  // and 8.
  if (IsBreak(p)) return NextPosition(p);
  if (p < n && IsWordChar(s[p]))
    while (p < n && IsWordChar(s[p])) ++p;
  else
    while (p < n && !IsWordChar(s[p]) && !IsSpace(s[p]) && !IsBreak(p)) ++p;
  while (p < n && IsSpace(s[p])) ++p;
  return p;
}

TPoint TCustomEdit::CaretLineColumn() const {
  const std::string& s = Text().str();
  int line = 0, lineStart = 0;
  for (int i = 0; i < caret_ && i < static_cast<int>(s.size()); ++i) {
    // Stepping onto the LF makes a CR LF count as one line. In "ab\r\ncd" with the caret at 5,
    // line becomes 1 and lineStart 4, so the column is 1.
    if (s[i] == '\r' && i + 1 < static_cast<int>(s.size()) && s[i + 1] == '\n') ++i;
    if (s[i] == '\r' || s[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return TPoint(caret_ - lineStart, line);
}

// ---- layout ----

int TCustomEdit::RowHeight() {
  // The height is measured directly, not read from row_height_, so AutoHeight can use it before
  // any layout exists. The font is set first because the canvas may hold another one.
  TCanvas* c = Canvas();
  c->SetFont(Font());
  return c->TextHeight("Wg");
}

TRect TCustomEdit::TextArea() {
  int b = Border();
  TRect r(b + 1, b + 1, Width() - b - 1, Height() - b);
  if (vbar_) r.Right -= kScrollBarSize;
  if (hbar_) r.Bottom -= kScrollBarSize;
  r.Right -= right_margin_;
  // A control smaller than its frame, bars and margin gets an empty area instead of an inverted
  // one, which keeps later widths and heights from going negative.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

int TCustomEdit::VisibleRows() {
  // Layout has to run first, as row_height_ is 0 until then. Whole rows are counted, 50 pixels at
  // 13 a row giving 3, and the minimum of 1 keeps paging moving in a tiny control.
  Layout();
  return std::max(1, TextArea().Height() / std::max(1, row_height_));
}

AnsiString TCustomEdit::Shown(int from, int to) const {
  if (password_char_ && !multi_line_) return AnsiString(std::string(std::max(0, to - from), password_char_));
  return Text().SubString(from + 1, to - from);
}

// A tab's width depends on where it begins, so measuring starts at the row start and a later span
// is the difference of two prefixes.
int TCustomEdit::SpanWidth(int rowStart, int from, int to) {
  TCanvas* c = Canvas();
  const std::string& s = Text().str();
  auto prefix = [&](int end) {
    int x = 0;
    int run = rowStart;
    for (int i = rowStart; i < end; ++i) {
      if (s[i] != '\t' || (password_char_ && !multi_line_)) continue;
      x += c->TextWidth(Shown(run, i));
      int tab = std::max(1, kTabChars * c->TextWidth("x"));
      // Moves to the next stop, even from exactly on one: with stops every 48 pixels, 50 goes to
      // 96 and 48 also goes to 96.
      x = (x / tab + 1) * tab;
      run = i + 1;
    }
    return x + c->TextWidth(Shown(run, end));
  };
  return from == rowStart ? prefix(to) : prefix(to) - prefix(from);
}

// Layout is lazy: Relayout marks it stale and the methods that need rows call this, which returns
// early when nothing changed. Width and font are compared as well, so a change that nobody
// announced is still noticed.
void TCustomEdit::Layout() {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  AnsiString fontKey = Font()->Name() + ":" + IntToStr(Font()->Height()) + ":" +
                       IntToStr(static_cast<int>(Font()->Style().Bits()));
  int width = TextArea().Width();
  if (layout_valid_ && width == layout_width_ && fontKey == layout_font_) return;
  layout_valid_ = true;
  layout_width_ = width;
  layout_font_ = fontKey;
  row_height_ = std::max(1, c->TextHeight("Wg"));
  rows_.clear();
  const std::string& s = Text().str();
  int n = static_cast<int>(s.size());
  if (!multi_line_) {
    // A one-line edit is one row even if its text holds line breaks. Either way rows_ ends up with
    // at least one row, which RowOf and PositionAt depend on.
    rows_.push_back({0, n});
    widest_ = SpanWidth(0, 0, n);
    return;
  }
  int start = 0;
  while (true) {
    int end = start;
    while (end < n && s[end] != '\r' && s[end] != '\n') ++end;
    // Wrap the line [start, end) into rows that fit the width.
    int p = start;
    // Each pass takes one row off the front of the line. A row gets at least one character even if
    // that is wider than the area, so p advances and the loop ends.
    while (word_wrap_ && p < end && SpanWidth(p, p, end) > width) {
      // The longest prefix that fits, at least one character.
      int lo = p + 1, hi = end;
      while (lo < hi) {
        // Rounding up matters: with lo and hi one apart, rounding down would give mid == lo, and
        // lo = mid would repeat forever.
        int mid = (lo + hi + 1) / 2;
        if (SpanWidth(p, p, mid) <= width)
          lo = mid;
        else
          hi = mid - 1;
      }
      int cut = lo;
      // Break after the last blank inside it, keeping the blanks that
      // follow on this row.
      int blank = cut;
      while (blank > p && !IsSpace(s[blank - 1])) --blank;
      // If the cut falls inside a word, the whole word moves down. When 8 characters of "hello
      // world" fit, blank is 6 and the rows are [0, 6) and [6, 11). A word with no blank before it
      // on the row is split at the cut.
      if (blank > p && cut < end && !IsSpace(s[cut])) cut = blank;
      while (cut < end && IsSpace(s[cut])) ++cut;
      rows_.push_back({p, cut});
      p = cut;
    }
    // The last or sole row of the line, possibly empty. "a\r\n" yields [0, 1) and [3, 3), so the
    // caret has a row to stand on after the final break.
    rows_.push_back({p, end});
    if (end >= n) break;
    start = end + BreakLength(end);
  }
  widest_ = 0;
  for (const Row& row : rows_) widest_ = std::max(widest_, SpanWidth(row.start, row.start, row.end));
}

const std::vector<TCustomEdit::Row>& TCustomEdit::Rows() {
  Layout();
  return rows_;
}

// Takes the last row that starts at or before position. Where a row wraps, the shared position
// belongs to the lower row: with [0, 6) and [6, 11), 6 is on row 1.
int TCustomEdit::RowOf(int position) {
  const std::vector<Row>& rows = Rows();
  auto it =
      std::upper_bound(rows.begin(), rows.end(), position, [](int p, const Row& r) { return p < r.start; });
  return std::max(0, static_cast<int>(it - rows.begin()) - 1);
}

int TCustomEdit::RowLeft(const Row& row) {
  TRect area = TextArea();
  int width = SpanWidth(row.start, row.start, row.end);
  // Sideways scrolling affects left-aligned rows and rows too wide for the area; narrower
  // right-aligned or centred ones stay put. The pixel taken off for right alignment leaves space
  // for the caret at the row's end.
  if (alignment_ == taLeftJustify || width >= area.Width()) return area.Left - scroll_x_;
  if (alignment_ == taRightJustify) return area.Right - 1 - width;
  return area.Left + (area.Width() - width) / 2;
}

int TCustomEdit::PositionX(int position) {
  const Row& row = Rows()[RowOf(position)];
  return RowLeft(row) + SpanWidth(row.start, row.start, position);
}

int TCustomEdit::PositionAt(int x, int y) {
  const std::vector<Row>& rows = Rows();
  TRect area = TextArea();
  // Points above the area need rounding away from zero, or the first row above would count as the
  // top row. With Top 3 and 13-pixel rows, y = 2 gives -1 and y = -11 gives -2. The result is
  // clamped to the existing rows afterwards.
  int r = top_row_ + (y >= area.Top ? (y - area.Top) / row_height_ : -1 - (area.Top - y - 1) / row_height_);
  r = std::clamp(r, 0, static_cast<int>(rows.size()) - 1);
  const Row& row = rows[r];
  int left = RowLeft(row);
  // The first position right of x, then the nearer of it and the one before.
  int lo = row.start, hi = row.end;
  // A binary search works because widths grow with the number of bytes. It finds the character
  // whose right edge lies beyond x, or the row end.
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (left + SpanWidth(row.start, row.start, mid + 1) <= x)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < row.end) {
    int before = left + SpanWidth(row.start, row.start, lo);
    int after = left + SpanWidth(row.start, row.start, lo + 1);
    // Picks the nearer edge of that character: spanning 10 to 18, x = 15 goes to its right edge,
    // while 14 is a tie and stays left.
    if (x - before > after - x) ++lo;
  }
  // A wrapped row's end is the next row's start: stay on this row's last
  // character rather than jump to the next row.
  if (lo == row.end && r + 1 < static_cast<int>(rows.size()) && rows[r + 1].start == row.end &&
      lo > row.start)
    --lo;
  return lo;
}

void TCustomEdit::ScrollToCaret() {
  const std::vector<Row>& rows = Rows();
  TRect area = TextArea();
  int visible = VisibleRows();
  int r = RowOf(caret_);
  if (multi_line_) {
    if (r < top_row_) top_row_ = r;
    // Scrolls just far enough to make the caret's row the last full one: row 12 with 5 visible
    // puts row 8 on top.
    if (r >= top_row_ + visible) top_row_ = r - visible + 1;
    top_row_ = std::clamp(top_row_, 0, std::max(0, static_cast<int>(rows.size()) - 1));
  }
  if (multi_line_ && word_wrap_) {
    scroll_x_ = 0;
    return;
  }
  const Row& row = rows[r];
  int widest = widest_;
  int width = area.Width();
  // The comparison is strict because the caret needs a pixel after the text: a row of 99 fits a
  // width of 100, one of 100 does not.
  if (widest < width) {
    scroll_x_ = 0;
    return;
  }
  int x = SpanWidth(row.start, row.start, caret_);
  if (x < scroll_x_) scroll_x_ = std::max(0, x - width / 4);
  // A quarter of the width is added so that the next few characters do not scroll again. With
  // width 100, scroll 0 and the caret at 150 this gives 76; a widest row of 160 then limits it to
  // 61.
  if (x > scroll_x_ + width - 1) scroll_x_ = x - width + 1 + width / 4;
  // Never scroll past the end of the widest row.
  scroll_x_ = std::clamp(scroll_x_, 0, std::max(0, widest - width + 1));
}

void TCustomEdit::ScrollRows(int rows) {
  int count = static_cast<int>(Rows().size());
  // The view stops when the last page is full. The caret is not moved, so it may end up outside
  // the view.
  int top = std::clamp(top_row_ + rows, 0, std::max(0, count - VisibleRows()));
  if (top == top_row_) return;
  top_row_ = top;
  Invalidate();
}

void TCustomEdit::PlaceScrollBars() {
  int b = Border();
  int right = Width() - b, bottom = Height() - b;
  // With both bars present, each stops short of the corner they would share; Paint fills that
  // square.
  if (vbar_) vbar_->SetBounds(TRect(right - kScrollBarSize, b, right, bottom - (hbar_ ? kScrollBarSize : 0)));
  if (hbar_)
    hbar_->SetBounds(TRect(b, bottom - kScrollBarSize, right - (vbar_ ? kScrollBarSize : 0), bottom));
}

void TCustomEdit::UpdateScrollBars() {
  PlaceScrollBars();
  const std::vector<Row>& rows = Rows();
  if (vbar_) {
    vbar_->SetParams(0, static_cast<int>(rows.size()) - 1, VisibleRows());
    vbar_->SetPosition(top_row_);
  }
  if (hbar_) {
    // Wrapped rows have nothing to scroll to sideways, so the range is reduced to 0.
    hbar_->SetParams(0, word_wrap_ ? 0 : widest_, TextArea().Width());
    hbar_->SetSmallChange(8);
    hbar_->SetPosition(scroll_x_);
  }
}

bool TCustomEdit::ShowsSelection() const { return SelLength() > 0 && (!hide_selection_ || Focused()); }

void TCustomEdit::Resize() {
  Relayout();
  PlaceScrollBars();
  TCustomControl::Resize();
}

// ---- painting ----

void TCustomEdit::Paint() {
  TCanvas* c = Canvas();
  Layout();
  UpdateScrollBars();
  TRect client = ClientRect();
  // The background is the control's brush, as the platform's edits paint it.
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Brush()->Color());
  c->FillRect(client);
  DrawBorder(*c, client, border_style_ == bsSingle, ctl3d_);

  TRect area = TextArea();
  const std::vector<Row>& rows = rows_;
  int rh = row_height_;
  int selFrom = SelStart(), selTo = SelStart() + SelLength();
  bool selection = ShowsSelection();
  TColor textColor = Enabled() ? Font()->Color() : clGrayText;
  int b = Border();
  // Keeps rows that are scrolled sideways, or cut off at the bottom, from painting over the frame,
  // the right margin and the bars.
  c->IntersectClipRect(TRect(b, b, area.Right + 1, area.Bottom));
  c->Brush()->SetStyle(bsClear);
  // Draws the text between tabs piece by piece, leaving gaps for the tabs. The loop runs to i ==
  // to so that the last piece is flushed, and i < to is tested first so that s[to] is not read.
  auto drawSpan = [&](int rowStart, int left, int y, int from, int to) {
    const std::string& s = Text().str();
    int run = from;
    for (int i = from; i <= to; ++i) {
      if (i < to && (s[i] != '\t' || (password_char_ && !multi_line_))) continue;
      // The offset is measured from the row start even for a selected part, so highlighted letters
      // fall exactly on the plain ones.
      if (i > run) c->TextOut(left + SpanWidth(rowStart, rowStart, run), y, Shown(run, i));
      run = i + 1;
    }
  };
  for (int r = top_row_; r < static_cast<int>(rows.size()); ++r) {
    int y = area.Top + (r - top_row_) * rh;
    if (y >= area.Bottom) break;
    const Row& row = rows[r];
    int left = RowLeft(row);
    c->Font()->SetColor(textColor);
    // The whole row is drawn in the normal colour first; a selected part is then covered with the
    // highlight and drawn again.
    drawSpan(row.start, left, y, row.start, row.end);
    if (!selection) continue;
    int from = std::max(selFrom, row.start), to = std::min(selTo, row.end);
    // A selected line break shows as a small block after the row.
    bool breakSelected = selTo > row.end && selFrom <= row.end && IsBreak(row.end);
    // Skips rows the selection misses or merely touches. With 2 to 4 selected in "ab\r\ncd", the
    // first row has from == to == 2 but keeps its break block, and the second is skipped.
    if (from > to || (from == to && !breakSelected)) continue;
    int x1 = left + SpanWidth(row.start, row.start, from);
    int x2 = left + SpanWidth(row.start, row.start, to) + (breakSelected && to == row.end ? 4 : 0);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clHighlight);
    c->FillRect(TRect(x1, y, x2, y + rh));
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clHighlightText);
    drawSpan(row.start, left, y, from, to);
  }
  if (Focused()) {
    int r = RowOf(caret_);
    int y = area.Top + (r - top_row_) * rh;
    int x = PositionX(caret_);
    // Blanks kept at the end of a wrapped row can reach past the edge, so the caret is held at the
    // last visible column.
    if (x >= area.Right) x = area.Right - 1;
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(textColor);
    c->MoveTo(x, y);
    c->LineTo(x, y + rh);
  }
  // The bars lie outside the text's clip, so it has to be lifted before they are painted.
  c->ResetClip();
  if (vbar_) vbar_->Paint(*c);
  if (hbar_) hbar_->Paint(*c);
  if (vbar_ && hbar_) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(
        TRect(vbar_->Bounds().Left, hbar_->Bounds().Top, vbar_->Bounds().Right, hbar_->Bounds().Bottom));
  }
}

// ---- mouse ----

void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  // Brings the bars up to date with the text and size before they are asked whether the click hit
  // them. They come before the text so that a click on a bar leaves the caret alone.
  UpdateScrollBars();
  for (TScrollTrack* bar : {vbar_.get(), hbar_.get()})
    if (bar && bar->MouseDown(x, y)) {
      bar_tracking_ = bar;
      return;
    }
  if (!Focused() && CanFocus()) {
    // Focus that comes with a click keeps the click's caret, not AutoSelect.
    mouse_entering_ = true;
    SetFocus();
    mouse_entering_ = false;
  }
  int p = PositionAt(x, y);
  desired_x_ = -1;
  if (shift.Contains(ssDouble)) {
    int start = WordStart(p), end = WordEnd(p);
    // Off a word, a double click selects the one character after the position, or a whole CR LF.
    if (start == end) end = NextPosition(p);
    anchor_ = start;
    MoveCaret(end, /*extend=*/true);
    // Returns before selecting_ is set, so moving the mouse afterwards leaves the word selected.
    return;
  }
  MoveCaret(p, shift.Contains(ssShift));
  selecting_ = true;
}

void TCustomEdit::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  if (bar_tracking_) {
    bar_tracking_->MouseMove(x, y);
    return;
  }
  // PositionAt accepts points outside the area, so dragging beyond an edge moves the caret there
  // and MoveCaret scrolls the text along.
  if (selecting_) MoveCaret(PositionAt(x, y), /*extend=*/true);
}

void TCustomEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (bar_tracking_) {
    bar_tracking_->MouseUp();
    bar_tracking_ = nullptr;
  }
  selecting_ = false;
  TCustomControl::MouseUp(button, shift, x, y);
}

bool TCustomEdit::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  if (!multi_line_) return false;
  // One wheel notch is 120. Turning one notch towards the user with 3 lines set gives 120 * 3 /
  // 120 = 3 rows down; multiplying first keeps finer steps from being rounded away too early.
  ScrollRows(-wheelDelta * Mouse->WheelScrollLines() / 120);
  return true;
}

// ---- keyboard ----

void TCustomEdit::DefaultKeyDown(Word& key, TShiftState shift) {
  bool extend = shift.Contains(ssShift), ctrl = shift.Contains(ssCtrl);
  int length = Text().Length();
  auto vertical = [&](int rows) {
    const std::vector<Row>& all = Rows();
    int r = RowOf(caret_);
    int target = std::clamp(r + rows, 0, static_cast<int>(all.size()) - 1);
    // On the first or last row there is nowhere to go, so the key merely drops the selection.
    if (target == r) {
      if (!extend && SelLength() > 0) MoveCaret(caret_, /*extend=*/false);
      return;
    }
    int x = desired_x_ >= 0 ? desired_x_ : PositionX(caret_);
    TRect area = TextArea();
    // The target row may lie outside the view, giving a y above or below the area. PositionAt
    // turns it back into the same row, and MoveCaret then scrolls to it.
    int y = area.Top + (target - top_row_) * row_height_;
    MoveCaret(PositionAt(x, y), extend);
    // Remembering x lets the caret pass through a short row and return to its old column on a
    // longer one.
    desired_x_ = x;
  };
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      bool back = key == VK_LEFT || key == VK_UP;
      if (multi_line_ && (key == VK_UP || key == VK_DOWN)) {
        vertical(back ? -1 : 1);
        return;
      }
      desired_x_ = -1;
      // A plain arrow with a selection goes to the end of it on that side and no further. With
      // Ctrl the move starts from the caret instead.
      if (!extend && !ctrl && SelLength() > 0) {
        MoveCaret(back ? SelStart() : SelStart() + SelLength(), /*extend=*/false);
        return;
      }
      int target = ctrl ? (back ? PreviousWord(caret_) : NextWord(caret_))
                        : (back ? PreviousPosition(caret_) : NextPosition(caret_));
      MoveCaret(target, extend);
      return;
    }
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi_line_) return;
      int page = VisibleRows();
      // The view scrolls before the caret moves by the same number of rows, so the caret keeps its
      // height on screen unless the text runs out.
      ScrollRows(key == VK_PRIOR ? -page : page);
      vertical(key == VK_PRIOR ? -page : page);
      return;
    }
    case VK_HOME:
    case VK_END: {
      desired_x_ = -1;
      if (ctrl || !multi_line_) {
        MoveCaret(key == VK_HOME ? 0 : length, extend);
        return;
      }
      const Row& row = Rows()[RowOf(caret_)];
      int end = row.end;
      // The end of a wrapped row is the start of the next: stop before it.
      const std::vector<Row>& all = Rows();
      int r = RowOf(caret_);
      if (r + 1 < static_cast<int>(all.size()) && all[r + 1].start == end && end > row.start) --end;
      MoveCaret(key == VK_HOME ? row.start : end, extend);
      return;
    }
    case VK_DELETE:
      // Tested ahead of the read-only check because CutToClipboard makes that check itself.
      if (shift.Contains(ssShift)) {
        CutToClipboard();
        return;
      }
      if (read_only_) return;
      if (SelLength() > 0)
        Replace(SelStart(), SelStart() + SelLength(), AnsiString(), /*user=*/true);
      else if (caret_ < length)
        Replace(caret_, ctrl ? NextWord(caret_) : NextPosition(caret_), AnsiString(), /*user=*/true);
      return;
    case VK_INSERT:
      if (ctrl)
        CopyToClipboard();
      else if (shift.Contains(ssShift))
        PasteFromClipboard();
      return;
    default: return;
  }
}

void TCustomEdit::DefaultKeyPress(char& key) {
  // Unsigned, so that letters from 0x80 up do not look negative and get dropped by the c < 32 test
  // below.
  auto c = static_cast<unsigned char>(key);
  switch (c) {
    // Ctrl with a letter arrives as the letter's number in the alphabet: 1 is Ctrl+A, 3 Ctrl+C, 22
    // Ctrl+V, 24 Ctrl+X and 26 Ctrl+Z. 127 is Ctrl+Backspace, which deletes back to the start of a
    // word.
    case 1: SelectAll(); return;
    case 3: CopyToClipboard(); return;
    case 22: PasteFromClipboard(); return;
    case 24: CutToClipboard(); return;
    case 26: Undo(); return;
    case 8:
    case 127:
      if (read_only_) return;
      if (SelLength() > 0)
        Replace(SelStart(), SelStart() + SelLength(), AnsiString(), /*user=*/true);
      else if (caret_ > 0)
        Replace(c == 127 ? PreviousWord(caret_) : PreviousPosition(caret_), caret_, AnsiString(),
                /*user=*/true);
      return;
    case 9:
      if (multi_line_ && want_tabs_ && !read_only_)
        Replace(SelStart(), SelStart() + SelLength(), "\t", /*user=*/true);
      return;
    case 10:
    case 13:
      // Ctrl+Enter (a line feed) breaks the line even where Enter does not.
      if (multi_line_ && (want_returns_ || c == 10) && !read_only_)
        Replace(SelStart(), SelStart() + SelLength(), "\r\n", /*user=*/true);
      return;
    default:
      if (c < 32 || read_only_) return;
      // This is the one call that passes typing, so deletions, tabs and line breaks each end the
      // current run and take their own undo step.
      Replace(SelStart(), SelStart() + SelLength(), AnsiString(key), /*user=*/true, /*typing=*/true);
      return;
  }
}

int TCustomEdit::DialogCode() const {
  int code = DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (multi_line_ && want_returns_) code |= DLGC_WANTALLKEYS;
  if (multi_line_ && want_tabs_) code |= DLGC_WANTTAB;
  return code;
}

// ---- focus ----

void TCustomEdit::DoEnter() {
  // Selecting before the base call lets whatever that call triggers still choose another
  // selection.
  if (auto_select_ && !multi_line_ && !mouse_entering_) SelectAll();
  Invalidate();
  TCustomControl::DoEnter();
}

void TCustomEdit::DoExit() {
  // Ends a drag, as the button may be released after the focus has gone. The repaint removes the
  // caret and, with HideSelection, the highlight.
  selecting_ = false;
  Invalidate();
  TCustomControl::DoExit();
}

// ---- TCustomMemo ----

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(new TStringList) {
  // Has to come before SetBounds: while AutoSize is still on, the height of 89 would be replaced
  // by that of a single row.
  SetMultiLine(true);
  SetBounds(Left(), Top(), 185, 89);
  // The list and the text mirror each other, and syncing_ breaks the circle: SetText leads to
  // TextChanged, which then returns at once and does not rewrite the list while it is reporting
  // its change.
  lines_->OnChange = [this](TStrings*) {
    if (syncing_) return;
    syncing_ = true;
    try {
      SetText(lines_->Text());
    } catch (...) {
      // A change handler run by SetText may throw. With the flag left set, list and text would no
      // longer follow each other.
      syncing_ = false;
      throw;
    }
    syncing_ = false;
  };
}

TCustomMemo::~TCustomMemo() {
  Destroying();
  // The handler captures this, so it is cut off before the list is destroyed and can no longer
  // call into a memo that is being taken down.
  lines_->OnChange = nullptr;
}

void TCustomMemo::TextChanged() {
  if (syncing_) return;
  // Filling the list fires its OnChange, which would set the text again with every line ended by
  // CR LF; the flag makes that handler return.
  syncing_ = true;
  lines_->SetText(Text());
  syncing_ = false;
}

}  // namespace vcl
