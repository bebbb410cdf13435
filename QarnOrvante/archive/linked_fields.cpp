// Linked-field lookups of a row set, and master sources: a detail query
// reloaded for the current keys of its master queries.
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/linked_field.h"
#include "QarnOrvante/archive/row_set.h"

namespace orvante {

void clsRowSet::BuildLinkedFields() {
  // Cleared before the early return, so the old links go even when both definitions are empty.
  // Pointers obtained from FindLinkedField earlier must not be used after this.
  linkedFields_.Clear();
  if (ownLinkFields_.IsEmpty() && GetRoot()->info_.GetLinkFields().IsEmpty()) return;
  clsString text = GetLinkedFields();
  // The root's definitions come first and FindLinkedField returns the first match, so a root
  // definition wins over one of this set for the same field. When either text is empty, the added
  // comma yields an empty item, which the loop skips.
  text.Append(",");
  text.Append(ownLinkFields_);
  int pos = 0;
  while (pos >= 0) {
    const clsString item = text.GetToken(',', pos);
    if (!item.IsEmpty()) linkedFields_.Add(new clsLinkedField(this, item));
  }
  CheckInvariants();
}

clsString clsRowSet::GetLinkedFields() const { return GetRoot()->info_.GetLinkFields(); }

void clsRowSet::SetLinkedFields(const clsString& text) { GetRoot()->info_.SetLinkFields(text); }

// Replaces this set's own definitions instead of adding to them: after two calls only the second
// text counts, next to the root's definitions.
int clsRowSet::MergeLinkedFields(const clsString& text) {
  ownLinkFields_ = text;
  BuildLinkedFields();
  return 0;
}

clsLinkedField* clsRowSet::FindLinkedField(const clsString& field) const {
  for (int i = 0; i < linkedFields_.Count(); ++i)
    if (clsLinkedField* link = linkedFields_.GetItem(i); link && link->GetName().Compare(field) == 0)
      return link;
  return nullptr;
}

clsString clsRowSet::GetLinkedFieldValue(const clsString& field, const clsString& key) {
  clsLinkedField* link = FindLinkedField(field);
  return link ? link->GetValue(key) : clsString();
}

clsString clsRowSet::GetLinkedFieldKey(const clsString& field, const clsString& value) {
  clsLinkedField* link = FindLinkedField(field);
  return link ? link->GetKey(value) : clsString();
}

// Lookups reuse the loaded pairs and never follow the owner's current row, so a filter that
// depends on the row needs this call whenever the row changes.
int clsRowSet::ReloadLinkedField(const clsString& field, int row) {
  clsLinkedField* link = FindLinkedField(field);
  if (!link) return 0;
  const int pairs = link->Reload(row);
  link->CheckInvariants(this);
  return pairs;
}

int clsRowSet::GetLinkedFieldValues(const clsString& field, clsStrings& out) {
  out.Clear(true);
  if (clsLinkedField* link = FindLinkedField(field)) {
    const clsStrings& values = link->GetValues();
    for (int i = 0; i < values.Count(); ++i) out.AddValue(values.GetKeyText(i), values.GetString(i));
  }
  return out.Count();
}

int clsRowSet::AddMasterSource(const clsMaster& master) { return masters_.Add(new clsMaster(master)); }

// Adds one entry for each master, in masters_ order, with -1 for an empty position. out is not
// cleared first, so the result also counts what it held before.
int clsRowSet::GetMasterDestFields(clsCInts& out) const {
  for (int i = 0; i < masters_.Count(); ++i) {
    const clsMaster* master = masters_.GetItem(i);
    out.AddCopy(master ? GetFieldIndex(master->DetailField) : -1);
  }
  return out.Count();
}

// Builds a new statement from the parts of the given one, whose own where clause is not carried
// over; condition and the master terms take its place. For "select * from T where A=1 order by B",
// condition C=2 and a master with DetailField D and key 5, query_ becomes "select * from T where
// C=2 and D=5 order by B".
int clsRowSet::ReloadFromMasterSources(const clsString& statement, const clsString& condition) {
  // Emptied first so that an exit with -1 leaves no old condition behind; query_ keeps its old
  // text then.
  masterCondition_ = clsString();
  qarnbase::clsCStrings keywords;
  for (const char* keyword : {"select ", "where ", "order by "}) keywords.AddCopy(clsString(keyword));
  clsStrings clauses;
  if (statement.SplitByKeywords(keywords, clauses) == 0) return -1;
  clsString where = condition;
  for (int i = 0; i < masters_.Count(); ++i) {
    const clsMaster* master = masters_.GetItem(i);
    if (!master) continue;
    if (!HasField(master->DetailField)) return -1;
    const int value =
        archive_ ? archive_->SqlGetIntFieldByName(master->MasterQuery, master->MasterField, -1) : 0;
    clsString term = master->DetailField;
    term.Append("=");
    clsString number;
    term.Append(number.SetInt(value));
    if (!where.IsEmpty()) where.Append(" and ");
    where.Append(term);
  }
  masterCondition_ = where;
  clsString select = clauses.GetValue("select ");
  select.TrimRight();
  clsString sql;
  if (!select.IsEmpty()) {
    sql = "select ";
    sql.Append(select);
    if (!where.IsEmpty()) {
      sql.Append(" where ");
      sql.Append(where);
    }
    clsString order = clauses.GetValue("order by ");
    order.TrimRight();
    if (!order.IsEmpty()) {
      sql.Append(" order by ");
      sql.Append(order);
    }
  }
  query_ = sql;
  return Reload();
}

}  // namespace orvante
