/*
 * Cuts a list's text into items and pays for them in instalments. Next takes one item from pos_
 * and adds its cost to running totals, which Look hands to the reader's Spend once enough items or
 * text have gathered. The remainder is charged only by the call that returns false, so callers
 * read to the end.
 */
#include "QarnOrvante/archive/statement_list.h"

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/formula/statement_text.h"

namespace orvante {

clsStatementList::clsStatementList(const clsString& list, clsArchivio* reader, long long keptPerItem,
                                   enCut cut)
    : list_(list), reader_(reader), keptPerItem_(keptPerItem), cut_(cut) {}

void clsStatementList::Look() {
  // The totals are cleared before Spend, which may throw, so the same bytes are not charged twice.
  const long long due = dueBytes_;
  dueBytes_ = 0;
  textSinceLook_ = 0;
  itemsSinceLook_ = 0;
  if (reader_) reader_->Spend(0, due);
}

bool clsStatementList::Next(clsString& item) {
  if (!looked_) {
    looked_ = true;
    Look();
  }
  const int from = pos_;
  bool more = pos_ >= 0;
  if (cut_ == enCut::kCommasOutsideParentheses)
    more = NextOutsideParentheses(item);
  else if (more && cut_ == enCut::kCommas)
    item = list_.GetToken(',', pos_, /*honourQuotes=*/true);
  else if (more)
    item = list_.GetToken(' ', pos_, /*honourQuotes=*/false);
  if (!more) {
    if (dueBytes_ > 0) Look();
    return false;
  }
  ++count_;
  dueBytes_ += static_cast<long long>(sizeof(clsString)) + item.Length() + keptPerItem_;
  textSinceLook_ += (pos_ < 0 ? list_.Length() : pos_) - from;
  if (++itemsSinceLook_ >= kItemsPerLook || textSinceLook_ >= kStatementReadSlice) Look();
  return true;
}

void clsBudgetSteps::Look() {
  if (reader_) reader_->Spend(0, 0);
}

bool clsStatementList::NextOutsideParentheses(clsString& item) {
  const int length = list_.Length();
  if (pos_ < 0 || (pos_ == 0 && length == 0)) {
    pos_ = -1;
    return false;
  }
  const char* data = list_.Data();
  char quote = 0;
  int depth = 0;
  int at = pos_;
  for (; at < length; ++at) {
    const char c = data[at];
    if (quote) {
      // A doubled quote closes the stretch and at once reopens it, so it needs no case of its own.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0) {
      break;
    }
  }
  // In "a=f(1,2),b=3" the comma at 5 is at depth 1 and passed over; the cut falls at 8, the next
  // item starts at 9.
  item.Assign(at - pos_, data + pos_);
  // A comma at the very end leaves one empty item to read.
  pos_ = at < length ? at + 1 : -1;
  return true;
}

}  // namespace orvante
