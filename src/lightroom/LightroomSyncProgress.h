// The plug-in's progress through a hand-over, read from "sync-progress.tsv":
// its phase and its file counter, shown while the line is current and
// belongs to the open project, session and hand-over. Progress never proves
// that decisions arrived: its assessments carry no confirmation. A plain
// value; any thread.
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

namespace selvarin::lightroom {

struct LightroomSyncProgress {
    static constexpr const char* kTag = "SELVARIN_SYNC_PROGRESS";

    std::string phase;           // "checking", "importing", "waiting_write", "applying", "verifying",
                                 // "collections", "complete", "error" or "reconnecting"
    std::int64_t processed = 0;  // files handled in the phase, at most `total`
    std::int64_t total = 0;      // files of the phase, at most the project's photo count

    // The progress line of the receipts, or none when it is absent or breaks
    // any of its rules (fourteen fields; this project, revision, session and
    // token; a known phase; counts and times within their bounds; updated
    // less than 15 seconds ago, or current by its arrival with `arrivals`,
    // its start then bound by its own clock). Pure.
    static std::optional<LightroomSyncProgress> read(const LightroomSyncReceipts& receipts,
                                                     const ProjectRecord& project, const platform::Uuid& session,
                                                     const platform::Uuid& token, const platform::Date& now,
                                                     const LightroomReceiptArrivals* arrivals = nullptr);

    // The phase's title and detail; none for "complete".
    std::optional<LightroomSyncAssessment> assessment() const;

    friend bool operator==(const LightroomSyncProgress&, const LightroomSyncProgress&) = default;
};

}  // namespace selvarin::lightroom
