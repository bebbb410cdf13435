// The release list a web site publishes for its programs' updates: lines of
// text in which "[<application>]" opens a section and the line after it
// gives the setup program's address and its MD5 digest, separated by TAB
// (further fields are not read).
//
// Pure functions; the list comes from the web and is not trusted.
#pragma once

#include "QarnBase/string.h"
#include "QarnBase/strings.h"

struct tagReleaseEntry {
  qarnbase::clsString address;  // the setup program's address
  qarnbase::clsString digest;   // its MD5 digest as the list gives it
};

// Finds the first line equal to section (letter case ignored) and reads the
// line after it. False when there is no such line; a section on the last
// line gives an empty entry (true).
bool FindReleaseEntry(const qarnbase::clsStrings& lines, const qarnbase::clsString& section,
                      tagReleaseEntry& entry);

// The name a downloaded setup program is stored under: the address's text
// behind its last "/", "\" or ":". Empty when that is no usable file name
// (empty, "." or "..").
qarnbase::clsString SetupFileName(const qarnbase::clsString& address);

// True when digest is 32 hexadecimal digits equal (letter case ignored) to
// the MD5 digest of data.
bool DigestMatches(const qarnbase::clsString& data, const qarnbase::clsString& digest);
