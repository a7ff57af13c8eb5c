// The workflow settings of the comparison and inspection workspaces and the
// whole state of the inspection mode (session, pages, verdicts, loupe points),
// kept under "focusWorkflow" in the version-1.2 companion record. The workflow
// record's keys are all optional and repaired on read; the nested records are
// strict. Plain values.
#pragma once

#include "model/IndependentLoupePosition.h"
#include "model/LoupeEnums.h"
#include "model/NormalizedPoint.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

enum class InspectionStatus { pending, confirmedRetain, confirmedReject, stale, couldNotInspect };
template <>
struct RawTextEnum<InspectionStatus> {
    static constexpr std::array<std::pair<InspectionStatus, std::string_view>, 5> cases{{
        {InspectionStatus::pending, "pending"},
        {InspectionStatus::confirmedRetain, "confirmedRetain"},
        {InspectionStatus::confirmedReject, "confirmedReject"},
        {InspectionStatus::stale, "stale"},
        {InspectionStatus::couldNotInspect, "couldNotInspect"},
    }};
};

// One inspection page.
struct InspectionBatch {
    platform::Uuid id = platform::Uuid::random();
    std::vector<platform::Uuid> shotIDs;
    bool completed = false;
    std::set<platform::Uuid> draftReject;  // always a subset of shotIDs

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static InspectionBatch fromJson(const platform::JsonReader& reader);

    friend bool operator==(const InspectionBatch&, const InspectionBatch&) = default;
};

struct InspectionSession {
    platform::Uuid id = platform::Uuid::random();
    std::vector<InspectionBatch> batches;
    std::optional<platform::Uuid> currentBatchID;
    std::optional<platform::Uuid> selectedShotID;
    bool completed = false;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static InspectionSession fromJson(const platform::JsonReader& reader);

    friend bool operator==(const InspectionSession&, const InspectionSession&) = default;
};

// The verdict of one shot.
struct InspectionRecord {
    platform::Uuid shotID;
    std::string fingerprint;
    InspectionStatus status = InspectionStatus::pending;
    platform::Date date;  // whole seconds
    double magnification = 1.0;
    std::string quality;  // kOriginalDrawnQuality or kOriginalUncheckedQuality
    NormalizedPoint center{0.5, 0.5};
    bool originalDrawn = false;
    std::string source = kSelfReviewSource;

    static constexpr const char* kOriginalDrawnQuality = "原寸描画済み";
    static constexpr const char* kOriginalUncheckedQuality = "原寸未確認";
    static constexpr const char* kSelfReviewSource = "selfReview";

    // The current time with the fraction of the second dropped.
    static platform::Date wholeSecondNow();

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static InspectionRecord fromJson(const platform::JsonReader& reader);

    friend bool operator==(const InspectionRecord&, const InspectionRecord&) = default;
};

struct FocusWorkflowRecord {
    std::int64_t schemaVersion = 1;
    bool singletonReview = false;
    std::int64_t comparisonPolicy = 0;   // 0: as many as allowed; 1 to 12
    std::int64_t singletonBatchSize = 6;  // 2, 4, 6 or 8
    LoupeDestination destination = LoupeDestination::docked;
    ViewportShape shape = ViewportShape::adaptiveRectangle;
    DockSide dockSide = DockSide::automatic;
    double dockFraction = 0.33;
    ComparisonPresentation comparisonPresentation = ComparisonPresentation::detailLoupe;
    bool singletonDefaultRejects = true;
    std::optional<InspectionSession> inspectionSession;
    std::map<platform::Uuid, InspectionRecord> records;           // by shot
    std::map<platform::Uuid, IndependentLoupePosition> positions;  // by shot

    // Written as held, without the repairs of reading.
    platform::Json toJson(const platform::JsonCoding& coding) const;
    // Missing or null keys take the defaults; out-of-range numbers are repaired;
    // an unknown enumeration text or a malformed nested record fails.
    static FocusWorkflowRecord fromJson(const platform::JsonReader& reader);

    friend bool operator==(const FocusWorkflowRecord&, const FocusWorkflowRecord&) = default;
};

}  // namespace selvarin
