// The poll step: the unit of work the poll cycle runs on its serial poll
// queue every two seconds. It writes this instance's control line (its
// session, the time and the project it offers, or "paused") and its clock
// line (how late the plug-in's receipts arrive here), and reads the
// plug-in's receipts back. When the step runs and which project it offers is
// the caller's decision. No state of its own: any thread, one step at a time
// per mailbox.
#pragma once

#include "lightroom/LightroomAutoMailbox.h"
#include "lightroom/LightroomSyncReceipts.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <optional>

namespace selvarin::lightroom::LightroomPeriodicIO {

// Finds the mailbox, confirms the publisher lock, writes "control.tsv" and
// "selvarin-clock.tsv" (with `lag`, the least lag of the plug-in's receipts
// here, when one is known) and returns the receipts read after them.
// Touches the disk. Throws the errors of LightroomAutoMailbox::root,
// requirePublisher (publisherBusy: nothing is written) and atomic; a failed
// step reads no receipts.
LightroomSyncReceipts poll(LightroomAutoMailbox& mailbox, const platform::Uuid& session,
                           const std::optional<platform::Uuid>& offeredProject, const platform::Date& now,
                           const std::optional<double>& lag = std::nullopt);

}  // namespace selvarin::lightroom::LightroomPeriodicIO
