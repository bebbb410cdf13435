// Reading the release list: the section's entry, the setup's file name and
// the digest check.
#include "framework/release_list.h"

#include <cctype>

using qarnbase::clsString;
using qarnbase::clsStrings;

bool FindReleaseEntry(const clsStrings& lines, const clsString& section, tagReleaseEntry& entry) {
  entry = tagReleaseEntry();
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines.GetString(i).Compare(section) != 0) continue;
    // A section on the last line makes this index equal Count(), one past the end; the empty entry
    // then depends on GetString giving an empty string there.
    clsString next = lines.GetString(i + 1);
    int position = 0;
    // The second call goes on from where position was left. Empty fields are kept, so a line
    // starting with TAB gives an empty address and its digest still lands in digest.
    entry.address = next.GetToken('\t', position, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
    entry.digest = next.GetToken('\t', position, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
    return true;
  }
  return false;
}

clsString SetupFileName(const clsString& address) {
  clsString name = address.ExtractFileName(/*keepExtension=*/true, /*keepFolder=*/false);
  if (name.IsEmpty() || name.Compare(".") == 0 || name.Compare("..") == 0) return clsString();
  return name;
}

bool DigestMatches(const clsString& data, const clsString& digest) {
  // The length is settled first, so the loop may index 0 to 31 freely.
  if (digest.Length() != 32) return false;
  for (int i = 0; i < 32; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(digest[i]))) return false;
  return data.MD5().Compare(digest) == 0;
}
