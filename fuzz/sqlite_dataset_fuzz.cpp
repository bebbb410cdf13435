// Opens arbitrary bytes as a SQLite database through the dataset: whatever
// tables, declared types and values the file holds, describing, reading,
// showing and writing back its first table's rows must end in a value or an
// EDatabaseError / EConvertError, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "platform/db/sqlite_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(qarnfuzz::InputPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    vcl::TSQLiteQuery tables(nullptr);
    tables.SetDatabaseName(qarnfuzz::InputPath().c_str());
    tables.SQL()->SetText("select name from sqlite_master where type = 'table' order by name limit 1");
    tables.Open();
    if (tables.IsEmpty()) return 0;
    // The file's own table name, quoted: the fuzzer decides what it is.
    std::string name = tables.Fields(0)->AsString().str(), quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    vcl::TSQLiteQuery rows(nullptr);
    rows.SetDatabaseName(qarnfuzz::InputPath().c_str());
    rows.SQL()->SetText(vcl::AnsiString("select * from " + quoted + "\" limit 50"));
    rows.Open();
    for (rows.First(); !rows.Eof(); rows.Next())
      for (int i = 0; i < rows.FieldCount(); ++i) {
        vcl::TField* field = rows.Fields(i);
        field->DisplayText();
        field->IsNull();
      }
    // Each value written back as the text it shows.
    if (rows.CanModify() && !rows.IsEmpty()) {
      rows.First();
      rows.Edit();
      for (int i = 0; i < rows.FieldCount(); ++i)
        if (!rows.Fields(i)->ReadOnly()) rows.Fields(i)->SetText(rows.Fields(i)->Text());
      rows.Post();
    }
  } catch (const vcl::Exception&) {
  }
  return 0;
}
