// Runs a command-line tool as a user would and waits for it: libvips' tools
// on one thread (VIPS_CONCURRENCY=1), or any tool with the environment and
// the output file given. Error output is discarded. For the benchmarks that
// time a tool beside our own code; benchmark thread only.
#pragma once

#include <string>
#include <vector>

namespace selvarin::bench {

// `args[0]` is the tool, looked up on /usr/bin:/bin. True when it ran and exited 0.
bool runVipsTool(std::vector<std::string> args);

// The same for any tool: `environment` beside PATH=/usr/bin:/bin, its
// standard output written to `output` (created or emptied). `cpuSeconds`,
// when given, receives the processor time the tool spent (user and system).
bool runTool(std::vector<std::string> args, std::vector<std::string> environment = {},
             const std::string& output = "/dev/null", double* cpuSeconds = nullptr);

}  // namespace selvarin::bench
