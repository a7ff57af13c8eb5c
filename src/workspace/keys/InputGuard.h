// The workspace's keys without a focused control: the mapping of a key event
// to its command token and the guard that decides, from the window's state
// when the key arrived, whether keys may act at all. Pure; main thread like
// the window it reads from.
#pragma once

#include "store/links/WorkflowKeyEvent.h"
#include "workspace/keys/WorkspaceInputContext.h"
#include "workspace/keys/WorkspaceKeyEvent.h"

#include <optional>
#include <string>

namespace selvarin::InputGuard {

// The command token of the key, or none.
std::optional<std::string> workspaceKey(const WorkspaceKeyEvent& event);

// Whether keys may act now; `event` none: the event being handled, when any.
bool allows(const WorkspaceKeyEvent* event, const WorkspaceInputContext& context);

// The event as the store's keyboard entry takes it, with the guard's verdict.
WorkflowKeyEvent storeEvent(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context);

}  // namespace selvarin::InputGuard
