// The program's command line, as the Win32 program start hands it over.
//
// Thread-safe: it reads what the kernel keeps for the process.
#pragma once

#include <string>
#include <vector>

namespace win {

// The arguments the program was started with, its own path left out, each
// as library text (Windows-1252; characters it cannot hold become '?'). Read
// from the process itself, so it works before main() runs, as a program's
// static objects need.
std::vector<std::string> CommandLineArguments();

}  // namespace win
