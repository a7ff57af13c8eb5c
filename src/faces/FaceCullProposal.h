// A face cull proposal: for some still undecided shots of a project, the
// decision to give them (keep, hold or reject), with a score and reasons. The
// one exchange record between whatever proposes decisions (the face planner,
// the AI visual culling, an outside agent) and the one operation that applies
// them. Plain values, compared field by field. JSON as the face review's
// records (FaceReviewRecords.h); every member is required on read but a
// decision's `score`; `createdAt` is a number of seconds since 2001-01-01 UTC
// in every file and message that carries one. A read checks form only: the
// limits are checked before use (the check functions below, then the
// planner's own checks of shots, report and files).
#pragma once

#include "model/ReviewState.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

struct ProjectRecord;

struct FaceCullDecision {
    static constexpr std::size_t kMaximumReasons = 32;
    static constexpr std::size_t kMaximumReasonLength = 2000;  // user-perceived characters

    platform::Uuid id;                    // the shot's shotID
    std::vector<platform::Uuid> assetIDs;  // every file of the shot, once each
    ReviewState review = ReviewState::hold;
    std::optional<double> score;          // 0 to 100
    std::vector<std::string> reasons;     // shown to the user in this order

    // Throws FaceReviewFailure::protectedDecision unless `review` is keep,
    // reject or hold, `score` is absent or finite from 0 to 100, and there are
    // 1 to 32 reasons of at most 2000 characters each.
    void checkLimits() const;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceCullDecision fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceCullDecision&, const FaceCullDecision&) = default;
};

struct FaceCullProposal {
    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr const char* kLocalSource = "Selvarin local face assist v1";
    static constexpr std::size_t kMaximumSourceLength = 1000;  // user-perceived characters

    std::int64_t schemaVersion = kSchemaVersion;
    platform::Uuid projectID;
    std::int64_t revision = 0;
    std::string rootKey;    // digest of the project's root path
    std::string reportKey;  // the key of the report and policy it rests on
    std::string source = kLocalSource;
    platform::Date createdAt = platform::Date::now();
    std::vector<FaceCullDecision> decisions;  // at most one per shot

    // Throws FaceReviewFailure::staleProposal unless the schema is 1, the
    // project id, revision and root key are `project`'s, the report key is
    // `currentReportKey`, there are no more decisions than `project` has
    // files, no two decisions share an id and `source` has at most 1000
    // characters. Reads no files.
    void checkHeader(const ProjectRecord& project, std::string_view currentReportKey) const;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static FaceCullProposal fromJson(const platform::JsonReader& reader);
    friend bool operator==(const FaceCullProposal&, const FaceCullProposal&) = default;
};

}  // namespace selvarin
