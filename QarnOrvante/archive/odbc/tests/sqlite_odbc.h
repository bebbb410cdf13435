// The SQLite ODBC driver under a private driver list: the tests register it
// by name in a temporary odbcinst.ini and point unixODBC at it, so they need
// no system-wide registration and never read the user's data sources.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "QarnBase/tests/test_support.h"

#ifndef QARN_SQLITE_ODBC_DRIVER
#define QARN_SQLITE_ODBC_DRIVER ""
#endif

// The driver name the private list registers.
inline constexpr const char* kSqliteDriver = "QarnSQLite";

// Registers the driver once per process; false when the driver library was
// not found at configure time.
inline bool RegisterSqliteDriver() {
  if (std::string(QARN_SQLITE_ODBC_DRIVER).empty()) return false;
  static const bool registered = [] {
    static qarnbase::test::TempDir dir("odbcinst");
    std::ofstream(dir.Path("odbcinst.ini"))
        << "[" << kSqliteDriver << "]\nDriver=" << QARN_SQLITE_ODBC_DRIVER << "\n";
    std::ofstream(dir.Path("odbc.ini")) << "";
    ::setenv("ODBCSYSINI", dir.String().c_str(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    ::setenv("ODBCINI", dir.Path("odbc.ini").c_str(), 1);
    return true;
  }();
  return registered;
}
