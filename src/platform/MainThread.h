// Which thread is the main thread, and the check that main-thread-only entry
// points (the store, the views) make. The main thread is the process's initial
// thread unless a main queue designates another one. Safe for concurrent use.
#pragma once

#include <string_view>

namespace selvarin::platform {

// Records the calling thread as the main thread (the application does this
// when it installs its main queue).
void designateMainThread();

bool isMainThread();

// Aborts the process with a message naming `where` when called off the main
// thread. This check stays on in every build: state touched from two threads
// at once could be saved half-changed.
void assertMainThread(std::string_view where);

// Aborts the process with a message naming `where` when called on the main
// thread: for work that blocks on files or decodes and would freeze the window.
void assertNotMainThread(std::string_view where);

}  // namespace selvarin::platform
