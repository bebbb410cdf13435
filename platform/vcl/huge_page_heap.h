// A program that holds a table of a million rows keeps them in a heap of
// hundreds of megabytes, each row in blocks of its own scattered over it.
// An action on one row touches pages all over that heap; on the kernel's
// huge pages fewer of them are missed. Where the kernel gives huge pages
// only to memory that asks for them, the program's heap can ask for itself,
// in the running process: nothing about how the program was started changes.
#pragma once

namespace vcl {

// Lays out the allocator's heap so that the next gigabyte it grows into is
// one range that asks the kernel for huge pages (first thing in main, before
// any thread). Does nothing where the kernel gives huge pages to all memory
// or to none, or where the allocator is not the C library's heap.
void UseHugePageHeap();

}  // namespace vcl
