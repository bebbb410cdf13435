// Importing the rows of tables from another archive, with their keys
// renumbered and the links between them kept.
#include <string>
#include <unordered_map>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

namespace orvante {

namespace {

// The field names of an open query joined by commas; empty for an index
// that names no result.
clsString FieldList(const clsArchivio& archive, int query) {
  const clsRowSet* rs = archive.GetQuery(query);
  return rs ? rs->GetFields() : clsString();
}

// The id map's key: the key field's name (letter case ignored, like every
// field name), a tab and the old key.
std::string IdKey(const clsString& field, int key) {
  clsString text = field.Upper();
  text.Append('\t');
  clsString number;
  text.Append(number.SetInt(key));
  return std::string(text.c_str(), static_cast<size_t>(text.Length()));
}

}  // namespace

int clsArchivio::ImportArchive(clsArchivio* source, const qarnbase::clsCStrings& entries) {
  if (!source) return 0;
  std::vector<clsString> keyFields;
  // Old key of a copied table's row to its key here; the first record of a
  // key wins.
  std::unordered_map<std::string, int> ids;
  for (int e = 0; e < entries.Count(); ++e) {
    const clsString entry = entries.GetValue(e);
    int pos = 0;
    const clsString table = entry.GetToken(',', pos);
    const clsString key = entry.GetToken(',', pos);
    const clsString unique = entry.GetToken(',', pos);
    keyFields.push_back(key);

    const int target = SqlQuery("select * from " + table, 0, clsString());
    const clsString fields = FieldList(*this, target);
    const int from = source->SqlQuery("select " + fields + " from " + table, 0, clsString());
    if (target >= 0 && from >= 0 && !fields.IsEmpty() && FieldList(*source, from).Compare(fields) == 0) {
      const qarnbase::clsCStrings names(fields, ',');
      for (; !source->SqlEof(from); source->SqlNext(from)) {
        const int old = source->SqlGetIntFieldByName(from, key, -1);
        int fresh = 0;
        if (!unique.IsEmpty()) {
          const clsString value = source->SqlGetTextFieldByName(from, unique, -1).Quote('\'');
          fresh = QueryInt("select " + key + " from " + table + " where " + unique + "=" + value, 0,
                           /*store=*/false);
        }
        if (fresh <= 0 && SqlNewDataRow(target, /*transient=*/false) >= 0) {
          fresh = SqlGetIntFieldByName(target, key, -1);
          for (int f = 0; f < names.Count(); ++f)
            SqlSetTextFieldByName(target, names.GetValue(f),
                                  source->SqlGetTextFieldByName(from, names.GetValue(f), -1), -1);
          SqlSetIntFieldByName(target, key, fresh, -1);
          // Links to rows of tables copied before: their old keys become
          // the keys those rows were given here.
          for (const clsString& link : keyFields) {
            if (link.Compare(key) == 0) continue;
            const auto found = ids.find(IdKey(link, SqlGetIntFieldByName(target, link, -1)));
            if (found != ids.end()) SqlSetIntFieldByName(target, link, found->second, -1);
          }
        }
        ids.try_emplace(IdKey(key, old), fresh);
      }
    }
    SqlClose(target);
    source->SqlClose(from);
  }
  return 1;
}

}  // namespace orvante
