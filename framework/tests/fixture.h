// What the application's tests share: the temporary folder and environment,
// and a test's own settings and temporary folders with the scripted dialogs
// emptied around it. (The files that draw forms without a display include
// platform/vcl/tests/fixture.h too.)
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "platform/vcl/dialogs.h"

namespace qarnapp::test {

using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::ScopedEnv;
using qarnbase::test::TempDir;

// A test whose settings (XDG_CONFIG_HOME) and temporary files (TMPDIR) stay
// in a folder of its own, and whose dialog answers never reach the next one.
class PrivateFolders : public ::testing::Test {
 protected:
  explicit PrivateFolders(const std::string& prefix) : dir{prefix} { vcl::ScriptedDialogs().Clear(); }
  ~PrivateFolders() override { vcl::ScriptedDialogs().Clear(); }

  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path("config")};
  ScopedEnv temp{"TMPDIR", dir.String()};
};

}  // namespace qarnapp::test
