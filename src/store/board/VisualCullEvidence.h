// What the overview board shows of the AI visual cull: the board's verdict
// filter, the agent's verdict on a shot, one acknowledged inspection of a
// shot, and the index of a session's verdicts and failures that the filter
// tests. Until the visual cull hands its session to the store, the agent
// link's hooks answer with no session and no inspections, so the board shows
// no verdict at all. Plain values; any thread.
#pragma once

#include "model/RawTextEnum.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace selvarin {

enum class VisualCullFilter { all, unchecked, keep, reject, uncertain, protected_, failed };

template <>
struct RawTextEnum<VisualCullFilter> {
    static constexpr std::array<std::pair<VisualCullFilter, std::string_view>, 7> cases{{
        {VisualCullFilter::all, "AI比較：すべて"},
        {VisualCullFilter::unchecked, "未チェック"},
        {VisualCullFilter::keep, "AI案：採用"},
        {VisualCullFilter::reject, "AI案：不採用"},
        {VisualCullFilter::uncertain, "要確認"},
        {VisualCullFilter::protected_, "既存採否を保護"},
        {VisualCullFilter::failed, "取得エラー"},
    }};
};

// The agent's verdict on one shot: "keep", "reject", "uncertain" or
// "preserve_existing", its rank in its group and its reason.
struct OverviewCullChoice {
    platform::Uuid shotID;
    std::string verdict;
    std::int64_t rank = 0;
    std::string reason;

    friend bool operator==(const OverviewCullChoice&, const OverviewCullChoice&) = default;
};

// The verdicts of one cull session, group by group in the order the agent
// sent them, and the shots whose images it could not get.
struct OverviewCullSession {
    platform::Uuid id;
    platform::Uuid projectID;
    std::int64_t revision = 0;
    std::optional<std::int64_t> savedRevision;
    std::vector<std::vector<OverviewCullChoice>> groups;
    std::unordered_set<platform::Uuid> failures;

    friend bool operator==(const OverviewCullSession&, const OverviewCullSession&) = default;
};

// The part of a photo an enlarged look covered, in pixels.
struct OverviewInspectionRegion {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const OverviewInspectionRegion&, const OverviewInspectionRegion&) = default;
};

// One acknowledged inspection of a shot by the agent.
struct OverviewInspectionEntry {
    platform::Uuid shotID;
    platform::Date acknowledgedAt;
    std::int64_t revision = 0;  // the project revision it was made at
    std::string summary;        // its judgment, or its note without one
    platform::Uuid id;
    std::string level;          // "contact", "individual" or "detail"
    std::optional<OverviewInspectionRegion> region;  // "detail" only
    std::optional<std::string> sourceQuality;        // "detail" only
    std::string note;
    std::string judgment;

    friend bool operator==(const OverviewInspectionEntry&, const OverviewInspectionEntry&) = default;
};

class VisualCullIndex {
public:
    // Walks the session's groups and choices in order, a later choice for a
    // shot replacing an earlier one; none gives an empty index.
    explicit VisualCullIndex(const OverviewCullSession* session);

    const OverviewCullChoice* choice(const platform::Uuid& shotID) const;
    // `all` always; `failed` for a failed shot; `unchecked` for a shot
    // without a verdict; the others for a shot whose verdict names them.
    bool matches(const platform::Uuid& shotID, VisualCullFilter filter) const;

private:
    std::unordered_map<platform::Uuid, OverviewCullChoice> choices_;
    std::unordered_set<platform::Uuid> failures_;
};

}  // namespace selvarin
