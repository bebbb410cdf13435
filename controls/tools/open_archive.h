// Opening the archive file a program edits and saves back (orvogrid,
// orvanteform, orvantesheet).
#pragma once

#include <cstdio>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "platform/text/text.h"

// Connects archive to the file at path (an argument, UTF-8). A missing file
// gives a new, empty archive that the first save creates. False, with the
// reason on standard error, when the file is no archive or is damaged: a
// damaged archive loads only in part, and the program's save would write
// that part over the whole file.
inline bool OpenArchiveToEdit(TOrvanteArchive& archive, const char* path, const char* program) {
  archive.SetArchive(vcl::AnsiString(qarntext::Utf8ToCp1252(path)));
  archive.SetConnected(true);
  const orvante::clsArchivio* engine = archive.Engine();
  if (archive.Connected() && engine && !engine->IsCorrupted()) return true;
  std::string reason;
  if (engine && engine->GetLoadDamage().Found()) {
    const qarnbase::clsString& why = engine->GetLoadDamage().Reason();
    reason = qarntext::Cp1252ToUtf8(std::string(why.c_str(), why.Length()));
  }
  std::fprintf(stderr, "%s: %s does not open as a whole archive%s%s; it is left as it is\n", program, path,
               reason.empty() ? "" : ": ", reason.c_str());
  archive.SetConnected(false);
  return false;
}
