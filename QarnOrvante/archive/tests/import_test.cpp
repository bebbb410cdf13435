// Importing tables from another archive with their keys renumbered.
#include <gtest/gtest.h>

#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/record/tests/temp_file.h"

namespace {

using qarnbase::clsCStrings;
using qarnbase::clsString;

clsCStrings Entries(const char* text) { return clsCStrings(clsString(text), '|'); }

struct Import : ::testing::Test {
  Import() {
    source.Table("customers", "idCustomer,Code,Name", "LTT",
                 {{"1", "A", "Ann"}, {"2", "O'Brien", "Bob"}, {"3", "C", "Cy"}});
    source.Table("orders", "idOrder,idCustomer,Item", "LLT",
                 {{"1", "1", "x"}, {"2", "2", "y"}, {"3", "3", "z"}});
    source.Table("notes", "a", "T", {{"n"}});
    // Here Bob already exists under key 10; new keys continue from there.
    dest.Table("customers", "idCustomer,Code,Name", "LTT", {{"10", "O'Brien", "Bobby"}})->SetAutoInc(0, 10);
    dest.Table("orders", "idOrder,idCustomer,Item", "LLT")->SetAutoInc(0, 100);
    dest.Table("notes", "a,b", "TT");
  }
  std::string Rows(const char* table) {
    return S(dest.Select(("select * from " + std::string(table)).c_str(), 0)) + "|" +
           S(dest.Select(("select * from " + std::string(table)).c_str(), 1)) + "|" +
           S(dest.Select(("select * from " + std::string(table)).c_str(), 2));
  }
  SqlFixture source;
  SqlFixture dest;
};

TEST_F(Import, KeysAreRenumberedAndLinksFollowThem) {
  EXPECT_EQ(dest.archive.ImportArchive(&source.archive,
                                       Entries("customers,idCustomer,Code|orders,idOrder|notes,a")),
            1);
  // Bob is linked to through his Code, not copied; Ann and Cy get new keys.
  EXPECT_EQ(Rows("customers"), "10,11,12|O'Brien,A,C|Bobby,Ann,Cy");
  // Each order points at the new key of its customer.
  EXPECT_EQ(Rows("orders"), "101,102,103|11,10,12|x,y,z");
  // The source's notes lack the field b: skipped.
  EXPECT_EQ(Rows("notes"), "||");
}

TEST_F(Import, LinksAreTranslatedOnlyToTablesImportedBefore) {
  EXPECT_EQ(dest.archive.ImportArchive(&source.archive, Entries("orders,idOrder|customers,idCustomer")), 1);
  EXPECT_EQ(Rows("orders"), "101,102,103|1,2,3|x,y,z");
  EXPECT_EQ(Rows("customers"), "10,11,12,13|O'Brien,A,O'Brien,C|Bobby,Ann,Bob,Cy");
}

TEST_F(Import, NothingToImport) {
  EXPECT_EQ(dest.archive.ImportArchive(nullptr, Entries("customers,idCustomer")), 0);
  EXPECT_EQ(dest.archive.ImportArchive(&source.archive, clsCStrings()), 1);
  EXPECT_EQ(dest.archive.ImportArchive(&source.archive, Entries("ghost,id")), 1);
  EXPECT_EQ(Rows("customers"), "10|O'Brien|Bobby");
}

}  // namespace
