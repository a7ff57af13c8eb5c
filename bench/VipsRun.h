// Runs one of libvips' command-line tools as a user would, on one thread
// (VIPS_CONCURRENCY=1), its error output discarded, and waits for it. For the
// benchmarks that time a tool beside our own code; benchmark thread only.
#pragma once

#include <string>
#include <vector>

namespace selvarin::bench {

// `args[0]` is the tool, looked up on /usr/bin:/bin. True when it ran and exited 0.
bool runVipsTool(std::vector<std::string> args);

}  // namespace selvarin::bench
