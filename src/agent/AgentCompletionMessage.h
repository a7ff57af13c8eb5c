// The agent link's one-line status for a finished agent operation, made
// from the operation's result. Pure; any thread.
#pragma once

#include "platform/Json.h"

#include <string>

namespace selvarin::AgentCompletionMessage {

// The status line for an agent operation's result dictionary; a value that
// is missing or of another type counts as absent.
std::string make(const platform::Json& result);

}  // namespace selvarin::AgentCompletionMessage
