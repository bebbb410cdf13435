// What the tests of the window layer and the libraries above it share: the
// headless backend for tests that read the windows, whatever display the
// machine has, and the private temporary folder.
#pragma once

#include <stdlib.h>

#include "platform/text/tests/fixture.h"

namespace vcl::test {

// The backend is chosen at its first use, after every static initialiser has
// run: a file that includes this header gets the headless one (an image
// surface per form) even where a display exists. 0 once it is set.
const int kHeadless = setenv("QARN_BACKEND", "headless", 1);

using qarntext::test::ScopedEnv;
using qarntext::test::TempDir;

}  // namespace vcl::test
