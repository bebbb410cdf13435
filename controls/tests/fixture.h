// Shared test fixtures of the data-aware controls: an archive in a private
// folder with two small tables, and a recorder that subscribes to a hub and
// logs what it receives.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "controls/orvante_data_set.h"
#include "controls/orvante_data_source.h"
#include "platform/vcl/controls.h"

namespace qarntest {

using qarnbase::clsString;

inline std::string S(const clsString& s) { return std::string(s.c_str(), s.Length()); }

// One received notification, with the sender's name for readable tables.
struct Seen {
  std::string who;     // the receiver
  std::string sender;  // Name of the record's sender
  int kind;
  int row;
  bool operator==(const Seen&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.who << " <- " << s.sender << " " << s.kind << " row " << s.row << "}";
}

// A window control that logs every notification it receives into a shared
// log; subscribe it to a hub with Listen.
class Recorder : public vcl::TWinControl {
 public:
  Recorder(const char* name, std::vector<Seen>* log) : vcl::TWinControl(nullptr), log_(log) { SetName(name); }
  void Listen(clsComponentNotify* hub) { hub->AddClient(this, 0xFFFF); }
  void Dispatch(void* message) override {
    auto* m = static_cast<vcl::TMessage*>(message);
    if (m->Msg != kNotifyMessage) return vcl::TWinControl::Dispatch(message);
    const auto* n = reinterpret_cast<const clsNotifyMessage*>(m->LParam);
    log_->push_back({Name().c_str(), n->Sender ? n->Sender->Name().c_str() : "", n->Kind, n->Row});
  }

 private:
  std::vector<Seen>* log_;
};

// An archive file in a private folder with People (id auto, name, city,
// idTeam) of three rows and Teams (idTeam, title) of two.
struct ArchiveFixture : testing::Test {
  ArchiveFixture() {
    archive.SetArchive(vcl::AnsiString(dir.LibPath("people.qrn").c_str()));
    archive.SetBlobFolder(vcl::AnsiString(dir.LibPath("").c_str()));
    // The engine's log goes into the test's folder, not the working one.
    archive.Engine()->SetLogFolder(clsString(dir.String().c_str()));
    archive.SetConnected(true);
    EXPECT_TRUE(archive.Connected());
    EXPECT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "People", "id,name,city,idTeam", "LTTL")));
    EXPECT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Teams", "idTeam,title", "LT")));
    for (const char* sql : {"insert into People (id,name,city,idTeam) values (1,'anna','Roma',1)",
                            "insert into People (id,name,city,idTeam) values (2,'bruno','Pisa',2)",
                            "insert into People (id,name,city,idTeam) values (3,'carla','Bari',1)",
                            "insert into Teams (idTeam,title) values (1,'red')",
                            "insert into Teams (idTeam,title) values (2,'blue')"})
      EXPECT_EQ(archive.SqlExecute(sql), 1) << sql;
    EXPECT_TRUE(archive.Save(false));
  }
  qarnbase::test::TempDir dir;
  TOrvanteArchive archive{nullptr};
};

// An archive in a private folder and a data set on it through a source, for
// the tests that build a form over them: OpenArchive names the file, Bind
// gives the data set its query once the tables are filled.
struct BoundArchive {
  void OpenArchive(const char* file) {
    archive.SetArchive(vcl::AnsiString(dir.LibPath(file).c_str()));
    archive.SetConnected(true);
  }
  void Bind(const char* sql) {
    ds.SetSql(sql);
    ds.SetOrvanteArchive(&archive);
    src.SetOrvanteDataSet(&ds);
  }
  qarnbase::test::TempDir dir;
  TOrvanteArchive archive{nullptr};
  TOrvanteDataSet ds{nullptr};
  TOrvanteDataSource src{nullptr};
};

}  // namespace qarntest
