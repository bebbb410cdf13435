// The archive's ODBC links: one connection per ZSYSODBC row, kept by name.

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

// Opens a link for each usable row of ZSYSODBC and routes the selects and statements of linked
// tables to those links. LinkODBC makes a link with the installed factory and keeps it in
// odbcLinks_ under the row's Name. SelectLinkedRows and PassToLink look it up by that name through
// FindODBC, so LinkODBC has to run before them. The factory is shared by the whole process and
// starts null, in which case no new link is made. The last two functions recognise and blank the
// password column in rows.
std::atomic<tOdbcLinkFactory> linkFactory{nullptr};

}  // namespace

void SetOdbcLinkFactory(tOdbcLinkFactory factory) { linkFactory.store(factory); }

tOdbcLinkFactory GetOdbcLinkFactory() { return linkFactory.load(); }

bool clsArchivio::LinkODBC() {
  // Links made before are closed but kept, under keys no row can ask for by
  // accident: callers may still hold them.
  for (int i = 0; i < odbcLinks_.Count(); ++i) {
    clsOdbcLink* link = odbcLinks_.GetItem(i);
    if (!link) continue;
    link->CloseLink();
    clsString key("BAD_DB_");
    clsString number;
    key.Append(number.SetInt(i));
    // The index keeps retired keys apart and frees the old name for a new link: entry 2 becomes
    // "BAD_DB_2".
    odbcLinks_.SetKey(i, qarnbase::clsVariantString(key));
  }
  clsRowSet* table = FindRowSet("ZSYSODBC");
  if (table) {
    // The rows in Name order (letter case ignored, stable for equal names).
    const int nameColumn = table->GetFieldIndex("Name");
    std::vector<int> rows;
    for (int row = 0; row < table->GetRowCount(); ++row)
      if (table->GetRow(row) && !table->GetDeleted(row) && !table->IsTransient(row)) rows.push_back(row);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
      return table->GetTextField(nameColumn, a).Compare(table->GetTextField(nameColumn, b)) < 0;
    });
    const tOdbcLinkFactory factory = GetOdbcLinkFactory();
    for (int row : rows) {
      // Cleared before the attempt, so a row that fails at any step below does not keep the 1 of
      // an earlier run.
      table->SetIntField("Status", 0, row);
      SetModified();
      auto text = [&](const char* field) { return table->GetTextField(field, row); };
      // The unique_ptr owns the link until the list has taken it, so each continue below also
      // destroys it.
      std::unique_ptr<clsOdbcLink> link(factory ? factory() : nullptr);
      if (!link || !link->OpenLink(text("Driver"), text("Server"), text("Options"), text("DSN"), text("User"),
                                   text("Password"), text("Database")))
        continue;
      if (odbcLinks_.Add(text("Name"), link.get()) < 0) continue;
      // Released only after Add has accepted the link; releasing earlier would leak a refused one.
      link.release();
      table->SetIntField("Status", 1, row);
    }
  }
  return odbcLinks_.Count() > 0;
}

clsOdbcLink* clsArchivio::FindODBC(const clsString& name) {
  // Newest first: a live link wins over a retired one whose "BAD_DB_<i>" key
  // happens to equal a row's Name.
  for (int i = odbcLinks_.Count() - 1; i >= 0; --i)
    if (odbcLinks_.GetItem(i) && odbcLinks_.GetKeyText(i).Compare(name) == 0) return odbcLinks_.GetItem(i);
  return nullptr;
}

clsString LinkedSelectStatement(const clsRowSet& table, const clsString& queryText, const clsString& where) {
  const clsTableInfo& info = table.GetTableInfo();
  // The where text is ignored on this path, since queryText is sent whole.
  if (info.OriginalQuery) return queryText;
  clsString statement("select ");
  statement.Append(table.GetFields());
  statement.Append(" from ");
  statement.Append(info.TableName);
  // With fields "Id,Name", table T and where "Id=3" the result is "select Id,Name from T where
  // Id=3".
  if (!where.IsEmpty()) {
    statement.Append(" where ");
    statement.Append(where);
  }
  return statement;
}

bool SelectLinkedRows(clsArchivio& archive, const clsRowSet& table, const qarnbase::clsStrings& resultFields,
                      const clsString& queryText, const clsString& where,
                      const std::function<void(const qarnbase::clsCStrings&)>& onRow) {
  clsOdbcLink* link = archive.FindODBC(table.GetTableInfo().ExternalDB);
  if (!link) return false;
  // Result field i reads the link column that sits where the field sits in
  // the linked table, which is the order the generated statement asks for.
  const int count = std::min(resultFields.Count(), table.GetColCount());
  std::vector<int> positions(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const clsString* name = resultFields.GetItem(i);
    // Resolved once, before any row is fetched. For table fields A,B,C and result fields C,A the
    // positions are 2,0.
    positions[static_cast<size_t>(i)] = name ? table.GetFieldIndex(*name) : -1;
  }
  qarnbase::clsCStrings values;
  return link->SelectRows(LinkedSelectStatement(table, queryText, where),
                          [&](const qarnbase::clsCStrings& row) {
                            // One buffer serves all rows, so onRow must copy whatever it needs
                            // after it returns.
                            values.Clear();
                            for (int position : positions) {
                              const clsString* value = position >= 0 ? row.GetItem(position) : nullptr;
                              // An empty text stands in for a missing column, so that value i
                              // still belongs to result field i.
                              values.AddCopy(value ? *value : clsString());
                            }
                            onRow(values);
                          });
}

long long PassToLink(clsArchivio& archive, const clsString& linkName, const clsString& statement) {
  clsOdbcLink* link = archive.FindODBC(linkName);
  return link ? link->ExecuteRows(statement) : kOdbcFailed;
}

bool IsOdbcPasswordColumn(const clsRowSet& set, int column) {
  if (column < 0 || column >= set.GetColCount()) return false;
  const clsRowSet* root = set.GetRoot();
  // The column is followed to the root set, so a select that shows Password at another position is
  // still recognised.
  const clsString name = root->GetFieldName(set.GetRootColumn(column));
  if (root->GetName().Compare("ZSYSODBC") == 0 && name.Compare("Password") == 0) return true;
  return name.Compare("ZSYSODBC.Password") == 0;
}

int BlankOdbcPasswords(const clsRowSet& set, clsRow& row) {
  int blanked = 0;
  for (int column = 0; column < set.GetColCount(); ++column) {
    clsFieldView view;
    // A password column that the row cannot give a view of is neither written nor counted.
    if (!IsOdbcPasswordColumn(set, column) || !row.ViewField(column, view)) continue;
    row.SetField(column, clsString(), 0);
    ++blanked;
  }
  return blanked;
}

}  // namespace orvante
