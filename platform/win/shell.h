// Starting programs, documents and addresses without a shell: a program file
// runs directly with its parameters as separate arguments; anything else is
// handed to the desktop's opener (xdg-open) as one argument. No text ever
// reaches /bin/sh, so blanks, quotes or ';' in a name cannot change what runs.
//
// Thread-safe. Started programs are reaped by a detached thread, so they
// never linger as zombies and the caller never waits.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// Splits a Win32 parameter text into arguments: blanks separate them, a
// double quote starts or ends a quoted stretch (blanks inside it are kept),
// and two quotes inside a stretch are one literal quote.
std::vector<std::string> SplitParameters(std::string_view parameters);

// ShellExecute with the default verb: file is a program (an executable file,
// started with parameters as its arguments) or a document or web address
// (opened with xdg-open, parameters ignored as the desktop's opener takes
// none). Texts are library text; paths go through qarntext::OsPath.
// onExit, when set, runs on the reaping thread after the started process has
// ended (with its exit status, -1 when it could not be started at all); the
// opener's standard error then goes nowhere, as the caller tells a failure.
// Returns false when nothing could be started.
bool ShellExecute(std::string_view file, std::string_view parameters,
                  std::function<void(int status)> onExit = nullptr);

// Starts argv[0] (searched in PATH) with the arguments as they are. The same
// reaping and onExit as ShellExecute; quietErrors sends its standard error
// to /dev/null.
bool SpawnDetached(const std::vector<std::string>& argv, std::function<void(int status)> onExit = nullptr,
                   bool quietErrors = false);

}  // namespace win
