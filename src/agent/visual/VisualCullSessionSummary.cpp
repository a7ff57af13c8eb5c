// What is read from a session: its group order and progress, the status
// summary and the proposal of its keeps and rejects.
#include "agent/visual/VisualCullSession.h"

#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <unordered_set>

namespace selvarin {

using platform::Json;
using platform::Uuid;

// Groups come out in the order their first shot appears in `shots`; `seen` only filters repeats.
// Shots in groups A, B, A, C give A, B, C.
std::vector<Uuid> VisualCullSession::groupIDs() const {
    std::vector<Uuid> out;
    std::unordered_set<Uuid> seen;
    for (const VisualSelection::Shot& shot : shots) {
        if (seen.insert(shot.groupID).second) out.push_back(shot.groupID);
    }
    return out;
}

// Follows the order of groupIDs(), not the order of staging, so if the groups are A, B, C and only
// B is staged, the result is A. It is empty once every group has been staged.
std::optional<Uuid> VisualCullSession::nextGroupID() const {
    std::unordered_set<Uuid> staged;
    for (const VisualCullGroup& group : groups) staged.insert(group.groupID);
    for (const Uuid& group : groupIDs()) {
        if (!staged.contains(group)) return group;
    }
    return std::nullopt;
}

std::size_t VisualCullSession::stagedChoiceCount() const {
    std::size_t count = 0;
    for (const VisualCullGroup& group : groups) count += group.choices.size();
    return count;
}

// Compares counts only, not IDs. Two sums can agree only because stage() admits a group once, with
// exactly one choice for each of its shots; code that fills `groups` another way must keep that
// rule.
bool VisualCullSession::complete() const {
    return groups.size() == groupIDs().size() && stagedChoiceCount() == shots.size();
}

std::size_t VisualCullSession::uncertainCount() const {
    std::size_t count = 0;
    for (const VisualCullGroup& group : groups) {
        for (const VisualCullChoice& choice : group.choices) count += choice.verdict == "uncertain" ? 1 : 0;
    }
    return count;
}

Json VisualCullSession::summary() const {
    const bool isComplete = complete();
    // True only when the recorded revision is exactly one past the base: with base 7, a saved
    // revision of 8 counts as saved, while 7 does not. In the latter case the revision is still
    // reported below, but the undo token stays null.
    const bool saved = savedRevision && *savedRevision == revision + 1;
    const std::size_t checked = stagedChoiceCount();
    const std::optional<Uuid> next = nextGroupID();
    Json out = Json::object();
    out["inspectionMode"] = std::string(rawValue(mode()));
    out["detailCoverage"] = kDetailCoverage;
    out["sessionID"] = id.text();
    out["baseRevision"] = revision;
    out["picksPerGroup"] = picksPerGroup;
    out["allowRejects"] = allowRejects;
    out["totalShots"] = shots.size();
    out["checkedShots"] = checked;
    // Both counts are made signed first, because an unsigned subtraction would wrap to a huge
    // number if more choices than shots were ever held.
    out["uncheckedShots"] = static_cast<std::int64_t>(shots.size()) - static_cast<std::int64_t>(checked);
    out["uncertainShots"] = uncertainCount();
    out["failedShots"] = failures.size();
    out["totalGroups"] = groupIDs().size();
    out["checkedGroups"] = groups.size();
    out["allChecked"] = isComplete;
    out["saved"] = saved;
    out["savedRevision"] = savedRevision ? Json(*savedRevision) : Json(nullptr);
    out["undoToken"] = saved && savedOperationID ? Json(savedOperationID->text()) : Json(nullptr);
    out["nextGroupID"] = next ? Json(next->text()) : Json(nullptr);
    out["hostMustContinue"] = !isComplete;
    out["message"] = kSummaryMessage;
    return out;
}

FaceCullProposal VisualCullSession::proposal(std::string_view reportKey, platform::Date now) const {
    // Every group must be staged and no failure left over. A session that already carries an
    // operation ID is refused as well, so it yields no further proposal once it has been applied.
    if (!complete() || !failures.empty() || savedOperationID) {
        throw SelvarinAgentFailure::analysisIncomplete(kUncheckedText);
    }
    // The pointers refer to elements of `shots`, so the map is good only while that vector stays
    // unchanged, here for the length of this call.
    std::unordered_map<Uuid, const VisualSelection::Shot*> shotByID;
    for (const VisualSelection::Shot& shot : shots) shotByID.emplace(shot.shotID, &shot);
    FaceCullProposal proposal;
    proposal.schemaVersion = FaceCullProposal::kSchemaVersion;
    proposal.projectID = projectID;
    proposal.revision = revision;
    proposal.rootKey = rootKey;
    proposal.reportKey = std::string(reportKey);
    proposal.source = FaceCullProposal::kLocalSource;
    proposal.createdAt = now;
    for (const VisualCullGroup& group : groups) {
        for (const VisualCullChoice& choice : group.choices) {
            // Uncertain and preserved shots get no decision, so a complete session of ten shots
            // with three uncertain ones proposes at most seven.
            if (choice.verdict != "keep" && choice.verdict != "reject") continue;
            FaceCullDecision decision;
            decision.id = choice.shotID;
            decision.assetIDs = shotByID.at(choice.shotID)->assetIDs;
            decision.review = choice.verdict == "keep" ? ReviewState::keep : ReviewState::reject;
            decision.reasons = {"候補内順位 " + std::to_string(choice.rank) + "：" + choice.reason};
            proposal.decisions.push_back(std::move(decision));
        }
    }
    return proposal;
}

}  // namespace selvarin
