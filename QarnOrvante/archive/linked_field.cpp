// clsLinkedField: parsing a link specification and loading its pairs.
#include "QarnOrvante/archive/linked_field.h"

#include "QarnBase/check.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sql_row_set.h"

namespace orvante {

namespace {

// The text from pos up to the next c (the rest when there is none); pos
// moves past c, or to the end.
clsString Cut(const clsString& text, int& pos, char c) {
  const int at = text.Find(c, pos);
  const int end = at < 0 ? text.Length() : at;
  clsString piece = text.Mid(pos, end - pos);
  pos = at < 0 ? text.Length() : at + 1;
  return piece;
}

}  // namespace

clsLinkedField::clsLinkedField(clsRowSet* owner, const clsString& specification) : owner_(owner) {
  int pos = 0;
  name_ = Cut(specification, pos, '=');
  // The length test comes first because a specification that is only a name, or ends at "=",
  // leaves pos at the end, where there is no character to read.
  if (pos < specification.Length() && specification[pos] == '|') {
    isInline_ = true;
    inline_ = specification.Mid(pos + 1);
    return;
  }
  // With idParent=ZSYSFOLDERS.Code?Parent=#Code#:Name, table_ becomes ZSYSFOLDERS, keyField_ Code,
  // filter_ Parent=#Code# and displayField_ Name. The first colon after the table ends the filter,
  // so a filter cannot contain one itself.
  table_ = Cut(specification, pos, '.');
  const clsString keyAndFilter = Cut(specification, pos, ':');
  keyField_ = keyAndFilter.BeforeFirst('?');
  filter_ = keyAndFilter.AfterFirst('?', /*emptyIfAbsent=*/true);
  displayField_ = Cut(specification, pos, ',');
}

void clsLinkedField::CheckInvariants(const clsRowSet* owner) const {
  if constexpr (!qarnbase::kChecksOn) return;
  QARN_DCHECK(owner_ == owner);
  QARN_DCHECK(!isInline_ ||
              (table_.IsEmpty() && keyField_.IsEmpty() && filter_.IsEmpty() && displayField_.IsEmpty()));
  // Tested one way only: a specification such as Protection=| is inline yet has no text. In the
  // same way a load that found no rows is loaded without pairs.
  QARN_DCHECK(isInline_ || inline_.IsEmpty());
  QARN_DCHECK(loaded_ || values_.Count() == 0);
}

void clsLinkedField::EnsureLoaded() {
  if (!loaded_) Reload(clsRowSet::kPastLast);
}

clsString clsLinkedField::GetValue(const clsString& key) {
  EnsureLoaded();
  return values_.GetValue(key);
}

clsString clsLinkedField::GetKey(const clsString& text) {
  EnsureLoaded();
  // Display texts need not be unique. The query form sorts by display text alone, so among equal
  // texts the database decides which key comes first.
  for (int i = 0; i < values_.Count(); ++i)
    if (values_.GetString(i).Compare(text) == 0) return values_.GetKeyText(i);
  return clsString();
}

clsString clsLinkedField::WhereText(int row) const {
  clsString where;
  int pos = 0;
  // Cut steps past each "#", so the pieces switch between literal and reference: Parent=#Code#
  // gives the literal Parent= and then the reference Code. If Code holds 12 in the row, the
  // reference adds 12 as a quoted literal.
  for (bool literal = true; pos >= 0 && pos < filter_.Length(); literal = !literal) {
    clsString piece = Cut(filter_, pos, '#');
    if (literal) {
      where.Append(piece);
      continue;
    }
    piece.Trim();
    // An empty reference, as in "##", ends the filter here; the text after it is dropped.
    if (piece.IsEmpty()) break;
    if (row == clsRowSet::kPastLast) {
      where.Append("=0");
    } else if (piece.FirstChar() == '@') {
      clsArchivio* archive = owner_ ? owner_->GetArchive() : nullptr;
      if (archive)
        where.Append(SqlQuote(archive->SolveText(piece, /*substitute=*/false, /*newState=*/false)));
    } else if (owner_) {
      where.Append(SqlQuote(owner_->GetTextField(piece, row, -1)));
    }
  }
  return where;
}

clsString clsLinkedField::QueryText(int row) const {
  clsArchivio* archive = owner_ ? owner_->GetArchive() : nullptr;
  if (isInline_ || !archive) return clsString();
  // Only names the archive knows reach the statement.
  const clsRowSet* table = archive->FindRowSetFor(table_);
  if (!table || !table->HasField(keyField_) || !table->HasField(displayField_)) return clsString();
  clsString sql("select ");
  sql.Append(keyField_);
  sql.Append(",");
  sql.Append(displayField_);
  sql.Append(" from ");
  sql.Append(table_);
  const clsString where = WhereText(row);
  if (!where.IsEmpty()) {
    sql.Append(" where ");
    sql.Append(where);
  }
  sql.Append(" order by ");
  sql.Append(displayField_);
  return sql;
}

int clsLinkedField::Reload(int row) {
  loaded_ = false;
  values_.Clear(true);
  if (isInline_) {
    int pos = 0;
    while (pos >= 0 && pos < inline_.Length()) {
      const clsString entry = Cut(inline_, pos, '|');
      int at = 0;
      const clsString key = entry.Between('\'', at);
      // The search for the colon starts behind the key's closing quote, so a colon inside the key
      // is not taken for the separator. A "|" inside quotes still splits the entry, since Cut
      // knows nothing of quotes.
      at = at >= 0 ? entry.Find(':', at) : -1;
      const clsString text = at >= 0 ? entry.Between('\'', at) : clsString();
      values_.AddValue(key, text);
    }
    loaded_ = true;
    return values_.Count();
  }
  const clsString sql = QueryText(row);
  clsArchivio* archive = owner_ ? owner_->GetArchive() : nullptr;
  if (sql.IsEmpty() || !archive) return 0;
  const int q = archive->SqlQuery(sql, 0, clsString());
  if (q < 0) return 0;
  for (; !archive->SqlEof(q); archive->SqlNext(q))
    values_.AddValue(archive->SqlGetTextFieldByName(q, keyField_, -1),
                     archive->SqlGetTextFieldByName(q, displayField_, -1));
  archive->SqlClose(q);
  // Set even when the query gave no rows, so an empty result is not queried again at every lookup.
  loaded_ = true;
  return values_.Count();
}

}  // namespace orvante
