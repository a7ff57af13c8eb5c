// The judgement of the Lightroom link shown to the user, and the proof it
// carries when Lightroom Classic has received and applied the latest
// decisions of a project. Both are made only by the evaluation of the
// receipts (LightroomSyncInspector). Plain values compared field by field;
// safe on any thread.
#pragma once

#include "platform/Date.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin::lightroom {

struct LightroomSyncConfirmation {
    platform::Uuid projectID;
    platform::Uuid token;        // the hand-over confirmed
    std::int64_t revision = 0;   // the project revision confirmed
    platform::Date checkedAt;    // when the evaluation ran
    std::int64_t applied = 0;    // photos received
    std::int64_t preserved = 0;  // existing Lightroom flags and stars kept
    std::int64_t keep = 0;       // the project's counts at the confirmation
    std::int64_t unreviewed = 0;
    std::string catalog;  // the Lightroom catalog's path
    std::int64_t reject = 0;
    std::int64_t hold = 0;

    friend bool operator==(const LightroomSyncConfirmation&, const LightroomSyncConfirmation&) = default;
};

struct LightroomSyncAssessment {
    std::string title;                                      // short
    std::string detail;                                     // one sentence or a few
    std::optional<LightroomSyncConfirmation> confirmation;  // only when the latest decisions are confirmed

    // The one-line form for status displays: the title without a
    // confirmation; "Lightroomに連携済み（N枚）" with one that kept no
    // existing flags or stars; otherwise "連携済み・既存評価N項目を維持".
    std::string compactTitle() const;

    friend bool operator==(const LightroomSyncAssessment&, const LightroomSyncAssessment&) = default;
};

}  // namespace selvarin::lightroom
