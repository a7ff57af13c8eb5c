// The evaluation of the Lightroom link: it turns the receipts read from the
// mailbox into one assessment for the user, and claims success only when
// every receipt agrees with the open project: the plug-in runs for this
// project and hand-over, has acknowledged every photo, has (from version 11
// on) read all four decisions back, and has updated its collections for
// exactly this revision. Also the two field parsers every receipt reader
// shares. Pure functions of their arguments, without state; the store calls
// them on the main thread.
//
// The plug-in's receipts count while they keep arriving (with the record of
// their arrivals, LightroomReceiptArrivals), not only while their stamps are
// fresh by this computer's clock, so a Lightroom computer whose clock
// differs, or a sync tool that carries the receipts late, still links. The
// assessment then says what the photographer may want to know: that the
// clocks of the two computers differ by more than the freshness limit
// (which one, by how many seconds at least), or that the receipts arrive
// late.
#pragma once

#include "lightroom/LightroomReceiptArrivals.h"
#include "lightroom/LightroomSyncAssessment.h"
#include "lightroom/LightroomSyncReceipts.h"
#include "model/ProjectRecord.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::lightroom::LightroomSyncInspector {

// A receipt's time stamp is fresh from 2 seconds ahead of `now` to less than
// 15 seconds behind it.
inline constexpr double kFutureToleranceSeconds = 2;
inline constexpr double kFreshnessSeconds = 15;
// The most user-perceived characters of a plug-in's message that are shown.
inline constexpr std::size_t kMessageCharacters = 500;
inline constexpr std::int64_t kCountLimit = 99999999;
// Receipts whose least lag here is at least this many seconds (and, with the
// plug-in's own measure, whose round trip is too) arrive late: late enough
// that by their stamps alone they would soon count as gone.
inline constexpr double kLateSeconds = 10;

// True when `field` is a time stamp (read as MailboxText::parseSeconds reads
// it) whose age against `now` is at least -2 seconds and less than 15.
bool fresh(std::string_view field, const platform::Date& now);

// A decimal whole number from 0 to 99,999,999 (an optional sign, leading
// zeros allowed, nothing else), or none.
std::optional<std::int64_t> count(std::string_view field);

// What the store knows beside the receipts. The store's Lightroom slice fills
// it from its own state: the open project (none while no project is open),
// its publisher session, the token of its latest hand-over, whether the
// automatic link is on, whether a project is open and accepting work (not
// opening, not the built-in sample project, its folder context accepting),
// whether the next decision file is being prepared, and the last preparation
// or hand-over error text; and the record of the receipts' arrivals (none:
// the receipts count by their stamps alone).
struct Inputs {
    const ProjectRecord* project = nullptr;  // must outlive the call
    platform::Uuid session;
    std::optional<platform::Uuid> token;
    bool enabled = false;
    bool ready = false;
    bool preparing = false;
    std::optional<std::string> error;
    platform::Date now;
    const LightroomReceiptArrivals* arrivals = nullptr;  // must outlive the call
};

// What the two clocks' measures tell: none while the clocks may agree to
// the freshness limit, else the whole seconds by which Lightroom's computer's
// clock is at least ahead of this computer's (positive) or behind it
// (negative). `own` is this side's least lag of the plug-in's receipts,
// `plugin` the plug-in's least lag of the control lines.
std::optional<std::int64_t> clockDifference(const std::optional<double>& own, const std::optional<double>& plugin);

// The sentence for a clock difference of `seconds` (as clockDifference gives it).
std::string clockNote(std::int64_t seconds);

// The assessment of the link: the first of its steps whose condition holds,
// from "the link is off" to "confirmed", with a confirmation only in the last.
// Never fails.
LightroomSyncAssessment evaluate(const LightroomSyncReceipts& receipts, const Inputs& inputs);

}  // namespace selvarin::lightroom::LightroomSyncInspector
