// Reads a workbook back with a real reader (Debian's Python with openpyxl): one line per
// filled cell of the active sheet, "A1 s \"text\"", "B2 n 1234.5" or
// "C3 d 2024-01-31T00:00:00", in row order; "error ..." when it cannot be read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> ReadXlsxCells(const std::string& path) {
  std::string command =
      "/usr/bin/python3 -c 'import json, sys, datetime, openpyxl\n"
      "try:\n"
      "  ws = openpyxl.load_workbook(sys.argv[1]).active\n"
      "except Exception as e:\n"
      "  print(\"error\", type(e).__name__); sys.exit()\n"
      "for row in ws.iter_rows():\n"
      "  for c in row:\n"
      "    v = c.value\n"
      "    if v is None: continue\n"
      "    if isinstance(v, datetime.datetime): print(c.coordinate, \"d\", v.isoformat())\n"
      "    elif isinstance(v, (int, float)): print(c.coordinate, \"n\", repr(float(v)))\n"
      "    else: print(c.coordinate, \"s\", json.dumps(v))\n"
      "' '" +
      path + "' 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"error popen"};
  // A cell may hold 32,767 characters: lines are gathered whole.
  std::string line;
  for (int c; (c = fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  pclose(pipe);
  return lines;
}
