// The event loop's queue, timers and pending repaints: one per process,
// used by TApplication, TTimer and the forms. Not a public header of the
// layer; include vcl.h instead.
//
// GUI thread only, except Post and Wake.
#pragma once

#include <functional>

namespace vcl {

class TWindowClient;

namespace loop {

// Milliseconds of a monotonic clock.
long long NowMs();
// Queues a call for the loop and wakes it. Thread-safe.
void Post(std::function<void()> call);
// Ends a wait of the loop early. Thread-safe.
void Wake();
// A periodic call every intervalMs (> 0), first due intervalMs from now.
// Returns its id.
int AddTimer(int intervalMs, std::function<void()> fire);
void RemoveTimer(int id);
// The window has an invalid area to paint.
void RequestPaint(TWindowClient* window);
void FormGone(TWindowClient* window);
// Runs what is pending now: the backend's events, the calls queued before
// this call, the due timers (in order of due time, then of creation), then
// the repaints. Exceptions of each go to the exception handler.
// Returns whether anything ran. Re-entrant.
bool RunPending();
// Waits until a call, a timer or a window event may be pending; with
// limitMs >= 0, for at most that long.
void WaitForWork(int limitMs = -1);
// Called inside the catch block of an exception that escaped a call run by
// the loop (TApplication sets it: Application->HandleException). Without a
// handler the exception leaves RunPending.
void SetExceptionHandler(std::function<void()> handler);
// The window system went away (the display's server ended): queues the
// handler set here, once (TApplication sets it: the program ends as when
// it is closed).
void DisplayLost();
void SetDisplayLostHandler(std::function<void()> handler);

}  // namespace loop
}  // namespace vcl
