// The scheduling of the calling thread.
#pragma once

namespace selvarin::platform {

// Puts the calling thread (this thread only, not the process) under the
// system's idle scheduling policy: it runs on a processor only while no
// thread of ordinary priority wants it, and gives way at once to one that
// wakes. Background work that may fill every core (the face analysis) runs so,
// beside the window's own threads and the drawing threads they hand parts of
// a paint to. Where the policy is refused, the thread is lowered to the
// weakest nice value instead. Its disk requests stay in the ordinary
// best-effort class, at its lowest level, not the idle class the system
// would otherwise derive from the idle policy: an idle-class write that a
// file system's journal waits for would hold up every other thread's flush
// (a decision's save) for as long as other requests keep the disk busy.
// Unprivileged; the thread cannot come back to the ordinary policy.
void runCurrentThreadAtIdlePriority();

// Whether the calling thread runs under the idle policy.
bool currentThreadRunsAtIdlePriority();

}  // namespace selvarin::platform
