// Closes descriptors on a thread of its own. Closing the last descriptor of a
// file that has lost its last name frees the file: its cached pages are
// dropped and its blocks given back, about two milliseconds for a record of a
// few megabytes here. A writer that replaces such a file keeps a descriptor of
// it across the replacement and hands it over here once its own syncs are
// done, so that the freeing happens beside the writer's thread rather than on
// it. Any thread.
#pragma once

#include "platform/UniqueFd.h"

namespace selvarin::platform {

// Closes `fd` on the release thread, after every descriptor handed over
// before it. Without that thread (none could be started) it is closed here.
void releaseLater(UniqueFd fd) noexcept;

// Waits until every descriptor handed over before the call is closed, so
// that whatever is measured or checked next does not share the disk with
// their freeing.
void settleLateReleases();

}  // namespace selvarin::platform
