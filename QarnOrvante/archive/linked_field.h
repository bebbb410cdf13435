// clsLinkedField: turns the stored value of a field (a key) into a display
// text and back.
//
// A link specification names the field and either lists the pairs inline,
//   Protection=|'0':'locked'|'1':'unlocked'
// or names a table, its key field, an optional filter and its display field:
//   idParent=ZSYSFOLDERS.Code?Parent=#Code#:Name
// In the filter, the pieces between "#" alternate between literal text and
// references, each replaced by the text of that field in a row of the owner
// set ("@..." evaluates a formula instead).
//
// The pairs are loaded on the first lookup and by Reload. A query form loads
// through the archive's query facade; its statement is built only from names
// that exist in the archive (the table and both fields), and every value a
// reference brings in is spliced as a quoted SQL literal, so neither a
// specification nor a row's data can change what the statement does.
//
// The owner row set must outlive the linked field (row sets own theirs).
// Not thread-safe.
#pragma once

#include "QarnBase/string.h"
#include "QarnBase/strings.h"

namespace orvante {

using qarnbase::clsString;
using qarnbase::clsStrings;

class clsRowSet;

class clsLinkedField {
 public:
  // Parses the definition; nothing is loaded yet.
  clsLinkedField(clsRowSet* owner, const clsString& specification);
  clsLinkedField(const clsLinkedField&) = delete;
  clsLinkedField& operator=(const clsLinkedField&) = delete;

  // The display text stored under key (first match, letter case ignored);
  // empty when absent. Loads the pairs first (Reload(-2)) when needed.
  clsString GetValue(const clsString& key);
  // The key of the first pair whose display text equals text (letter case
  // ignored); empty when none. Loads first like GetValue.
  clsString GetKey(const clsString& text);
  // Clears and reloads the pairs, the filter's references read from row of
  // the owner set (-2: no row, each reference becomes "=0"). The number of
  // pairs. A query that cannot be built or opened leaves the list empty and
  // unloaded, so the next lookup tries again.
  int Reload(int row);
  // The statement a reload for row runs; empty for the inline form and when
  // the table or a field does not exist in the owner's archive.
  clsString QueryText(int row) const;

  // Checks (QARN_DCHECK) that the field points back at owner (the row set
  // whose lookups hold it), that it has one form (pairs inline, or a table
  // with its fields), and that pairs exist only once loaded.
  void CheckInvariants(const clsRowSet* owner) const;

  const clsString& GetName() const { return name_; }
  bool IsLoaded() const { return loaded_; }
  // The pairs, loaded first when needed: display texts under their keys,
  // in load order.
  const clsStrings& GetValues() {
    EnsureLoaded();
    return values_;
  }

 private:
  // Tests break the state on purpose to see the checks fire.
  friend struct clsLinkedFieldTestPeer;

  // The filter with its references replaced, for row.
  clsString WhereText(int row) const;
  void EnsureLoaded();

  clsRowSet* owner_;
  bool loaded_ = false;
  bool isInline_ = false;
  clsString name_;
  clsString table_;
  clsString keyField_;
  clsString filter_;
  clsString displayField_;
  clsString inline_;
  clsStrings values_;
};

}  // namespace orvante
