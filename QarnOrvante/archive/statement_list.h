// clsStatementList: the items of a list that a statement's text carries (a
// select's fields, an update's assignments, an ordering, an insert's names
// and values), read one at a time under the statement's budget.
#pragma once

#include "QarnBase/string.h"

namespace orvante {

using qarnbase::clsString;

class clsArchivio;

// A list (or a from clause's joins, read as words) is read under the caller's lock, as the rows are, and may
// hold millions of items (32 MiB of "id,id,..."), each of which its statement keeps somewhere: a result's
// column, a formula, a key of the ordering. Read whole it took a minute of work and gigabytes before the
// budget was looked at. Here the reader's budget is looked at before the first item, after every
// kStatementReadSlice bytes of text and after every kItemsPerLook items, and charged there with the bytes the
// items are kept in (their text, a string, and keptPerItem more): a list that would take more than the
// statement's bytes stops it with the budget's reason, and its steps are as short as a row's.
class clsStatementList {
 public:
  enum class enCut {
    // At commas outside quotes, as clsString::GetToken honouring quotes
    // cuts (an empty list is one empty item; a comma at the end adds none).
    kCommas,
    // At commas outside quotes and parentheses, so that a formula's
    // arguments stay with it (an empty list has no item; a comma at the
    // end adds an empty one).
    kCommasOutsideParentheses,
    // At every blank, quotes not honoured, as clsCStrings cuts words.
    kBlanks,
  };
  // list is read in place and must outlive the reader; reader may be null
  // (no budget).
  clsStatementList(const clsString& list, clsArchivio* reader, long long keptPerItem,
                   enCut cut = enCut::kCommas);
  clsStatementList(const clsStatementList&) = delete;
  clsStatementList& operator=(const clsStatementList&) = delete;

  // The next item, untrimmed; false after the last (the budget charged
  // with what was still due).
  bool Next(clsString& item);
  // The items read so far.
  long long Count() const { return count_; }

  // An item may cost a handful of allocations (a result's column takes
  // five): between two looks a list makes no more than a row loop does.
  static constexpr int kItemsPerLook = 1024;

 private:
  // Charges what is due and looks at the budget (which may throw).
  void Look();
  bool NextOutsideParentheses(clsString& item);

  const clsString& list_;
  clsArchivio* reader_;
  const long long keptPerItem_;
  const enCut cut_;
  int pos_ = 0;  // where the next item starts; -1 after the last
  long long count_ = 0;
  long long dueBytes_ = 0;  // charged at the next look
  int textSinceLook_ = 0;
  int itemsSinceLook_ = 0;
  bool looked_ = false;
};

// Steps of a statement's work under the caller's lock (items of a list,
// keys compared, rows copied): the budget is looked at once the steps added
// since the last look reach every. reader may be null (no budget).
class clsBudgetSteps {
 public:
  clsBudgetSteps(clsArchivio* reader, long long every) : reader_(reader), every_(every) {}
  // weight steps more: a comparison may count each key it may compare.
  void Add(long long weight = 1) {
    if ((steps_ += weight) < every_) return;
    steps_ = 0;
    Look();
  }

 private:
  void Look();
  clsArchivio* reader_;
  const long long every_;
  long long steps_ = 0;
};

}  // namespace orvante
