// TOrvanteClient::Stress: a load test a client runs against its archive,
// through the component's own operations (so, with a server, one request
// each).
#include <exception>
#include <random>

#include "QarnOrvante/record/table_info.h"
#include "remote/orvante_client.h"

namespace qsockets {

namespace {

// A non-negative pseudo-random integer; each thread draws from its own
// generator, so clients stressing one server at once differ.
int Random() {
  thread_local std::minstd_rand generator{std::random_device{}()};
  return static_cast<int>(generator() & 0x7FFFFFFF);
}

// random modulo m; 0 without drawing when m is 0.
int RandomBelow(int m) { return m > 0 ? Random() % m : 0; }

}  // namespace

bool TOrvanteClient::Stress(int cycles, int /*unused*/, int rows) {
  bool result = true;
  qarnbase::clsStrings created;
  try {
    const int run = Random() % 1000000000;
    // Create phase: scratch tables, random inserts, reads and deletes.
    for (int i = 0; i < cycles; ++i) {
      const int n = RandomBelow(rows) + 1;
      clsString name;
      name.Append(static_cast<char>('A' + Random() % 26));
      name = name + RandomBelow(n) + "_" + i + "_DUMMY_STRESS_" + run;
      const orvante::clsTableInfo description(/*owner=*/nullptr, name.c_str(), "idTest,Testo,Numero", "LTD",
                                              "idTest", "Testo", clsString(), 0, /*widths=*/nullptr,
                                              /*folderId=*/6,
                                              /*autoIncIndex=*/0, /*autoIncValue=*/0);
      if (CreateTable(description)) {
        int inserted = 0;
        created.Add(name);
        for (int k = 0; k < n; ++k) {
          if (Random() % 10 >= 8) {
            const int q = SqlQuery("select * from " + name, clsString());
            if (q >= 0) SqlDeleteRow(q, RandomBelow(inserted));
            SqlClose(q);
          } else {
            const int a = RandomBelow(n), b = RandomBelow(n);
            clsString value;
            value.SetDouble(a / (b + 0.1), -1, /*decimalComma=*/false, /*groupThousands=*/false);
            clsString number;
            number.SetInt(RandomBelow(n) + k, 10, 0, /*letters=*/false);
            SqlExecute("insert into " + name + "(Testo,Numero) values(" + number.Quote('\'') + "," + value +
                       ")");
            ++inserted;
          }
          if (OnStress) OnStress(this, i, cycles, k, n);
        }
      }
      // Now and then one table of this run goes again.
      if (Random() % 10 <= 2) {
        const int j = RandomBelow(created.Count());
        RemoveTable(created.Count() > 0 ? created.GetString(j) : clsString(), /*currentSessionOnly=*/false);
        if (created.Count() > 0) created.RemoveAt(j, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
      }
    }
    // Drop phase: nothing of this run stays.
    for (int i = 0; i < created.Count(); ++i) RemoveTable(created.GetString(i), /*currentSessionOnly=*/false);
    created.Clear(true);
    // Read phase: every table of the archive, row by row.
    for (int p = 0; p < rows && result; ++p) {
      qarnbase::clsStrings tables;
      ListTables(tables, -1, /*skipCorrupted=*/false, /*subfolders=*/true);
      const int m = tables.Count();
      for (int r = 0; r < m; ++r) {
        const int q = SqlQuery("select * from " + tables.GetString(r), clsString());
        if (q < 0) {
          // Another client may have dropped its scratch table since the
          // list was made: only a table that is still there and cannot be
          // read is a failure.
          if (GetTableId(tables.GetString(r)) == 0) continue;
          result = false;
          break;
        }
        const int count = SqlGetRowCount(q);
        for (int c = 0; c < count; ++c) {
          if (OnStress) OnStress(this, p, rows, r, m);
          SqlNext(q);
        }
        SqlClose(q);
      }
    }
  } catch (const std::exception&) {
    result = false;
  }
  return result;
}

}  // namespace qsockets
