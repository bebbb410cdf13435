// A program that holds a table of a million rows keeps them in a heap of
// hundreds of megabytes, each row in blocks of its own scattered over it.
// An action on one row (a rename, an add, a delete) touches pages all over
// that heap, and on 4 KiB pages the cost of reaching them is most of the
// action's and grows with the table; on the kernel's huge pages it stays
// flat. The C library's allocator asks the kernel for them only when told
// so as the program starts.
#pragma once

#include <string>

namespace vcl {

// The allocator settings to start the program again with, given the ones it
// has (null: none): the huge-page heap added to them, or "" when nothing is
// to change (the settings already choose one way or the other, or the
// kernel gives huge pages to every program or to none).
std::string HugePageHeapTunables(const char* current, const std::string& kernelMode);

// Starts the program again, the same program with the same arguments, with
// its heap on huge pages where HugePageHeapTunables says so; returns when
// nothing was to change or the program could not be started again (it then
// runs as it is). First thing in main, before any thread.
void RunWithHugePageHeap(char** argv);

}  // namespace vcl
