// The filter test and the comparisons every kind of row answers alike,
// built on GetField so that a reference maps its columns.
#include "QarnOrvante/record/row.h"

namespace orvante {

using qarnbase::scContains;
using qarnbase::scEndsWith;
using qarnbase::scIgnoreTrailingBlanks;
using qarnbase::scLike;
using qarnbase::scStartsWith;

// Only the sign of order counts, and the three bits add up: rfLess with rfEqual is "at most",
// rfLess with rfGreater is "unequal". With none of them set nothing matches.
bool MatchOrder(int order, uint16_t flags) {
  return ((flags & rfLess) && order < 0) || ((flags & rfEqual) && order == 0) ||
         ((flags & rfGreater) && order > 0);
}

// Under rfText the order bits take another meaning: rfLess asks for a beginning, rfGreater for an
// ending, and neither of them nor rfPattern for a text contained anywhere. They are tested in this
// order, so rfLess wins when several are set.
bool MatchTexts(const clsString& left, const clsString& right, uint16_t flags) {
  const clsString& first = (flags & rfSwap) ? right : left;
  const clsString& second = (flags & rfSwap) ? left : right;
  if (flags & rfLess) return first.Match(second, scStartsWith | scIgnoreTrailingBlanks) != 0;
  if (flags & rfGreater) return first.Match(second, scEndsWith | scIgnoreTrailingBlanks) != 0;
  if (flags & rfPattern) return second.Match(first, scLike | scIgnoreTrailingBlanks) != 0;
  return first.Match(second, scContains | scIgnoreTrailingBlanks) != 0;
}

bool clsRow::Match(int left, int right, short flags, const clsPCollection<clsField>* constants) const {
  const auto bits = static_cast<uint16_t>(flags);
  // Tested before the operands are fetched, so the row passes even when its fields are absent.
  if (bits & rfAlways) return true;
  // A negative operand k names the constant at ~k.
  clsFieldView leftView;
  // Each operand has a view of its own because both fields are in use at once in the comparison.
  clsFieldView rightView;
  auto operand = [&](int k, clsFieldView& view) -> const clsField* {
    if (k >= 0) return ViewField(k, view);
    // ~k turns -1 into 0 and -3 into 2, so that constant 0 can be named although 0 is already a
    // column.
    return constants ? constants->GetItem(~k) : nullptr;
  };
  const clsField* a = operand(left, leftView);
  const clsField* b = operand(right, rightView);
  // An absent operand fails the test before rfNegate is looked at: the negated test is false as
  // well.
  if (!a || !b) return false;

  const bool result = (bits & rfText) ? MatchTexts(a->AsString(0), b->AsString(0), bits)
                                      : MatchOrder(a->CompareValue(b), bits);
  return (bits & rfNegate) ? !result : result;
}

// Without an owner the answer is -1 whatever the fields hold. A null other counts as a row whose
// field is absent: two absent fields are equal, and an absent one sorts before a present one.
int clsRow::CompareField(int index, const clsRow* other, int otherIndex) const {
  if (!owner_) return -1;
  clsFieldView views[2];
  const clsField* a = ViewField(index, views[0]);
  const clsField* b = other ? other->ViewField(otherIndex, views[1]) : nullptr;
  if (a) return a->CompareValue(b);
  return b ? -1 : 0;
}

// Needs no owner, unlike the form above. An absent field gives -1 even when value is null.
int clsRow::CompareField(int index, const clsField* value) const {
  clsFieldView view;
  const clsField* a = ViewField(index, view);
  return a ? a->CompareValue(value) : -1;
}

// Text i is compared with column i; a null entry accepts anything there, even an absent field.
// Fields beyond the last text are not looked at, so an empty collection matches every row.
bool clsRow::EqualsTexts(const clsPCollection<clsString>& texts) const {
  for (int i = 0; i < texts.Count(); ++i) {
    const clsString* text = texts.GetItem(i);
    if (!text) continue;
    clsFieldView view;
    const clsField* f = ViewField(i, view);
    if (!f || f->AsString(0).Compare(*text) != 0) return false;
  }
  return true;
}

}  // namespace orvante
