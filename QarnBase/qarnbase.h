// The base library: the string, containers, values, files, compressed blocks,
// text formats, threads and locks. Including this header brings in all of it.
#pragma once

#include "QarnBase/string.h"
