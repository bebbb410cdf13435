// The command library's entries: registered users, each with its pending
// reply and the progress of its running request.
#include <curl/curl.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "QarnBase/scramble.h"
#include "platform/qarncall/qarncall_dll.h"
#include "platform/qarncall/request.h"
#include "platform/qarncall/speech.h"
#include "platform/qarncall/web.h"

#define QARN_EXPORT extern "C" __attribute__((visibility("default")))

namespace qarncall {
namespace {

struct User {
  std::mutex run;  // one request (and its reply and error) at a time
  Reply reply{0, kPieceBytes};
  Progress progress;
  std::string error;    // why the last request failed; empty when it did not
  TransferClock clock;  // what the deadlines run on; empty: the steady clock
};

struct Users {
  std::mutex mutex;
  std::map<int, std::shared_ptr<User>> users;
  int next = 1;
  // The user whose text is being spoken; 0 when none.
  int speaking = 0;
};
// Never destroyed: a host's static objects (a program's application object)
// free their user from their destructors, which run after the statics of a
// library loaded later are gone.
Users& TheUsers() {
  static Users* u = new Users;
  return *u;
}

// A user stays alive while an entry works for it, even when another thread
// frees it meanwhile.
std::shared_ptr<User> Find(int handle) {
  Users& u = TheUsers();
  std::lock_guard<std::mutex> lock(u.mutex);
  auto it = u.users.find(handle);
  return it == u.users.end() ? nullptr : it->second;
}

bool StartLibraries() {
  static const bool started = [] {
    xmlInitParser();
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  }();
  return started;
}

int Carry(int handle, User& user, const Request& request) {
  switch (request.kind) {
    case Request::Kind::StopSpeaking: Speaker::Instance().Stop(); return kCallOk;
    case Request::Kind::Speak: {
      int result = Speaker::Instance().Say(request.speech);
      if (result == kCallOk) {
        Users& u = TheUsers();
        std::lock_guard<std::mutex> lock(u.mutex);
        u.speaking = handle;
      } else {
        user.error = "no voice or no sound output";
      }
      return result;
    }
    case Request::Kind::Web: break;
  }
  user.reply = Reply(ReplyLimit(), kPieceBytes);
  for (const WebCommand& command : request.commands) {
    int result = RunWebCommand(command, user.reply, user.progress, user.error, user.clock);
    if (result != kCallOk) return result;
  }
  return kCallOk;
}

// Every failure becomes the entry's failure value: a C caller cannot take
// exceptions.
template <class F>
int Guarded(int failure, F&& f) {
  try {
    return f();
  } catch (const std::exception&) {
    return failure;
  }
}

}  // namespace
}  // namespace qarncall

using namespace qarncall;

QARN_EXPORT int CallRegisterUser() {
  return Guarded(0, []() -> int {
    if (!StartLibraries()) return 0;
    Users& u = TheUsers();
    std::lock_guard<std::mutex> lock(u.mutex);
    int handle = u.next++;
    u.users.emplace(handle, std::make_shared<User>());
    return handle;
  });
}

QARN_EXPORT void CallFreeUser(int handle) {
  Guarded(0, [handle]() -> int {
    bool wasSpeaking = false;
    {
      Users& u = TheUsers();
      std::lock_guard<std::mutex> lock(u.mutex);
      if (u.users.erase(handle) == 0) return 0;
      wasSpeaking = u.speaking == handle;
      if (wasSpeaking) u.speaking = 0;
    }
    // The library may be unloaded next: no thread of it may outlive that.
    if (wasSpeaking) Speaker::Instance().Stop();
    return 0;
  });
}

QARN_EXPORT int CallExecute(int handle, const char* request, int length) {
  return Guarded(kCallBadRequest, [&]() -> int {
    std::shared_ptr<User> user = Find(handle);
    if (!user) return kCallNoUser;
    std::lock_guard<std::mutex> lock(user->run);
    user->reply.Clear();
    user->error.clear();
    user->progress.done = 0;
    user->progress.total = 0;
    // A cancel meant for an earlier request does not stop this one.
    user->progress.cancel = false;
    // Progress tells of a request under way only, on every way out. Left
    // standing, this one's bytes would be read by a caller that asks before
    // its next request is taken up (a binding that polls from another
    // thread) as bytes of that request: a deadline moved before it began, a
    // bar at 100% from the start.
    struct Ended {
      Progress& progress;
      ~Ended() {
        progress.done = 0;
        progress.total = 0;
      }
    } ended{user->progress};
    if (length < 0 || length > kMaxRequestBytes || (length > 0 && !request)) {
      user->error = "not a request";
      return kCallBadRequest;
    }
    std::string text(request ? request : "", static_cast<size_t>(length));
    qarnbase::UnscrambleBytes(kRequestKey, text.data(), length);
    Request parsed;
    if (!ReadRequest(text, parsed, user->error)) return kCallBadRequest;
    int result = Carry(handle, *user, parsed);
    if (result != kCallOk) user->reply.Clear();
    if (result != kCallOk && user->error.empty()) user->error = "failed (" + std::to_string(result) + ")";
    return result;
  });
}

QARN_EXPORT int CallGetBufferSize(int handle) {
  return Guarded(0, [handle]() -> int {
    std::shared_ptr<User> user = Find(handle);
    if (!user) return 0;
    std::lock_guard<std::mutex> lock(user->run);
    return user->reply.Empty() ? 0 : static_cast<int>(user->reply.Front().size());
  });
}

QARN_EXPORT int CallPopBuffer(int handle, char* buffer) {
  return Guarded(1, [handle, buffer]() -> int {
    std::shared_ptr<User> user = Find(handle);
    if (!user || !buffer) return 1;
    std::lock_guard<std::mutex> lock(user->run);
    if (user->reply.Empty()) return 1;
    const std::string& piece = user->reply.Front();
    piece.copy(buffer, piece.size());
    buffer[piece.size()] = 0;
    user->reply.PopFront();
    return 0;
  });
}

QARN_EXPORT int CallGetProgress(int handle, long long* done, long long* total) {
  return Guarded(1, [&]() -> int {
    std::shared_ptr<User> user = Find(handle);
    if (!user) return 1;
    if (done) *done = user->progress.done;
    if (total) *total = user->progress.total;
    return 0;
  });
}

QARN_EXPORT int CallCancel(int handle) {
  return Guarded(1, [handle]() -> int {
    // Not under the user's run lock: the running request holds it.
    std::shared_ptr<User> user = Find(handle);
    if (!user) return 1;
    user->progress.cancel = true;
    return 0;
  });
}

QARN_EXPORT int CallGetError(int handle, char* buffer, int size) {
  return Guarded(0, [&]() -> int {
    std::shared_ptr<User> user = Find(handle);
    if (!user) return 0;
    std::lock_guard<std::mutex> lock(user->run);
    const std::string& error = user->error;
    if (buffer && size > 0) {
      const size_t n = std::min(error.size(), static_cast<size_t>(size - 1));
      error.copy(buffer, n);
      buffer[n] = 0;
    }
    return static_cast<int>(std::min<size_t>(error.size(), INT32_MAX));
  });
}

QARN_EXPORT int CallSetClock(int handle, long long (*now)(void* context), void* context) {
  return Guarded(1, [&]() -> int {
    std::shared_ptr<User> user = Find(handle);
    if (!user) return 1;
    // Under the run lock: a request under way keeps the clock it began with.
    std::lock_guard<std::mutex> lock(user->run);
    if (now)
      user->clock = [now, context] { return now(context); };
    else
      user->clock = nullptr;
    return 0;
  });
}
