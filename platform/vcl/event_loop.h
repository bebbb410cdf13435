// The event loop's queue, timers and pending repaints: one per process,
// used by TApplication, TTimer and the forms. Not a public header of the
// layer; include vcl.h instead.
//
// GUI thread only, except Post and Wake.
#pragma once

#include <functional>

namespace vcl {

class TCustomForm;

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
// The form has an invalid area to paint.
void RequestPaint(TCustomForm* form);
void FormGone(TCustomForm* form);
// Runs what is pending now: the backend's events, the calls queued before
// this call, the due timers (in order of due time, then of creation), then
// the repaints. Exceptions of each go to Application->HandleException.
// Returns whether anything ran. Re-entrant.
bool RunPending();
// Waits until a call, a timer or a window event may be pending.
void WaitForWork();

}  // namespace loop
}  // namespace vcl
