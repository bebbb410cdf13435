// The entries of the command library libQarnCall.so, a shared library
// loaded at run time (the binding clsQarnCall finds it), and what a program
// and the library agree on: the request key and the reply bounds.
//
// A program registers as a user, hands the library one request at a time
// and then takes the reply in pieces. A request is an XML command list,
// scrambled with kRequestKey (QarnBase/scramble.h):
//
//   - web commands: <qarn><commands><command type="get|post|patch">
//       <fields><field name="...">value</field>...</fields><url>...</url>
//     </command>...</commands></qarn>
//     A field named "&x" is the query parameter x of the address (its value
//     URL-encoded here); "?x" sends the file whose path is the value as the
//     form part x; any other name is a form field. The reply is the content
//     the address answered, the replies of several commands one after the
//     other.
//   - speech: <voice engine="VOICE" command="STOP"/> stops speaking;
//     <voice engine="VOICE"><text>...</text></voice> speaks the text, whose
//     leading tags <voice required='Language=410;Gender=Male'>,
//     <pitch absmiddle='-4'> and <volume level='70'> choose language, voice,
//     pitch (-10..10) and volume (0..100). Speech goes to the sound output
//     of platform/qarnaudio (the file-backed device when one is set) and
//     runs on after the call returns; the reply is empty.
//
// Web requests go over http and https only (redirects included), verify
// TLS, give up on a connection that takes more than 20 s or a transfer that
// stalls for 60 s, and fail on any answer but 2xx. A reply longer than the
// limit fails before it is held whole (kMaxReplyBytes, or the byte count in
// the environment variable QARN_CALL_MAX_REPLY). A transfer that keeps
// moving but never ends (a server dripping a few bytes a second) is given up
// at its deadline: kDeadlineSeconds (or the seconds in the environment
// variable QARN_CALL_DEADLINE) plus one second for every kSlowestRate bytes
// the transfer has moved so far (received and sent; what a server announces
// counts for nothing), and never later than kMaxTransferSeconds (or the
// seconds in QARN_CALL_MAX_SECONDS).
//
// Every entry is thread-safe. One user runs one request at a time (a second
// one waits); CallGetProgress and CallCancel may be called from another
// thread meanwhile.
#pragma once

#include <cstdint>

extern "C" {

// A new user handle (1 or more); 0 when the library cannot work.
int CallRegisterUser();
// Forgets the user and its pending reply; stops speech started by it.
void CallFreeUser(int user);
// Carries out the scrambled request of length bytes. 0 when it was carried
// out and its reply is ready in pieces; any other value is a failure, after
// which no piece is pending.
int CallExecute(int user, const char* request, int length);
// The byte count of the next piece of the reply; 0 when none is left.
int CallGetBufferSize(int user);
// Copies the next piece into buffer (CallGetBufferSize bytes, then a NUL)
// and drops it: 0. Non-zero when no piece is left (buffer untouched).
int CallPopBuffer(int user, char* buffer);
// Optional: the bytes moved so far by the user's running request and the
// bytes expected (0 when not known); both 0 while no request of the user
// runs. 0 when the user exists.
int CallGetProgress(int user, long long* done, long long* total);
// Optional: asks the user's running request to stop; it then fails with
// kCallCancelled. A request that starts later is not touched. 0 when the
// user exists.
int CallCancel(int user);
// Optional: what made the user's last request fail, as text (for instance
// "HTTP 404", "Could not connect to server", "no complete answer within
// 600 s"): copies at most size - 1 bytes and a NUL into buffer (nothing when
// buffer is null or size is 0) and returns the whole text's length; 0 when
// the last request did not fail or the user is unknown.
int CallGetError(int user, char* buffer, int size);
// Optional: the clock the user's later requests measure their deadline by.
// now(context) answers milliseconds on a steady time line of the caller's
// choosing; it is called on the thread that carries a request out and must
// not throw. A null now gives the system's steady clock back. Waits for a
// request under way to end. 0 when the user exists.
int CallSetClock(int user, long long (*now)(void* context), void* context);
}

namespace qarncall {

// The request key the program and the library share (any fixed value; only
// its low 32 bits take part in the scrambling).
constexpr long long kRequestKey = 0x51A7C0DE2E1F4B93LL;

// The default bound of one request's whole reply.
constexpr long long kMaxReplyBytes = 512LL * 1024 * 1024;
// The largest piece handed out by CallPopBuffer.
constexpr int kPieceBytes = 64 * 1024;
// The deadline of a transfer that has moved nothing yet, in seconds, and
// the slowest rate (bytes a second) that keeps a transfer going: the
// deadline grows by one second for every kSlowestRate bytes moved, up to
// kMaxTransferSeconds (3 hours: the largest reply at some 50 KB a second).
constexpr long long kDeadlineSeconds = 600;
constexpr long long kSlowestRate = 16 * 1024;
constexpr long long kMaxTransferSeconds = 3 * 60 * 60;
// The largest request taken by CallExecute.
constexpr int kMaxRequestBytes = 16 * 1024 * 1024;

// What CallExecute answers, for a person tracing a failure; a program needs
// only to tell 0 from the rest.
enum : int {
  kCallOk = 0,
  kCallBadRequest = 1,  // not a request this library reads
  kCallNoUser = 2,      // the user handle is not registered
  kCallNetwork = 3,     // no connection, a time-out or deadline, a refused address or redirect
  kCallStatus = 4,      // the address answered, but not with 2xx
  kCallTooLarge = 5,    // the reply passed its bound
  kCallNoFile = 6,      // a file to send cannot be read
  kCallNoSpeech = 7,    // no voice or no sound output
  kCallCancelled = 8,   // CallCancel stopped it
};

// The entries' types, for the binding.
using CallRegisterUserFn = int (*)();
using CallFreeUserFn = void (*)(int);
using CallExecuteFn = int (*)(int, const char*, int);
using CallGetBufferSizeFn = int (*)(int);
using CallPopBufferFn = int (*)(int, char*);
using CallGetProgressFn = int (*)(int, long long*, long long*);
using CallCancelFn = int (*)(int);
using CallGetErrorFn = int (*)(int, char*, int);
using CallSetClockFn = int (*)(int, long long (*)(void*), void*);

}  // namespace qarncall
