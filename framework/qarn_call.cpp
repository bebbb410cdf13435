// clsQarnCall: loading the command library, the call protocol of its
// entries, the scrambled requests and the replies in pieces.
#include "framework/qarn_call.h"

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "platform/win/files.h"

using qarnbase::clsString;
using qarnbase::clsXML;

namespace {

// "QarnCall.dll" -> "libQarnCall.so"; a name without ".dll" stays as it is.
std::string LinuxName(const clsString& dllName) {
  std::string name = qarntext::OsPath(dllName.c_str());
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".dll") return "lib" + name.substr(0, name.size() - 4) + ".so";
  }
  return name;
}

// The longest reply a clsString holds, with room for its terminator.
constexpr long long kMaxReplyLength = 0x7FFFFFF0LL;

template <class F>
void Entry(void* module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(module, name));
}

// What the library calls to read a binding's Clock.
long long ReadClock(void* binding) noexcept { return static_cast<clsQarnCall*>(binding)->Clock(); }

}  // namespace

clsQarnCall::clsQarnCall() = default;

clsQarnCall::~clsQarnCall() {
  if (!module) return;
  if (CallFreeUser) CallFreeUser(user);
  Reset();
}

void clsQarnCall::Reset() {
  if (module) dlclose(module);
  module = nullptr;
  CallRegisterUser = nullptr;
  CallFreeUser = nullptr;
  CallExecute = nullptr;
  CallGetBufferSize = nullptr;
  CallPopBuffer = nullptr;
  CallGetProgress = nullptr;
  CallCancel = nullptr;
  CallGetError = nullptr;
  CallSetClock = nullptr;
  user = 0;
}

std::vector<std::string> clsQarnCall::LibraryCandidates(const clsString& dllName) {
  const char* chosen = std::getenv("QARN_CALL_LIBRARY");
  if (chosen && *chosen) return {chosen};
  std::string name = LinuxName(dllName);
  std::vector<std::string> out;
  if (std::string folder = win::GetExeFolderOs(); !folder.empty()) out.push_back(folder + name);
#ifdef QARN_CALL_LIBRARY_PATH
  if (name == "libQarnCall.so") out.push_back(QARN_CALL_LIBRARY_PATH);
#endif
  out.push_back(name);
  return out;
}

bool clsQarnCall::Load(const clsString& name) {
  if (module) return true;
  Reset();
  dllName = name;
  // Freeing the library lets go of its handle but keeps its code: the
  // libraries beneath it (TLS, the voice) hold state they cannot give back,
  // and a program may load the library again.
  for (const std::string& path : LibraryCandidates(name)) {
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module) break;
  }
  if (!module) return false;
  Entry(module, "CallRegisterUser", CallRegisterUser);
  Entry(module, "CallFreeUser", CallFreeUser);
  Entry(module, "CallExecute", CallExecute);
  Entry(module, "CallGetBufferSize", CallGetBufferSize);
  Entry(module, "CallPopBuffer", CallPopBuffer);
  Entry(module, "CallGetProgress", CallGetProgress);
  Entry(module, "CallCancel", CallCancel);
  Entry(module, "CallGetError", CallGetError);
  Entry(module, "CallSetClock", CallSetClock);
  if (CallRegisterUser && CallFreeUser && CallExecute && CallGetBufferSize && CallPopBuffer)
    user = CallRegisterUser();
  if (user > 0) return true;
  Reset();
  return false;
}

int clsQarnCall::RunExecute(const char* request, int length) {
  if (!OnProgress) return CallExecute(user, request, length);

  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int answer = 1;
  std::thread worker([&] {
    int result = CallExecute(user, request, length);
    std::lock_guard<std::mutex> lock(mutex);
    answer = result;
    finished = true;
    done.notify_one();
  });
  // The worker must be joined on every path, a throwing progress handler
  // included: it uses this frame's variables.
  std::exception_ptr failure;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (done.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) break;
    }
    // Asked again at every round: a cancel that came before the library
    // took up the request would have been cleared by its start.
    if (cancelled && CallCancel) CallCancel(user);
    if (failure) continue;
    long long moved = 0, expected = 0;
    if (CallGetProgress) CallGetProgress(user, &moved, &expected);
    try {
      OnProgress(moved, expected);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return answer;
}

void clsQarnCall::DropPieces(std::vector<char>& buffer) {
  for (;;) {
    int n = CallGetBufferSize(user);
    buffer.resize(static_cast<size_t>(n > 0 ? n : 0) + 1);
    if (CallPopBuffer(user, buffer.data()) != 0) return;
  }
}

void clsQarnCall::Cancel() {
  if (!busy) return;
  cancelled = true;
  if (CallCancel) CallCancel(user);
}

clsString clsQarnCall::LibraryError(int result) const {
  std::vector<char> text(256);
  int n = CallGetError ? CallGetError(user, text.data(), static_cast<int>(text.size())) : 0;
  if (n >= static_cast<int>(text.size())) {
    text.resize(static_cast<size_t>(n) + 1);
    n = CallGetError(user, text.data(), static_cast<int>(text.size()));
  }
  if (n <= 0) return clsString("error ") + result;
  clsString error;
  error.SetBytes(text.data(), std::min(n, static_cast<int>(text.size()) - 1));
  return error;
}

int clsQarnCall::Execute(const clsXML& commands, clsString& reply) {
  reply.Clear();
  lastError.Clear();
  if (!module || !CallExecute || !CallGetBufferSize || !CallPopBuffer || user == 0) {
    lastError = "the command library is not loaded";
    return 1;
  }
  if (busy) {
    lastError = "another command is running";
    return 1;
  }
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } guard(busy);
  cancelled = false;

  if (CallSetClock) CallSetClock(user, Clock ? ReadClock : nullptr, this);

  clsString request = commands.GetXML(clsString(), /*compact=*/false);
  request.Scramble(qarncall::kRequestKey);
  static const char kNothing[1] = {0};
  if (int result = RunExecute(request.Length() ? request.Data() : kNothing, request.Length()); result != 0) {
    lastError = LibraryError(result);
    return 1;
  }

  std::vector<char> buffer;
  for (;;) {
    int n = CallGetBufferSize(user);
    if (n < 0) n = 0;
    buffer.resize(static_cast<size_t>(n) + 1);
    if (CallPopBuffer(user, buffer.data()) != 0) break;
    // The string grows by its exact request; doubling here keeps a reply of
    // many pieces linear. A reply a string cannot hold fails whole.
    long long needed = static_cast<long long>(reply.Length()) + n;
    if (needed >= reply.Capacity() && needed <= kMaxReplyLength) {
      long long grown = std::min(kMaxReplyLength, std::max(2LL * reply.Capacity(), needed + 1));
      reply.Reserve(static_cast<int>(grown), /*keep=*/true);
    }
    if (needed > kMaxReplyLength || reply.Capacity() <= needed) {
      DropPieces(buffer);
      reply.Clear(/*release=*/true);
      lastError = "the reply is too long to hold";
      return 1;
    }
    reply.Append(buffer.data(), n);
  }
  return 0;
}
