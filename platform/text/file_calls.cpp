// The system calls of the file replacement and of the owner lock, one table
// that a test can replace: apart from both, since each uses it.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "platform/text/file_replace.h"

namespace qarntext {

namespace {

const clsFileCalls kSystemCalls = {
    [](char* pattern, int flags) { return ::mkostemp(pattern, flags); },
    [](const char* path, int flags) { return ::open(path, flags); },
    [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
    [](int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); },
    [](int fd) { return ::fsync(fd); },
    [](int fd) { return ::close(fd); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](const char* path) { return ::unlink(path); },
    [](int fd, int operation) { return ::flock(fd, operation); },
    []() { return static_cast<long long>(::time(nullptr)); },
    [](const char* from, const char* to) { return ::link(from, to); },
};
std::atomic<const clsFileCalls*> calls{&kSystemCalls};

}  // namespace

const clsFileCalls& FileCalls() { return *calls.load(); }
const clsFileCalls& SystemFileCalls() { return kSystemCalls; }
const clsFileCalls* SetFileCalls(const clsFileCalls* replacement) {
  return calls.exchange(replacement ? replacement : &kSystemCalls);
}

}  // namespace qarntext
