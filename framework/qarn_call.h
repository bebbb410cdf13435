// The binding of the command library libQarnCall.so (platform/qarncall):
// it loads the library, registers the program as one of its users, hands it
// scrambled XML command lists and collects the reply in pieces.
//
// The application framework holds one clsQarnCall for its whole life; it
// belongs to the GUI thread. While the library works, the calling thread
// only waits (and, when OnProgress is set, reports progress); one command
// runs at a time.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "QarnBase/string.h"
#include "QarnBase/xml.h"
#include "platform/qarncall/qarncall_dll.h"

class clsQarnCall {
 public:
  // Nothing is loaded.
  clsQarnCall();
  // Frees the user and unloads the library when one is loaded.
  ~clsQarnCall();
  clsQarnCall(const clsQarnCall&) = delete;
  clsQarnCall& operator=(const clsQarnCall&) = delete;

  // True at once when a library is loaded. Otherwise loads the library that
  // dllName names ("QarnCall.dll" is libQarnCall.so; see LibraryCandidates)
  // and registers as its user; false, with nothing loaded, when the library,
  // one of its five entries or the registration is missing.
  bool Load(const qarnbase::clsString& dllName);
  // 0 when the library carried the command list out, with its reply (the
  // pieces joined, byte for byte) in reply; 1 otherwise, with reply empty.
  // 1 at once while another command of this binding is running.
  int Execute(const qarnbase::clsXML& commands, qarnbase::clsString& reply);

  // Asks the running command to stop: Execute then fails, with LastError
  // "cancelled". Meant for OnProgress (and the messages it lets through),
  // which run while Execute waits; nothing happens when no command runs or
  // the library cannot stop one.
  void Cancel();
  // What made the last Execute fail ("HTTP 404", the network's error, ...);
  // empty after a success.
  const qarnbase::clsString& LastError() const { return lastError; }

  bool Loaded() const { return module != nullptr; }
  const qarnbase::clsString& DllName() const { return dllName; }

  // The files tried for a library name, in order: the file named by the
  // environment variable QARN_CALL_LIBRARY (and nothing else when it is
  // set); the Linux name ("QarnCall.dll" becomes "libQarnCall.so") in the
  // executable's folder; the library where this build put it; the Linux
  // name in the system's search path.
  static std::vector<std::string> LibraryCandidates(const qarnbase::clsString& dllName);

  // Called on the calling thread about ten times a second while the library
  // carries a command out, with the bytes moved and expected so far (0 when
  // the library does not tell). When set, the library works on a thread of
  // its own meanwhile.
  std::function<void(long long done, long long total)> OnProgress;
  // The clock the library measures the deadlines of this binding's commands
  // by: milliseconds on any steady time line, read on the thread that
  // carries the command out (so it must be safe there, and must not throw).
  // Empty: the library's own steady clock. Handed to the library at every
  // Execute, when it has the entry CallSetClock.
  std::function<long long()> Clock;

  // The library's entries; null while not loaded.
  qarncall::CallRegisterUserFn CallRegisterUser = nullptr;
  qarncall::CallFreeUserFn CallFreeUser = nullptr;
  qarncall::CallExecuteFn CallExecute = nullptr;
  qarncall::CallGetBufferSizeFn CallGetBufferSize = nullptr;
  qarncall::CallPopBufferFn CallPopBuffer = nullptr;
  // Optional; null when the library has none.
  qarncall::CallGetProgressFn CallGetProgress = nullptr;
  qarncall::CallCancelFn CallCancel = nullptr;
  qarncall::CallGetErrorFn CallGetError = nullptr;
  qarncall::CallSetClockFn CallSetClock = nullptr;

 private:
  // Clears the module, the entries and the user together.
  void Reset();
  // Runs CallExecute, on a thread of its own when OnProgress is set.
  int RunExecute(const char* request, int length);
  // Takes the pieces of the reply that are left and drops them.
  void DropPieces(std::vector<char>& buffer);
  // The library's words for the failure of the last request.
  qarnbase::clsString LibraryError(int result) const;

  void* module = nullptr;
  int user = 0;
  qarnbase::clsString dllName;
  bool busy = false;
  std::atomic<bool> cancelled{false};  // Cancel was asked during this command
  qarnbase::clsString lastError;
};
