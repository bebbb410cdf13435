// Parses arbitrary bytes as a link specification (stored with a table, so
// outside data) and loads it against a small archive: never a crash, and
// every query a load opens is closed again.
#include <cstddef>
#include <cstdint>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/linked_field.h"
#include "QarnOrvante/archive/row_set.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

// Folders(Code, Name, Parent) and Detail(Code) with one row each.
clsArchivio& Archive() {
  static clsArchivio* archive = [] {
    auto* a = new clsArchivio;
    a->Clear();
    for (const char* def : {"Folders|Code,Name,Parent|LTL", "Detail|Code,Note|TT"}) {
      const clsString text(def);
      int pos = 0;
      const clsString name = text.GetToken('|', pos);
      const clsString fields = text.GetToken('|', pos);
      const clsString types = text.GetToken('|', pos);
      auto* rs = new clsRowSet(a);
      rs->GetTableInfo() = clsTableInfo(rs, name.c_str(), fields.c_str(), types.c_str());
      a->RegisterRowSet(name, rs, 0);
      const int row = rs->NewDataRow(false);
      rs->SetTextField(0, clsString("1' or 'x'='x"), row);
      rs->SetTextField(1, clsString("#Code#"), row);
    }
    return a;
  }();
  return *archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clsArchivio& archive = Archive();
  clsRowSet* detail = archive.FindRowSet("Detail");
  clsString spec;
  spec.SetBytes(data, static_cast<int>(size));
  const int open = archive.GetRowSetCount();
  clsLinkedField link(detail, spec);
  const clsString sql = link.QueryText(0);
  if (!sql.IsEmpty() && !sql.StartsWith(clsString("select "))) __builtin_trap();
  link.Reload(0);
  link.GetValue(clsString("1"));
  link.GetKey(clsString("x"));
  link.Reload(-2);
  if (archive.GetRowSetCount() != open) __builtin_trap();
  return 0;
}
